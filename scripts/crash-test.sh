#!/usr/bin/env bash
# Power-loss test: records every write and flush that one run of kestrum or kestrum-store makes
# on a real file system, then builds each disk a power cut could leave behind, mounts it (the
# file system's own recovery runs) and checks that nothing of the station was lost.
#
#   scripts/crash-test.sh                  ext4 and xfs, every operation, a bounded sample
#   scripts/crash-test.sh --full           ext4 (default and data=writeback), xfs and btrfs,
#                                          with many more states
#   options: --fs "ext4 ext4-writeback xfs btrfs"
#            --ops "import remove restore prune first-import"
#            --samples N (cut states per file system and operation)  --seed N
#
# Operations: an import, a removal, `kestrum-store restore 1 --yes` and `kestrum-store prune
# --keep 1` on a station with a master store, two backups in ternix and source stores; and the
# first import on a new station, whose master has no ternix folder yet.
#
# How: the station is laid on a file system in an image file; only the operation is recorded. It
# runs on that file system mounted from a disk that nbdkit serves through tests/crash/
# write_recorder.c (a private copy of the image that logs each write with its data and each
# flush), reached through nbdfuse and a loop device. tests/crash/crash_states.cpp builds from the
# image and the log each state: at every flush, and between two flushes a sample (chosen by the
# seed alone) of subsets of the writes not yet flushed, applied in any order, the last one torn
# between two of its sectors (every disk here has 4096-byte sectors, each written whole or not at
# all). Each state is loop-mounted read-write and checked:
#   - the master loads through the library (kestrum-store list) and holds, byte for byte, the
#     content before the run or the content after it;
#   - every backup that existed before is there, byte for byte (a prune may have removed the
#     ones it was told to, no other);
#   - every new backup holds the master's content before the run, whole, and where the master
#     holds the new content, the run's own backup is there;
#   - a next run (an import of another driver) succeeds, and leaves no temporary or partial
#     file of the cut behind.
# A state that breaks a check fails the script, with one line saying why; its image (of the first
# three per file system and operation) is kept in build/crash-test/failed/, to be mounted and read
# (`mount -o loop IMAGE DIR`).
#
# Needs root, loop devices, FUSE and the file systems in the kernel: where any is missing, the
# script says so and fails.
set -euo pipefail
shopt -s nullglob
cd "$(dirname "$0")/.."
repo=$PWD

filesystems="ext4 xfs"
operations="import remove restore prune first-import"
samples=30
seed=1
while [ $# -gt 0 ]; do
  case "$1" in
    --full) filesystems="ext4 ext4-writeback xfs btrfs"; samples=250 ;;
    --fs) filesystems=$2; shift ;;
    --ops) operations=$2; shift ;;
    --samples) samples=$2; shift ;;
    --seed) seed=$2; shift ;;
    *) echo "usage: scripts/crash-test.sh [--full] [--fs LIST] [--ops LIST] [--samples N]" \
         "[--seed N]" >&2; exit 2 ;;
  esac
  shift
done
case "$samples$seed" in
  *[!0-9]*|"") echo "crash-test: --samples and --seed take a number" >&2; exit 2 ;;
esac

cannot_run() {
  echo "crash-test: cannot run here: $*; the power-loss test was NOT run" >&2
  exit 1
}

[ "$(id -u)" -eq 0 ] || cannot_run "it needs root (to mount file systems and loop devices)"
[ -c /dev/fuse ] || cannot_run "there is no FUSE device /dev/fuse"
[ -e /dev/loop-control ] || cannot_run "there is no loop device support (/dev/loop-control)"

scripts/install-deps.sh build crash
losetup -f >/dev/null 2>&1 || cannot_run "no loop device can be had (losetup -f fails)"
for fs in $filesystems; do
  kind=${fs%-writeback}
  case "$kind" in ext4|xfs|btrfs) ;; *) echo "crash-test: unknown file system $fs" >&2; exit 2 ;; esac
  grep -qw "$kind" /proc/filesystems || modprobe "$kind" 2>/dev/null ||
    cannot_run "the kernel has no $kind file system"
done
for op in $operations; do
  case "$op" in import|remove|restore|prune|first-import) ;;
    *) echo "crash-test: unknown operation $op" >&2; exit 2 ;; esac
