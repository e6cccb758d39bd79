"""The sysop's tools on a door directory, with the real binary: --stats,
--set-counts while another node holds the counter file's lock, and the
importer's -o, directories and --topic."""
import datetime
import fcntl
import gzip
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

GRINBOX = sys.argv[1]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def run(args, cwd, timeout=20):
    p = subprocess.run([GRINBOX] + args, cwd=cwd, capture_output=True, timeout=timeout)
    return p.returncode, p.stdout.decode("latin-1"), p.stderr.decode("latin-1")


def put(path, data, mode=None):
    with open(path, "wb") as f:
        f.write(data)
    if mode is not None:
        os.chmod(path, mode)


def get(path):
    with open(path, "rb") as f:
        return f.read()


def stamp(when):
    return when.astimezone().isoformat(timespec="seconds")


def call_line(when, jokes, ended, caller="Joe Bloggs"):
    return ('%s node=1 pid=77 call version=1.2 start=%s duration=60 caller="%s" line=stdio telnet=off charset=auto:utf8 '
            'emulation=ansi allowed=60 left=59 pages=2 jokes=%d pointer=9 total=99 ended=%s exit=0\n'
            % (stamp(when), stamp(when), caller, jokes, ended))


def jokes_file():
    lines = ["-(ANIMAL JOKES)"] + ["=animal %d" % i for i in range(1, 6)] + \
            ["-(COMPUTER JOKES)"] + ["=computer %d" % i for i in range(1, 5)]
    return "".join(l + "\r\n" for l in lines).encode()


