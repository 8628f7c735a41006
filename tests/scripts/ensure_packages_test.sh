#!/bin/sh
# Runs scripts/ensure-packages with stand-ins for dpkg-query, id, sudo and
# apt-get on a PATH of their own, and checks what it runs and says: nothing
# when all is there, apt-get as root or through a sudo that needs no
# password, the commands to run as root otherwise, and a wait while the
# package lists are locked by another install.
set -u
script="$(cd "$(dirname "$0")/../.." && pwd)/scripts/ensure-packages"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
bin="$work/bin"
mkdir "$bin"
for tool in sh grep cat mktemp rm; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
env_tool="$(command -v env)"

cat >"$bin/dpkg-query" <<'TOOL'
#!/bin/sh
# -W -f=FORMAT PACKAGE: installed unless the package is listed in $FAKE_MISSING.
for last; do :; done
for p in $FAKE_MISSING; do [ "$p" = "$last" ] && exit 1; done
printf 'install ok installed'
TOOL
cat >"$bin/id" <<'TOOL'
#!/bin/sh
echo "$FAKE_UID"
TOOL
cat >"$bin/sleep" <<'TOOL'
#!/bin/sh
echo "sleep $*" >>"$FAKE_LOG"
TOOL
cat >"$bin/sudo" <<'TOOL'
#!/bin/sh
[ "$FAKE_SUDO" = ok ] || { echo "sudo: a password is required" >&2; exit 1; }
[ "$1" = -n ] && shift
echo "sudo" >>"$FAKE_LOG"
exec "$@"
TOOL
cat >"$bin/apt-get" <<'TOOL'
#!/bin/sh
echo "apt-get $* [${DEBIAN_FRONTEND:-}]" >>"$FAKE_LOG"
case " $* " in
  *" update "*)
    n="$(cat "$FAKE_LOCKED" 2>/dev/null || echo 0)"
    if [ "$n" -gt 0 ]; then
      echo $((n - 1)) >"$FAKE_LOCKED"
      echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 42 (apt-get)" >&2
      exit 100
    fi
    [ -n "$FAKE_UPDATE_FAILS" ] && { echo "E: $FAKE_UPDATE_FAILS" >&2; exit 100; }
    ;;
esac
exit 0
TOOL
printf '#!/bin/sh\nexit 0\n' >"$bin/true"
cat >"$bin/env" <<TOOL
#!/bin/sh
exec "$env_tool" "\$@"
TOOL
chmod +x "$bin"/*

failures=0
fail() { echo "FAIL: $case_name: $1"; failures=$((failures + 1)); }

# run NAME UID SUDO MISSING LOCKED_TIMES [ARGS...]: sets $status, $out, $log.
run() {
  case_name="$1"; uid="$2"; sudo_mode="$3"; missing="$4"; locked="$5"; shift 5
  : >"$work/log"
  echo "$locked" >"$work/locked"
  [ "$sudo_mode" = none ] && mv "$bin/sudo" "$bin/sudo.off"
  out="$(PATH="$bin" FAKE_UID="$uid" FAKE_SUDO="$sudo_mode" FAKE_MISSING="$missing" \
    FAKE_LOG="$work/log" FAKE_LOCKED="$work/locked" FAKE_UPDATE_FAILS="${update_fails:-}" \
    sh "$script" "$@" 2>&1)"
  status=$?
  [ "$sudo_mode" = none ] && mv "$bin/sudo.off" "$bin/sudo"
  log="$(cat "$work/log")"
}

run "all installed" 1000 none "" 0 --tests
[ "$status" = 0 ] || fail "status $status"
[ -z "$log" ] || fail "ran: $log"

run "a test package is not needed for the programs" 1000 none "xvfb libgtest-dev" 0
[ "$status" = 0 ] || fail "status $status"
[ -z "$log" ] || fail "ran: $log"

for mode in none password; do
  run "no root, sudo: $mode" 1000 "$mode" "libsdl2-dev xvfb" 0 --tests
  [ "$status" = 1 ] || fail "status $status"
  [ -z "$log" ] || fail "ran: $log"
  echo "$out" | grep -qx "  apt-get install -y --no-install-recommends libsdl2-dev xvfb" ||
    fail "no install command in: $out"
  echo "$out" | grep -q "as root" || fail "does not say to run it as root: $out"
done

run "sudo without a password" 1000 ok "libsdl2-dev" 0
[ "$status" = 0 ] || fail "status $status: $out"
echo "$log" | grep -q "^sudo$" || fail "not through sudo: $log"
echo "$log" | grep -qx "apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends libsdl2-dev \[noninteractive\]" ||
  fail "install: $log"

run "root, the lists locked twice" 0 none "cmake" 2
[ "$status" = 0 ] || fail "status $status: $out"
[ "$(echo "$log" | grep -c " update ")" = 3 ] || fail "update not tried three times: $log"
[ "$(echo "$log" | grep -c "^sleep ")" = 2 ] || fail "no wait between the tries: $log"
echo "$log" | grep -q " install -y --no-install-recommends cmake " || fail "not installed: $log"
echo "$out" | grep -q "waiting" || fail "does not say it waits: $out"
echo "$log" | grep -q "^sudo$" && fail "root went through sudo"

update_fails="Failed to fetch http://deb.example/ (no network)"
run "update fails for another reason" 0 none "cmake" 0
unset update_fails
[ "$status" = 1 ] || fail "status $status"
echo "$out" | grep -q "no network" || fail "the error is not shown: $out"
echo "$log" | grep -q " install " && fail "installed after a failed update: $log"

[ "$failures" = 0 ] && echo "all cases passed"
[ "$failures" = 0 ]
