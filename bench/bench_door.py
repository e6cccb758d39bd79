"""What the bench scripts share: an installation of the door to run, a
process's processor time, and a percentile."""
import os
import tempfile

HZ = os.sysconf("SC_CLK_TCK")
TWO_LINE_JOKES = b"=A joke to start with.\r\nIts second line.\r\n" * 40


def make_install(prefix, door32, jokes=TWO_LINE_JOKES):
    """A door directory in a new temporary directory: the jokes, a help
    file and the DOOR32.SYS given."""
    d = tempfile.mkdtemp(prefix=prefix)
    with open(os.path.join(d, "grinbox.dat"), "wb") as f:
        f.write(jokes)
    with open(os.path.join(d, "grinbox.hlp"), "wb") as f:
        f.write(b"help\r\n")
    with open(os.path.join(d, "DOOR32.SYS"), "wb") as f:
        f.write(door32)
    return d


def cpu_seconds(pid):
    try:  # nanoseconds on the processor, where the kernel keeps them
        with open("/proc/%d/schedstat" % pid) as f:
            return int(f.read().split()[0]) / 1e9
    except (OSError, ValueError, IndexError):
        pass
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / HZ


def pct(values, p):
    """The p-th percentile of values, nearest rank."""
    v = sorted(values)
    return v[min(len(v) - 1, int(round(p / 100.0 * (len(v) - 1))))]
