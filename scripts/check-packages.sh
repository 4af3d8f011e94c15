#!/usr/bin/env bash
# Checks what a user installs, as the user meets it.
#
#   scripts/check-packages.sh [POSIX build folder, default build]
# without changing the machine (a stage of scripts/test.sh, after scripts/package.sh):
#   - `cmake --install` of the POSIX build into a temporary prefix: the files and where they land,
#     the tool run from there (no LD_LIBRARY_PATH) on a demo store to DONE, the man page, and a C
#     program built against the installed library with pkg-config and with find_package;
#   - the Debian packages in dist/: each one's files and dependencies, the binaries hardened and
#     stripped with their debug symbols apart, lintian --pedantic without an error or a warning,
#     and the tool unpacked and run;
#   - the Windows zip unpacked into a fresh folder (no DLL in it), its kestrum.exe run under Wine;
#   - dist/SHA256SUMS, for every file in dist/.
#
#   scripts/check-packages.sh --install-deb
# for a new machine, after `scripts/package.sh deb` (it installs and removes packages): the Debian
# packages' checks above, then the three packages installed together with apt: kestrum --version
# and --help answered without a log.txt, the man page with its example run as it is written, the
# docs and the example stores, a C program built against the installed library with pkg-config
# and with find_package; then the packages purged, leaving nothing of theirs behind.
set -euo pipefail
cd "$(dirname "$0")/.."

install_deb=false
if [ "${1:-}" = --install-deb ]; then
  install_deb=true
  shift
fi
build=${1:-build}
if $install_deb; then
  scripts/install-deps.sh build package package-check
else
  scripts/install-deps.sh build package package-check windows
fi
version=$(sed -n 's/^project(kestrum VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
package_version=$(dpkg-parsechangelog -S Version)
architecture=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
debian_packages=(kestrum libiviconfigservercapi1 libiviconfigservercapi-dev)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "check-packages: $*" >&2
  exit 1
}

# contains GREP-ARGUMENTS...: grep -q that reads its whole input, so that the program writing into
# it never dies of a closed pipe (which pipefail would count as a failure).
contains() {
  grep "$@" >/dev/null
}

deb_file() {
  echo "dist/$1_${package_version}_$architecture.deb"
}

# run_demo KESTRUM...: imports examples/acme34-dmm.xml with the given command into a demo machine
# of its own (a master store with the older acme34) and checks the run's end and the new store.
run_demo() {
  local demo
  demo=$(mktemp -d "$work/demo.XXXX")
  scripts/lay-station.sh "$demo"
  cp examples/acme34-dmm.xml "$demo/work/"
  (cd "$demo/work" && env -u LD_LIBRARY_PATH IVI_REGISTRY_ROOT="$demo/registry" \
    IVI_DRIVE_ROOT="$demo/drives" "$@" acme34-dmm.xml >stdout.txt 2>stderr.txt </dev/null) ||
    fail "$* ended with status $? (see $demo/work)"
  [ "$(sed -n 2p "$demo/work/stdout.txt")" = "kestrum $version - installs and removes IVI software modules in the IVI Configuration Store" ] ||
    fail "$* shows no banner of version $version"
  [ "$(tail -n 1 "$demo/work/log.txt")" = DONE ] || fail "$* did not end with DONE"
  contains 'supportedInstrumentModels="A3410,A3420,A3430"' \
    "$demo/drives/c/IVI/IviConfigurationStore.xml" || fail "$* did not import the new acme34"
  echo "$* imported acme34: DONE"
}

# expect_same WHAT EXPECTED ACTUAL: the two texts are equal, else the difference is shown.
expect_same() {
  if [ "$2" != "$3" ]; then
    diff <(echo "$2") <(echo "$3") >&2 || true
    fail "$1 differ from what was expected (above: < expected, > found)"
  fi
}

