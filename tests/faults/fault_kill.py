"""Killed outright (SIGKILL: WWIV's socket modes when the caller hangs up,
Synchronet 10 s after SIGHUP, the OOM killer, a sysop's kill -9): no ending
runs, yet the counts are kept as the pages go, at most a save a second. On
a socket and on a pty, a call killed a second and a half after its third
page leaves the counter file a call that left after those pages leaves;
killed at once, as the third page arrives, the file is as one of those
calls left it or as it was: the pages of the last second (here all three,
the call being less than a second old) may be missing, nothing more is
counted.
usage: fault_kill.py GRINBOX_BINARY"""
import sys
import time

from door import COUNTERS, Door, counters, leave, make_installation, run_cases, scratch, visit_pages

PAGES = 3


def counters_after(binary, line, pages, end_call):
    """The counter file of a call that read pages pages and was then ended by end_call(door)."""
    with scratch() as directory:
        make_installation(directory)
        d = Door(binary, directory, line=line)
        try:
            visit_pages(d, pages)
            end_call(d)
            return counters(directory)
        finally:
            d.close()


def left(d):
    """As callers leave: ESC and the closing screen's key, exit 0."""
    code = leave(d)
    if code != 0:
        raise RuntimeError("exit %d" % code)


def killed_after(settle):
    """SIGKILL settle seconds after the last page came."""
    def end_call(d):
        time.sleep(settle)
        d.kill()
    return end_call


def run(binary, case):
    line, settle = case
    try:
        saved = [counters_after(binary, line, pages, left) for pages in range(1, PAGES + 1)]
        got = counters_after(binary, line, PAGES, killed_after(settle))
        allowed = saved[-1:] if settle > 0 else [COUNTERS] + saved
        if got not in allowed:
            return "counter file %r, expected %s" % (got, " or ".join(repr(a) for a in allowed))
        return None
    except Exception as err:
        return "%s: %s" % (type(err).__name__, err)


def main():
    binary = sys.argv[1]
    cases = [(line, settle) for line in ("socket", "pty") for settle in (1.5, 0.0)]
    return run_cases(cases, lambda c: run(binary, c),
                     lambda c: "SIGKILL %s after %d pages on a %s" % (
                         "a moment" if c[1] else "at once", PAGES, c[0]), workers=4)


if __name__ == "__main__":
    sys.exit(main())
