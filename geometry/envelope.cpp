// The envelope of a pen moved along an octant spec. In each run the pen's vertex that
// lies farthest out for the direction of motion (its offset) is added to the contour;
// where that offset changes, at a corner or as the curve turns, the pen's edge between
// the two offsets is swept as well. Per pixel row the outermost column reached becomes
// the envelope's boundary, which is then filled like the boundary of a contour.
//
// In the odd octants the outer side of the envelope is the right one in skewed
// coordinates, so each row keeps the largest column; the skewing of the even octants
// mirrors the plane, and there the rows keep the smallest column instead.
#include <cstdint>

#include "core/arith.h"
#include "core/errors.h"
#include "core/print.h"
#include "eval/internals.h"
#include "eval/statements.h"
#include "geometry/fill.h"
#include "geometry/octants.h"
#include "geometry/paths.h"
#include "geometry/pens.h"
#include "geometry/pictures.h"
#include "pool_ids.h"

namespace ql {

int32_t envelope_moves[MOVE_CAPACITY + 1];

namespace {

constexpr Fixed16 HALF_UNIT = FIXED_ONE / 2;
constexpr Fixed16 TRACE_DETAIL = FIXED_ONE;

// --- the octant heads of a pen ---

inline NodeRef head_first(NodeRef head) {
    return node_word(head).lo_half();
}
inline int32_t head_count(NodeRef head) {
    return node_word(head).hi_half();
}

// --- small arithmetic ---

// a - (a - b) t, the point at time t between a and b; the operands are coefficients of
// at most 2^30 in magnitude, so the difference fits a word.
int32_t mix(int32_t a, int32_t b, Frac28 t) {
    int32_t d = static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
    return static_cast<int32_t>(static_cast<uint32_t>(a) -
                                static_cast<uint32_t>(frac_product(d, t)));
}

inline int32_t floor_pixel(int64_t v) {
    return static_cast<int32_t>(v >> 16);
}

// The derivative of a cubic as the three control values of a quadratic in each
// coordinate.
struct Slope {
    int32_t x0, x1, x2, y0, y1, y2;

