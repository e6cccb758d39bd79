"""The sysop's log on a host with no syslog daemon, the door started as BBSes
start it (a stdio pty that is its controlling terminal, no console named):
each message reaches grinbox.log with its node and the system's reason, and
none reaches the caller; three nodes append to one log at once without a
lost or torn line; a caller's name cannot put an escape sequence in it; a
log that cannot be written does not stop the call; a record never glues
onto a last line cut short; a fault's record follows logrotate.
usage: fault_log.py GRINBOX_BINARY"""
import grp
import os
import re
import signal
import subprocess
import sys
import threading
import time
import traceback

from door import AFTER_PAGE, CLOSING, PAGE, TITLE, Door, make_installation, nobody, record_fields, report, scratch

# as BBSes leave it: no console named, the line their pty on stdio
BBS = {"GRINBOX_CONSOLE": None, "GRINBOX_LINE": None}
LINE = re.compile(rb"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d node=(\d+) pid=(\d+) ([ -~\x80-\xff]*)\n")
ROOT = os.geteuid() == 0


def door_sys(node=1, name="Test Caller", minutes=5):
    lines = ["COM1:", "38400", "8", str(node), "38400", "Y", "Y", "Y", "Y", name, "Town", "555", "555",
             "pw", "10", "5", "2026", "3600", str(minutes), "GR"]
    return "".join(line + "\r\n" for line in lines).encode("latin-1")


def log_lines(directory, name="grinbox.log"):
    with open(os.path.join(directory, name), "rb") as f:
        data = f.read()
    lines = data.splitlines(keepends=True)
    for line in lines:
        if not LINE.fullmatch(line):
            raise AssertionError("a line not in the log's form: %r" % line)
    return lines


def expect_line(lines, node, *parts):
    """The one message line holding every part, with its node; None or the problem."""
    found = [l for l in lines if all(p in l for p in parts)]
    if len(found) != 1:
        return "%d lines with %r in %r" % (len(found), parts, lines)
    got = int(LINE.fullmatch(found[0]).group(1))
    return None if got == node else "node=%d, not %d: %r" % (got, node, found[0])


# the version --version gives ("grinbox 1.2"): what every record names
VERSION = b""


def expect_record(lines, node, ended):
    records = [l for l in lines if b" call version=" in l]
    if len(records) != 1:
        return "%d call records in %r" % (len(records), lines)
    fields = record_fields(records[0]) or {}
    want = {"version": VERSION, "ended": ended.encode(), "exit": b"0"}
    if {name: fields.get(name) for name in want} != want:
        return "the record %r, not %r" % (records[0], want)
    return expect_line(records, node, b" call version=")


def ended_and_exit(line):
    """How a record line says its call ended, and its exit code; None for a line that is no record."""
    fields = record_fields(line)
    return fields and (fields.get("ended"), fields.get("exit"))


def first_problem(*problems):
    return next((p for p in problems if p), None)


def call(binary, directory, name="a door", **options):
    """Runs one call with the script of options; returns (Door, the line's output)."""
    script = options.pop("script")
    env = dict(BBS)
    env.update(options.pop("env", {}))
    d = Door(binary, directory, line="pty", env=env, **options)
    try:
        script(d)
        code, _, _ = d.wait_exit(15)
        if code != 0:
            raise AssertionError("exit code %d" % code)
        return bytes(d.output)
    finally:
        d.close()


def press_until_gone(d, key=b"\r", timeout=10.0):
    """A screen that waits for any key drops keys typed before it waits:
    the caller presses again until the door is gone."""
    end = time.monotonic() + timeout
    while d.running() and time.monotonic() < end:
        try:
            d.send(key)
        except OSError:
            return
        time.sleep(0.2)


def read_pages(d):
    d.read_until(TITLE)
    d.send(b"\r")
    d.read_until(PAGE)
    d.send(b"\x1b")
    d.read_until(CLOSING)
    press_until_gone(d)


def missing_drop_file(binary, directory):
    make_installation(directory)
    os.remove(os.path.join(directory, "DOOR.SYS"))
    out = call(binary, directory, script=lambda d: None)
    lines = log_lines(directory)
    return first_problem(
        b"ERROR" in out and "the drop-file error reached the caller",
        expect_line(lines, 0, b"ERROR: DOOR.SYS not found or BBS type not recognized. (resolved against the door's directory " +
                    os.path.realpath(directory).encode() + b": No such file or directory)"),
        expect_record(lines, 0, "drop-file-error"))


