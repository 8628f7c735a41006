#!/bin/sh
# Starts one of the programs with no display to show its window on (no X
# server at DISPLAY, no Wayland, no video driver asked for): it must not
# run on unseen on SDL's offscreen driver, but end at once with status 1
# and the graphics-mode message on standard error and in the log.
#
#   no_display.sh PROGRAM_PATH DATA_DIR
set -u
program="$1"; data="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$data"/. "$work"/
rm -f "$work/karvel.log"
message="$(sed -n 's/^548 "\(.*\)"$/\1/p' "$work/dbstring")"
[ -n "$message" ] || { echo "no string 548 in dbstring"; exit 1; }

unset WAYLAND_DISPLAY SDL_VIDEODRIVER
export DISPLAY=":$(( ($$ % 400) + 1100 ))"   # no server there
# A runtime directory of its own, without the socket of a Wayland desktop.
mkdir -m 700 "$work/xdg"
export XDG_RUNTIME_DIR="$work/xdg"
export SDL_AUDIODRIVER=dummy
# The leak checker would count SDL's bits of memory against the program.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
start="$(date +%s)"
(cd "$work" && timeout 20 "$program") >"$work/out.txt" 2>&1
status=$?
took=$(( $(date +%s) - start ))
cat "$work/out.txt"
[ "$status" = 124 ] && { echo "still running after 20 s"; exit 1; }
[ "$status" = 1 ] || { echo "status $status, not 1"; exit 1; }
[ "$took" -le 10 ] || { echo "took $took s to give up"; exit 1; }
grep -qF "$message" "$work/out.txt" || { echo "no \"$message\" on standard error"; exit 1; }
grep -qF "$message" "$work/karvel.log" || { echo "no \"$message\" in the log"; exit 1; }
echo "ended with status 1 after $took s"