# check_library_users PREFIX [pkg-config option]: a C program that includes the installed header
# and calls IviConfig_Initialize and IviConfig_Close, built as a user of the library builds it,
# with pkg-config and with a CMake project's find_package(IviConfigServerCAPI), and run.
check_library_users() {
  local prefix=$1 pkg_config_option=${2:-} user=$work/library-user
  rm -rf "$user"
  mkdir -p "$user"
  printf '%s\n' '#include <kestrum/config_server.h>' '#include <stdio.h>' '' \
    'int main(void)' '{' '    IviHandle config = 0;' \
    '    IviStatus opened = IviConfig_Initialize(&config);' \
    '    IviStatus closed = IviConfig_Close(config);' \
    '    printf("%d %d\n", (int)opened, (int)closed);' \
    '    return opened != IVICONFIG_SUCCESS || closed != IVICONFIG_SUCCESS;' '}' >"$user/user.c"
  printf '%s\n' 'cmake_minimum_required(VERSION 3.25)' 'project(library_user C)' \
    'find_package(IviConfigServerCAPI 1 REQUIRED)' 'add_executable(user user.c)' \
    'target_link_libraries(user PRIVATE IviConfigServerCAPI::IviConfigServerCAPI)' \
    >"$user/CMakeLists.txt"

  local flags
  # shellcheck disable=SC2086 # the option is one word or none
  flags=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" \
    pkg-config $pkg_config_option --cflags --libs IviConfigServerCAPI)
  # shellcheck disable=SC2086 # pkg-config's flags are words
  cc -Wall -Werror "$user/user.c" $flags -o "$user/with-pkg-config"
  expect_same "the output of a program built with pkg-config" "0 0" \
    "$(LD_LIBRARY_PATH="$prefix/lib" "$user/with-pkg-config")"
  echo "a C program builds with pkg-config --cflags --libs IviConfigServerCAPI (${flags% }) and runs"

  cmake -S "$user" -B "$user/build" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
  cmake --build "$user/build" >/dev/null
  expect_same "the output of a program built with find_package" "0 0" "$("$user/build/user")"
  echo "a C program builds with find_package(IviConfigServerCAPI) and runs"
}

check_install() {
  echo "=== cmake --install $build into a temporary prefix"
  local prefix=$work/prefix
  cmake -S . -B "$build" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
  cmake --build "$build" -j "$(nproc)" --target kestrum kestrum-store IviConfigServerCAPI >/dev/null
  cmake --install "$build" --prefix "$prefix" >/dev/null
  expect_same "the installed files" "bin/kestrum
bin/kestrum-store
include/kestrum/config_server.h
lib/cmake/IviConfigServerCAPI/IviConfigServerCAPIConfig.cmake
lib/cmake/IviConfigServerCAPI/IviConfigServerCAPIConfigVersion.cmake
lib/cmake/IviConfigServerCAPI/IviConfigServerCAPITargets-CONFIGURATION.cmake
lib/cmake/IviConfigServerCAPI/IviConfigServerCAPITargets.cmake
lib/libIviConfigServerCAPI.so
lib/libIviConfigServerCAPI.so.1
lib/libIviConfigServerCAPI.so.$version
lib/pkgconfig/IviConfigServerCAPI.pc
share/bash-completion/completions/kestrum
share/bash-completion/completions/kestrum-store
share/doc/kestrum/CHANGELOG.md
share/doc/kestrum/LICENSE
share/doc/kestrum/README.md
share/doc/kestrum/config-server-library.md
share/doc/kestrum/examples/acme34-dmm.xml
share/doc/kestrum/examples/demo-master-store.xml
share/doc/kestrum/examples/nova-scope.xml
share/doc/kestrum/posix-platform.md
share/doc/kestrum/store-format.md
share/man/man1/kestrum-store.1
share/man/man1/kestrum.1" "$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort |
    sed 's/Targets-[a-z]*\.cmake$/Targets-CONFIGURATION.cmake/')"
  run_demo "$prefix/bin/kestrum"
  # kestrum-store finds the installed library through its run path, as kestrum does.
  expect_same "the installed kestrum-store's version" "kestrum-store $version" \
    "$("$prefix/bin/kestrum-store" --version)"
  env -u LD_LIBRARY_PATH IVI_REGISTRY_ROOT="$work/no-registry" IVI_DRIVE_ROOT="$work/no-drives" \
    "$prefix/bin/kestrum-store" check >"$work/check.txt" 2>&1 ||
    fail "the installed kestrum-store check failed: $(cat "$work/check.txt")"
  echo "the installed kestrum-store checks the installed library: $(tail -n 1 "$work/check.txt")"
  local warnings
  warnings=$(groff -man -Tutf8 -ww -z "$prefix/share/man/man1/kestrum.1" 2>&1)
  [ -z "$warnings" ] || fail "the man page has faults: $warnings"
  man -l "$prefix/share/man/man1/kestrum.1" 2>/dev/null | contains "^EXIT STATUS" ||
    fail "man shows no EXIT STATUS section"
  echo "man page renders"
  # The pkg-config file names the configured prefix; --define-prefix takes the folder it is in.
  check_library_users "$prefix" --define-prefix
}

