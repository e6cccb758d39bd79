#!/usr/bin/env python3
"""compare-builds: plays the same calls on two builds and says where their
bytes differ. A change meant to keep behaviour (a refactoring) must show
none.

  tools/compare-builds.py OLD_BUILD NEW_BUILD [--keep DIR] [--only PART]

Three parts, each in both builds' grinbox and tools/:
  calls    the real binary, scripted calls on a socket, a stdio pty and a
           telnet socket, headless and with a sysop's console: the caller's
           bytes, the counter file, the log (times, pids and paths
           masked), the door's stdout and stderr, the exit code
  dumps    tools/screen-dump's scripted calls on the fake backend, as
           docs/screenshots.sh plays them: the 80x25 cells
  replay   tools/screen-replay over a set of streams (fuzz/corpus/screen,
           fuzz/corpus/call when there, generated ones and the caller's
           bytes of the calls above), with the window and AVATAR switched
--keep DIR leaves each build's outputs there (DIR/old, DIR/new) for diff -r.
Exit status: 0 all the same, 1 a difference, 2 a call that could not run."""
import argparse
import concurrent.futures
import os
import random
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing left in the source tree
SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(SOURCE, "tests", "faults"))
from door import CLOSING, HELP, PAGE, REFUSAL, TITLE, Door, make_installation  # noqa: E402

# What varies from run to run and not from build to build.
MASKS = [
    (re.compile(rb"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(?:\.\d+)?(?:[+-]\d\d:?\d\d|Z)?"), b"TIME"),
    (re.compile(rb"\bpid=\d+"), b"pid=PID"),
    (re.compile(rb"\bduration=\d+"), b"duration=N"),
    (re.compile(rb"/tmp/grinbox-compare-[^/\s\"']*/(?:old|new)"), b"DIR"),
    (re.compile(rb"\[\d+\]"), b"[PID]"),  # syslog-style tags
]


def mask(data):
    for pattern, replacement in MASKS:
        data = pattern.sub(replacement, data)
    return data


# A call is a list of steps: ("until", text) on the line, ("console_until",
# text), ("send", bytes), ("console", bytes), ("pause", seconds), ("hang_up",).
# Each step waits for the door where the door must answer first, so the bytes
# do not depend on timing.
LEAVE = [("send", b"\x1b"), ("until", CLOSING), ("pause", 0.7), ("send", b"\r")]
TWO_PAGES = [("until", TITLE), ("send", b"\r"), ("until", PAGE), ("send", b"\r"), ("until", PAGE, 2)]
CALLS = [
    # name, line, door options, installation options, steps
    ("two pages and leave", "socket", {}, {}, TWO_PAGES + LEAVE),
    ("two pages and leave", "pty", {}, {}, TWO_PAGES + LEAVE),
    ("ESC at the title", "socket", {}, {}, [("until", TITLE), ("send", b"\x1b"), ("until", CLOSING), ("pause", 0.7),
                                            ("send", b"\r")]),
    ("plain-text caller refused", "pty", {}, {"graphics": "NG"}, [("until", REFUSAL), ("send", b"\r")]),
    ("hang-up at a page", "socket", {}, {}, TWO_PAGES + [("hang_up",)]),
    ("hang-up at a page", "pty", {}, {}, TWO_PAGES + [("hang_up",)]),
    ("telnet: options refused, CR LF and CR NUL as Enter", "telnet", {}, {},
     [("until", TITLE), ("send", b"\xff\xfb\x01\xff\xfd\x03\r\n"), ("until", PAGE), ("send", b"\r\x00"),
      ("until", PAGE, 2)] + LEAVE),
    ("sysop's Alt-X at a page", "socket", {"console": True}, {}, TWO_PAGES + [("console", b"\x1bx")]),
    ("sysop's Alt-H at a page", "pty", {"console": True}, {}, TWO_PAGES + [("console", b"\x1bh")]),
    ("F1 at a page, then a key", "pty", {"console": True}, {},
     TWO_PAGES + [("console", b"\x1bOP"), ("until", CLOSING), ("pause", 0.7), ("send", b"\r")]),
    ("the sysop's help", "socket", {"console": True, "args": ["/h"]}, {},
     [("console_until", HELP), ("send", b"\r"), ("until", CLOSING), ("pause", 0.7), ("send", b"\r")]),
    ("the drop file missing", "socket", {}, {"drop_file": False}, []),
]


