#!/usr/bin/env python3
"""A local telnet port that starts one grinbox per connection, as a BBS does.

Each caller gets character mode (WILL ECHO, WILL SGA, DO SGA, BINARY both
ways), a node directory with a DOOR32.SYS naming the socket (comm type 2,
the descriptor on line 2, inherited by the door), and a door started in the
installation directory. Loopback only.

    PORT=2323 python3 tools/serve.py --door build/grinbox --install build/serve
"""
import argparse
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
ECHO, SGA, BINARY = 1, 3, 0
OFFERS = [(WILL, ECHO), (WILL, SGA), (DO, SGA), (WILL, BINARY), (DO, BINARY)]
ANSWERS = {WILL: (DO, DONT), DO: (WILL, WONT)}
NEGOTIATION_SECONDS = 1.0


def negotiate(conn):
    """Offers character mode and waits (briefly) until the client has answered
    every offer, refusing whatever else it asks for, so the door starts on a
    settled session and never sees our negotiation's replies."""
    conn.sendall(bytes(b for cmd, opt in OFFERS for b in (IAC, cmd, opt)))
    waiting = {(ANSWERS[cmd], opt) for cmd, opt in OFFERS}
    refused = set()
    deadline = time.monotonic() + NEGOTIATION_SECONDS
    buf = b""
    while waiting and time.monotonic() < deadline:
        conn.settimeout(max(0.01, deadline - time.monotonic()))
        try:
            data = conn.recv(512)
        except socket.timeout:
            break
        if not data:
            return False
        buf += data
        i = 0
        while i < len(buf):
            if buf[i] != IAC:
                i += 1
                continue
            if i + 1 >= len(buf):
                break
            cmd = buf[i + 1]
            if cmd in (WILL, WONT, DO, DONT):
                if i + 2 >= len(buf):
                    break
                opt = buf[i + 2]
                for answers, o in list(waiting):
                    if o == opt and cmd in answers:
                        waiting.discard((answers, o))
                        break
                else:
                    if cmd in (WILL, DO) and (cmd, opt) not in refused and (cmd, opt) not in OFFERS:
                        refused.add((cmd, opt))
                        conn.sendall(bytes((IAC, DONT if cmd == WILL else WONT, opt)))
                i += 3
            elif cmd == SB:
                end = buf.find(bytes((IAC, SE)), i)
                if end < 0:
                    break
                i = end + 2
            else:
                i += 2
        buf = buf[i:]
    conn.settimeout(None)
    return True


def write_door32(path, fd, node):
    lines = ["2", str(fd), "38400", "grinbox serve", "1", "Guest", "Guest", "10", "30", "1", str(node)]
    with open(path, "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")


def serve_one(conn, node, args, log):
    node_dir = tempfile.mkdtemp(prefix="node%d-" % node, dir=os.path.join(args.install, "nodes"))
    try:
        if not negotiate(conn):
            return
        fd = conn.fileno()
        drop = os.path.join(node_dir, "DOOR32.SYS")
        write_door32(drop, fd, node)
        env = dict(os.environ)
        env.setdefault("GRINBOX_CONSOLE", "none")
        env.pop("GRINBOX_LINE", None)
        door = subprocess.Popen([os.path.abspath(args.door), "/door:" + drop], cwd=args.install,
                                pass_fds=(fd,), stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                env=env)
        conn.close()  # the door holds the caller now
        print("node %d: door %d started" % (node, door.pid), flush=True)
        code = door.wait()
        print("node %d: door ended with %d" % (node, code), flush=True)
    finally:
        conn.close()
        shutil.rmtree(node_dir, ignore_errors=True)


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--door", required=True, help="the grinbox program")
    p.add_argument("--install", required=True, help="the installation directory (grinbox.dat, grinbox.hlp)")
    p.add_argument("--port", type=int, default=int(os.environ.get("PORT", "2323")))
    p.add_argument("--max-calls", type=int, default=0, help="stop after this many calls (0: never)")
    args = p.parse_args()
    os.makedirs(os.path.join(args.install, "nodes"), exist_ok=True)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", args.port))
    listener.listen(8)
    print("grinbox: telnet localhost %d" % listener.getsockname()[1], flush=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    log = open(os.path.join(args.install, "serve.log"), "ab")
    node, threads = 0, []
    try:
        while args.max_calls == 0 or node < args.max_calls:
            conn, _ = listener.accept()
            node += 1
            t = threading.Thread(target=serve_one, args=(conn, node, args, log), daemon=True)
            t.start()
            threads.append(t)
        for t in threads:
            t.join()
    except KeyboardInterrupt:
        pass
    finally:
        listener.close()


if __name__ == "__main__":
    main()
