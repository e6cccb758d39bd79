#!/usr/bin/env bash
# Latency from the caller's Enter to the last byte of the next page (the
# page prompt), over a pty (a stdio door, as BBSes run them) and over a
# socket with telnet, p50 and p99 over 2000 pages (200 with 50 ms on each); beside it a plain `cat`
# round trip of a page-sized block on the same kind of line. Each line twice:
# Enter the moment the page is in, and Enter after 50 ms on the page (a
# caller reads for seconds: what the door does after a page is then done).
# BASELINES="name=path/to/grinbox ..." (or BASELINE=path) measures older doors
# the same way in the same run, each line's doors in turn, for the ratios.
set -euo pipefail
BUILD=${BUILD:-build}
baselines=${BASELINES:-}
[ -n "${BASELINE:-}" ] && baselines="$baselines baseline=$BASELINE"
PYTHONPATH="$(dirname "$0")${PYTHONPATH:+:$PYTHONPATH}" exec python3 - "$BUILD/grinbox" $baselines <<'PY'
import os, pty, select, shutil, socket, subprocess, sys, time, tty

from bench_door import make_install, pct

doors = [("this door", os.path.abspath(sys.argv[1]))]
for b in sys.argv[2:]:
    name, _, path = b.partition("=")
    doors.append((name, os.path.abspath(path)))
WARMUP = 5
PROMPT = b"ESC to exit."

JOKES = b"".join(b"=Joke number %d, in which something happens.\r\n" % i +
                b"A second line of it, a little longer than the first one.\r\nAnd the end.\r\n" for i in range(1400))

def read_until(fd, marker, timeout=10.0):
    got = b""
    end = time.monotonic() + timeout
    while marker not in got:
        left = end - time.monotonic()
        if left <= 0:
            raise RuntimeError("timed out waiting for %r" % marker)
        r, _, _ = select.select([fd], [], [], left)
        if r:
            chunk = os.read(fd, 65536)
            if not chunk:
                raise RuntimeError("line closed")
            got += chunk
    return got

def run_door(door, kind, read_s, pages):
    env = dict(os.environ, GRINBOX_CONSOLE="none")
    if kind == "pty":
        master, slave = pty.openpty()
        d = make_install("grinbox-latency-", b"0\r\n0\r\n38400\r\nBench\r\n1\r\nBench Caller\r\nB\r\n10\r\n60\r\n1\r\n1\r\n", JOKES)
        proc = subprocess.Popen([door, "/door:DOOR32.SYS"], cwd=d, stdin=slave, stdout=slave, stderr=slave,
                                env=env, start_new_session=True)
        os.close(slave)
        fd, enter = master, b"\r"
    else:
        a, b = socket.socketpair()
        d = make_install("grinbox-latency-", b"2\r\n%d\r\n38400\r\nBench\r\n1\r\nBench Caller\r\nB\r\n10\r\n60\r\n1\r\n1\r\n" % a.fileno(), JOKES)
        proc = subprocess.Popen([door, "/door:DOOR32.SYS"], cwd=d, pass_fds=(a.fileno(),),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                env=env)
        a.close()
        fd, enter = b.fileno(), b"\r\n"
        keep = b
    read_until(fd, b"Press [Enter] to continue.")
    os.write(fd, enter)
    got = b""
    try:
        got = read_until(fd, PROMPT, 2.0)
    except RuntimeError:
        os.write(fd, enter)  # the Wait line of a file that opens with a topic
        got = read_until(fd, PROMPT)
    times, sizes = [], []
    for i in range(pages + WARMUP):
        time.sleep(read_s)
        t0 = time.perf_counter()
        os.write(fd, enter)
        page = read_until(fd, PROMPT)
        t1 = time.perf_counter()
        if i >= WARMUP:
            times.append((t1 - t0) * 1000)
            sizes.append(len(page))
    proc.kill()
    proc.wait()
    if kind == "pty":
        os.close(fd)
    else:
        keep.close()
    shutil.rmtree(d, ignore_errors=True)
    return times, sum(sizes) // len(sizes)

def run_cat(kind, size, pages):
    block = (b"x" * 79 + b"\n") * (size // 80 + 1)
    block = block[:size - 1] + b"!"
    if kind == "pty":
        master, slave = pty.openpty()
        tty.setraw(slave)
        proc = subprocess.Popen(["cat"], stdin=slave, stdout=slave, start_new_session=True)
        os.close(slave)
        fd = master
    else:
        a, b = socket.socketpair()
        proc = subprocess.Popen(["cat"], stdin=a, stdout=a)
        a.close()
        fd = b.fileno()
        keep = b
    times = []
    for i in range(pages + WARMUP):
        t0 = time.perf_counter()
        os.write(fd, block)
        got = b""
        while len(got) < len(block):
            got += os.read(fd, 65536)
        t1 = time.perf_counter()
        if i >= WARMUP:
            times.append((t1 - t0) * 1000)
    proc.kill()
    proc.wait()
    if kind == "pty":
        os.close(fd)
    else:
        keep.close()
    return times

print("Enter to the last byte of the next page (ms):")
print("  %-24s %-12s %8s %8s   %-16s %8s %8s   %s" % ("line", "door", "p50", "p99", "cat, same block", "p50", "p99",
                                                    "ratio p50"))
for kind, label, read_s in (("pty", "stdio on a pty", 0), ("socket", "socket with telnet", 0),
                            ("pty", "pty, 50 ms on a page", 0.05), ("socket", "socket, 50 ms on a page", 0.05)):
    measured = []
    pages = 200 if read_s else 2000
    for name, door in doors:
        times, size = run_door(door, kind, read_s, pages)
        ref = run_cat(kind, size, pages)
        measured.append((name, times))
        print("  %-24s %-12s %8.3f %8.3f   %-16s %8.3f %8.3f   %.1fx  (page %d bytes)" % (
            label, name, pct(times, 50), pct(times, 99), "%d bytes" % size, pct(ref, 50), pct(ref, 99),
            pct(times, 50) / pct(ref, 50), size))
    mine = measured[0][1]
    for name, times in measured[1:]:
        print("  %-24s this door / %s: p50 %.2fx, p99 %.2fx" % ("", name, pct(mine, 50) / pct(times, 50),
                                                              pct(mine, 99) / pct(times, 99)))
PY
