// Direction times and crossing times of paths.
#include "geometry/times.h"

#include <algorithm>
#include <cstdint>

#include "core/arith.h"
#include "geometry/fill.h"
#include "geometry/octants.h"
#include "geometry/paths.h"

namespace ql {

Fixed16 crossing_t, crossing_tt;
int32_t crossing_patience;
int32_t tolerance_step;

namespace {

// The deepest level writes its halves up to index CROSSING_STACK_BASE + 17 LEVEL_WORDS.
static_assert(CROSSING_STACK_BASE + 17 * LEVEL_WORDS <= HALVING_STACK_SIZE);
static_assert(2 * PACKET_WORDS + 5 == LEVEL_WORDS);

// a - (a - b) t: the value at time t between a and b (no overflow for the rotated
// derivative coefficients, whose magnitudes stay below 2^30).
int32_t mix(int32_t a, int32_t b, Frac28 t) {
    return a - frac_product(a - b, t);
}

// The quadratic a(1-t)^2 + 2b(1-t)t + ct^2 at time t.
int32_t bernstein_at(int32_t a, int32_t b, int32_t c, Frac28 t) {
    return mix(mix(a, b, t), mix(b, c, t), t);
}

// The first t in [0, 1] at which a(1-t)^2 + 2b(1-t)t + ct^2 becomes negative, or more
// than 1.0 if it never does. first_crossing answers exactly 1.0 both for a quadratic that
// reaches zero just at the end and, from its bisection, for one that stays positive; with
// c > 0 only the second is possible, and here a root at the end is a real answer.
Frac28 first_root(int32_t a, int32_t b, int32_t c) {
    const Frac28 t = first_crossing(a, b, c);
    return t == FRAC_ONE && c > 0 ? FRAC_ONE + 1 : t;
}

// A Frac28 time as a Fixed16, rounded.
Fixed16 fixed_time(Frac28 t) {
    return (t + 2048) / 4096;
}

// --- direction times ---

// The derivative of one cubic, as the three differences of its control points, turned
// so that the wanted direction points due east.
struct Derivative {
    int32_t x1, x2, x3;
    int32_t y1, y2, y3;
};

// The derivative of the cubic from p to q scaled to use the bits of a Frac28 (the
// largest magnitude in [2^27, 2^29)), then rotated by the unit direction (ux, uy).
// Returns false if the cubic is a single point.
bool rotated_derivative(NodeRef p, NodeRef q, Frac28 ux, Frac28 uy, Derivative& d) {
    int64_t v[6] = {
        int64_t{knot_out_x(p)} - knot_x(p),    int64_t{knot_in_x(q)} - knot_out_x(p),
        int64_t{knot_x(q)} - knot_in_x(q),     int64_t{knot_out_y(p)} - knot_y(p),
        int64_t{knot_in_y(q)} - knot_out_y(p), int64_t{knot_y(q)} - knot_in_y(q),
    };
    int64_t largest = 0;
    for (int64_t c : v) largest = std::max(largest, c < 0 ? -c : c);
    if (largest == 0) return false;
    // Small coefficients are doubled for accuracy. Huge ones (control points more than
    // 8192 apart) are halved instead, so that the rotated values and their differences
    // keep within 32 bits; the direction does not depend on the scale.
    int up = 0, down = 0;
    while ((largest << up) < FRAC_HALF) ++up;
    while ((largest >> down) >= 2 * FRAC_ONE) ++down;
    int32_t c[6];
    for (int k = 0; k < 6; ++k) c[k] = static_cast<int32_t>((v[k] * (int64_t{1} << up)) >> down);
    d.x1 = frac_product(c[0], ux) + frac_product(c[3], uy);
    d.x2 = frac_product(c[1], ux) + frac_product(c[4], uy);
    d.x3 = frac_product(c[2], ux) + frac_product(c[5], uy);
    d.y1 = frac_product(c[3], ux) - frac_product(c[0], uy);
    d.y2 = frac_product(c[4], ux) - frac_product(c[1], uy);
    d.y3 = frac_product(c[5], ux) - frac_product(c[2], uy);
    return true;
}

// Does the turn at a knot, from arrival direction phi to departure direction theta (the
// turn of less than 180 degrees, or either way for exactly 180), pass due east?
bool corner_passes_east(Angle20 theta, Angle20 phi) {
    if (theta >= 0 && phi <= 0 && phi >= theta - ANGLE_180) return true;
    return theta <= 0 && phi >= 0 && phi <= theta + ANGLE_180;
}

// The first time in [0, 1] (a Frac28) at which the rotated cubic heads due east, or
// -1 if it never does inside the segment.
Frac28 east_time_in_segment(Derivative d) {
    if (d.x1 < 0 && d.x2 < 0 && d.x3 < 0) return -1;  // it never moves eastward
    if (compare_products(d.y1, d.y3, d.y2, d.y2) == 0) {
        // The y-derivative is a square: a double root, or none in the open interval.
        if ((d.y1 < 0 && d.y2 > 0) || (d.y1 > 0 && d.y2 < 0)) {
            Frac28 t = frac_quotient(d.y1, d.y1 - d.y2);
            return bernstein_at(d.x1, d.x2, d.x3, t) >= 0 ? t : -1;
        }
        if (d.y1 == 0 && d.y3 == 0) {
            // No vertical motion at all (y2 is 0 too): east as soon as the x-derivative
            // stops being negative. It starts negative, or the segment start had been
            // taken already.
            Frac28 t = first_root(-d.x1, -d.x2, -d.x3);
            if (t <= FRAC_ONE) return t;
            // It may only touch 0 at a double root.
            if (compare_products(d.x1, d.x3, d.x2, d.x2) <= 0)
                return frac_quotient(d.x1, d.x1 - d.x2);
            return -1;
        }
        // With y1 nonzero and y2 = 0 the only root is at the end (y3 = 0); with y1 = 0
        // and y3 nonzero it is at the start, which has been tested already.
        if (d.y3 == 0 && d.x3 >= 0) return FRAC_ONE;
        return -1;
    }
    // Make the y-derivative start nonnegative; one starting at 0 and rising is turned so
    // that its root at the start is found first and its next root after it.
    if (d.y1 < 0 || (d.y1 == 0 && d.y2 > 0)) {
        d.y1 = -d.y1;
        d.y2 = -d.y2;
        d.y3 = -d.y3;
    }
    Frac28 t = first_root(d.y1, d.y2, d.y3);
    if (t > FRAC_ONE) return -1;
    // Split both derivatives at the first root and keep their second parts.
    int32_t y2 = mix(d.y2, d.y3, t);
    int32_t x1 = mix(d.x1, d.x2, t);
    int32_t x2 = mix(d.x2, d.x3, t);
    x1 = mix(x1, x2, t);
    if (x1 >= 0) return t;
    // After the root the y-derivative is negative; the next root is where it becomes
    // positive again.
    if (y2 > 0) y2 = 0;
    Frac28 u = first_root(0, -y2, -d.y3);
    if (u > FRAC_ONE) return -1;
    if (bernstein_at(x1, x2, d.x3, u) >= 0) return mix(t, FRAC_ONE, u);
    return -1;
}

// --- the crossing search ---

// Positions within a half's packets, and within a packet.
constexpr int32_t FIRST_X = 0;
constexpr int32_t FIRST_Y = 5;
constexpr int32_t SECOND_X = 10;
constexpr int32_t SECOND_Y = 15;
constexpr int32_t D1 = 0, D2 = 1, D3 = 2, LEAST = 3, GREATEST = 4;
// The saved state at the start of a level.
constexpr int32_t SAVED_DX = 0, SAVED_DY = 1, SAVED_TOL = 2, SAVED_FIRST = 3, SAVED_SECOND = 4;
constexpr int32_t SAVED_WORDS = 5;

int32_t* packet(int32_t at) {
    return halving_stack + at;
}

// What the stack holds stays below 6 times the largest difference D between consecutive
// control points of the two cubics (the differences of every piece are at most D, their
// partial sums 3D, and a start difference is saved only when the pieces' extents meet,
// so it is at most 6D plus the tolerance). While D is at most this bound (about 5400
// pixels) everything fits into 32 bits.
constexpr int64_t SAFE_DIFFERENCE = (int64_t{1} << 31) / 6 - 256;

// Values proven to fit, stored back into the stack's words.
int32_t narrow(int64_t v) {
    return static_cast<int32_t>(v);
}

// The least and greatest of 0, d1, d1 + d2 and d1 + d2 + d3: where the piece's control
// polygon reaches relative to its start.
void set_extent(int32_t at) {
    int32_t* k = packet(at);
    int64_t s1 = k[D1], s2 = s1 + k[D2], s3 = s2 + k[D3];
    k[LEAST] = narrow(std::min({int64_t{0}, s1, s2, s3}));
    k[GREATEST] = narrow(std::max({int64_t{0}, s1, s2, s3}));
}

// The control coordinates of the cubic from p (word w: 1 for x, 2 for y).
void control_values(NodeRef p, int w, int64_t c[4]) {
    NodeRef q = knot_next(p);
    c[0] = knot_field(p, w);
    c[1] = knot_field(p, w + 4);
    c[2] = knot_field(q, w + 2);
    c[3] = knot_field(q, w);
}

// How many halvings bring the control coordinates of both cubics into the safe range:
// 0 unless consecutive control points lie thousands of pixels apart. Such cubics are
// searched on a coarser grid, which changes the times found by no more than that grid's
// share of a cubic.
int coarsening(NodeRef p, NodeRef pp) {
    int64_t largest = 0;
    for (NodeRef r : {p, pp}) {
        for (int w = 1; w <= 2; ++w) {
            int64_t c[4];
            control_values(r, w, c);
            for (int i = 0; i < 3; ++i) largest = std::max(largest, std::abs(c[i + 1] - c[i]));
        }
    }
    int shift = 0;
    while ((largest >> shift) + 1 > SAFE_DIFFERENCE) ++shift;
    return shift;
}

void set_packet(int32_t at, NodeRef p, int w, int shift) {
    int64_t c[4];
    control_values(p, w, c);
    int32_t* k = packet(at);
    for (int i = 0; i < 3; ++i) k[D1 + i] = narrow((c[i + 1] >> shift) - (c[i] >> shift));
    set_extent(at);
}

// The difference of the two cubics' starts along one axis.
int64_t start_difference(NodeRef p, NodeRef pp, int w, int shift) {
    return (int64_t{knot_field(p, w)} >> shift) - (int64_t{knot_field(pp, w)} >> shift);
}

// How far the piece of the packet at `at` reaches from its start to its end.
int32_t chord(int32_t at) {
    const int32_t* k = packet(at);
    return narrow(int64_t{k[D1]} + k[D2] + k[D3]);
}

// Splits the piece of packet `from` at its middle into the packets `left` and `right`,
// both at twice the scale: differences are halved with truncation.
void split_packet(int32_t from, int32_t left, int32_t right) {
    const int32_t* f = packet(from);
    int32_t* l = packet(left);
    int32_t* r = packet(right);
    const int32_t d1 = f[D1], d2 = f[D2], d3 = f[D3];
    l[D1] = d1;
    r[D3] = d3;
    l[D2] = narrow((int64_t{d1} + d2) / 2);
    r[D2] = narrow((int64_t{d2} + d3) / 2);
    l[D3] = narrow((int64_t{l[D2]} + r[D2]) / 2);
    r[D1] = l[D3];
    set_extent(left);
    set_extent(right);
}

// Can the pieces of the first cubic (packet `a`) and of the second (packet `b`) meet
// along one axis, their starts being `delta` apart (first minus second), within `tol`?
bool extents_meet(int32_t a, int32_t b, int64_t delta, int32_t tol) {
    const int32_t* k = packet(a);
    const int32_t* kk = packet(b);
    return delta - tol <= int64_t{kk[GREATEST]} - k[LEAST] &&
           delta + tol >= int64_t{kk[LEAST]} - k[GREATEST];
}

// Prepares a one-knot path to be searched as a cubic whose four points coincide.
void make_point_cubic(NodeRef h) {
    if (out_kind(h) != SIDE_END) return;
    set_knot_in_x(h, knot_x(h));
    set_knot_out_x(h, knot_x(h));
    set_knot_in_y(h, knot_y(h));
    set_knot_out_y(h, knot_y(h));
    set_out_kind(h, SIDE_CONTROLS);
}

}  // namespace

Fixed16 direction_time(Fixed16 x, Fixed16 y, NodeRef h) {
    // The direction as a Frac28 vector whose larger coordinate has magnitude 1.
    if (magnitude(x) < magnitude(y)) {
        x = frac_quotient(x, y);
        if (y < 0) x = -x;
        y = y > 0 ? FRAC_ONE : -FRAC_ONE;
    } else if (x == 0) {
        return 0;
    } else {
        y = frac_quotient(y, x);
        if (x < 0) y = -y;
        x = x > 0 ? FRAC_ONE : -FRAC_ONE;
    }
    Fixed16 n = 0;
    Angle20 phi = 0;  // the direction of arrival at the current knot
    for (NodeRef p = h;;) {
        if (out_kind(p) == SIDE_END) return -FIXED_ONE;
        NodeRef q = knot_next(p);
        Derivative d;
        if (!rotated_derivative(p, q, x, y, d)) return n;
        if (d.y1 == 0 && d.x1 >= 0) return n;
        if (n > 0) {
            if (corner_passes_east(vector_angle(d.x1, d.y1), phi)) return n;
            if (p == h) return -FIXED_ONE;  // once round the cycle
        }
        // A zero last difference leaves phi as it was: a cubic that stops at its end is
        // taken to head every way there, so the search ends in it (but for rounding).
        if (d.x3 != 0 || d.y3 != 0) phi = vector_angle(d.x3, d.y3);
        Frac28 t = east_time_in_segment(d);
        if (t >= 0) return n + fixed_time(t);
        n += FIXED_ONE;
        p = q;
    }
}

void cubic_crossing(NodeRef p, NodeRef pp) {
    crossing_patience = CROSSING_PATIENCE;
    int32_t level_limit = 2;
    int32_t t = 1, tt = 1;            // 1 followed by the halves chosen so far, as bits
    int32_t best_t = 1, best_tt = 1;  // the times when the deepest level was first reached
    int32_t tol = 0, three_step = 0;
    const int shift = coarsening(p, pp);
    // The current pieces' start difference, first minus second; it may grow past 32
    // bits only between two overlap tests.
    int64_t dx = start_difference(p, pp, 1, shift);
    int64_t dy = start_difference(p, pp, 2, shift);
    set_packet(FIRST_X, p, 1, shift);
    set_packet(FIRST_Y, p, 2, shift);
    set_packet(SECOND_X, pp, 1, shift);
    set_packet(SECOND_Y, pp, 2, shift);
    int32_t top = CROSSING_STACK_BASE;
    int32_t first = 0, second = 0;  // where the current pieces' packets are
    for (;;) {
        if (extents_meet(first + FIRST_X, second + SECOND_X, dx, tol) &&
            extents_meet(first + FIRST_Y, second + SECOND_Y, dy, tol)) {
            if (t >= level_limit) {
                if (level_limit == CROSSING_LEVEL_LIMIT) {
                    crossing_t = (t + 1) / 2;
                    crossing_tt = (tt + 1) / 2;
                    return;
                }
                level_limit *= 2;
                best_t = t;
                best_tt = tt;
            }
            // One level down: both pieces are halved, and the left halves come first.
            int32_t* saved = halving_stack + top;
            saved[SAVED_DX] = narrow(dx);
            saved[SAVED_DY] = narrow(dy);
            saved[SAVED_TOL] = tol;
            saved[SAVED_FIRST] = first;
            saved[SAVED_SECOND] = second;
            const int32_t left = top + SAVED_WORDS, right = left + PACKET_WORDS;
            split_packet(first + FIRST_X, left + FIRST_X, right + FIRST_X);
            split_packet(first + FIRST_Y, left + FIRST_Y, right + FIRST_Y);
            split_packet(second + SECOND_X, left + SECOND_X, right + SECOND_X);
            split_packet(second + SECOND_Y, left + SECOND_Y, right + SECOND_Y);
            top += LEVEL_WORDS;
            t *= 2;
            tt *= 2;
            first = second = left;
            dx *= 2;
            dy *= 2;
            tol = 2 * (tol - three_step + tolerance_step);
            three_step += tolerance_step;
            continue;
        }
        if (crossing_patience <= 0) {
            while (best_t < FIXED_ONE) {
                best_t *= 2;
                best_tt *= 2;
            }
            crossing_t = best_t;
            crossing_tt = best_tt;
            return;
        }
        --crossing_patience;
        // The next pair of halves: (left, left), (left, right), (right, left), (right,
        // right); after the last, the next pair of the level above.
        for (;;) {
            if (tt % 2 == 0) {
                ++tt;
                dx -= chord(second + SECOND_X);
                dy -= chord(second + SECOND_Y);
                second += PACKET_WORDS;
                break;
            }
            if (t % 2 == 0) {
                ++t;
                dx += chord(first + FIRST_X);
                dy += chord(first + FIRST_Y);
                first += PACKET_WORDS;
                --tt;
                second -= PACKET_WORDS;
                dx += chord(second + SECOND_X);
                dy += chord(second + SECOND_Y);
                break;
            }
            t /= 2;
            tt /= 2;
            if (t == 0) {
                crossing_t = crossing_tt = 0;
                return;
            }
            top -= LEVEL_WORDS;
            three_step -= tolerance_step;
            const int32_t* saved = halving_stack + top;
            dx = saved[SAVED_DX];
            dy = saved[SAVED_DY];
            tol = saved[SAVED_TOL];
            first = saved[SAVED_FIRST];
            second = saved[SAVED_SECOND];
        }
    }
}

void path_crossing_times(NodeRef h, NodeRef hh) {
    make_point_cubic(h);
    make_point_cubic(hh);
    for (int pass = 0; pass < 2; ++pass) {
        tolerance_step = 3 * pass;
        Fixed16 n = -FIXED_ONE;
        NodeRef p = h;
        do {
            if (out_kind(p) != SIDE_END) {
                Fixed16 nn = -FIXED_ONE;
                NodeRef pp = hh;
                do {
                    if (out_kind(pp) != SIDE_END) {
                        cubic_crossing(p, pp);
                        if (crossing_t > 0) {
                            crossing_t += n;
                            crossing_tt += nn;
                            return;
                        }
                    }
                    nn += FIXED_ONE;
                    pp = knot_next(pp);
                } while (pp != hh);
            }
            n += FIXED_ONE;
            p = knot_next(p);
        } while (p != h);
    }
    crossing_t = crossing_tt = -FIXED_ONE;
}

}  // namespace ql
