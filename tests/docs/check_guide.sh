#!/usr/bin/env bash
# Runs every example of the language guide and compares what the terminal shows with
# the output printed under the example.
#
# In the Markdown file an example is a fenced block opened by ```ql-example; the block
# right after it, opened by ```ql-output (optionally followed by exit=N, default 0),
# holds what the terminal shows when the example is saved as demo.ql and run with
# `qlini demo`: everything after the three banner lines, without the final
# "Time used" line, and without blanks at line ends.
#
# Usage: check_guide.sh BUILD_DIR MARKDOWN_FILE
set -u
build_dir=$(cd "$1" && pwd) || exit 1
doc=$2
qlini=$build_dir/qlini
[ -x "$qlini" ] || { echo "no qlini in $build_dir"; exit 1; }
[ -f "$doc" ] || { echo "no file $doc"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Split the document: example k goes to $work/k.ql, its output to $work/k.out, the
# expected exit code to $work/k.code and the line of the example's fence to $work/k.line.
awk -v dir="$work" '
  function fail(msg) { print FILENAME ":" NR ": " msg > "/dev/stderr"; bad = 1 }
  mode == "" && /^```ql-example[ \t]*$/ {
    if (pending) fail("example without an output block before this one")
    n++; mode = "ex"; pending = 1; file = dir "/" n ".ql"; printf "" > file
    print NR > (dir "/" n ".line"); next
  }
  mode == "" && /^```ql-output/ {
    if (!pending) fail("output block without an example before it")
    code = 0
    if (match($0, /exit=[0-9]+/)) code = substr($0, RSTART + 5, RLENGTH - 5)
    else if ($0 !~ /^```ql-output[ \t]*$/) fail("unreadable output fence: " $0)
    print code > (dir "/" n ".code")
    mode = "out"; pending = 0; file = dir "/" n ".out"; printf "" > file; next
  }
  mode != "" && /^```[ \t]*$/ { close(file); mode = ""; next }
  mode != "" { print > file; next }
  END {
    if (mode != "") fail("unclosed block at the end")
    if (pending) fail("the last example has no output block")
    print n + 0 > (dir "/count")
    exit bad
  }' "$doc" || exit 1

count=$(cat "$work/count")
if [ "$count" -eq 0 ]; then
  echo "no ql-example blocks in $doc"
  exit 1
fi

strip_blanks() { sed -e 's/[ \t]*$//' "$1"; }

status=0
for ((k = 1; k <= count; k++)); do
  run=$work/run$k
  mkdir "$run"
  cp "$work/$k.ql" "$run/demo.ql"
  (cd "$run" && env -u QL_FRAMES -u QL_SCREEN -u QL_SHOW_DIR QL_SHOW=none SOURCE_DATE_EPOCH=1781352000 "$qlini" demo \
      < /dev/null > "$run/terminal.raw" 2>&1)
  code=$?
  line=$(cat "$work/$k.line")
  if ! head -n 1 "$run/terminal.raw" | grep -q '^This is Agora QUILLANT'; then
    echo "example at line $line: the run did not start with the banner:"
    cat "$run/terminal.raw"
    status=1
    continue
  fi
  # Leave out the banner (three lines) and the timing line at the very end.
  tail -n +4 "$run/terminal.raw" | sed -e '${/^Time used: /d}' > "$run/terminal.txt"
  strip_blanks "$run/terminal.txt" > "$run/actual"
  strip_blanks "$work/$k.out" > "$run/expected"
  if ! diff -u --label "documented (line $line)" --label "qlini" \
      "$run/expected" "$run/actual"; then
    status=1
  fi
  expected_code=$(cat "$work/$k.code")
  if [ "$code" != "$expected_code" ]; then
    echo "example at line $line: exit code $code, documented $expected_code"
    status=1
  fi
done
[ $status -eq 0 ] && echo "$count examples of $doc give the documented output"
exit $status
