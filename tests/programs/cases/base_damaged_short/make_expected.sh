#!/usr/bin/env bash
# Puts a damaged copy of the build's default base, plain.bas, into the working folder,
# where it is found before the one beside the program: cut after its first 1000 bytes.
#   make_expected.sh BUILD_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$here/files"
head -c 1000 "$1/plain.bas" > "$here/files/plain.bas"
