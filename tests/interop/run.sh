#!/usr/bin/env bash
# Runs the interoperability test (check_interop.py) with a Python that has FontForge's
# and matplotlib's modules: Debian installs them for its own /usr/bin/python3, which a
# python3 found first on the PATH may not be. Exit code 77 (skipped) when none has them.
# Usage: run.sh BUILD_DIR [--readers RASTER.qrf METRIC.qfm]
here=$(cd "$(dirname "$0")" && pwd)
for python in /usr/bin/python3 python3; do
  if "$python" -c 'import fontforge, matplotlib.dviread' >/dev/null 2>&1; then
    exec "$python" "$here/check_interop.py" "$@"
  fi
done
echo "skipped: no python3 with the fontforge and matplotlib modules (install python3-fontforge and python3-matplotlib)"
exit 77
