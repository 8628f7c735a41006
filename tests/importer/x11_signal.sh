#!/bin/sh
# Starts the real tarnip in a private X server and sends it SIGHUP on its
# menu screen, as closing the terminal it was started from does: tarnip
# must end at once with status 129, writing nothing (no log line, as no
# database is open, and no settings).
set -u
. "$(dirname "$0")/../support/x11_session.sh"
x11_prepare() { rm -f "$work/karvel.log"; }
x11_start "$1" "$2" tarnip

key space              # leave the about box
x11_still_running "tarnip ended too early"

. "$(dirname "$0")/../support/x11_signal.sh"
x11_signal_end HUP 129
if [ -e "$data/userpref" ]; then
  cmp -s "$data/userpref" "$work/userpref" || { echo "the settings file changed"; exit 1; }
else
  [ ! -e "$work/userpref" ] || { echo "a settings file was written"; exit 1; }
fi
if grep -q "Ended by signal" "$work/karvel.log" 2>/dev/null; then
  echo "a line about a database that was not open:"; cat "$work/karvel.log"; exit 1
fi
echo "tarnip ended with status $status"
