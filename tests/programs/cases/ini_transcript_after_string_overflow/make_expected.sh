#!/usr/bin/env bash
# Writes stdin and the expected output of this case for the message pool of a build:
# the number of prompts before the strings run out follows from the pool's string count.
#   make_expected.sh BUILD_DIR
# Each reply d/zK.x makes three strings (area, name, extension); the missing first file
# made one. The reply that would leave fewer than three strings free is refused.
set -eu
build_dir=$1
here=$(cd "$(dirname "$0")" && pwd)
total=$(sed -n 's/.*POOL_STRING_TOTAL = \([0-9]*\);.*/\1/p' "$build_dir/generated/pool_ids.h")
initial=$((256 + total))
last=$(((2999 - initial) / 3 + 1))  # first reply k with initial + 1 + 3(k-1) + 3 > 3000
capacity=$((3000 - initial))
blank="              "
for k in $(seq 1 $((last + 5))); do echo "d/z$k.x"; done > "$here/stdin"
mkdir -p "$here/expected"
{
  echo "This is Agora QUILLANT, Version 2.718/Dos-RX 2.2 (initialising)"
  echo "Copyright the QUILLANT authors. This program comes with NO WARRANTY."
  echo "You may use, copy and pass it on under the terms of its licence."
  echo "! Cannot find file 'nosuch.ql'."
  echo "<typed> nosuch"
  echo "$blank"
  for k in $(seq 1 $((last - 1))); do
    echo "Please type another input file name: ! Cannot find file 'd/z$k.x'."
    echo "<typed> nosuch"
    echo "$blank"
  done
  echo "Please type another input file name: ! Capacity exceeded [number of strings=$capacity]."
  echo "<typed> nosuch"
  echo "$blank"
  echo "Transcript written to qlput.qlg."
  echo "Time used: 0 seconds"
} > "$here/expected/terminal.txt"
{
  echo "This is Agora QUILLANT, Version 2.718/Dos-RX 2.2 (initialising)  13 JUN 2026 12:00"
  echo "**nosuch"
  echo "! Capacity exceeded [number of strings=$capacity]."
  echo "<typed> nosuch"
  echo "$blank"
  echo "The job needs more room than this program provides."
  echo "Make it smaller (or split it) and run it again."
  echo ""
  echo "There were 6 accesses to 3 mem and 1 lig pages"
} > "$here/expected/qlput.qlg"
echo 4 > "$here/expected/exit_code"
echo "qlini nosuch" > "$here/args"
