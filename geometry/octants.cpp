#include "geometry/octants.h"

#include "core/alloc.h"
#include "core/arith.h"
#include "core/errors.h"
#include "eval/internals.h"
#include "geometry/autoround.h"
#include "pool_ids.h"

namespace ql {

const uint8_t octant_code_of[9] = {0, 1, 5, 6, 2, 4, 8, 7, 3};
const uint8_t octant_rank_of[9] = {0, 1, 4, 8, 5, 2, 3, 7, 6};
const int8_t corr_x[9] = {0, 0, 1, -1, 0, 0, -1, 1, 0};
const int8_t corr_y[9] = {0, 0, 0, 1, 1, 0, 1, 0, 1};
const int8_t corr_xy[9] = {0, 0, 1, 0, 1, 1, 0, 1, 0};
const int8_t corr_z[9] = {0, 0, 0, 1, 1, 1, 1, 0, 0};

NodeRef current_spec = NULL_REF;
int32_t turning_count = 0;
bool reverse_turns = false;
int32_t spec_limit = 0;
int32_t skew_x = 0, skew_y = 0;

namespace {

// Coordinates within the limit never overflow in these sums; beyond it (the turning
// number allows any coordinate) the results wrap instead of being undefined.
int32_t wrap_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t wrap_sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
int32_t wrap_neg(int32_t a) {
    return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
}

// a - (a - b) t: the point at time t between a and b.
int32_t mix(int32_t a, int32_t b, Frac28 t) {
    return wrap_sub(a, frac_product(wrap_sub(a, b), t));
}

// The code with one of its flags switched.
uint8_t toggled(uint8_t code, uint8_t flag) {
    return static_cast<uint8_t>(((code - 1) ^ flag) + 1);
}

// The octant a knot's own point is written in: a run end keeps its run's code in word 5.
uint8_t point_code(NodeRef p) {
    return out_kind(p) != 0 ? out_kind(p) : run_end_code(p);
}

// Where the cubic from p ends, written in p's coordinates: next(p)'s point may belong to
// another piece. While the path is being cut into quadrants the coordinates differ only
// by signs; afterwards they are the skewed ones.
int32_t target_x, target_y;

void set_run_target(NodeRef p, NodeRef q, bool skewed) {
    if (skewed) {
        unskew_point(knot_x(q), knot_y(q), point_code(q));
        skew_point(skew_x, skew_y, out_kind(p));
        target_x = skew_x;
        target_y = skew_y;
        return;
    }
    uint8_t differ = static_cast<uint8_t>((out_kind(p) - 1) ^ (out_kind(q) - 1));
    target_x = differ & NEG_X ? wrap_neg(knot_x(q)) : knot_x(q);
    target_y = differ & NEG_Y ? wrap_neg(knot_y(q)) : knot_y(q);
}

// Doubles the derivative coefficients until the largest is at least 2^27 in magnitude,
// so that the crossing is found to full precision. They are not all zero.
void scale_up(int32_t& d1, int32_t& d2, int32_t& d3) {
    uint32_t m = magnitude(d1);
    if (magnitude(d2) > m) m = magnitude(d2);
    if (magnitude(d3) > m) m = magnitude(d3);
    while (m < (1u << 27)) {
        d1 *= 2;
        d2 *= 2;
        d3 *= 2;
        m *= 2;
    }
}

// The sign of the first non-zero coefficient.
bool starts_negative(int32_t d1, int32_t d2, int32_t d3) {
    if (d1 != 0) return d1 < 0;
    if (d2 != 0) return d2 < 0;
    return d3 < 0;
}

// --- cutting into quadrants and octants ---

// The three passes that cut the path: where x turns back, where y turns back (both in
// plain coordinates, a piece's sign convention flipping at every cut), and where the
// skewed x turns back (the piece then flipping between the two halves of its quadrant).
enum class Cut { X, Y, SKEWED };

uint8_t cut_flag(Cut cut) {
    return cut == Cut::X ? NEG_X : cut == Cut::Y ? NEG_Y : SWAP_XY;
}

// Negates coordinate w (0: x, 1: y) of the piece that starts at p and ends at q.
void negate_piece(NodeRef p, NodeRef q, int w) {
    set_knot_field(p, 1 + w, wrap_neg(knot_field(p, 1 + w)));
    set_knot_field(p, 5 + w, wrap_neg(knot_field(p, 5 + w)));
    set_knot_field(q, 3 + w, wrap_neg(knot_field(q, 3 + w)));
    int32_t& t = w == 0 ? target_x : target_y;
    t = wrap_neg(t);
}

// Exchanges the two halves of a quadrant in skewed coordinates: (x', y') becomes
// (-x', x' + y'). Applying it twice gives the original.
void complement(int32_t& x, int32_t& y) {
    int32_t nx = wrap_neg(x);
    y = wrap_add(x, y);
    x = nx;
}

void complement_piece(NodeRef p, NodeRef q) {
    int32_t x = knot_x(p), y = knot_y(p);
    complement(x, y);
    set_knot_x(p, x);
    set_knot_y(p, y);
    x = knot_out_x(p);
    y = knot_out_y(p);
    complement(x, y);
    set_knot_out_x(p, x);
    set_knot_out_y(p, y);
    x = knot_in_x(q);
    y = knot_in_y(q);
    complement(x, y);
    set_knot_in_x(q, x);
    set_knot_in_y(q, y);
    complement(target_x, target_y);
}

// Brings the piece from p to q (and the target) into the other convention of the pass.
void flip_piece(NodeRef p, NodeRef q, Cut cut) {
    if (cut == Cut::SKEWED)
        complement_piece(p, q);
    else
        negate_piece(p, q, cut == Cut::X ? 0 : 1);
}

int32_t clamped(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// A point made by a cut is rounded, and may then lie a unit outside the order the
// pieces promise (which digitising relies on): the coordinate being cut must reach at
// least `lower` (the piece's start, and its end too when no second cut follows), and
// the coordinates already in order must stay between the piece's start p and the
// target. In skewed coordinates those are y' and x' + y'; such a point always exists,
// as x' = lower, y' = y'(p) shows.
void keep_in_order(NodeRef r, NodeRef p, Cut cut, int32_t lower) {
    if (cut == Cut::X) {
        if (knot_x(r) < lower) set_knot_x(r, lower);
        return;
    }
    if (cut == Cut::Y) {
        if (knot_y(r) < lower) set_knot_y(r, lower);
        if (knot_x(p) <= target_x) set_knot_x(r, clamped(knot_x(r), knot_x(p), target_x));
        return;
    }
    if (knot_y(p) > target_y) return;  // out of range: nothing sensible to keep
    int64_t a = knot_x(r) < lower ? lower : knot_x(r);
    int64_t b = clamped(knot_y(r), knot_y(p), target_y);
    int64_t top = int64_t{target_x} + target_y;
    if (a + b > top) {
        if (top - a >= knot_y(p)) {
            b = top - a;
        } else {
            b = knot_y(p);
            a = top - b;
        }
    }
    set_knot_x(r, static_cast<int32_t>(a));
    set_knot_y(r, static_cast<int32_t>(b));
}

// One pass round the path: every piece is cut where the pass's coordinate turns back
// (at most twice, its derivative being quadratic), and each piece is written in the
// convention that makes that coordinate non-decreasing, its code carrying the pass's
// flag when that convention is the flipped one.
void cut_pass(Cut cut) {
    int w = cut == Cut::Y ? 1 : 0;
    uint8_t flag = cut_flag(cut);
    NodeRef p = current_spec;
    do {
        NodeRef q = knot_next(p);
        set_run_target(p, q, cut == Cut::SKEWED);
        const int32_t& target = w == 0 ? target_x : target_y;
        int32_t d1 = wrap_sub(knot_field(p, 5 + w), knot_field(p, 1 + w));
        int32_t d2 = wrap_sub(knot_field(q, 3 + w), knot_field(p, 5 + w));
        int32_t d3 = wrap_sub(target, knot_field(q, 3 + w));
        if (d1 != 0 || d2 != 0 || d3 != 0) {
            scale_up(d1, d2, d3);
            if (starts_negative(d1, d2, d3)) {
                flip_piece(p, q, cut);
                set_out_kind(p, toggled(out_kind(p), flag));
                d1 = wrap_neg(d1);
                d2 = wrap_neg(d2);
                d3 = wrap_neg(d3);
            }
            Frac28 t = first_crossing(d1, d2, d3);
            if (t < FRAC_ONE) {
                split_cubic_at(p, t, target_x, target_y);
                NodeRef r = knot_next(p);
                // The derivative of the remaining piece, seen in the flipped convention
                // it is about to get; it starts at zero.
                d2 = mix(d2, d3, t);
                Frac28 t2 = first_crossing(0, wrap_neg(d2), wrap_neg(d3));
                int32_t lower = knot_field(p, 1 + w);
                if (t2 >= FRAC_ONE && target > lower) lower = target;
                keep_in_order(r, p, cut, lower);
                set_out_kind(r, toggled(out_kind(r), flag));
                flip_piece(r, q, cut);
                if (t2 < FRAC_ONE) {
                    split_cubic_at(r, t2, target_x, target_y);
                    NodeRef s = knot_next(r);
                    lower = knot_field(r, 1 + w);
                    if (target > lower) lower = target;
                    keep_in_order(s, r, cut, lower);
                    set_out_kind(s, toggled(out_kind(s), flag));
                    flip_piece(s, q, cut);
                }
            }
        }
        p = q;
    } while (p != current_spec);
}

void split_at_quadrants() {
    cut_pass(Cut::X);
    cut_pass(Cut::Y);
}

void split_at_octants() {
    // Every knot goes into skewed coordinates first; all codes are still quadrant codes,
    // for which skewing is x' = x - y whatever the signs.
    NodeRef p = current_spec;
    do {
        set_knot_x(p, wrap_sub(knot_x(p), knot_y(p)));
        set_knot_in_x(p, wrap_sub(knot_in_x(p), knot_in_y(p)));
        set_knot_out_x(p, wrap_sub(knot_out_x(p), knot_out_y(p)));
        p = knot_next(p);
    } while (p != current_spec);
    cut_pass(Cut::SKEWED);
}

// --- the finishing steps ---

// Stamps every knot with the number of the segment that ends there (the first knot
// last, numbers wrapping from 255 to 1) and pulls every coordinate within spec_limit.
void number_and_clamp(NodeRef h) {
    bool clamped = false;
    uint8_t k = 1;
    NodeRef p = h;
    do {
        for (int w = 1; w <= 6; ++w) {
            int32_t v = knot_field(p, w);
            if (v > spec_limit) {
                set_knot_field(p, w, spec_limit);
                clamped = true;
            } else if (v < -spec_limit) {
                set_knot_field(p, w, -spec_limit);
                clamped = true;
            }
        }
        p = knot_next(p);
        set_in_kind(p, k);
        k = k == 255 ? 1 : static_cast<uint8_t>(k + 1);
    } while (p != h);
    if (clamped) {
        start_error_message(S_OCTANT_OUT_OF_RANGE);
        set_help({S_HELP_OCTANT_OUT_OF_RANGE_1, S_HELP_OCTANT_OUT_OF_RANGE_2,
                  S_HELP_OCTANT_OUT_OF_RANGE_3, S_HELP_OCTANT_OUT_OF_RANGE_4});
        report_error();
    }
}

// Removes every cubic that has shrunk to a single point.
void drop_dead_cubics() {
    NodeRef p = current_spec;
    for (;;) {
        NodeRef q = knot_next(p);
        if (p != q && knot_x(p) == knot_out_x(p) && knot_y(p) == knot_out_y(p) &&
            knot_x(p) == knot_in_x(q) && knot_y(p) == knot_in_y(q)) {
            unskew_point(knot_x(q), knot_y(q), out_kind(q));
            skew_point(skew_x, skew_y, out_kind(p));
            if (skew_x == knot_x(p) && skew_y == knot_y(p)) {
                drop_cubic(p);
                if (q == current_spec) {
                    current_spec = p;
                    break;
                }
                continue;  // p now carries q's cubic
            }
        }
        p = q;
        if (p == current_spec) break;
    }
}

// Doubles (dx, dy) until a component reaches 2^28, brings it out of the skewed
// coordinates of `code` and makes it a unit vector (each component a Frac28).
void unit_direction(int32_t& dx, int32_t& dy, uint8_t code) {
    if (dx == 0 && dy == 0) return;
    while (magnitude(dx) < (1u << 28) && magnitude(dy) < (1u << 28)) {
        dx *= 2;
        dy *= 2;
    }
    unskew_point(dx, dy, code);
    int32_t len = hypot_add(skew_x, skew_y);
    dx = frac_quotient(skew_x, len);
    dy = frac_quotient(skew_y, len);
}

// Whether the turn at the boundary s (which ends p's run where q's begins; r follows q)
// goes clockwise, when the two octants lie three to five steps apart.
bool turn_is_clockwise(NodeRef p, NodeRef s, NodeRef q, NodeRef r) {
    int32_t dx1 = wrap_sub(knot_x(s), knot_in_x(s));
    int32_t dy1 = wrap_sub(knot_y(s), knot_in_y(s));
    if (dx1 == 0 && dy1 == 0) {
        dx1 = wrap_sub(knot_x(s), knot_out_x(p));
        dy1 = wrap_sub(knot_y(s), knot_out_y(p));
        if (dx1 == 0 && dy1 == 0) {
            dx1 = wrap_sub(knot_x(s), knot_x(p));
            dy1 = wrap_sub(knot_y(s), knot_y(p));
        }
    }
    int32_t dx2 = wrap_sub(knot_out_x(q), knot_x(q));
    int32_t dy2 = wrap_sub(knot_out_y(q), knot_y(q));
    if (dx2 == 0 && dy2 == 0) {
        dx2 = wrap_sub(knot_in_x(r), knot_x(q));
        dy2 = wrap_sub(knot_in_y(r), knot_y(q));
        if (dx2 == 0 && dy2 == 0) {
            unskew_point(knot_x(r), knot_y(r), point_code(r));
            skew_point(skew_x, skew_y, out_kind(q));
            dx2 = wrap_sub(skew_x, knot_x(q));
            dy2 = wrap_sub(skew_y, knot_y(q));
        }
    }
    unit_direction(dx1, dy1, out_kind(p));
    unit_direction(dx2, dy2, out_kind(q));
    int32_t d = frac_product(dx1, dy2) - frac_product(dx2, dy1);
    if (d > SIN_ONE_DEGREE) return false;
    if (d < -SIN_ONE_DEGREE) return true;
    return reverse_turns;
}

// Sets the transition kinds of the n boundaries that follow end knot e, and counts the
// turns across the direction 0 degrees.
void set_transitions(NodeRef e, int n) {
    for (; n > 0; --n) {
        NodeRef s = knot_next(e);
        int o1 = octant_rank_of[run_end_code(e)];
        int o2 = octant_rank_of[run_start_code(s)];
        uint8_t kind;
        if (o1 - o2 == 1 || o2 - o1 == 1) {
            kind = (o1 > o2 ? o1 : o2) % 2 == 1 ? AXIS_TRANSITION : DIAGONAL_TRANSITION;
        } else {
            turning_count += o1 == 8 ? 1 : -1;
            kind = AXIS_TRANSITION;
        }
        set_knot_field(e, 6, kind);
        set_knot_field(s, 4, kind);
        e = s;
    }
}

// Puts the boundaries between the run of p and that of q = next(p) (r = next(q)),
// one for every octant the direction passes through. With q = r the cycle is a single
// knot, whose cubic is a point: it is replaced by boundaries all the way round.
void insert_boundaries(NodeRef p, NodeRef q, NodeRef r) {
    insert_octant_boundary(p, out_kind(p));
    NodeRef s = knot_next(p);
    int o1 = octant_rank_of[out_kind(p)];
    int o2 = octant_rank_of[out_kind(q)];
    bool clockwise = false;
    switch (o2 - o1) {
        case 1:
        case -1:
        case 7:
        case -7:
            set_transitions(s, 1);
            return;
        case 2:
        case -6:
            clockwise = false;
            break;
        case 6:
        case -2:
            clockwise = true;
            break;
        case 0:
            clockwise = reverse_turns;
            break;
        default:
            clockwise = turn_is_clockwise(p, s, q, r);
            break;
    }
    int made = 1;
    NodeRef last = s;
    for (;;) {
        if (clockwise)
            o1 = o1 == 1 ? 8 : o1 - 1;
        else
            o1 = o1 == 8 ? 1 : o1 + 1;
        if (o1 == o2) break;
        insert_octant_boundary(last, octant_code_of[o1]);
        last = knot_next(last);
        // An octant passed through is an empty run: its end knot starts it as well.
        set_knot_field(last, 3, run_end_code(last));
        ++made;
    }
    if (q == r) {
        set_knot_next(last, s);
        set_in_kind(s, 0);
        set_knot_field(s, 3, run_end_code(s));
        give_node(q, KNOT_SIZE);
        current_spec = s;
    }
    set_transitions(s, made);
}

void insert_all_boundaries() {
    NodeRef p = current_spec;
    NodeRef q = knot_next(p);
    bool any = false;
    do {
        NodeRef r = knot_next(q);
        if (out_kind(p) != out_kind(q) || q == r) {
            any = true;
            insert_boundaries(p, q, r);
            if (q == r) return;
        }
        p = q;
        q = r;
    } while (p != current_spec);
    // A ring of pieces all in one octant can only be a rounding remnant of a curve that
    // is a point; it is treated like a single knot (a full turn), keeping its pieces.
    if (!any) {
        while (knot_next(p) != current_spec) p = knot_next(p);
        insert_boundaries(p, current_spec, knot_next(current_spec));
    }
}

}  // namespace

void skew_point(int32_t x, int32_t y, uint8_t code) {
    switch (code) {
        case 1:
            skew_x = wrap_sub(x, y);
            skew_y = y;
            break;
        case 5:
            skew_x = wrap_sub(y, x);
            skew_y = x;
            break;
        case 6:
            skew_x = wrap_add(x, y);
            skew_y = wrap_neg(x);
            break;
        case 2:
            skew_x = wrap_sub(wrap_neg(x), y);
            skew_y = y;
            break;
        case 4:
            skew_x = wrap_sub(y, x);
            skew_y = wrap_neg(y);
            break;
        case 8:
            skew_x = wrap_sub(x, y);
            skew_y = wrap_neg(x);
            break;
        case 7:
            skew_x = wrap_sub(wrap_neg(x), y);
            skew_y = x;
            break;
        case 3:
            skew_x = wrap_add(x, y);
            skew_y = wrap_neg(y);
            break;
        default:
            internal_confusion(S_WHERE_OCTANT_CODE);
    }
}

void unskew_point(int32_t x, int32_t y, uint8_t code) {
    switch (code) {
        case 1:
            skew_x = wrap_add(x, y);
            skew_y = y;
            break;
        case 5:
            skew_x = y;
            skew_y = wrap_add(x, y);
            break;
        case 6:
            skew_x = wrap_neg(y);
            skew_y = wrap_add(x, y);
            break;
        case 2:
            skew_x = wrap_sub(wrap_neg(x), y);
            skew_y = y;
            break;
        case 4:
            skew_x = wrap_sub(wrap_neg(x), y);
            skew_y = wrap_neg(y);
            break;
        case 8:
            skew_x = wrap_neg(y);
            skew_y = wrap_sub(wrap_neg(x), y);
            break;
        case 7:
            skew_x = y;
            skew_y = wrap_sub(wrap_neg(x), y);
            break;
        case 3:
            skew_x = wrap_add(x, y);
            skew_y = wrap_neg(y);
            break;
        default:
            internal_confusion(S_WHERE_OCTANT_CODE);
    }
}

Frac28 first_crossing(int32_t a, int32_t b, int32_t c) {
    if (a < 0) return 0;
    if (c >= 0) {
        if (b >= 0) {
            if (c > 0 || (a == 0 && b == 0)) return FRAC_ONE + 1;
            return FRAC_ONE;
        }
        if (a == 0) return 0;
    } else if (a == 0 && b <= 0) {
        return 0;
    }
    // Bisection on the control values of the quadratic, kept as differences scaled up by
    // the depth reached; 64 bits keep the sums exact for any input.
    int64_t d = 1;
    int64_t x0 = a, x1 = int64_t{a} - b, x2 = int64_t{b} - c;
    do {
        int64_t x = (x1 + x2) / 2;
        if (x1 - x0 > x0) {
            x2 = x;
            x0 += x0;
            d += d;
        } else {
            int64_t xx = x1 + x - x0;
            if (xx > x0) {
                x2 = x;
                x0 += x0;
                d += d;
            } else {
                x0 -= xx;
                if (x <= x0 && x + x2 <= x0) return FRAC_ONE;
                x1 = x;
                d = d + d + 1;
            }
        }
    } while (d < FRAC_ONE);
    return static_cast<Frac28>(d - FRAC_ONE);
}

void split_cubic_at(NodeRef p, Frac28 t, Fixed16 xq, Fixed16 yq) {
    NodeRef q = knot_next(p);
    NodeRef r = take_node(KNOT_SIZE);
    set_knot_next(p, r);
    set_knot_next(r, q);
    set_in_kind(r, in_kind(q));
    set_out_kind(r, out_kind(p));
    for (int w = 0; w < 2; ++w) {
        int32_t pw = knot_field(p, 1 + w), pout = knot_field(p, 5 + w);
        int32_t qin = knot_field(q, 3 + w), target = w == 0 ? xq : yq;
        int32_t v = mix(pout, qin, t);
        pout = mix(pw, pout, t);
        qin = mix(qin, target, t);
        int32_t rin = mix(pout, v, t);
        int32_t rout = mix(v, qin, t);
        set_knot_field(p, 5 + w, pout);
        set_knot_field(q, 3 + w, qin);
        set_knot_field(r, 3 + w, rin);
        set_knot_field(r, 5 + w, rout);
        set_knot_field(r, 1 + w, mix(rin, rout, t));
    }
}

void drop_cubic(NodeRef p) {
    NodeRef q = knot_next(p);
    set_out_kind(p, out_kind(q));
    set_knot_x(p, knot_x(q));
    set_knot_y(p, knot_y(q));
    set_knot_out_x(p, knot_out_x(q));
    set_knot_out_y(p, knot_out_y(q));
    set_knot_next(p, knot_next(q));
    give_node(q, KNOT_SIZE);
}

void insert_octant_boundary(NodeRef p, uint8_t code) {
    NodeRef q = knot_next(p);
    NodeRef r = take_node(KNOT_SIZE);
    set_knot_next(p, r);
    set_knot_next(r, q);
    set_in_kind(r, in_kind(q));
    set_knot_in_x(r, knot_in_x(q));
    set_knot_in_y(r, knot_in_y(q));
    set_out_kind(r, 0);
    set_in_kind(q, 0);
    set_knot_field(r, 5, code);
    set_knot_field(q, 3, out_kind(q));
    unskew_point(knot_x(q), knot_y(q), out_kind(q));
    skew_point(skew_x, skew_y, code);
    set_knot_x(r, skew_x);
    set_knot_y(r, skew_y);
}

NodeRef make_octant_spec(NodeRef path, Fixed16 safety, int32_t trace) {
    current_spec = path;
    if (trace > 0) show_path(current_spec, S_OCTANT_TITLE_BEFORE, true);
    // A negative result would turn the clamping inside out; a very negative margin (the
    // turning number passes one) lifts the limit to the largest word.
    int64_t limit = int64_t{0x0FFF7FFF} - safety;
    if (limit > INFINITY_VALUE) limit = INFINITY_VALUE;
    if (limit < 0) limit = 0;
    spec_limit = static_cast<int32_t>(limit);
    turning_count = 0;
    number_and_clamp(current_spec);

    split_at_quadrants();
    if (iq_value[IQ_AUTO_ROUNDING] > 0) round_axis_points();
    split_at_octants();
    if (iq_value[IQ_AUTO_ROUNDING] > FIXED_ONE) round_diagonal_points();

    drop_dead_cubics();
    insert_all_boundaries();

    while (in_kind(current_spec) != 0) current_spec = knot_next(current_spec);
    if (trace > 0) {
        StringId title = S_OCTANT_TITLE_CUT;
        if (iq_value[IQ_AUTO_ROUNDING] > FIXED_ONE)
            title = S_OCTANT_TITLE_DOUBLY_ROUNDED;
        else if (iq_value[IQ_AUTO_ROUNDING] > 0)
            title = S_OCTANT_TITLE_ROUNDED;
        show_octant_spec(title);
    }
    return current_spec;
}

}  // namespace ql
