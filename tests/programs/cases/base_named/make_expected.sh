#!/usr/bin/env bash
# Dumps the base that this case loads, mine.bas, from mine.ql with the build's qlini: a
# base holds the message pool, so it belongs to the build that reads it.
#   make_expected.sh BUILD_DIR
set -eu
build_dir=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/mine.ql" "$work/"
(cd "$work" && env -u QL_FRAMES SOURCE_DATE_EPOCH=1781352000 "$build_dir/qlini" mine make_base \
    < /dev/null > /dev/null)
mkdir -p "$here/files"
cp "$work/mine.bas" "$here/files/"
