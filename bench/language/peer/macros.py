"""Peer of macros.ql: the same computation in Python, functions in place of macros.

The suffix parameter of `bump` names a variable; here it names an entry of a dict,
which is what a variable name amounts to in an interpreter."""
import sys


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 800
    v = {"acc": 0, "acc_b": 0, "calls": 0, "kcalls": 0}

    def mod(a, b):
        return a - b * (a // b)

    def mix(a, b):
        if a > b:
            return a - b
        elif a < b:
            return b - a + 1
        else:
            return 7

    def count_call():
        v["calls"] += 1
        if v["calls"] == 1000:
            v["calls"] = 0
            v["kcalls"] += 1

    def bump(x, s):
        v[s] = v[s] + mix(x, 13)
        count_call()
        if v[s] > 4000:
            v[s] = v[s] - 4000

    def twice(t):
        t()
        t()

    for r in range(1, rounds + 1):
        for i in range(1, 41):
            for j in (1, 3, 5, 7, 9):
                bump(i + j, "acc")
                if (i + r) % 2 == 1:
                    twice(lambda: bump(j * 2, "acc_b"))
                else:
                    bump(mod(i * j, 17), "acc_b")
    for name in ("acc", "acc_b", "kcalls", "calls"):
        print(">> %d" % v[name])


main()
