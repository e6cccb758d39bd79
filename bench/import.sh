#!/usr/bin/env bash
# grinbox --import-fortunes on one fortune of a single long line (the worst
# case: every byte is one line's), at 8, 16 and 32 MiB, beside the same bytes
# as lines of about 60 characters (what fortune files hold), measured in the
# same run (best of 3). Linear in the input means the ratio stays flat as the
# line grows, and so does the memory per byte of input (peak resident set of
# the long line's import over the input's size).
set -euo pipefail
BUILD=${BUILD:-build}
exec python3 - "$BUILD/grinbox" <<'PY'
import os, random, resource, subprocess, sys, tempfile, time

door = os.path.abspath(sys.argv[1])
words = [b"joke", b"punch", b"line", b"cow", b"bull", b"dozer", b"ha"]
random.seed(1)
base = b" ".join(random.choice(words) for _ in range(400000))

def best(cmd, out):
    times = []
    for _ in range(3):
        with open(out, "wb") as sink:
            start = time.perf_counter()
            subprocess.run(cmd, stdout=sink, stderr=subprocess.DEVNULL, check=True)
            times.append(time.perf_counter() - start)
    return min(times)

with tempfile.TemporaryDirectory() as d:
    print("%8s %14s %14s %8s %14s" % ("input", "one line (s)", "short (s)", "ratio", "memory/input"))
    ratios = []
    for mib in (8, 16, 32):
        path = os.path.join(d, "line%d" % mib)
        size = mib << 20
        with open(path, "wb") as f:
            f.write((base * (size // len(base) + 1))[:size] + b"\n")
        short = os.path.join(d, "short%d" % mib)
        with open(path, "rb") as f, open(short, "wb") as g:
            data = f.read()
            for at in range(0, len(data), 60):
                g.write(data[at:at + 60].strip() + b"\n")
        imported = best([door, "--import-fortunes", path], os.path.join(d, "out"))
        peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss  # KiB: this is the largest child yet
        reference = best([door, "--import-fortunes", short], os.path.join(d, "out"))
        ratios.append(imported / reference)
        print("%4d MiB %14.3f %14.3f %8.2f %14.1f" % (mib, imported, reference, ratios[-1], peak * 1024 / size))
    print("ratio at 32 MiB over the ratio at 8 MiB: %.2f (1 is linear; quadratic would be 16)"
          % (ratios[-1] / ratios[0]))
PY