# deb_files DEB: the package's files and links, without folders.
deb_files() {
  dpkg-deb -c "$1" | grep -v '^d' |
    awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' | LC_ALL=C sort
}

# build_id FILE: the ELF file's build ID.
build_id() {
  readelf -n "$1" | sed -n 's/^ *Build ID: //p'
}

# check_binary NAME FILE DEBUG_PACKAGE_TREE: hardened as dpkg-buildflags has it (bind now, PIE for
# the tool, fortified), stripped of symbols and unneeded sections, its debug symbols in the
# -dbgsym package under its build ID.
check_binary() {
  local name=$1 file=$2 debug_tree=$3 id
  readelf -d "$file" | contains 'FLAGS.*BIND_NOW' || fail "$name is not linked with bind now"
  if [ "$name" != libIviConfigServerCAPI.so.1 ]; then
    readelf -h "$file" | contains 'Position-Independent Executable' || fail "$name is no PIE"
  fi
  readelf --dyn-syms -W "$file" | contains '__[a-z_]*_chk@' ||
    fail "$name calls no fortified function"
  ! readelf -S -W "$file" | contains -e '\.symtab' -e '\.debug_' -e '\.comment' ||
    fail "$name is not stripped"
  id=$(build_id "$file")
  [ -f "$debug_tree/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" ] ||
    fail "the -dbgsym package holds no debug symbols for $name (build ID $id)"
  echo "$name: bind now, fortified, stripped, debug symbols in its -dbgsym package"
}

