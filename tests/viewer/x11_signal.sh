#!/bin/sh
# Starts the real karvel in a private X server, opens the demo world and
# sends it SIGTERM, as a logout or `timeout` does: karvel must end at once,
# with status 143 and without asking whether to save, leave the database
# files as they were and say in the log that the open database was not
# saved.
set -u
. "$(dirname "$0")/../support/x11_session.sh"
x11_prepare() { rm -f "$work/karvel.log"; }
x11_start "$1" "$2" karvel

# The first character of string N of the string file.
hot() { sed -n "s/^[ \t]*$1[ \t][^\"]*\"\(.\).*/\1/p" "$work/dbstring" | head -n 1; }

key space              # leave the about screen
send "$(hot 254)"      # the database submenu
send "$(hot 256)"      # open
send demo
key Return
sleep 1
x11_still_running "karvel ended on opening the demo world"

. "$(dirname "$0")/../support/x11_signal.sh"
x11_signal_end TERM 143
for f in "$data"/demo.*; do
  cmp -s "$f" "$work/$(basename "$f")" || { echo "$(basename "$f") changed"; exit 1; }
done
grep -q "Ended by signal 15: the open database was not saved" "$work/karvel.log" ||
  { echo "no line in the log that the database was not saved"; cat "$work/karvel.log"; exit 1; }
echo "karvel ended with status $status"
