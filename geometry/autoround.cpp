#include "geometry/autoround.h"

#include "core/arith.h"
#include "core/errors.h"
#include "eval/internals.h"
#include "eval/statements.h"
#include "eval/values.h"
#include "geometry/octants.h"
#include "geometry/paths.h"
#include "geometry/pens.h"
#include "pool_ids.h"

namespace ql {

int32_t rounding_before[MAX_ROUNDINGS + 1];
int32_t rounding_after[MAX_ROUNDINGS + 1];
NodeRef rounding_knot[MAX_ROUNDINGS + 1];
int32_t rounding_count = 0;
int32_t rounding_high = 0;
Fixed16 rounding_grain = FIXED_ONE;

namespace {

// Where entry 0's knot was before the diagonal pass moved anything: the last pair ends
// there, after the first pair has already moved that knot.
int32_t entry0_x = 0, entry0_y = 0;

// Within the spec limit nothing here comes near the ends of a word; the turning number
// lifts the limit, and an absurd grain can reach past it, so sums are formed in 64 bits
// and brought back by wrapping (coordinates) or saturating (rounded values).
int32_t wrapped(int64_t v) {
    return static_cast<int32_t>(v);
}
int32_t saturated(int64_t v) {
    if (v > INFINITY_VALUE) return INFINITY_VALUE;
    if (v < -INFINITY_VALUE) return -INFINITY_VALUE;
    return static_cast<int32_t>(v);
}
int64_t abs64(int64_t v) {
    return v < 0 ? -v : v;
}
int32_t negated(int32_t v) {
    return wrapped(-int64_t{v});
}

// The octant flags of a code (its code less 1).
uint8_t flags_of(uint8_t code) {
    return static_cast<uint8_t>(code - 1);
}

// --- the current pen's extremes ---
// The y of the first offset of octant code k's ring: for the codes that exchange the
// axes it is the pen's x extreme on that side, for the others its y extreme.
Fixed16 first_offset_y(uint8_t code) {
    return offset_y(pen_octant_first(current_pen, code));
}
// The x of the last offset of octant code k's ring (the one before the first).
Fixed16 last_offset_x(uint8_t code) {
    return offset_x(pen_octant_last(current_pen, code));
}

// The pen's reach beyond a point of vertical (flag NEG_X) or horizontal (NEG_Y) tangency
// of a piece with octant code `code`: for a contour the extreme on the side the point
// faces, for a doubled path the compromise between both extremes.
Fixed16 axis_pen_offset(uint8_t flag, uint8_t code) {
    if (current_pen == NULL_PEN) return 0;
    uint8_t facing_plus = flag == NEG_X ? 5 : 2;   // east, north
    uint8_t facing_minus = flag == NEG_X ? 7 : 1;  // west, south
    if (draw_mode == 0)
        return rounding_middle(first_offset_y(facing_plus), first_offset_y(facing_minus));
    return first_offset_y(flags_of(code) & flag ? facing_plus : facing_minus);
}

// The same for a point of diagonal tangency, in the skewed x of its octant.
Fixed16 diagonal_pen_offset(uint8_t code) {
    if (current_pen == NULL_PEN) return 0;
    if (draw_mode == 0) {
        Fixed16 toward_1 = rounding_middle(last_offset_x(1), negated(last_offset_x(4)));
        Fixed16 toward_2 = rounding_middle(last_offset_x(2), negated(last_offset_x(3)));
        switch (code) {
            case 1:
            case 5:
                return toward_1;
            case 4:
            case 8:
                return negated(toward_1);
            case 6:
            case 2:
                return toward_2;
            default:
                return negated(toward_2);
        }
    }
    Fixed16 l = last_offset_x(code);
    return code > 4 ? negated(l) : l;
}

// v' = a0 + alpha (v - b0): where a coordinate between two entries goes.
int32_t interpolated(int32_t v, int32_t b0, int32_t a0, Frac28 alpha) {
    return wrapped(int64_t{a0} + frac_product(wrapped(int64_t{v} - b0), alpha));
}

// The factor that maps the span between two befores onto the span between their afters.
Frac28 stretch(int64_t after_span, int64_t before_span) {
    if (before_span == 0) return FRAC_ONE;
    return frac_quotient(wrapped(after_span), wrapped(before_span));
}

// --- rounding along one axis ---

// Records every point where the piece's sign in axis w (0: x, 1: y) flips, rounding
// those whose tangent is exactly vertical (horizontal).
void record_axis_points(int w, uint8_t flag) {
    rounding_count = 0;
    NodeRef p = current_spec;
    do {
        NodeRef q = knot_next(p);
        uint8_t code = out_kind(q);
        if ((flags_of(out_kind(p)) ^ flags_of(code)) & flag) {
            // q's point and outgoing handle are written in q's sign convention, its
            // incoming handle in p's, which is the opposite one along this axis.
            int32_t v = knot_field(q, 1 + w);
            bool flipped = (flags_of(code) & flag) != 0;
            int32_t b = flipped ? negated(v) : v;
            int32_t a = b;
            if (abs64(int64_t{v} - knot_field(q, 5 + w)) < TANGENT_TOLERANCE ||
                abs64(int64_t{v} + knot_field(q, 3 + w)) < TANGENT_TOLERANCE) {
                a = rounded_value(b, axis_pen_offset(flag, code));
                if (a > spec_limit) a = spec_limit;
                if (a < -spec_limit) a = -spec_limit;
            }
            record_rounding(b, a, q);
        }
        p = q;
    } while (p != current_spec);
}

// Moves axis w of every knot (point, outgoing handle, and the incoming handle of the
// knot after it) linearly between the entries that enclose it.
void move_axis_points(int w, uint8_t flag) {
    for (int32_t k = rounding_count - 1; k >= 0; --k) {
        int32_t b0 = rounding_before[k], a0 = rounding_after[k];
        int32_t b1 = rounding_before[k + 1], a1 = rounding_after[k + 1];
        if (a0 == b0 && a1 == b1) continue;
        Frac28 alpha = stretch(int64_t{a1} - a0, int64_t{b1} - b0);
        NodeRef r = rounding_knot[k];
        // Between two sign changes every piece keeps the convention of the first.
        if (flags_of(out_kind(r)) & flag) {
            b0 = negated(b0);
            a0 = negated(a0);
        }
        NodeRef stop = rounding_knot[k + 1];
        do {
            NodeRef s = knot_next(r);
            set_knot_field(r, 1 + w, interpolated(knot_field(r, 1 + w), b0, a0, alpha));
            set_knot_field(r, 5 + w, interpolated(knot_field(r, 5 + w), b0, a0, alpha));
            set_knot_field(s, 3 + w, interpolated(knot_field(s, 3 + w), b0, a0, alpha));
            r = s;
        } while (r != stop);
    }
}

void round_axis(int w, uint8_t flag) {
    record_axis_points(w, flag);
    if (rounding_count == 0) return;
    keep_rounding_monotone();
    move_axis_points(w, flag);
}

// --- rounding along the diagonals ---

// What one pair of neighbouring entries means in the skewed coordinates of the first
// one's octant: the befores and afters in x and the y values that go with them (a point
// rounded along a diagonal moves by half the change of x the other way in y).
struct PairValues {
    int64_t b0, a0, b1, a1;
    int64_t y0b, y0a, y1b, y1a;
};

// Half of a change d of the skewed x, for the change of y that goes with it; when d is
// odd, `up` takes the half above d/2, otherwise the one below.
int64_t half_change(int64_t d, bool up) {
    if (d % 2 == 0) return d / 2;
    return up ? (d + 1) / 2 : (d - 1) / 2;
}

PairValues pair_values(int32_t k, int32_t a0, int32_t a1) {
    PairValues v;
    NodeRef p = rounding_knot[k], q = rounding_knot[k + 1];
    bool closing = k + 1 == rounding_count;
    int32_t qx = closing ? entry0_x : knot_x(q);
    int32_t qy = closing ? entry0_y : knot_y(q);
    uint8_t code = out_kind(p);
    bool swapped = code > 4;
    v.b0 = rounding_before[k];
    v.a0 = a0;
    v.b1 = rounding_before[k + 1];
    v.a1 = a1;
    if (v.a1 == v.b1) {
        unskew_point(qx, qy, out_kind(q));
        skew_point(skew_x, skew_y, code);
        v.b1 = v.a1 = skew_x;
        v.y1b = v.y1a = skew_y;
        if (swapped) {
            v.b0 = -v.b0;
            v.a0 = -v.a0;
        }
    } else {
        if (swapped) {
            v.b0 = -v.b0;
            v.a0 = -v.a0;
            v.b1 = -v.b1;
            v.a1 = -v.a1;
        }
        v.y1b = qy - v.b1;
        v.y1a = v.y1b - half_change(v.a1 - v.b1, swapped);
    }
    v.y0b = knot_y(p);
    v.y0a = v.y0b - half_change(v.a0 - v.b0, !swapped);
    return v;
}

bool pair_goes_wrong(const PairValues& v) {
    return v.a1 < v.a0 || v.y1a < v.y0a || v.a1 - v.a0 > 2 * (v.b1 - v.b0) ||
           v.y1a - v.y0a > 2 * (v.y1b - v.y0b);
}

// Records every change of octant; those at a diagonal tangent are rounded.
void record_diagonal_points() {
    rounding_count = 0;
    Fixed16 half_grain = rounding_grain / 2;
    NodeRef p = current_spec;
    do {
        NodeRef q = knot_next(p);
        uint8_t code = out_kind(q);
        if (code != out_kind(p)) {
            int32_t x = knot_x(q);
            int32_t b = code > 4 ? negated(x) : x;
            int32_t a = b;
            int diff = code > out_kind(p) ? code - out_kind(p) : out_kind(p) - code;
            if (diff == SWAP_XY && (abs64(int64_t{knot_out_x(q)} - x) < TANGENT_TOLERANCE ||
                                    abs64(int64_t{knot_in_x(q)} + x) < TANGENT_TOLERANCE)) {
                Fixed16 o = saturated(int64_t{half_grain} + diagonal_pen_offset(code));
                // The octants of even code mirror their odd neighbours: rounding one
                // unit less sends a point exactly halfway down instead of up there.
                a = code % 2 == 1 ? rounded_value(b, o) : rounded_value(wrapped(int64_t{b} - 1), o);
            }
            record_rounding(b, a, q);
        }
        p = q;
    } while (p != current_spec);
}

// Resets pairs until no pair moves against its neighbour or stretches beyond twice its
// length, in x or in y.
void keep_diagonal_rounding_monotone() {
    bool changed;
    do {
        rounding_after[rounding_count] = rounding_after[0];
        changed = false;
        // A pair sees its first after as it was when the pair before read it, even if
        // that pair has reset it since.
        int32_t next_after = rounding_after[0];
        for (int32_t k = 0; k < rounding_count; ++k) {
            int32_t a0 = next_after;
            int32_t a1 = rounding_after[k + 1];
            next_after = a1;
            if (a0 == rounding_before[k] && a1 == rounding_before[k + 1]) continue;
            if (!pair_goes_wrong(pair_values(k, a0, a1))) continue;
            rounding_after[k] = rounding_before[k];
            int32_t j = k + 1 == rounding_count ? 0 : k + 1;
            rounding_after[j] = rounding_before[j];
            changed = true;
        }
    } while (changed);
}

void move_diagonal_points() {
    for (int32_t k = 0; k < rounding_count; ++k) {
        int32_t a0 = rounding_after[k], a1 = rounding_after[k + 1];
        if (a0 == rounding_before[k] && a1 == rounding_before[k + 1]) continue;
        PairValues v = pair_values(k, a0, a1);
        Frac28 alpha_x = stretch(v.a1 - v.a0, v.b1 - v.b0);
        Frac28 alpha_y = stretch(v.y1a - v.y0a, v.y1b - v.y0b);
        int32_t b0 = wrapped(v.b0), a0x = wrapped(v.a0);
        int32_t y0b = wrapped(v.y0b), y0a = wrapped(v.y0a);
        NodeRef r = rounding_knot[k], stop = rounding_knot[k + 1];
        do {
            NodeRef s = knot_next(r);
            set_knot_x(r, interpolated(knot_x(r), b0, a0x, alpha_x));
            set_knot_y(r, interpolated(knot_y(r), y0b, y0a, alpha_y));
            set_knot_out_x(r, interpolated(knot_out_x(r), b0, a0x, alpha_x));
            set_knot_out_y(r, interpolated(knot_out_y(r), y0b, y0a, alpha_y));
            set_knot_in_x(s, interpolated(knot_in_x(s), b0, a0x, alpha_x));
            set_knot_in_y(s, interpolated(knot_in_y(s), y0b, y0a, alpha_y));
            r = s;
        } while (r != stop);
    }
}

}  // namespace

Fixed16 rounded_value(Fixed16 b, Fixed16 o) {
    int64_t g = rounding_grain;
    int64_t a = int64_t{b} + o;
    if (a >= 0)
        a = a - a % g - o;
    else
        a = a + (-(a + 1)) % g - g + 1 - o;
    return saturated(b - a < a + g - b ? a : a + g);
}

Fixed16 rounding_middle(Fixed16 u, Fixed16 v) {
    int64_t doubled = rounded_value(saturated(2 * int64_t{u}), saturated(-int64_t{u} - v));
    return wrapped(doubled / 2);
}

void record_rounding(Fixed16 b, Fixed16 a, NodeRef p) {
    if (rounding_count == rounding_high) {
        if (rounding_high == MAX_ROUNDINGS) capacity_overflow(S_CAP_ROUNDING_TABLE, MAX_ROUNDINGS);
        ++rounding_high;
    }
    rounding_before[rounding_count] = b;
    rounding_after[rounding_count] = a;
    rounding_knot[rounding_count] = p;
    ++rounding_count;
}

void keep_rounding_monotone() {
    int32_t n = rounding_count;
    rounding_before[n] = rounding_before[0];
    rounding_knot[n] = rounding_knot[0];
    bool changed;
    do {
        // The copy stands for entry 0, whose after a reset of the last pair changes.
        rounding_after[n] = rounding_after[0];
        changed = false;
        for (int32_t k = 0; k < n; ++k) {
            int64_t db = int64_t{rounding_before[k + 1]} - rounding_before[k];
            int64_t da = int64_t{rounding_after[k + 1]} - rounding_after[k];
            if (db < 0) da = -da;
            if (da < 0 || da > abs64(2 * db)) {
                rounding_after[k] = rounding_before[k];
                int32_t j = k + 1 == n ? 0 : k + 1;
                rounding_after[j] = rounding_before[j];
                changed = true;
            }
        }
    } while (changed);
}

void round_axis_points() {
    int32_t g = saturated(abs64(iq_value[IQ_GRANULARITY]));
    rounding_grain = g == 0 ? FIXED_ONE : g;
    round_axis(0, NEG_X);
    round_axis(1, NEG_Y);
}

void round_diagonal_points() {
    record_diagonal_points();
    if (rounding_count == 0) return;
    entry0_x = knot_x(rounding_knot[0]);
    entry0_y = knot_y(rounding_knot[0]);
    rounding_before[rounding_count] = rounding_before[0];
    rounding_knot[rounding_count] = rounding_knot[0];
    keep_diagonal_rounding_monotone();
    move_diagonal_points();
}

}  // namespace ql
