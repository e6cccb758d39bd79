"""The real door on a line the test holds: a socket or a pty, a console pty
when the sysop is needed, a directory of its own. Every wait is bounded; a
door that overruns is killed."""
import concurrent.futures
import errno
import fcntl
import glob
import os
import pty
import pwd
import re
import select
import signal
import socket
import struct
import subprocess
import tempfile
import termios
import threading
import time

TITLE = b"Press [Enter] to continue."
PAGE = b"Press [Enter] to continue, ESC to exit."
CLOSING = b"Hit Enter key"
REFUSAL = b"Sorry, you need ANSI or AVATAR capabilities to run this door."
CHAT = b"Sysop Chat Mode Entered..."
HELP = b"HELP-TEXT-FOR-THE-SYSOP"
COUNTERS = b" 5            1000 \r\n"  # pointer 5, total 1000
# A call from COUNTERS that drew its first page: that page holds jokes 1 to
# 7, and reading the next one ahead counted the starts of jokes 9 to 15.
AFTER_PAGE = b" 15            1007 \r\n"
NO_CARRIER_PAUSE = 18 / 18.2065
CLOCK_SLACK = 0.3  # process start-up and the test's own polling
CLK_TCK = os.sysconf("SC_CLK_TCK")


class Overrun(Exception):
    pass


# A door whose rules wait a minute and more runs them on its own clock sped
# up FAST times: libfaketime, preloaded into that process alone, scales its
# clock readings (the monotonic clock and the time of day) and its poll()
# timeouts alike, so the door's real code meets the real limits in seconds.
# Five times leaves a slow machine's test the door's seconds it needs to get
# stuck before the minute is up. Without the library the clock is the real
# one. AddressSanitizer is told not to refuse a library loaded before it.
FASTER_CLOCK_LIBRARIES = glob.glob("/usr/lib/*/faketime/libfaketime.so.1")
FAST = 5 if FASTER_CLOCK_LIBRARIES else 1
FAST_CLOCK = {} if FAST == 1 else {
    "LD_PRELOAD": FASTER_CLOCK_LIBRARIES[0], "FAKETIME": "+0 x%d" % FAST,
    "ASAN_OPTIONS": ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))}


# A few minutes: a door that a killed test leaves behind ends by itself.
def door_sys(minutes=5, graphics="GR"):
    lines = ["COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", "Test Caller", "Town", "555", "555",
             "pw", "10", "5", "2026", "3600", str(minutes), graphics]
    return "".join(line + "\r\n" for line in lines).encode()


def joke_file(jokes=120, width=70):
    out = ["% jokes for the fault tests"]  # no topic header first: that page would be empty
    for i in range(1, jokes + 1):
        out.append("=Joke %d " % i + "x" * width)
        out.append("the punch line of joke %d " % i + "y" * width)
    return "".join(line + "\r\n" for line in out).encode()


def make_installation(directory, minutes=5, graphics="GR", counters=COUNTERS):
    def put(name, data):
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)
    put("grinbox.dat", joke_file())
    put("grinbox.hlp", HELP + b"\r\nsecond line of help\r\n")
    put("DOOR.SYS", door_sys(minutes, graphics))
    if counters is not None:
        put("grinbox.ptr", counters)


def counters(directory):
    """The counter file's bytes."""
    with open(os.path.join(directory, "grinbox.ptr"), "rb") as f:
        return f.read()


def counter_file(directory):
    """The counter file's bytes and the inode and time that show whether it
    was written again, even with the same bytes."""
    st = os.stat(os.path.join(directory, "grinbox.ptr"))
    return counters(directory), st.st_ino, st.st_mtime_ns


# A call record's line: the time, node and pid, "call", then name=value
# fields (a value with blanks, quotes, = or \ in quotes, \" and \\ inside).
RECORD_HEAD = re.compile(rb"\S+ node=(-?\d+) pid=(\d+) call(?= |\n|$)")
RECORD_FIELD = re.compile(rb' ([^ ="\\]+)=("(?:[^"\\]|\\.)*"|[^ "\\]*)')


