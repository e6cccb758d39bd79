"""Many nodes on one installation: 20 doors at once in one directory, each
reading a few pages and leaving through the closing screen. After each
round the installation total is the total before it plus every caller's
"You read" count.
usage: fault_many_nodes.py GRINBOX_BINARY"""
import concurrent.futures
import os
import random
import re
import sys
import time

from door import CLOSING, PAGE, TITLE, Door, make_installation, scratch

NODES = 20
ROUNDS = 3
READ = re.compile(rb"You read\s*(\d+) jokes? this session\.")


def total(directory):
    with open(directory + "/grinbox.ptr", "rb") as f:
        return int(float(f.read().split()[1]))


def caller(binary, directory, pages):
    d = Door(binary, directory, line="socket")
    try:
        d.read_until(TITLE)
        d.send(b"\r")
        for shown in range(1, pages + 1):
            d.read_until(PAGE, count=shown)
            d.send(b"\r")
        d.read_until(PAGE, count=pages + 1)
        d.send(b"\x1b")
        d.read_until(CLOSING)
        time.sleep(0.7)  # past the pause that discards keys
        d.send(b"\r")
        code, _, _ = d.wait_exit(10.0)
        if code != 0:
            raise RuntimeError("exit code %d" % code)
        m = READ.search(bytes(d.output))
        return int(m.group(1)) if m else 0
    finally:
        d.close()


def main():
    binary = os.path.abspath(sys.argv[1])  # the door runs in a directory of its own
    rng = random.Random(7)
    failed = 0
    with scratch() as directory:
        make_installation(directory)
        for round_number in range(1, ROUNDS + 1):
            before = total(directory)
            pages = [rng.randint(0, 3) for _ in range(NODES)]
            with concurrent.futures.ThreadPoolExecutor(max_workers=NODES) as pool:
                futures = [pool.submit(caller, binary, directory, p) for p in pages]
                try:
                    counts = [f.result() for f in futures]
                except Exception as err:
                    print("FAIL round %d: a caller failed: %s" % (round_number, err))
                    failed += 1
                    continue
            after = total(directory)
            if after != before + sum(counts):
                failed += 1
                print("FAIL round %d: total %d, expected %d + %d" % (round_number, after, before, sum(counts)))
            else:
                print("ok   round %d: %d nodes read %d jokes, total %d" % (round_number, NODES, sum(counts), after))
    print("%d passed, %d failed" % (ROUNDS - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
