#!/usr/bin/env bash
# The outline export read by real programs (docs/outlines.md):
#   1. qlini runs outlines.ql with --outlines=svg,ufo;
#   2. ufoLib2 opens the UFO, and its glyphs, kerning and features are as outlines.ql
#      declares them;
#   3. fontmake compiles the UFO to TrueType without errors;
#   4. rsvg-convert renders every SVG file;
#   5. ql_outline_check compares FreeType's rendering of the compiled font and the SVG
#      renderings with the raster font, pixel by pixel.
# Usage: outlines.sh BUILD_DIR CHECKER (the checker is empty when FreeType was not found)
# Exit code 77 (skipped) when a reader is not installed.
set -u
build_dir=$(cd "$1" && pwd)
checker=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
skip() { echo "skipped: $1"; exit 77; }
[ -n "$checker" ] && [ -x "$checker" ] || skip "the pixel checker needs FreeType (libfreetype-dev)"
"$python" -c 'import ufoLib2' >/dev/null 2>&1 || skip "no ufoLib2 for $python (install python3-ufolib2)"
command -v fontmake >/dev/null || skip "no fontmake (install fontmake)"
command -v rsvg-convert >/dev/null || skip "no rsvg-convert (install librsvg2-bin)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/outlines.ql" "$work/"
cd "$work" || exit 2
if ! env SOURCE_DATE_EPOCH=1781352000 QL_SHOW=none "$build_dir/qlini" --interaction=nonstop \
    --outlines=svg,ufo outlines > run.txt 2>&1; then
  cat run.txt
  echo "FAIL: the run did not end cleanly"
  exit 1
fi

"$python" - outlines.ufo <<'PY' || exit 1
import sys, ufoLib2
font = ufoLib2.Font.open(sys.argv[1])
problems = []
names = sorted(g.name for g in font)
if names != sorted(["O", "S", "D", "L", "X", "T", "uni0020"]):
    problems.append("glyphs %s" % names)
if font.info.unitsPerEm != 1000:
    problems.append("units per em %s" % font.info.unitsPerEm)
# 6 points of an 8-point em: 750 units.
if font["O"].width != 750 or font["D"].width != 812.5:
    problems.append("widths %s %s" % (font["O"].width, font["D"].width))
if font["O"].unicodes != [ord("O")]:
    problems.append("unicodes of O %s" % font["O"].unicodes)
if dict(font.kerning) != {("O", "S"): -62.5}:
    problems.append("kerning %s" % dict(font.kerning))
if "sub O L by D;" not in font.features.text:
    problems.append("features %r" % font.features.text)
if len(font["uni0020"].contours) != 0 or len(font["O"].contours) != 2:
    problems.append("contours %d %d" % (len(font["uni0020"].contours), len(font["O"].contours)))
if not font["T"].lib.get("org.quillant.traced") or font["O"].lib.get("org.quillant.traced"):
    problems.append("traced marks")
for p in problems:
    print("FAIL: ufoLib2 reads", p)
print("ufoLib2: %d glyphs read" % len(font))
sys.exit(1 if problems else 0)
PY

if ! fontmake -u outlines.ufo -o ttf --output-path outlines.ttf > fontmake.txt 2>&1 \
    || grep -q "ERROR" fontmake.txt; then
  cat fontmake.txt
  echo "FAIL: fontmake did not compile the UFO cleanly"
  exit 1
fi
echo "fontmake: outlines.ttf compiled"

for svg in outlines-svg/*.svg; do
  if ! rsvg-convert "$svg" -o "${svg%.svg}.png"; then
    echo "FAIL: rsvg-convert cannot render $svg"
    exit 1
  fi
done
echo "rsvg-convert: $(ls outlines-svg/*.svg | wc -l) files rendered"

"$checker" outlines.qrf outlines.ttf outlines-svg
