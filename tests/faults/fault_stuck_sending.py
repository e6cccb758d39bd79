"""A caller who keeps pressing Enter and reads nothing cannot take the node
from the sysop. Once the door is blocked sending (checked, not assumed), it
uses no CPU, keeps its console live (it answers a resize of the sysop's
terminal), and
the sysop's Alt-H and Alt-X end the call at once, exit 0, with the line's
and the console's modes put back.
usage: fault_stuck_sending.py GRINBOX_BINARY"""
import fcntl
import os
import select
import signal
import struct
import sys
import termios
import time

from door import Door, Overrun, make_installation, make_stuck, run_cases, scratch

IDLE_TICKS = 5        # CPU ticks allowed over a second of being stuck
KEY_WITHIN = 2.0      # from the sysop's key to the end of the call
HANG_UP = 55 / 18.2065  # the hang-up keeps DTR down this long before the door leaves
SLACK = 1.0

ALT_H = b"\x1bh"
ALT_X = b"\x1bx"


def hung_up_within(d, seconds):
    """Seconds until the door shuts the caller's socket down, or None; seen
    without reading, so the stuck output stays stuck."""
    p = select.poll()
    p.register(d.fd, select.POLLRDHUP | select.POLLHUP)
    start = time.monotonic()
    while time.monotonic() - start < seconds:
        if p.poll(20):
            return time.monotonic() - start
    return None


def run(binary, line, key):
    with scratch() as directory:
        make_installation(directory)
        d = Door(binary, directory, line=line, console=True, small_buffers=True)
        problems = []
        try:
            make_stuck(d)
            idle = d.idle_cpu(1.0)
            if idle > IDLE_TICKS:
                problems.append("%d CPU ticks in a second of being stuck" % idle)
            # the sysop's terminal shrinks: the console answers while stuck
            painted = len(d.console_output)
            fcntl.ioctl(d.console_slave_copy, termios.TIOCSWINSZ, struct.pack("HHHH", 20, 80, 0, 0))
            os.kill(d.pid, signal.SIGWINCH)  # as a terminal tells the programs on it
            time.sleep(0.5)
            if b"grinbox needs an 80x" not in d.console_output[painted:]:
                problems.append("the console did not answer a resize while stuck")
            pressed = time.monotonic()
            d.send_console(key)
            if key == ALT_H and line == "socket":
                took = hung_up_within(d, KEY_WITHIN)
                if took is None:
                    problems.append("Alt-H did not hang up within %.1f s" % KEY_WITHIN)
            limit = KEY_WITHIN + (HANG_UP if key == ALT_H else 0)
            code, _, ticks = d.wait_exit(limit + SLACK)
            seconds = time.monotonic() - pressed
            if code != 0:
                problems.append("exit code %d" % code)
            if seconds > limit:
                problems.append("ended %.2f s after the key" % seconds)
            if d.line_slave_copy is not None and termios.tcgetattr(d.line_slave_copy) != d.line_termios:
                problems.append("line's terminal settings not restored")
            if termios.tcgetattr(d.console_slave_copy) != d.console_termios:
                problems.append("console's terminal settings not restored")
        except Overrun as err:
            problems.append(str(err))
        finally:
            d.close()
        return "; ".join(problems) or None


def main():
    binary = os.path.abspath(sys.argv[1])  # the door runs in a directory of its own
    cases = [(line, key) for line in ("socket", "pty") for key in (ALT_H, ALT_X)]
    return run_cases(cases, lambda c: run(binary, *c), lambda c: "%s while stuck sending on a %s line" %
                     ("Alt-H" if c[1] == ALT_H else "Alt-X", c[0]), workers=4)


if __name__ == "__main__":
    sys.exit(main())
