"""tcp:NAME:PORT with a name server that takes the question and never
answers: the door gives up within its 5 s (not the resolver's 10 s and
more), and a SIGTERM meanwhile ends it at once; exit 0 both ways and a
message for the sysop. The silent server is a UDP and TCP port on a
loopback address of the test's own, made the name server in a mount
namespace of the door's own (unshare, as root); without those the test is
skipped.
usage: fault_name_lookup.py GRINBOX_BINARY"""
import os
import random
import signal
import socket
import subprocess
import sys
import time

from door import make_installation, report, scratch

DEADLINE = 5.0


def silent_server():
    address = "127.%d.%d.%d" % (random.randint(1, 254), random.randint(1, 254), random.randint(2, 254))
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.bind((address, 53))
    tcp = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    tcp.bind((address, 53))
    tcp.listen(16)  # takes connections, answers nothing
    return address, (udp, tcp)


def start(binary, directory, resolv):
    script = 'mount --bind "$1" /etc/resolv.conf && shift && exec "$@"'
    env = {k: v for k, v in os.environ.items() if not k.startswith("GRINBOX_")}
    env.update(GRINBOX_CONSOLE="none", GRINBOX_CHARSET="cp437")
    return subprocess.Popen(["unshare", "-m", "--propagation", "private", "sh", "-c", script, "sh", resolv, binary,
                             "--line=tcp:silent-name.invalid:2323", "/door:DOOR.SYS"],
                            cwd=directory, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT)


def run(binary, directory, resolv, term_after):
    proc = start(binary, directory, resolv)
    began = time.monotonic()
    if term_after is not None:
        time.sleep(term_after)
        proc.send_signal(signal.SIGTERM)  # unshare and sh exec the door: this pid is the door's
        began = time.monotonic()
    try:
        out, _ = proc.communicate(timeout=DEADLINE + 10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.communicate()
        return "still running %.0f s on" % (DEADLINE + 10)
    took = time.monotonic() - began
    problems = []
    if proc.returncode != 0:
        problems.append("exit %d" % proc.returncode)
    limit = 1.0 if term_after is not None else DEADLINE + 1.0
    if took > limit:
        problems.append("took %.1f s" % took)
    if b"cannot be connected" not in out:
        problems.append("the sysop was told %r" % out[-200:])
    return "; ".join(problems) or None


def main():
    binary = os.path.abspath(sys.argv[1])  # the door runs in a directory of its own
    if os.geteuid() != 0 or subprocess.run(["unshare", "-m", "true"], capture_output=True).returncode != 0:
        print("skipped: needs root and a mount namespace")
        return 0
    with scratch() as directory:
        make_installation(directory)
        address, keep = silent_server()
        resolv = os.path.join(directory, "resolv.conf")
        with open(resolv, "w") as f:
            f.write("nameserver %s\n" % address)
        results = [("a silent name server: given up within %.0f s" % DEADLINE, run(binary, directory, resolv, None)),
                   ("SIGTERM during the lookup ends the door at once", run(binary, directory, resolv, 1.0))]
        for s in keep:
            s.close()
    return report(results)


if __name__ == "__main__":
    sys.exit(main())