check_debs() {
  echo "=== the Debian packages"
  local package deb
  for package in "${debian_packages[@]}" kestrum-dbgsym libiviconfigservercapi1-dbgsym; do
    deb=$(deb_file "$package")
    [ -f "$deb" ] || fail "no $deb: run scripts/package.sh deb"
    [ "$(dpkg-deb -f "$deb" Version)" = "$package_version" ] ||
      fail "$deb is not of version $package_version"
  done
  [[ "$package_version" == "$version"-* ]] ||
    fail "the packages' version $package_version is not of version $version"
  local lib=./usr/lib/$multiarch doc=./usr/share/doc
  expect_same "the files of kestrum" "./usr/bin/kestrum
./usr/bin/kestrum-store
./usr/share/bash-completion/completions/kestrum
./usr/share/bash-completion/completions/kestrum-store
$doc/kestrum/README.md.gz
$doc/kestrum/changelog.Debian.gz
$doc/kestrum/changelog.gz
$doc/kestrum/config-server-library.md.gz
$doc/kestrum/copyright
$doc/kestrum/examples/acme34-dmm.xml
$doc/kestrum/examples/demo-master-store.xml
$doc/kestrum/examples/nova-scope.xml
$doc/kestrum/posix-platform.md.gz
$doc/kestrum/store-format.md.gz
./usr/share/man/man1/kestrum-store.1.gz
./usr/share/man/man1/kestrum.1.gz" "$(deb_files "$(deb_file kestrum)")"
  expect_same "the files of libiviconfigservercapi1" "$lib/libIviConfigServerCAPI.so.1 -> libIviConfigServerCAPI.so.$version
$lib/libIviConfigServerCAPI.so.$version
$doc/libiviconfigservercapi1/changelog.Debian.gz
$doc/libiviconfigservercapi1/changelog.gz
$doc/libiviconfigservercapi1/copyright" "$(deb_files "$(deb_file libiviconfigservercapi1)")"
  expect_same "the files of libiviconfigservercapi-dev" "./usr/include/kestrum/config_server.h
$lib/cmake/IviConfigServerCAPI/IviConfigServerCAPIConfig.cmake
$lib/cmake/IviConfigServerCAPI/IviConfigServerCAPIConfigVersion.cmake
$lib/cmake/IviConfigServerCAPI/IviConfigServerCAPITargets-none.cmake
$lib/cmake/IviConfigServerCAPI/IviConfigServerCAPITargets.cmake
$lib/libIviConfigServerCAPI.so -> libIviConfigServerCAPI.so.1
$lib/pkgconfig/IviConfigServerCAPI.pc
$doc/libiviconfigservercapi-dev/changelog.Debian.gz
$doc/libiviconfigservercapi-dev/changelog.gz
$doc/libiviconfigservercapi-dev/copyright" "$(deb_files "$(deb_file libiviconfigservercapi-dev)")"
  echo "the three packages hold what they should"

  # Dependencies computed from the binaries: the tool needs the library's package at the version
  # that the symbols file gives, the library the Debian libraries it links.
  local depends
  # The symbols file gives the version that brought the newest of the symbols the tool uses.
  local symbols_version
  symbols_version=$(sed -n 's/^ [^ ]* //p' debian/libiviconfigservercapi1.symbols | sort -V | tail -n 1)
  depends=$(dpkg-deb -f "$(deb_file kestrum)" Depends)
  [[ ", $depends," == *", libiviconfigservercapi1 (>= $symbols_version),"* ]] ||
    fail "kestrum does not depend on libiviconfigservercapi1 (>= $symbols_version): $depends"
  depends=$(dpkg-deb -f "$(deb_file libiviconfigservercapi1)" Depends)
  for library in libc6 libstdc++6 libpugixml1v5 libexpat1 libxxhash0 libacl1 libattr1; do
    [[ ", $depends," == *", $library ("* ]] ||
      fail "libiviconfigservercapi1 does not depend on $library: $depends"
  done
  depends=$(dpkg-deb -f "$(deb_file libiviconfigservercapi-dev)" Depends)
  [ "$depends" = "libiviconfigservercapi1 (= $package_version)" ] ||
    fail "libiviconfigservercapi-dev does not depend on its library's version: $depends"
  echo "dependencies computed"
  dpkg-deb --ctrl-tarfile "$(deb_file libiviconfigservercapi1)" | tar -x -O ./triggers |
    contains '^activate-noawait ldconfig$' || fail "the library's package has no ldconfig trigger"
  echo "the library's package triggers ldconfig"

  local tree=$work/debs
  for package in "${debian_packages[@]}" kestrum-dbgsym libiviconfigservercapi1-dbgsym; do
    dpkg-deb -x "$(deb_file "$package")" "$tree"
  done
  check_binary kestrum "$tree/usr/bin/kestrum" "$tree"
  check_binary kestrum-store "$tree/usr/bin/kestrum-store" "$tree"
  check_binary libIviConfigServerCAPI.so.1 "$tree/usr/lib/$multiarch/libIviConfigServerCAPI.so.$version" \
    "$tree"
  ! readelf -d "$tree/usr/bin/kestrum" | contains -e RUNPATH -e RPATH ||
    fail "the packaged tool has a run path; in /usr it needs none"
  # Unpacked, the library is not in the system's folder: the loader is told where it is.
  run_demo env LD_LIBRARY_PATH="$tree/usr/lib/$multiarch" "$tree/usr/bin/kestrum"

  # The upload as a Debian user checks it: the .changes beside the packages it lists.
  echo "=== lintian --pedantic dist/*.changes"
  local changes=dist/kestrum_${package_version}_$architecture.changes
  [ -f "$changes" ] || fail "no $changes: run scripts/package.sh deb"
  local listed
  listed=$(sed -n '/^Checksums-Sha256:/,/^[^ ]/s/^ [0-9a-f]* [0-9]* //p' "$changes" | LC_ALL=C sort)
  expect_same "the files that $changes lists" "$(for package in "${debian_packages[@]}" \
    kestrum-dbgsym libiviconfigservercapi1-dbgsym; do basename "$(deb_file "$package")"; done |
    cat - <(echo "kestrum_${package_version}_$architecture.buildinfo") | LC_ALL=C sort)" "$listed"
  (cd dist && sed -n '/^Checksums-Sha256:/,/^[^ ]/s/^ \([0-9a-f]*\) [0-9]* \(.*\)/\1  \2/p' \
    "${changes#dist/}" | sha256sum --check --quiet) || fail "$changes does not match the files beside it"
  local report=$work/lintian.txt status=0
  local root_option=()
  [ "$(id -u)" -ne 0 ] || root_option=(--allow-root)
  lintian "${root_option[@]}" --pedantic --display-info --fail-on error,warning "$changes" \
    >"$report" 2>&1 || status=$?
  cat "$report"
  [ "$status" -eq 0 ] || fail "lintian finds an error or a warning (above)"
  ! grep -E 'unused-override|mismatched-override' "$report" ||
    fail "lintian finds overrides that override nothing (above)"
  # Informational tags, but what the packages promise: hardened, stripped, with symbols.
  ! grep -E 'hardening-no-|binary-has-unneeded-section|no-symbols-control-file' "$report" ||
    fail "lintian finds the binaries not hardened or stripped as promised (above)"
  echo "lintian: no error, no warning"
}

