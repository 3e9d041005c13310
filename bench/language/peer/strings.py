"""Peer of strings.ql: the same string building in Python."""
import sys


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 5000
    alpha = "abcdefghijklmnopqrstuvwxyz0123456789"
    total, less, built = 0, 0, 0
    s, t = "", ""
    for r in range(1, rounds + 1):
        s, t = "", ""
        for k in range(0, 60):
            c = (7 * k + r) % 36
            s = s + alpha[c:c + 1]
            if len(s) > 24:
                s = s[4:]
        for k in range(1, len(s) + 1):
            t = s[k - 1:k] + t
        t = t + str(r)
        total = (total + ord(t[0]) + len(t) + ord(t[3:4])) % 4000
        if t < s:
            less += 1
        built += 1
    print(">> %d" % total)
    print(">> %d" % less)
    print(">> %d" % built)
    print('>> "%s"' % s)
    print('>> "%s"' % t)


main()
