"""The call ends from outside at every state the door waits in: the caller
hangs up (socket closed, pty master closed), or the system sends SIGTERM or
SIGHUP; and the door's own endings at a page and at the closing screen: the
sysop's Alt-H, Alt-X and F1, the time limit, inactivity. Each time the door
exits 0 promptly, uses no CPU while it waits, puts the line and the console
back as it found them, and keeps the counts: a call that drew a page has
saved them, byte for byte; one that drew none has not touched the counter
file.
usage: fault_endings.py GRINBOX_BINARY [GROUP]   (a group of cases; all without one)
       fault_endings.py --groups                  (the group names, one a line)"""
import concurrent.futures
import os
import re
import signal
import sys
import termios
import traceback

from door import (AFTER_PAGE, CHAT, CLOCK_SLACK, CLOSING, COUNTERS, FAST, FAST_CLOCK, HELP, NO_CARRIER_PAUSE, PAGE,
                  REFUSAL, TITLE, Door, call_records, counter_file, make_installation, make_stuck, report, scratch)

IDLE_TICKS = 5     # CPU ticks allowed over a second of waiting
ENDING_TICKS = 25  # from the ending to the exit, the carrier pause included
HANG_UP = 55 / 18.2065
MINUTE = 1092 / 18.2065  # the allowance is counted in ticks
# more than 120 readings of ticks / 18, then 54 ticks before the hang-up
INACTIVITY = 121 * 18 / 18.2065 + 54 / 18.2065 + HANG_UP
WARNING = b"**** Warning - User inactivity timeout in 30 seconds."
TIMED_OUT = b"**** User inactivity timeout, Hanging Up..."
TIME_UP = b"**** Time Limit Exceeded. Call Back Tomorrow ****"


def to_title(d):
    d.read_until(TITLE)


def to_page(d):
    to_title(d)
    d.send(b"\r")
    d.read_until(PAGE)


def to_stuck(d):
    make_stuck(d)  # a caller who presses Enter and reads nothing: the door is blocked sending


def to_closing(d):
    to_page(d)
    d.send(b"\x1b")
    d.read_until(CLOSING)


def to_refusal(d):
    d.read_until(REFUSAL)


def to_chat(d):
    to_title(d)
    d.send_console(b"\x1bc")  # Alt-C: ESC and the key at once
    d.read_until(CHAT)


def to_help(d):
    d.console_until(HELP)


# what the counter file holds after the call: COUNTERS untouched, AFTER_PAGE
# saved, None either (the door may be stuck in the first page or in a later
# one: a line with room for a few pages has drawn one before it blocks)
# name, how to get there, door options, drop-file options, lines it runs on, the counter file after,
# how the call record says it ended where the state itself was the call's end (None: the ending from outside)
STATES = [
    ("title screen", to_title, {}, {}, ("socket", "pty"), COUNTERS, None),
    ("page wait", to_page, {}, {}, ("socket", "pty"), AFTER_PAGE, None),
    ("stuck page being sent", to_stuck, {"small_buffers": True}, {}, ("socket", "pty"), None, None),
    ("closing screen", to_closing, {}, {}, ("socket", "pty"), AFTER_PAGE, "closing-screen"),
    ("refusal prompt", to_refusal, {}, {"graphics": "NG"}, ("socket", "pty"), COUNTERS, "refused-emulation"),
    ("chat", to_chat, {"console": True}, {}, ("socket", "pty"), COUNTERS, None),
    ("help text", to_help, {"console": True, "args": ["/h"]}, {}, ("socket", "pty"), COUNTERS, "help"),
]
# the call record's ending for each ending from outside, by line: closing a
# pty's master also sends SIGHUP to the door, whose controlling terminal it is
OUTSIDE_ENDED = {("hang-up", "socket"): {"hangup"}, ("hang-up", "pty"): {"hangup", "sighup"},
                 ("SIGTERM", "socket"): {"sigterm"}, ("SIGTERM", "pty"): {"sigterm"},
                 ("SIGHUP", "socket"): {"sighup"}, ("SIGHUP", "pty"): {"sighup"}}
