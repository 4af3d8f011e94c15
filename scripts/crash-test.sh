#!/usr/bin/env bash
# Power-loss test: records every write and flush that one run of kestrum or kestrum-store makes
# on a real file system, then builds each disk a power cut could leave behind, mounts it (the
# file system's own recovery runs) and checks that nothing of the station was lost.
#
#   scripts/crash-test.sh                  ext4, xfs and btrfs, every operation, a bounded sample
#   scripts/crash-test.sh --full           ext4 (default and data=writeback), xfs and btrfs,
#                                          with many more states
#   scripts/crash-test.sh --self-test      first shows that the test fails with each kind of
#                                          flush left out, then runs as without the option
#   options: --fs "ext4 ext4-writeback xfs btrfs"
#            --ops "import remove restore prune first-import restore-lost import-after-cut"
#            --samples N (cut states per file system and operation)  --seed N
#            --leave-out KINDS   the recorded run skips these flushes (comma-separated):
#                                file-data (a saved file's data), folder-entries (a folder's
#                                names after a rename, a link or a removal), backup-copy (the
#                                data of a backup copied by kestrum or kestrum-store)
#            --said-only         only the states a cut after the program's end leaves
#
# Operations: an import, a removal, `kestrum-store restore 1 --yes` and `kestrum-store prune
# --keep 1` on a station with a master store, two backups in ternix and source stores; the first
# import on a new station, whose master has no ternix folder yet; restore-lost, `kestrum-store
# restore 1 --yes` on the station whose master is gone, which makes it anew through a side file
# and a rename that never replaces; and import-after-cut, the import again on a disk as a cut
# during the import left it (the master as it was, and a temporary file of the run where a cut
# left one), the file system's recovery included in what is recorded.
#
# How: the station is laid on a file system in an image file; only the operation is recorded. It
# runs on that file system mounted from a disk that nbdkit serves through tests/crash/
# write_recorder.c (a private copy of the image that logs each write with its data and each
# flush), reached through nbdfuse and a loop device. As soon as the program ends, the script tells
# the recorder what it said (its exit status and last line: DONE, "Restored ...", "Removed
# backup ..."), which the recorder marks in the log; nothing after the mark is recorded, so the
# unmount is not part of the run. tests/crash/crash_states.cpp builds from the image and the log
# each state: at every flush, and between two flushes a sample (chosen by the seed alone) of
# subsets of the writes not yet flushed, applied in any order, the last one torn between two of
# its sectors (every disk here has 4096-byte sectors, each written whole or not at all). Each
# state is loop-mounted read-write and checked:
#   - a state that a cut after the program's end can leave (every write flushed by then, and any
#     of those not yet flushed) holds the station as the run left it: the master and every
#     backup byte for byte, no backup that a prune removed;
#   - the master loads through the library (kestrum-store list) and holds, byte for byte, the
#     content before the run or the content after it (a lost master may still be lost);
#   - every backup that existed before is there, byte for byte (a prune may have removed the
#     ones it was told to, no other);
#   - every new backup holds the master's content before the run, whole, and where the master
#     holds the new content, the run's own backup is there;
#   - a next run (an import of another driver, after a restore where the master is still lost)
#     succeeds, and leaves no temporary or partial file of the cut behind.
# A state that breaks a check fails the script, with one line saying why; its image (of the first
# three per file system and operation) is kept in build/crash-test/failed/, to be mounted and read
# (`mount -o loop IMAGE DIR`).
#
# The programs and the library skip the flushes that KESTRUM_TEST_LEAVE_OUT_FLUSH names (the
# kinds of --leave-out), a hook for this test alone (host/posix/flush_omission.cpp). --self-test
# runs the import and restore-lost with each kind left out, on one file system after another
# (only the states after the program's end), until such a state breaks a check, and prints that
# state's line; a kind that no file system shows fails the self-test.
#
# Needs root, loop devices, FUSE and the file systems in the kernel: where any is missing, the
# script says so and fails.
set -euo pipefail
shopt -s nullglob
cd "$(dirname "$0")/.."
repo=$PWD