def save_refused(binary, directory):
    make_installation(directory)
    with open(os.path.join(directory, "DOOR.SYS"), "wb") as f:
        f.write(door_sys(node=4))
    # the sysop made the log; the door's directory itself refuses the door's user
    open(os.path.join(directory, "grinbox.log"), "wb").close()
    os.chmod(os.path.join(directory, "grinbox.log"), 0o666)

    def script(d):
        d.read_until(TITLE)
        os.chmod(directory, 0o555)
        read_pages(d)
    try:
        call(binary, directory, unprivileged=True, script=script)
    finally:
        os.chmod(directory, 0o755)
    lines = log_lines(directory)
    door_user = "nobody" if ROOT else None
    return first_problem(
        expect_line(lines, 4, os.path.realpath(directory).encode() + b"/grinbox.ptr: this call's counts were not saved",
                    b"Permission denied", b"(the door's directory belongs to " +
                    (b"root and the door runs as nobody" if door_user else b"")),
        expect_record(lines, 4, "closing-screen"))


def joke_file(present):
    def case(binary, directory):
        make_installation(directory)
        path = os.path.join(directory, "grinbox.dat")
        if present:
            open(path, "wb").close()
        else:
            os.remove(path)

        def script(d):
            d.read_until(TITLE)
            d.send(b"\r")
            d.read_until(b"Can't find grinbox.dat" if not present else CLOSING)
            press_until_gone(d)
        call(binary, directory, script=script)
        lines = log_lines(directory)
        where = b"the joke file " + os.path.realpath(directory).encode() + b"/grinbox.dat"
        return first_problem(
            expect_line(lines, 1, where, b"holds no jokes" if present else b"No such file or directory"),
            expect_record(lines, 1, "closing-screen"))
    return case


def serial_refused(binary, directory):
    if not ROOT:
        return None  # only root can make a device the door's user may not open
    make_installation(directory)
    master, slave = os.openpty()
    device = os.ttyname(slave)
    try:
        group = "dialout"
        gid = grp.getgrnam(group).gr_gid
        os.chown(device, 0, gid)
        os.chmod(device, 0o660)
        call(binary, directory, unprivileged=True, args=["--line=" + device], script=lambda d: None)
    finally:
        os.close(slave)
        os.close(master)
    lines = log_lines(directory)
    return first_problem(
        expect_line(lines, 1, b"the caller's line " + device.encode() + b" cannot be opened: Permission denied",
                    b"group dialout", b"usermod -aG dialout"),
        expect_record(lines, 1, "line-error"))


def bad_charset(binary, directory):
    """Told once, without a second prefix; and logrotate moves the log in the call."""
    make_installation(directory)

    def script(d):
        d.read_until(TITLE)
        os.rename(os.path.join(directory, "grinbox.log"), os.path.join(directory, "grinbox.log.1"))
        d.send(b"\x1b")
        d.read_until(CLOSING)
        press_until_gone(d)
    call(binary, directory, env={"GRINBOX_CHARSET": "bogus"}, script=script)
    moved, lines = log_lines(directory, "grinbox.log.1"), log_lines(directory)
    return first_problem(
        expect_line(moved, 1, b" GRINBOX_CHARSET=bogus is not auto, cp437 or utf8; using auto\n"),
        any(b"grinbox:" in l for l in moved + lines) and "a prefix in %r" % (moved + lines),
        expect_record(lines, 1, "esc-at-title"),
        not any(b" charset=auto:cp437-no-answer " in l for l in lines) and "no charset=auto:cp437-no-answer")


