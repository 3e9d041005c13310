// Adding edges to current_picture along straight segments and along the digitised moves
// of a contour, and tracing the outline those edges describe.
#include <cstdint>

#include "core/arith.h"
#include "core/errors.h"
#include "core/print.h"
#include "eval/internals.h"
#include "geometry/pictures.h"
#include "pool_ids.h"

namespace ql {

int32_t trace_column;
int32_t trace_last_row;
int32_t trace_corner_row;

namespace {

// floor(v + 1/2) of a Fixed16, as a whole number.
int32_t round_fixed(Fixed16 v) {
    return static_cast<int32_t>((static_cast<int64_t>(v) + FIXED_ONE / 2) >> 16);
}

// The row standing for biased row number n, reached from the cursor.
NodeRef row_from_cursor(NodeRef h, int32_t n) {
    NodeRef r = cursor_row(h);
    int32_t pos = cursor_pos(h);
    while (pos < n) {
        r = row_up(r);
        ++pos;
    }
    while (pos > n) {
        r = row_down(r);
        --pos;
    }
    return r;
}

// Pushes a new edge onto row r (pixel row n) and traces it when asked.
void push_edge(NodeRef r, int32_t code, int32_t n) {
    // Rows live in the low area and edges in the high one: reading the row first and
    // writing it last crosses between their pages twice per edge rather than four times.
    const NodeRef below = new_edges(r);
    NodeRef e = take_word();
    set_edge_code(e, code);
    set_edge_next(e, below);
    set_new_edges(r, e);
    if (iq_value[IQ_TRACE_EDGES] > 0) trace_edge(e, n);
}

// Walks a run of rows one at a time, starting (on the first step) at a row found through
// the cursor, and leaves the cursor at the last row reached.
struct RowWalk {
    NodeRef h;
    int32_t start;  // biased
    int32_t dir;    // +1 up, -1 down
    bool placed = false;
    NodeRef r = NULL_REF;
    int32_t pos = 0;