def record_fields(line):
    """A log line's call record as {name: value}, the line's node and pid
    first and then the record's fields in their order, quoted values given
    without their quotes; None for a line that is no record (another
    message, or one with the next glued on)."""
    head = RECORD_HEAD.match(line)
    if not head:
        return None
    rest, at, fields = line.rstrip(b"\n"), head.end(), {"node": head.group(1), "pid": head.group(2)}
    while at < len(rest):
        f = RECORD_FIELD.match(rest, at)
        name = f and f.group(1).decode(errors="replace")
        if not f or name in fields:
            return None
        value = f.group(2)
        fields[name] = re.sub(rb'\\(["\\])', rb"\1", value[1:-1]) if value.startswith(b'"') else value
        at = f.end()
    return fields


def call_records(lines):
    """The call records among a log's lines, as record_fields reads them;
    a line that only looks like one (cut short) as None."""
    return [record_fields(line) for line in lines if b" call version=" in line]


def visit_pages(d, pages):
    """From the title, Enter for each of pages pages; returns once the last
    page's prompt is on the line."""
    d.read_until(TITLE)
    for shown in range(1, pages + 1):
        d.send(b"\r")
        d.read_until(PAGE, count=shown)


def leave(d):
    """ESC at a page, then the key at the closing screen; the exit code."""
    d.send(b"\x1b")
    d.read_until(CLOSING)
    time.sleep(0.7)  # past the pause that discards keys
    d.send(b"\r")
    return d.wait_exit(10.0)[0]


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[-1].split()
    if len(fields) < 13:  # read as the process went
        raise ProcessLookupError(pid)
    return fields[0], int(fields[11]) + int(fields[12])  # state, utime + stime


def nobody():
    """The user and group file permissions bind, for a test run as root."""
    entry = pwd.getpwnam("nobody")
    return entry.pw_uid, entry.pw_gid


