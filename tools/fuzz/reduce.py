#!/usr/bin/env python3
# Reduces an input that makes qlini hang or end badly, by removing lines, words and
# characters while the fault stays: tools/fuzz/reduce.py INPUT OUTPUT MODE
# MODE: hang (no end within TMO seconds, default 2) | rc (exit code outside 0..4) |
# grep:TEXT (the terminal output contains TEXT). QLINI names the program (default
# build/qlini). Useful for timeouts, where the fuzzer's own minimising is slow.
import subprocess, sys, os, tempfile
src, out, mode = sys.argv[1], sys.argv[2], sys.argv[3]
data = open(src,'rb').read()
qlini = os.environ.get('QLINI', os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'build', 'qlini'))
def bad(d):
    with tempfile.TemporaryDirectory(dir=None) as t:
        open(os.path.join(t,'t.ql'),'wb').write(d)
        try:
            r = subprocess.run([qlini, '\\run_nonstop; include t'], cwd=t, env=dict(os.environ, QL_FRAMES='4'),
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=float(os.environ.get('TMO','2')))
        except subprocess.TimeoutExpired:
            return mode == 'hang'
        if mode == 'rc':
            return r.returncode not in range(0,5)
        if mode.startswith('grep:'):
            return mode[5:].encode() in r.stdout
        return False
assert bad(data), "not reproducible"
def ddmin(units, join):
    n = 2
    while len(units) >= 2:
        chunk = max(1, len(units)//n); progressed = False
        for i in range(0, len(units), chunk):
            cand = units[:i] + units[i+chunk:]
            if cand and bad(join(cand)):
                units = cand; n = max(n-1, 2); progressed = True; break
        if not progressed:
            if chunk == 1: break
            n = min(len(units), n*2)
    return units
lines = data.split(b'\n'); lines = [l+b'\n' for l in lines[:-1]] + [lines[-1]]
lines = ddmin(lines, b''.join)
data = b''.join(lines)
toks = data.split(b' '); 
toks = ddmin([t+b' ' for t in toks[:-1]] + [toks[-1]], b''.join)
data = b''.join(toks)
chars = ddmin([bytes([c]) for c in data], b''.join)
data = b''.join(chars)
open(out,'wb').write(data)
print(repr(data))
