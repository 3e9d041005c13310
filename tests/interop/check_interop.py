#!/usr/bin/env python3
"""Interoperability test: other programs read the font files that QUILLANT writes.

Usage: check_interop.py BUILD_DIR
       check_interop.py BUILD_DIR --readers RASTER.qrf METRIC.qfm

The first form runs BUILD_DIR/qlrun on tests/interop/interop.ql in a scratch directory
with a fixed clock and checks its two font files:
  - our own decoder (BUILD_DIR/ql_fontdecode) finds both sound, and every glyph has the
    pixels the source draws (where the source says which), the escapement, width,
    height, depth and italic correction, the kern and the ligature the source declares;
  - FontForge and matplotlib read the files as the decoder does (below).
The second form makes only the reader checks, on any two files (say, hand-made ones):
  - FontForge opens the raster font file (named as it expects, "NAME.<dpi>gf") with
    every glyph's pixels where the decoder has them and the file's width as advance,
    and merges the metric file ("NAME.tfm") with the file's heights, depths, italic
    corrections, kerns and ligatures;
  - matplotlib's metric-file reader gives the file's widths, heights and depths.
Where a reader is known to misread a correct file, the check expects the misreading
(docs/interop.md) instead of asking our files to change.
Exit code 0: all checks hold; 1: some failed; 77: FontForge or matplotlib is missing.
"""
import base64
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

# matplotlib keeps a cache of its settings: here, not in the user's home.
_settings = tempfile.TemporaryDirectory()
os.environ.setdefault("MPLCONFIGDIR", _settings.name)
try:
    import fontforge
    import matplotlib.dviread
except ImportError as missing:
    print(f"skipped: {missing} (install python3-fontforge and python3-matplotlib)")
    sys.exit(77)

HERE = os.path.dirname(os.path.abspath(__file__))
JOB = "interop"
CLOCK = "1781352000"

# What interop.ql declares. Dimensions in points, escapements in pixels.
DESIGN_SIZE = 8
PX_PER_PT = 2


def block(cols, rows):
    return {(m, n) for m in cols for n in rows}


GLYPHS = {
    # code: width, height, depth, italic correction, dx, black pixels (None: not stated)
    65: (6, 7, 0, 0, 12, block(range(1, 9), range(0, 14)) - block(range(3, 7), range(6, 11))),
    66: (7, 1, 1, 0, 14, block(range(-1, 12), (-1, 0)) | block(range(0, 11), (1,))),
    67: (5, 6, 0, 1, 10, None),
    95: (4, 0, 2, 0, 8.5, block(range(0, 8), range(-5, -2))),
}
KERNS = {(65, 66): -1}      # (left, right): amount in points
LIGATURES = {(65, 65): 67}  # (left, right): the ligature glyph

failures = []


def check(ok, text):
    if not ok:
        failures.append(text)
        print("FAIL: " + text)
    return ok


def fix_word(points):
    """A dimension as the metric file stores it: 2^20 per design size (exact here)."""
    return round(points * 2**20 / DESIGN_SIZE)


def em_units(fix, em):
    """What FontForge makes of a fix_word: em units, the fraction cut off."""
    return int(fix * em / 2**20)


# ---------------------------------------------------------------- our decoder's listings

def decode(decoder, path):
    run = subprocess.run([decoder, path], capture_output=True, text=True)
    check(run.returncode == 0, f"the decoder finds faults in {os.path.basename(path)}:\n"
          + "\n".join(l for l in run.stdout.splitlines() if l.startswith("error:")))
    return run.stdout


def parse_raster(listing):
    """Glyphs {code mod 256: form, box, black pixels}, locators {code: dx, dy, width}
    and the postamble's numbers, from the decoder's listing."""
    glyphs, locators, post = {}, {}, {}
    glyph = None
    for line in listing.splitlines():
        m = re.match(r"glyph (-?\d+) at \d+ back -?\d+ (short|long) "
                     r"cols (-?\d+)\.\.(-?\d+) rows (-?\d+)\.\.(-?\d+)$", line)
        if m:
            glyph = dict(code=int(m[1]), form=m[2], box=tuple(int(m[i]) for i in range(3, 7)),
                         black=set())
            continue
        m = re.match(r" +(-?\d+) \|([.*]*)\|$", line)
        if m and glyph is not None:
            for i, c in enumerate(m[2]):
                if c == "*":
                    glyph["black"].add((glyph["box"][0] + i, int(m[1])))
            continue
        if line.startswith("end glyph") and glyph is not None:
            glyphs[glyph["code"] % 256] = glyph
            glyph = None
            continue
        m = re.match(r"  design_size (-?\d+) checksum (\d+) (\d+) (\d+) (\d+) "
                     r"hppp (-?\d+) vppp (-?\d+)$", line)
        if m:
            post = dict(design_size=int(m[1]), checksum=tuple(int(m[i]) for i in range(2, 6)),
                        hppp=int(m[6]), vppp=int(m[7]))
            continue
        m = re.match(r"  locator (\d+) dx (-?\d+) dy (-?\d+) width (-?\d+) at", line)
        if m:
            locators[int(m[1])] = dict(dx=int(m[2]), dy=int(m[3]), width=int(m[4]))
    return glyphs, locators, post