# unpack_zip ARCH FOLDER: unpacks the zip of the Windows build ARCH (x64, x86) into FOLDER, checks
# that it holds what a station receives, and sets `unpacked` to the unpacked folder.
unpack_zip() {
  local arch=$1 folder=$2
  local zip=$PWD/dist/kestrum-$version-windows-$arch.zip
  [ -f "$zip" ] || fail "no $zip: run scripts/package.sh"
  mkdir "$folder"
  (cd "$folder" && cmake -E tar xf "$zip")
  unpacked=$folder/kestrum-$version-windows-$arch
  expect_same "the $arch zip's files" "LICENSE.txt
README.txt
examples/acme34-dmm.xml
examples/nova-scope.xml
kestrum-store.exe
kestrum.exe
store-format.md" "$(cd "$unpacked" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)"
  cmp -s "$unpacked/examples/acme34-dmm.xml" examples/acme34-dmm.xml ||
    fail "the zip's acme34-dmm.xml is not the example's"
  [ "$(grep -c $'\r$' "$unpacked/store-format.md")" -eq "$(wc -l <docs/store-format.md)" ] ||
    fail "the zip's store-format.md does not end every line with CR LF"
}

check_zip() {
  echo "=== the Windows zip, under Wine"
  local folder=$work/station unpacked
  unpack_zip x64 "$folder"
  # The project's library stands in for the station's own, found on the PATH as on a station.
  # The 64-bit loader, which Debian keeps off the PATH (plain `wine` is the 32-bit one wherever
  # wine32 is installed), the 64-bit registry view, and the locale the tests pin.
  local wine64
  wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
  export WINEPREFIX=$PWD/build-windows/wineprefix WINEDEBUG=-all LC_ALL=C.UTF-8
  WINEPATH="Z:${PWD//\//\\}\\build-windows"
  export WINEPATH
  [ -f "$WINEPREFIX/system.reg" ] || "$wine64" wineboot -i >/dev/null 2>&1
  wineserver -p 2>/dev/null || true
  local status=0
  (cd "$unpacked" && "$wine64" ./kestrum.exe >"$folder/usage.txt" 2>&1 </dev/null) || status=$?
  [ "$status" -eq 255 ] || fail "kestrum.exe without arguments ended with status $status"
  expect_same "the output of kestrum.exe without arguments" "$(printf '%s\r\n' "" \
    "kestrum $version - installs and removes IVI software modules in the IVI Configuration Store" "" \
    "This program updates the IVI Configuration Store XML file with data" \
    "provided in aseparate XML which has a structure as the Configuration" \
    "Store, but limited to just PublishedAPI and SoftwareModule definitions." "" "" \
    "SYNTAX:" "        kestrum.exe [source XML file path]" \
    "        kestrum.exe remove [IVI Software Module name]" "" "")" "$(cat "$folder/usage.txt")"
  echo "kestrum.exe without arguments: the usage text, status -1"
  status=0
  (cd "$unpacked" && wine ./kestrum.exe --version >"$folder/version.txt" 2>&1 </dev/null) ||
    status=$?
  [ "$status" -eq 0 ] || fail "kestrum.exe --version ended with status $status"
  expect_same "the output of kestrum.exe --version" "$(printf 'kestrum %s\r\n' "$version")" \
    "$(cat "$folder/version.txt")"
  echo "kestrum.exe --version: kestrum $version, status 0"
  x86_64-w64-mingw32-windres -O rc -i "$unpacked/kestrum.exe" |
    contains "VALUE \"ProductVersion\", \"$version\"" || fail "kestrum.exe has no version $version"
  echo "kestrum.exe's version resource: $version"
  # A station's master store and the registry value that names it.
  local store_dir=$WINEPREFIX/drive_c/kestrum-package-check key='HKLM\SOFTWARE\IVI\ConfigurationServer'
  rm -rf "$store_dir"
  mkdir -p "$store_dir"
  cp examples/demo-master-store.xml "$store_dir/IviConfigurationStore.xml"
  "$wine64" reg add "$key" /v MasterStore /d 'C:\kestrum-package-check\IviConfigurationStore.xml' \
    /f /reg:64 >/dev/null 2>&1
  status=0
  (cd "$unpacked" && "$wine64" ./kestrum.exe remove acme34 >"$folder/stdout.txt" 2>&1 </dev/null) ||
    status=$?
  "$wine64" reg delete "$key" /f /reg:64 >/dev/null 2>&1 || true
  wineserver -k 2>/dev/null || true
  [ "$status" -eq 0 ] || fail "kestrum.exe remove acme34 ended with status $status"
  [ "$(tail -n 1 "$unpacked/log.txt" | tr -d '\r')" = DONE ] || fail "the removal did not end with DONE"
  ! contains 'SoftwareModule name="acme34"' "$store_dir/IviConfigurationStore.xml" ||
    fail "acme34 is still in the master store"
  [ -f "$store_dir/ternix/IviConfigurationStore-1.bak" ] || fail "the removal made no backup"
  rm -rf "$store_dir"
  echo "kestrum.exe remove acme34: DONE, with a backup"
}