def escaped_name(binary, directory):
    make_installation(directory)
    name = "Evil\x1b[2J\x1b]0;pwned\x07\xc2\x9b31mName"
    with open(os.path.join(directory, "DOOR.SYS"), "wb") as f:
        f.write(door_sys(name=name))
    call(binary, directory, env={"LANG": "C.UTF-8"}, args=["--line=/nonexistent/ttyS9"], script=lambda d: None)
    with open(os.path.join(directory, "grinbox.log"), "rb") as f:
        data = f.read()
    raw = [b for b in (b"\x1b", b"\x07", b"\xc2\x9b") if b in data]
    return first_problem(
        raw and "raw %r in the log: %r" % (raw, data),
        b'caller="Evil\\x1b[2j\\x1b]0;pwned\\x07\\xc2\\x9b31mname"' not in data and "the name not escaped: %r" % data,
        expect_record(log_lines(directory), 1, "line-error"))


# A record cut short by a full disk (or a hand edit): the file ends mid-line.
CUT = b"2026-12-25T04:01:02+00:00 node=1 pid=1 call start=2026-12-25T03:59:00+00:00 duration=122 pages=3 jo"


def fault_at_a_page(binary, directory, during=lambda: None):
    """A call that draws a page and then ends by SIGSEGV; during runs at the
    title. Returns the exit code."""
    d = Door(binary, directory, line="pty", env=BBS)
    try:
        d.read_until(TITLE)
        during()
        d.send(b"\r")
        d.read_until(PAGE)
        time.sleep(0.2)  # the page's save, then the wait for a key
        os.kill(d.pid, signal.SIGSEGV)
        return d.wait_exit(10)[0]
    finally:
        d.close()


def after_a_cut_line(fault):
    def case(binary, directory):
        make_installation(directory)
        with open(os.path.join(directory, "grinbox.log"), "wb") as f:
            f.write(CUT)
        if fault:
            code = fault_at_a_page(binary, directory)
        else:
            call(binary, directory, script=read_pages)
            code = 0
        lines = log_lines(directory)
        ending = (b"sigsegv", b"139") if fault else (b"closing-screen", b"0")
        return first_problem(
            code != (-signal.SIGSEGV if fault else 0) and "exit code %d" % code,
            (len(lines) != 2 or lines[0] != CUT + b"\n" or ended_and_exit(lines[1]) != ending) and
            "not the cut line and then a record of its own: %r" % lines)
    return case


def fault_after_rotation(binary, directory):
    """logrotate moves the log in the call (create): the fault's record goes
    to the new one, as every other line would."""
    make_installation(directory)
    log = os.path.join(directory, "grinbox.log")
    before = CUT + b"\n"  # an earlier call's line
    with open(log, "wb") as f:
        f.write(before)
    code = fault_at_a_page(binary, directory, during=lambda: os.rename(log, log + ".1"))
    moved, lines = log_lines(directory, "grinbox.log.1"), log_lines(directory)
    return first_problem(
        code != -signal.SIGSEGV and "exit code %d" % code,
        moved != [before] and "the moved log is now %r" % moved,
        (len(lines) != 1 or ended_and_exit(lines[0]) != (b"sigsegv", b"139")) and
        "not the fault's record alone in the new log: %r" % lines)


