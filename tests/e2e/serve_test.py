#!/usr/bin/env python3
"""One call through tools/serve.py: the listener offers character mode, writes
a DOOR32.SYS naming the socket and starts the door, which the caller then
uses to the end. Bounded: everything is killed after 30 s."""
import os, shutil, socket, subprocess, sys, tempfile, time

IAC, DONT, DO, WONT, WILL = 255, 254, 253, 252, 251
door = sys.argv[1]
serve = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "serve.py")
install = tempfile.mkdtemp(prefix="grinbox-serve-")
with open(os.path.join(install, "grinbox.dat"), "wb") as f:
    f.write(b"=A joke.\r\nIts end.\r\n")
with open(os.path.join(install, "grinbox.hlp"), "wb") as f:
    f.write(b"help\r\n")
# a relative installation path, as make serve gives it
proc = subprocess.Popen([sys.executable, os.path.abspath(serve), "--door", os.path.abspath(door), "--install",
                         os.path.basename(install), "--port", "0", "--max-calls", "1"],
                        cwd=os.path.dirname(install), stdout=subprocess.PIPE, text=True)
failures = []

def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)

try:
    port = int(proc.stdout.readline().split()[-1])
    s = socket.create_connection(("127.0.0.1", port), timeout=5)
    got = b""
    deadline = time.monotonic() + 2
    while len(got) < 15 and time.monotonic() < deadline:
        got += s.recv(64)
    offers = got[:15]
    check(offers == bytes([IAC, WILL, 1, IAC, WILL, 3, IAC, DO, 3, IAC, WILL, 0, IAC, DO, 0]),
          "character mode offered: %r" % offers)
    s.sendall(bytes([IAC, DO, 1, IAC, DO, 3, IAC, WILL, 3, IAC, DO, 0, IAC, WILL, 0]))
    def read_until(marker, seconds=5):
        global got
        end = time.monotonic() + seconds
        while marker not in got and time.monotonic() < end:
            try:
                chunk = s.recv(4096)
            except socket.timeout:
                break
            if not chunk:
                break
            got += chunk
        return marker in got
    check(read_until(b"Press [Enter] to continue."), "title screen over the served socket")
    check(got.count(bytes([IAC])) == 5, "the door negotiated nothing itself")
    s.sendall(b"\r\n")
    check(read_until(b"ESC to exit."), "a page")
    s.sendall(b"\x1b")
    check(read_until(b"Hit Enter key"), "closing screen")
    time.sleep(0.8)
    s.sendall(b"\r\n")
    s.settimeout(5)
    while True:
        try:
            if not s.recv(4096):
                break
        except socket.timeout:
            break
    out = proc.communicate(timeout=10)[0]
    check("door ended with 0" in out, "the door ended with exit code 0")
    check(os.path.exists(os.path.join(install, "grinbox.ptr")), "counters saved in the installation")
    check(os.listdir(os.path.join(install, "nodes")) == [], "node directory removed")
finally:
    if proc.poll() is None:
        proc.kill()
    shutil.rmtree(install, ignore_errors=True)
print("%d passed, %d failed" % (7 - len(failures), len(failures)))
sys.exit(1 if failures else 0)
