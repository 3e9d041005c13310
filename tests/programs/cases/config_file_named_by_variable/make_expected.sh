#!/usr/bin/env bash
# The base this case finds along the configured path is the build's default base under
# another name.
#   make_expected.sh BUILD_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$here/files/bases"
cp "$1/plain.bas" "$here/files/bases/other.bas"
