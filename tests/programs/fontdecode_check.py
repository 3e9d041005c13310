#!/usr/bin/env python3
"""Checks the font-file decoder on small hand-made files.

Usage: fontdecode_check.py DECODER CASES_DIR

Every CASES_DIR/NAME.bytes is turned into a file NAME (say "short.qrf") in a scratch
directory; the decoder's listing of it must equal CASES_DIR/NAME.decoded, and its exit
code must be 1 exactly when that listing holds an "error: " line (0 otherwise).
Then bad usage and an unreadable file must give exit code 2.

The .bytes notation, one or more items per line ("#" starts a comment):
  N        one byte, 0..255
  N*K      K bytes of value N
  b2:N b3:N b4:N   N in 2, 3 or 4 bytes, most significant first (b4 may be negative)
  "text"   the characters of text (no spaces, no quotes inside)
"""
import difflib
import os
import re
import subprocess
import sys
import tempfile


def assemble(path):
    out = bytearray()
    with open(path, encoding="ascii") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0]
            for item in line.split():
                try:
                    if item.startswith('"') and item.endswith('"') and len(item) >= 2:
                        out += item[1:-1].encode("ascii")
                    elif re.fullmatch(r"b[234]:-?\d+", item):
                        width = int(item[1])
                        value = int(item[3:])
                        if value < 0:
                            value += 1 << (8 * width)
                        out += value.to_bytes(width, "big")
                    elif re.fullmatch(r"\d+\*\d+", item):
                        value, count = (int(x) for x in item.split("*"))
                        out += bytes([value]) * count
                    else:
                        out += bytes([int(item)])
                except (ValueError, OverflowError):
                    sys.exit(f"{path}:{number}: bad item {item!r}")
    return bytes(out)


def main():
    decoder, cases = sys.argv[1], sys.argv[2]
    failed = 0
    names = sorted(n[:-len(".bytes")] for n in os.listdir(cases) if n.endswith(".bytes"))
    if not names:
        sys.exit(f"no cases in {cases}")
    with tempfile.TemporaryDirectory() as work:
        for name in names:
            target = os.path.join(work, name)
            with open(target, "wb") as f:
                f.write(assemble(os.path.join(cases, name + ".bytes")))
            with open(os.path.join(cases, name + ".decoded"), encoding="ascii") as f:
                expected = f.read()
            run = subprocess.run([decoder, target], capture_output=True, text=True)
            want_code = 1 if re.search(r"^error: ", expected, re.M) else 0
            if run.stdout != expected:
                failed += 1
                print(f"{name}: the listing differs")
                sys.stdout.writelines(difflib.unified_diff(
                    expected.splitlines(True), run.stdout.splitlines(True),
                    "expected", "decoded"))
            elif run.returncode != want_code:
                failed += 1
                print(f"{name}: exit code {run.returncode}, expected {want_code}")
            else:
                print(f"{name}: ok")

        # Bad usage and unreadable files are told apart from faulty files.
        usage_cases = [
            ("no file named", []),
            ("an unknown extension", [os.path.join(work, "font.txt")]),
            ("a missing file", [os.path.join(work, "absent.qrf")]),
            ("a directory", [work + "/dir.qfm"]),
        ]
        os.mkdir(os.path.join(work, "dir.qfm"))
        with open(os.path.join(work, "font.txt"), "wb") as f:
            f.write(b"\xf7\x83\x00")
        for what, args in usage_cases:
            run = subprocess.run([decoder] + args, capture_output=True, text=True)
            if run.returncode != 2 or run.stdout or not run.stderr:
                failed += 1
                print(f"{what}: exit code {run.returncode} (expected 2, a message on "
                      f"standard error and nothing on standard output)")
            else:
                print(f"{what}: ok")
    if failed:
        sys.exit(f"{failed} check(s) failed")


if __name__ == "__main__":
    main()
