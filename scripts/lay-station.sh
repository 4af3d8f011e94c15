#!/usr/bin/env bash
# Lays out a station in a folder, as the programs' POSIX stand-ins of the Windows functions find
# one (docs/posix-platform.md):
#   scripts/lay-station.sh ROOT [MASTER]
#     ROOT/registry   the registry: HKEY_LOCAL_MACHINE\SOFTWARE\IVI\ConfigurationServer, value
#                     MasterStore = C:\IVI\IviConfigurationStore.xml   (IVI_REGISTRY_ROOT)
#     ROOT/drives     the drives: c/IVI/IviConfigurationStore.xml, a copy of MASTER (by default
#                     examples/demo-master-store.xml); no ternix folder yet (IVI_DRIVE_ROOT)
#     ROOT/work       the current folder of the runs, empty
# ROOT may exist; what the station needs is made in it, and a master already there is replaced.
# Then run a program there with
#   (cd ROOT/work && IVI_REGISTRY_ROOT=ROOT/registry IVI_DRIVE_ROOT=ROOT/drives kestrum ...)
set -euo pipefail
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: scripts/lay-station.sh ROOT [MASTER]" >&2
  exit 2
fi
root=$1
master=${2:-$(dirname "$0")/../examples/demo-master-store.xml}
key=$root/registry/HKEY_LOCAL_MACHINE/SOFTWARE/IVI/ConfigurationServer
mkdir -p "$key" "$root/drives/c/IVI" "$root/work"
printf '%s' 'C:\IVI\IviConfigurationStore.xml' >"$key/MasterStore"
cp "$master" "$root/drives/c/IVI/IviConfigurationStore.xml"
