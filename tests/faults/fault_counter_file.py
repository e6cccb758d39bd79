"""The counter file after what sysops do to it, on the real door: each call
reads one page and hangs up, which saves. A read-only file is still locked
(a node holding the lock holds the save back) and stays read-only; tabs, a
byte-order mark and blank lines are read as counts; a symlink is written
through; a file that holds no counts is kept aside; a directory in its
place, a read-only directory and a file-size limit leave everything as it
was. Every save that fails is told to the sysop (on the console, or on
stderr when there is none), never to the caller.
usage: fault_counter_file.py GRINBOX_BINARY"""
import concurrent.futures
import fcntl
import os
import sys
import time
import traceback

from door import AFTER_PAGE, COUNTERS, PAGE, TITLE, Door, make_installation, report, scratch

NOT_SAVED = b"grinbox.ptr: this call's counts were not saved"
FROM_ZERO = b" 15            7 \r\n"  # the same page, from a total of 0


def path(directory, name="grinbox.ptr"):
    return os.path.join(directory, name)


def read(directory, name="grinbox.ptr"):
    with open(path(directory, name), "rb") as f:
        return f.read()


def call(binary, directory, console=True, unprivileged=False, wrapper=(), before_page=None, while_saving=None):
    """One call: a page, then the caller hangs up. Gives what the sysop was
    told (the console's bytes, or the door's stderr) and what the caller saw."""
    d = Door(binary, directory, line="socket", console=console, unprivileged=unprivileged, wrapper=wrapper)
    try:
        d.read_until(TITLE)
        if before_page:
            before_page(directory)
        d.send(b"\r")
        d.read_until(PAGE)
        d.hang_up()
        if while_saving:
            while_saving(d)
        code, _, _ = d.wait_exit(10.0)
        if code != 0:
            raise RuntimeError("exit code %d" % code)
        d.log.flush()
        with open(path(directory, "door.log"), "rb") as f:
            told = bytes(d.console_output) if console else f.read()
        return told, bytes(d.output)
    finally:
        d.close()


def expect(problems, ok, what):
    if not ok:
        problems.append(what)


def read_only_file(binary):
    """0444 and the root's: the lock is beside it, and held by another node it holds the save back."""
    problems = []
    with scratch() as directory:
        make_installation(directory)
        os.chmod(path(directory), 0o444)
        lock = os.open(path(directory, "grinbox.ptr.lock"), os.O_RDWR | os.O_CREAT, 0o666)
        os.fchmod(lock, 0o666)
        fcntl.lockf(lock, fcntl.LOCK_EX)  # another node saving

        def held(d):
            time.sleep(2.0)  # past the lost-carrier pause: the door waits for the lock now
            expect(problems, d.running(), "the door did not wait for the lock")
            expect(problems, read(directory) == COUNTERS, "the file was written under another node's lock")
            os.close(lock)

        told, _ = call(binary, directory, unprivileged=True, while_saving=held)
        expect(problems, read(directory) == AFTER_PAGE, "file %r" % read(directory))
        expect(problems, os.stat(path(directory)).st_mode & 0o7777 == 0o444, "the file is no longer read-only")
        expect(problems, NOT_SAVED not in told, "the sysop was told %r" % told)
    return problems


def edited(binary):
    """What an editor leaves: the counts still count."""
    problems = []
    for content in [b" 5\t1000\r\n", b"\xef\xbb\xbf 5            1000 \r\n", b"\r\n 5            1000 \r\n"]:
        with scratch() as directory:
            make_installation(directory, counters=content)
            told, _ = call(binary, directory)
            expect(problems, read(directory) == AFTER_PAGE, "%r became %r" % (content, read(directory)))
            expect(problems, b"grinbox.ptr" not in told, "the sysop was told of %r" % content)
    return problems


def symlink(binary):
    problems = []
    with scratch() as directory:
        make_installation(directory, counters=None)
        os.mkdir(path(directory, "shared"))
        with open(path(directory, "shared/counts"), "wb") as f:
            f.write(COUNTERS)
        os.symlink("shared/counts", path(directory))
        call(binary, directory)
        expect(problems, os.path.islink(path(directory)), "the symlink was replaced")
        expect(problems, read(directory, "shared/counts") == AFTER_PAGE, "target %r" % read(directory, "shared/counts"))
        expect(problems, sorted(os.listdir(path(directory, "shared"))) == ["counts", "counts.lock"],
               "beside the target: %r" % os.listdir(path(directory, "shared")))
    return problems