class Door:
    """line: "socket" or "pty"; console: give the sysop a pty; unprivileged:
    run the door as nobody when the test is root (root ignores file
    permissions), in a directory opened to that user; as_user: (uid, gid)
    to run the door as, through setpriv, when the test is root; wrapper: a
    command that execs the door (prlimit ...); env: settings added, or unset
    where the value is None."""

    def __init__(self, binary, directory, line="socket", console=False, args=(), small_buffers=False, env=None,
                 unprivileged=False, wrapper=(), as_user=None):
        self.line_kind = line
        self.output = bytearray()
        self.console_output = bytearray()
        self.console_master = None
        self.console_slave_copy = None
        self.line_slave_copy = None
        self.door_end_copy = None  # the door's end of a socket line, to see its queues
        self.closed = False
        self.reading = True  # wait_exit drains the line meanwhile (a caller who reads)
        e = {k: v for k, v in os.environ.items() if not k.startswith("GRINBOX_")}
        e["TERM"] = "xterm"
        e["GRINBOX_CHARSET"] = "cp437"  # the test reads bytes; it answers no cursor requests
        e.update({k: v for k, v in (env or {}).items() if v is not None})
        pass_fds = []
        self.log = open(os.path.join(directory, "door.log"), "wb")
        stdin = subprocess.DEVNULL
        stdout = self.log
        preexec = None
        if line == "socket":
            ours, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
            if small_buffers:
                theirs.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 1024)
                ours.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1024)
            self.sock = ours
            self.fd = ours.fileno()
            self.door_end_copy = os.dup(theirs.fileno())
            os.set_inheritable(theirs.fileno(), True)
            pass_fds.append(theirs.fileno())
            e["GRINBOX_LINE"] = "fd:%d" % theirs.fileno()
            e["GRINBOX_TELNET"] = "off"
        else:
            master, slave = pty.openpty()
            self.fd = master
            self.line_slave_copy = os.open(os.ttyname(slave), os.O_RDWR | os.O_NOCTTY)
            self.line_termios = termios.tcgetattr(slave)
            stdin = stdout = slave
            e["GRINBOX_LINE"] = "stdio"

            def preexec():  # the caller's pty is the door's controlling terminal, as under a BBS
                fcntl.ioctl(0, termios.TIOCSCTTY, 0)
        if console:
            cm, cs = pty.openpty()
            fcntl.ioctl(cs, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            self.console_master = cm
            self.console_slave_copy = os.open(os.ttyname(cs), os.O_RDWR | os.O_NOCTTY)
            self.console_termios = termios.tcgetattr(cs)
            e["GRINBOX_CONSOLE"] = os.ttyname(cs)
            if unprivileged and os.geteuid() == 0:
                os.chown(os.ttyname(cs), *nobody())
            os.close(cs)
        else:
            e["GRINBOX_CONSOLE"] = "none"
        # env: a value of None leaves the setting unset, as a BBS's environment has it
        for k, v in (env or {}).items():
            if v is None:
                e.pop(k, None)
        command = list(wrapper)
        if unprivileged and os.geteuid() == 0:
            os.chmod(directory, 0o777)
            command += ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"]
        if as_user and os.geteuid() == 0:
            command += ["setpriv", "--reuid=%d" % as_user[0], "--regid=%d" % as_user[1], "--clear-groups", "--"]
        # everything after /door: belongs to the path, so the switches come first
        self.proc = subprocess.Popen(command + [binary] + list(args) + ["/door:DOOR.SYS"], cwd=directory, env=e,
                                     stdin=stdin, stdout=stdout, stderr=self.log, pass_fds=pass_fds,
                                     start_new_session=True, preexec_fn=preexec)
        self.pid = self.proc.pid
        if line == "socket":
            theirs.close()
        else:
            os.close(slave)
        if console:
            # ncurses must never block on a full console: drain it all the time
            self.console_thread = threading.Thread(target=self._drain_console, daemon=True)
            self.console_thread.start()

    def _drain_console(self):
        while True:
            try:
                data = os.read(self.console_master, 4096)
            except OSError:
                return
            if not data:
                return
            self.console_output += data

    def read_until(self, text, timeout=10.0, count=1):
        """Reads the line until text has come count times in all."""
        end = time.monotonic() + timeout
        while self.output.count(text) < count:
            left = end - time.monotonic()
            if left <= 0:
                raise Overrun("no %r on the line; last bytes %r" % (text, bytes(self.output[-300:])))
            r, _, _ = select.select([self.fd], [], [], min(left, 0.2))
            if r:
                try:
                    data = os.read(self.fd, 65536)
                except OSError as err:
                    if err.errno == errno.EIO:
                        data = b""
                    else:
                        raise
                if not data:
                    raise Overrun("line closed while waiting for %r" % text)
                self.output += data
            elif self.proc.poll() is not None:
                raise Overrun("door ended (%s) while waiting for %r" % (self.proc.returncode, text))
        return self.output

    def console_until(self, text, timeout=10.0):
        end = time.monotonic() + timeout
        while text not in self.console_output:
            if time.monotonic() > end:
                raise Overrun("no %r on the console" % text)
            time.sleep(0.05)

    def send(self, data):
        os.write(self.fd, data)

    def send_console(self, data):
        os.write(self.console_master, data)

    def hang_up(self):
        if self.line_kind == "socket":
            self.sock.close()
        else:
            os.close(self.fd)
        self.closed = True

    def cpu(self):
        return cpu_ticks(self.pid)[1]

    def running(self):
        """Without reaping it, so wait_exit still finds it."""
        try:
            return cpu_ticks(self.pid)[0] != "Z"
        except (FileNotFoundError, ProcessLookupError):
            return False

    def idle_cpu(self, seconds=1.0):
        """CPU ticks the door uses while the test waits."""
        before = self.cpu()
        time.sleep(seconds)
        return self.cpu() - before

    def wait_exit(self, timeout):
        """(exit code, seconds, CPU ticks used meanwhile). The door is read
        as a zombie first, so its final CPU time is known."""
        start = time.monotonic()
        cpu_start = self.cpu()
        while True:
            try:
                state, ticks = cpu_ticks(self.pid)
            except (FileNotFoundError, ProcessLookupError):
                state, ticks = "Z", cpu_start
            if state == "Z":
                break
            if time.monotonic() - start > timeout:
                self.kill()
                raise Overrun("door still running %.1f s later" % timeout)
            if self.reading and not self.closed:  # keep the line drained so output cannot stall it
                r, _, _ = select.select([self.fd], [], [], 0)
                if r:
                    try:
                        self.output += os.read(self.fd, 65536)
                    except OSError:
                        pass
            time.sleep(0.01)
        seconds = time.monotonic() - start
        code = self.proc.wait(timeout=5)
        return code, seconds, ticks - cpu_start

    def kill(self):
        if self.proc.poll() is None:
            os.killpg(self.pid, signal.SIGKILL)
            self.proc.wait(timeout=5)

    def door_end(self):
        """A descriptor on the door's end of the line: the socket or the pty."""
        return self.door_end_copy if self.line_kind == "socket" else self.line_slave_copy

    def release_door_end(self):
        """Without the test's copy, the door's close reaches the caller as EOF."""
        if self.door_end_copy is not None:
            os.close(self.door_end_copy)
            self.door_end_copy = None

    def close(self):
        self.kill()
        self.release_door_end()
        for fd in (self.console_slave_copy, self.line_slave_copy):
            if fd is not None:
                os.close(fd)
        if self.console_master is not None:
            try:
                os.close(self.console_master)
            except OSError:
                pass
        if not self.closed:
            try:
                self.hang_up()
            except OSError:
                pass
        self.log.close()


def queued(fd):
    """Bytes waiting to be read on fd (FIONREAD)."""
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]