check_checksums() {
  echo "=== dist/SHA256SUMS"
  [ -f dist/SHA256SUMS ] || fail "no dist/SHA256SUMS: run scripts/package.sh"
  expect_same "the files that dist/SHA256SUMS lists" \
    "$(cd dist && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%f\n' | LC_ALL=C sort)" \
    "$(awk '{ print $2 }' dist/SHA256SUMS)"
  (cd dist && sha256sum --check --quiet SHA256SUMS) || fail "dist/SHA256SUMS does not match"
  echo "dist/SHA256SUMS lists and matches every file in dist/"
}

# man_page_example: the commands of the man page's first example ("$ COMMAND" lines between their
# output), as `man kestrum` shows them.
man_page_example() {
  MANWIDTH=250 man kestrum 2>/dev/null | col -bx |
    awk '/^EXAMPLES/ { section = 1; next }
         /^[A-Z]/ { section = 0 }
         section && /^          / { sub(/^ +/, ""); if (sub(/^\$ /, "")) print; block = 1; next }
         section && block { exit }'
}

# The files and folders of the installed packages, as dpkg lists them (less the root, which every
# package lists), kept for the check after the purge.
installed_files() {
  local package
  for package in "${debian_packages[@]}"; do
    dpkg -L "$package"
  done | grep -v -x '/\.' | LC_ALL=C sort -u
}

# The x86 zip: the same files, a 32-bit kestrum.exe, and a station text that says which build it
# is. Its runs under a 32-bit Wine are scripts/test-windows.sh x86.
check_x86_zip() {
  echo "=== the Windows x86 zip"
  local unpacked
  unpack_zip x86 "$work/station-x86"
  x86_64-w64-mingw32-objdump -f "$unpacked/kestrum.exe" | grep -q "file format pei-i386" ||
    fail "the x86 zip's kestrum.exe is not a 32-bit program"
  grep -q "^This is the x86 build, from kestrum-$version-windows-x86.zip." "$unpacked/README.txt" ||
    fail "the x86 zip's README.txt does not say which build it is"
  echo "kestrum.exe of the x86 zip: a 32-bit program; its README.txt names the x86 build"
}

