#!/usr/bin/env bash
# Runs one program test: a folder with
#   args      the command line: program name first (qlini or qlrun), then its words
#   stdin     (optional) what is typed at the terminal
#   env       (optional) extra VAR=value lines for the environment
#   expected/ terminal.txt, exit_code, and any output files (compared byte for byte);
#             an expected file NAME.decoded is instead the listing that the font-file
#             decoder ($build_dir/ql_fontdecode) prints for the output file NAME (a
#             raster ".qrf" or metric ".qfm" file), which must exist
#   expected_absent (optional) names of files, one a line, that must NOT exist in the
#             working directory after the run (say, an output file removed after a
#             failed write)
#   files/    (optional) input files copied into the working directory
#   isolated  (optional) run a copy of the program that has no ql.pool beside it
#   make_expected.sh (optional) writes stdin and expected/ for the build at hand, for
#             cases whose expected output follows from the size of the message pool
# The clock is fixed, so transcripts are reproducible.
set -u
build_dir=$1
case_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ -f "$case_dir/make_expected.sh" ]; then
  mkdir "$work/.case"
  cp -r "$case_dir/." "$work/.case/"
  bash "$work/.case/make_expected.sh" "$build_dir" || exit 1
  case_dir=$work/.case
fi

if [ -d "$case_dir/files" ]; then cp -r "$case_dir/files/." "$work/"; fi
read -r -a words < "$case_dir/args"
program=${words[0]}
args=("${words[@]:1}")

# Only what the case asks for: no paging or screen setting of the caller leaks in, and
# nothing is shown on the caller's display.
unset QL_FRAMES QL_SCREEN QL_SHOW_DIR
env_args=(SOURCE_DATE_EPOCH=1781352000 QL_SHOW=none)
if [ -f "$case_dir/env" ]; then
  while IFS= read -r line; do [ -n "$line" ] && env_args+=("$line"); done < "$case_dir/env"
fi

stdin_file=/dev/null
[ -f "$case_dir/stdin" ] && stdin_file=$case_dir/stdin
# The programs look for ql.pool beside themselves, so they normally run from the build
# tree; an isolated copy finds only what the case supplies.
binary=$build_dir/$program
if [ -f "$case_dir/isolated" ]; then
  mkdir -p "$work/.bin"
  cp "$binary" "$work/.bin/$program"
  binary=$work/.bin/$program
fi
(cd "$work" && env "${env_args[@]}" "$binary" "${args[@]}" < "$stdin_file" > "$work/.terminal.txt" 2>&1)
code=$?

status=0
expected=$case_dir/expected
if [ "$(cat "$expected/exit_code")" != "$code" ]; then
  echo "exit code: expected $(cat "$expected/exit_code"), got $code"
  status=1
fi
if ! diff -u "$expected/terminal.txt" "$work/.terminal.txt"; then status=1; fi
while IFS= read -r f; do
  name=${f#"$expected"/}
  case $name in terminal.txt|exit_code) continue ;; esac
  if [[ $name == *.decoded ]]; then
    font=${name%.decoded}
    if [ ! -f "$work/$font" ]; then
      echo "missing output file $font"
      status=1
    elif [ ! -x "$build_dir/ql_fontdecode" ]; then
      echo "the font-file decoder $build_dir/ql_fontdecode is not built"
      status=1
    else
      "$build_dir/ql_fontdecode" "$work/$font" > "$work/.decoded"
      decoder_code=$?
      if [ $decoder_code -gt 1 ]; then
        echo "the decoder could not read $font (exit code $decoder_code)"
        status=1
      elif ! diff -u --label "$name" --label "decoded $font" "$f" "$work/.decoded"; then
        status=1
      fi
    fi
  elif [ ! -f "$work/$name" ]; then
    echo "missing output file $name"
    status=1
  elif ! diff -u "$f" "$work/$name"; then
    status=1
  fi
done < <(find "$expected" -type f | sort)
if [ -f "$case_dir/expected_absent" ]; then
  while IFS= read -r name; do
    [ -z "$name" ] && continue
    if [ -e "$work/$name" ] || [ -L "$work/$name" ]; then
      echo "file $name exists but should not"
      status=1
    fi
  done < "$case_dir/expected_absent"
fi
exit $status
