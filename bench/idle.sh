#!/usr/bin/env bash
# What a waiting door costs the machine, read from /proc over 10 s: wake-ups
# a second (voluntary context switches: each is a sleep the door left) and
# processor use, at the title screen (also with the largest time left a BBS
# writes for an unlimited caller, 2^31-1 minutes), a page prompt, sysop chat,
# the closing screen's wait, and the key wait once the inactivity warning is out. Each
# door runs under tmux with the sysop's console and its caller on a pty, all
# measured over the same window. Beside them, as the reference: a process
# blocked in poll() (python's select with nothing to wait for), and a loop
# that wakes at the tick rate (18.2 Hz, what a door that woke every tick
# would cost). Goals: at most 2 wake-ups a second and 0.02% of one core; the
# door sleeps until something is due (the minutes field once a minute, the
# inactivity warning and hang-up, the time limit).
set -euo pipefail
BUILD=${BUILD:-build}
PYTHONPATH="$(dirname "$0")${PYTHONPATH:+:$PYTHONPATH}" exec python3 - "$BUILD/grinbox" <<'PY'
import os, pty, subprocess, sys, time, shutil

from bench_door import cpu_seconds, make_install

door = os.path.abspath(sys.argv[1])
WINDOW = 10.0

class Node:
    def __init__(self, name, minutes=b"30"):
        self.name = name
        self.dir = make_install("grinbox-idle-", b"1\r\n-1\r\n38400\r\nBench BBS\r\n1\r\nIdle Caller\r\nIdle\r\n10\r\n" +
                                minutes + b"\r\n1\r\n1\r\n")
        self.master, slave = pty.openpty()
        self.tty = os.ttyname(slave)
        self.slave = slave
        self.sock = "grinbox-idle-%d-%s" % (os.getpid(), name)
        cmd = "cd %s && exec %s --line=%s --console=tty /door:DOOR32.SYS" % (self.dir, door, self.tty)
        subprocess.run(["tmux", "-L", self.sock, "-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25",
                        "-s", "d", cmd], check=True)
        self.pid = int(subprocess.run(["tmux", "-L", self.sock, "list-panes", "-F", "#{pane_pid}"],
                                      capture_output=True, text=True).stdout.strip())
        self.seen = b""

    def drain(self, seconds):
        end = time.time() + seconds
        import select
        while time.time() < end:
            r, _, _ = select.select([self.master], [], [], max(0, end - time.time()))
            if r:
                try:
                    self.seen += os.read(self.master, 65536)
                except OSError:
                    return

    def wait_for(self, text, seconds=10):
        end = time.time() + seconds
        while text not in self.seen and time.time() < end:
            self.drain(0.05)
        return text in self.seen

    def keys(self, *k):
        subprocess.run(["tmux", "-L", self.sock, "send-keys", "-t", "d"] + list(k))

    def close(self):
        subprocess.run(["tmux", "-L", self.sock, "kill-server"], stderr=subprocess.DEVNULL)
        # the door ends on the hang-up; one that does not is ended here
        for _ in range(100):
            if not os.path.exists("/proc/%d" % self.pid):
                break
            time.sleep(0.1)
        else:
            os.kill(self.pid, 9)
        os.close(self.master)
        os.close(self.slave)
        shutil.rmtree(self.dir, ignore_errors=True)

def wakeups(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("voluntary_ctxt_switches:"):
                return int(line.split()[1])
    return 0

def measure(pids, busy):
    """Wake-ups a second and % of a core for each pid over one window, while
    the callers' output is drained (busy: the nodes whose lines are read)."""
    before = {p: (wakeups(p), cpu_seconds(p)) for p in pids}
    t0 = time.time()
    end = t0 + WINDOW
    while time.time() < end:
        for n in busy:
            n.drain(min(0.2, max(0, end - time.time())))
        if not busy:
            time.sleep(end - time.time())
    span = time.time() - t0
    return {p: ((wakeups(p) - w) / span, 100.0 * (cpu_seconds(p) - c) / span) for p, (w, c) in before.items()}

nodes = {n: Node(n) for n in ("title", "page", "chat", "closing", "countdown")}
nodes["unlimited"] = Node("unlimited", b"2147483647")
for n in nodes.values():
    assert n.wait_for(b"Press [Enter] to continue."), n.name
page = nodes["page"]
page.seen = b""
os.write(page.master, b"\r")
if not page.wait_for(b"ESC to exit."):  # the Wait line of a file that opens with a topic
    os.write(page.master, b"\r")
    page.wait_for(b"ESC to exit.")
nodes["chat"].keys("M-c")
nodes["chat"].wait_for(b"Chat")
os.write(nodes["closing"].master, b"\x1b")
nodes["closing"].wait_for(b"Hit Enter key")
time.sleep(1.0)  # past the closing screen's half-second pause: the key wait; and every door settled

blocked = subprocess.Popen(["python3", "-c", "import select; select.select([], [], [], 1000)"])
ticker = subprocess.Popen(["python3", "-c", "import time\nwhile True: time.sleep(1 / 18.2065)"])
time.sleep(0.5)  # past their start-up
places = ("title", "unlimited", "page", "chat", "closing")
pids = [nodes[n].pid for n in places] + [blocked.pid, ticker.pid]
got = measure(pids, [nodes[n] for n in places])
results = [(n, got[nodes[n].pid]) for n in places]
reference = got[blocked.pid]
tick = got[ticker.pid]
blocked.kill()
ticker.kill()
cd = nodes["countdown"]
if cd.wait_for(b"inactivity timeout in 30 seconds", 120):
    time.sleep(0.5)
    results.append(("countdown", measure([cd.pid], [cd])[cd.pid]))
for n in nodes.values():
    n.close()

GOAL_WAKEUPS, GOAL_CPU = 2.0, 0.02
labels = {"title": "title screen", "unlimited": "title screen, 2^31-1 minutes left", "page": "page prompt", "chat": "sysop chat", "closing": "closing screen wait",
          "countdown": "inactivity countdown (after the warning)"}
print("idle over %.0f s each: wake-ups a second (goal <= %.0f) and %% of one core (goal <= %.2f%%)" %
      (WINDOW, GOAL_WAKEUPS, GOAL_CPU))
print("  %-42s %8.2f/s %8.4f%%   (reference: blocked in poll)" % ("python select() with nothing to wait for",
                                                                     reference[0], reference[1]))
print("  %-42s %8.2f/s %8.4f%%   (what waking every tick costs)" % ("a bare 18.2 Hz wake-up loop", tick[0], tick[1]))
missed = 0
for name, (w, pct) in results:
    ok = w <= GOAL_WAKEUPS and pct <= GOAL_CPU
    missed += not ok
    print("  %-42s %8.2f/s %8.4f%%   %s (beside the reference: %+.2f/s, %+.4f%%)" %
          (labels[name], w, pct, "ok" if ok else "MISSED", w - reference[0], pct - reference[1]))
print("goals met in %d of %d places" % (len(results) - missed, len(results)))
PY
