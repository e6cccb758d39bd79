"""Signals whose default ends the process: the door still dies of them, but
puts the caller's line and the sysop's console back in their terminal modes
first (a pty line and a pty console: the modes after equal those before).
usage: fault_signals.py GRINBOX_BINARY"""
import os
import signal
import sys
import termios

from door import TITLE, Door, make_installation, run_cases, scratch

SIGNALS = ["SIGUSR1", "SIGUSR2", "SIGALRM", "SIGVTALRM", "SIGPROF", "SIGIO", "SIGPWR", "SIGSYS", "SIGTRAP",
           "SIGXCPU", "SIGSTKFLT", "SIGQUIT", "SIGRTMIN", "SIGRTMAX"]


def run(binary, name):
    sig = getattr(signal, name)
    with scratch() as directory:
        make_installation(directory)
        d = Door(binary, directory, line="pty", console=True)
        try:
            d.read_until(TITLE)
            d.console_until(TITLE)
            # raw while the door runs: the test sees a change put back, not modes never changed
            if termios.tcgetattr(d.line_slave_copy) == d.line_termios:
                return "the line was not in raw mode"
            os.kill(d.pid, sig)
            code, _, _ = d.wait_exit(5.0)
            problems = []
            if code != -sig:
                problems.append("exit %d, not the signal" % code)
            if termios.tcgetattr(d.line_slave_copy) != d.line_termios:
                problems.append("line's terminal modes not restored")
            if termios.tcgetattr(d.console_slave_copy) != d.console_termios:
                problems.append("console's terminal modes not restored")
            return "; ".join(problems) or None
        except Exception as err:
            return "%s: %s" % (type(err).__name__, err)
        finally:
            d.close()


def main():
    binary = sys.argv[1]
    return run_cases(SIGNALS, lambda s: run(binary, s), lambda name: "%s puts the terminal modes back" % name,
                     workers=7)


if __name__ == "__main__":
    sys.exit(main())
