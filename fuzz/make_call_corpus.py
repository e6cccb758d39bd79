#!/usr/bin/env python3
"""Writes fuzz/corpus/call/: the calls of the end-to-end tests and of
tests/endings_test.cpp as inputs of the call target (format in
fuzz/whole_call.h). Run it again after changing a call here."""
import os

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "call")

# tests/e2e/e2e_fixture.cpp: two topics, three jokes, a 0xFF byte in one
E2E_JOKES = (b"% sample\r\n-(ANIMAL JOKES)\r\n=Why did the chicken cross the road?\r\n"
             b"To get to the other side.\r\n=A horse walks into a bar.\xff\r\n"
             b"The barman asks: why the long face?\r\n-(OFFICE JOKES)\r\n"
             b"=My boss told me to have a good day.\r\nSo I went home.\r\n")
HELP = b"Help for grinbox.\r\n"


def door32(comm_type, handle, bbs="E2E BBS", minutes="30", emulation="1"):
    rest = ["38400", bbs, "1", "Guest Caller", "Guest", "10", minutes, emulation, "1"]
    return ("%d\r\n%d\r\n" % (comm_type, handle) + "".join(r + "\r\n" for r in rest)).encode()


def door_sys(minutes="60", graphics="GR"):
    s = "COM1:\r\n2400\r\n" + "x\r\n" * 7 + "JANE DOE\r\n" + "x\r\n" * 8
    return (s + minutes + "\r\n" + graphics + "\r\n").encode()


# tests/endings_test.cpp: forty two-line jokes and a counter file
ENDINGS_JOKES = b"".join(b"=Joke %d\r\nline 2 of joke %d\r\n" % (j, j) for j in range(1, 41))
BEFORE = b" 12            100 \r\n"


def call(name, script, opts="", files=None, args="/door:DOOR32.SYS"):
    out = b"@@ opts\nargs " + args.encode() + b"\n" + opts.encode()
    for fname, content in (files or {}).items():
        out += b"\n@@ file " + fname.encode() + b"\n" + content
    out += b"\n@@ script\n" + script.encode() + b"\n"
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(out)


def e2e(name, script, opts="term cp437\ninteractive 1\n", drop=None, **kw):
    files = {"DOOR32.SYS": drop or door32(2, 5), "grinbox.dat": E2E_JOKES, "grinbox.hlp": HELP}
    call(name, script, opts, files, **kw)


def endings(name, script, minutes="60", graphics="GR", args="/door:DOOR.SYS"):
    files = {"door.sys": door_sys(minutes, graphics), "grinbox.dat": ENDINGS_JOKES, "grinbox.ptr": BEFORE}
    call(name, script, "", files, args)


os.makedirs(HERE, exist_ok=True)
for old in os.listdir(HERE):
    os.unlink(os.path.join(HERE, old))

# e2e: a whole visit, on each kind of line (telnet's Enter is CR LF or CR NUL)
e2e("visit", "w l \\r\nw l \\r\nw l \\r\nw l \\e\nw l \\r")
e2e("visit_telnet_enter", "w l \\r\\n\nw l \\r\\n\nw l \\r\\n\nw l \\e\nw l \\r\\0")
# today's terminals: UTF-8 and CP437 answering the charset question, a silent one
e2e("utf8_terminal", "w l \\r\nw l \\r\nw l \\e[B\\e[6~\\eOP\nw l \\e\nw l \\n", "term utf8\ninteractive 1\n")
e2e("cp437_terminal", "w l \\r\nw l \\r\nw l \\e[B\\e[6~\\eOP\nw l \\e\nw l \\n")
e2e("silent_terminal", "w l \\r\nw l \\r\nw l \\e\nw l \\r", "term none\ninteractive 1\n")
e2e("utf8_setting", "w l \\r\nw l \\r\nw l \\e\nw l \\r", "term utf8\ncharset utf8\n")
# the call ends at a key wait: hang-up, SIGTERM, the caller gone at the closing screen
e2e("hang_up_at_page", "w l \\r\nw l \\r\nw h")
e2e("terminate_at_page", "w l \\r\nw l \\r\nw t")
e2e("gone_at_closing", "w l \\r\nw l \\r\nw l \\e\nw h")
# the sysop's keys at a page, and the caller's ESC x that is no Alt-X
for key, scan in (("alt_x", "2d"), ("alt_h", "23"), ("alt_r", "13"), ("alt_j", "24"), ("alt_c", "2e"),
                  ("alt_plus", "83"), ("alt_minus", "82")):
    tail = "\nw l hello\nw k hi\\r\nw k \\e" if key == "alt_c" else ""
    e2e("sysop_" + key, "w l \\r\nw l \\r\nw a " + scan + tail + "\nw l \\e\nw l \\r")
