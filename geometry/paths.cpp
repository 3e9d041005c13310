// Choosing control points: every side of every knot that the program left free, or gave
// only a direction, curl or tension, gets an explicit control point. Between two
// breakpoints the unknown directions satisfy a tridiagonal system that makes the
// curvature as even as possible; it is solved by elimination and back substitution.
#include "geometry/paths.h"

#include "core/alloc.h"
#include "core/arith.h"
#include "core/errors.h"
#include "core/print.h"
#include "eval/internals.h"
#include "pool_ids.h"

namespace ql {

// --- working storage of the choice, reused by every call ---
int32_t chord_dx[MAX_PATH_RUN + 1];
// Like chord_dx, these arrays are indexed by position in the run, k counting from the starting
// breakpoint: chord k goes from knot k to knot k + 1.
int32_t chord_dy[MAX_PATH_RUN + 1];
// Chord lengths, from hypot_add.
int32_t chord_len[MAX_PATH_RUN + 1];
// turn_angle[k] is the angle of chord k measured from chord k - 1; index 0 is not used.
Angle20 turn_angle[MAX_PATH_RUN + 1];
// dir_angle[k] is the solved angle of the outgoing direction at knot k, measured from chord k.
Angle20 dir_angle[MAX_PATH_RUN + 1];
// The elimination keeps theta_k = coef_v[k] + coef_w[k] theta_0 - coef_u[k] theta_(k+1); coef_w
// becomes nonzero only when the run starts at a free knot, where theta_0 is still unknown.
Frac28 coef_u[MAX_PATH_RUN + 1];
Frac28 coef_v[MAX_PATH_RUN + 1];
Frac28 coef_w[MAX_PATH_RUN + 1];
// Read by place_controls and set just before each call to it.
Frac28 sin_out, cos_out, sin_in, cos_in;
// After reversed_path, the last original knot it copied: h's predecessor.
NodeRef reversed_tail;

namespace {

// Sums and differences of values that saturated arithmetic may have driven to the ends
// of the word wrap around, as the fixed-point machine's registers do.
inline int32_t wrap_add(int32_t a, int32_t b) {
    // Computed in unsigned arithmetic, where overflow wraps modulo 2^32 instead of being undefined
    // as for int32_t.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrap_sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t wrap_neg(int32_t a) {
    return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
}
inline int32_t wrap_times(int32_t k, int32_t a) {
    return static_cast<int32_t>(static_cast<uint32_t>(k) * static_cast<uint32_t>(a));
}
inline int32_t abs_value(int32_t a) {
    return static_cast<int32_t>(magnitude(a));
}

// Brings an angle into (-180, 180] degrees.
Angle20 reduce_angle(Angle20 a) {
    // One adjustment by 360 degrees: 200 becomes -160 and -200 becomes 160.
    if (abs_value(a) > ANGLE_180) return a > 0 ? wrap_sub(a, ANGLE_360) : wrap_add(a, ANGLE_360);
    return a;
}

// A curl side keeps its curl in that side's x field; the y field, read elsewhere as the tension,
// is left alone.
void set_curl_side_in(NodeRef p, Fixed16 curl) {
    set_in_kind(p, SIDE_CURL);
    set_knot_in_x(p, curl);
}
void set_curl_side_out(NodeRef p, Fixed16 curl) {
    set_out_kind(p, SIDE_CURL);
    set_knot_out_x(p, curl);
}

// One third of a chord, rounded by the plus-one rule of the straight line.
inline int32_t third_of(int32_t d) {
    // Integer division truncates toward zero, so moving d one step away from zero first rounds the
    // third: 5 gives 2, 4 gives 1, -5 gives -2.
    return d >= 0 ? wrap_add(d, 1) / 3 : wrap_sub(d, 1) / 3;
}

// Curls at both ends of a single chord: the controls lie on the chord, a third of it from each end
// at tension one, or 1/(3t) of it otherwise, t being the tension's magnitude.
void place_straight_line(NodeRef p, NodeRef q) {
    set_out_kind(p, SIDE_CONTROLS);
    set_in_kind(q, SIDE_CONTROLS);
    int32_t rt = abs_value(knot_out_y(p));
    int32_t lt = abs_value(knot_in_y(q));
    if (rt == FIXED_ONE) {
        set_knot_out_x(p, wrap_add(knot_x(p), third_of(chord_dx[0])));
        set_knot_out_y(p, wrap_add(knot_y(p), third_of(chord_dy[0])));
    } else {
        Frac28 f = frac_quotient(FIXED_ONE, wrap_times(3, rt));
        set_knot_out_x(p, wrap_add(knot_x(p), frac_product(chord_dx[0], f)));
        set_knot_out_y(p, wrap_add(knot_y(p), frac_product(chord_dy[0], f)));
    }
    if (lt == FIXED_ONE) {
        set_knot_in_x(q, wrap_sub(knot_x(q), third_of(chord_dx[0])));
        set_knot_in_y(q, wrap_sub(knot_y(q), third_of(chord_dy[0])));
    } else {
        Frac28 f = frac_quotient(FIXED_ONE, wrap_times(3, lt));
        set_knot_in_x(q, wrap_sub(knot_x(q), frac_product(chord_dx[0], f)));
        set_knot_in_y(q, wrap_sub(knot_y(q), frac_product(chord_dy[0], f)));
    }
}

// (2 gamma + 1) / (gamma + 2), the curl factor when both tensions are exactly one.
inline Frac28 unit_curl_factor(Fixed16 gamma) {
    // gamma one gives 1 and gamma zero gives 1/2.
    return frac_quotient(wrap_add(wrap_times(2, gamma), FIXED_ONE), wrap_add(gamma, 2 * FIXED_ONE));
}

// Sets the sine and cosine of the outgoing or incoming angle from sin_cos's result.
void take_out_angle(Angle20 a) {
    // sin_cos leaves its results in unit_sin and unit_cos; they are copied before the next call
    // overwrites them.
    sin_cos(a);
    sin_out = unit_sin;
    cos_out = unit_cos;
}
void take_in_angle(Angle20 a) {
    sin_cos(a);
    sin_in = unit_sin;
    cos_in = unit_cos;
}

// Needs dir_angle[n] set: each earlier angle follows from the one after it, then every chord of
// the run gets its controls, the incoming angle at knot k + 1 being minus the turn there minus the
// outgoing angle there.
void back_substitute(NodeRef p, int32_t n) {
    for (int32_t k = n - 1; k >= 0; --k)
        dir_angle[k] = wrap_sub(coef_v[k], frac_product(dir_angle[k + 1], coef_u[k]));
    NodeRef s = p;
    for (int32_t k = 0; k < n; ++k) {
        NodeRef t = knot_next(s);
        take_out_angle(dir_angle[k]);
        take_in_angle(wrap_sub(wrap_neg(turn_angle[k + 1]), dir_angle[k + 1]));
        place_controls(s, t, k);
        s = t;
    }
}

}  // namespace

// alpha and beta are the reciprocals of the two tensions; the branch chosen by their order scales
// by the square of the smaller ratio between them.
Frac28 end_curl_factor(Fixed16 gamma, Fixed16 ta, Fixed16 tb) {
    Frac28 alpha = frac_quotient(FIXED_ONE, ta);
    Frac28 beta = frac_quotient(FIXED_ONE, tb);
    int32_t num, denom;
    if (alpha <= beta) {
        Frac28 ff = frac_quotient(alpha, beta);
        ff = frac_product(ff, ff);
        gamma = frac_product(gamma, ff);
        beta = beta / 4096;
        denom = wrap_sub(wrap_add(frac_product(gamma, alpha), 3 * FIXED_ONE), beta);
        num = wrap_add(frac_product(gamma, wrap_sub(3 * FRAC_ONE, alpha)), beta);
    } else {
        Frac28 ff = frac_quotient(beta, alpha);
        ff = frac_product(ff, ff);
        beta = frac_product(beta, ff) / 4096;
        denom = wrap_sub(wrap_add(frac_product(gamma, alpha), ff / 1365), beta);
        num = wrap_add(frac_product(gamma, wrap_sub(3 * FRAC_ONE, alpha)), beta);
    }
    // num >= 4 denom, compared without overflow.
    if (static_cast<int64_t>(num) >= 4 * static_cast<int64_t>(denom)) return FRAC_FOUR;
    return frac_quotient(num, denom);
}

// Velocities rr and ss come from the two angles and the tension magnitudes. The outgoing control
// is p plus chord k rotated by the outgoing angle and scaled by rr; the incoming one is q minus
// the chord rotated back by the incoming angle and scaled by ss.
void place_controls(NodeRef p, NodeRef q, int32_t k) {
    Fixed16 lt = abs_value(knot_in_y(q));
    Fixed16 rt = abs_value(knot_out_y(p));
    Frac28 rr = velocity(sin_out, cos_out, sin_in, cos_in, rt);
    Frac28 ss = velocity(sin_in, cos_in, sin_out, cos_out, lt);
    // A negative stored tension bounds the velocity: when both sines share a sign, each such
    // side's velocity is capped at the opposite sine over the sine of the angle sum, enlarged by 1
    // + 1/4096, so the control point stops short of where the two directions meet.
    if (knot_out_y(p) < 0 || knot_in_y(q) < 0) {
        if ((sin_out >= 0 && sin_in >= 0) || (sin_out <= 0 && sin_in <= 0)) {
            Frac28 sine = wrap_add(frac_product(abs_value(sin_out), cos_in),
                                   frac_product(abs_value(sin_in), cos_out));
            if (sine > 0) {
                sine = frac_product(sine, FRAC_ONE + FRAC_ONE / 4096);
                if (knot_out_y(p) < 0 &&
                    compare_products(abs_value(sin_in), FRAC_ONE, rr, sine) < 0)
                    rr = frac_quotient(abs_value(sin_in), sine);
                if (knot_in_y(q) < 0 &&
                    compare_products(abs_value(sin_out), FRAC_ONE, ss, sine) < 0)
                    ss = frac_quotient(abs_value(sin_out), sine);
            }
        }
    }
    int32_t dx = chord_dx[k], dy = chord_dy[k];
    set_knot_out_x(
        p,
        wrap_add(knot_x(p),
                 frac_product(wrap_sub(frac_product(dx, cos_out), frac_product(dy, sin_out)), rr)));
    set_knot_out_y(
        p,
        wrap_add(knot_y(p),
                 frac_product(wrap_add(frac_product(dy, cos_out), frac_product(dx, sin_out)), rr)));
    set_knot_in_x(
        q,
        wrap_sub(knot_x(q),
                 frac_product(wrap_add(frac_product(dx, cos_in), frac_product(dy, sin_in)), ss)));
    set_knot_in_y(
        q,
        wrap_sub(knot_y(q),
                 frac_product(wrap_sub(frac_product(dy, cos_in), frac_product(dx, sin_in)), ss)));
    // Both sides become explicit controls, which ends the choice for this segment.
    set_out_kind(p, SIDE_CONTROLS);
    set_in_kind(q, SIDE_CONTROLS);
}

// Walks the run's knots s from p with k counting chords; r is the knot before s and t the one
// after. The start breakpoint fixes the coefficients at index 0, each interior knot eliminates one
// more unknown, the end breakpoint yields dir_angle[n], and back substitution places every
// control.
void solve_turning_angles(NodeRef p, NodeRef q, int32_t n) {
    NodeRef r = p, s = p;
    int32_t k = 0;
    for (;;) {
        NodeRef t = knot_next(s);
        if (k == 0) {
            switch (out_kind(s)) {
                case SIDE_DIRECTION:
                    // A single chord with directions at both ends needs no system: both angles are
                    // measured from the chord, the incoming one with its sine negated.
                    if (in_kind(t) == SIDE_DIRECTION) {
                        Angle20 a = vector_angle(chord_dx[0], chord_dy[0]);
                        take_out_angle(wrap_sub(knot_out_x(p), a));
                        sin_cos(wrap_sub(knot_in_x(q), a));
                        sin_in = wrap_neg(unit_sin);
                        cos_in = unit_cos;
                        place_controls(p, q, 0);
                        return;
                    }
                    // A given direction fixes theta_0 outright, so coef_u and coef_w are 0.
                    coef_v[0] = reduce_angle(
                        wrap_sub(knot_out_x(s), vector_angle(chord_dx[0], chord_dy[0])));
                    coef_u[0] = 0;
                    coef_w[0] = 0;
                    break;
                case SIDE_CURL:
                    if (in_kind(t) == SIDE_CURL) {
                        // Curls at both ends of one chord give a straight line.
                        place_straight_line(p, q);
                        return;
                    } else {
                        Fixed16 gamma = knot_out_x(s);
                        Fixed16 lt = abs_value(knot_in_y(t));
                        Fixed16 rt = abs_value(knot_out_y(s));
                        if (rt == FIXED_ONE && lt == FIXED_ONE)
                            coef_u[0] = unit_curl_factor(gamma);
                        else
                            coef_u[0] = end_curl_factor(gamma, rt, lt);
                        // coef_u[0] carries the curl factor and coef_v[0] the first turn times it,
                        // negated.
                        coef_v[0] = wrap_neg(frac_product(turn_angle[1], coef_u[0]));
                        coef_w[0] = 0;
                    }
                    break;
                case SIDE_FREE:
                    // A free start leaves theta_0 unknown; it is carried through coef_w, starting
                    // at one.
                    coef_u[0] = 0;
                    coef_v[0] = 0;
                    coef_w[0] = FRAC_ONE;
                    break;
                default:
                    // A run starts only at a breakpoint with one of the kinds above.
                    internal_confusion(S_PATH_CHOICE);
            }
        } else if (in_kind(s) == SIDE_CYCLE_START || in_kind(s) == SIDE_FREE) {
            // An interior knot, or the end of an unbroken cycle.
            Frac28 aa, bb, cc, dd, ee, ff, acc;
            // aa and dd come from the tension after r, bb and ee from the tension before t: at
            // tension one they are 1/2 and twice the chord length, otherwise 1/(3t - 1) and the
            // length times 3 - 1/t.
            Fixed16 ty = abs_value(knot_out_y(r));
            if (ty == FIXED_ONE) {
                aa = FRAC_HALF;
                dd = wrap_times(2, chord_len[k]);
            } else {
                aa = frac_quotient(FIXED_ONE, wrap_sub(wrap_times(3, ty), FIXED_ONE));
                dd = frac_product(chord_len[k],
                                  wrap_sub(3 * FRAC_ONE, frac_quotient(FIXED_ONE, ty)));
            }
            ty = abs_value(knot_in_y(t));
            if (ty == FIXED_ONE) {
                bb = FRAC_HALF;
                ee = wrap_times(2, chord_len[k - 1]);
            } else {
                bb = frac_quotient(FIXED_ONE, wrap_sub(wrap_times(3, ty), FIXED_ONE));
                ee = frac_product(chord_len[k - 1],
                                  wrap_sub(3 * FRAC_ONE, frac_quotient(FIXED_ONE, ty)));
            }
            cc = wrap_sub(FRAC_ONE, frac_product(coef_u[k - 1], aa));
            dd = frac_product(dd, cc);
            Fixed16 lt = abs_value(knot_in_y(s));
            Fixed16 rt = abs_value(knot_out_y(s));
            // Unequal tensions on the two sides of s scale one term by the square of their ratio:
            // lt one and rt two multiply dd by 1/4.
            if (lt < rt) {
                Frac28 f = frac_quotient(lt, rt);
                dd = frac_product(dd, frac_product(f, f));
            } else if (lt > rt) {
                Frac28 f = frac_quotient(rt, lt);
                ee = frac_product(ee, frac_product(f, f));
            }
            ff = frac_quotient(ee, wrap_add(ee, dd));
            coef_u[k] = frac_product(ff, bb);
            acc = wrap_neg(frac_product(turn_angle[k + 1], coef_u[k]));
            // Knots inside a run are free on both sides, so out_kind(r) is a curl only when r is
            // the starting breakpoint; the start's equation already sits in coef_u[0], so
            // turn_angle[1] enters directly and coef_w stays 0.
            if (out_kind(r) == SIDE_CURL) {
                coef_w[k] = 0;
                coef_v[k] = wrap_sub(acc, frac_product(turn_angle[1], wrap_sub(FRAC_ONE, ff)));
            } else {
                ff = frac_quotient(wrap_sub(FRAC_ONE, ff), cc);
                acc = wrap_sub(acc, frac_product(turn_angle[k], ff));
                ff = frac_product(ff, aa);
                coef_v[k] = wrap_sub(acc, frac_product(coef_v[k - 1], ff));
                coef_w[k] = coef_w[k - 1] == 0 ? 0 : wrap_neg(frac_product(coef_w[k - 1], ff));
            }
            if (in_kind(s) == SIDE_CYCLE_START) {
                // The cycle closes: theta_n depends linearly on theta_0 = theta_n.
                Frac28 a = 0, b = FRAC_ONE;
                do {
                    --k;
                    if (k == 0) k = n;
                    a = wrap_sub(coef_v[k], frac_product(a, coef_u[k]));
                    b = wrap_sub(coef_w[k], frac_product(b, coef_u[k]));
                } while (k != n);
                a = frac_quotient(a, wrap_sub(FRAC_ONE, b));
                dir_angle[n] = a;
                coef_v[0] = a;
                // With theta_0 known, its share coef_w[k] theta_0 is folded into each coef_v[k],
                // leaving the plain recurrence for back_substitute.
                for (k = 1; k < n; ++k) coef_v[k] = wrap_add(coef_v[k], frac_product(a, coef_w[k]));
                back_substitute(p, n);
                return;
            }
        } else if (in_kind(s) == SIDE_CURL) {
            // A curl at the end closes the system with the curl factor, taking the two tensions in
            // the opposite order to the start.
            Fixed16 gamma = knot_in_x(s);
            Fixed16 lt = abs_value(knot_in_y(s));
            Fixed16 rt = abs_value(knot_out_y(r));
            Frac28 ff = (lt == FIXED_ONE && rt == FIXED_ONE) ? unit_curl_factor(gamma)
                                                             : end_curl_factor(gamma, lt, rt);
            dir_angle[n] =
                wrap_neg(frac_quotient(frac_product(coef_v[n - 1], ff),
                                       wrap_sub(FRAC_ONE, frac_product(ff, coef_u[n - 1]))));
            back_substitute(p, n);
            return;
        } else if (in_kind(s) == SIDE_DIRECTION) {
            // A given end direction fixes theta_n, measured from the last chord.
            dir_angle[n] = reduce_angle(
                wrap_sub(knot_in_x(s), vector_angle(chord_dx[n - 1], chord_dy[n - 1])));
            back_substitute(p, n);
            return;
        } else {
            // Explicit or end sides never lie inside a run: the knot list is malformed.
            internal_confusion(S_PATH_CHOICE);
        }
        r = s;
        s = t;
        ++k;
    }
}

void choose_controls(NodeRef path) {
    check_arith_error();
    if (iq_value[IQ_TRACE_CHOICES] > 0) show_path(path, S_PATH_BEFORE_CHOICES, true);

    // Coincident consecutive knots: a zero-length explicit segment.
    NodeRef p = path;
    do {
        NodeRef q = knot_next(p);
        // Only sides with out_kind above SIDE_CONTROLS become a zero-length explicit segment with
        // both controls on the point; a free side on the far side of either knot becomes a curl of
        // one, so that knot turns into a breakpoint.
        if (knot_x(p) == knot_x(q) && knot_y(p) == knot_y(q) && out_kind(p) > SIDE_CONTROLS) {
            set_out_kind(p, SIDE_CONTROLS);
            if (in_kind(p) == SIDE_FREE) set_curl_side_in(p, FIXED_ONE);
            set_in_kind(q, SIDE_CONTROLS);
            if (out_kind(q) == SIDE_FREE) set_curl_side_out(q, FIXED_ONE);
            set_knot_out_x(p, knot_x(p));
            set_knot_in_x(q, knot_x(p));
            set_knot_out_y(p, knot_y(p));
            set_knot_in_y(q, knot_y(p));
        }
        p = q;
    } while (p != path);

    // The first breakpoint; an unbroken cycle gets an artificial one.
    NodeRef h = path;
    for (;;) {
        // The first knot with either side not free is a breakpoint; coming back to path means
        // there is none.
        if (in_kind(h) != SIDE_FREE || out_kind(h) != SIDE_FREE) break;
        h = knot_next(h);
        if (h == path) {
            set_in_kind(h, SIDE_CYCLE_START);
            break;
        }
    }

    p = h;
    do {
        NodeRef q = knot_next(p);
        // A run starts at each breakpoint whose outgoing side is still to be chosen, and q becomes
        // the next knot with either side not free.
        if (out_kind(p) >= SIDE_DIRECTION) {
            while (in_kind(q) == SIDE_FREE && out_kind(q) == SIDE_FREE) q = knot_next(q);

            // Chords and the turning angles between them.
            int32_t k = 0, n = MAX_PATH_RUN;
            NodeRef s = p;
            for (;;) {
                NodeRef t = knot_next(s);
                chord_dx[k] = wrap_sub(knot_x(t), knot_x(s));
                chord_dy[k] = wrap_sub(knot_y(t), knot_y(s));
                chord_len[k] = hypot_add(chord_dx[k], chord_dy[k]);
                if (k > 0) {
                    Frac28 sine = frac_quotient(chord_dy[k - 1], chord_len[k - 1]);
                    Frac28 cosine = frac_quotient(chord_dx[k - 1], chord_len[k - 1]);
                    // turn_angle[k] is chord k seen in the frame of chord k - 1: a straight
                    // continuation gives 0, and chord (0,1) after chord (1,0) gives 90 degrees.
                    turn_angle[k] = vector_angle(wrap_add(frac_product(chord_dx[k], cosine),
                                                          frac_product(chord_dy[k], sine)),
                                                 wrap_sub(frac_product(chord_dy[k], cosine),
                                                          frac_product(chord_dx[k], sine)));
                }
                ++k;
                s = t;
                // The check comes before the test for q, so a run needing MAX_PATH_RUN chords also
                // reaches capacity_overflow.
                if (k == MAX_PATH_RUN) capacity_overflow(S_CAP_PATH_SIZE, MAX_PATH_RUN);
                if (s == q) n = k;
                // At the artificial cycle start the loop takes one chord more, the first one
                // again, so the turn at the closing knot is known.
                if (k >= n && in_kind(s) != SIDE_CYCLE_START) break;
            }
            // An open run has no turn after its end; an unbroken cycle ends with k = n + 1, whose
            // turn is the first one again, so the equations wrap.
            if (k == n)
                turn_angle[n] = 0;
            else
                turn_angle[k] = turn_angle[1];

            // Free sides at the two breakpoints take the direction of their neighbour
            // control point, or a curl when there is none.
            if (in_kind(q) == SIDE_FREE) {
                // q's free incoming side takes the direction from q to its explicit outgoing
                // control; with that control on q itself, a curl of one.
                int32_t dx = wrap_sub(knot_out_x(q), knot_x(q));
                int32_t dy = wrap_sub(knot_out_y(q), knot_y(q));
                if (dx == 0 && dy == 0) {
                    set_curl_side_in(q, FIXED_ONE);
                } else {
                    set_in_kind(q, SIDE_DIRECTION);
                    set_knot_in_x(q, vector_angle(dx, dy));
                }
            }
            if (out_kind(p) == SIDE_FREE && in_kind(p) == SIDE_CONTROLS) {
                // Likewise p's free outgoing side, from its explicit incoming control to p.
                int32_t dx = wrap_sub(knot_x(p), knot_in_x(p));
                int32_t dy = wrap_sub(knot_y(p), knot_in_y(p));
                if (dx == 0 && dy == 0) {
                    set_curl_side_out(p, FIXED_ONE);
                } else {
                    set_out_kind(p, SIDE_DIRECTION);
                    set_knot_out_x(p, vector_angle(dx, dy));
                }
            }
            solve_turning_angles(p, q, n);
        }
        p = q;
    } while (p != h);

    if (iq_value[IQ_TRACE_CHOICES] > 0) show_path(path, S_PATH_AFTER_CHOICES, true);
    // Overflow during the choice is reported once, after every run, and the flag is cleared.
    if (arith_overflowed) {
        start_error_message(S_PATH_TOO_LARGE);
        set_help({S_HELP_PATH_TOO_LARGE_1, S_HELP_PATH_TOO_LARGE_2});
        report_error();
        arith_overflowed = false;
    }
}

// A one-knot cycle linked to itself, with both sides of the given kind and every control on the
// point.
NodeRef point_knot_of_kind(Fixed16 x, Fixed16 y, uint8_t kind) {
    NodeRef k = take_node(KNOT_SIZE);
    set_knot_next(k, k);
    set_in_kind(k, kind);
    set_out_kind(k, kind);
    set_knot_x(k, x);
    set_knot_y(k, y);
    set_knot_in_x(k, x);
    set_knot_in_y(k, y);
    set_knot_out_x(k, x);
    set_knot_out_y(k, y);
    return k;
}

// Copies every word, the link too, so the copy still leads into the original path until it is
// relinked.
NodeRef clone_knot(NodeRef p) {
    NodeRef q = take_node(KNOT_SIZE);
    // Read the whole knot before writing any of the copy: the two usually lie on
    // different pages of the store, and alternating would change page at every word.
    MemoryWord v[KNOT_SIZE];
    for (int w = 0; w < KNOT_SIZE; ++w) v[w] = node_word(static_cast<NodeRef>(p + w));
    for (int w = 0; w < KNOT_SIZE; ++w) node_word(static_cast<NodeRef>(q + w)) = v[w];
    return q;
}

// Copies are linked in order and the last back to the first, giving a separate cycle of the same
// length.
NodeRef clone_path(NodeRef p) {
    NodeRef first = clone_knot(p);
    NodeRef last = first;
    for (NodeRef s = knot_next(p); s != p; s = knot_next(s)) {
        NodeRef c = clone_knot(s);
        set_knot_next(last, c);
        last = c;
    }
    set_knot_next(last, first);
    return first;
}

// Each copy swaps incoming and outgoing kinds and controls, and the links run backward: h, A, B
// yields h', B', A' in that cyclic order, and a single knot yields a copy linked to itself.
// reversed_tail ends as the last original visited, h's predecessor.
NodeRef reversed_path(NodeRef h) {
    // Copies are made walking forward; each copy points back to the copy made before it.
    NodeRef first = NULL_REF, prev_copy = NULL_REF;
    NodeRef s = h;
    do {
        NodeRef c = take_node(KNOT_SIZE);
        set_in_kind(c, out_kind(s));
        set_out_kind(c, in_kind(s));
        set_knot_x(c, knot_x(s));
        set_knot_y(c, knot_y(s));
        set_knot_in_x(c, knot_out_x(s));
        set_knot_in_y(c, knot_out_y(s));
        set_knot_out_x(c, knot_in_x(s));
        set_knot_out_y(c, knot_in_y(s));
        if (first == NULL_REF)
            first = c;
        else
            set_knot_next(c, prev_copy);
        prev_copy = c;
        reversed_tail = s;
        s = knot_next(s);
    } while (s != h);
    // The copy of h leads to the copy of h's predecessor, the last one made.
    set_knot_next(first, prev_copy);
    return first;
}

void release_path(NodeRef p) {
    NodeRef s = p;
    do {
        // The link is read before give_node returns s to the store, so the walk never reads a
        // released node.
        NodeRef t = knot_next(s);
        give_node(s, KNOT_SIZE);
        s = t;
    } while (s != p);
}

}  // namespace ql
