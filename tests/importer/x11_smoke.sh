#!/bin/sh
# Starts the real tarnip with its SDL2 window in a private X server and
# types at it with xdotool: the about box, the master map's hot key with a
# name, then Esc, which saves the settings and ends the program. Passes
# when tarnip ends by itself with status 0 and its settings file holds
# the typed name.
set -u
. "$(dirname "$0")/../support/x11_session.sh"
x11_prepare() { rm -f "$work/userpref"; }
x11_start "$1" "$2" tarnip

key space                          # leave the about box
key m                              # the master map's field
send "smoke"
key Return
sleep 0.5
x11_still_running "tarnip ended too early"
key Escape                         # save the settings and end

x11_wait_end
echo "tarnip ended with status $status"
[ "$status" = 0 ] || exit "$status"
grep -q smoke "$work/userpref" || { echo "userpref does not hold the name"; exit 1; }
