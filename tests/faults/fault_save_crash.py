"""Killed during the save: 200 calls that each press Enter at the title,
whose first page is saved as it is drawn, are killed with SIGKILL at moments
spread from that key to well past the save. The counter file is always the
old one or the new one, byte for byte, and the kills find both; one more
call then leaves no temporary file of the killed saves behind.
usage: fault_save_crash.py GRINBOX_BINARY [ROUNDS]"""
import concurrent.futures
import os
import random
import sys
import time

from door import CLOSING, COUNTERS, PAGE, TITLE, Door, counters, make_installation, scratch


def visit(binary, directory, kill_after=None):
    """One call to its first page and ESC; returns the seconds from the Enter
    at the title to the counter file's change, or None when the door was
    killed kill_after seconds after that Enter."""
    d = Door(binary, directory, line="socket")
    try:
        d.read_until(TITLE)
        before = counters(directory)
        sent = time.monotonic()
        d.send(b"\r")
        if kill_after is None:
            # the save, not the page: the page's bytes can reach us well
            # before it (by milliseconds under the sanitizers)
            while counters(directory) == before and time.monotonic() - sent < 30:
                pass
            saved = time.monotonic() - sent
            d.read_until(PAGE)
            d.send(b"\x1b")
            d.read_until(CLOSING)
            return saved
        time.sleep(kill_after)
        d.kill()
        return None
    finally:
        d.close()


def reset(directory):
    tmp = os.path.join(directory, "ptr.test")
    with open(tmp, "wb") as f:
        f.write(COUNTERS)
    os.rename(tmp, os.path.join(directory, "grinbox.ptr"))


def worker(binary, rounds, seed):
    rng = random.Random(seed)
    seen = {"old": 0, "new": 0}
    with scratch() as directory:
        make_installation(directory)
        duration = visit(binary, directory)  # the call once, unharmed: the new file and how long it takes
        new = counters(directory)
        if new == COUNTERS:
            return "the visit did not change the counter file", seen
        # one random moment in each slice of [0, 3 x the save's time]: the
        # first slices fall before the save, the last after it even on a
        # loaded machine, and those in between around it
        for i in range(rounds):
            reset(directory)
            visit(binary, directory, kill_after=(i + rng.random()) * duration * 3 / rounds)
            got = counters(directory)
            if got == COUNTERS:
                seen["old"] += 1
            elif got == new:
                seen["new"] += 1
            else:
                return "counter file is neither old nor new: %r" % got, seen
        visit(binary, directory)
        left = [n for n in os.listdir(directory) if n.startswith("grinbox.ptr.") and n != "grinbox.ptr.lock"]
        if left:
            return "left after one more call: %r" % left, seen
    return None, seen


def main():
    binary = sys.argv[1]
    total = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    workers = 8
    # processes, not threads: one thread's timing must not wait on another's
    with concurrent.futures.ProcessPoolExecutor(max_workers=workers) as pool:
        results = list(pool.map(worker, [binary] * workers, [total // workers] * workers, range(workers)))
    problems = [p for p, _ in results if p]
    old = sum(s["old"] for _, s in results)
    new = sum(s["new"] for _, s in results)
    print("%d kills: %d left the old counter file, %d the new one" % (old + new, old, new))
    if not problems and (old == 0 or new == 0):
        problems.append("the kills never fell %s the save" % ("before" if old == 0 else "after"))
    for p in problems:
        print("FAIL " + p)
    print("%d passed, %d failed" % (0 if problems else 1, 1 if problems else 0))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
