"""Many doors on one installation, driven from one event loop: each door on a
socket pair (an inherited socket, as a BBS hands it over), the caller's side
of every one watched by one selector, so a thousand callers cost a thousand
descriptors and no threads."""
import os
import random
import re
import resource
import selectors
import signal
import socket
import subprocess
import time

TITLE = b"Press [Enter] to continue."
PAGE = b"Press [Enter] to continue, ESC to exit."
CLOSING = b"Hit Enter key"
READ = re.compile(rb"You read\s*(\d+) jokes? this session\.")
DOOR_SYS = b"".join(line + b"\r\n" for line in (
    b"COM1:", b"38400", b"8", b"1", b"38400", b"Y", b"Y", b"Y", b"Y", b"Bench Caller", b"Town", b"555", b"555", b"pw",
    b"10", b"5", b"2026", b"3600", b"30", b"GR"))


def make_installation(directory, jokes, counters=b" 0             0 \r\n"):
    for name, data in (("grinbox.dat", jokes), ("grinbox.hlp", b"help\r\n"), ("DOOR.SYS", DOOR_SYS),
                       ("grinbox.ptr", counters)):
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)


def counter_file(directory):
    """(pointer, total) of the counter file, or None when it is not one line of two numbers."""
    with open(os.path.join(directory, "grinbox.ptr"), "rb") as f:
        data = f.read()
    m = re.fullmatch(rb" (\d+) +(\d+) \r\n", data)
    return (int(m.group(1)), int(m.group(2))) if m else None


def side_files(directory):
    return sorted(n for n in os.listdir(directory) if n.startswith("grinbox.ptr.") and n != "grinbox.ptr.lock")


class Node:
    def __init__(self, binary, directory, index):
        ours, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
        env = {k: v for k, v in os.environ.items() if not k.startswith("GRINBOX_")}
        env.update(TERM="xterm", GRINBOX_CHARSET="cp437", GRINBOX_CONSOLE="none", GRINBOX_TELNET="off",
                   GRINBOX_LINE="fd:%d" % theirs.fileno())
        self.proc = subprocess.Popen([binary, "/door:DOOR.SYS"], cwd=directory, env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     pass_fds=(theirs.fileno(),), start_new_session=True)
        theirs.close()
        ours.setblocking(False)
        self.sock = ours
        self.index = index
        self.tail = b""      # the last bytes seen, for a marker cut across two reads
        self.after_esc = b""  # all that came after ESC: the closing screen
        self.titles = self.pages = self.closings = 0
        self.sent_at = None
        self.page_times = []   # when each page's prompt came (monotonic)
        self.latencies = []    # Enter to the page's prompt, ms
        self.closing_ms = None  # ESC to the closing screen (its save first), ms
        self.stop = False      # pages no more
        self.gone = False

    def send(self, data):
        try:
            self.sock.send(data)
        except OSError:
            pass

    def feed(self, data, now):
        if self.stop and self.sent_at is not None:
            self.after_esc += data
        seen = self.tail + data
        keep = len(PAGE)
        self.titles += seen.count(TITLE) - seen.count(PAGE) - self.tail.count(TITLE) + self.tail.count(PAGE)
        new_pages = seen.count(PAGE) - self.tail.count(PAGE)
        self.closings += seen.count(CLOSING) - self.tail.count(CLOSING)
        self.tail = seen[-keep:]
        return new_pages


def raise_file_limit(nodes):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    want = min(hard, max(soft, 4 * nodes + 64))
    resource.setrlimit(resource.RLIMIT_NOFILE, (want, hard))


def start(binary, directory, count):
    raise_file_limit(count)
    nodes = [Node(binary, directory, i) for i in range(count)]
    sel = selectors.DefaultSelector()
    for n in nodes:
        sel.register(n.sock, selectors.EVENT_READ, n)
    return nodes, sel