# What each field of the call record holds in these calls
RECORD = {"node": rb"1", "version": rb"[0-9.]+", "start": rb"\S+", "duration": rb"\d+", "caller": rb"Test Caller",
          "line": rb"socket|stdio", "telnet": rb"off", "charset": rb"set:cp437|none", "emulation": rb"ansi|ascii",
          "allowed": rb"\d+", "left": rb"-?\d+", "pages": rb"\d+", "jokes": rb"\d+", "pointer": rb"\d+",
          "total": rb"\d+", "saved": rb"yes|late|no", "ended": rb"\S+", "exit": rb"0"}


def end_from_outside(how):
    def end(d):
        if how == "hang-up":
            d.hang_up()
        else:
            os.kill(d.pid, signal.SIGTERM if how == "SIGTERM" else signal.SIGHUP)
    return end


def f1_then_hang_up(d):
    d.send_console(b"\x1bOP")  # F1 as xterm sends it
    d.read_until(CLOSING)
    d.hang_up()


def nothing(d):
    pass


# The door's own endings, each on both lines with a console: name, how to get
# there, what ends it, drop-file options, seconds it may take, what the caller
# is told first, how the call record says it ended, the group it runs in (the
# long waits apart, so the short ones run beside them)
KIT_ENDINGS = [
    ("Alt-H at a page", to_page, lambda d: d.send_console(b"\x1bh"), {}, HANG_UP + 2.0, b"", "alt-h", "sysop_keys"),
    ("Alt-X at a page", to_page, lambda d: d.send_console(b"\x1bx"), {}, 2.0, b"", "alt-x", "sysop_keys"),
    ("F1 at a page, then a hang-up", to_page, f1_then_hang_up, {}, NO_CARRIER_PAUSE + 3.0, CLOSING, "f1",
     "sysop_keys"),
    ("the time limit at a page", to_page, nothing, {"minutes": 1}, MINUTE + HANG_UP + 5.0, TIME_UP, "time-limit",
     "time_limit"),
    ("inactivity at a page", to_page, nothing, {}, INACTIVITY + 5.0, WARNING, "inactivity", "inactivity"),
    ("inactivity at the closing screen", to_closing, nothing, {}, INACTIVITY + 5.0, WARNING, "closing-screen",
     "inactivity"),
]
# The groups that wait the door's limits of a minute and more: they run on the
# door's clock sped up, and the call record must show the limit's seconds passed.
FAST_GROUPS = {"time_limit": 60, "inactivity": 120}


def saved_after_pages(data):
    """A counter line saved from COUNTERS after one page or more: every joke
    start past the first page's skip (the first 8) counted as read, once."""
    m = re.fullmatch(rb" (\d+) +(\d+) \r\n", data)
    if not m or len(data) - len(m.group(2)) - 3 != 15:  # the total field from column 15, its sign place first
        return False
    pointer, total = int(m.group(1)), int(m.group(2))
    return pointer >= 15 and total - 1000 == pointer - 8


def record_problem(directory, ended, lasted):
    """The log holds one call record, well formed, ending as ended says, of a
    call of lasted seconds or more."""
    try:
        with open(os.path.join(directory, "grinbox.log"), "rb") as f:
            lines = f.read().splitlines(keepends=True)
    except OSError as err:
        return "no log: %s" % err
    records = call_records(lines)
    if len(records) != 1:
        return "%d call records in %r" % (len(records), lines)
    fields = records[0] or {}
    wrong = [name for name, value in RECORD.items() if not re.fullmatch(value, fields.get(name, b"(none)"))]
    if wrong:
        return "call record %r: %s" % (fields, ", ".join(wrong))
    if fields["ended"].decode() not in ended:
        return "ended=%s, not %s" % (fields["ended"].decode(), " or ".join(sorted(ended)))
    if int(fields["duration"]) < lasted:
        return "a call of %s s, not %d s or more" % (fields["duration"].decode(), lasted)
    return None


