#!/usr/bin/env bash
# scripts/install-deps.sh against a stand-in package manager (apt-get, dpkg-query and sudo on the
# PATH), so that no package is installed: while another program holds apt's or dpkg's
# lock it waits and tries again, and when the lock stays held it gives up with a clear message; on
# a machine whose package lists are empty it updates them before it installs.
#   install_deps_test.sh PATH/TO/install-deps.sh
set -uo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

mkdir -p "$work/bin"
cat >"$work/bin/dpkg-query" <<'FAKE'
#!/bin/sh
echo "unknown ok not-installed"
FAKE
cat >"$work/bin/sudo" <<'FAKE'
#!/bin/sh
exec "$@"
FAKE
# Each call takes the next outcome of the plan (its last one stays): ok, lock or broken. An update
# that succeeds fills the package lists; an install finds no package while they are empty, nor does
# a simulated one (-s), which is not recorded and takes nothing from the plan.
cat >"$work/bin/apt-get" <<'FAKE'
#!/bin/sh
if [ "$1" = -s ]; then
  [ -f "$FAKE_APT_LISTS" ] && exit 0
  echo "E: Unable to locate package cmake" >&2
  exit 100
fi
# The lock option and the command, without the package names.
echo "apt-get $1 $2 $3" >>"$FAKE_APT_CALLS"
outcome=$(head -n 1 "$FAKE_APT_PLAN")
[ "$(wc -l <"$FAKE_APT_PLAN")" -gt 1 ] && sed -i 1d "$FAKE_APT_PLAN"
[ "$outcome" = ok ] && [ "$3" = install ] && [ ! -f "$FAKE_APT_LISTS" ] && outcome=broken
case "$outcome" in
  ok) [ "$3" = update ] && touch "$FAKE_APT_LISTS"
      exit 0 ;;
  lock) echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
        echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
        exit 100 ;;
  *) echo "E: Unable to locate package cmake" >&2; exit 100 ;;
esac
FAKE
chmod +x "$work/bin/"*

# run NAME WAIT PLAN...: runs the script with that plan, on a machine with package lists unless
# EMPTY_LISTS=yes; leaves status, stderr and the calls.
run() {
  local name=$1 wait=$2; shift 2
  printf '%s\n' "$@" >"$work/plan"
  : >"$work/calls"
  rm -f "$work/lists"
  [ "${EMPTY_LISTS:-no}" = yes ] || touch "$work/lists"
  status=0
  PATH="$work/bin:$PATH" FAKE_APT_PLAN=$work/plan FAKE_APT_CALLS=$work/calls \
    FAKE_APT_LISTS=$work/lists \
    KESTRUM_APT_LOCK_WAIT=$wait KESTRUM_APT_RETRY_INTERVAL=0 \
    bash "$script" build >"$work/out" 2>"$work/err" || status=$?
  case_name=$name
}

expect() {
  if [ "$1" != "$2" ]; then
    echo "FAILED: $case_name: $3"
    echo "--- expected:"; printf '%s\n' "$2"
    echo "--- got:"; printf '%s\n' "$1"
    echo "--- standard error:"; cat "$work/err"
    failures=$((failures + 1))
  fi
}

install="install"
retrying="install-deps: the package manager is in use by another program; trying again in 0 s"
lock_lines="E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)
E: Unable to lock directory /var/lib/apt/lists/"

run "a lock held for two tries" 600 lock lock ok
expect "$status" 0 "exit status"
expect "$(sed 's/Timeout=[0-9]*/Timeout=T/' "$work/calls")" "apt-get -o DPkg::Lock::Timeout=T $install
apt-get -o DPkg::Lock::Timeout=T $install
apt-get -o DPkg::Lock::Timeout=T $install" "apt-get calls"
expect "$(cat "$work/err")" "$lock_lines
$retrying
$lock_lines
$retrying" "standard error"

run "a lock that stays held" 1 lock
expect "$status" 1 "exit status"
expect "$(tail -n 1 "$work/err")" "install-deps: the package manager was still in use by another program after 1 s (see above); try again when it has finished, or set KESTRUM_APT_LOCK_WAIT to wait longer" "last line of standard error"
expect "$(grep -c -v -- "$install" "$work/calls")" 0 "no call but the install"

run "another failure, then an update" 600 broken ok ok
expect "$status" 0 "exit status"
expect "$(sed 's/Timeout=[0-9]*/Timeout=T/' "$work/calls")" "apt-get -o DPkg::Lock::Timeout=T $install
apt-get -o DPkg::Lock::Timeout=T update
apt-get -o DPkg::Lock::Timeout=T $install" "apt-get calls"
expect "$(cat "$work/err")" "E: Unable to locate package cmake" "standard error"

EMPTY_LISTS=yes run "empty package lists" 600 ok
expect "$status" 0 "exit status"
expect "$(sed 's/Timeout=[0-9]*/Timeout=T/' "$work/calls")" "apt-get -o DPkg::Lock::Timeout=T update
apt-get -o DPkg::Lock::Timeout=T $install" "apt-get calls"
expect "$(cat "$work/err")" "" "standard error"

[ "$failures" -eq 0 ] && echo "install-deps: all cases passed"
exit $((failures > 0))
