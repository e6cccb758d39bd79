#!/usr/bin/env bash
# What a caller who floods costs: 4 KiB blocks of typed letters for 10 s at a
# page prompt, on a stdio pty that is the door's controlling terminal, and
# beside it, over the same window, `cat` reading the same flood from a pty
# of its own (the reference: the least a reader can cost). Two floods: as
# fast as each reader takes them (processor time per MiB, door/cat), and at
# a fast line's speed, 1 MiB/s (the share of one core each takes). Goals: the
# door at line speed takes a small fraction of a core, and at most twice
# cat's processor time per MiB (door/cat at most 2). It guards the key path:
# the line's bytes fed to the decoder in pieces, a batch of keys sharing
# one look's checks (platform/key_decoder.cpp, io/caller_keys.cpp).
set -euo pipefail
BUILD=${BUILD:-build}
PYTHONPATH="$(dirname "$0")${PYTHONPATH:+:$PYTHONPATH}" exec python3 - "$BUILD/grinbox" "${FLOOD_SECONDS:-10}" <<'PY'
import os, pty, select, subprocess, sys, threading, time, shutil

from bench_door import cpu_seconds, make_install

door = os.path.abspath(sys.argv[1])
WINDOW = float(sys.argv[2])
BLOCK = b"abcdefghijklmnopqrstuvwxyz012345" * 128  # 4 KiB

def start(argv, cwd, raw):
    pid, master = pty.fork()
    if pid == 0:
        os.chdir(cwd)
        if raw:
            subprocess.run(["stty", "raw", "-echo"])
        os.execv(argv[0], argv)
    return pid, master

def drain(master, seconds, until=None):
    seen = b""
    end = time.time() + seconds
    while time.time() < end and (until is None or until not in seen):
        r, _, _ = select.select([master], [], [], 0.05)
        if r:
            try:
                seen += os.read(master, 65536)
            except OSError:
                break
    return seen

class Reader:
    def __init__(self, name, argv, raw):
        self.name = name
        self.dir = make_install("grinbox-flood-", b"0\r\n0\r\n38400\r\nBench BBS\r\n1\r\nFlood Caller\r\nFlood\r\n10\r\n30\r\n1\r\n1\r\n")
        self.pid, self.master = start(argv, self.dir, raw)
        self.sent = 0
        self.status = None

    def flood(self, rate, stop):
        # writes blocks; reads and drops what the reader writes back
        os.set_blocking(self.master, False)
        next_at = time.time()
        while not stop.is_set():
            if rate:
                wait = next_at - time.time()
                if wait > 0:
                    time.sleep(wait)
                next_at += len(BLOCK) / rate
            r, w, _ = select.select([self.master], [self.master], [], 0.05)
            try:
                if r:
                    os.read(self.master, 65536)
                if w:
                    self.sent += os.write(self.master, BLOCK)
            except BlockingIOError:
                pass
            except OSError:
                return

def measure(readers, rate):
    stop = threading.Event()
    threads = [threading.Thread(target=r.flood, args=(rate, stop)) for r in readers]
    before = [cpu_seconds(r.pid) for r in readers]
    sent_before = [r.sent for r in readers]
    for t in threads:
        t.start()
    time.sleep(WINDOW)
    after = [cpu_seconds(r.pid) for r in readers]
    stop.set()
    for t in threads:
        t.join()
    return [(after[i] - before[i], readers[i].sent - sent_before[i]) for i in range(len(readers))]

door_node = Reader("door", [door, "/door:DOOR32.SYS"], False)
cat_node = Reader("cat", [shutil.which("cat")], True)
try:
    if b"Press [Enter] to continue." not in drain(door_node.master, 10, b"Press [Enter] to continue."):
        sys.exit("the door did not reach its title screen")
    os.write(door_node.master, b"\r")
    if b"ESC to exit." not in drain(door_node.master, 10, b"ESC to exit."):
        sys.exit("the door did not reach a page")
    time.sleep(0.3)
    (dc, ds), (cc, cs) = measure([door_node, cat_node], 0)
    mib = 1 << 20
    print("as fast as taken: door %.1f MiB/s, %.3f s per MiB; cat %.1f MiB/s, %.3f s per MiB; door/cat %.2f"
          % (ds / WINDOW / mib, dc / max(ds / mib, 1e-9), cs / WINDOW / mib, cc / max(cs / mib, 1e-9),
             (dc / max(ds, 1)) / max(cc / max(cs, 1), 1e-12)))
    (dc, ds), (cc, cs) = measure([door_node, cat_node], mib)
    print("at 1 MiB/s: door %.1f%% of a core (%.2f MiB/s taken), cat %.1f%% (%.2f MiB/s); door/cat %.2f"
          % (100 * dc / WINDOW, ds / WINDOW / mib, 100 * cc / WINDOW, cs / WINDOW / mib, dc / max(cc, 1e-9)))
    pid, status = os.waitpid(door_node.pid, os.WNOHANG)
    print("the door %s" % ("still at its page" if pid == 0 else "ended during the flood (%#x)" % status))
finally:
    for r in (door_node, cat_node):
        try:
            os.kill(r.pid, 9)
            os.waitpid(r.pid, 0)
        except OSError:
            pass
        shutil.rmtree(r.dir, ignore_errors=True)
PY