    Slope negated() const { return {-x0, -x1, -x2, -y0, -y1, -y2}; }
    // The derivative of the part before time t (first) or after it (second), up to a
    // positive factor.
    Slope first_part(Frac28 t) const {
        int32_t xa = mix(x0, x1, t), xb = mix(x1, x2, t);
        int32_t ya = mix(y0, y1, t), yb = mix(y1, y2, t);
        return {x0, xa, mix(xa, xb, t), y0, ya, mix(ya, yb, t)};
    }
    Slope second_part(Frac28 t) const {
        int32_t xa = mix(x0, x1, t), xb = mix(x1, x2, t);
        int32_t ya = mix(y0, y1, t), yb = mix(y1, y2, t);
        return {mix(xa, xb, t), xb, x2, mix(ya, yb, t), yb, y2};
    }
};

// The test values of a derivative against the edge from offset w to offset ww: the
// quadratic is positive where the slope of the derivative is below the edge's slope.
void test_coefficients(NodeRef w, NodeRef ww, const Slope& d, int32_t& t0, int32_t& t1,
                       int32_t& t2) {
    const int32_t du = offset_x(ww) - offset_x(w);
    const int32_t dv = offset_y(ww) - offset_y(w);
    if (magnitude(du) >= magnitude(dv)) {
        const Frac28 s = frac_quotient(dv, du);
        t0 = frac_product(d.x0, s) - d.y0;
        t1 = frac_product(d.x1, s) - d.y1;
        t2 = frac_product(d.x2, s) - d.y2;
    } else {
        const Frac28 s = frac_quotient(du, dv);
        t0 = d.x0 - frac_product(d.y0, s);
        t1 = d.x1 - frac_product(d.y1, s);
        t2 = d.x2 - frac_product(d.y2, s);
    }
}

bool is_dead_cubic(NodeRef p, NodeRef r) {
    return knot_x(p) == knot_out_x(p) && knot_y(p) == knot_out_y(p) && knot_x(p) == knot_in_x(r) &&
           knot_y(p) == knot_in_y(r) && knot_x(p) == knot_x(r) && knot_y(p) == knot_y(r);
}

// Marks the cubic from p to next(p) with offset k (at w) and, while its slope passes
// the slopes of the pen's edges, splits it and marks the pieces with the offsets that
// follow: upward through the ring when rising, downward otherwise (the derivative d is
// then given negated). The slope crosses the slope of any one edge at most twice (the
// test against an edge is a quadratic), so a piece that crosses back stays with offset k
// for good, and the walk goes on with the piece between the two crossings.
void assign_offsets_rest(NodeRef p, int32_t k, NodeRef w, Slope d, bool rising, int32_t n) {
    for (;;) {
        set_out_kind(p, static_cast<uint8_t>(k));
        if (rising ? k == n : k == 1) return;
        NodeRef ww = rising ? offset_next(w) : offset_back(w);
        int32_t t0, t1, t2;
        test_coefficients(w, ww, d, t0, t1, t2);
        Frac28 t = first_crossing(t0, t1, t2);
        if (t >= FRAC_ONE) return;
        split_for_offset(p, t);
        p = knot_next(p);
        d = d.second_part(t);
        t1 = mix(t1, t2, t);
        if (t1 > 0) t1 = 0;  // exactly, the test would be falling here
        t = first_crossing(0, -t1, -t2);
        if (t < FRAC_ONE) {
            split_for_offset(p, t);
            set_out_kind(knot_next(p), static_cast<uint8_t>(k));
            d = d.first_part(t);
        }
        k = rising ? k + 1 : k - 1;
        w = ww;
    }
}

// Offsets of a cubic from p to q = next(p) in a ring of n offsets starting at lh.
void assign_cubic(NodeRef p, NodeRef lh, int32_t n) {
    NodeRef q = knot_next(p);
    if (n <= 1) {
        set_out_kind(p, 1);
        return;
    }
    Slope d{knot_out_x(p) - knot_x(p), knot_in_x(q) - knot_out_x(p), knot_x(q) - knot_in_x(q),
            knot_out_y(p) - knot_y(p), knot_in_y(q) - knot_out_y(p), knot_y(q) - knot_in_y(q)};
    uint32_t most = magnitude(d.x0);
    for (int32_t v : {d.x1, d.x2, d.y0, d.y1, d.y2})
        if (magnitude(v) > most) most = magnitude(v);
    if (most == 0) return;  // dead: removed afterwards
    while (most < (1u << 27)) {
        most *= 2;
        d = {2 * d.x0, 2 * d.x1, 2 * d.x2, 2 * d.y0, 2 * d.y1, 2 * d.y2};
    }
    int32_t dx = d.x0, dy = d.y0;
    if (dx == 0 && dy == 0) {
        dx = d.x1;
        dy = d.y1;
        if (dx == 0 && dy == 0) {
            dx = d.x2;
            dy = d.y2;
        }
    }
    if (dx == 0) {
        // Straight up: the last offset but one, and from there only downward.
        assign_offsets_rest(p, n, offset_back(offset_back(lh)), d.negated(), false, n);
        return;
    }
    // The offset of the starting direction: the last one whose incoming edge is not
    // steeper than the direction.
    int32_t k = 1;
    NodeRef w = offset_next(lh);
    while (k < n) {
        NodeRef ww = offset_next(w);
        int32_t du = static_cast<int32_t>(magnitude(offset_x(ww) - offset_x(w)));
        int32_t dv = static_cast<int32_t>(magnitude(offset_y(ww) - offset_y(w)));
        if (compare_products(dy, du, dx, dv) < 0) break;
        ++k;
        w = ww;
    }
    Frac28 t = FRAC_ONE + 1;
    NodeRef ww = NULL_REF;
    int32_t t0 = 0, t1 = 0, t2 = 0;
    if (k > 1) {
        ww = offset_back(w);
        test_coefficients(w, ww, d, t0, t1, t2);
        t = first_crossing(-t0, -t1, -t2);
    }
    if (t >= FRAC_ONE) {
        assign_offsets_rest(p, k, w, d, true, n);
        return;
    }
    // Up to time t the slope stays above the incoming edge's; then it falls below it,
    // and it may come back up later.
    split_for_offset(p, t);
    NodeRef r = knot_next(p);
    assign_offsets_rest(p, k, w, d.first_part(t), true, n);
    d = d.second_part(t);
    t1 = mix(t1, t2, t);
    if (t1 < 0) t1 = 0;
    t = first_crossing(0, t1, t2);
    if (t < FRAC_ONE) {
        split_for_offset(r, t);
        assign_offsets_rest(knot_next(r), k, w, d.second_part(t), true, n);
        d = d.first_part(t);
    }
    assign_offsets_rest(r, k - 1, ww, d.negated(), false, n);
}

// --- tracing ---

void put_unskewed(int32_t x, int32_t y) {
    unskew_point(x, y, current_octant);
    put_pair(skew_x, skew_y);
}

bool detailed_trace() {
    return iq_value[IQ_TRACE_EDGES] > TRACE_DETAIL;
}

// --- sweeping the pen's edges at a change of offset ---

struct EnvelopeRun {
    NodeRef p, q;     // the run's start and end knots
    NodeRef head;     // the pen's octant head
    int32_t n0, n1;   // rows of the run's ends
    int32_t m;        // the column reached
    int32_t k;        // the offset index in use
    NodeRef w;        // that offset
    int32_t xi, eta;  // tie-breaks of the octant
};

// Every point of the run, moved by any of the offsets it uses, lies between the rows of
// the run's ends.
void check_row(const EnvelopeRun& e) {
    if (move_top < 0 || move_top > e.n1 - e.n0) internal_confusion(S_WHERE_ENVELOPE);
}

// The straight edge of the pen from (x0, y0) to (x1, y1), y raised by half a pixel,
// crossing rows upward: at each row boundary the column reached is entered as the
// largest (ordinary) or the smallest (mirrored) of its row.
void enter_corner_line(EnvelopeRun& e, Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1,
                       bool mirrored) {
    const int64_t base = (int64_t{y0} - e.eta) & ~int64_t{FIXED_ONE - 1};
    int64_t h = int64_t{y1} - e.eta - base;
    if (h < FIXED_ONE) return;
    const int32_t dy = y1 - y0, dx = x1 - x0;
    int32_t v = static_cast<int32_t>(FIXED_ONE - (int64_t{y0} - base));
    for (;;) {
        if (mirrored && e.m < envelope_moves[move_top]) envelope_moves[move_top] = e.m;
        int32_t t = frac_product(dx, frac_quotient(v, dy));
        if (compare_products(t, dy, dx, v) + e.xi > 0) --t;
        e.m = floor_pixel(int64_t{x0} + t);
        if (!mirrored && e.m > envelope_moves[move_top]) envelope_moves[move_top] = e.m;
        h -= FIXED_ONE;
        if (mirrored) {
            ++move_top;
            check_row(e);
        }
        if (h < FIXED_ONE) break;
        v += FIXED_ONE;
        if (!mirrored) {
            ++move_top;
            check_row(e);
        }
    }
    if (mirrored && e.m < envelope_moves[move_top]) envelope_moves[move_top] = e.m;
}

// One step of the offset index at knot r toward its mark: up in the ring or down. The
// pen's edge is swept on the step that turns outward (up when ordinary, down when
// mirrored).
void step_offset(EnvelopeRun& e, NodeRef r, bool mirrored) {
    const Fixed16 xx = knot_x(r) + offset_x(e.w);
    const Fixed16 yy = knot_y(r) + offset_y(e.w) + HALF_UNIT;
    const bool detail = detailed_trace();
    if (detail) {
        put_fresh_string(S_ENVELOPE_CORNER);
        put_int(e.k);
        put_string(S_ENVELOPE_FROM);
        put_unskewed(xx, yy - HALF_UNIT);
    }
    const bool up = out_kind(r) > e.k;
    if (up) {
        ++e.k;
        e.w = offset_next(e.w);
    } else {
        --e.k;
        e.w = offset_back(e.w);
    }
    const Fixed16 xp = knot_x(r) + offset_x(e.w);
    const Fixed16 yp = knot_y(r) + offset_y(e.w) + HALF_UNIT;
    if (up != mirrored && yp != yy) enter_corner_line(e, xx, yy, xp, yp, mirrored);
    if (detail) {
        put_string(S_ENVELOPE_TO);
        put_unskewed(xp, yp - HALF_UNIT);
        put_fresh_string(S_EMPTY);
    }
    e.m = floor_pixel(int64_t{xp} - e.xi);
    move_top = floor_pixel(int64_t{yp} - e.eta) - e.n0;
    check_row(e);
    int32_t& slot = envelope_moves[move_top];
    if (mirrored ? e.m < slot : e.m > slot) slot = e.m;
}

// Digitises the cubic from r to s moved by the offset in use, and enters the columns it
// reaches in the rows it crosses.
void enter_cubic(EnvelopeRun& e, NodeRef r, NodeRef s, bool mirrored) {
    const int32_t from = move_top;
    move_table[move_top] = 1;
    const Fixed16 wx = offset_x(e.w), wy = offset_y(e.w) + HALF_UNIT;
    make_discrete_moves(knot_x(r) + wx, knot_out_x(r) + wx, knot_in_x(s) + wx, knot_x(s) + wx,
                        knot_y(r) + wy, knot_out_y(r) + wy, knot_in_y(s) + wy, knot_y(s) + wy, e.xi,
                        e.eta);
    check_row(e);
    for (int32_t i = from; i <= move_top; ++i) {
        if (mirrored) {
            if (e.m < envelope_moves[i]) envelope_moves[i] = e.m;
            e.m += move_table[i] - 1;
        } else {
            e.m += move_table[i] - 1;
            if (e.m > envelope_moves[i]) envelope_moves[i] = e.m;
        }
    }
}

// Walks the run's cubics with their offsets, entering everything into envelope_moves;
// returns the rows between which smoothing may act.
void walk_run(EnvelopeRun& e, bool mirrored, int32_t& smooth_bot, int32_t& smooth_top) {
    NodeRef r = e.p;
    for (;;) {
        if (r == e.q) smooth_top = move_top;
        while (out_kind(r) != e.k) step_offset(e, r, mirrored);
        if (r == e.p) smooth_bot = move_top;
        if (r == e.q) return;
        NodeRef s = knot_next(r);
        enter_cubic(e, r, s, mirrored);
        r = s;
    }
}

// A run of an even octant: the mirror image of the ordinary walk, from the last offset
// of the ring back to its first.
void fill_envelope_reverse(EnvelopeRun& e, const RunEnd& start, const RunEnd& end) {
    const NodeRef first = head_first(e.head);
    const int32_t rows = end.n - start.n;
    e.k = head_count(e.head) + 1;
    e.w = offset_back(first);
    const int32_t mm0 = floor_pixel(int64_t{knot_x(e.p)} + offset_x(e.w) - e.xi);
    const int32_t mm1 = floor_pixel(int64_t{knot_x(e.q)} + offset_x(first) - e.xi);
    envelope_moves[0] = mm0;
    for (int32_t i = 1; i <= rows + 1; ++i) envelope_moves[i] = mm1;
    move_top = 0;
    e.m = mm0;
    int32_t smooth_bot = 0, smooth_top = 0;
    walk_run(e, true, smooth_bot, smooth_top);
    if (move_top != rows) internal_confusion(S_WHERE_ENVELOPE);
    move_table[0] = start.d + envelope_moves[1] - mm0;
    for (int32_t i = 1; i <= move_top; ++i)
        move_table[i] = envelope_moves[i + 1] - envelope_moves[i] + 1;
    move_table[move_top] -= end.d;
    if (iq_value[IQ_SMOOTHING] > 0) smooth_discrete_moves(smooth_bot, smooth_top);
    add_move_edges(start.m, start.n, end.m, end.n);
}

void fill_envelope_ordinary(EnvelopeRun& e, const RunEnd& start, const RunEnd& end) {
    const NodeRef first = head_first(e.head);
    const int32_t rows = end.n - start.n;
    e.k = 0;
    e.w = first;
    const int32_t mm0 = floor_pixel(int64_t{knot_x(e.p)} + offset_x(first) - e.xi);
    const int32_t mm1 = floor_pixel(int64_t{knot_x(e.q)} + offset_x(offset_back(first)) - e.xi);
    for (int32_t i = 0; i < rows; ++i) envelope_moves[i] = mm0;
    envelope_moves[rows] = mm1;
    move_top = 0;
    e.m = mm0;
    set_out_kind(e.q, static_cast<uint8_t>(head_count(e.head) + 1));
    int32_t smooth_bot = 0, smooth_top = 0;
    walk_run(e, false, smooth_bot, smooth_top);
    if (move_top != rows) internal_confusion(S_WHERE_ENVELOPE);
    move_table[0] = start.d + envelope_moves[0] - mm0;
    for (int32_t i = 1; i <= move_top; ++i)
        move_table[i] = envelope_moves[i] - envelope_moves[i - 1] + 1;
    move_table[move_top] -= end.d;
    if (iq_value[IQ_SMOOTHING] > 0) smooth_discrete_moves(smooth_bot, smooth_top);
    add_move_edges(start.m, start.n, end.m, end.n);
}

// The run's end knot: the first from p on whose out_kind is 0.
NodeRef run_end_of(NodeRef p) {
    while (out_kind(p) != 0) p = knot_next(p);
    return p;
}

// The line across the pen at p from offset w to offset ww (both of current_octant).
void add_pen_corner_edges(NodeRef p, NodeRef w, NodeRef ww) {
    if (offset_x(w) == offset_x(ww) && offset_y(w) == offset_y(ww)) return;
    unskew_point(knot_x(p) + offset_x(w), knot_y(p) + offset_y(w), current_octant);
    const Fixed16 x0 = skew_x, y0 = skew_y;
    unskew_point(knot_x(p) + offset_x(ww), knot_y(p) + offset_y(ww), current_octant);
    const Fixed16 x1 = skew_x, y1 = skew_y;
    if (detailed_trace()) {
        put_fresh_string(S_ENVELOPE_ACROSS);
        put_pair(x0, y0);
        put_string(S_ENVELOPE_TO);
        put_pair(x1, y1);
        put_fresh_string(S_EMPTY);
    }
    add_line_edges(x0, y0, x1, y1);
}

}  // namespace

void split_for_offset(NodeRef p, Frac28 t) {
    NodeRef q = knot_next(p);
    split_cubic_at(p, t, knot_x(q), knot_y(q));
    NodeRef r = knot_next(p);
    // Rounding may not carry the new point out of the monotone box of the cubic.
    if (knot_y(r) < knot_y(p))
        set_knot_y(r, knot_y(p));
    else if (knot_y(r) > knot_y(q))
        set_knot_y(r, knot_y(q));
    if (knot_x(r) < knot_x(p))
        set_knot_x(r, knot_x(p));
    else if (knot_x(r) > knot_x(q))
        set_knot_x(r, knot_x(q));
}

void assign_offsets(NodeRef run_start, NodeRef head) {
    const int32_t n = head_count(head);
    const NodeRef lh = head_first(head);
    NodeRef p = run_start;
    while (out_kind(p) != 0) {
        NodeRef q = knot_next(p);
        assign_cubic(p, lh, n);
        // Splitting can leave pieces that are single points: they go.
        do {
            NodeRef r = knot_next(p);
            if (is_dead_cubic(p, r)) {
                drop_cubic(p);
                if (r == q) q = p;
                r = p;
            }
            p = r;
        } while (p != q);
    }
}

void fill_pen_envelope(NodeRef spec) {
    const bool tracing = iq_value[IQ_TRACE_EDGES] > 0;
    if (tracing) trace_edges_begin();
    NodeRef p = spec;
    do {
        const uint8_t code = run_start_code(p);
        current_octant = code;
        const NodeRef head = static_cast<NodeRef>(current_pen + code);
        const NodeRef first = head_first(head);
        const bool odd = octant_rank_of[code] % 2 == 1;
        NodeRef q = run_end_of(p);
        // Where the previous run left the pen, and where this one takes it up and
        // leaves it.
        NodeRef w = run_start_transition(p) == DIAGONAL_TRANSITION ? offset_back(first) : first;
        NodeRef ww = odd ? first : offset_back(first);
        NodeRef www = odd ? offset_back(first) : first;
        if (detailed_trace()) {
            put_fresh_string(S_ENVELOPE_OCTANT);
            put_string(octant_name(code));
            put_string(S_ENVELOPE_OFFSETS);
            put_int(head_count(head));
            put_string(S_ENVELOPE_FROM);
            put_unskewed(knot_x(p) + offset_x(ww), knot_y(p) + offset_y(ww));
            put_string(S_ENVELOPE_TO);
            put_unskewed(knot_x(q) + offset_x(www), knot_y(q) + offset_y(www));
            put_fresh_string(S_EMPTY);
        }
        if (w != ww) add_pen_corner_edges(p, w, ww);
        const RunEnd start = round_run_end(knot_x(p) + offset_x(ww), knot_y(p) + offset_y(ww));
        const RunEnd end = round_run_end(knot_x(q) + offset_x(www), knot_y(q) + offset_y(www));
        if (end.n - start.n >= MOVE_CAPACITY) capacity_overflow(S_CAP_MOVE_TABLE, MOVE_CAPACITY);
        assign_offsets(p, head);
        q = run_end_of(p);  // a dead cubic at the end may have taken the end's place
        EnvelopeRun e{p, q, head, start.n, end.n, 0, 0, first, corr_xy[code], corr_y[code]};
        if (odd) {
            fill_envelope_ordinary(e, start, end);
            if (run_end_transition(q) == AXIS_TRANSITION)
                add_pen_corner_edges(q, offset_back(first), first);
        } else {
            fill_envelope_reverse(e, start, end);
            if (run_end_transition(q) == DIAGONAL_TRANSITION)
                add_pen_corner_edges(q, first, offset_back(first));
        }
        set_out_kind(q, 0);
        p = knot_next(q);
    } while (p != spec);
    if (tracing) trace_edges_end();
    release_path(spec);
}

}  // namespace ql