def writable(fd):
    return bool(select.select([], [fd], [], 0)[1])


def sleeping_in_poll(pid):
    """The process sleeps in poll(): its wait channel, or its system call
    (7 poll, 271 ppoll on x86-64) where the wait channel is hidden."""
    try:
        state = cpu_ticks(pid)[0]
        with open("/proc/%d/wchan" % pid) as f:
            wchan = f.read()
        with open("/proc/%d/syscall" % pid) as f:
            call = f.read().split()[0]
    except OSError:
        return False
    return state == "S" and ("poll" in wchan or call in ("7", "271"))


def make_stuck(d, timeout=15.0):
    """Plays a caller who keeps pressing Enter and reads nothing after the
    title, until the door is blocked sending: its end of the line takes no
    more output, the caller's unread bytes and the door's unread Enters stay
    as they are for half a second, and it sleeps in poll(). Raises Overrun
    when it never gets there; from then on wait_exit reads nothing either."""
    d.read_until(TITLE)
    d.reading = False
    door_end = d.door_end()
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        d.send(b"\r")
        time.sleep(0.05)
        if writable(door_end):
            continue
        unread, enters = queued(d.fd), queued(door_end)
        time.sleep(0.5)
        if writable(door_end) or queued(d.fd) != unread or queued(door_end) != enters:
            continue
        if unread > 0 and enters > 0 and sleeping_in_poll(d.pid):
            d.release_door_end()
            return unread
    raise Overrun("the door never got stuck sending (unread %d, door writable %s)" %
                  (queued(d.fd), writable(door_end)))


def run_cases(cases, run, label, workers=6):
    """Runs run(case) for every case side by side and prints one line each
    (run returns None or what went wrong); the exit status for the script."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        results = list(pool.map(run, cases))
    return report([(label(case), problem) for case, problem in zip(cases, results)])


def report(results):
    """Prints each (label, problem or None) and the tally; the exit code."""
    failed = 0
    for label, problem in results:
        if problem:
            failed += 1
            print("FAIL %s: %s" % (label, problem))
        else:
            print("ok   %s" % label)
    print("%d passed, %d failed" % (len(results) - failed, failed))
    return 1 if failed else 0


def scratch():
    return tempfile.TemporaryDirectory(prefix="grinbox-fault-")
