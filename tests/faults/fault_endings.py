"""The call ends from outside at every state the door waits in: the caller
hangs up (socket closed, pty master closed), or the system sends SIGTERM or
SIGHUP. Each time the door exits 0 promptly, uses no CPU while it waits,
puts the line and the console back as it found them and saves no counters.
usage: fault_endings.py GRINBOX_BINARY"""
import os
import signal
import sys
import termios

from door import (CHAT, CLOCK_SLACK, CLOSING, COUNTERS, HELP, NO_CARRIER_PAUSE, PAGE, REFUSAL, TITLE, Door,
                  make_installation, make_stuck, run_cases, scratch)

IDLE_TICKS = 5     # CPU ticks allowed over a second of waiting
ENDING_TICKS = 25  # from the ending to the exit, the carrier pause included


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


# name, how to get there, door options, drop-file options, lines it runs on
STATES = [
    ("title screen", to_title, {}, {}, ("socket", "pty")),
    ("page wait", to_page, {}, {}, ("socket", "pty")),
    ("stuck page being sent", to_stuck, {"small_buffers": True}, {}, ("socket", "pty")),
    ("closing screen", to_closing, {}, {}, ("socket", "pty")),
    ("refusal prompt", to_refusal, {}, {"graphics": "NG"}, ("socket", "pty")),
    ("chat", to_chat, {"console": True}, {}, ("socket", "pty")),
    ("help text", to_help, {"console": True, "args": ["/h"]}, {}, ("socket", "pty")),
]

ENDINGS = ["hang-up", "SIGTERM", "SIGHUP"]


def run_case(binary, state, ending, line):
    name, reach, door_options, drop_options, _ = state
    with scratch() as directory:
        make_installation(directory, **drop_options)
        d = Door(binary, directory, line=line, **door_options)
        try:
            reach(d)
            idle = d.idle_cpu(1.0)
            if idle > IDLE_TICKS:
                return "%d CPU ticks in one second of waiting" % idle
            if ending == "hang-up":
                d.hang_up()
            else:
                os.kill(d.pid, signal.SIGTERM if ending == "SIGTERM" else signal.SIGHUP)
            code, seconds, ticks = d.wait_exit(NO_CARRIER_PAUSE + 2.0 + CLOCK_SLACK)
            problems = []
            if code != 0:
                problems.append("exit code %d" % code)
            if ticks > ENDING_TICKS:
                problems.append("%d CPU ticks on the way out" % ticks)
            with open(os.path.join(directory, "grinbox.ptr"), "rb") as f:
                if f.read() != COUNTERS:
                    problems.append("counter file changed")
            if d.line_slave_copy is not None and not d.closed and \
                    termios.tcgetattr(d.line_slave_copy) != d.line_termios:
                problems.append("line's terminal settings not restored")
            if d.console_slave_copy is not None and termios.tcgetattr(d.console_slave_copy) != d.console_termios:
                problems.append("console's terminal settings not restored")
            if problems:
                return "; ".join(problems) + " (%.2f s)" % seconds
            return None
        except Exception as err:  # an overrun or a lost line is this case's failure, not the run's
            return "%s: %s" % (type(err).__name__, err)
        finally:
            d.close()


def main():
    binary = sys.argv[1]
    cases = [(s, e, line) for s in STATES for e in ENDINGS for line in s[4]]
    return run_cases(cases, lambda c: run_case(binary, *c),
                     lambda c: "%s at the %s on a %s line" % (c[1], c[0][0], c[2]))


if __name__ == "__main__":
    sys.exit(main())
