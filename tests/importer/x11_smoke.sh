#!/bin/sh
# Starts the real tarnip with its SDL2 window in a private X server and
# types at it with xdotool: the about box, the master map's hot key with a
# name, then Esc, which saves the settings and ends the program. Passes
# when tarnip ends by itself with status 0 and its settings file holds
# the typed name.
set -u
tarnip="$1"
data="$2"
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || {
  echo "Xvfb or xdotool missing"; exit 1; }

work="$(mktemp -d)"
trap 'kill $tpid $xpid 2>/dev/null; rm -rf "$work"' EXIT
cp -r "$data"/. "$work"/
rm -f "$work/userpref"

display=":$(( ($$ % 400) + 520 ))"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xpid=$!
sleep 1
export DISPLAY="$display"
export SDL_AUDIODRIVER=dummy
# The X and D-Bus client libraries keep a little memory to the end of the
# process, which the leak checker would count against the program.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
(cd "$work" && exec "$tarnip") &
tpid=$!

win=""
for _ in $(seq 1 50); do
  win="$(xdotool search --name '^tarnip$' 2>/dev/null | head -n 1)"
  [ -n "$win" ] && break
  sleep 0.2
done
[ -n "$win" ] || { echo "no tarnip window"; exit 1; }
xdotool windowfocus --sync "$win" 2>/dev/null || true
sleep 0.5
key() { xdotool key --delay 100 "$1"; sleep 0.3; }

key space                          # leave the about box
key m                              # the master map's field
xdotool type --delay 100 "smoke"; sleep 0.3
key Return
sleep 0.5
if ! kill -0 "$tpid" 2>/dev/null; then
  echo "tarnip ended too early"; exit 1
fi
key Escape                         # save the settings and end

for _ in $(seq 1 50); do
  if ! kill -0 "$tpid" 2>/dev/null; then
    wait "$tpid"; status=$?
    echo "tarnip ended with status $status"
    [ "$status" = 0 ] || exit "$status"
    grep -q smoke "$work/userpref" || { echo "userpref does not hold the name"; exit 1; }
    exit 0
  fi
  sleep 0.2
done
echo "tarnip did not end"
exit 1