filesystems="ext4 xfs btrfs"
operations="import remove restore prune first-import restore-lost import-after-cut"
samples=30
seed=1
leave_out=""
self_test=false
said_only=""
while [ $# -gt 0 ]; do
  case "$1" in
    --full) filesystems="ext4 ext4-writeback xfs btrfs"; samples=250 ;;
    --fs) filesystems=$2; shift ;;
    --ops) operations=$2; shift ;;
    --samples) samples=$2; shift ;;
    --seed) seed=$2; shift ;;
    --leave-out) leave_out=$2; shift ;;
    --said-only) said_only=said ;;
    --self-test) self_test=true ;;
    *) echo "usage: scripts/crash-test.sh [--full] [--fs LIST] [--ops LIST] [--samples N]" \
         "[--seed N] [--leave-out KINDS] [--said-only] [--self-test]" >&2; exit 2 ;;
  esac
  shift
done
case "$samples$seed" in
  *[!0-9]*|"") echo "crash-test: --samples and --seed take a number" >&2; exit 2 ;;
esac
for kind in ${leave_out//,/ }; do
  case "$kind" in file-data|folder-entries|backup-copy) ;;
    *) echo "crash-test: --leave-out takes file-data, folder-entries, backup-copy" >&2; exit 2 ;;
  esac
done

# The self-test: with each flush left out in turn, the test must fail on some file system, at a
# state after the program's end (what broke another check there is no evidence of the flush).
# Then the test itself, which passes.
if $self_test; then
  self_test_out=$repo/build/crash-test/self-test.out
  mkdir -p "$repo/build/crash-test"
  for kind in file-data folder-entries backup-copy; do
    echo "=== power-loss self-test: every flush of $kind left out"
    shown=false
    for fs in $filesystems; do
      if "$0" --fs "$fs" --ops "import restore-lost" --said-only --leave-out "$kind" \
        >"$self_test_out" 2>&1; then
        : # this file system does not show it
      elif grep -m1 '^FAILED [^ ]* [^ ]* [^ ]*: after the run said ' "$self_test_out"; then
        shown=true
      elif ! grep -q '^FAILED ' "$self_test_out"; then
        # Not run, or not to the end: no evidence either way.
        tail -n 5 "$self_test_out" >&2
        exit 1
      fi
      rm -f "$self_test_out"
      $shown && break
    done
    $shown ||
      { echo "crash-test: with $kind left out no state after the end broke a check" >&2; exit 1; }
  done
  echo "=== power-loss test: no flush left out"
  exec "$0" --fs "$filesystems" --ops "$operations" --samples "$samples" --seed "$seed"
fi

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
  case "$op" in import|remove|restore|prune|first-import|restore-lost) ;;
    import-after-cut)
      case " $operations " in *" import "*" import-after-cut "*) ;;
        *) echo "crash-test: import-after-cut needs import before it" >&2; exit 2 ;; esac ;;
    *) echo "crash-test: unknown operation $op" >&2; exit 2 ;; esac
done

cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target kestrum kestrum-store IviConfigServerCAPI >/dev/null
top=$repo/build/crash-test
tools=$top/tools
mkdir -p "$tools"
cc -std=c11 -O2 -Wall -Wextra -Werror -fPIC -shared -pthread -o "$tools/write_recorder.so" \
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
  scripts/lay-station.sh "$mnt"
  mkdir -p "$mnt/drives/c/IVI/ternix"
  cp examples/acme34-dmm.xml examples/nova-scope.xml "$mnt/work/"
  # Two runs make two backups, and leave a master that the library itself has saved.
  station "$repo/build/kestrum" nova-scope.xml >/dev/null 2>&1 &&
    station "$repo/build/kestrum" remove nova2000 >/dev/null 2>&1 ||
    { echo "crash-test: the runs that lay the station failed" >&2; exit 1; }
  rm "$mnt/work/log.txt"
}

