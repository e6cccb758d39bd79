#!/bin/sh
# Envy's door script: copy it into the door directory, set BBS to your
# Envy's directory, and give this script's full path as the door's script.
# Envy passes the node number first and puts the caller on standard I/O; it
# writes the drop files in tmp/NODE/ under its directory.
BBS=/home/bbs/envy
node=$1
case $node in *[!0-9]* | "") echo "envy-door.sh: bad node number" >&2; exit 1 ;; esac
cd "$(dirname "$0")" || exit 1
exec "@GRINBOX@" --line=stdio "/door:$BBS/tmp/$node/door32.sys"