def test_stats(top):
    d = os.path.join(top, "stats")
    os.mkdir(d)
    now = datetime.datetime.now().astimezone()
    put(os.path.join(d, "grinbox.dat"), jokes_file())
    put(os.path.join(d, "grinbox.ptr"), b" 7            1000 \r\n")
    log = (call_line(now, 3, "closing-screen") + call_line(now, 4, "hangup", 'Eve \\"x\\" \\\\') +
           "%s node=1 pid=77 grinbox.ptr: a message, not a call\n" % stamp(now) +
           call_line(now - datetime.timedelta(days=3), 5, "hangup") +
           call_line(now - datetime.timedelta(days=30), 10, "time-limit") +
           '%s node=2 pid=78 call start=%s caller="torn off' % (stamp(now), stamp(now)) + "\n" +
           "not a line of the door's at all\n" +
           call_line(now, 2, "alt-x").replace("jokes=2", "jokes=two"))
    put(os.path.join(d, "grinbox.log"), log.encode())
    before = {n: get(os.path.join(d, n)) for n in os.listdir(d)}
    code, out, err = run(["--stats", d], "/")
    check(code == 0 and err == "", "--stats exit %d, stderr %r" % (code, err))
    check("grinbox.ptr: pointer 7, total 1000" in out, "--stats counter file:\n" + out)
    check("9 jokes under 2 topics" in out and "joke 7 of 9, TOPIC: (COMPUTER JOKES)" in out,
          "--stats joke file:\n" + out)
    rows = {l.split()[0]: l.split()[-3:] for l in out.splitlines() if l.strip().startswith(("calls", "jokes read"))}
    check(rows.get("calls") == ["2", "3", "4"], "--stats calls today, 7 days, in all:\n" + out)
    check(rows.get("jokes") == ["7", "12", "22"], "--stats jokes today, 7 days, in all:\n" + out)
    lines = out.splitlines()
    endings = [l.split() for l in lines[lines.index("  endings, in all:") + 1:] if l.startswith("    ")]
    check(endings == [["hangup", "2"], ["closing-screen", "1"], ["time-limit", "1"]], "--stats endings:\n" + out)
    check("2 call lines not understood" in out, "--stats damaged lines:\n" + out)
    check(before == {n: get(os.path.join(d, n)) for n in os.listdir(d)}, "--stats changed the directory")
    # the working directory by default; a directory with nothing in it
    code, out2, _ = run(["--stats"], d)
    check(code == 0 and out2 == out, "--stats in the directory itself differs")
    # the months before, as logrotate leaves them, are counted with it, oldest first
    put(os.path.join(d, "grinbox.log.1"), call_line(now - datetime.timedelta(days=40), 100, "hangup").encode())
    with gzip.open(os.path.join(d, "grinbox.log.2.gz"), "wb") as f:
        f.write((call_line(now - datetime.timedelta(days=70), 200, "hangup") * 2).encode())
    code, out, err = run(["--stats", d], "/")
    rows = {l.split()[0]: l.split()[-3:] for l in out.splitlines() if l.strip().startswith(("calls", "jokes read"))}
    check(code == 0 and "  read, oldest first: grinbox.log.2.gz, grinbox.log.1, grinbox.log\n" in out and
          rows.get("calls") == ["2", "3", "7"] and rows.get("jokes") == ["7", "12", "522"],
          "--stats with rotated logs: exit %d\n%s" % (code, out))
    check("grinbox.ptr's total" in out and "1000" in out and "make them differ" in out,
          "--stats set grinbox.ptr's total beside the log's:\n" + out)
    # the log the doors are told to write, by the setting or the option
    os.mkdir(os.path.join(d, "logs"))
    put(os.path.join(d, "logs", "node1.log"), call_line(now, 1000, "hangup").encode())
    for env, args in (({"GRINBOX_LOG": "logs/node1.log"}, ["--stats", d]),
                      ({"GRINBOX_LOG": "grinbox.log"}, ["--log=%s/logs/node1.log" % d, "--stats", d])):
        p = subprocess.run([GRINBOX] + args, cwd="/", capture_output=True, env=dict(os.environ, **env), timeout=20)
        other = p.stdout.decode("latin-1")
        rows = {l.split()[0]: l.split()[-3:] for l in other.splitlines() if l.strip().startswith("calls")}
        check(p.returncode == 0 and "%s/logs/node1.log:\n" % d in other and rows.get("calls") == ["1", "1", "1"] and
              "differ" not in other, "--stats with %s %s:\n%s" % (env, args, other))
    e = os.path.join(top, "empty")
    os.mkdir(e)
    os.mkdir(os.path.join(e, "grinbox.ptr"))
    code, out, err = run(["--stats", e], "/")
    check(code == 0 and "grinbox.ptr: is not a file" in out and "grinbox.dat: not there" in out and
          "grinbox.log: not there yet" in out, "--stats on an empty directory: exit %d\n%s" % (code, out))
    check(os.listdir(e) == ["grinbox.ptr"], "--stats wrote into an empty directory")


