#!/bin/sh
# Copy this script into a door directory and have the BBS start it in place
# of grinbox: the door then runs from that directory (where its grinbox.dat,
# grinbox.hlp and grinbox.ptr are), wherever the BBS itself started it.
# Arguments are passed on unchanged: grinbox-door.sh --line=stdio /door:PATH
# The door is exec'd, not run beside the shell, so that the BBS's signals
# (SIGTERM at a hang-up) reach it.
cd "$(dirname "$0")" || exit 1
exec "@GRINBOX@" "$@"
