"""Peer of equations.ql: the same equations solved the same way in Python.

Unknowns are independent (a serial number), dependent (a linear form over independent
unknowns, kept as a dict plus a constant) or known. Each equation is turned into a
linear form that must be zero; the term with the largest coefficient (the newer
unknown on ties) is the pivot, which is expressed through the others and substituted
into every dependent unknown. Coefficients are floats; terms that shrink below the
size QUILLANT drops are dropped here too, so both keep lists of the same length."""
import sys

EPS = 0.00001


class Unknown:
    __slots__ = ("kind", "serial", "terms", "const")

    def __init__(self):
        self.kind = "new"  # "new", "indep", "dep" or "known"
        self.serial = 0
        self.terms = None
        self.const = 0.0


class Solver:
    def __init__(self):
        self.serial = 0
        self.by_serial = {}
        self.dependents = []  # the ring of dependent unknowns, newest first

    def form(self, u):
        """The value of u as (terms, constant)."""
        if u.kind == "new":
            self.serial += 1
            u.kind, u.serial = "indep", self.serial
            self.by_serial[u.serial] = u
        if u.kind == "indep":
            return {u.serial: 1.0}, 0.0
        if u.kind == "dep":
            return dict(u.terms), u.const
        return {}, u.const

    def equate(self, terms, const):
        """Solve terms + const = 0."""
        if not terms:
            return
        pivot = max(terms, key=lambda s: (abs(terms[s]), s))
        v = terms.pop(pivot)
        new = {}
        for s, w in terms.items():
            q = -w / v
            if abs(q) > EPS / 2:
                new[s] = q
        newc = -const / v
        x = self.by_serial.pop(pivot)
        still = []
        for r in self.dependents:
            c = r.terms.pop(pivot, None)
            if c is not None:
                for s, w in new.items():
                    t = r.terms.get(s, 0.0) + c * w
                    if abs(t) < EPS:
                        r.terms.pop(s, None)
                    else:
                        r.terms[s] = t
                r.const += c * newc
                if not r.terms:
                    r.kind, r.terms = "known", None
                    continue
            still.append(r)
        if new:
            x.kind, x.terms, x.const = "dep", new, newc
            still.insert(0, x)
        else:
            x.kind, x.terms, x.const = "known", None, newc
        self.dependents = still


def combine(solver, parts):
    """The linear form of sum(factor * unknown) + constant; parts are (factor, u)."""
    terms, const = {}, 0.0
    for f, u in parts:
        if isinstance(u, float):
            const += f * u
            continue
        t, c = solver.form(u)
        for s, w in t.items():
            terms[s] = terms.get(s, 0.0) + f * w
        const += f * c
    return {s: w for s, w in terms.items() if abs(w) >= EPS}, const


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 150
    n, m = 500, 200
    solver = Solver()
    for r in range(1, rounds + 1):
        x = [Unknown() for _ in range(n + 1)]
        for k in range(1, n):
            solver.equate(*combine(solver, [(1, x[k - 1]), (-3, x[k]), (1, x[k + 1]),
                                            (1, 1.0 + k / 100)]))
        solver.equate(*combine(solver, [(1, x[0])]))
        solver.equate(*combine(solver, [(1, x[n]), (-1, 100.0)]))
        # A vector's parts come into being together, x part first; equations between
        # vectors are solved y part first.
        zx = [Unknown() for _ in range(m + 1)]
        zy = [Unknown() for _ in range(m + 1)]

        def touch(k):
            solver.form(zx[k])
            solver.form(zy[k])

        for k in range(1, m):
            touch(k)
            touch(k - 1)
            touch(k + 1)
            for z, shift in ((zy, 0.25), (zx, 0.0)):
                solver.equate(*combine(solver, [(1, z[k]), (-0.75, z[k - 1]),
                                                (-0.25, z[k + 1]), (-1, shift)]))
        for z, end in ((zy, 0.0), (zx, 0.0)):
            solver.equate(*combine(solver, [(1, z[0]), (-1, end)]))
        for z, end in ((zy, float(r)), (zx, 300.0)):
            solver.equate(*combine(solver, [(1, z[m]), (-1, end)]))
    xsum = sum(u.const for u in x)
    print(">> %.5f" % xsum)
    print(">> %.5f" % x[1].const)
    print(">> %.5f" % x[n - 1].const)
    print(">> %.5f" % sum(u.const for u in zx))
    print(">> %.5f" % sum(u.const for u in zy))
    print(">> (%.5f,%.5f)" % (zx[m - 1].const, zy[m - 1].const))


main()