def three_nodes(binary, directory):
    """Three nodes, forty calls each, all appending long lines to one log."""
    log = os.path.join(directory, "shared.log")
    calls = 40
    failures = []

    def node(n):
        node_dir = os.path.join(directory, "node%d" % n)
        os.mkdir(node_dir)
        with open(os.path.join(node_dir, "DOOR.SYS"), "wb") as f:
            f.write(door_sys(node=n, name="Caller %d " % n + "x" * 1500))
        env = {k: v for k, v in os.environ.items() if not k.startswith("GRINBOX_")}
        env.update({"GRINBOX_LOG": log, "GRINBOX_LINE": "/nonexistent/ttyS%d" % n})
        try:
            for _ in range(calls):
                r = subprocess.run([binary, "/door:DOOR.SYS"], cwd=node_dir, env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
                if r.returncode != 0:
                    failures.append("node %d exit %d" % (n, r.returncode))
        except (OSError, subprocess.SubprocessError) as err:
            failures.append("node %d: %s" % (n, err))
    threads = [threading.Thread(target=node, args=(n,)) for n in (1, 2, 3)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if failures:
        return "; ".join(failures[:3])
    lines = log_lines(directory, "shared.log")
    for n in (1, 2, 3):
        mine = [l for l in lines if l.split(b" ", 2)[1] == b"node=%d" % n]
        records = [l for l in mine if ended_and_exit(l) == (b"line-error", b"0")]
        errors = [l for l in mine if b"the caller's line /nonexistent/ttyS%d cannot be opened" % n in l]
        if len(mine) != 2 * calls or len(records) != calls or len(errors) != calls:
            return "node %d: %d lines, %d records, %d errors" % (n, len(mine), len(records), len(errors))
    return None


def log_unwritable(binary, directory):
    """The call goes on and keeps its counts; the sysop hears of it once, on stderr."""
    make_installation(directory)
    d = Door(binary, directory, line="socket",
             env={"GRINBOX_LOG": os.path.join(directory, "no-such-dir", "grinbox.log"), "GRINBOX_CHARSET": "bogus"})
    try:
        read_pages(d)
        code, _, _ = d.wait_exit(15)
    finally:
        d.close()
    with open(os.path.join(directory, "door.log"), "rb") as f:
        stderr = f.read()
    with open(os.path.join(directory, "grinbox.ptr"), "rb") as f:
        counters = f.read()
    told = stderr.count(b"the log " + directory.encode() + b"/no-such-dir/grinbox.log cannot be written: "
                        b"No such file or directory")
    return first_problem(
        code != 0 and "exit code %d" % code,
        counters != AFTER_PAGE and "counter file %r" % counters,
        told != 1 and "the failure told %d times: %r" % (told, stderr),
        b"grinbox: GRINBOX_CHARSET=bogus is not auto" not in stderr and "the message lost: %r" % stderr)


def planted_link(binary, directory):
    """In a directory a group shares: a link another user made in place of
    the log is not written through; one the door's own user made is."""
    if not ROOT:
        return None  # the links of three users
    import pwd
    door_uid, door_gid = nobody()
    other = pwd.getpwnam("daemon").pw_uid
    for maker, followed in ((other, False), (door_uid, True)):
        make_installation(directory)
        victim = os.path.join(directory, "victim")
        open(victim, "wb").close()
        os.chown(victim, door_uid, door_gid)
        log = os.path.join(directory, "grinbox.log")
        if os.path.lexists(log):
            os.remove(log)
        os.symlink(victim, log)
        os.lchown(log, maker, -1)
        call(binary, directory, unprivileged=True, args=["--line=/nonexistent/ttyS0"], script=lambda d: None)
        with open(victim, "rb") as f:
            written = f.read()
        with open(os.path.join(directory, "door.log"), "rb") as f:
            stderr = f.read()
        refused = stderr.count(b"cannot be written: it is a link that neither the door's user, root nor the "
                               b"directory's owner made")
        if followed and (b" ended=line-error " not in written or refused):
            return "a link of the door's own user not followed: %r %r" % (written, stderr)
        if not followed and (written or refused != 1):
            return "another user's link written through (%r) or not told once (%r)" % (written, stderr)
    return None


CASES = [
    ("a drop file that is not there", missing_drop_file),
    ("a counter directory that refuses the save", save_refused),
    ("a missing joke file", joke_file(False)),
    ("an empty joke file", joke_file(True)),
    ("a serial device without permission", serial_refused),
    ("a bad charset setting", bad_charset),
    ("a caller name holding escape sequences", escaped_name),
    ("three nodes writing one log at once", three_nodes),
    ("a log that cannot be written", log_unwritable),
    ("a link in place of the log that another user planted", planted_link),
    ("a record after a last line cut short", after_a_cut_line(False)),
    ("a fault's record after a last line cut short", after_a_cut_line(True)),
    ("a fault's record after logrotate moved the log", fault_after_rotation),
]


def run(binary, case):
    with scratch() as directory:
        try:
            return case(binary, directory)
        except Exception as err:
            where = traceback.extract_tb(err.__traceback__)[-1]
            return "%s: %s (line %d)" % (type(err).__name__, err, where.lineno)


def main():
    binary = os.path.abspath(sys.argv[1])
    global VERSION
    VERSION = subprocess.run([binary, "--version"], capture_output=True, check=True).stdout.split()[1]
    results = [(name, run(binary, case)) for name, case in CASES]
    if os.path.exists("/dev/log"):
        print("note: this host has a syslog socket; the log file was still checked")
    return report(results)


if __name__ == "__main__":
    sys.exit(main())
