#!/usr/bin/env bash
# Installs a build into a temporary prefix and runs the installed programs from another
# directory with no configuration: they must find the pool, the default base and the
# macro library in the prefix, and behave as the programs of the build tree do.
#   check_install.sh BUILD_DIR SOURCE_DIR
set -u
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
status=0
fail() {
  echo "$*"
  status=1
}

if ! cmake --install "$build" --prefix "$prefix" > "$work/install.txt" 2>&1; then
  cat "$work/install.txt"
  exit 1
fi
for f in bin/qlini bin/qlrun bin/qlproof share/quillant/ql.pool share/quillant/plain.bas \
  share/quillant/lib/plain.ql share/doc/quillant/README.md \
  share/doc/quillant/configuration.md share/doc/quillant/language.md \
  share/doc/quillant/examples/hello.ql share/doc/quillant/examples/font/ink.ql \
  share/doc/quillant/tutorial.md share/doc/quillant/tutorial/first.png \
  share/man/man1/qlini.1 share/man/man1/qlrun.1; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
# Nothing of the pool, bases or library is left beside the installed programs.
extra=$(ls "$prefix/bin" | grep -v -x -e qlini -e qlrun -e qlproof)
[ -z "$extra" ] || fail "unexpected files in bin: $extra"

# No configuration of the caller's applies.
unset QLinputs QLbases temp RokQLedt tempfonts RokQL RokQLcnf QL_FRAMES
export SOURCE_DATE_EPOCH=1781352000
export HOME=$work/home

# The same example, run by the build tree's qlrun and by the installed one, each in a
# directory of its own.
run() {  # run DIR PROGRAM ARGS...: the terminal output in DIR/terminal.txt, the exit code
  local dir=$1
  shift
  mkdir -p "$dir"
  (cd "$dir" && "$@" < /dev/null > terminal.txt 2>&1)
}
mkdir -p "$work/built" "$work/installed"
cp "$source/examples/hello.ql" "$work/built/"
cp "$source/examples/hello.ql" "$work/installed/"
run "$work/built" "$build/qlrun" hello
built_code=$?
run "$work/installed" "$prefix/bin/qlrun" hello
code=$?
[ "$code" = 0 ] || fail "installed qlrun: exit code $code"
[ "$code" = "$built_code" ] || fail "exit codes differ: built $built_code, installed $code"
diff -u "$work/built/terminal.txt" "$work/installed/terminal.txt" || fail "terminal output differs"
[ -f "$work/installed/hello.qlg" ] || fail "installed qlrun wrote no transcript"
grep -q '^(hello.ql' "$work/installed/terminal.txt" || fail "hello.ql was not read"

# The installed qlini finds the pool and the macro library through its built-in paths
# and dumps the default base again; qlrun then prefers the base in the current directory.
run "$work/dump" "$prefix/bin/qlini" --interaction=nonstop plain make_base
code=$?
[ "$code" = 0 ] || { cat "$work/dump/terminal.txt"; fail "installed qlini: exit code $code"; }
grep -q "($prefix/share/quillant/lib/plain.ql" "$work/dump/terminal.txt" ||
  fail "qlini did not read the installed library"
[ -f "$work/dump/plain.bas" ] || fail "qlini wrote no plain.bas"
cp "$source/examples/hello.ql" "$work/dump/"
run "$work/dump" "$prefix/bin/qlrun" hello
code=$?
[ "$code" = 0 ] || { cat "$work/dump/terminal.txt"; fail "qlrun with the new base: exit code $code"; }

# A configuration file in the install directory is read when no other is found.
mkdir -p "$work/sources" "$work/empty"
cp "$source/examples/hello.ql" "$work/sources/"
echo "qlinputs=$work/sources" > "$prefix/share/quillant/rokql.cnf"
run "$work/empty" "$prefix/bin/qlrun" --interaction=nonstop hello
code=$?
[ "$code" = 0 ] || { cat "$work/empty/terminal.txt"; fail "configured qlrun: exit code $code"; }
grep -q "^($work/sources/hello.ql" "$work/empty/terminal.txt" ||
  fail "the install directory's rokql.cnf was not used"
rm "$prefix/share/quillant/rokql.cnf"

# The manual pages format without warnings.
if command -v man > /dev/null; then
  for page in qlini qlrun; do
    out=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1" 2>&1 > /dev/null)
    [ -z "$out" ] || fail "$page.1: $out"
    MANWIDTH=80 man -l "$prefix/share/man/man1/$page.1" 2> /dev/null | grep -q -- '--interaction' ||
      fail "$page.1 does not list --interaction"
  done
fi

[ $status = 0 ] && echo "install test passed"
exit $status