def parse_metric(listing):
    """Glyphs {code: (wd, ht, dp, ic, tag, rem)}, the header's check sum and design size,
    and the pairs {(left, right): ("kern", amount) or ("lig", op, glyph)} of the
    ligature/kern program, from the decoder's listing."""
    glyphs, header, steps, kerns = {}, {}, [], []
    for line in listing.splitlines():
        m = re.match(r"glyph (\d+) wd (-?\d+) ht (-?\d+) dp (-?\d+) ic (-?\d+) (\w+) ?(\d*)$",
                     line)
        if m:
            glyphs[int(m[1])] = tuple(int(m[i]) for i in range(2, 6)) + (m[6], int(m[7] or 0))
        m = re.match(r"checksum (\d+) (\d+) (\d+) (\d+)$", line)
        if m:
            header["checksum"] = tuple(int(m[i]) for i in range(1, 5))
        m = re.match(r"design_size (-?\d+)$", line)
        if m:
            header["design_size"] = int(m[1])
        m = re.match(r"step \d+ skip (\d+) next (\d+) (.*)$", line)
        if m:
            steps.append((int(m[1]), int(m[2]), m[3].split()))
        m = re.match(r"kern \d+ (-?\d+)$", line)
        if m:
            kerns.append(int(m[1]))
    pairs = {}
    for left, (*_, tag, start) in glyphs.items():
        if tag != "ligkern":
            continue
        i = start
        if steps[i][0] > 128:  # the program starts elsewhere
            op = steps[i][2]
            i = 256 * int(op[1]) + int(op[3])
        while i < len(steps):
            skip, right, op = steps[i]
            if skip <= 128 and (left, right) not in pairs:
                if op[0] == "kern":
                    pairs[(left, right)] = ("kern", kerns[int(op[1])])
                elif op[0] == "lig":
                    pairs[(left, right)] = ("lig", int(op[1]), int(op[2]))
            if skip >= 128:
                break
            i += skip + 1
    return glyphs, header, pairs


# ---------------------------------------------------------------- FontForge's glyph images