# The recorded run, with the flushes of --leave-out left out.
run_operation() {
  local leave=()
  [ -z "$leave_out" ] || leave=(env "KESTRUM_TEST_LEAVE_OUT_FLUSH=$leave_out")
  case "$1" in
    import|first-import|import-after-cut)
      station "${leave[@]}" "$repo/build/kestrum" acme34-dmm.xml ;;
    remove) station "${leave[@]}" "$repo/build/kestrum" remove volta6 ;;
    restore|restore-lost) station "${leave[@]}" "$repo/build/kestrum-store" restore 1 --yes ;;
    prune) station "${leave[@]}" "$repo/build/kestrum-store" prune --keep 1 ;;
  esac
}

# What a station holds that the checks compare: the master (where there is one) and each backup,
# copied to $1.
save_station() {
  mkdir -p "$1/backups"
  local master=$mnt/drives/c/IVI/IviConfigurationStore.xml
  if [ -e "$master" ]; then cp "$master" "$1/master"; fi
  find "$mnt/drives/c/IVI" -path '*/ternix/*.bak' -exec cp {} "$1/backups/" \;
}

failures=0
reason=""
images_kept=3 # of the states that broke a check, per file system and operation

# A state that a cut after the program's end can leave holds the station as the run left it: the
# master and every backup byte for byte, no backup that the run removed. Sets reason when not.
check_said_state() {
  local after=$1 ivi=$mnt/drives/c/IVI backup name
  local master=$ivi/IviConfigurationStore.xml
  if [ ! -f "$master" ]; then reason="the master store is gone"; return; fi
  if ! cmp -s "$master" "$after/master"; then
    if [ -f "$before/master" ] && cmp -s "$master" "$before/master"; then
      reason="the master store holds the content before the run"
    else
      reason="the master store does not hold the content the run gave it"
    fi
    return
  fi
  for backup in "$after/backups/"*.bak; do
    name=$(basename "$backup")
    [ -e "$ivi/ternix/$name" ] || { reason="backup $name is gone"; return; }
    cmp -s "$backup" "$ivi/ternix/$name" ||
      { reason="backup $name does not hold what the run left in it"; return; }
  done
  for backup in "$ivi/ternix/"*.bak; do
    name=$(basename "$backup")
    [ -e "$after/backups/$name" ] ||
      { reason="backup $name, which the run removed, is back"; return; }
  done
}

# Checks the state mounted at $mnt against the station before ($1) and after ($2) the run; sets
# reason to the first broken check, and holds to the master's content: old or new. $4 "said":
# the program had ended when the cut came.
check_state() {
  local before=$1 after=$2 op=$3 when=$4 ivi=$mnt/drives/c/IVI master name
  master=$ivi/IviConfigurationStore.xml
  holds=""
  if [ "$when" = said ]; then
    check_said_state "$after"
    if [ -n "$reason" ]; then reason="after the run said \"$said\": $reason"; return; fi
  fi
  if [ ! -f "$master" ] && [ ! -f "$before/master" ]; then
    # A lost master that the run makes anew: still lost is the content before the run.
    holds=old; old_states=$((old_states + 1))
  else
    if [ ! -f "$master" ]; then reason="the master store is gone"; return; fi
    if ! station "$repo/build/kestrum-store" list >/dev/null 2>"$work/list.err"; then
      reason="the master store does not load: $(tr -s '\n' ' ' <"$work/list.err" | sed 's/ *$//')"
      return
    fi
    if [ -f "$before/master" ] && cmp -s "$master" "$before/master"; then
      holds=old; old_states=$((old_states + 1))
    elif cmp -s "$master" "$after/master"; then holds=new; new_states=$((new_states + 1))
    else reason="the master store holds neither the content before the run nor after it"; return
    fi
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
    if [ ! -f "$before/master" ] || ! cmp -s "$backup" "$before/master"; then
      reason="the new backup $name does not hold the master as it was"; return
    fi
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
  # The next run: the engineer's next import, after a restore that brings a lost master back.
  if [ ! -f "$master" ] &&
    ! station "$repo/build/kestrum-store" restore 1 --yes >"$work/next.out" 2>&1; then
    reason="the next restore fails: $(tail -n1 "$work/next.out")"
    return
  fi
  if ! station "$repo/build/kestrum" nova-scope.xml >"$work/next.out" 2>&1; then
    reason="the next run fails: $(grep -m1 -i 'error' "$work/next.out" || tail -n1 "$work/next.out")"
    return
  fi
  local left
  left=$(find "$ivi" -maxdepth 2 -type f \( -name '.*' -o -name '*.pruning-*' \) -printf '%P ')
  [ -z "$left" ] || { reason="the next run leaves files of the cut behind: $left"; return; }
}

