#!/usr/bin/env python3
"""A caller over a real link that delays every packet, with a client that
sends a byte per send() and leaves Nagle's rule on (as libtelnet's
telnet-client does), so the rest of each escape sequence follows its ESC a
round trip (and a delayed ACK) later. Two network namespaces, the door's and
the caller's, joined by vde2: a vde_switch with a tap device in each, and
wirefilter between them delaying each way. The door is started as a BBS
starts it, on the caller's socket inherited and named by DOOR32.SYS.

For each delay: the title comes first (the charset answer's ESC is no key),
UTF-8 is found, an arrow at a page is ignored, ESC alone reaches the closing
screen, the door ends with 0. The gaps the door's side saw between a
sequence's ESC and its rest are printed.

    delayed_link_test.py DOOR [DELAY_MS ...]

Needs root, unshare, nsenter, ip and vde2; skipped (77) where the namespaces
cannot be made. Every process it starts holds a pipe from it and ends when
that closes, so nothing outlives the test, however it ends."""
import ctypes, fcntl, os, select, shutil, socket, struct, subprocess, sys, tempfile, termios, time

DELAYS = [int(a) for a in sys.argv[2:]] or [5, 20, 150]
door = os.path.abspath(sys.argv[1])
CLONE_NEWNET = 0x40000000
TITLE, PAGE, EXIT = b"Press [Enter] to continue.", b"Press [Enter] to continue, ESC to exit.", b"Hit Enter key"
UTF8_GLYPHS = "\u25c4\u2500\u2518".encode()
DEADLINE = time.monotonic() + 150  # the whole test, whatever hangs
failures = []


def skip(why):
    print("skipped: " + why)
    sys.exit(77)


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)
    return ok


if os.geteuid() != 0:
    skip("needs root to make network namespaces")
for tool in ("unshare", "nsenter", "ip", "vde_switch", "wirefilter"):
    if not shutil.which(tool):
        skip(tool + " is not installed (vde2 and util-linux)")
libc = ctypes.CDLL(None, use_errno=True)


class Link:
    """Two namespaces joined through wirefilter, delay_ms each way."""

    def __init__(self, delay_ms, work):
        self.procs = []
        self.ns = []
        os.makedirs(work)
        try:
            self.make(delay_ms, work)
        except BaseException:
            self.close()
            raise

    def make(self, delay_ms, work):
        own = os.readlink("/proc/self/ns/net")
        for side in ("door", "caller"):
            holder = self.start(["unshare", "--net", "cat"])
            self.ns.append(holder.pid)
            if not self.wait_for(lambda: os.readlink("/proc/%d/ns/net" % holder.pid) != own):
                raise RuntimeError("unshare --net made no namespace")
        for i, side in enumerate(("door", "caller")):
            self.run(i, "ip", "link", "set", "lo", "up")
            self.start(self.enter(i) + ["vde_switch", "-s", os.path.join(work, side), "-t", "tap" + side])
        for i, side in enumerate(("door", "caller")):
            if not self.wait_for(lambda: self.run(i, "ip", "link", "show", "tap" + side, check=False) == 0):
                raise RuntimeError("no tap device in the %s's namespace" % side)
            self.run(i, "ip", "addr", "add", "10.77.0.%d/24" % (i + 1), "dev", "tap" + side)
            self.run(i, "ip", "link", "set", "tap" + side, "up")
        self.start(["wirefilter", "-d", str(delay_ms), "-v",
                    os.path.join(work, "door") + ":" + os.path.join(work, "caller")])
        self.door_address = "10.77.0.1"

    def start(self, argv):
        # a pipe it reads: at its end (ours, however we end) the process ends
        p = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(p)
        return p

    def enter(self, i):
        return ["nsenter", "--net=/proc/%d/ns/net" % self.ns[i]]

    def run(self, i, *argv, check=True):
        r = subprocess.run(self.enter(i) + list(argv), capture_output=True, timeout=10)
        if check and r.returncode != 0:
            raise RuntimeError("%s: %s" % (" ".join(argv), r.stderr.decode(errors="replace").strip()))
        return r.returncode

    @staticmethod
    def wait_for(ready, seconds=5):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if ready():
                return True
            time.sleep(0.05)
        return False

    def socket_in(self, i, *args):
        """A socket made in namespace i (it stays there, whoever uses it)."""
        own = os.open("/proc/self/ns/net", os.O_RDONLY)
        there = os.open("/proc/%d/ns/net" % self.ns[i], os.O_RDONLY)
        try:
            if libc.setns(there, CLONE_NEWNET) != 0:
                raise OSError(ctypes.get_errno(), "setns")
            try:
                return socket.socket(*args)
            finally:
                libc.setns(own, CLONE_NEWNET)
        finally:
            os.close(own)
            os.close(there)

    def close(self):
        for p in reversed(self.procs):
            try:
                p.stdin.close()
            except OSError:
                pass
        for p in reversed(self.procs):
            try:
                p.wait(timeout=2)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()