def png_rows(png):
    """The rows of a palette or grey PNG as strings, '*' where the pixel is set."""
    pos, data = 8, b""
    while pos < len(png):
        length, kind = struct.unpack(">I4s", png[pos:pos + 8])
        body = png[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            data += body
        pos += 12 + length
    if colour not in (0, 3) or depth not in (1, 2, 4, 8):
        raise ValueError(f"unexpected image kind {colour}/{depth}")
    raw = zlib.decompress(data) if data else b""
    stride = (width * depth + 7) // 8
    rows = []
    for r in range(height):
        line = raw[r * (stride + 1):(r + 1) * (stride + 1)]
        if line[0] != 0:
            raise ValueError("filtered image rows are not expected")
        row = ""
        for c in range(width):
            bit = c * depth
            value = (line[1 + bit // 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1)
            # Palette images mark ink with a non-zero index; grey ones with black.
            row += "*" if (value != 0 if colour == 3 else value == 0) else "."
        rows.append(row)
    return rows


def fontforge_images(sfd_path):
    """{code: [(x, y, xscale, yscale, rows)]}: the images FontForge put behind each glyph,
    read from the font saved in FontForge's own format (its Python interface does not
    hand out images)."""
    images, code = {}, None
    lines = open(sfd_path, encoding="latin-1").read().split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("StartChar:"):
            code = None
        elif line.startswith("Encoding:") and code is None and len(line.split()) >= 3:
            code = int(line.split()[1])
            images.setdefault(code, [])
        elif line.startswith("Image2:") and code is not None:
            fields = line.split()
            size = int(fields[2])
            x, y, xs, ys = (float(v) for v in fields[3:7])
            j, text = i + 1, ""
            while lines[j] != "EndImage2":
                text += lines[j]
                j += 1
            png = base64.a85decode(text)[:size]
            images[code].append((x, y, xs, ys, png_rows(png)))
            i = j
        i += 1
    return images


def as_fontforge_reads(glyph):
    """The box and black pixels FontForge gives a glyph of the raster font file. The long
    begin form it reads as it is. In the short form it takes the box one column narrower
    at the left and one row shorter at the bottom (min = max - delta + 1 where it is
    max - delta) and paints the rows from the left edge of that box: the glyph moves one
    column right and loses its rightmost column and its bottom row."""
    min_m, max_m, min_n, max_n = glyph["box"]
    if glyph["form"] == "long":
        return glyph["box"], set(glyph["black"])
    black = {(m + 1, n) for (m, n) in glyph["black"] if m < max_m and n > min_n}
    return (min_m + 1, max_m, min_n + 1, max_n), black


# ---------------------------------------------------------------- the checks

def check_readers(work, decoder, raster, metric):
    """FontForge and matplotlib against our decoder, on copies of the two files in work."""
    r_glyphs, locators, post = parse_raster(decode(decoder, raster))
    m_glyphs, header, pairs = parse_metric(decode(decoder, metric))
    # The readers know a format by the end of the file's name: the raster font file as
    # "<name>.<dots per inch>gf", the metric file as "<name>.tfm".
    dpi = round(post.get("hppp", 0) / 2**16 * 72.27)
    name = os.path.splitext(os.path.basename(raster))[0]
    gf = os.path.join(work, f"{name}.{dpi}gf")
    tfm = os.path.join(work, name + ".tfm")
    shutil.copy(raster, gf)
    shutil.copy(metric, tfm)

    font = fontforge.open(gf)
    em = font.em
    saved = os.path.join(work, name + ".sfd")
    font.save(saved)
    images = fontforge_images(saved)
    codes = {g.glyphname: g.encoding for g in font.glyphs()}
    check(sorted(codes.values()) == sorted(locators),
          f"FontForge finds glyphs {sorted(codes.values())}, the file has {sorted(locators)}")
    offsets = set()
    for code in sorted(r_glyphs):
        if code not in codes.values() or code not in locators:
            continue
        g = font[code]
        want_width = em_units(locators[code]["width"], em)
        check(g.width == want_width,
              f"FontForge gives glyph {code} the advance {g.width}, not {want_width}")
        (min_m, max_m, min_n, max_n), want = as_fontforge_reads(r_glyphs[code])
        pictures = images.get(code, [])
        if not check(len(pictures) == 1, f"FontForge has {len(pictures)} images of glyph {code}"):
            continue
        x, y, xs, ys, rows = pictures[0]
        if max_m < min_m or max_n < min_n:
            # Nothing of the glyph is left: FontForge shows one white pixel.
            check(all("*" not in row for row in rows), f"FontForge inks empty glyph {code}")
            continue
        check(len(rows) == max_n - min_n + 1 and all(len(r) == max_m - min_m + 1 for r in rows),
              f"FontForge's image of glyph {code} is {len(rows[0]) if rows else 0} by "
              f"{len(rows)} pixels, not {max_m - min_m + 1} by {max_n - min_n + 1}")
        check(abs(x / xs - min_m) < 1e-3,
              f"FontForge puts glyph {code} at column {x / xs}, not {min_m}")
        # Vertically FontForge rounds its ascent to whole pixels: the same small shift for
        # every glyph.
        offsets.add(round(y / ys - (max_n + 1), 3))
        got = {(min_m + i, max_n - j) for j, row in enumerate(rows)
               for i, c in enumerate(row) if c == "*"}
        check(got == want, f"FontForge's pixels of glyph {code} differ:\n"
              f"  FontForge: {sorted(got)}\n  expected:  {sorted(want)}")
    check(len(offsets) <= 1 and all(abs(o) < 0.5 for o in offsets),
          f"FontForge places the glyphs at different heights: {offsets}")

    font.mergeFeature(tfm)
    for code, (wd, ht, dp, ic, tag, rem) in sorted(m_glyphs.items()):
        if code not in codes.values():
            continue
        g = font[code]
        check(g.texheight == em_units(ht, em),
              f"FontForge reads glyph {code}'s height as {g.texheight}, not {em_units(ht, em)}")
        check(g.texdepth == em_units(dp, em),
              f"FontForge reads glyph {code}'s depth as {g.texdepth}, not {em_units(dp, em)}")
        if ic != 0:
            check(g.italicCorrection == em_units(ic, em),
                  f"FontForge reads glyph {code}'s italic correction as {g.italicCorrection},"
                  f" not {em_units(ic, em)}")
    found_kerns, found_ligs = {}, {}
    for g in font.glyphs():
        for sub in g.getPosSub("*"):
            if sub[1] == "Pair":
                found_kerns[(g.encoding, codes.get(sub[2]))] = sub[5]
            elif sub[1] == "Ligature":
                found_ligs[tuple(codes.get(n) for n in sub[2:])] = g.encoding
    # FontForge takes over the kerns and the plain ligatures (operation 0) between glyphs
    # it has.
    have = set(codes.values())
    want_kerns = {p: em_units(v[1], em) for p, v in pairs.items()
                  if v[0] == "kern" and set(p) <= have}
    want_ligs = {p: v[2] for p, v in pairs.items()
                 if v[0] == "lig" and v[1] == 0 and set(p) | {v[2]} <= have}
    check(found_kerns == want_kerns, f"FontForge's kerns are {found_kerns}, not {want_kerns}")
    check(found_ligs == want_ligs, f"FontForge's ligatures are {found_ligs}, not {want_ligs}")
    font.close()

    tfm_font = matplotlib.dviread.Tfm(tfm)
    check(tfm_font.design_size == header.get("design_size"),
          f"matplotlib reads the design size as {tfm_font.design_size}")
    for code, (wd, ht, dp, ic, tag, rem) in sorted(m_glyphs.items()):
        got = (tfm_font.width.get(code), tfm_font.height.get(code), tfm_font.depth.get(code))
        check(got == (wd, ht, dp), f"matplotlib reads glyph {code} as {got}, not {(wd, ht, dp)}")
    return r_glyphs, locators, post, m_glyphs, header, pairs


def check_declared(r_glyphs, locators, post, m_glyphs, header, pairs):
    """The decoder's reading of the two files against what interop.ql declares."""
    check(sorted(r_glyphs) == sorted(GLYPHS),
          f"the raster font file holds glyphs {sorted(r_glyphs)}, not {sorted(GLYPHS)}")
    check(sorted(m_glyphs) == sorted(GLYPHS),
          f"the metric file holds glyphs {sorted(m_glyphs)}, not {sorted(GLYPHS)}")
    check(post.get("design_size") == DESIGN_SIZE * 2**20,
          f"the raster font file's design size is {post.get('design_size')}")
    check(post.get("hppp") == PX_PER_PT * 2**16 and post.get("vppp") == PX_PER_PT * 2**16,
          f"the raster font file's pixels per point are {post.get('hppp')}, {post.get('vppp')}")
    check(header.get("design_size") == DESIGN_SIZE * 2**20,
          f"the metric file's design size is {header.get('design_size')}")
    check(post.get("checksum") == header.get("checksum"), "the check sums of the files differ")
    for code, (wd, ht, dp, ic, dx, black) in sorted(GLYPHS.items()):
        g = r_glyphs.get(code)
        if g is not None:
            check(len(g["black"]) > 0, f"glyph {code} has no black pixel")
            if black is not None:
                check(g["black"] == black,
                      f"glyph {code} is not black where the source drew it:\n"
                      f"  file:   {sorted(g['black'])}\n  source: {sorted(black)}")
        loc = locators.get(code)
        check(loc is not None and loc["dx"] == round(dx * 2**16) and loc["dy"] == 0,
              f"glyph {code}'s escapement in the raster font file is {loc}")
        check(loc is not None and loc["width"] == fix_word(wd),
              f"glyph {code}'s width in the raster font file is {loc}")
        got = m_glyphs.get(code, ())[:4]
        want = (fix_word(wd), fix_word(ht), fix_word(dp), fix_word(ic))
        check(got == want, f"glyph {code}'s dimensions in the metric file are {got}, not {want}")
    want_pairs = {p: ("kern", fix_word(k)) for p, k in KERNS.items()}
    want_pairs.update({p: ("lig", 0, g) for p, g in LIGATURES.items()})
    check(pairs == want_pairs, f"the ligature/kern program gives {pairs}, not {want_pairs}")


def main():
    build = os.path.abspath(sys.argv[1])
    decoder = os.path.join(build, "ql_fontdecode")
    with tempfile.TemporaryDirectory() as work:
        if len(sys.argv) == 5 and sys.argv[2] == "--readers":
            check_readers(work, decoder, sys.argv[3], sys.argv[4])
        else:
            shutil.copy(os.path.join(HERE, JOB + ".ql"), work)
            env = dict(os.environ, SOURCE_DATE_EPOCH=CLOCK)
            env.pop("QL_FRAMES", None)
            run = subprocess.run([os.path.join(build, "qlrun"), JOB], cwd=work, env=env,
                                 stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                 errors="replace")
            if not check(run.returncode == 0, f"qlrun ended with exit code {run.returncode}"):
                print(run.stdout + run.stderr)
            raster = os.path.join(work, JOB + ".qrf")
            metric = os.path.join(work, JOB + ".qfm")
            for path in (raster, metric):
                check(os.path.isfile(path), f"qlrun wrote no {os.path.basename(path)}")
            if not failures:
                check_declared(*check_readers(work, decoder, raster, metric))
    print("interoperability: all checks hold" if not failures else
          f"interoperability: {len(failures)} check(s) failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
