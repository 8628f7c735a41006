#!/bin/sh
# Starts the real karvel with its SDL2 window in a private X server and
# types at it with xdotool: the about screen, a submenu's hot key, Esc
# (after which Quit's key must do nothing), then the database submenu and
# Quit. Passes when karvel ends by itself
# with status 0.
set -u
karvel="$1"
data="$2"
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || {
  echo "Xvfb or xdotool missing"; exit 1; }

work="$(mktemp -d)"
trap 'kill $kpid $xpid 2>/dev/null; rm -rf "$work"' EXIT
cp -r "$data"/. "$work"/

# The first character of string N of the string file.
hot() { sed -n "s/^[ \t]*$1[ \t][^\"]*\"\(.\).*/\1/p" "$work/dbstring" | head -n 1; }
db_key="$(hot 254)"
quit_key="$(hot 258)"
search_key="$(hot 290)"

display=":$(( ($$ % 400) + 100 ))"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xpid=$!
sleep 1
export DISPLAY="$display"
export SDL_AUDIODRIVER=dummy
# The X and D-Bus client libraries keep a little memory to the end of the
# process, which the leak checker would count against the program.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
(cd "$work" && exec "$karvel") &
kpid=$!

win=""
for _ in $(seq 1 50); do
  win="$(xdotool search --name '^karvel$' 2>/dev/null | head -n 1)"
  [ -n "$win" ] && break
  sleep 0.2
done
[ -n "$win" ] || { echo "no karvel window"; exit 1; }
xdotool windowfocus --sync "$win" 2>/dev/null || true
sleep 0.5
send() { xdotool type --delay 100 "$1"; sleep 0.3; }
key() { xdotool key --delay 100 "$1"; sleep 0.3; }

key space              # leave the about screen
send "$db_key"         # into the database submenu
key Escape             # back to the root ...
send "$quit_key"       # ... where the Quit key means nothing
send "$search_key"     # not free without a database: ignored
sleep 1
if ! kill -0 "$kpid" 2>/dev/null; then
  echo "karvel ended too early: Esc did not return to the root menu"; exit 1
fi
send "$db_key"
send "$quit_key"       # Quit
for _ in $(seq 1 50); do
  if ! kill -0 "$kpid" 2>/dev/null; then
    wait "$kpid"; status=$?
    echo "karvel ended with status $status"
    exit "$status"
  fi
  sleep 0.2
done
echo "karvel did not end"
exit 1