check_installed_debs() {
  echo "=== the Debian packages installed together with apt"
  local sudo="" debs=() package
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  for package in "${debian_packages[@]}"; do
    debs+=("./$(deb_file "$package")")
  done
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${debs[@]}"

  local answers=$work/answers status=0
  mkdir "$answers"
  (cd "$answers" && kestrum --version >version.txt 2>&1 </dev/null) || status=$?
  [ "$status" -eq 0 ] || fail "kestrum --version ended with status $status"
  expect_same "the output of kestrum --version" "kestrum $version" "$(cat "$answers/version.txt")"
  (cd "$answers" && kestrum --help >help.txt 2>&1 </dev/null) || fail "kestrum --help failed"
  contains '^SYNTAX:$' "$answers/help.txt" || fail "kestrum --help shows no usage text"
  expect_same "the files that --version and --help leave" "help.txt
version.txt" "$(ls "$answers")"
  echo "kestrum --version: kestrum $version, status 0, no log.txt; --help: the usage text"

  local file
  for file in /usr/share/man/man1/kestrum.1.gz /usr/share/doc/kestrum/copyright \
    /usr/share/doc/kestrum/changelog.Debian.gz /usr/share/doc/kestrum/store-format.md.gz \
    /usr/share/doc/kestrum/examples/{acme34-dmm,nova-scope,demo-master-store}.xml; do
    [ -f "$file" ] || fail "no $file"
  done
  ldconfig -p | contains "libIviConfigServerCAPI.so.1 " || fail "ldconfig does not know the library"
  run_demo kestrum

  MANWIDTH=80 man kestrum >"$work/man.txt" 2>/dev/null
  contains "^EXIT STATUS" "$work/man.txt" || fail "man kestrum shows no EXIT STATUS section"
  while read -r file; do
    [ -e "$file" ] || fail "the man page names $file, which is not installed"
  done < <(grep -o '/usr/share/doc/kestrum/[^ ,)]*' "$work/man.txt" | sort -u)
  local example=$work/man-example
  mkdir "$example"
  man_page_example >"$example/commands.sh"
  (cd "$example" && env -u IVI_REGISTRY_ROOT -u IVI_DRIVE_ROOT bash -euo pipefail commands.sh \
    >output.txt 2>&1 </dev/null) || fail "the man page's example failed: $(tail "$example/output.txt")"
  expect_same "the backups after the man page's example" "IviConfigurationStore-1.bak
IviConfigurationStore-2.bak" "$(ls "$example/kestrum-demo/drives/c/IVI/ternix")"
  [ "$(tail -n 1 "$example/kestrum-demo/log.txt")" = DONE ] ||
    fail "the man page's example did not end with DONE"
  echo "man kestrum: its example runs as written ($(wc -l <"$example/commands.sh") commands)"

  check_library_users /usr

  installed_files >"$work/installed-files.txt"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get purge -y "${debian_packages[@]}"
  check_purged "$work/installed-files.txt"
}

# check_purged FILES: nothing of the packages is left: no file or link they had, no folder of
# theirs that no other package owns, no package state, no library in ldconfig's cache.
check_purged() {
  local path left=()
  while read -r path; do
    [ -e "$path" ] || [ -L "$path" ] || continue
    if [ -d "$path" ] && [ ! -L "$path" ] && dpkg -S "$path" >/dev/null 2>&1; then
      continue
    fi
    left+=("$path")
  done <"$1"
  [ ${#left[@]} -eq 0 ] || fail "the purge left: ${left[*]}"
  for package in "${debian_packages[@]}"; do
    ! dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | contains -v '^unknown ok not-installed$' ||
      fail "dpkg still knows $package: $(dpkg-query -W -f='${Status}' "$package")"
  done
  ! ldconfig -p | contains libIviConfigServerCAPI || fail "ldconfig still knows the library"
  echo "purged: nothing of the three packages is left ($(wc -l <"$1") paths checked)"
}

if $install_deb; then
  check_debs
  check_installed_debs
else
  check_install
  check_debs
  check_zip
  check_x86_zip
  check_checksums
fi
echo "=== install and package checks passed"
