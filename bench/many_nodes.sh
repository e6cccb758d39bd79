#!/usr/bin/env bash
# Many nodes of one installation, from one event loop (bench/nodes_driver.py).
# 1. NODES doors (1000) page at full speed (Enter the moment each page is
#    in), PAGES each, then all press ESC in the same instant and leave: is
#    the installation total exactly the sum of what the callers were told
#    they read, in each of RUNS runs; Enter-to-page p50 and p99 over all
#    nodes; the last save's delay (ESC to the closing screen, which saves
#    first: the lock's wait and the save), p50 and the longest.
# 2. KILLED doors (200) page at full speed, each killed with SIGKILL at a
#    random instant 1 to 4 s after its first page: the counter file one line
#    of two numbers, the total never down, no page counted twice, and at most
#    the pages of each door's last second lost.
# BASELINES="name=path/to/grinbox ..." (or BASELINE=path) measures older doors
# the same way in the same run, for the ratios.
set -euo pipefail
BUILD=${BUILD:-build}
baselines=${BASELINES:-}
[ -n "${BASELINE:-}" ] && baselines="$baselines baseline=$BASELINE"
PYTHONPATH="$(dirname "$0")${PYTHONPATH:+:$PYTHONPATH}" exec python3 - "$BUILD/grinbox" \
    "${NODES:-1000}" "${PAGES:-100}" "${RUNS:-5}" "${KILLED:-200}" $baselines <<'PY'
import os, shutil, sys, tempfile

from bench_door import pct
from nodes_driver import counter_file, killed_run, make_installation, paging_run, side_files

door, nodes, pages, runs, killed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
doors = [("this door", os.path.abspath(door))]
for b in sys.argv[6:]:
    name, _, path = b.partition("=")
    doors.append((name, os.path.abspath(path)))

# two-line jokes, ten to a page; a single line each for the killed calls, so
# that every page counts the same twenty jokes however far the pointer is
PAGING_JOKES = b"".join(b"=Joke %d, in which something happens.\r\nAnd then it ends.\r\n" % i for i in range(400))
KILL_JOKES = b"".join(b"=Joke %d.\r\n" % i for i in range(30000))


def scratch():
    return tempfile.mkdtemp(prefix="grinbox-many-")


def paging(binary):
    exact, latencies, closing, problems = 0, [], [], []
    for run in range(runs):
        d = scratch()
        try:
            make_installation(d, PAGING_JOKES)
            got, read = paging_run(binary, d, nodes, pages)
            counts = counter_file(d)
            if counts and counts[1] == sum(read) and not side_files(d):
                exact += 1
            else:
                problems.append("run %d: file %r, callers read %d, side files %r" % (
                    run + 1, counts, sum(read), side_files(d)))
            for n in got:
                latencies += n.latencies
                closing.append(n.closing_ms)
        finally:
            shutil.rmtree(d, ignore_errors=True)
    return exact, latencies, closing, problems


def jokes_after(binary, pages_seen):
    """Jokes counted once pages_seen pages were drawn, from a call alone."""
    d = scratch()
    try:
        make_installation(d, KILL_JOKES)
        got, read = paging_run(binary, d, 1, pages_seen)
        return read[0]
    finally:
        shutil.rmtree(d, ignore_errors=True)


def killing(binary):
    one, three = jokes_after(binary, 1), jokes_after(binary, 3)
    per_page = (three - one) / 2.0
    counted = lambda k: 0 if k <= 0 else one + per_page * (k - 1)
    d = scratch()
    try:
        make_installation(d, KILL_JOKES)
        got = killed_run(binary, d, killed, 1.0, 4.0, seed=27)
        counts = counter_file(d)
        upper = sum(counted(len(n.page_times)) for n in got)
        lower = sum(counted(sum(1 for t in n.page_times if t <= n.killed_at - 1.0)) for n in got)
        pages_seen = sum(len(n.page_times) for n in got)
        return counts, upper, lower, pages_seen, side_files(d)
    finally:
        shutil.rmtree(d, ignore_errors=True)


print("%d doors on one installation, paging at full speed, %d pages each, then all leaving at once, %d runs:" % (
    nodes, pages, runs))
print("  %-22s %-12s %9s %9s   %-24s %9s %9s" % ("door", "total exact", "p50 ms", "p99 ms", "last save (ESC to closing)",
                                                 "p50 ms", "max ms"))
results = {}
for label, binary in doors:
    exact, lat, closing, problems = paging(binary)
    results[label] = lat
    print("  %-22s %-12s %9.2f %9.2f   %-24s %9.1f %9.1f" % (label, "%d of %d" % (exact, runs), pct(lat, 50),
                                                           pct(lat, 99), "", pct(closing, 50), max(closing)))
    for p in problems[:3]:
        print("      " + p)
mine = results["this door"]
for label, lat in results.items():
    if label != "this door":
        print("  Enter to page, this door / %s: p50 %.2fx, p99 %.2fx" % (
            label, pct(mine, 50) / pct(lat, 50), pct(mine, 99) / pct(lat, 99)))

print("%d doors paging at full speed, each killed with SIGKILL at a random instant 1-4 s in:" % killed)
print("  %-22s %-12s %-8s %10s %10s %12s %10s" % ("door", "file", "pages", "jokes in", "most", "lost", "allowed"))
for label, binary in doors:
    counts, upper, lower, pages_seen, left = killing(binary)
    total = counts[1] if counts else None
    ok = counts is not None and lower <= total <= upper
    print("  %-22s %-12s %-8d %10s %10d %12s %10d   %s%s" % (
        label, "one line" if counts else "BROKEN", pages_seen, total, upper,
        "-" if total is None else "%d" % (upper - total), upper - lower,
        "ok" if ok else "more than the last second lost" if counts and total < lower else "COUNTED TWICE"
        if counts and total > upper else "", "" if not left else "  side files left: %d" % len(left)))
PY