def run_case(binary, name, reach, end, door_options, drop_options, line, expected, within, told, ended, lasted=0):
    with scratch() as directory:
        make_installation(directory, **drop_options)
        before = counter_file(directory)
        d = Door(binary, directory, line=line, **door_options)
        try:
            reach(d)
            idle = d.idle_cpu(1.0)
            if idle > IDLE_TICKS:
                return "%d CPU ticks in one second of waiting" % idle
            end(d)
            code, seconds, ticks = d.wait_exit(within + CLOCK_SLACK)
            problems = []
            if code != 0:
                problems.append("exit code %d" % code)
            if ticks > ENDING_TICKS:
                problems.append("%d CPU ticks on the way out" % ticks)
            after = counter_file(directory)
            if expected == COUNTERS and after != before:
                problems.append("counter file written: %r" % (after[0],))
            elif expected is not None and after[0] != expected:
                problems.append("counter file %r, not %r" % (after[0], expected))
            elif expected is None and after[0] != COUNTERS and not saved_after_pages(after[0]):
                problems.append("counter file %r" % (after[0],))
            if told not in d.output:
                problems.append("the caller was not told %r" % told)
            if told == WARNING and TIMED_OUT not in d.output:
                problems.append("no inactivity hang-up message")
            if d.line_slave_copy is not None and not d.closed and \
                    termios.tcgetattr(d.line_slave_copy) != d.line_termios:
                problems.append("line's terminal settings not restored")
            if d.console_slave_copy is not None and termios.tcgetattr(d.console_slave_copy) != d.console_termios:
                problems.append("console's terminal settings not restored")
            problem = record_problem(directory, ended, lasted)
            if problem:
                problems.append(problem)
            if problems:
                return "; ".join(problems) + " (%.2f s)" % seconds
            return None
        except Exception as err:  # an overrun or a lost line is this case's failure, not the run's
            where = traceback.extract_tb(err.__traceback__)[-1]
            return "%s: %s (%s line %d)" % (type(err).__name__, err, os.path.basename(where.filename), where.lineno)
        finally:
            d.close()


def all_cases():
    """(group, case) for every case; a case is run_case's arguments after the binary."""
    cases = []
    for name, reach, door_options, drop_options, lines, expected, ended in STATES:
        group = "at_" + name.replace(" ", "_")
        for how in ["hang-up", "SIGTERM", "SIGHUP"]:
            for line in lines:
                cases.append((group, ("%s at the %s" % (how, name), reach, end_from_outside(how), door_options,
                                      drop_options, line, expected, NO_CARRIER_PAUSE + 2.0, b"",
                                      {ended} if ended else OUTSIDE_ENDED[how, line])))
    for name, reach, end, drop_options, within, told, ended, group in KIT_ENDINGS:
        lasted = FAST_GROUPS.get(group, 0)
        door_options = {"console": True, "env": FAST_CLOCK} if lasted else {"console": True}
        for line in ["socket", "pty"]:
            cases.append((group, (name, reach, end, door_options, drop_options, line, AFTER_PAGE,
                                  within / FAST if lasted else within, told, {ended}, lasted)))
    return cases


def groups():
    return list(dict.fromkeys(group for group, _ in all_cases()))


def main():
    if sys.argv[1] == "--groups":
        print("\n".join(groups()))
        return 0
    binary = os.path.abspath(sys.argv[1])
    wanted = sys.argv[2] if len(sys.argv) > 2 else None
    if wanted is not None and wanted not in groups():
        print("no group %r; the groups: %s" % (wanted, " ".join(groups())))
        return 2
    cases = [case for group, case in all_cases() if wanted in (None, group)]
    cases.sort(key=lambda c: -c[7])  # the long waits first, the rest beside them
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        results = list(pool.map(lambda c: run_case(binary, *c), cases))
    return report([("%s on a %s line" % (case[0], case[5]), problem) for case, problem in zip(cases, results)])


if __name__ == "__main__":
    sys.exit(main())
