"""Links nobody trusted: in a door directory that nodes of one group share,
any member can plant a link in place of the counter file or its lock. Run as
one user of the group (through setpriv, the tests being root), the door
follows such a link only when the door's user, root or the directory's owner
made it; one another member planted is refused: the sysop is told, nothing
is written or kept aside there, and the other member's private file stays as
it was.
usage: fault_links.py GRINBOX_BINARY"""
import os
import sys

from door import AFTER_PAGE, COUNTERS, Door, leave, make_installation, report, scratch, visit_pages

GROUP, VICTIM, MEMBER, OWNER = 41500, 41501, 41502, 41503  # the door runs as VICTIM


def snapshot(path):
    st = os.stat(path)
    with open(path, "rb") as f:
        return f.read(), st.st_ino, st.st_mode & 0o7777


def run_case(binary, name, link, made_by, followed):
    with scratch() as base:
        os.chmod(base, 0o755)
        home = os.path.join(base, "victim")
        os.mkdir(home, 0o700)
        private = os.path.join(home, "private")
        with open(private, "wb") as f:
            f.write(COUNTERS)  # reads as counters: the old door wrote over it
        os.chmod(private, 0o600)
        os.chown(private, VICTIM, VICTIM)
        os.chown(home, VICTIM, VICTIM)
        directory = os.path.join(base, "door")
        os.mkdir(directory)
        make_installation(directory)
        os.chown(directory, OWNER, GROUP)
        os.chmod(directory, 0o2775)
        shared = os.path.join(directory, "shared.ptr")  # the sysop's own file, where a trusted link leads
        with open(shared, "wb") as f:
            f.write(COUNTERS)
        at = os.path.join(directory, link)
        if link == "grinbox.ptr":
            os.remove(at)
        os.symlink(shared if followed else private, at)
        os.lchown(at, made_by, GROUP)
        before = snapshot(private)
        d = Door(binary, directory, line="socket", as_user=(VICTIM, GROUP))
        try:
            visit_pages(d, 1)
            code = leave(d)
        finally:
            d.close()
        with open(os.path.join(directory, "door.log"), "rb") as f:
            log = f.read()
        problems = []
        if code != 0:
            problems.append("exit %d" % code)
        if snapshot(private) != before:
            problems.append("the other member's private file changed")
        if [n for n in os.listdir(home) if n != "private"]:
            problems.append("files left beside the private one: %s" % os.listdir(home))
        if not os.path.islink(at):
            problems.append("the link was replaced")
        told = b"is a link that user %d made" % made_by in log
        with open(os.path.join(directory, "grinbox.ptr"), "rb") as f:
            counts = f.read()
        if followed:
            if counts != AFTER_PAGE:
                problems.append("the trusted link's file holds %r" % counts)
            if told:
                problems.append("the sysop was told of a trusted link")
        else:
            if not told:
                problems.append("the sysop was not told: %r" % log[-300:])
            if link != "grinbox.ptr" and counts != COUNTERS:
                problems.append("saved beside a lock that was not taken: %r" % counts)
        return "; ".join(problems) or None


def main():
    binary = os.path.abspath(sys.argv[1])  # the door runs in a directory of its own
    if os.geteuid() != 0:
        print("skipped: the users of one group need root to set up")
        return 0
    cases = [
        ("a counter file linked by another member", "grinbox.ptr", MEMBER, False),
        ("a lock file linked by another member", "grinbox.ptr.lock", MEMBER, False),
        ("a counter file linked by the door's user", "grinbox.ptr", VICTIM, True),
        ("a counter file linked by the directory's owner", "grinbox.ptr", OWNER, True),
        ("a counter file linked by root", "grinbox.ptr", 0, True),
    ]
    results = []
    for name, link, made_by, followed in cases:
        try:
            results.append((name, run_case(binary, name, link, made_by, followed)))
        except Exception as err:
            results.append((name, "%s: %s" % (type(err).__name__, err)))
    return report(results)


if __name__ == "__main__":
    sys.exit(main())
