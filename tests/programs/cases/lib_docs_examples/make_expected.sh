#!/usr/bin/env bash
# The examples of docs/library.md as one program, and what the terminal must show: every
# line of a ```ql block is program text, except the lines that begin with "% | ", which
# give the terminal's lines in order. The last example ends the font, so the lines
# after the source file's closing ")" are given there too.
#   make_expected.sh BUILD_DIR
set -eu
build_dir=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build_dir/CMakeCache.txt")
doc=$source_dir/docs/library.md
mkdir -p "$here/files" "$here/expected"
awk '/^```ql$/ { inside = 1; next } /^```$/ { inside = 0; next }
     inside && !/^% \| / { print }' "$doc" > "$here/files/demo.ql"
shown=$(awk '/^```ql$/ { inside = 1; next } /^```$/ { inside = 0; next }
             inside && /^% \| / { print substr($0, 5) }' "$doc")
[ -n "$shown" ] || { echo "no examples in $doc" >&2; exit 1; }
{
  echo "This is Agora QUILLANT, Version 2.718/Dos-RX 2.2 (no base preloaded)"
  echo "Copyright the QUILLANT authors. This program comes with NO WARRANTY."
  echo "You may use, copy and pass it on under the terms of its licence."
  echo "(demo.ql"
  printf '%s\n' "$shown"
  echo "Transcript written to demo.qlg."
  echo "Time used: 0 seconds"
} > "$here/expected/terminal.txt"
echo 0 > "$here/expected/exit_code"
echo "qlrun demo" > "$here/args"