# Lays the station on a new file system of the kind $1 in $2/base.img, with its variants: base-
# new.img (no ternix folder yet) and base-lost.img (the master gone); saves what each holds.
lay_images() {
  local fs=$1 fs_dir=$2 kind=${1%-writeback}
  local base=$fs_dir/base.img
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
  cp --sparse=always "$base" "$fs_dir/base-new.img"
  attach_and_mount "$fs_dir/base-new.img" "$fs"
  rm -r "$mnt/drives/c/IVI/ternix"
  save_station "$fs_dir/before-new"
  unmount_and_detach
  cp --sparse=always "$base" "$fs_dir/base-lost.img"
  attach_and_mount "$fs_dir/base-lost.img" "$fs"
  rm "$mnt/drives/c/IVI/IviConfigurationStore.xml"
  save_station "$fs_dir/before-lost"
  unmount_and_detach
  forget_btrfs_devices "$fs"
}

# btrfs forgets the device of a state, whose copies have the same file system id.
forget_btrfs_devices() {
  if [ "${1%-writeback}" = btrfs ]; then btrfs device scan --forget >/dev/null 2>&1 || true; fi
}

# Records the run of operation $1 on a disk that starts as the image $2, into $3: the log of its
# writes and flushes, what it printed, what the station holds after it. The log stops where the
# program ended, with what it said (kept in said).
record_run() {
  local op=$1 op_base=$2 run_dir=$3 log=$3/writes.log status=0
  rm -f "$run_dir/mark" "$run_dir/mark.recorded"
  # The recorded disk: nbdkit serves a private copy of the image and logs each write and flush.
  nbdfuse "$work/fuse/disk" --command nbdkit -s "$tools/write_recorder.so" \
    base="$op_base" log="$log" mark="$run_dir/mark" &
  nbdfuse_pid=$!
  for _ in $(seq 100); do [ -e "$work/fuse/disk" ] && break; sleep 0.1; done
  [ -e "$work/fuse/disk" ] || { echo "crash-test: nbdfuse did not start" >&2; exit 1; }
  attach_and_mount "$work/fuse/disk" "$fs" --direct-io=on
  # The journal commits only when a flush asks for it, never by its timer: no commit that comes
  # by chance while the program runs, however slowly, hides a flush it left out.
  case "${fs%-writeback}" in
    ext4|btrfs) mount -o remount,commit=600 "$mnt" ;;
  esac
  run_operation "$op" >"$run_dir/run.out" 2>&1 || status=$?
  said="exit status $status, last line: $(grep -v '^[[:space:]]*$' "$run_dir/run.out" | tail -n1)"
  printf '%s' "$said" >"$run_dir/mark.new"
  mv "$run_dir/mark.new" "$run_dir/mark"
  for _ in $(seq 6000); do [ -e "$run_dir/mark.recorded" ] && break; sleep 0.01; done
  [ -e "$run_dir/mark.recorded" ] ||
    { echo "crash-test: the recorder did not mark the program's end" >&2; exit 1; }
  if [ "$status" -ne 0 ]; then
    echo "crash-test: $fs $op: the recorded run itself failed:" >&2
    cat "$run_dir/run.out" >&2
    exit 1
  fi
  save_station "$run_dir/after"
  unmount_and_detach
  fusermount3 -u "$work/fuse"
  wait "$nbdfuse_pid"
  nbdfuse_pid=""
}