done

cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target kestrum kestrum-store IviConfigServerCAPI >/dev/null
top=$repo/build/crash-test
tools=$top/tools
mkdir -p "$tools"
cc -std=c11 -O2 -Wall -Wextra -Werror -fPIC -shared -o "$tools/write_recorder.so" \
  tests/crash/write_recorder.c
c++ -std=c++20 -O2 -Wall -Wextra -Werror -o "$tools/crash_states" tests/crash/crash_states.cpp

work=$top/work
# What a run that was stopped left mounted goes first, so that nothing below is removed through it.
if [ -d "$work" ]; then
  mountpoint -q "$work/mnt" && umount "$work/mnt"
  mountpoint -q "$work/fuse" && fusermount3 -u "$work/fuse"
  mountpoint -q "$work" && umount "$work"
fi
rm -rf --one-file-system "$work" "$top/failed"
# The images, the logs and the copies of the stations live in memory: the mounts and flushes of
# hundreds of states then never wait for the machine's own disk.
mkdir -p "$work" "$top/failed"
mount -t tmpfs -o size=4g,mode=0700 kestrum-crash-test "$work"
mkdir -p "$work/mnt" "$work/fuse"
mnt=$work/mnt

loop=""
nbdfuse_pid=""
cleanup() {
  mountpoint -q "$mnt" && umount "$mnt"
  [ -n "$loop" ] && losetup -d "$loop" 2>/dev/null
  if [ -n "$nbdfuse_pid" ]; then
    fusermount3 -u "$work/fuse" 2>/dev/null || true
    wait "$nbdfuse_pid" 2>/dev/null || true
  fi
  loop=""
  nbdfuse_pid=""
}
trap 'cleanup; mountpoint -q "$work" && umount "$work"' EXIT

mount_options() {
  case "$1" in
    ext4-writeback) echo "-o data=writeback" ;;
    xfs) echo "-o nouuid" ;;
    *) echo "" ;;
  esac
}

# Every disk has 4096-byte sectors, the unit that a cut never splits (tests/crash/crash_states.cpp).
attach() { # image [losetup options]
  local image=$1; shift
  loop=$(losetup -f --show --sector-size 4096 "$@" "$image")
}

attach_and_mount() { # image fs [losetup options]
  local image=$1 fs=$2; shift 2
  attach "$image" "$@"
  # shellcheck disable=SC2046
  mount -t "${fs%-writeback}" $(mount_options "$fs") "$loop" "$mnt"
}

unmount_and_detach() {
  umount "$mnt"
  losetup -d "$loop"
  loop=""
}

# The tools run as on a station: the registry and the drives under the mount point, the current
# folder the work folder there.
station() { # program args...
  (cd "$mnt/work" && IVI_REGISTRY_ROOT=$mnt/registry IVI_DRIVE_ROOT=$mnt/drives "$@" </dev/null)
}

lay_station() {
  mkdir -p "$mnt/registry/HKEY_LOCAL_MACHINE/SOFTWARE/IVI/ConfigurationServer" \
    "$mnt/drives/c/IVI/ternix" "$mnt/work"
  printf '%s' 'C:\IVI\IviConfigurationStore.xml' \
    >"$mnt/registry/HKEY_LOCAL_MACHINE/SOFTWARE/IVI/ConfigurationServer/MasterStore"
  cp examples/demo-master-store.xml "$mnt/drives/c/IVI/IviConfigurationStore.xml"
  cp examples/acme34-dmm.xml examples/nova-scope.xml "$mnt/work/"
  # Two runs make two backups, and leave a master that the library itself has saved.
  station "$repo/build/kestrum" nova-scope.xml >/dev/null 2>&1 &&
    station "$repo/build/kestrum" remove nova2000 >/dev/null 2>&1 ||
    { echo "crash-test: the runs that lay the station failed" >&2; exit 1; }
  rm "$mnt/work/log.txt"
}

run_operation() {
  case "$1" in
    import|first-import) station "$repo/build/kestrum" acme34-dmm.xml ;;
    remove) station "$repo/build/kestrum" remove volta6 ;;
    restore) station "$repo/build/kestrum-store" restore 1 --yes ;;
    prune) station "$repo/build/kestrum-store" prune --keep 1 ;;
  esac
}