class Caller:
    """A client that writes a byte per send() with Nagle on, and a terminal
    just good enough to answer the door's cursor-position question as a
    UTF-8 terminal would; telnet's doubled FFh undone, commands dropped."""

    def __init__(self, sock):
        self.sock = sock
        self.shown = b""
        self.column = 1
        self.escape = b""
        self.telnet = 0

    def send(self, data):
        for b in data:
            self.sock.send(bytes([b]))

    def feed(self, data):
        for b in data:
            if self.telnet == 1:  # after IAC
                self.telnet = 2 if b in (251, 252, 253, 254) else 0
                if b == 255:
                    self.show(b)
                continue
            if self.telnet == 2:
                self.telnet = 0
                continue
            if b == 255:
                self.telnet = 1
                continue
            self.show(b)

    def show(self, b):
        self.shown += bytes([b])
        if self.escape or b == 0x1B:
            self.escape += bytes([b])
            if len(self.escape) > 2 and 0x40 <= b <= 0x7E:
                if self.escape == b"\x1b[6n":
                    self.send(b"\x1b[1;%dR" % self.column)
                elif self.escape.endswith(b"H"):
                    parts = self.escape[2:-1].split(b";")
                    self.column = int(parts[1]) if len(parts) > 1 and parts[1] else 1
                self.escape = b""
            return
        if b == 13:
            self.column = 1
        elif b >= 0x20 and (b & 0xC0) != 0x80:
            self.column = min(self.column + 1, 80)

    def since(self, mark):
        return self.shown[mark:]


class Sniffer:
    """The caller's segments as they reach the door's namespace, timed."""

    def __init__(self, link, port):
        self.sock = link.socket_in(0, socket.AF_PACKET, socket.SOCK_RAW, socket.htons(0x0003))
        self.sock.bind(("tapdoor", 0))
        self.sock.setblocking(False)
        self.port = port
        self.segments = []  # (time, payload)

    def take(self):
        while True:
            try:
                frame = self.sock.recv(65536)
            except BlockingIOError:
                return
            if len(frame) < 34 or frame[12:14] != b"\x08\x00" or frame[23] != 6:
                continue
            ip = 14 + (frame[14] & 15) * 4
            tcp = ip + (frame[ip + 12] >> 4) * 4
            total = 14 + struct.unpack("!H", frame[16:18])[0]
            if struct.unpack("!H", frame[ip:ip + 2])[0] == self.port and total > tcp:
                self.segments.append((time.monotonic(), frame[tcp:total]))

    def gaps_ms(self):
        return [round((b[0] - a[0]) * 1000) for a, b in zip(self.segments, self.segments[1:]) if a[1] == b"\x1b"]


class Relay:
    """A BBS that relays its caller's socket to a stdio door on a pty, as
    most Linux BBSes do: the door owns no socket, and the socket's end is
    left as TCP has it (the caller's gaps then hold a delayed ACK too)."""

    def __init__(self, sock, master):
        self.sock, self.master = sock, master

    def fds(self):
        return [self.sock, self.master]

    def move(self, ready):
        try:
            if self.sock in ready:
                data = self.sock.recv(4096)
                if data:
                    os.write(self.master, data)
            if self.master in ready:
                os.write(self.sock.fileno(), os.read(self.master, 4096))
        except OSError:  # the door gone: the BBS hangs up
            try:
                self.sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def pump(caller, sniffer, relay, seconds, until=None, mark=0):
    """Reads for up to seconds (or until the text shows after mark)."""
    end = min(time.monotonic() + seconds, DEADLINE)
    while True:
        if until is not None and until in caller.since(mark):
            return True
        left = end - time.monotonic()
        if left <= 0:
            return until is None
        r, _, _ = select.select([caller.sock, sniffer.sock] + (relay.fds() if relay else []), [], [], min(left, 0.05))
        sniffer.take()
        if relay:
            relay.move(r)
        if caller.sock in r:
            data = caller.sock.recv(4096)
            if not data:
                return until is None or until in caller.since(mark)
            caller.feed(data)


