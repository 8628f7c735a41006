# Sourced by the X11 smoke tests: starts one of the programs with its SDL2
# window in a private X server, in a scratch copy of the runtime data
# directory, and gives the script helpers to type at it and to wait for
# its end.
#
#   x11_start PROGRAM_PATH DATA_DIR WINDOW_TITLE
# sets $work (the scratch directory), $pid (the program), $win (its window).

x11_start() {
  program="$1"; data="$2"; title="$3"
  command -v Xvfb >/dev/null && command -v xdotool >/dev/null || {
    echo "Xvfb or xdotool missing"; exit 1; }
  work="$(mktemp -d)"
  trap 'kill $pid $xpid 2>/dev/null; rm -rf "$work"' EXIT
  cp -r "$data"/. "$work"/
  # The caller may tidy the copy before the program starts.
  if command -v x11_prepare >/dev/null 2>&1; then x11_prepare; fi

  # The server picks a free display itself and writes its number once it
  # accepts clients: tests running side by side never share one, and none
  # starts its program before its server is up, however loaded the machine.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/.display" >/dev/null 2>&1 &
  xpid=$!
  for _ in $(seq 1 300); do
    grep -q '^[0-9][0-9]*$' "$work/.display" 2>/dev/null && break
    kill -0 "$xpid" 2>/dev/null || { echo "Xvfb did not start"; exit 1; }
    sleep 0.1
  done
  grep -q '^[0-9][0-9]*$' "$work/.display" 2>/dev/null || { echo "Xvfb did not start"; exit 1; }
  display=":$(cat "$work/.display")"
  rm -f "$work/.display"
  export DISPLAY="$display"
  export SDL_AUDIODRIVER=dummy
  # The X and D-Bus client libraries keep a little memory to the end of the
  # process, which the leak checker would count against the program.
  export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
  (cd "$work" && exec "$program") &
  pid=$!

  win=""
  # A loaded machine can take long to start the program under the
  # sanitizers: the wait ends as soon as the window is there.
  for _ in $(seq 1 150); do
    win="$(xdotool search --name "^$title\$" 2>/dev/null | head -n 1)"
    [ -n "$win" ] && break
    sleep 0.2
  done
  [ -n "$win" ] || { echo "no $title window"; exit 1; }
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  sleep 0.5
}

send() { xdotool type --delay 100 "$1"; sleep 0.3; }
key() { xdotool key --delay 100 "$1"; sleep 0.3; }

# Fails unless the program is still running.
x11_still_running() {
  kill -0 "$pid" 2>/dev/null || { echo "$1"; exit 1; }
}

# Waits up to thirty seconds for the program to end by itself; sets $status.
x11_wait_end() {
  for _ in $(seq 1 150); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"; status=$?
      return 0
    fi
    sleep 0.2
  done
  echo "the program did not end"
  exit 1
}