    void step() {
        if (!placed) {
            placed = true;
            r = row_from_cursor(h, start);
            pos = start;
        } else if (dir > 0) {
            r = row_up(r);
            ++pos;
        } else {
            r = row_down(r);
            --pos;
        }
    }
    void push(int32_t code) {
        step();
        push_edge(r, code, pos - COORD_BIAS);
    }
    void finish() const {
        if (!placed) return;
        set_cursor_row(h, r);
        set_cursor_pos(h, pos);
    }
};

// The column of the outline's line so far, as printed by the trace.
uint8_t current_line_length() {
    if (output_target == TO_LOG || output_target == TO_BOTH) return log_column;
    return terminal_column;
}

void trace_corner() {
    if (current_line_length() > 66) put_newline();
    put_char('(');
    put_int(trace_column);
    put_char(',');
    put_int(trace_last_row);
    put_char(')');
    trace_corner_row = trace_last_row;
}

}  // namespace

void add_line_edges(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1) {
    int32_t n0 = round_fixed(y0), n1 = round_fixed(y1);
    if (n0 == n1) return;
    int32_t m0 = round_fixed(x0), m1 = round_fixed(x1);
    int32_t dx = static_cast<int32_t>(static_cast<int64_t>(x1) - x0);
    int32_t dy = static_cast<int32_t>(static_cast<int64_t>(y1) - y0);
    // Measure y from half a pixel below row n0's lower edge: row k's middle is at k - n0 + 1.
    int64_t origin = static_cast<int64_t>(n0) * FIXED_ONE - FIXED_ONE / 2;
    int32_t yy0 = static_cast<int32_t>(y0 - origin);
    int32_t yy1 = static_cast<int32_t>(y1 - origin);
    NodeRef h = current_picture;
    int32_t m_lo = m0 < m1 ? m0 : m1, m_hi = m0 < m1 ? m1 : m0;
    NodeRef r;
    int32_t n;
    if (n0 < n1) {
        extend_picture(m_lo, m_hi, n0, n1);
        int32_t base = 8 * col_shift(h) + WEIGHT_BIAS - current_weight;
        n = n0;
        r = row_from_cursor(h, n + COORD_BIAS);
        yy0 = FIXED_ONE - yy0;  // rise from the start to the middle of row n0
        for (;;) {
            int32_t t = frac_product(dx, frac_quotient(yy0, dy));
            if (compare_products(t, dy, dx, yy0) > 0) --t;
            push_edge(r, 8 * round_fixed(x0 + t) + base, n);
            yy1 -= FIXED_ONE;
            if (yy1 < FIXED_ONE) break;
            r = row_up(r);
            ++n;
            yy0 += FIXED_ONE;
        }
    } else {
        extend_picture(m_lo, m_hi, n1, n0);
        int32_t base = 8 * col_shift(h) + WEIGHT_BIAS + current_weight;
        n = n0 - 1;
        r = row_from_cursor(h, n + COORD_BIAS);
        // yy0 is now the drop from the start to the middle of row n0 - 1.
        for (;;) {
            int32_t t = frac_product(dx, frac_quotient(yy0, dy));
            if (compare_products(t, dy, dx, yy0) > 0) ++t;
            push_edge(r, 8 * round_fixed(x0 - t) + base, n);
            yy1 += FIXED_ONE;
            if (yy1 >= 0) break;
            r = row_down(r);
            --n;
            yy0 += FIXED_ONE;
        }
    }
    set_cursor_row(h, r);
    set_cursor_pos(h, n + COORD_BIAS);
}

void add_move_edges(int32_t m0, int32_t n0, int32_t m1, int32_t n1) {
    NodeRef h = current_picture;
    int32_t delta = n1 - n0;
    int32_t step;
    bool as_columns, upward;
    switch (current_octant) {
        case 1:
            step = 8, as_columns = false, upward = true;
            extend_picture(m0, m1, n0, n1);
            break;
        case 5:
            step = 8, as_columns = true, upward = true;
            extend_picture(n0, n1, m0, m1);
            break;
        case 6:
            step = -8, as_columns = true, upward = true;
            extend_picture(-n1, -n0, m0, m1);
            n0 = -n0;
            break;
        case 2:
            step = -8, as_columns = false, upward = true;
            extend_picture(-m1, -m0, n0, n1);
            m0 = -m0;
            break;
        case 4:
            step = -8, as_columns = false, upward = false;
            extend_picture(-m1, -m0, -n1, -n0);
            m0 = -m0;
            break;
        case 8:
            step = -8, as_columns = true, upward = false;
            extend_picture(-n1, -n0, -m1, -m0);
            n0 = -n0;
            break;
        case 7:
            step = 8, as_columns = true, upward = false;
            extend_picture(n0, n1, -m1, -m0);
            break;
        case 3:
            step = 8, as_columns = false, upward = false;
            extend_picture(m0, m1, -n1, -n0);
            break;
        default:
            internal_confusion(S_WHERE_MOVE_EDGES);
    }
    int32_t weight = upward ? -current_weight : current_weight;
    RowWalk walk{h, 0, upward ? 1 : -1};
    if (!as_columns) {
        // One edge a row; the moves shift its column.
        walk.start = (upward ? n0 : -n0 - 1) + COORD_BIAS;
        int32_t code = 8 * (m0 + col_shift(h)) + WEIGHT_BIAS + weight;
        for (int32_t k = 0; k < delta; ++k) {
            code += step * move_table[k];
            walk.push(code);
        }
    } else {
        // The octant's rows are the picture's columns: entry k gives the number of
        // successive picture rows whose edge lies in the k-th column.
        walk.start = (upward ? m0 : -m0 - 1) + COORD_BIAS;
        int32_t code = 8 * (n0 + col_shift(h)) + WEIGHT_BIAS + weight;
        for (int32_t k = 0; k <= delta; ++k) {
            for (int32_t j = move_table[k]; j > 0; --j) walk.push(code);
            code += step;
        }
    }
    walk.finish();
}

void trace_edges_begin() {
    put_trace_head(S_EDGE_TRACE_HEAD, S_EMPTY, true);
    put_string(S_EDGE_TRACE_WEIGHT);
    put_int(current_weight);
    put_char(')');
    trace_column = -4096;
}

void trace_edge(NodeRef e, int32_t n) {
    int32_t code = edge_code(e);
    int32_t w = code_weight(code);
    int32_t m = code_column(code) - col_shift(current_picture);
    // A change of +current_weight comes from a downward crossing.
    int32_t from = w == current_weight ? n + 1 : n;
    int32_t to = w == current_weight ? n : n + 1;
    if (m != trace_column) {
        if (trace_column == -4096) {
            put_fresh_string(S_EMPTY);
            trace_last_row = from;
        } else if (trace_last_row != from) {
            put_char('?');
        } else {
            trace_corner();
        }
        trace_column = m;
        trace_corner();
    } else {
        if (from != trace_last_row) put_char('!');
        if ((from < to && trace_corner_row > trace_last_row) ||
            (from > to && trace_corner_row < trace_last_row))
            trace_corner();
    }
    trace_last_row = to;
}

void trace_edges_end() {
    if (trace_column == -4096) {
        put_fresh_string(S_EDGE_TRACE_NONE);
    } else {
        trace_corner();
        put_char('.');
    }
    end_trace(true);
}

}  // namespace ql
