"""A caller who stops reading but stays connected cannot hold the door past
the time limit: with one minute allowed the door leaves on its own, without
spinning while its output waits for the line. The door's clock runs sped up
(FAST_CLOCK), and its call record shows the minute passed.
usage: fault_time_limit.py GRINBOX_BINARY"""
import os
import re
import sys

from door import FAST, FAST_CLOCK, Door, make_installation, make_stuck, run_cases, scratch

MINUTE = 1092 / 18.2065  # the allowance is counted in ticks
HANG_UP = 55 / 18.2065
SLACK = 10.0
MAX_TICKS = 150  # over a minute and more of the door's waiting


def run(binary, line):
    with scratch() as directory:
        make_installation(directory, minutes=1)
        d = Door(binary, directory, line=line, small_buffers=True, env=FAST_CLOCK)
        try:
            make_stuck(d)  # from here on the test reads nothing; the line stays open
            code, seconds, ticks = d.wait_exit((MINUTE + HANG_UP) / FAST + SLACK)
            if code != 0:
                return "exit code %d" % code
            if ticks > MAX_TICKS:
                return "%d CPU ticks while the line was full" % ticks
            with open(os.path.join(directory, "grinbox.log"), "rb") as f:
                lasted = re.search(rb" call .* duration=(\d+) ", f.read())
            # whole seconds from the start's: a limit of 1092 ticks (59.98 s)
            # may read as 59
            if not lasted or int(lasted.group(1)) < 59:
                return "no call record of a minute or more"
            return None
        except Exception as err:
            return "%s: %s" % (type(err).__name__, err)
        finally:
            d.close()


def main():
    binary = os.path.abspath(sys.argv[1])
    return run_cases(["socket", "pty"], lambda line: run(binary, line),
                     lambda line: "caller stops reading on a %s line: the time limit ends the call" % line, workers=2)


if __name__ == "__main__":
    sys.exit(main())