def test_set_counts(top):
    d = os.path.join(top, "counts")
    os.mkdir(d)
    ptr = os.path.join(d, "grinbox.ptr")
    put(ptr, b" 5            1000 \r\n", 0o640)
    # another node's save: a record lock on the lock file the doors share
    lock = open(ptr + ".lock", "a+")
    fcntl.lockf(lock, fcntl.LOCK_EX)
    # the sysop's Ctrl-C while it waits ends it at once, as it ends any command
    p = subprocess.Popen([GRINBOX, "--set-counts", "12", "345"], cwd=d, stderr=subprocess.PIPE)
    time.sleep(0.5)
    p.send_signal(signal.SIGINT)
    try:
        p.communicate(timeout=2)
        check(p.returncode == -signal.SIGINT, "--set-counts ended by Ctrl-C with exit %s" % p.returncode)
    except subprocess.TimeoutExpired:
        p.kill()
        p.communicate()
        check(False, "--set-counts went on waiting for the lock after a Ctrl-C")
    p = subprocess.Popen([GRINBOX, "--set-counts", "12", "345"], cwd=d, stderr=subprocess.PIPE)
    time.sleep(0.5)
    check(p.poll() is None, "--set-counts did not wait for the other node's lock")
    check(get(ptr) == b" 5            1000 \r\n", "--set-counts wrote while another node held the lock")
    fcntl.lockf(lock, fcntl.LOCK_UN)
    lock.close()
    err = p.communicate(timeout=10)[1].decode()
    check(p.returncode == 0, "--set-counts exit %s: %s" % (p.returncode, err))
    check(get(ptr) == b" 12            345 \r\n", "--set-counts wrote %r" % get(ptr))
    check(os.stat(ptr).st_mode & 0o777 == 0o640, "--set-counts lost the file's mode")
    check("set by grinbox --set-counts" in err and d in err and "pointer 5, total 1000" in err,
          "--set-counts told the sysop %r" % err)
    check(sorted(os.listdir(d)) == ["grinbox.log", "grinbox.ptr", "grinbox.ptr.lock"], "left behind: %s" % os.listdir(d))
    logged = get(os.path.join(d, "grinbox.log")).decode()
    check("set by grinbox --set-counts" in logged and "pointer 5, total 1000" in logged,
          "--set-counts logged %r" % logged)
    for args in (["x", "1"], ["-1", "5"], ["32768", "0"], ["1", "1e5"], ["1", ""], ["1"], ["1", "2", "3"]):
        code, _, err = run(["--set-counts"] + args, d)
        check(code == 2 and err.startswith("grinbox: --set-counts"), "--set-counts %s: exit %d %r" % (args, code, err))
    check(get(ptr) == b" 12            345 \r\n", "bad numbers changed the file")
    # a call's counts left pending beside the file: --stats adds them up, a
    # reset sets them aside with the rest and says so
    put(ptr + ".pending-999", b" 20            7 \r\n")
    code, out, _ = run(["--stats", d], d)
    check(code == 0 and "total 345\n  and 7 jokes of 1 call wait in grinbox.ptr.pending-* files" in out,
          "--stats with a pending file: %r" % out)
    code, _, err = run(["--reset-counts"], d)
    check(code == 0 and get(ptr) == b" 0             0 \r\n", "--reset-counts: exit %d, %r" % (code, get(ptr)))
    check("set by grinbox --reset-counts to pointer 0" in err, "--reset-counts told the sysop %r" % err)
    check("and 7 jokes of 1 call that waited in pending files, now removed" in err,
          "--reset-counts told the sysop %r" % err)
    check(sorted(os.listdir(d)) == ["grinbox.log", "grinbox.ptr", "grinbox.ptr.lock"], "left behind: %s" % os.listdir(d))


FORTUNES_A = b"Why?\nBecause.\n%\nSecond one.\n%\n"
FORTUNES_B = b"Only one.\n"
MARK = "% Made by grinbox --import-fortunes\r\n"


