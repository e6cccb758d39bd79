#!/usr/bin/env bash
# Idle processor use of a waiting door, read from /proc over 10 s, in four
# places: a page prompt, sysop chat, the closing screen's wait, and the key
# wait once the inactivity warning is out. Each door runs under tmux with the
# sysop's console and its caller on a pty. Beside them, as the reference: a
# loop that only wakes at the door's tick rate (18.2 Hz, what any waiting door
# here must do to keep its clock), and a sleeping `sleep`. Goal: under 0.1% of
# one core.
set -euo pipefail
BUILD=${BUILD:-build}
exec python3 - "$BUILD/grinbox" <<'PY'
import os, pty, subprocess, sys, tempfile, time, shutil

door = os.path.abspath(sys.argv[1])
HZ = os.sysconf("SC_CLK_TCK")
WINDOW = 10.0

def cpu_seconds(pid):
    try:  # nanoseconds on the processor, where the kernel keeps them
        with open("/proc/%d/schedstat" % pid) as f:
            return int(f.read().split()[0]) / 1e9
    except (OSError, ValueError, IndexError):
        pass
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / HZ

def make_install():
    d = tempfile.mkdtemp(prefix="grinbox-idle-")
    with open(os.path.join(d, "grinbox.dat"), "wb") as f:
        f.write(b"=A joke to start with.\r\nIts second line.\r\n" * 40)
    with open(os.path.join(d, "grinbox.hlp"), "wb") as f:
        f.write(b"help\r\n")
    with open(os.path.join(d, "DOOR32.SYS"), "wb") as f:
        f.write(b"1\r\n-1\r\n38400\r\nBench BBS\r\n1\r\nIdle Caller\r\nIdle\r\n10\r\n30\r\n1\r\n1\r\n")
    return d

class Node:
    def __init__(self, name):
        self.name = name
        self.dir = make_install()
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

def measure(pid, node):
    t0, c0 = time.time(), cpu_seconds(pid)
    node.drain(WINDOW) if node else time.sleep(WINDOW)
    return 100.0 * (cpu_seconds(pid) - c0) / (time.time() - t0)

nodes = {n: Node(n) for n in ("prompt", "chat", "closing", "countdown")}
for n in nodes.values():
    assert n.wait_for(b"Press [Enter] to continue."), n.name
nodes["prompt"].seen = b""
os.write(nodes["prompt"].master, b"\r")
ok = nodes["prompt"].wait_for(b"ESC to exit.")
if not ok:  # the Wait line of a file that opens with a topic
    os.write(nodes["prompt"].master, b"\r")
    nodes["prompt"].wait_for(b"ESC to exit.")
nodes["chat"].keys("M-c")
nodes["chat"].wait_for(b"Chat")
os.write(nodes["closing"].master, b"\x1b")
nodes["closing"].wait_for(b"Hit Enter key")
nodes["closing"].drain(1.0)  # past the half-second pause: the key wait

floor = subprocess.Popen(["sleep", "1000"])
ticker = subprocess.Popen(["perl", "-e", "select(undef, undef, undef, 1 / 18.2065) while 1"])
results = []
for name in ("prompt", "chat", "closing"):
    results.append((name, measure(nodes[name].pid, nodes[name])))
results.append(("sleep(1) beside it", measure(floor.pid, None)))
results.append(("tick", measure(ticker.pid, None)))
floor.kill()
ticker.kill()
cd = nodes["countdown"]
if cd.wait_for(b"inactivity timeout in 30 seconds", 120):
    results.append(("countdown", measure(cd.pid, cd)))
for n in nodes.values():
    n.close()

labels = {"prompt": "page prompt", "chat": "sysop chat", "closing": "closing screen wait",
          "countdown": "inactivity countdown (after the warning)", "tick": "a bare 18.2 Hz wake-up loop (perl)"}
tick = dict(results)["tick"]
print("idle CPU over %.0f s, %% of one core (goal < 0.1%%), and against the bare tick loop:" % WINDOW)
for name, pct in results:
    ratio = ("%5.1fx" % (pct / tick)) if tick > 0 and name not in ("tick", "sleep(1) beside it") else ""
    print("  %-42s %7.3f%%  %s" % (labels.get(name, name), pct, ratio))
PY