def kept_aside(binary):
    """Garbage, or a file the door may not read: kept as grinbox.ptr.bad, counted from 0."""
    problems = []
    for name, content, mode in [("garbage", b"one thousand\r\n", 0o644), ("unreadable", COUNTERS, 0o000)]:
        with scratch() as directory:
            make_installation(directory, counters=content)
            os.chmod(path(directory), mode)
            told, seen = call(binary, directory, unprivileged=True)
            expect(problems, read(directory) == FROM_ZERO, "%s: file %r" % (name, read(directory)))
            expect(problems, read(directory, "grinbox.ptr.bad") == content, "%s: not kept aside" % name)
            expect(problems, b"kept as %s/grinbox.ptr.bad" % os.path.realpath(directory).encode() in told,
                   "%s: the sysop was told %r" % (name, told))
            expect(problems, b"grinbox.ptr" not in seen, "%s: the caller was told" % name)
    return problems


def not_saved(binary):
    """Saves that cannot go ahead: the file as it was, no temporary file, the sysop told."""
    problems = []

    def directory_in_place(directory):
        os.remove(path(directory))
        os.mkdir(path(directory))

    def read_only_directory(directory):
        os.chmod(directory, 0o555)

    def log_for_anyone(directory):  # the record still has a place to go
        fd = os.open(path(directory, "grinbox.log"), os.O_WRONLY | os.O_CREAT, 0o666)
        os.fchmod(fd, 0o666)
        os.close(fd)

    limit = ["prlimit", "--fsize=10:10", "--"]  # the disk is full after 10 bytes
    for name, set_up, console, options in [
        ("a directory in its place, console", directory_in_place, True, {}),
        ("a directory in its place, headless", directory_in_place, False, {}),
        # before the page: made read-only in the middle of the page's save, the
        # save could neither rename nor remove its temporary file
        ("a read-only directory", log_for_anyone, True, {"unprivileged": True, "before_page": read_only_directory}),
        ("a file-size limit", None, True, {"wrapper": limit}),
    ]:
        with scratch() as directory:
            make_installation(directory)
            if set_up:
                set_up(directory)
            before = sorted(os.listdir(directory))
            told, seen = call(binary, directory, console=console, **options)
            os.chmod(directory, 0o755)
            if os.path.isfile(path(directory)):
                expect(problems, read(directory) == COUNTERS, "%s: file %r" % (name, read(directory)))
            left = set(os.listdir(directory)) - set(before) - {"grinbox.ptr.lock", "door.log", "grinbox.log"}
            expect(problems, not left, "%s: left %r" % (name, sorted(left)))
            # none in a directory that refuses the door, nothing in it under a file-size limit
            if os.path.exists(path(directory, "grinbox.log")) and os.path.getsize(path(directory, "grinbox.log")):
                logged = read(directory, "grinbox.log")
                expect(problems, b"grinbox.ptr: this call's counts were not saved" in logged,
                       "%s: not in the log: %r" % (name, logged[-300:]))
                # the record gives the counts the file holds, not those it was not given
                holds = b"pointer=5 total=1000" if os.path.isfile(path(directory)) else b"pointer=0 total=0"
                expect(problems, b" jokes=7 " + holds + b" saved=no " in logged,
                       "%s: the record: %r" % (name, logged[-300:]))
            expect(problems, NOT_SAVED in told, "%s: the sysop was told %r" % (name, told[-300:]))
            if console:  # on the status row while the screen is up, and on the terminal once it is closed
                screen, _, after = told.rpartition(b"\x1b[?1049l")
                # (curses sends only what changed on the row: a part of the text)
                expect(problems, b"were not saved" in screen and NOT_SAVED in after,
                       "%s: not both on the screen and after it: %r" % (name, told[-300:]))
            expect(problems, NOT_SAVED not in seen, "%s: the caller was told" % name)
    return problems


CASES = [read_only_file, edited, symlink, kept_aside, not_saved]


def run(binary, case):
    try:
        return case(binary)
    except Exception as err:
        where = traceback.extract_tb(err.__traceback__)[-1]
        return ["%s: %s (line %d)" % (type(err).__name__, err, where.lineno)]


def main():
    binary = sys.argv[1]
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(CASES)) as pool:
        results = list(pool.map(lambda c: run(binary, c), CASES))
    return report([(case.__name__.replace("_", " "), "; ".join(problems)) for case, problems in zip(CASES, results)])


if __name__ == "__main__":
    sys.exit(main())
