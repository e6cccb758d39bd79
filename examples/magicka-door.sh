#!/bin/sh
# Magicka's door script: copy it into the door directory, set BBS to your
# Magicka's directory, and name it in config/doors.ini:
#   [grinbox]
#   command = /home/bbs/doors/grinbox/magicka-door.sh
#   stdio = true
# Magicka puts the node number and the caller's socket after the command;
# the socket is not used: stdio is safer here (see the README).
BBS=/home/bbs/magicka
node=$1
case $node in *[!0-9]* | "") echo "magicka-door.sh: bad node number" >&2; exit 1 ;; esac
cd "$(dirname "$0")" || exit 1
exec "@GRINBOX@" --line=stdio "/door:$BBS/node$node/door32.sys"
