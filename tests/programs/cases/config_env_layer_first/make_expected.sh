#!/usr/bin/env bash
# The terminal shows the full names of files found along the search paths, which lie
# in the run's working directory: terminal.in has @WORK@ for it.
#   make_expected.sh BUILD_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd -P)
work=$(cd "$here/.." && pwd -P)
mkdir -p "$here/expected"
sed "s|@WORK@|$work|g" "$here/terminal.in" > "$here/expected/terminal.txt"
