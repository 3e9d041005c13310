// Digitising the runs of an octant spec into moves and filling them into current_picture.
#include "geometry/fill.h"

#include <cstdint>

#include "core/arith.h"
#include "core/errors.h"
#include "eval/internals.h"
#include "geometry/octants.h"
#include "geometry/paths.h"
#include "geometry/pictures.h"
#include "pool_ids.h"

namespace ql {

int32_t halving_stack[HALVING_STACK_SIZE];

namespace {

// A bisection sub-problem as the digitiser keeps it: the three differences of the
// control points along one axis (scaled by 2^(level - 16)), how far the start lies above
// the grid line below it (or, once only one step of each kind is left, how far the next
// grid line is), and how many grid lines the piece crosses.
struct Axis {
    int64_t d1, d2, d3;
    int64_t rem;
    int64_t count;
};

constexpr int32_t FRAME_X = 0;
constexpr int32_t FRAME_Y = 5;
constexpr int32_t FRAME_LEVEL = 10;

// Halving with the tie-break: (v + c) / 2 rounded down.
int64_t halve(int64_t v, int32_t c) {
    return (v + c) >> 1;
}

// Splits the piece at its middle, keeping the first half (at twice the scale) in a and
// returning the differences of the second half in its d fields.
Axis bisect(Axis& a, int32_t c) {
    Axis second = a;
    second.d3 = a.d3;
    second.d2 = halve(a.d2 + a.d3, c);
    a.d2 = halve(a.d1 + a.d2, c);
    a.d3 = halve(a.d2 + second.d2, c);
    second.d1 = a.d3;
    return second;
}

void start_row(int32_t entry) {
    if (move_top >= MOVE_CAPACITY) internal_confusion(S_WHERE_DIGITISING);
    ++move_top;
    move_table[move_top] = entry;
}

void push_frame(int32_t& top, const Axis& x, const Axis& y, int32_t level) {
    if (top + HALVING_FRAME > HALVING_STACK_SIZE) internal_confusion(S_WHERE_DIGITISING);
    int32_t* f = halving_stack + top;
    const Axis* axes[2] = {&x, &y};
    for (int k = 0; k < 2; ++k) {
        int32_t* g = f + (k == 0 ? FRAME_X : FRAME_Y);
        g[0] = static_cast<int32_t>(axes[k]->d1);
        g[1] = static_cast<int32_t>(axes[k]->d2);
        g[2] = static_cast<int32_t>(axes[k]->d3);
        g[3] = static_cast<int32_t>(axes[k]->rem);
        g[4] = static_cast<int32_t>(axes[k]->count);
    }
    f[FRAME_LEVEL] = level;
    top += HALVING_FRAME;
}

void pop_frame(int32_t& top, Axis& x, Axis& y, int32_t& level) {
    top -= HALVING_FRAME;
    const int32_t* f = halving_stack + top;
    Axis* axes[2] = {&x, &y};
    for (int k = 0; k < 2; ++k) {
        const int32_t* g = f + (k == 0 ? FRAME_X : FRAME_Y);
        *axes[k] = Axis{g[0], g[1], g[2], g[3], g[4]};
    }
    level = f[FRAME_LEVEL];
}

// The two steps left (one right, one up) are ordered by bisecting until only one of
// them happens in the first half; at the finest level the slopes decide exactly.
void order_last_two_steps(Axis x, Axis y, int32_t level, int32_t xi, int32_t eta) {
    // From here on rem is the distance to the grid line ahead.
    x.rem = two_power[level] - x.rem;
    y.rem = two_power[level] - y.rem;
    for (; level < 30; ++level) {
        Axis x2 = bisect(x, xi);
        int64_t t = x.d1 + x.d2 + x.d3;
        x.rem = 2 * x.rem - xi;
        Axis y2 = bisect(y, eta);
        int64_t u = y.d1 + y.d2 + y.d3;
        y.rem = 2 * y.rem - eta;
        bool x_later = t < x.rem, y_later = u < y.rem;
        if (x_later && y_later) {
            x2.rem = x.rem - t;
            y2.rem = y.rem - u;
            x = x2;
            y = y2;
        } else if (x_later) {
            start_row(2);  // up, then right
            return;
        } else if (y_later) {
            move_table[move_top] += 1;  // right, then up
            start_row(1);
            return;
        }
    }
    x.rem -= xi;
    y.rem -= eta;
    // Right first when the piece needs relatively less to reach its x line: X s >= Y r,
    // strictly when the x tie-break is set. The products are exact in 64 bits: the sums
    // of differences stay below 2^31 and the distances at most 2^30.
    int64_t lhs = (x.d1 + x.d2 + x.d3) * y.rem;
    int64_t rhs = (y.d1 + y.d2 + y.d3) * x.rem;
    int sign = lhs > rhs ? 1 : lhs < rhs ? -1 : 0;
    if (sign - xi >= 0) {
        move_table[move_top] += 1;
        start_row(1);
    } else {
        start_row(2);
    }
}

// Prepares one axis of a cubic: its differences, the start's offset above the grid line
// below it (lines at k + c/65536) and the number of lines crossed up to the end.
Axis first_axis(Fixed16 v0, Fixed16 v1, Fixed16 v2, Fixed16 v3, int32_t c) {
    Axis a;
    a.d1 = static_cast<int64_t>(v1) - v0;
    a.d2 = static_cast<int64_t>(v2) - v1;
    a.d3 = static_cast<int64_t>(v3) - v2;
    a.rem = (static_cast<int64_t>(v0) - c) & (FIXED_ONE - 1);
    a.count = (static_cast<int64_t>(v3) - v0 + a.rem) >> 16;
    return a;
}

void halve_axis(Axis& a, int32_t c) {
    a.d1 = halve(a.d1, c);
    a.d2 = halve(a.d2, c);
    a.d3 = halve(a.d3, c);
    a.rem = halve(a.rem, c);
}

// The first half of a split piece at the new level: how many lines it crosses (kept in
// [0, count], so that rounding in the halving can never hand the second half a negative
// count) and the remainder where the second half starts.
int64_t split_count(Axis& first, Axis& second, int32_t level, int32_t c) {
    first.rem = 2 * first.rem + c;
    int64_t t = first.d1 + first.d2 + first.d3 + first.rem;
    int64_t q = t >> level;
    if (q < 0) q = 0;
    if (q > first.count) q = first.count;
    second.rem = t - (q << level);
    second.count = first.count - q;
    return q;
}

}  // namespace

RunEnd round_run_end(Fixed16 x, Fixed16 y) {
    uint8_t code = current_octant;
    int64_t yy = static_cast<int64_t>(y) + FIXED_ONE / 2 - corr_y[code];
    int64_t xx = static_cast<int64_t>(x) + yy - corr_x[code];
    RunEnd e;
    e.m = static_cast<int32_t>(xx >> 16);
    e.n = static_cast<int32_t>(yy >> 16);
    int64_t fx = xx & (FIXED_ONE - 1), fy = yy & (FIXED_ONE - 1);
    e.d = fx >= fy + corr_z[code] ? 1 : 0;
    return e;
}

void make_discrete_moves(Fixed16 x0, Fixed16 x1, Fixed16 x2, Fixed16 x3, Fixed16 y0, Fixed16 y1,
                         Fixed16 y2, Fixed16 y3, int32_t xi, int32_t eta) {
    if (x3 < x0 || y3 < y0) internal_confusion(S_WHERE_DIGITISING);
    Axis x = first_axis(x0, x1, x2, x3, xi);
    Axis y = first_axis(y0, y1, y2, y3, eta);
    int32_t level = 16;
    if (static_cast<int64_t>(x3) - x0 >= FRAC_ONE || static_cast<int64_t>(y3) - y0 >= FRAC_ONE) {
        // Keeps the sums of the differences inside 32 bits at every level.
        halve_axis(x, xi);
        halve_axis(y, eta);
        level = 15;
    }
    int32_t top = 0;
    for (;;) {
        if (x.count == 0) {
            for (int64_t k = y.count; k > 0; --k) start_row(1);
        } else if (y.count == 0) {
            move_table[move_top] += static_cast<int32_t>(x.count);
        } else if (x.count + y.count == 2) {
            order_last_two_steps(x, y, level, xi, eta);
        } else {
            // Bisect; the second half waits on the stack while the first is digitised.
            if (level >= 30) internal_confusion(S_WHERE_DIGITISING);
            ++level;
            Axis x2 = bisect(x, xi);
            Axis y2 = bisect(y, eta);
            x.count = split_count(x, x2, level, xi);
            y.count = split_count(y, y2, level, eta);
            push_frame(top, x2, y2, level);
            continue;
        }
        if (top == 0) return;
        pop_frame(top, x, y, level);
    }
}

void smooth_discrete_moves(int32_t b, int32_t t) {
    if (t - b < 3) return;
    // The entries two and one rows back, as they were before this call changed them.
    int32_t aaa = move_table[b], aa = move_table[b + 1];
    for (int32_t k = b + 2; k < t; ++k) {
        int32_t a = move_table[k];
        int32_t diff = a - aa;
        if (diff > 1 || diff < -1) {
            if (a > aa) {
                if (aaa >= aa && a >= move_table[k + 1]) {
                    ++move_table[k - 1];
                    move_table[k] = a - 1;
                }
            } else if (aaa <= aa && a <= move_table[k + 1]) {
                --move_table[k - 1];
                move_table[k] = a + 1;
            }
        }
        aaa = aa;
        aa = a;
    }
}

void fill_octant_spec(NodeRef h) {
    bool tracing = iq_value[IQ_TRACE_EDGES] > 0;
    if (tracing) trace_edges_begin();
    NodeRef p = h;
    do {
        current_octant = run_start_code(p);
        NodeRef q = p;
        while (out_kind(q) != 0) q = knot_next(q);
        if (q != p) {
            RunEnd start = round_run_end(knot_x(p), knot_y(p));
            RunEnd end = round_run_end(knot_x(q), knot_y(q));
            if (end.n - start.n >= MOVE_CAPACITY)
                capacity_overflow(S_CAP_MOVE_TABLE, MOVE_CAPACITY);
            move_table[0] = start.d;
            move_top = 0;
            int32_t xi = corr_xy[current_octant], eta = corr_y[current_octant];
            constexpr Fixed16 HALF = FIXED_ONE / 2;
            for (NodeRef r = p; r != q;) {
                NodeRef s = knot_next(r);
                make_discrete_moves(knot_x(r), knot_out_x(r), knot_in_x(s), knot_x(s),
                                    knot_y(r) + HALF, knot_out_y(r) + HALF, knot_in_y(s) + HALF,
                                    knot_y(s) + HALF, xi, eta);
                r = s;
            }
            // Every row crossing of the run has started one entry.
            if (move_top != end.n - start.n) internal_confusion(S_WHERE_DIGITISING);
            move_table[move_top] -= end.d;
            if (iq_value[IQ_SMOOTHING] > 0) smooth_discrete_moves(0, move_top);
            add_move_edges(start.m, start.n, end.m, end.n);
        }
        p = knot_next(q);
    } while (p != h);
    release_path(h);
    if (tracing) trace_edges_end();
}

}  // namespace ql
