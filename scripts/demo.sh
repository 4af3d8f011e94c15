#!/usr/bin/env bash
# Builds kestrum and kestrum-store and installs a driver on a demo machine under build/demo: a
# master store with two drivers, a registry pointing at it, and an import of
# examples/acme34-dmm.xml, which replaces the older acme34 driver and leaves backup 1, the store as
# it was. Shows the log and the module as the master store holds it.
#   scripts/demo.sh                    builds into build/, then makes build/demo
#   scripts/demo.sh --machine FOLDER   makes FOLDER/demo with the programs FOLDER holds, no build
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = --machine ]; then
  build=$(cd "$2" && pwd)
else
  scripts/install-deps.sh build
  cmake --preset default >/dev/null
  cmake --build --preset default -j "$(nproc)" --target kestrum kestrum-store
  build=$PWD/build
fi

demo=$build/demo
rm -rf "$demo"
scripts/lay-station.sh "$demo"
cp examples/acme34-dmm.xml "$demo/work/"

echo "=== kestrum acme34-dmm.xml  (in $demo/work)"
cd "$demo/work"
status=0
IVI_REGISTRY_ROOT=$demo/registry IVI_DRIVE_ROOT=$demo/drives ../../kestrum acme34-dmm.xml 2>/dev/null </dev/null || status=$?
echo "=== log.txt"
cat log.txt
echo "=== the module in the master store ($demo/drives/c/IVI/IviConfigurationStore.xml)"
sed -n '/<SoftwareModule name="acme34"/,/<\/SoftwareModule>/p' "$demo/drives/c/IVI/IviConfigurationStore.xml"
echo "=== backups"
ls "$demo/drives/c/IVI/ternix"
echo "=== exit status $status"
exit "$status"
