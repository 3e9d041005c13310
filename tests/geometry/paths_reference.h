// An independent, deliberately plain model of the control-point choice, used to check the
// production code word for word. A path here is an array of knots; knot i is followed by
// knot (i + 1) mod count, and knot 0 is the path's first knot. The model uses the same
// integer arithmetic routines as the interpreter and nothing else.
#pragma once
#include <cstdint>
#include <cstdlib>

#include "core/arith.h"
#include "geometry/paths.h"

namespace ql::pathref {

constexpr int REF_MAX_KNOTS = 320;

struct RefKnot {
    // The kind fields are compared by order (out_kind > SIDE_CONTROLS, out_kind >=
    // SIDE_DIRECTION), so the relative order of the side-kind constants matters to this model.
    uint8_t in_kind;
    uint8_t out_kind;
    // What a side's two values mean depends on its kind. For controls they are a point. For a
    // direction side the x value is an angle, and for a curl side it is gamma; in both cases the y
    // value is a tension whose magnitude is used, and whose negative sign triggers the bounding
    // step in ref_place_controls.
    int32_t x, y, in_x, in_y, out_x, out_y;
};

struct RefPath {
    // The number of live knots in k. It must be at least one, since nxt takes it modulo count, and
    // at most REF_MAX_KNOTS.
    int count;
    RefKnot k[REF_MAX_KNOTS];
};

// Working storage of one choice.
struct RefWork {
    // Indexed by segment number within a run, counting from the run's first knot. A cycle run also
    // fills one segment past n, which repeats segment 0.
    int32_t dx[MAX_PATH_RUN + 2], dy[MAX_PATH_RUN + 2], len[MAX_PATH_RUN + 2];
    // psi[k] is the turn at the run's k-th knot: the angle of chord k seen in the frame of chord
    // k-1. theta[j] is the leaving direction at knot j, relative to chord j.
    int32_t psi[MAX_PATH_RUN + 2], theta[MAX_PATH_RUN + 2];
    // Elimination rows: theta[k] = vv[k] - uu[k]*theta[k+1] + ww[k]*theta[0]. The ww term is
    // nonzero only for an unbroken cycle, where theta[0] is itself unknown.
    int32_t uu[MAX_PATH_RUN + 2], vv[MAX_PATH_RUN + 2], ww[MAX_PATH_RUN + 2];
    Frac28 st, ct, sf, cf;  // sine/cosine leaving p, sine/cosine arriving at q
    bool too_long;          // a run needed MAX_PATH_RUN segments or more
};

// Plain 32-bit sums and differences, wrapping rather than undefined on overflow.
inline int32_t wadd(int32_t a, int32_t b) {
    // Both operands are converted to unsigned so the sum wraps modulo 2^32. Converting the result
    // back to int32_t is modular from C++20 on.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wsub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t wneg(int32_t a) {
    return wsub(0, a);
}
// mag(INT32_MIN) wraps back to INT32_MIN.
inline int32_t mag(int32_t a) {
    return a < 0 ? wneg(a) : a;
}

inline int nxt(const RefPath& P, int i) {
    return (i + 1) % P.count;
}

// Adds or subtracts ANGLE_360 once when the magnitude exceeds ANGLE_180. For example, ANGLE_180 +
// 10 becomes 10 - ANGLE_180. Exactly plus or minus ANGLE_180 is left unchanged, and only inputs
// under three half turns land within range.
inline int32_t reduce_angle(int32_t a) {
    if (mag(a) > ANGLE_180) {
        if (a > 0)
            a = wsub(a, ANGLE_360);
        else
            a = wadd(a, ANGLE_360);
    }
    return a;
}

// Gives the factor linking the turn at a curl end to its neighbour's turn, with ta the end's
// tension and tb the neighbour's. alpha and beta are the reciprocal tensions, and gamma is
// weighted by the squared ratio of the smaller to the larger of them.
inline Frac28 ref_end_curl_factor(Fixed16 gamma, Fixed16 ta, Fixed16 tb) {
    Frac28 alpha = frac_quotient(FIXED_ONE, ta);
    Frac28 beta = frac_quotient(FIXED_ONE, tb);
    int32_t num, den;
    if (alpha <= beta) {
        Frac28 f = frac_quotient(alpha, beta);
        f = frac_product(f, f);
        gamma = frac_product(gamma, f);
        // Dividing by 4096 brings beta to the FIXED_ONE scale that den and num are built in.
        beta = beta / 4096;
        den = wsub(wadd(frac_product(gamma, alpha), 3 * FIXED_ONE), beta);
        num = wadd(frac_product(gamma, wsub(3 * FRAC_ONE, alpha)), beta);
    } else {
        Frac28 f = frac_quotient(beta, alpha);
        f = frac_product(f, f);
        beta = frac_product(beta, f) / 4096;
        den = wsub(wadd(frac_product(gamma, alpha), f / 1365), beta);
        num = wadd(frac_product(gamma, wsub(3 * FRAC_ONE, alpha)), beta);
    }
    // The comparison is done in 64 bits so that 4*den cannot overflow. A ratio of four or more is
    // clamped to FRAC_FOUR.
    if (static_cast<int64_t>(num) >= 4 * static_cast<int64_t>(den)) return FRAC_FOUR;
    return frac_quotient(num, den);
}

// The caller must set W.st/ct (the leaving angle theta) and W.sf/cf (the arrival angle) first. The
// tensions are read from a.out_y and b.in_y here, before those fields are overwritten with
// coordinates below, so this order of steps must be kept.
inline void ref_place_controls(RefPath& P, RefWork& W, int p, int q, int k) {
    RefKnot& a = P.k[p];
    RefKnot& b = P.k[q];
    int32_t lt = mag(b.in_y), rt = mag(a.out_y);
    Frac28 rr = velocity(W.st, W.ct, W.sf, W.cf, rt);
    Frac28 ss = velocity(W.sf, W.cf, W.st, W.ct, lt);
    // A negative tension, with both angles on the same side of the chord (zero counts as either
    // side), bounds the control length. sine is then sin(|theta|+|phi|), and rr is cut to
    // |sf|/sine whenever rr*sine exceeds |sf|, with ss bounded the same way.
    if ((a.out_y < 0 || b.in_y < 0) && ((W.st >= 0 && W.sf >= 0) || (W.st <= 0 && W.sf <= 0))) {
        int32_t sine = wadd(frac_product(mag(W.st), W.cf), frac_product(mag(W.sf), W.ct));
        if (sine > 0) {
            sine = frac_product(sine, 0x10010000);
            if (a.out_y < 0 && compare_products(mag(W.sf), FRAC_ONE, rr, sine) < 0)
                rr = frac_quotient(mag(W.sf), sine);
            if (b.in_y < 0 && compare_products(mag(W.st), FRAC_ONE, ss, sine) < 0)
                ss = frac_quotient(mag(W.st), sine);
        }
    }
    int32_t dx = W.dx[k], dy = W.dy[k];
    // Out control = a + rr * (chord rotated by +theta). In control = b - ss * (chord rotated by
    // -phi).
    a.out_x = wadd(a.x, frac_product(wsub(frac_product(dx, W.ct), frac_product(dy, W.st)), rr));
    a.out_y = wadd(a.y, frac_product(wadd(frac_product(dy, W.ct), frac_product(dx, W.st)), rr));
    b.in_x = wsub(b.x, frac_product(wadd(frac_product(dx, W.cf), frac_product(dy, W.sf)), ss));
    b.in_y = wsub(b.y, frac_product(wsub(frac_product(dy, W.cf), frac_product(dx, W.sf)), ss));
    a.out_kind = SIDE_CONTROLS;
    b.in_kind = SIDE_CONTROLS;
}

// The straight-line rule for tension exactly one: a third of the chord, rounded by the
// plus-one div 3 rule (division truncating toward zero).
inline int32_t third(int32_t d) {
    // Adds one away from zero before truncating: 5 gives 2, -5 gives -2, 3 gives 1 and 2 gives 1.
    return d >= 0 ? wadd(d, 1) / 3 : wsub(d, 1) / 3;
}

// Walks the run with r, s and t as the previous, current and next knots and k as the segment
// index. Each knot adds one elimination row, and the end knot fixes theta[n]. Back-substitution
// then yields every theta, and each of the n segments gets its controls.
inline void ref_solve_turning_angles(RefPath& P, RefWork& W, int p, int q, int n) {
    int r = p, s = p, k = 0;
    for (;;) {
        int t = nxt(P, s);
        RefKnot& S = P.k[s];
        RefKnot& T = P.k[t];
        if (k == 0) {
            // With a direction at both ends the run is a single segment: theta is the given out
            // direction minus the chord angle, and phi is the chord angle minus the given in
            // direction.
            if (S.out_kind == SIDE_DIRECTION) {
                if (T.in_kind == SIDE_DIRECTION) {
                    Angle20 a = vector_angle(W.dx[0], W.dy[0]);
                    sin_cos(wsub(P.k[p].out_x, a));
                    W.st = unit_sin;
                    W.ct = unit_cos;
                    sin_cos(wsub(P.k[q].in_x, a));
                    W.sf = wneg(unit_sin);
                    W.cf = unit_cos;
                    ref_place_controls(P, W, p, q, 0);
                    return;
                }
                // A given start direction fixes theta[0] outright, because uu and ww are zero.
                W.vv[0] = reduce_angle(wsub(S.out_x, vector_angle(W.dx[0], W.dy[0])));
                W.uu[0] = 0;
                W.ww[0] = 0;
            } else if (S.out_kind == SIDE_CURL) {
                // With curls at both ends the segment is straight. Each control sits
                // chord/(3*tension) from its knot; a tension of 2*FIXED_ONE, for example, gives a
                // sixth of the chord. A tension of exactly one uses third() for its rounding.
                if (T.in_kind == SIDE_CURL) {
                    RefKnot& A = P.k[p];
                    RefKnot& B = P.k[q];
                    A.out_kind = SIDE_CONTROLS;
                    B.in_kind = SIDE_CONTROLS;
                    int32_t rt = mag(A.out_y), lt = mag(B.in_y);
                    if (rt == FIXED_ONE) {
                        A.out_x = wadd(A.x, third(W.dx[0]));
                        A.out_y = wadd(A.y, third(W.dy[0]));
                    } else {
                        Frac28 f = frac_quotient(FIXED_ONE, 3 * rt);
                        A.out_x = wadd(A.x, frac_product(W.dx[0], f));
                        A.out_y = wadd(A.y, frac_product(W.dy[0], f));
                    }
                    if (lt == FIXED_ONE) {
                        B.in_x = wsub(B.x, third(W.dx[0]));
                        B.in_y = wsub(B.y, third(W.dy[0]));
                    } else {
                        Frac28 f = frac_quotient(FIXED_ONE, 3 * lt);
                        B.in_x = wsub(B.x, frac_product(W.dx[0], f));
                        B.in_y = wsub(B.y, frac_product(W.dy[0], f));
                    }
                    return;
                }
                int32_t gamma = S.out_x, lt = mag(T.in_y), rt = mag(S.out_y);
                // With unit tensions, uu[0] = (2γ+1)/(γ+2): a gamma of 0 gives one half, and a
                // gamma of FIXED_ONE gives one.
                if (rt == FIXED_ONE && lt == FIXED_ONE)
                    W.uu[0] = frac_quotient(wadd(2 * gamma, FIXED_ONE), wadd(gamma, 2 * FIXED_ONE));
                else
                    W.uu[0] = ref_end_curl_factor(gamma, rt, lt);
                W.vv[0] = wneg(frac_product(W.psi[1], W.uu[0]));
                W.ww[0] = 0;
            } else {  // free: the artificial breakpoint of an unbroken cycle
                // ww[0] = FRAC_ONE carries the still-unknown theta[0] through the rows that
                // follow.
                W.uu[0] = 0;
                W.vv[0] = 0;
                W.ww[0] = FRAC_ONE;
            }
        } else if (S.in_kind == SIDE_CYCLE_START || S.in_kind == SIDE_FREE) {
            const RefKnot& R = P.k[r];
            Frac28 A, B;
            int32_t D, E;
            if (mag(R.out_y) == FIXED_ONE) {
                A = FRAC_HALF;
                D = wadd(W.len[k], W.len[k]);
            } else {
                A = frac_quotient(FIXED_ONE, wsub(3 * mag(R.out_y), FIXED_ONE));
                D = frac_product(W.len[k],
                                 wsub(3 * FRAC_ONE, frac_quotient(FIXED_ONE, mag(R.out_y))));
            }
            if (mag(T.in_y) == FIXED_ONE) {
                B = FRAC_HALF;
                E = wadd(W.len[k - 1], W.len[k - 1]);
            } else {
                B = frac_quotient(FIXED_ONE, wsub(3 * mag(T.in_y), FIXED_ONE));
                E = frac_product(W.len[k - 1],
                                 wsub(3 * FRAC_ONE, frac_quotient(FIXED_ONE, mag(T.in_y))));
            }
            // K = 1 - uu[k-1]*A folds the previous row into this one.
            Frac28 K = wsub(FRAC_ONE, frac_product(W.uu[k - 1], A));
            D = frac_product(D, K);
            int32_t lt = mag(S.in_y), rt = mag(S.out_y);
            // Unequal tensions at S scale down the opposite side by the squared ratio. For
            // example, lt = 1 and rt = 2 multiply D by 1/4.
            if (lt < rt) {
                Frac28 f = frac_quotient(lt, rt);
                D = frac_product(D, frac_product(f, f));
            } else if (lt > rt) {
                Frac28 f = frac_quotient(rt, lt);
                E = frac_product(E, frac_product(f, f));
            }
            Frac28 F = frac_quotient(E, wadd(E, D));
            W.uu[k] = frac_product(F, B);
            int32_t acc = wneg(frac_product(W.psi[k + 1], W.uu[k]));
            // R can only have a curl out-side when it is the run's start (k == 1), since every
            // knot passed inside a run is free on both sides.
            if (R.out_kind == SIDE_CURL) {
                W.ww[k] = 0;
                W.vv[k] = wsub(acc, frac_product(W.psi[1], wsub(FRAC_ONE, F)));
            } else {
                Frac28 G = frac_quotient(wsub(FRAC_ONE, F), K);
                acc = wsub(acc, frac_product(W.psi[k], G));
                G = frac_product(G, A);
                W.vv[k] = wsub(acc, frac_product(W.vv[k - 1], G));
                // ww stays exactly zero once it is zero, so runs that are not cycles carry no
                // theta[0] term.
                W.ww[k] = W.ww[k - 1] == 0 ? 0 : wneg(frac_product(W.ww[k - 1], G));
            }
            if (S.in_kind == SIDE_CYCLE_START) {
                // Runs back through rows n-1 down to 1 and then row n, expressing theta[0] as a +
                // b*theta[0]. Solving that gives theta[0] = a/(1-b); uu[0] is zero, so vv[0] = a
                // makes back-substitution return it. The ww terms are then folded into vv.
                int32_t a = 0, b = FRAC_ONE;
                do {
                    --k;
                    if (k == 0) k = n;
                    a = wsub(W.vv[k], frac_product(a, W.uu[k]));
                    b = wsub(W.ww[k], frac_product(b, W.uu[k]));
                } while (k != n);
                a = frac_quotient(a, wsub(FRAC_ONE, b));
                W.theta[n] = a;
                W.vv[0] = a;
                for (int j = 1; j < n; ++j) W.vv[j] = wadd(W.vv[j], frac_product(a, W.ww[j]));
                break;
            }
        } else if (S.in_kind == SIDE_CURL) {
            const RefKnot& R = P.k[r];
            int32_t gamma = S.in_x, lt = mag(S.in_y), rt = mag(R.out_y);
            Frac28 F;
            if (lt == FIXED_ONE && rt == FIXED_ONE)
                F = frac_quotient(wadd(2 * gamma, FIXED_ONE), wadd(gamma, 2 * FIXED_ONE));
            else
                F = ref_end_curl_factor(gamma, lt, rt);
            // The last row combined with the end curl: theta[n] = -F*vv[n-1] / (1 - F*uu[n-1]).
            W.theta[n] = wneg(frac_quotient(frac_product(W.vv[n - 1], F),
                                            wsub(FRAC_ONE, frac_product(F, W.uu[n - 1]))));
            break;
        } else if (S.in_kind == SIDE_DIRECTION) {
            W.theta[n] = reduce_angle(wsub(S.in_x, vector_angle(W.dx[n - 1], W.dy[n - 1])));
            break;
        } else {
            std::abort();  // a run can only end at a knot with a given incoming side
        }
        r = s;
        s = t;
        ++k;
    }
    // Back-substitution from theta[n] down to theta[0].
    for (int j = n - 1; j >= 0; --j)
        W.theta[j] = wsub(W.vv[j], frac_product(W.theta[j + 1], W.uu[j]));
    s = p;
    for (int j = 0; j < n; ++j) {
        int t = nxt(P, s);
        sin_cos(W.theta[j]);
        W.st = unit_sin;
        W.ct = unit_cos;
        // The arrival angle at the far knot is -psi[j+1] - theta[j+1]. For an open run psi[n] is
        // zero.
        sin_cos(wsub(wneg(W.psi[j + 1]), W.theta[j + 1]));
        W.sf = unit_sin;
        W.cf = unit_cos;
        ref_place_controls(P, W, s, t, j);
        s = t;
    }
}

// The run from breakpoint p to breakpoint q: chords, turning angles, the free sides of
// the breakpoints, then the solution. False if the run is too long.
inline bool ref_run(RefPath& P, RefWork& W, int p, int q) {
    // n starts at MAX_PATH_RUN so the loop cannot stop before q has been reached.
    int k = 0, s = p, n = MAX_PATH_RUN;
    do {
        int t = nxt(P, s);
        W.dx[k] = wsub(P.k[t].x, P.k[s].x);
        W.dy[k] = wsub(P.k[t].y, P.k[s].y);
        W.len[k] = hypot_add(W.dx[k], W.dy[k]);
        if (k > 0) {
            Frac28 sn = frac_quotient(W.dy[k - 1], W.len[k - 1]);
            Frac28 cs = frac_quotient(W.dx[k - 1], W.len[k - 1]);
            // Rotates chord k by minus the angle of chord k-1, using that chord's normalized
            // cosine and sine, so psi[k] is the turn between them.
            W.psi[k] = vector_angle(wadd(frac_product(W.dx[k], cs), frac_product(W.dy[k], sn)),
                                    wsub(frac_product(W.dy[k], cs), frac_product(W.dx[k], sn)));
        }
        ++k;
        s = t;
        // Fails once k reaches MAX_PATH_RUN. A run therefore needs fewer than MAX_PATH_RUN
        // segments, and a cycle needs one more than its length.
        if (k == MAX_PATH_RUN) return false;
        if (s == q) n = k;
    } while (!(k >= n && P.k[s].in_kind != SIDE_CYCLE_START));
    // For an open run psi[n] is zero; a cycle repeats psi[1] one past n.
    if (k == n)
        W.psi[n] = 0;
    else
        W.psi[k] = W.psi[1];
    RefKnot& Q = P.k[q];
    // A free incoming side at the run's end takes its direction from Q toward (out_x, out_y). A
    // zero vector makes it a curl of FIXED_ONE instead. This must happen before solving, which
    // reads the kind.
    if (Q.in_kind == SIDE_FREE) {
        int32_t vx = wsub(Q.out_x, Q.x), vy = wsub(Q.out_y, Q.y);
        if (vx == 0 && vy == 0) {
            Q.in_kind = SIDE_CURL;
            Q.in_x = FIXED_ONE;
        } else {
            Q.in_kind = SIDE_DIRECTION;
            Q.in_x = vector_angle(vx, vy);
        }
    }
    RefKnot& Pk = P.k[p];
    // A free outgoing side after explicit incoming controls continues that incoming tangent, or
    // becomes a curl of FIXED_ONE when the control point coincides with the knot.
    if (Pk.out_kind == SIDE_FREE && Pk.in_kind == SIDE_CONTROLS) {
        int32_t vx = wsub(Pk.x, Pk.in_x), vy = wsub(Pk.y, Pk.in_y);
        if (vx == 0 && vy == 0) {
            Pk.out_kind = SIDE_CURL;
            Pk.out_x = FIXED_ONE;
        } else {
            Pk.out_kind = SIDE_DIRECTION;
            Pk.out_x = vector_angle(vx, vy);
        }
    }
    ref_solve_turning_angles(P, W, p, q, n);
    return true;
}

// Makes every side explicit (or leaves it an end). False if some run is too long; the
// path is then partly done, as the interpreter would stop there.
inline bool ref_choose_controls(RefPath& P, RefWork& W) {
    const int N = P.count;
    // Coincident consecutive knots get a zero-length explicit segment.
    for (int p = 0; p < N; ++p) {
        int q = nxt(P, p);
        RefKnot& A = P.k[p];
        RefKnot& B = P.k[q];
        // Setting a free opposite side of such a knot to curl gives it a fixed side, so
        // neighbouring runs can end there.
        if (A.x == B.x && A.y == B.y && A.out_kind > SIDE_CONTROLS) {
            A.out_kind = SIDE_CONTROLS;
            if (A.in_kind == SIDE_FREE) {
                A.in_kind = SIDE_CURL;
                A.in_x = FIXED_ONE;
            }
            B.in_kind = SIDE_CONTROLS;
            if (B.out_kind == SIDE_FREE) {
                B.out_kind = SIDE_CURL;
                B.out_x = FIXED_ONE;
            }
            A.out_x = A.x;
            A.out_y = A.y;
            B.in_x = B.x;
            B.in_y = B.y;
        }
    }
    int h = 0;
    for (;;) {
        // Finds the first knot that is not free on both sides. If every knot is free on both
        // sides, knot 0 is marked SIDE_CYCLE_START and breaks the cycle.
        if (P.k[h].in_kind != SIDE_FREE || P.k[h].out_kind != SIDE_FREE) break;
        h = nxt(P, h);
        if (h == 0) {
            P.k[0].in_kind = SIDE_CYCLE_START;
            break;
        }
    }
    int p = h;
    do {
        int q = nxt(P, p);
        // From each breakpoint whose out side still needs solving, the loop skips to the next knot
        // that is not free on both sides and solves that run. The walk stops on returning to h.
        if (P.k[p].out_kind >= SIDE_DIRECTION) {
            while (P.k[q].in_kind == SIDE_FREE && P.k[q].out_kind == SIDE_FREE) q = nxt(P, q);
            if (!ref_run(P, W, p, q)) {
                W.too_long = true;
                return false;
            }
        }
        p = q;
    } while (p != h);
    return true;
}

}  // namespace ql::pathref
