#!/usr/bin/env bash
# Runs every sample program of the examples folder the way a newcomer does and checks
# that each one ends cleanly: exit code 0 (or 1 when it shows diagnostics) and no error
# message on the terminal. The terminal gives no input, so a program that stops at an
# error or runs out of statements before its end ends with a fatal error instead.
#
# Usage: check_examples.sh BUILD_DIR EXAMPLES_DIR
set -u
build_dir=$(cd "$1" && pwd) || exit 1
examples=$(cd "$2" && pwd) || exit 1
qlini=$build_dir/qlini
[ -x "$qlini" ] || { echo "no qlini in $build_dir"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
count=0
for source in "$examples"/*.ql; do
  [ -f "$source" ] || continue
  count=$((count + 1))
  name=$(basename "$source" .ql)
  (cd "$work" && env -u QL_FRAMES SOURCE_DATE_EPOCH=1781352000 "$qlini" "$examples/$name" \
      < /dev/null > "$work/$name.terminal" 2>&1)
  code=$?
  problem=""
  if [ "$code" -gt 1 ]; then
    problem="exit code $code"
  elif grep -q '^! ' "$work/$name.terminal"; then
    problem="an error message"
  elif ! grep -q "^Transcript written to $name.qlg.$" "$work/$name.terminal"; then
    problem="no transcript notice"
  fi
  if [ -n "$problem" ]; then
    echo "examples/$name.ql: $problem; the terminal showed:"
    cat "$work/$name.terminal"
    status=1
  fi
done
if [ "$count" -eq 0 ]; then
  echo "no examples in $examples"
  exit 1
fi
[ $status -eq 0 ] && echo "$count examples ran cleanly"
exit $status
