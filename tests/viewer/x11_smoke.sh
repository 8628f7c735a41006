#!/bin/sh
# Starts the real karvel with its SDL2 window in a private X server and
# types at it with xdotool: the about screen, a submenu's hot key, Esc
# (after which Quit's key must do nothing), then the database submenu and
# Quit. Passes when karvel ends by itself with status 0.
set -u
. "$(dirname "$0")/../support/x11_session.sh"
x11_start "$1" "$2" karvel

# The first character of string N of the string file.
hot() { sed -n "s/^[ \t]*$1[ \t][^\"]*\"\(.\).*/\1/p" "$work/dbstring" | head -n 1; }
db_key="$(hot 254)"
quit_key="$(hot 258)"
search_key="$(hot 290)"

key space              # leave the about screen
send "$db_key"         # into the database submenu
key Escape             # back to the root ...
send "$quit_key"       # ... where the Quit key means nothing
send "$search_key"     # not free without a database: ignored
sleep 1
x11_still_running "karvel ended too early: Esc did not return to the root menu"
send "$db_key"
send "$quit_key"       # Quit

x11_wait_end
echo "karvel ended with status $status"
exit "$status"
