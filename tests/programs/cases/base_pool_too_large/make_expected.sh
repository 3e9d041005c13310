#!/usr/bin/env bash
# Puts a copy of the build's default base into the working folder in which word 265
# (counted from 0), the number of pool characters, says 40001: more than this program has room for.
#   make_expected.sh BUILD_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$here/files"
cp "$1/plain.bas" "$here/files/plain.bas"
value=40001
bytes=$(printf '\\x%02x\\x%02x\\x00\\x00' $((value & 255)) $((value >> 8)))
printf "$bytes" | dd of="$here/files/plain.bas" bs=1 seek=$((4 * 265)) conv=notrunc status=none
