#!/usr/bin/env bash
# Puts a copy of the build's default base into the working folder whose first word, the
# pool check value, is that of another build (one more).
#   make_expected.sh BUILD_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$here/files"
cp "$1/plain.bas" "$here/files/plain.bas"
check=$(sed -n 's/.*POOL_CHECK_VALUE = \([0-9]*\)u;.*/\1/p' "$1/generated/pool_ids.h")
other=$((check + 1))
printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((other & 255)) $((other >> 8 & 255)) \
  $((other >> 16 & 255)) $((other >> 24 & 255)))" |
  dd of="$here/files/plain.bas" bs=1 seek=0 conv=notrunc status=none
