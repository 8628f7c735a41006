# Sourced by the X11 tests of termination signals, after x11_start.
#
#   x11_signal_end SIGNAL WANTED_STATUS
# sends the signal to the program and fails unless the program ends within
# ten seconds with the wanted status (a program that asks anything first
# never ends by itself; the bound leaves room for a loaded machine); sets
# $status.
x11_signal_end() {
  kill -s "$1" "$pid"
  for _ in $(seq 1 100); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"; status=$?
      [ "$status" = "$2" ] || { echo "ended with status $status after SIG$1, not $2"; exit 1; }
      return 0
    fi
    sleep 0.1
  done
  echo "still running ten seconds after SIG$1"
  exit 1
}
