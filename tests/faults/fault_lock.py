"""The counter file's lock and the saves around it, against the real door:
- another process holds the lock while doors draw a page, then lets go; the
  doors, killed outright a moment later, have every drawn page in the total;
- a call's last save that cannot have the lock within its wait leaves its
  counts in a pending file, which the next call's save adds and removes;
- a temporary that a killed door left is removed by the next save, one whose
  writer lives is not;
- a caller streaming Enters: the counter file is written about once a second,
  not once a page.
usage: fault_lock.py GRINBOX_BINARY"""
import fcntl
import os
import re
import subprocess
import sys
import time

from door import (AFTER_PAGE, CLOSING, COUNTERS, PAGE, TITLE, Door, counters, leave, make_installation, report,
                  scratch, visit_pages)

DOORS = 5
JOKES_A_PAGE = 7  # the first page from COUNTERS counts 7 jokes (AFTER_PAGE)


def hold_lock(directory):
    """Another process's lock on the counter file, as a node saving holds it."""
    fd = os.open(os.path.join(directory, "grinbox.ptr.lock"), os.O_RDWR | os.O_CREAT, 0o666)
    fcntl.lockf(fd, fcntl.LOCK_EX)
    return fd


def record(directory):
    with open(os.path.join(directory, "grinbox.log"), "rb") as f:
        lines = [line for line in f.read().splitlines() if b" call version=" in line]
    return lines[-1] if lines else b""


def side_files(directory):
    return sorted(n for n in os.listdir(directory) if n.startswith("grinbox.ptr.") and n != "grinbox.ptr.lock")


def one_page_call(binary, directory):
    """A call that reads one page and leaves; its exit code."""
    d = Door(binary, directory)
    try:
        visit_pages(d, 1)
        return leave(d)
    finally:
        d.close()


def lock_freed_then_killed(binary):
    with scratch() as directory:
        make_installation(directory)
        lock = hold_lock(directory)
        doors = [Door(binary, directory) for _ in range(DOORS)]
        try:
            for d in doors:
                d.read_until(TITLE)
                d.send(b"\r")
            for d in doors:
                d.read_until(PAGE)
            time.sleep(1.0)  # past the wait of a page's save
            if counters(directory) != COUNTERS:
                return "written under another process's lock: %r" % counters(directory)
            os.close(lock)
            time.sleep(2.0)  # a page's save is tried again within about a second
            for d in doors:
                d.kill()
        finally:
            for d in doors:
                d.close()
        want = b" 15            %d \r\n" % (1000 + DOORS * JOKES_A_PAGE)
        if counters(directory) != want:
            return "counter file %r, expected %r" % (counters(directory), want)
        return None


def last_save_pending(binary):
    with scratch() as directory:
        make_installation(directory)
        lock = hold_lock(directory)
        d = Door(binary, directory)
        try:
            visit_pages(d, 1)
            d.send(b"\x1b")
            d.read_until(CLOSING, timeout=15)  # after the last save's wait of 5 s
            time.sleep(0.7)
            d.send(b"\r")
            if d.wait_exit(10)[0] != 0:
                return "the first call did not exit 0"
        finally:
            d.close()
        pending = [n for n in side_files(directory) if n.startswith("grinbox.ptr.pending-")]
        if counters(directory) != COUNTERS or len(pending) != 1:
            return "file %r and side files %r, expected the file untouched and one pending" % (
                counters(directory), side_files(directory))
        first = record(directory)
        if not re.search(rb" pointer=5 total=1000 saved=late ", first):
            return "the first call's record: %r" % first
        stats = subprocess.run([binary, "--stats", directory], capture_output=True).stdout
        if b"and 7 jokes of 1 call wait in grinbox.ptr.pending-* files" not in stats:
            return "--stats does not tell of the pending file: %r" % stats
        os.close(lock)
        if one_page_call(binary, directory) != 0:
            return "the second call did not exit 0"
        # the second call starts where the file says, so reads the same page
        want = b" 15            %d \r\n" % (1000 + 2 * JOKES_A_PAGE)
        if counters(directory) != want or side_files(directory):
            return "after the next call: file %r, side files %r" % (counters(directory), side_files(directory))
        if not re.search(rb" pointer=15 total=1014 saved=yes ", record(directory)):
            return "the second call's record: %r" % record(directory)
        return None


def orphan_temporaries(binary):
    with scratch() as directory:
        make_installation(directory)
        gone = subprocess.Popen(["true"])
        gone.wait()
        orphan = "grinbox.ptr.tmp-%d-Ab3dE9" % gone.pid
        live = "grinbox.ptr.tmp-%d-Zz9yX8" % os.getpid()
        for name in (orphan, live):
            with open(os.path.join(directory, name), "wb") as f:
                f.write(AFTER_PAGE[:5])  # cut short, as a kill leaves it
        if one_page_call(binary, directory) != 0:
            return "the call did not exit 0"
        if side_files(directory) != [live]:
            return "side files %r, expected only %r" % (side_files(directory), live)
        return None


def enter_stream(binary):
    """Enters sent without waiting for the pages, for 3 seconds: the file's
    inode, which each save changes, is watched all the while."""
    with scratch() as directory:
        make_installation(directory)
        ptr = os.path.join(directory, "grinbox.ptr")
        d = Door(binary, directory)
        inodes = [os.stat(ptr).st_ino]
        try:
            d.read_until(TITLE)
            end = time.monotonic() + 3.0
            while time.monotonic() < end:
                d.send(b"\r" * 4)
                try:
                    d.output += os.read(d.fd, 1 << 20)
                except BlockingIOError:
                    pass
                ino = os.stat(ptr).st_ino
                if ino != inodes[-1]:
                    inodes.append(ino)
                time.sleep(0.001)
            pages = d.output.count(PAGE)
        finally:
            d.close()
        saves = len(inodes) - 1
        if pages < 30:
            return "only %d pages in 3 s" % pages
        if not 1 <= saves <= 5:
            return "%d saves for %d pages in 3 s, expected about one a second" % (saves, pages)
        return None


CASES = [lock_freed_then_killed, last_save_pending, orphan_temporaries, enter_stream]


def main():
    binary = os.path.abspath(sys.argv[1])  # the door runs in a directory of its own
    results = []
    for case in CASES:
        try:
            problem = case(binary)
        except Exception as err:
            problem = "%s: %s" % (type(err).__name__, err)
        results.append((case.__name__.replace("_", " "), problem))
    return report(results)


if __name__ == "__main__":
    sys.exit(main())
