#!/usr/bin/env bash
# Installs the Debian packages that a build needs, when they are missing.
#   scripts/install-deps.sh build     the tool, the library and their tests
#   scripts/install-deps.sh windows   also the cross compiler for 64-bit Windows and Wine
#   scripts/install-deps.sh windows-x86  also the cross compiler for 32-bit Windows
#   scripts/install-deps.sh wine-x86  also Wine and qemu-user-static, which runs a 32-bit Wine
#                                     (scripts/test-windows.sh x86 fetches that Wine itself)
#   scripts/install-deps.sh fuzz      also clang with libFuzzer
#   scripts/install-deps.sh valgrind  also valgrind
#   scripts/install-deps.sh package   also what makes the Debian packages (debhelper, build-essential,
#                                     bash-completion for dh_bash-completion)
#   scripts/install-deps.sh package-check
#                                     also what checks them (lintian, man)
#   scripts/install-deps.sh crash     also what the power-loss test needs: nbdkit and its plugin
#                                     header, nbdfuse, FUSE, and the tools of ext4, xfs and btrfs
# On a machine whose package lists are empty, or do not know a package yet, it updates them first.
# While another program uses the package manager (an automatic update on a new machine, say), it
# waits and tries again, for at most KESTRUM_APT_LOCK_WAIT seconds (default 600), then gives up
# with a message that says so.
set -euo pipefail

packages=(cmake make g++ pkg-config libpugixml-dev libexpat1-dev libxxhash-dev libacl1-dev
          libattr1-dev nlohmann-json3-dev libgtest-dev libbenchmark-dev python3-cram)
for group in "$@"; do
  case "$group" in
    build) ;;
    windows) packages+=(g++-mingw-w64-x86-64 wine64 wine dpkg-dev) ;;
    windows-x86) packages+=(g++-mingw-w64-i686 dpkg-dev) ;;
    wine-x86) packages+=(wine64 wine qemu-user-static) ;;
    fuzz) packages+=(clang libclang-rt-dev) ;;
    valgrind) packages+=(valgrind) ;;
    package) packages+=(build-essential dpkg-dev debhelper bash-completion) ;;
    package-check) packages+=(lintian man-db) ;;
    crash) packages+=(gcc nbdkit nbdkit-plugin-dev libnbd-bin fuse3 util-linux e2fsprogs xfsprogs
                      btrfs-progs) ;;
    *) echo "unknown package group: $group" >&2; exit 2 ;;
  esac
done

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

lock_wait=${KESTRUM_APT_LOCK_WAIT:-600}
retry_interval=${KESTRUM_APT_RETRY_INTERVAL:-5}
sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
export DEBIAN_FRONTEND=noninteractive

# Runs apt-get. apt waits by itself for the lock of dpkg, but not for that of its package lists,
# so a run that failed only because another program held a lock is tried again until the time is
# up; then the script ends.
apt_get() {
  local deadline=$((SECONDS + lock_wait)) errors status
  errors=$(mktemp)
  while true; do
    status=0
    $sudo apt-get -o DPkg::Lock::Timeout=$((deadline > SECONDS ? deadline - SECONDS : 0)) "$@" \
      2>"$errors" || status=$?
    cat "$errors" >&2
    if [ "$status" -eq 0 ] || ! grep -q -i -e 'could not get lock' -e 'unable to lock' \
      -e 'unable to acquire the dpkg frontend lock' "$errors"; then
      break
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "install-deps: the package manager was still in use by another program after" \
        "${lock_wait} s (see above); try again when it has finished, or set" \
        "KESTRUM_APT_LOCK_WAIT to wait longer" >&2
      exit 1
    fi
    echo "install-deps: the package manager is in use by another program; trying again in" \
      "${retry_interval} s" >&2
    sleep "$retry_interval"
  done
  rm -f "$errors"
  return "$status"
}

# When the lists do not know a package yet (a new machine's are empty), they are fetched first, so
# that no "Unable to locate package" shows on the way. A simulated install tells, by exact names.
lists_know_all() {
  apt-get -s install --no-install-recommends "${missing[@]}" >/dev/null 2>&1
}

echo "Installing: ${missing[*]}"
lists_know_all || apt_get update
if ! apt_get install -y --no-install-recommends "${missing[@]}"; then
  apt_get update
  apt_get install -y --no-install-recommends "${missing[@]}"
fi
