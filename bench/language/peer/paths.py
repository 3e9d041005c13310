"""Peer of paths.ql: the same control-point choice in Python, with floats.

The directions through the points are chosen as QUILLANT chooses them: equal tensions
of one, a curl of one at the ends of an open path, and for a closed path a linear
system around the cycle solved from an artificial breakpoint at the first point."""
import math
import sys

SQRT2 = math.sqrt(2.0)
S5A = 1.5 * (math.sqrt(5.0) - 1.0)
S5B = 1.5 * (3.0 - math.sqrt(5.0))


def velocity(st, ct, sf, cf):
    a = (st - sf / 16.0) * (sf - st / 16.0) * (ct - cf)
    num = 2.0 + a * SQRT2
    den = 3.0 + ct * S5A + cf * S5B
    return 4.0 if num / 4.0 >= den else num / den


def reduce_angle(a):
    if abs(a) > math.pi:
        a += -2 * math.pi if a > 0 else 2 * math.pi
    return a


def choose(pts, cyclic):
    """Control points (out, in) of every segment of the path through pts."""
    m = len(pts)
    nseg = m if cyclic else m - 1
    dx = [pts[(k + 1) % m][0] - pts[k][0] for k in range(nseg)]
    dy = [pts[(k + 1) % m][1] - pts[k][1] for k in range(nseg)]
    ln = [math.hypot(dx[k], dy[k]) for k in range(nseg)]
    # psi[k]: turn at knot k between chord k-1 and chord k.
    n = nseg
    psi = [0.0] * (n + 2)
    for k in range(1, n + 1):
        if k < nseg:
            c, s = dx[k - 1] / ln[k - 1], dy[k - 1] / ln[k - 1]
            psi[k] = math.atan2(dy[k] * c - dx[k] * s, dx[k] * c + dy[k] * s)
        elif cyclic:
            c, s = dx[n - 1] / ln[n - 1], dy[n - 1] / ln[n - 1]
            psi[k] = math.atan2(dy[0] * c - dx[0] * s, dx[0] * c + dy[0] * s)
    if cyclic:
        psi[n + 1] = psi[1]
    else:
        psi[n] = 0.0
    lnk = lambda k: ln[k % nseg]
    u = [0.0] * (n + 1)
    v = [0.0] * (n + 1)
    w = [0.0] * (n + 1)
    theta = [0.0] * (n + 2)
    if cyclic:
        u[0], v[0], w[0] = 0.0, 0.0, 1.0
    else:
        u[0] = 1.0  # curl 1: (2 + 1) / (1 + 2)
        v[0] = -psi[1] * u[0]
        w[0] = 0.0
    k = 1
    while True:
        if k == n and not cyclic:
            f = 1.0
            theta[n] = -(v[n - 1] * f) / (1.0 - f * u[n - 1])
            break
        a_, d = 0.5, 2.0 * lnk(k)
        b_, e = 0.5, 2.0 * lnk(k - 1)
        kk = 1.0 - u[k - 1] * a_
        d *= kk
        f = e / (e + d)
        u[k] = f * b_
        acc = -psi[k + 1] * u[k]
        if k == 1 and not cyclic:
            w[k] = 0.0
            v[k] = acc - psi[1] * (1.0 - f)
        else:
            f2 = (1.0 - f) / kk
            acc -= psi[k] * f2
            f2 *= a_
            v[k] = acc - v[k - 1] * f2
            w[k] = 0.0 if w[k - 1] == 0 else -(w[k - 1] * f2)
        if cyclic and k == n:
            aa, bb = 0.0, 1.0
            j = k
            while True:
                j -= 1
                if j == 0:
                    j = n
                aa = v[j] - aa * u[j]
                bb = w[j] - bb * u[j]
                if j == n:
                    break
            aa = aa / (1.0 - bb)
            theta[n] = aa
            v[0] = aa
            for j in range(1, n):
                v[j] = v[j] + aa * w[j]
            break
        k += 1
    for j in range(n - 1, -1, -1):
        theta[j] = v[j] - theta[j + 1] * u[j]
    segs = []
    for j in range(n):
        so, co = math.sin(theta[j]), math.cos(theta[j])
        phi = -psi[j + 1] - theta[j + 1]
        si, ci = math.sin(phi), math.cos(phi)
        rr = velocity(so, co, si, ci)
        ss = velocity(si, ci, so, co)
        x0, y0 = pts[j]
        x1, y1 = pts[(j + 1) % m]
        ox = x0 + (dx[j] * co - dy[j] * so) * rr
        oy = y0 + (dy[j] * co + dx[j] * so) * rr
        ix = x1 - (dx[j] * ci + dy[j] * si) * ss
        iy = y1 - (dy[j] * ci - dx[j] * si) * ss
        segs.append(((ox, oy), (ix, iy)))
    return segs


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 12000
    n = 24
    sx = sy = 0.0
    for r in range(1, rounds + 1):
        z = [(10 * k + r % 7, (13 * k * k + r) % 50) for k in range(n)]
        p = choose(z, False)
        q = choose(z, True)
        # post_handle t: the control point after knot t; pre_handle t: before knot t.
        sx = (sx + p[5][0][0] + q[10][1][0]) % 1000
        sy = (sy + p[7][0][1] + q[n - 1][1][1]) % 1000
    print(">> %.5f" % sx)
    print(">> %.5f" % sy)
    print(">> (%.5f,%.5f)" % p[1][0])
    print(">> (%.5f,%.5f)" % q[n - 1][1])


main()
