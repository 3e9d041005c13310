#!/usr/bin/env bash
# Runs every example of the tutorial, in order and in one folder, as a reader does, and
# checks what the terminal shows and the proof-sheet pictures.
#
# In the Markdown file:
#   ```ql-example NAME.ql   a source file, saved as NAME.ql and run as `qlrun NAME`;
#   ```ql-run               one line `qlrun ARGS...` (shell words), run as it stands
#                           (folders named by -oDIR are made first);
#   ```ql-output [exit=N]   right after either: the terminal after the three banner
#                           lines, without the final "Time used" line and without
#                           blanks at line ends; N is the exit code (default 0);
#   <!-- picture FILE: qlproof ARGS -->
#                           runs qlproof ARGS in the folder and compares the sheet with
#                           FILE (relative to the Markdown file) pixel by pixel.
# The programs see a fixed clock and no screen.
#
# Usage: check_tutorial.sh BUILD_DIR MARKDOWN_FILE
set -u
build_dir=$(cd "$1" && pwd) || exit 1
doc=$2
[ -f "$doc" ] || { echo "no file $doc"; exit 1; }
doc_dir=$(cd "$(dirname "$doc")" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
for program in qlrun qlproof; do
  [ -x "$build_dir/$program" ] || { echo "no $program in $build_dir"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/run" "$work/parts"

# Split the document into numbered steps: k.kind (example, run or picture), k.text (the
# file, the command line or the picture's line), k.out and k.code, k.line.
awk -v dir="$work/parts" '
  function fail(msg) { print FILENAME ":" NR ": " msg > "/dev/stderr"; bad = 1 }
  function step(kind) { n++; print kind > (dir "/" n ".kind"); print NR > (dir "/" n ".line") }
  mode == "" && /^```ql-example [A-Za-z0-9_]+\.ql[ \t]*$/ {
    if (pending) fail("example without an output block before this one")
    step("example"); pending = 1; mode = "text"; file = dir "/" n ".text"; printf "" > file
    split($0, words, /[ \t]+/); print words[2] > (dir "/" n ".name"); next
  }
  mode == "" && /^```ql-run[ \t]*$/ {
    if (pending) fail("command without an output block before this one")
    step("run"); pending = 1; mode = "text"; file = dir "/" n ".text"; printf "" > file; next
  }
  mode == "" && /^```ql-output/ {
    if (!pending) fail("output block without an example before it")
    code = 0
    if (match($0, /exit=[0-9]+/)) code = substr($0, RSTART + 5, RLENGTH - 5)
    else if ($0 !~ /^```ql-output[ \t]*$/) fail("unreadable output fence: " $0)
    print code > (dir "/" n ".code")
    mode = "out"; pending = 0; file = dir "/" n ".out"; printf "" > file; next
  }
  mode == "" && /^<!-- picture [^ ]+: qlproof .* -->$/ {
    if (pending) fail("picture before the output of the example above it")
    step("picture"); print > (dir "/" n ".text"); next
  }
  mode == "" && /^```ql-/ { fail("unknown fence: " $0); next }
  mode != "" && /^```[ \t]*$/ { close(file); mode = ""; next }
  mode != "" { print > file; next }
  END {
    if (mode != "") fail("unclosed block at the end")
    if (pending) fail("the last example has no output block")
    print n + 0 > (dir "/count")
    exit bad
  }' "$doc" || exit 1

count=$(cat "$work/parts/count")
[ "$count" -gt 0 ] || { echo "no examples in $doc"; exit 1; }

# The programs run from the build folder, so they find the pool and the default base.
qlrun() { "$build_dir/qlrun" "$@"; }
qlproof() { "$build_dir/qlproof" "$@"; }
run_quietly() {
  (cd "$work/run" && env -u QL_FRAMES -u QL_SCREEN -u QL_SHOW_DIR QL_SHOW=none \
      SOURCE_DATE_EPOCH=1781352000 "$@" < /dev/null > "$work/terminal.raw" 2>&1)
}

status=0
examples=0
pictures=0
for ((k = 1; k <= count; k++)); do
  kind=$(cat "$work/parts/$k.kind")
  line=$(cat "$work/parts/$k.line")
  case $kind in
    example|run)
      if [ "$kind" = example ]; then
        name=$(cat "$work/parts/$k.name")
        cp "$work/parts/$k.text" "$work/run/$name"
        run_quietly "$build_dir/qlrun" "${name%.ql}"
        code=$?
      else
        command=$(cat "$work/parts/$k.text")
        if [[ $command != "qlrun "* ]] || [ "$(wc -l < "$work/parts/$k.text")" -ne 1 ]; then
          echo "command at line $line: not one qlrun command line"
          status=1
          continue
        fi
        eval "words=(${command#qlrun })"
        for word in "${words[@]}"; do
          [[ $word == -o?* ]] && mkdir -p "$work/run/${word#-o}"
        done
        run_quietly "$build_dir/qlrun" "${words[@]}"
        code=$?
      fi
      examples=$((examples + 1))
      if ! head -n 1 "$work/terminal.raw" | grep -q '^This is Agora QUILLANT'; then
        echo "example at line $line: the run did not start with the banner:"
        cat "$work/terminal.raw"
        status=1
        continue
      fi
      tail -n +4 "$work/terminal.raw" | sed -e '${/^Time used: /d}' -e 's/[ \t]*$//' \
          > "$work/actual"
      sed -e 's/[ \t]*$//' "$work/parts/$k.out" > "$work/expected"
      if ! diff -u --label "documented (line $line)" --label "qlrun" \
          "$work/expected" "$work/actual"; then
        status=1
      fi
      expected_code=$(cat "$work/parts/$k.code")
      if [ "$code" != "$expected_code" ]; then
        echo "example at line $line: exit code $code, documented $expected_code"
        status=1
      fi
      ;;
    picture)
      text=$(cat "$work/parts/$k.text")
      text=${text#<!-- picture }
      text=${text% -->}
      picture=${text%%: qlproof *}
      eval "words=(${text#*: qlproof })"
      pictures=$((pictures + 1))
      rm -f "$work/sheet.png"
      if ! run_quietly "$build_dir/qlproof" "${words[@]}" -o "$work/sheet.png"; then
        echo "picture at line $line: qlproof failed:"
        cat "$work/terminal.raw"
        status=1
      elif [ ! -f "$doc_dir/$picture" ]; then
        echo "picture at line $line: there is no $picture"
        status=1
      elif ! python3 "$here/png_same.py" "$doc_dir/$picture" "$work/sheet.png"; then
        echo "picture at line $line: $picture is not the sheet qlproof makes now"
        status=1
      fi
      ;;
  esac
done
[ $status -eq 0 ] && echo "$examples examples and $pictures pictures of $doc are as documented"
exit $status