# The run after a cut: the state of the import that import_cut names, where a cut left the master
# as it was and, where one did, a temporary file of the run. Makes $1/base-after-cut.img and what
# it holds, $1/before-after-cut.
lay_state_after_cut() {
  local fs_dir=$1
  [ -n "$import_cut" ] ||
    { echo "crash-test: $fs: no state of the import to run again on" >&2; exit 1; }
  "$tools/crash_states" build "$fs_dir/import/writes.log" "$fs_dir/base.img" \
    "$fs_dir/base-after-cut.img" "$import_cut" >/dev/null
  # Read from a copy: the recorded run finds the disk as the cut left it, recovery still to come.
  cp --sparse=always "$fs_dir/base-after-cut.img" "$work/copy.img"
  attach_and_mount "$work/copy.img" "$fs"
  save_station "$fs_dir/before-after-cut"
  unmount_and_detach
  rm "$work/copy.img"
  forget_btrfs_devices "$fs"
}

summary=()
for fs in $filesystems; do
  fs_dir=$work/$fs
  mkdir -p "$fs_dir"
  lay_images "$fs" "$fs_dir"
  import_cut=""
  import_cut_littered=false

  for op in $operations; do
    started=$SECONDS
    run_dir=$fs_dir/$op
    mkdir -p "$run_dir"
    log=$run_dir/writes.log
    case "$op" in
      first-import) variant=-new ;;
      restore-lost) variant=-lost ;;
      import-after-cut) variant=-after-cut; lay_state_after_cut "$fs_dir" ;;
      *) variant="" ;;
    esac
    op_base=$fs_dir/base$variant.img
    before=$fs_dir/before$variant
    record_run "$op" "$op_base" "$run_dir"
    if [ "$op" != prune ] && cmp -s "$before/master" "$run_dir/after/master"; then
      echo "crash-test: $fs $op: the recorded run left the master as it was" >&2
      exit 1
    fi
    if [ "$op" = prune ] && [ -e "$run_dir/after/backups/IviConfigurationStore-1.bak" ]; then
      echo "crash-test: $fs prune: the recorded run removed no backup" >&2
      exit 1
    fi

    "$tools/crash_states" plan "$log" "$seed" "$samples" $said_only >"$run_dir/states"
    states=0
    broken=0
    old_states=0
    new_states=0
    said_states=0
    littered_states=0
    while read -r state when <&3; do
      states=$((states + 1))
      [ "$when" = said ] && said_states=$((said_states + 1))
      image=$run_dir/state.img
      description=$("$tools/crash_states" build "$log" "$op_base" "$image" "$state")
      reason=""
      littered_before=$littered_states
      if ! attach_and_mount "$image" "$fs" 2>"$work/mount.err"; then
        reason="the file system does not mount: $(head -n1 "$work/mount.err")"
        [ -n "$loop" ] && losetup -d "$loop"
        loop=""
      else
        check_state "$before" "$run_dir/after" "$op" "$when"
        unmount_and_detach
      fi
      forget_btrfs_devices "$fs"
      # The import runs again after a cut that left the master as it was, a temporary file of
      # the run if any did.
      if [ "$op" = import ] && [ -z "$reason" ] && [ "$when" = during ] && [ "$holds" = old ] &&
        { [ -z "$import_cut" ] || { [ "$littered_states" -gt "$littered_before" ] &&
          [ "$import_cut_littered" = false ]; }; }; then
        import_cut=$state
        import_cut_littered=false
        [ "$littered_states" -gt "$littered_before" ] && import_cut_littered=true
      fi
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
    line=$(printf '%-14s %-16s %-30s %4d states (%d after the end; old master %d, new %d; temporary files %d): %d broke a check, %d s' \
      "$fs" "$op" "$("$tools/crash_states" count "$log")" "$states" "$said_states" "$old_states" \
      "$new_states" "$littered_states" "$broken" $((SECONDS - started)))
    summary+=("$line")
    echo "$line"
  done
done

echo "=== power-loss test: file system, operation, what was recorded, states replayed (those after"
echo "    the program's end; by the master they hold, and those with temporary files of the cut),"
echo "    states that broke a check, time"
printf '%s\n' "${summary[@]}"
if [ "$failures" -ne 0 ]; then
  echo "crash-test: $failures states broke a check (images in build/crash-test/failed/)" >&2
  exit 1
fi
echo "crash-test: every state passed"
