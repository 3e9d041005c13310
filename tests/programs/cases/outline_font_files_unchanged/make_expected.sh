#!/usr/bin/env bash
# The same run without the outline export gives the expected font files and terminal
# (the export's one report line added).
#   make_expected.sh BUILD_DIR
set -eu
build_dir=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/files/font.ql" "$work/"
set +e
(cd "$work" && env -u QL_FRAMES -u QLoutlines SOURCE_DATE_EPOCH=1781352000 QL_SHOW=none \
    "$build_dir/qlini" --interaction=nonstop font < /dev/null > "$work/terminal.txt" 2>&1)
code=$?
set -e
mkdir -p "$here/expected"
echo "$code" > "$here/expected/exit_code"
cp "$work/font.qrf" "$work/font.qfm" "$here/expected/"
# The export adds only its own report, just before the transcript's.
sed '/^Transcript written to /i Outlines written to font-svg and font.ufo (4 glyphs).' \
  "$work/terminal.txt" > "$here/expected/terminal.txt"
