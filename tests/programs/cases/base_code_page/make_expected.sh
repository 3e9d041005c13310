#!/usr/bin/env bash
# Dumps the base this case loads, accented.bas, with the build's qlini reading the code
# page file mine.qcp: the base keeps the code page's name and its character tables.
#   make_expected.sh BUILD_DIR
set -eu
build_dir=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/mine.qcp" "$work/"
printf 'brackets ( );\n' > "$work/accented.ql"
(cd "$work" && env -u QL_FRAMES SOURCE_DATE_EPOCH=1781352000 "$build_dir/qlini" -cmine accented \
    make_base < /dev/null > /dev/null)
mkdir -p "$here/files"
cp "$work/accented.bas" "$here/files/"
