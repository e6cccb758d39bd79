"""A caller who stops reading but stays connected cannot hold the door past
the time limit: with one minute allowed the door leaves on its own, without
spinning while its output waits for the line.
usage: fault_time_limit.py GRINBOX_BINARY"""
import sys

from door import Door, make_installation, make_stuck, run_cases, scratch

MINUTE = 1092 / 18.2065  # the allowance is counted in ticks
HANG_UP = 55 / 18.2065
SLACK = 10.0
MAX_TICKS = 150  # over a minute and more of waiting


def run(binary, line):
    with scratch() as directory:
        make_installation(directory, minutes=1)
        d = Door(binary, directory, line=line, small_buffers=True)
        try:
            make_stuck(d)  # from here on the test reads nothing; the line stays open
            code, seconds, ticks = d.wait_exit(MINUTE + HANG_UP + SLACK)
            if code != 0:
                return "exit code %d" % code
            if ticks > MAX_TICKS:
                return "%d CPU ticks while the line was full" % ticks
            return None
        except Exception as err:
            return "%s: %s" % (type(err).__name__, err)
        finally:
            d.close()


def main():
    binary = sys.argv[1]
    return run_cases(["socket", "pty"], lambda line: run(binary, line),
                     lambda line: "caller stops reading on a %s line: the time limit ends the call" % line, workers=2)


if __name__ == "__main__":
    sys.exit(main())