def test_import(top):
    d = os.path.join(top, "import")
    os.mkdir(d)
    live = os.path.join(d, "grinbox.dat")
    put(live, jokes_file(), 0o604)
    put(os.path.join(d, "a"), FORTUNES_A)
    # a name mistyped among good ones: the live file stays byte for byte
    for out in (["-o", live], ["--output=" + live]):
        code, _, err = run(["--import-fortunes", "a", "no-such-file"] + out, d)
        check(code == 2 and "no-such-file" in err, "-o with a missing input: exit %d %r" % (code, err))
        check(get(live) == jokes_file(), "-o with a missing input changed the joke file")
    check(sorted(os.listdir(d)) == ["a", "grinbox.dat"], "the failed import left %s" % os.listdir(d))
    code, out, err = run(["--import-fortunes", "a", "-o", "grinbox.dat"], d)
    check(code == 0 and out == "" and get(live).startswith(MARK.encode() + b"-(A JOKES)\r\n=Why?\r\nBecause.\r\n"),
          "-o: exit %d, %r" % (code, get(live)))
    check(os.stat(live).st_mode & 0o777 == 0o604, "-o lost the joke file's mode")

    # a directory: its fortune files in name order, indexes, links, dot files and directories left out
    f = os.path.join(top, "fortunes")
    os.mkdir(f)
    put(os.path.join(f, "beta"), FORTUNES_B)
    put(os.path.join(f, "alpha"), FORTUNES_A)
    put(os.path.join(f, "alpha.dat"), b"\0\0\0\2\0\0\0\2" + b"\0" * 24)
    os.symlink("alpha", os.path.join(f, "alpha.u8"))
    put(os.path.join(f, "beta.dat"), b"\0\0\0\2\0\0\0\1" + b"\0" * 24)
    put(os.path.join(f, ".hidden"), b"never\n")
    os.mkdir(os.path.join(f, "off"))
    put(os.path.join(f, "off", "gamma"), b"not imported\n")
    code, whole, err = run(["--import-fortunes", f], d)
    check(code == 0 and whole.startswith(MARK + "-(ALPHA JOKES)\r\n") and "\r\n-(BETA JOKES)\r\n=Only one.\r\n" in whole
          and whole.count("JOKES)") == 2 and "never" not in whole and "not imported" not in whole,
          "a directory: exit %d %r %r" % (code, whole, err))
    check("2 files, 3 fortunes" in err and "3 skipped (.dat or .u8 beside its fortune file)" in err,
          "a directory's summary: %r" % err)
    # the shell's fortunes/* gives the same
    names = sorted(n for n in os.listdir(f) if not n.startswith("."))
    code, globbed, err = run(["--import-fortunes"] + [os.path.join(f, n) for n in names if n != "off"], d)
    check(code == 0 and globbed == whole, "fortunes/*: exit %d %r" % (code, err))

    # -o inside the directory imported: the next import leaves its own joke file out
    inside = os.path.join(f, "grinbox.dat")
    for _ in range(2):
        code, _, err = run(["--import-fortunes", f, "-o", inside], d)
        check(code == 0 and get(inside) == whole.encode("latin-1"),
              "-o inside the directory: exit %d %r" % (code, err))
    check("1 skipped (a joke file grinbox --import-fortunes writes)" in err, "-o inside: summary %r" % err)
    os.unlink(inside)

    # --topic names the file after it only
    put(os.path.join(d, "c"), FORTUNES_B)
    code, out, err = run(["--import-fortunes", "--topic=Chistes de animales", "a", "--topic=ANIMAL JOKES", "c",
                          "c", "--topic=Espa\u00f1ol", f], d)
    headers = [l for l in out.split("\r\n") if l.startswith("-(")]
    check(code == 0 and headers == ["-(Chistes de animales JOKES)", "-(ANIMAL JOKES)", "-(C JOKES)",
                                    "-(Espa\xa4ol JOKES)", "-(Espa\xa4ol JOKES)"],
          "--topic: exit %d %s %r" % (code, headers, err))
    code, _, err = run(["--import-fortunes", "a", "--topic=late"], d)
    check(code == 2 and "--topic" in err, "--topic with no file after it: exit %d %r" % (code, err))


def test_version():
    for opt in ("--version", "-V"):
        p = subprocess.run([GRINBOX, opt], capture_output=True, timeout=10, stdin=subprocess.DEVNULL)
        lines = p.stdout.decode().splitlines()
        check(p.returncode == 0 and lines and lines[0] == "grinbox 1.2" and lines[1].startswith("built with "),
              "%s: exit %d %r" % (opt, p.returncode, p.stdout))
    # the program takes only the options its list names, the one --help is made of
    for args in (["--no-such-option"], ["--help=x"], ["--version=1"], ["--rot13=x", "--import-fortunes"],
                 ["--line=stdio", "--door", "x"]):
        p = subprocess.run([GRINBOX] + args, capture_output=True, timeout=10, stdin=subprocess.DEVNULL)
        check(p.returncode == 2 and b"unknown option" in p.stderr and p.stdout == b"",
              "%s: exit %d %r" % (args, p.returncode, p.stderr))


with tempfile.TemporaryDirectory() as top:
    test_version()
    test_stats(top)
    test_set_counts(top)
    test_import(top)
if failures:
    print("%d failed" % len(failures))
    sys.exit(1)
print("sysop's tools: all good")