def drain(d, seconds=0.3):
    """What is left on the line once the door has gone."""
    d.release_door_end()
    end = time.monotonic() + seconds
    while time.monotonic() < end and not d.closed:
        r, _, _ = select.select([d.fd], [], [], 0.05)
        if not r:
            continue
        try:
            data = os.read(d.fd, 65536)
        except OSError:
            break
        if not data:
            break
        d.output += data


def play(binary, directory, line, door_options, install_options, steps):
    """The call's outputs: {name: bytes}."""
    install_options = dict(install_options)
    drop_file = install_options.pop("drop_file", True)
    make_installation(directory, **install_options)
    if not drop_file:
        os.unlink(os.path.join(directory, "DOOR.SYS"))
    wrapper = ("env", "GRINBOX_TELNET=on") if line == "telnet" else ()
    d = Door(binary, directory, line="pty" if line == "pty" else "socket", wrapper=wrapper, **door_options)
    try:
        for step in steps:
            what = step[0]
            if what == "until":
                d.read_until(step[1], count=step[2] if len(step) > 2 else 1)
            elif what == "console_until":
                d.console_until(step[1])
            elif what == "send":
                d.send(step[1])
            elif what == "console":
                d.send_console(step[1])
            elif what == "pause":
                time.sleep(step[1])
            elif what == "hang_up":
                d.hang_up()
        code = d.wait_exit(30.0)[0]
        drain(d)
        out = {"exit": b"%d\n" % code, "line": bytes(d.output)}
    finally:
        d.close()
    for name in ("grinbox.ptr", "grinbox.log", "door.log"):
        path = os.path.join(directory, name)
        out[name] = mask(open(path, "rb").read()) if os.path.exists(path) else b"(none)\n"
    return out


def run_calls(builds, scratch):
    jobs = []
    for i, (name, line, door_options, install_options, steps) in enumerate(CALLS):
        for side, build in builds.items():
            jobs.append((i, side, name, line, door_options, install_options, steps, build))

    def one(job):
        i, side, name, line, door_options, install_options, steps, build = job
        directory = os.path.join(scratch, side, "call%02d" % i)  # the same path but for the side's name
        os.makedirs(directory)
        try:
            return play(os.path.join(build, "grinbox"), directory, line, door_options, install_options, steps)
        except Exception as err:  # noqa: BLE001 - a call that cannot run is reported, not raised
            return {"error": ("%s: %s" % (type(err).__name__, err)).encode()}

    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        results = list(pool.map(one, jobs))
    items = {}
    for job, result in zip(jobs, results):
        i, side, name, line = job[:4]
        for part, data in result.items():
            items.setdefault(("calls", "%02d %s on %s" % (i, name, line), part), {})[side] = data
    return items


def run_dumps(builds, scratch):
    items = {}
    for shot in ("title", "page", "console"):
        for side, build in builds.items():
            out = os.path.join(scratch, "dump-%s-%s.bin" % (shot, side))
            r = subprocess.run([os.path.join(build, "tools", "screen-dump"), shot, os.path.join(SOURCE, "data"), out],
                               capture_output=True, timeout=60)
            data = open(out, "rb").read() if os.path.exists(out) else b""
            items.setdefault(("dumps", shot, "cells"), {})[side] = data
            items.setdefault(("dumps", shot, "exit, stderr"), {})[side] = b"%d\n" % r.returncode + r.stderr
    return items


def generated_streams(count=24, seed=22):
    """Byte streams that reach every corner of the emulator: text, controls,
    CSI sequences with odd parameters, AVATAR commands, and noise."""
    rnd = random.Random(seed)
    pieces = [
        lambda: bytes(rnd.choice(b"Lorem ipsum dolor sit amet ") for _ in range(rnd.randint(1, 90))),
        lambda: bytes([rnd.choice([8, 9, 10, 12, 13, 7, 0, 27, 22, 25, 26, 127, 255])]),
        lambda: b"\x1b[" + b";".join(str(rnd.randint(0, 120)).encode() for _ in range(rnd.randint(0, 4)))
        + bytes([rnd.choice(b"ABCDHJKfmsuhlMLnPX@r")]),
        lambda: b"\x1b[" + bytes([rnd.randint(0x20, 0x7e)]) * rnd.randint(0, 30),
        lambda: b"\x16" + bytes([rnd.randint(1, 15)]) + bytes(rnd.randint(0, 255) for _ in range(rnd.randint(0, 6))),
        lambda: b"\x19" + bytes([rnd.randint(32, 255), rnd.randint(0, 90)]),
        lambda: b"\x1b[M" + bytes(rnd.choice(b"ABCDEFG#<>0123456789LMNOPT ") for _ in range(rnd.randint(0, 20)))
        + b"\x0e",
        lambda: bytes(rnd.randint(0, 255) for _ in range(rnd.randint(1, 40))),
    ]
    streams = []
    for n in range(count):
        s = b"".join(rnd.choice(pieces)() for _ in range(rnd.randint(5, 400)))
        streams.append(("generated-%02d" % n, s))
    return streams