def pump(sel, until, timeout, on_data, slice_s=0.5):
    """Runs the loop until until() holds or timeout seconds have passed;
    on_data(node, new_pages, now); until() is asked at least every slice_s."""
    end = time.monotonic() + timeout
    while not until():
        left = end - time.monotonic()
        if left <= 0:
            raise RuntimeError("the doors did not get there within %.0f s" % timeout)
        for key, _ in sel.select(min(left, slice_s)):
            node = key.data
            try:
                data = node.sock.recv(65536)
            except BlockingIOError:
                continue
            except OSError:
                data = b""
            now = time.monotonic()
            if not data:
                sel.unregister(node.sock)
                node.gone = True
                continue
            on_data(node, node.feed(data, now), now)


def finish(nodes, sel, timeout=30):
    end = time.monotonic() + timeout
    for n in nodes:
        try:
            n.proc.wait(timeout=max(0.1, end - time.monotonic()))
        except subprocess.TimeoutExpired:
            os.killpg(n.proc.pid, signal.SIGKILL)
            n.proc.wait()
        if not n.gone:
            sel.unregister(n.sock)
        n.sock.close()
    sel.close()


def enter_at_title(node, now):
    """The Enter at the title, once the title is in."""
    if node.titles and not node.pages and node.sent_at is None:
        node.sent_at = now
        node.send(b"\r")


def paging_run(binary, directory, count, pages, timeout=600):
    """count doors page at full speed, pages each, then all press ESC in the
    same instant, and the key at the closing screen. Per node the latencies,
    the closing screen's delay, and the jokes it says it read."""
    nodes, sel = start(binary, directory, count)
    try:
        def on_data(node, new_pages, now):
            enter_at_title(node, now)
            for _ in range(new_pages):
                node.pages += 1
                node.latencies.append((now - node.sent_at) * 1000)
                node.page_times.append(now)
                if node.pages < pages:
                    node.sent_at = now
                    node.send(b"\r")
                else:
                    node.stop = True
                    node.sent_at = None
            if node.stop and node.sent_at is not None and node.closings and node.closing_ms is None:
                node.closing_ms = (now - node.sent_at) * 1000

        pump(sel, lambda: all(n.stop for n in nodes), timeout, on_data)
        leave_at = time.monotonic()
        for n in nodes:  # all in the same instant
            n.sent_at = leave_at
            n.send(b"\x1b")
        pump(sel, lambda: all(n.closing_ms is not None for n in nodes), timeout, on_data)
        time.sleep(0.7)  # past the pause that discards keys
        for n in nodes:
            n.send(b"\r")
        pump(sel, lambda: all(n.gone for n in nodes), 60, on_data)
    finally:
        finish(nodes, sel)
    read = []
    for n in nodes:
        m = READ.search(n.after_esc)
        read.append(int(m.group(1)) if m else 0)
    return nodes, read


def killed_run(binary, directory, count, kill_from, kill_to, seed, timeout=120):
    """count doors page at full speed until each is killed with SIGKILL at its
    own random instant, kill_from to kill_to seconds after its first page.
    Each node's page_times and killed_at."""
    rng = random.Random(seed)
    nodes, sel = start(binary, directory, count)
    kill_at = {}
    try:
        def on_data(node, new_pages, now):
            enter_at_title(node, now)
            for _ in range(new_pages):
                node.pages += 1
                node.page_times.append(now)
                if node.pages == 1:
                    kill_at[node.index] = now + rng.uniform(kill_from, kill_to)
                if not node.stop:
                    node.sent_at = now
                    node.send(b"\r")

        def all_gone():
            now = time.monotonic()
            for n in nodes:
                due = kill_at.get(n.index)
                if due is not None and not n.stop and now >= due:
                    os.killpg(n.proc.pid, signal.SIGKILL)
                    n.killed_at = now
                    n.stop = True
            return all(n.gone for n in nodes)

        pump(sel, all_gone, timeout, on_data, slice_s=0.005)
    finally:
        finish(nodes, sel)
    return nodes
