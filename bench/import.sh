#!/usr/bin/env bash
# grinbox --import-fortunes beside strfile (fortune-mod's indexer, which
# reads the same files through once) on fortune files of 8, 32 and 100 MiB
# made of fortunes-min's fortunes, and on one fortune of a single 100 MiB
# line (the worst case: every byte is one line's). Each is timed best of 3
# in the same run, with the peak resident memory of each program. Goals: at
# 100 MiB the importer peaks under 8 MiB and takes at most 3 times
# strfile's time. REFERENCE=another/grinbox adds that build's columns and
# checks that both write the same joke file (a first line saying who made
# it aside).
set -euo pipefail
BUILD=${BUILD:-build}
exec python3 - "$BUILD/grinbox" "${REFERENCE:-}" <<'PY'
import os, random, subprocess, sys, tempfile, time

door = os.path.abspath(sys.argv[1])
reference = os.path.abspath(sys.argv[2]) if sys.argv[2] else None
strfile = next((p for p in ("/usr/bin/strfile", "/usr/games/strfile") if os.path.exists(p)), None)
if not strfile:
    sys.exit("bench/import.sh: strfile is missing (make bench installs fortune-mod)")
MARK = b"% Made by grinbox --import-fortunes\r\n"

def run(cmd):
    """Seconds and peak resident MiB of one run; None when it failed. GNU time
    measures the memory: a child of this Python would count Python's own."""
    report = os.path.join(d, "time")
    start = time.perf_counter()
    p = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report] + cmd, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    took = time.perf_counter() - start
    if p.returncode != 0:
        return None
    with open(report) as f:
        return took, int(f.read().split()[-1]) / 1024

def best(cmd, must=True):
    runs = [run(cmd) for _ in range(3)]
    if None in runs:
        if must:
            sys.exit("bench/import.sh: %s failed" % " ".join(cmd))
        return None
    return min(t for t, _ in runs), max(m for _, m in runs)

def same(a, b):
    """The same joke file, a first line saying who made it aside."""
    with open(a, "rb") as f, open(b, "rb") as g:
        for h in (f, g):
            if h.read(len(MARK)) != MARK:
                h.seek(0)
        while True:
            x, y = f.read(1 << 20), g.read(1 << 20)
            if x != y:
                return False
            if not x:
                return True

source = b""
for name in ("fortunes", "literature", "riddles"):
    path = "/usr/share/games/fortunes/" + name
    if os.path.exists(path):
        with open(path, "rb") as f:
            source += f.read().rstrip(b"\n") + b"\n%\n"
if not source:
    sys.exit("bench/import.sh: fortunes-min is missing")

random.seed(1)
words = [b"joke", b"punch", b"line", b"cow", b"bull", b"dozer", b"ha"]
line = b" ".join(random.choice(words) for _ in range(200000))

with tempfile.TemporaryDirectory() as d:
    inputs = []
    for mib in (8, 32, 100):
        path = os.path.join(d, "fortunes%d" % mib)
        with open(path, "wb") as f:
            for _ in range((mib << 20) // len(source) + 1):
                f.write(source)
        inputs.append(("%d MiB of fortunes" % mib, path))
    path = os.path.join(d, "line100")
    with open(path, "wb") as f:
        for _ in range((100 << 20) // len(line) + 1):
            f.write(line)
        f.write(b"\n")
    inputs.append(("one 100 MiB line", path))

    head = "%-20s %9s %9s %7s %9s %9s" % ("input", "strfile s", "grinbox s", "ratio", "strf MiB", "grin MiB")
    if reference:
        head += " %9s %9s %5s" % ("ref s", "ref MiB", "same")
    print(head)
    for label, path in inputs:
        out = os.path.join(d, "grinbox.dat")
        st, sm = best([strfile, "-s", path, os.path.join(d, "index.dat")])
        gt, gm = best([door, "--import-fortunes", path, "-o", out])
        row = "%-20s %9.3f %9.3f %7.2f %9.1f %9.1f" % (label, st, gt, gt / st, sm, gm)
        if reference:
            ref_out = os.path.join(d, "reference.dat")
            ref = best([reference, "--import-fortunes", path, "-o", ref_out], must=False)
            if ref:
                row += " %9.3f %9.1f %5s" % (ref[0], ref[1], "yes" if same(out, ref_out) else "NO")
            else:
                row += " %9s" % "refused"
        print(row, flush=True)
        os.unlink(path)
PY
