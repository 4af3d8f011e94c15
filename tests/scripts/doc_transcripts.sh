#!/usr/bin/env bash
# Runs the example sessions of a document as cram transcripts, so that an example that no longer
# says what the programs do fails. A session is the example block right after a marker that
# readers do not see: `<!-- transcript -->` in Markdown (its block indented by four spaces),
# `.\" transcript` in a man page source (its block between .nf and .fi). Its lines are those of a
# shell: "$ command", then the command's output as it must be, exactly.
#   doc_transcripts.sh SOURCE_FOLDER BUILD_FOLDER DOCUMENT...
# The documents' sessions run one after another in one cram file, in a new folder whose build/
# holds the programs of BUILD_FOLDER and build/demo the demo machine of scripts/demo.sh; their
# PATH finds kestrum and kestrum-store. A man page source's @kestrum_examples_dir@ is the
# sources' examples/.
set -euo pipefail
source_folder=$(cd "$1" && pwd)
build_folder=$(cd "$2" && pwd)
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# markdown_sessions FILE: the blocks after the markers, as cram test lines.
markdown_sessions() {
  awk '/^<!-- transcript -->$/ { wanted = 1; next }
       wanted && /^$/ && !taking { next }
       wanted && /^    / { taking = 1; for (; blanks > 0; blanks--) print "  "
                           print "  " substr($0, 5); next }
       taking && /^$/ { blanks++; next }
       { wanted = taking = blanks = 0 }' "$1"
}

# man_page_sessions FILE: likewise, with the roff escapes of the page turned into their characters.
man_page_sessions() {
  awk -v examples="$source_folder/examples" \
    '/^\.\\" transcript$/ { wanted = 1; next }
     wanted && /^\.fi/ { wanted = 0; next }
     wanted && /^\./ { next }
     wanted { gsub(/\\-/, "-"); gsub(/\\\(rs/, "\\"); gsub(/\\&/, "")
              gsub(/@kestrum_examples_dir@/, examples); print "  " $0 }' "$1"
}

for document in "$@"; do
  case "$document" in
    *.md) markdown_sessions "$document" ;;
    *) man_page_sessions "$document" ;;
  esac
done >"$work/sessions.t"
[ -s "$work/sessions.t" ] || { echo "no transcript in $*" >&2; exit 1; }

mkdir "$work/build"
ln -s "$build_folder/kestrum" "$build_folder/kestrum-store" "$work/build/"
"$source_folder/scripts/demo.sh" --machine "$work/build" >"$work/demo.txt" 2>&1 ||
  { cat "$work/demo.txt" >&2; exit 1; }

# cram runs each file in a folder of its own under its temporary folder: the sessions start in
# the folder that holds build/.
{
  echo "  $ cd \"$work\""
  echo "  $ export PATH=\"$work/build:\$PATH\""
  echo "  $ unset IVI_REGISTRY_ROOT IVI_DRIVE_ROOT"
  cat "$work/sessions.t"
} >"$work/run.t"
cram3 --shell=/bin/bash --indent=2 "$work/run.t"
