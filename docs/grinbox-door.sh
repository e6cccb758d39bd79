#!/bin/sh
# Copy this script into a door directory and have the BBS start it in place
# of grinbox: the door then runs from that directory (where its grinbox.dat,
# grinbox.hlp and grinbox.ptr are), wherever the BBS itself started it.
# Arguments are passed on unchanged: grinbox-door.sh --line=stdio /door:PATH
cd "$(dirname "$0")" || exit 1
PATH="$PATH:/usr/local/bin:/usr/bin"
exec grinbox "$@"