e2e("sysop_f1", "w l \\r\nw x 3b\nw l \\r")
e2e("caller_esc_x", "w l \\r\nw l \\r\nw l \\ex\nw l \\r")
# the refusal, and the help text
e2e("refused", "w l \\r", drop=door32(2, 5, emulation="0"))
e2e("help", "w k \\x20\nw l \\r", args="/h /door:DOOR32.SYS")
e2e("local_run", "w k \\r\nw k \\r\nw k \\e\nw k \\r", args="")
# AVATAR
e2e("avatar", "w l \\r\nw l \\r\nw l \\r\nw l \\e\nw l \\r", drop=door32(2, 5, emulation="2"))

# endings_test: every ending after a page saves once; none before a page
endings("esc_key_at_closing", "w l \\r\nw l \\e\nw l \\r")
endings("esc_hang_up_at_closing", "w l \\r\nw l \\e\nw h")
endings("esc_idle_at_closing", "w l \\r\nw l \\e")
endings("hang_up_at_a_page", "w l \\r\nw h")
endings("sigterm_at_a_page", "w l \\r\nw t")
endings("idle_at_a_page", "w l \\r")
endings("time_limit_at_a_page", "w l \\r", minutes="1")
endings("alt_h_at_a_page", "w l \\r\nw a 23")
endings("alt_x_at_a_page", "w l \\r\nw a 2d")
endings("f1_at_a_page", "w l \\r\nw x 3b\nw l \\r")
endings("f1_at_closing", "w l \\r\nw l \\e\nw x 3b\nw l \\r")
endings("esc_at_title", "w l \\e\nw l \\r")
endings("hang_up_at_title", "w h")
endings("sigterm_at_title", "w t")
endings("f1_at_title", "w x 3b\nw l \\r")
endings("help_text", "w k \\x20\nw l \\r", args="/h /door:DOOR.SYS")
endings("refusal", "w l \\r", graphics="NG")
# a sysop's unlimited time: idle at the title with a value whose ticks pass
# 31 bits (the door sleeps, it does not wake on every tick), and a visit with
# the largest value a BBS writes (no time limit at once)
endings("unlimited_time_idle_at_title", "", minutes="1966600")
endings("unlimited_time_visit", "w l \\r\nw l \\r\nw l \\e\nw l \\r", minutes="2147483647")

# timing: keys at set ticks (a sequence split across ticks, the inactivity
# warning, the stuck caller, midnight)
endings("timed_split_sequence", "@40 l \\r\n+30 l \\e\n+1 l [B\n+40 l \\r\n+40 l \\e\n+40 l \\r")
endings("timed_idle_warning", "@40 l \\r\n+1700 l \\r\n+3000 l \\e\n+10 l \\r")
endings("stuck_caller", "w l \\r\nw s 300\nw l \\r\nw l \\e\nw l \\r")
call("midnight", "@40 l \\r\n+200 l \\r\n+200 l \\e\n+20 l \\r",
     "start 1572900\n", {"door.sys": door_sys(), "grinbox.dat": ENDINGS_JOKES, "grinbox.ptr": BEFORE},
     "/door:DOOR.SYS")
call("bad_counter_file", "w l \\r\nw l \\e\nw l \\r", "",
     {"door.sys": door_sys(), "grinbox.dat": ENDINGS_JOKES, "grinbox.ptr": b"not counts\r\n"}, "/door:DOOR.SYS")
# a joke longer than a page, and pages that fill all 20 rows
LONG = b"-(LONG JOKES)\r\n=A long one\r\n" + b"".join(b"line %d of the long one\r\n" % i for i in range(2, 46)) + \
    b"=Short\r\nend\r\n"
call("long_joke", "w l \\r\nw l \\r\nw l \\r\nw l \\r\nw l \\e\nw l \\r", "",
     {"door.sys": door_sys(), "grinbox.dat": LONG}, "/door:DOOR.SYS")
