#!/usr/bin/env bash
# The live picture window on a virtual X server. A program opens windows and shows
# pictures in them, once with the PNG frames and once with the live window; while the
# second run waits at its end, the window is photographed with xwd, and the photograph
# must match the last PNG frame pixel for pixel (each frame pixel a square of the
# window's scale). Then a line typed at the terminal ends the run.
#
# Usage: screen_xvfb_test.sh BUILD_DIR
# Exit code 77 (skipped) when xvfb-run is not installed.
set -u
build=$(cd "$1" && pwd) || exit 1
if ! command -v xvfb-run > /dev/null; then
  echo "xvfb-run is not installed: the live window is not tested"
  exit 77
fi
if ! command -v xwd > /dev/null; then
  echo "xwd (from x11-apps) is not installed"
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/live.ql" << 'EOF'
brackets ( );
macro line = {bend 1} join {bend 1} end_macro;
image ring, bar;
ring := empty_image; bar := empty_image;
paint ring stroked (30,0) join (0,30) join (-30,0) join (0,-30) join closed
  using round_nib scale_by 7;
paint bar filled (-40,-5) line (40,-5) line (40,5) line (-40,5) line closed;
window 0 top_left (20, 20) bottom_right (120, 120) anchor (-50, 50);
view ring onto 0;
window 1 top_left (40, 200) bottom_right (400, 300) anchor (-50, 100);
view bar onto 1;
paint bar merged ring;
view bar onto 1;
window 2 top_left (300, 500) bottom_right (900, 900) anchor (-60, 60);
view ring onto 2;
finish
EOF

# Only what this test sets: no screen or paging settings of the caller.
unset QL_FRAMES QL_SCREEN QL_SHOW QL_SHOW_DIR
export SOURCE_DATE_EPOCH=1781352000
# The X libraries keep some memory to the end; the sanitizer build must not count it.
export ASAN_OPTIONS=detect_leaks=0

if ! (cd "$work" && QL_SHOW=png QL_SHOW_DIR=frames DISPLAY= "$build/qlini" live \
      < /dev/null > png.log 2>&1); then
  echo "the run with PNG frames failed:"
  cat "$work/png.log"
  exit 1
fi
frame=$(ls "$work"/frames/screen*.png 2> /dev/null | tail -n 1)
if [ -z "$frame" ]; then
  echo "the run with PNG frames wrote no frame:"
  cat "$work/png.log"
  exit 1
fi

cat > "$work/inner.sh" << 'EOF'
build=$1
cd "$2" || exit 1
mkfifo answer
exec 3<> answer
QL_SHOW=window "$build/qlini" live < answer > window.log 2>&1 &
pid=$!
for _ in $(seq 1 300); do
  grep -q "Press a key" window.log && break
  kill -0 "$pid" 2> /dev/null || break
  sleep 0.1
done
if ! grep -q "Press a key" window.log; then
  echo "the program did not wait with its window open:"
  cat window.log
  kill "$pid" 2> /dev/null
  exit 1
fi
sleep 0.5
xwd -silent -name "QUILLANT screen" -out shot.xwd
shot=$?
echo >&3
wait "$pid"
code=$?
if [ $shot -ne 0 ]; then echo "xwd could not photograph the window"; exit 1; fi
if [ $code -ne 0 ]; then
  echo "the run with the live window ended with exit code $code:"
  cat window.log
  exit 1
fi
EOF
if ! xvfb-run -a -s "-screen 0 1600x1200x24" bash "$work/inner.sh" "$build" "$work"; then
  exit 1
fi

QL_TEST_SHOT=$work/shot.xwd QL_TEST_FRAME=$frame "$build/ql_tests" \
  --gtest_also_run_disabled_tests \
  --gtest_filter='ScreenLiveWindow.DISABLED_ScreenshotMatchesTheFrameBuffer' > "$work/compare.log" 2>&1
code=$?
cat "$work/compare.log"
if [ $code -ne 0 ] || ! grep -q "PASSED .* 1 test" "$work/compare.log"; then exit 1; fi
echo "the live window shows the frame buffer"