# What a station holds that the checks compare: the master and each backup, copied to $1.
save_station() {
  mkdir -p "$1"
  cp "$mnt/drives/c/IVI/IviConfigurationStore.xml" "$1/master"
  mkdir -p "$1/backups"
  find "$mnt/drives/c/IVI" -path '*/ternix/*.bak' -exec cp {} "$1/backups/" \;
}

failures=0
reason=""
images_kept=3 # of the states that broke a check, per file system and operation

# Checks the state mounted at $mnt against the station before ($1) and after ($2) the run; sets
# reason to the first broken check.
check_state() {
  local before=$1 after=$2 op=$3 ivi=$mnt/drives/c/IVI master holds name
  master=$ivi/IviConfigurationStore.xml
  if [ ! -f "$master" ]; then reason="the master store is gone"; return; fi
  if ! station "$repo/build/kestrum-store" list >/dev/null 2>"$work/list.err"; then
    reason="the master store does not load: $(tr -s '\n' ' ' <"$work/list.err" | sed 's/ *$//')"
    return
  fi
  if cmp -s "$master" "$before/master"; then holds=old; old_states=$((old_states + 1))
  elif cmp -s "$master" "$after/master"; then holds=new; new_states=$((new_states + 1))
  else reason="the master store holds neither the content before the run nor after it"; return
  fi
  for backup in "$before/backups/"*.bak; do
    name=$(basename "$backup")
    if [ ! -e "$ivi/ternix/$name" ]; then
      # A prune removes the backups it was told to; no run removes any other.
      [ "$op" = prune ] && [ ! -e "$after/backups/$name" ] && continue
      reason="backup $name is gone"; return
    fi
    cmp -s "$backup" "$ivi/ternix/$name" || { reason="backup $name changed"; return; }
  done
  for backup in "$ivi/ternix/"*.bak; do
    name=$(basename "$backup")
    [ -e "$before/backups/$name" ] && continue
    cmp -s "$backup" "$before/master" ||
      { reason="the new backup $name does not hold the master as it was"; return; }
  done
  if [ "$holds" = new ]; then
    for backup in "$after/backups/"*.bak; do
      name=$(basename "$backup")
      [ -e "$before/backups/$name" ] || [ -e "$ivi/ternix/$name" ] ||
        { reason="the master holds the new content, but the run's backup $name is gone"; return; }
    done
  fi
  [ -z "$(find "$ivi" -maxdepth 2 -type f -name '.*' -printf x)" ] ||
    littered_states=$((littered_states + 1))
  if ! station "$repo/build/kestrum" nova-scope.xml >"$work/next.out" 2>&1; then
    reason="the next run fails: $(grep -m1 -i 'error' "$work/next.out" || tail -n1 "$work/next.out")"
    return
  fi
  local left
  left=$(find "$ivi" -maxdepth 2 -type f \( -name '.*' -o -name '*.pruning-*' \) -printf '%P ')
  [ -z "$left" ] || { reason="the next run leaves files of the cut behind: $left"; return; }
}

