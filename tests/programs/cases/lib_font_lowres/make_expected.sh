#!/usr/bin/env bash
# The example font, examples/font/ink.ql, made as the README says; its raster and
# metric files must list as in expected/.
#   make_expected.sh BUILD_DIR
set -eu
build_dir=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build_dir/CMakeCache.txt")
mkdir -p "$here/files"
cp "$source_dir/examples/font/ink.ql" "$here/files/ink.ql"
