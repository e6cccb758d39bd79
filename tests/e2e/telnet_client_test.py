#!/usr/bin/env python3
"""A whole visit with libtelnet's telnet-client, which writes what it reads a
byte at a time (so every escape sequence, the charset answer included, comes
in pieces), inside tmux as a caller's terminal: through tools/serve.py, arrows
at the title and a page are keys, ESC is ESC, UTF-8 is found. Skipped (77)
without telnet-client or tmux. Bounded: everything is killed after 30 s."""
import os, shutil, subprocess, sys, tempfile, time

door = sys.argv[1]
if not shutil.which("telnet-client") or not shutil.which("tmux"):
    print("telnet-client or tmux is not installed")
    sys.exit(77)
here = os.path.dirname(os.path.abspath(__file__))
serve = os.path.join(here, "..", "..", "tools", "serve.py")
data = os.path.join(here, "..", "..", "data")
install = tempfile.mkdtemp(prefix="grinbox-telnet-client-")
for name in ("grinbox.dat", "grinbox.hlp"):
    shutil.copy(os.path.join(data, name), install)
proc = subprocess.Popen([sys.executable, os.path.abspath(serve), "--door", os.path.abspath(door), "--install",
                         install, "--port", "0", "--max-calls", "1"], stdout=subprocess.PIPE, text=True)
socket_name = "grinbox-tc-%d" % os.getpid()
tmux = ["tmux", "-u", "-L", socket_name, "-f", "/dev/null"]
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def screen():
    return subprocess.run(tmux + ["capture-pane", "-p", "-t", "caller"], capture_output=True, text=True).stdout


def wait_for(text, seconds=5):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if text in screen():
            return True
        time.sleep(0.05)
    return False


def keys(*names):
    subprocess.run(tmux + ["send-keys", "-t", "caller"] + list(names), capture_output=True)


try:
    port = int(proc.stdout.readline().split()[-1])
    env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
    subprocess.run(tmux + ["new-session", "-d", "-s", "caller", "-x", "80", "-y", "25",
                           "telnet-client 127.0.0.1 %d" % port], check=True, env=env)
    check(wait_for("Press [Enter] to continue."), "title screen")
    keys("Down")
    time.sleep(0.5)
    check("Hit Enter key" not in screen(), "an arrow at the title is no ESC")
    keys("Enter")
    check(wait_for("ESC to exit."), "the first page with one Enter")
    keys("Down", "PageDown", "F2")
    time.sleep(0.5)
    check("Hit Enter key" not in screen() and "ESC to exit." in screen(), "arrows and F-keys at a page are keys")
    keys("Escape")
    check(wait_for("Hit Enter key"), "ESC alone is ESC")
    check("\u25c4\u2500\u2518" in screen(), "UTF-8 found from an answer in pieces")
    time.sleep(0.8)
    keys("Enter")
    out = proc.communicate(timeout=10)[0]
    check("door ended with 0" in out, "the door ended with exit code 0")
    check(os.path.exists(os.path.join(install, "grinbox.ptr")), "counters saved")
finally:
    subprocess.run(tmux + ["kill-server"], capture_output=True)
    if proc.poll() is None:
        proc.kill()
    shutil.rmtree(install, ignore_errors=True)
print("%d failed" % len(failures))
sys.exit(1 if failures else 0)