summary=()
for fs in $filesystems; do
  kind=${fs%-writeback}
  fs_dir=$work/$fs
  mkdir -p "$fs_dir"
  base=$fs_dir/base.img
  case "$kind" in
    ext4) truncate -s 64M "$base" ;;
    xfs) truncate -s 300M "$base" ;;
    btrfs) truncate -s 128M "$base" ;;
  esac
  attach "$base"
  case "$kind" in
    ext4) mkfs.ext4 -q -b 4096 -E nodiscard "$loop" ;;
    xfs) mkfs.xfs -q -K "$loop" ;;
    btrfs) mkfs.btrfs -q -K "$loop" >/dev/null ;;
  esac
  # shellcheck disable=SC2046
  mount -t "$kind" $(mount_options "$fs") "$loop" "$mnt"
  lay_station
  save_station "$fs_dir/before"
  unmount_and_detach
  # The new station: the same master, no backup folder yet.
  cp --sparse=always "$base" "$fs_dir/base-new.img"
  attach_and_mount "$fs_dir/base-new.img" "$fs"
  rm -r "$mnt/drives/c/IVI/ternix"
  save_station "$fs_dir/before-new"
  unmount_and_detach

  for op in $operations; do
    started=$SECONDS
    run_dir=$fs_dir/$op
    mkdir -p "$run_dir"
    log=$run_dir/writes.log
    op_base=$base
    before=$fs_dir/before
    if [ "$op" = first-import ]; then
      op_base=$fs_dir/base-new.img
      before=$fs_dir/before-new
    fi
    # The recorded disk: nbdkit serves a private copy of the image and logs each write and flush.
    nbdfuse "$work/fuse/disk" --command nbdkit -s "$tools/write_recorder.so" \
      base="$op_base" log="$log" &
    nbdfuse_pid=$!
    for _ in $(seq 100); do [ -e "$work/fuse/disk" ] && break; sleep 0.1; done
    [ -e "$work/fuse/disk" ] || { echo "crash-test: nbdfuse did not start" >&2; exit 1; }
    attach_and_mount "$work/fuse/disk" "$fs" --direct-io=on
    if ! run_operation "$op" >"$run_dir/run.out" 2>&1; then
      echo "crash-test: $fs $op: the recorded run itself failed:" >&2
      cat "$run_dir/run.out" >&2
      exit 1
    fi
    save_station "$run_dir/after"
    unmount_and_detach
    fusermount3 -u "$work/fuse"
    wait "$nbdfuse_pid"
    nbdfuse_pid=""
    if [ "$op" != prune ] && cmp -s "$before/master" "$run_dir/after/master"; then
      echo "crash-test: $fs $op: the recorded run left the master as it was" >&2
      exit 1
    fi
    if [ "$op" = prune ] && [ -e "$run_dir/after/backups/IviConfigurationStore-1.bak" ]; then
      echo "crash-test: $fs prune: the recorded run removed no backup" >&2
      exit 1
    fi

    "$tools/crash_states" plan "$log" "$seed" "$samples" >"$run_dir/states"
    states=0
    broken=0
    old_states=0
    new_states=0
    littered_states=0
    while read -r state <&3; do
      states=$((states + 1))
      image=$run_dir/state.img
      description=$("$tools/crash_states" build "$log" "$op_base" "$image" "$state")
      reason=""
      if ! attach_and_mount "$image" "$fs" 2>"$work/mount.err"; then
        reason="the file system does not mount: $(head -n1 "$work/mount.err")"
        [ -n "$loop" ] && losetup -d "$loop"
        loop=""
      else
        check_state "$before" "$run_dir/after" "$op"
        unmount_and_detach
      fi
      # btrfs forgets the device of the state, whose copies have the same file system id.
      if [ "$kind" = btrfs ]; then btrfs device scan --forget >/dev/null 2>&1 || true; fi
      if [ -n "$reason" ]; then
        broken=$((broken + 1))
        kept="not kept: the first $images_kept of this run are"
        if [ "$broken" -le "$images_kept" ]; then
          kept=build/crash-test/failed/$fs-$op-${state//:/-}.img
          # The state again as the cut left it, before the checks' next run changed it.
          "$tools/crash_states" build "$log" "$op_base" "$repo/$kept" "$state" >/dev/null
        fi
        echo "FAILED $fs $op $state: $reason ($description; image $kept)"
      fi
      rm -f "$image"
    done 3<"$run_dir/states"
    failures=$((failures + broken))
    line=$(printf '%-14s %-12s %-30s %4d states (old master %d, new %d; temporary files %d): %d broke a check, %d s' \
      "$fs" "$op" "$("$tools/crash_states" count "$log")" "$states" "$old_states" "$new_states" \
      "$littered_states" "$broken" $((SECONDS - started)))
    summary+=("$line")
    echo "$line"
  done
done

echo "=== power-loss test: file system, operation, what was recorded, states replayed (by the master"
echo "    they hold, and those with temporary files of the cut), states that broke a check, time"
printf '%s\n' "${summary[@]}"
if [ "$failures" -ne 0 ]; then
  echo "crash-test: $failures states broke a check (images in build/crash-test/failed/)" >&2
  exit 1
fi
echo "crash-test: every state passed"