def visit(delay_ms, link, work, charset, line):
    install = os.path.join(work, "install-%d-%s-%s" % (delay_ms, charset or "auto", line))
    os.makedirs(install)
    with open(os.path.join(install, "grinbox.dat"), "wb") as f:
        f.write(b"-(ANIMAL JOKES)\r\n=Why did the chicken cross the road?\r\nTo get to the other side.\r\n"
                b"=A horse walks into a bar.\r\nThe barman asks: why the long face?\r\n"
                b"-(OFFICE JOKES)\r\n=My boss told me to have a good day.\r\nSo I went home.\r\n")
    listener = link.socket_in(0, socket.AF_INET, socket.SOCK_STREAM)
    listener.bind((link.door_address, 0))
    listener.listen(1)
    client = link.socket_in(1, socket.AF_INET, socket.SOCK_STREAM)
    client.settimeout(5)
    client.connect((link.door_address, listener.getsockname()[1]))
    client.settimeout(None)
    conn, _ = listener.accept()
    listener.close()
    sniffer = Sniffer(link, client.getsockname()[1])
    # as a BBS: the caller's socket inherited and named on DOOR32.SYS line 2,
    # or the caller relayed to the door's stdio, a pty that is its terminal
    relay = None
    if line == "socket":
        kind, handle, fds, stdio = 2, conn.fileno(), (conn.fileno(),), subprocess.DEVNULL
    else:
        master, stdio = os.openpty()
        kind, handle, fds, relay = 0, 0, (), Relay(conn, master)
    with open(os.path.join(install, "DOOR32.SYS"), "w") as f:
        f.write("%d\r\n%d\r\n38400\r\nLink BBS\r\n1\r\nGuest Caller\r\nGuest\r\n10\r\n30\r\n1\r\n1\r\n" % (kind, handle))
    env = dict(os.environ, GRINBOX_CONSOLE="none", LANG="C.UTF-8")
    env.pop("GRINBOX_LINE", None)
    env.pop("GRINBOX_CHARSET", None)
    if charset:
        env["GRINBOX_CHARSET"] = charset
    log = open(os.path.join(install, "door.out"), "wb")
    proc = subprocess.Popen([door, "/door:DOOR32.SYS"], cwd=install, pass_fds=fds, stdin=stdio,
                            stdout=stdio if relay else log, stderr=log, env=env, start_new_session=True,
                            preexec_fn=(lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0)) if relay else None)
    if relay:
        os.close(stdio)
    else:
        conn.close()
    caller = Caller(client)
    page_ms = None
    what = "%d ms each way, %s, charset %s: " % (delay_ms, line, charset or "asked")
    try:
        title = pump(caller, sniffer, relay, 10, TITLE)
        # what a lone ESC taken at the title would have shown by now
        pump(caller, sniffer, relay, 1.5 + 4 * delay_ms / 1000)
        check(title and EXIT not in caller.shown, what + "the title comes first, and stays")
        mark = len(caller.shown)
        caller.send(b"\r\n")
        asked = time.monotonic()
        if not check(pump(caller, sniffer, relay, 10, PAGE, mark), what + "a page after Enter"):
            return
        page_ms = round((time.monotonic() - asked) * 1000)
        # the Enter's LF acknowledged first: the arrow's ESC then goes alone
        pump(caller, sniffer, relay, 0.5 + 4 * delay_ms / 1000)
        mark = len(caller.shown)
        caller.send(b"\x1b[B")
        pump(caller, sniffer, relay, 1.5 + 4 * delay_ms / 1000)
        check(EXIT not in caller.since(mark), what + "an arrow at a page is no ESC")
        mark = len(caller.shown)
        caller.send(b"\x1b")
        check(pump(caller, sniffer, relay, 10, EXIT, mark), what + "ESC alone reaches the closing screen")
        check(UTF8_GLYPHS in caller.shown, what + "UTF-8 found")
        pump(caller, sniffer, relay, 0.8)
        caller.send(b"\r\n")
        pump(caller, sniffer, relay, 10)
        try:
            code = proc.wait(timeout=max(1, min(10, DEADLINE - time.monotonic())))
        except subprocess.TimeoutExpired:
            code = None
        check(code == 0, what + "the door ended with 0 (%s)" % code)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        try:
            with open(os.path.join(install, "grinbox.log"), errors="replace") as f:
                record = [l for l in f if " call " in l]
        except OSError:
            record = []
        print("   record: " + (record[-1].split(" call ", 1)[1].strip() if record else "none"))
        print("   the caller's gaps after an ESC, at the door's side (ms): %s; Enter to the whole page: %s ms"
              % (sniffer.gaps_ms(), page_ms))
        log.close()
        client.close()
        sniffer.sock.close()
        if relay:
            conn.close()
            os.close(relay.master)


work = tempfile.mkdtemp(prefix="grinbox-link-")
link = None
try:
    for delay in DELAYS:
        try:
            link = Link(delay, os.path.join(work, "link-%d" % delay))
        except (OSError, RuntimeError, subprocess.SubprocessError) as e:
            if link is None and delay == DELAYS[0]:
                skip("no namespaces joined by vde2 here: %s" % e)
            raise
        try:
            for charset, line in ((None, "socket"), ("utf8", "socket"), (None, "stdio")):
                visit(delay, link, work, charset, line)
        finally:
            link.close()
finally:
    if link is not None:
        link.close()
    shutil.rmtree(work, ignore_errors=True)
print("%d failed" % len(failures))
sys.exit(1 if failures else 0)