def run_replays(builds, scratch, call_items):
    streams = []
    for folder in ("screen", "call"):
        d = os.path.join(SOURCE, "fuzz", "corpus", folder)
        if os.path.isdir(d):
            for name in sorted(os.listdir(d)):
                with open(os.path.join(d, name), "rb") as f:
                    streams.append(("%s/%s" % (folder, name), f.read()))
    streams += generated_streams()
    for (part, name, what), sides in sorted(call_items.items()):
        if what == "line" and "old" in sides:
            streams.append(("caller's bytes of %s" % name, sides["old"]))
    switches = [[], ["--no-avatar"], ["--window-last-row", "25"], ["--window-last-row", "1"]]
    jobs = []
    for i, (name, data) in enumerate(streams):
        path = os.path.join(scratch, "stream%03d" % i)
        with open(path, "wb") as f:
            f.write(data)
        for switch in switches:
            for side, build in builds.items():
                jobs.append((name, switch, side, [os.path.join(build, "tools", "screen-replay")] + switch + [path]))

    def one(job):
        r = subprocess.run(job[3], capture_output=True, timeout=60)
        return b"%d\n" % r.returncode + r.stdout + r.stderr

    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(one, jobs))
    items = {}
    for (name, switch, side, _), out in zip(jobs, results):
        items.setdefault(("replay", name, " ".join(switch) or "(defaults)"), {})[side] = out
    return items


def first_difference(a, b):
    n = next((i for i in range(min(len(a), len(b))) if a[i] != b[i]), min(len(a), len(b)))
    return "at byte %d of %d/%d: old %r, new %r" % (n, len(a), len(b), a[max(0, n - 20):n + 40],
                                                   b[max(0, n - 20):n + 40])


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("old")
    ap.add_argument("new")
    ap.add_argument("--keep", help="leave each build's outputs under DIR/old and DIR/new")
    ap.add_argument("--only", choices=["calls", "dumps", "replay"], action="append")
    a = ap.parse_args()
    builds = {"old": os.path.abspath(a.old), "new": os.path.abspath(a.new)}
    for build in builds.values():
        for tool in ("grinbox", "tools/screen-dump", "tools/screen-replay"):
            if not os.access(os.path.join(build, tool), os.X_OK):
                print("compare-builds: no %s in %s" % (tool, build))
                return 2
    parts = a.only or ["calls", "dumps", "replay"]
    scratch = tempfile.mkdtemp(prefix="grinbox-compare-")
    try:
        items = {}
        if "calls" in parts or "replay" in parts:
            items.update(run_calls(builds, scratch))
        if "dumps" in parts:
            items.update(run_dumps(builds, scratch))
        if "replay" in parts:
            items.update(run_replays(builds, scratch, items))
        if "calls" not in parts:
            items = {k: v for k, v in items.items() if k[0] != "calls"}
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    errors = [k for k, v in items.items() if k[2] == "error"]
    differ = [k for k, v in sorted(items.items()) if v.get("old") != v.get("new")]
    if a.keep:
        for (part, name, what), sides in items.items():
            for side, data in sides.items():
                path = os.path.join(a.keep, side, part, *(re.sub(r"[^\w.-]+", "_", t) for t in (name, what)))
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as f:
                    f.write(data)
    for part in parts:
        mine = [k for k in items if k[0] == part]
        bad = [k for k in differ if k[0] == part]
        print("%-7s %4d outputs compared, %d differ" % (part, len(mine), len(bad)))
    for k in differ:
        old, new = items[k].get("old", b"(missing)"), items[k].get("new", b"(missing)")
        print("DIFFERS %s: %s: %s: %s" % (k[0], k[1], k[2], first_difference(old, new)))
    for k in errors:
        print("COULD NOT RUN %s: %s: %s" % (k[1], k[2], " / ".join(v.decode(errors="replace")
                                                                   for v in items[k].values())))
    if errors:
        return 2
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
