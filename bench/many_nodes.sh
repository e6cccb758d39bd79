#!/usr/bin/env bash
# 150 nodes of one installation paging at once, 10 pages each, while every
# page is saved under the counter file's one lock: callers who press Enter
# the moment a page is in (far more saves a second than the disk can take),
# and callers who look at each page for half a second (still far quicker
# than anyone reads). Enter-to-page latency over all nodes (p50, p99),
# and the same nodes reading one at a time beside it, so the ratio is the
# cost of sharing the lock. With BASELINE=path/to/an/older/grinbox the older
# door is measured the same way in the same run.
set -euo pipefail
BUILD=${BUILD:-build}
exec python3 - "$BUILD/grinbox" "${BASELINE:-}" <<'PY'
import concurrent.futures, os, sys, time
sys.path.insert(0, os.path.join(os.getcwd(), "tests", "faults"))
sys.path.insert(0, os.path.join(os.getcwd(), "bench"))
from bench_door import pct
from door import PAGE, TITLE, Door, make_installation, scratch

NODES, PAGES = 150, 10

def caller(binary, directory, read_s):
    d = Door(binary, directory, line="socket")
    try:
        d.read_until(TITLE, timeout=60)
        d.send(b"\r")
        d.read_until(PAGE, timeout=60)
        times = []
        for shown in range(2, PAGES + 2):
            time.sleep(read_s)
            t0 = time.perf_counter()
            d.send(b"\r")
            d.read_until(PAGE, count=shown, timeout=60)
            times.append((time.perf_counter() - t0) * 1000)
        return times
    finally:
        d.close()

def measure(binary, nodes, read_s):
    with scratch() as directory:
        make_installation(directory)
        with concurrent.futures.ThreadPoolExecutor(max_workers=nodes) as pool:
            runs = list(pool.map(lambda _: caller(binary, directory, read_s), range(nodes)))
    return [t for run in runs for t in run]

doors = [("this door", os.path.abspath(sys.argv[1]))]
if sys.argv[2]:
    doors.append(("baseline", os.path.abspath(sys.argv[2])))
print("Enter to the next page with %d nodes paging at once, %d pages each (ms):" % (NODES, PAGES))
print("  %-10s %-8s %9s %9s   %-9s %9s %9s   %s" % ("door", "reading", "p50", "p99", "one node", "p50", "p99",
                                                  "ratio p50"))
for read_s in (0.0, 0.5):
    for label, binary in doors:
        alone = measure(binary, 1, read_s)
        many = measure(binary, NODES, read_s)
        print("  %-10s %-8s %9.3f %9.3f   %-9s %9.3f %9.3f   %.1fx" % (
            label, "%.1f s" % read_s, pct(many, 50), pct(many, 99), "", pct(alone, 50), pct(alone, 99),
            pct(many, 50) / pct(alone, 50)))
PY
