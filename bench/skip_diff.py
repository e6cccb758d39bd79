#!/usr/bin/env python3
"""The pages a caller sees and the counter file a session leaves, from two
builds of the door over the same joke files and saved pointers: every byte
must be the same.

    python3 bench/skip_diff.py REFERENCE_GRINBOX [GRINBOX]

Each session is a stdio door on a pty (as a BBS starts one): the title, a few
pages with Enter, ESC, the closing screen's key. A key is sent only once the
door has been quiet for a while, so that no key meets a flush.
"""
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE = os.path.join(HERE, "..", "data", "grinbox.dat")
DOOR32 = "0\r\n0\r\n38400\r\nDiff BBS\r\n1\r\nGuest Caller\r\nGuest\r\n10\r\n30\r\n1\r\n1\r\n"


def joke(name, lines, end=b"\r\n"):
    return b"=" + name + b" 1" + end + b"".join(name + b" %d" % i + end for i in range(2, lines + 1))


def files():
    """(name, bytes) of each joke file."""
    with open(SAMPLE, "rb") as f:
        yield "sample", f.read()
    mixed = b""
    for t in range(1, 13):
        mixed += b"-(TOPIC %d JOKES)\r\n" % t
        for j in range(1, 12):
            mixed += joke(b"t%dj%d" % (t, j), 1 + (t * j) % 23)
            if j % 3 == 0:
                mixed += b"\r\n% comment\r\n   \r\n=\r\nafter an empty start\r\n"
            if j % 5 == 0:
                mixed += b"-a dash line\r\n  =  two blanks kept\r\n\t=tab body\r\n"
    yield "topics", mixed
    long = b""
    for j in range(1, 40):
        long += b"=long %d " % j + b"x" * (j * 997) + b"  \r\n"
        long += b"  " + b"y" * 300 + b"\r\n" + b" " * 70000 + b"-(SPLIT JOKES) " * (j % 3) + b"\r\n"
    long += b"=a line over many blocks " + b"z" * 400000 + b"\r\n" + joke(b"last", 3)
    yield "long lines", long
    yield "LF only", b"".join(joke(b"lf%d" % j, 3, b"\n") for j in range(1, 30))
    yield "CR only and CR LF", b"".join(joke(b"cr%d" % j, 4, b"\r" if j % 2 else b"\r\n") for j in range(1, 60))
    yield "no final line end", b"".join(joke(b"n%d" % j, 2) for j in range(1, 25)) + b"=the end"
    yield "empty lines", b"\r\n" * 5000 + b"".join(joke(b"e%d" % j, 2) + b"\r\n\r\n\r\n" for j in range(1, 50))
    yield "LF CR and Ctrl-Z", b"".join(joke(b"z%d" % j, 3) + b"text\n\rmore\r\n" for j in range(1, 40)) + b"\x1a=after"
    big = bytearray()
    body = b"  and a line of the joke that goes on for a while, as jokes tend to do.\r\n"
    for j in range(1, 32768):
        if j % 500 == 1:
            big += b"-(TOPIC %d JOKES)\r\n" % j
        big += b"=Joke number %d begins here with its first line of text\r\n" % j
        big += body * 3
        if j % 7 == 0:
            big += b"% a comment\r\n\r\n"
    yield "10 MB", bytes(big)


def jokes_in(data):
    data = data.split(b"\x1a")[0]
    return sum(1 for line in data.replace(b"\r\n", b"\r").split(b"\r")
               if line.strip(b" ").startswith(b"=") and len(line.strip(b" ")) > 1)


def session(door, data, pointer, pages):
    d = tempfile.mkdtemp(prefix="grinbox-diff-")
    try:
        with open(os.path.join(d, "grinbox.dat"), "wb") as f:
            f.write(data)
        with open(os.path.join(d, "grinbox.ptr"), "wb") as f:
            f.write(b" %d         0 \r\n" % pointer)
        with open(os.path.join(d, "door32.sys"), "w") as f:
            f.write(DOOR32)
        env = dict(os.environ, GRINBOX_LINE="stdio", GRINBOX_CONSOLE="none", GRINBOX_CHARSET="cp437",
                   GRINBOX_TELNET="off")
        pid, fd = pty.fork()
        if pid == 0:
            try:
                os.chdir(d)
                os.execve(door, [door, "/door:door32.sys"], env)
            finally:
                os._exit(127)
        out = bytearray()

        def quiet(ms):
            last = time.monotonic()
            while time.monotonic() - last < ms / 1000:
                if select.select([fd], [], [], 0.02)[0]:
                    try:
                        chunk = os.read(fd, 65536)
                    except OSError:
                        return False
                    if not chunk:
                        return False
                    out.extend(chunk)
                    last = time.monotonic()
            return True

        quiet(400)
        for key in [b"\r"] * (pages + 1) + [b"\x1b"]:
            os.write(fd, key)
            quiet(300)
        quiet(700)  # the closing screen pauses before it takes a key
        os.write(fd, b"\r")
        quiet(500)
        os.waitpid(pid, 0)
        os.close(fd)
        with open(os.path.join(d, "grinbox.ptr"), "rb") as f:
            counters = f.read()
        return bytes(out), counters
    finally:
        shutil.rmtree(d)


def main():
    ref = os.path.abspath(sys.argv[1])
    new = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(HERE, "..", "build", "grinbox"))
    failures = runs = 0
    for name, data in files():
        n = jokes_in(data)
        for pointer in sorted({0, 1, n // 2, n, n + 5, 32767}):
            a = session(ref, data, pointer, 3)
            b = session(new, data, pointer, 3)
            runs += 1
            same = a == b
            failures += not same
            print("%-20s pointer %5d: %s (%d bytes to the caller, counters %r)"
                  % (name, pointer, "same" if same else "DIFFERENT", len(b[0]), b[1]))
    print("%d sessions, %d different" % (runs, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
