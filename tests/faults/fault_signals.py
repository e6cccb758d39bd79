"""Signals, against the real door started as a BBS starts a stdio door (the
caller's pty its controlling terminal) with the sysop on a console pty:
- every signal that is no fault of the door's own ends the call as SIGTERM
  does: exit 0, the counts kept, both terminals' modes put back;
- the faults still end it by the signal, after putting the terminals back,
  and the counts of the page drawn are kept all the same; the call's
  record, written from the handler, names the signal and the counts;
- SIGINT and SIGQUIT that come before the door has done anything (a
  caller's Ctrl-C or Ctrl-\\ on the BBS's still-cooked pty) end it as
  SIGTERM does too: exit 0, no core, the counter file untouched.
usage: fault_signals.py GRINBOX_BINARY"""
import os
import signal
import sys
import termios
import time

from door import AFTER_PAGE, COUNTERS, PAGE, TITLE, Door, call_records, counters, make_installation, run_cases, scratch

ENDING = ["SIGTERM", "SIGINT", "SIGQUIT", "SIGUSR1", "SIGUSR2", "SIGALRM", "SIGVTALRM", "SIGPROF", "SIGIO",
          "SIGPWR", "SIGXCPU", "SIGSTKFLT", "SIGRTMIN", "SIGRTMIN+3", "SIGRTMAX"]
FAULTS = ["SIGSEGV", "SIGBUS", "SIGFPE", "SIGILL", "SIGABRT", "SIGSYS", "SIGTRAP"]
EARLY = ["SIGINT", "SIGQUIT"]

# Execs the door with the signal already pending: blocked, raised, and the
# mask handed on through exec, so it arrives the moment the door unblocks it.
PENDING = ("import os, signal, sys\n"
           "sig = int(sys.argv[1])\n"
           "signal.pthread_sigmask(signal.SIG_BLOCK, {sig})\n"
           "os.kill(os.getpid(), sig)\n"
           "os.execv(sys.argv[2], sys.argv[2:])\n")


def number(name):
    if name.startswith("SIGRTMIN+"):
        return signal.SIGRTMIN + int(name.split("+")[1])
    return getattr(signal, name)


def wait_for_counters(directory, want, timeout=5.0):
    end = time.monotonic() + timeout
    while counters(directory) != want and time.monotonic() < end:
        time.sleep(0.02)
    return counters(directory) == want


def modes_back(d):
    problems = []
    if termios.tcgetattr(d.line_slave_copy) != d.line_termios:
        problems.append("line's terminal modes not restored")
    if termios.tcgetattr(d.console_slave_copy) != d.console_termios:
        problems.append("console's terminal modes not restored")
    return problems


def record_problems(directory, name, sig, fault):
    """One call record in the door's log; a fault's names the signal, with
    the exit a shell shows for it, and the page's counts."""
    path = os.path.join(directory, "grinbox.log")
    with open(path, "rb") as f:
        lines = f.read().splitlines(keepends=True)
    records = call_records(lines)
    if len(records) != 1 or not records[0]:
        return ["%d call records: %r" % (len(records), lines)]
    got = records[0]
    # a fault's record, from the handler's prepared line, with the duration filled in
    want = {"ended": name.lower(), "exit": str(128 + sig), "pages": "1", "jokes": "7", "pointer": "15",
            "total": "1007"} if fault else {"exit": "0"}
    wrong = {k: got.get(k) for k, v in want.items() if got.get(k) != v.encode()}
    if wrong or not got.get("duration", b"").isdigit() or "version" not in got:
        return ["the record %r, not %r" % (got, want)]
    return []


def at_a_page(binary, name, fault):
    sig = number(name)
    with scratch() as directory:
        make_installation(directory)
        d = Door(binary, directory, line="pty", console=True)
        try:
            d.read_until(TITLE)
            d.console_until(TITLE)
            # raw while the door runs: the test sees a change put back, not modes never changed
            if termios.tcgetattr(d.line_slave_copy) == d.line_termios:
                return "the line was not in raw mode"
            d.send(b"\r")
            d.read_until(PAGE)
            if not wait_for_counters(directory, AFTER_PAGE):
                return "the page's counts were not saved: %r" % counters(directory)
            os.kill(d.pid, sig)
            code, _, _ = d.wait_exit(5.0)
            problems = modes_back(d)
            want = -sig if fault else 0
            if code != want:
                problems.append("exit %d, not %d" % (code, want))
            if counters(directory) != AFTER_PAGE:
                problems.append("counter file %r" % counters(directory))
            problems += record_problems(directory, name, sig, fault)
            return "; ".join(problems) or None
        except Exception as err:
            return "%s: %s" % (type(err).__name__, err)
        finally:
            d.close()


def at_the_start(binary, name):
    sig = number(name)
    with scratch() as directory:
        make_installation(directory)
        before = os.stat(os.path.join(directory, "grinbox.ptr"))
        d = Door(binary, directory, line="pty", wrapper=(sys.executable, "-c", PENDING, str(sig)))
        try:
            code, _, _ = d.wait_exit(5.0)
            problems = []
            if code != 0:
                problems.append("exit %d, not 0" % code)
            after = os.stat(os.path.join(directory, "grinbox.ptr"))
            if counters(directory) != COUNTERS or after.st_ino != before.st_ino:
                problems.append("counter file written: %r" % counters(directory))
            if any(n.startswith("core") for n in os.listdir(directory)):
                problems.append("a core file was left")
            if TITLE in d.output:
                problems.append("the call went on to the title screen")
            return "; ".join(problems) or None
        except Exception as err:
            return "%s: %s" % (type(err).__name__, err)
        finally:
            d.close()


def main():
    binary = os.path.abspath(sys.argv[1])  # the door runs in a directory of its own
    cases = ([("ending", s) for s in ENDING] + [("fault", s) for s in FAULTS] + [("start", s) for s in EARLY])

    def run(case):
        kind, name = case
        return at_the_start(binary, name) if kind == "start" else at_a_page(binary, name, kind == "fault")

    def label(case):
        kind, name = case
        return {"ending": "%s at a page ends the call as SIGTERM does",
                "fault": "%s at a page: terminals put back, the page's counts kept and recorded, the signal ends it",
                "start": "%s pending as the door starts ends the call as SIGTERM does"}[kind] % name

    return run_cases(cases, run, label, workers=6)


if __name__ == "__main__":
    sys.exit(main())
