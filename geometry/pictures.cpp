// Pictures as edge structures: making, extending, copying, reflecting, scaling, negating,
// sorting, culling, transposing, merging and releasing them. Adding edges along
// outlines and tracing them is in picture_edges.cpp, the listing in pictureshow.cpp.
#include "geometry/pictures.h"

#include <cstdint>

#include "core/errors.h"
#include "eval/values.h"
#include "pool_ids.h"

namespace ql {

NodeRef current_picture = NULL_REF;
int32_t current_weight = 1;
int32_t move_table[MOVE_CAPACITY + 1];
int32_t move_top;
uint8_t current_octant;

namespace {

// Word 1 of a row holds sorted_edges in its link half, so it can stand as the list head
// when edges are spliced in front of the first sorted edge.
NodeRef sorted_list_head(NodeRef r) {
    return static_cast<NodeRef>(r + 1);
}

NodeRef new_row(NodeRef sorted, NodeRef fresh) {
    NodeRef r = take_node(EDGE_ROW_SIZE);
    set_sorted_edges(r, sorted);
    set_new_edges(r, fresh);
    return r;
}

// Links row r into the ring just above row (or header) below.
void link_row_above(NodeRef r, NodeRef below) {
    NodeRef above = row_up(below);
    set_row_up(r, above);
    set_row_down(r, below);
    set_row_down(above, r);
    set_row_up(below, r);
}

// A copy of a sorted list, ending at SENTINEL_REF like the original.
NodeRef copy_sorted_list(NodeRef p) {
    NodeRef tail = SCRATCH_HEAD;
    while (p != SENTINEL_REF) {
        NodeRef e = take_word();
        set_edge_code(e, edge_code(p));
        set_edge_next(tail, e);
        tail = e;
        p = edge_next(p);
    }
    set_edge_next(tail, SENTINEL_REF);
    return edge_next(SCRATCH_HEAD);
}

// A copy of a new_edges field: 0 and ROW_UNCHANGED stay as they are, and a list keeps
// its terminator.
NodeRef copy_new_list(NodeRef p) {
    if (p <= ROW_UNCHANGED) return p;
    NodeRef tail = SCRATCH_HEAD;
    while (p > ROW_UNCHANGED) {
        NodeRef e = take_word();
        set_edge_code(e, edge_code(p));
        set_edge_next(tail, e);
        tail = e;
        p = edge_next(p);
    }
    set_edge_next(tail, p);
    return edge_next(SCRATCH_HEAD);
}

// Adds delta to the code of every edge of both lists of every row of h.
void shift_codes(NodeRef h, int32_t delta) {
    for (NodeRef r = first_row(h); r != h; r = row_up(r)) {
        for (NodeRef p = sorted_edges(r); p != SENTINEL_REF; p = edge_next(p))
            set_edge_code(p, edge_code(p) + delta);
        for (NodeRef p = new_edges(r); p > ROW_UNCHANGED; p = edge_next(p))
            set_edge_code(p, edge_code(p) + delta);
    }
}

// Reverses a list ending at SENTINEL_REF.
NodeRef reverse_sorted_list(NodeRef p) {
    NodeRef rev = SENTINEL_REF;
    while (p != SENTINEL_REF) {
        NodeRef next = edge_next(p);
        set_edge_next(p, rev);
        rev = p;
        p = next;
    }
    return rev;
}

// Splices the ascending list a (ending at SENTINEL_REF) into row r's sorted list: each
// edge goes before the first edge already there whose code is at least its own.
void merge_sorted_into_row(NodeRef a, NodeRef r) {
    NodeRef prev = sorted_list_head(r);
    while (a != SENTINEL_REF) {
        uint16_t c = edge_code(a);
        while (edge_code(edge_next(prev)) < c) prev = edge_next(prev);
        NodeRef next = edge_next(a);
        set_edge_next(a, edge_next(prev));
        set_edge_next(prev, a);
        prev = a;
        a = next;
    }
}

// Rows hold few edges; a row of no more than this many is sorted in a local array.
constexpr int32_t SHORT_ROW = 64;
NodeRef row_edges[SHORT_ROW];
uint16_t row_codes[SHORT_ROW];

// Sorts the new list that starts at p as sort_row's insertion does (each edge, from the
// second on, going before the first edge already placed whose code is at least its own)
// and links the result from SCRATCH_HEAD to SENTINEL_REF. Each edge is read once and
// written once. False, with nothing changed, when the list is too long for the array.
bool sort_row_in_place(NodeRef p) {
    int32_t n = 0;
    for (NodeRef e = p; e > ROW_UNCHANGED; ++n) {
        if (n == SHORT_ROW) return false;
        const MemoryWord& w = node_word(e);
        uint16_t c = w.hi_half();
        NodeRef next = w.lo_half();
        int32_t k = 0;
        while (k < n && row_codes[k] < c) ++k;
        for (int32_t j = n; j > k; --j) {
            row_edges[j] = row_edges[j - 1];
            row_codes[j] = row_codes[j - 1];
        }
        row_edges[k] = e;
        row_codes[k] = c;
        e = next;
    }
    for (int32_t k = 0; k + 1 < n; ++k) set_edge_next(row_edges[k], row_edges[k + 1]);
    set_edge_next(row_edges[n - 1], SENTINEL_REF);
    set_edge_next(SCRATCH_HEAD, row_edges[0]);
    return true;
}

// Appends edges at biased code column col with weight change d (several when |d| > 3)
// after tail, in ascending order of code; returns the new tail.
NodeRef append_change(NodeRef tail, int32_t col, int32_t d) {
    int32_t q = d > 0 ? (d - 1) / 3 : (-d - 1) / 3;
    int32_t rest = d > 0 ? d - 3 * q : d + 3 * q;
    auto append = [&](int32_t w) {
        NodeRef e = take_word();
        set_edge_code(e, 8 * col + WEIGHT_BIAS + w);
        set_edge_next(tail, e);
        tail = e;
    };
    if (d < 0)
        for (int32_t k = 0; k < q; ++k) append(-3);
    append(rest);
    if (d > 0)
        for (int32_t k = 0; k < q; ++k) append(3);
    return tail;
}

void report_too_big(StringId first_help) {
    start_error_message(S_PICTURE_TOO_BIG);
    set_help({first_help, S_HELP_PICTURE_TOO_BIG_2, S_HELP_PICTURE_TOO_BIG_3});
    report_error();
}

// Gives back the rows of h (with their edges); the header stays.
void release_rows(NodeRef h) {
    NodeRef r = first_row(h);
    while (r != h) {
        NodeRef next = row_up(r);
        give_word_list(sorted_edges(r));
        give_word_list(new_edges(r));
        give_node(r, EDGE_ROW_SIZE);
        r = next;
    }
}

}  // namespace

void init_picture_nodes() {
    set_edge_code(SENTINEL_REF, SENTINEL_CODE);
}

void init_picture(NodeRef h) {
    set_first_row(h, h);
    set_last_row(h, h);
    set_row_lo(h, COORD_BIAS + 4095);
    set_row_hi(h, COORD_BIAS - 4095);
    set_col_lo(h, COORD_BIAS + 4095);
    set_col_hi(h, COORD_BIAS - 4095);
    set_col_shift(h, COORD_BIAS);
    set_shown_window(h, 0);
    set_shown_time(h, 0);
    set_cursor_row(h, h);
    set_cursor_pos(h, 0);
}

void renormalise_columns() {
    NodeRef h = current_picture;
    int32_t shift = col_shift(h);
    if (shift != COORD_BIAS) shift_codes(h, -8 * (shift - COORD_BIAS));
    set_col_shift(h, COORD_BIAS);
}

void extend_picture(int32_t m_lo, int32_t m_hi, int32_t n_lo, int32_t n_hi) {
    NodeRef h = current_picture;
    m_lo += COORD_BIAS;
    m_hi += COORD_BIAS;
    n_lo += COORD_BIAS;
    n_hi += COORD_BIAS - 1;
    if (col_lo(h) > m_lo) set_col_lo(h, m_lo);
    if (col_hi(h) < m_hi) set_col_hi(h, m_hi);
    // Codes hold column + col_shift in 13 bits: renormalise before they could overflow.
    int32_t lo_drift = col_lo(h) + col_shift(h) - 2 * COORD_BIAS;
    int32_t hi_drift = col_hi(h) + col_shift(h) - 2 * COORD_BIAS;
    if (lo_drift >= COORD_BIAS || lo_drift <= -COORD_BIAS || hi_drift >= COORD_BIAS ||
        hi_drift <= -COORD_BIAS)
        renormalise_columns();
    if (first_row(h) == h) {
        set_row_lo(h, n_hi + 1);
        set_row_hi(h, n_hi);
    }
    if (row_lo(h) > n_lo) {
        for (int32_t k = row_lo(h) - n_lo; k > 0; --k) {
            NodeRef r = new_row(SENTINEL_REF, ROW_UNCHANGED);
            link_row_above(r, h);
        }
        set_row_lo(h, n_lo);
        if (cursor_row(h) == h) set_cursor_pos(h, n_lo - 1);
    }
    if (row_hi(h) < n_hi) {
        for (int32_t k = n_hi - row_hi(h); k > 0; --k) {
            NodeRef r = new_row(SENTINEL_REF, ROW_UNCHANGED);
            link_row_above(r, last_row(h));
        }
        set_row_hi(h, n_hi);
        if (cursor_row(h) == h) set_cursor_pos(h, n_hi + 1);
    }
}

NodeRef copy_picture(NodeRef h) {
    NodeRef g = take_node(EDGE_HEADER_SIZE);
    for (NodeRef k = 1; k <= 4; ++k) {
        int32_t v = node_word(static_cast<NodeRef>(h + k)).whole();
        node_word(static_cast<NodeRef>(g + k)).set_whole(v);
    }
    set_cursor_pos(g, row_hi(g) + 1);
    set_cursor_row(g, g);
    set_first_row(g, g);
    set_last_row(g, g);
    for (NodeRef r = first_row(h); r != h; r = row_up(r)) {
        NodeRef s = copy_sorted_list(sorted_edges(r));
        NodeRef q = new_row(s, copy_new_list(new_edges(r)));
        link_row_above(q, last_row(g));
    }
    return g;
}

void flip_rows() {
    NodeRef h = current_picture;
    int32_t lo = row_lo(h), hi = row_hi(h);
    set_row_lo(h, 2 * COORD_BIAS - 1 - hi);
    set_row_hi(h, 2 * COORD_BIAS - 1 - lo);
    set_cursor_pos(h, 2 * COORD_BIAS - 1 - cursor_pos(h));
    // Exchanging up and down in every node of the ring, the header included, turns the
    // picture upside down.
    NodeRef p = h;
    do {
        NodeRef up = row_up(p), down = row_down(p);
        set_row_up(p, down);
        set_row_down(p, up);
        p = up;
    } while (p != h);
    set_shown_time(h, 0);
}

void flip_columns() {
    NodeRef h = current_picture;
    int32_t lo = col_lo(h), hi = col_hi(h);
    set_col_lo(h, 2 * COORD_BIAS - hi);
    set_col_hi(h, 2 * COORD_BIAS - lo);
    int32_t d = 8 * (col_shift(h) + COORD_BIAS) + 8;
    for (NodeRef r = first_row(h); r != h; r = row_up(r)) {
        for (NodeRef p = sorted_edges(r); p != SENTINEL_REF; p = edge_next(p))
            set_edge_code(p, d - edge_code(p));
        set_sorted_edges(r, reverse_sorted_list(sorted_edges(r)));
        for (NodeRef p = new_edges(r); p > ROW_UNCHANGED; p = edge_next(p))
            set_edge_code(p, d - edge_code(p));
    }
    set_col_shift(h, COORD_BIAS);
    set_shown_time(h, 0);
}

void stretch_rows(int32_t s) {
    NodeRef h = current_picture;
    int64_t top = (static_cast<int64_t>(row_hi(h)) + 1 - COORD_BIAS) * s;
    int64_t bottom = (static_cast<int64_t>(row_lo(h)) - COORD_BIAS) * s;
    if (top >= COORD_BIAS || bottom <= -COORD_BIAS) {
        report_too_big(S_HELP_PICTURE_TOO_BIG_ROWS);
        return;
    }
    // Without rows the bounds are only markers of emptiness; scaling them would wrap.
    if (s < 1 || first_row(h) == h) return;
    NodeRef r = first_row(h);
    while (r != h) {
        NodeRef above = row_up(r);
        NodeRef sorted = sorted_edges(r), fresh = new_edges(r);
        for (int32_t k = 1; k < s; ++k) {
            NodeRef q = new_row(copy_sorted_list(sorted), copy_new_list(fresh));
            link_row_above(q, r);
        }
        r = above;
    }
    set_row_lo(h, static_cast<int32_t>(bottom) + COORD_BIAS);
    set_row_hi(h, static_cast<int32_t>(top) - 1 + COORD_BIAS);
    set_cursor_row(h, h);
    set_cursor_pos(h, row_hi(h) + 1);
    set_shown_time(h, 0);
}

void stretch_columns(int32_t s) {
    NodeRef h = current_picture;
    int64_t right = (static_cast<int64_t>(col_hi(h)) - COORD_BIAS) * s;
    int64_t left = (static_cast<int64_t>(col_lo(h)) - COORD_BIAS) * s;
    if (right >= COORD_BIAS || left <= -COORD_BIAS) {
        report_too_big(S_HELP_PICTURE_TOO_BIG_COLUMNS);
        return;
    }
    if (col_lo(h) == COORD_BIAS && col_hi(h) == COORD_BIAS) return;
    // Bounds that enclose no column mark a picture without edges: nothing to scale.
    if (s < 1 || col_lo(h) > col_hi(h)) return;
    set_col_hi(h, static_cast<int32_t>(right) + COORD_BIAS);
    set_col_lo(h, static_cast<int32_t>(left) + COORD_BIAS);
    // Column m becomes s m: the code 8 (m + col_shift) + k becomes 8 (s m + 4096) + k.
    int32_t shift = col_shift(h);
    auto scaled = [&](int32_t e) {
        return 8 * (s * (code_column(e) - shift) + COORD_BIAS) + (e & 7);
    };
    for (NodeRef r = first_row(h); r != h; r = row_up(r)) {
        for (NodeRef p = sorted_edges(r); p != SENTINEL_REF; p = edge_next(p))
            set_edge_code(p, scaled(edge_code(p)));
        for (NodeRef p = new_edges(r); p > ROW_UNCHANGED; p = edge_next(p))
            set_edge_code(p, scaled(edge_code(p)));
    }
    set_col_shift(h, COORD_BIAS);
    set_shown_time(h, 0);
}

void negate_picture(NodeRef h) {
    for (NodeRef r = first_row(h); r != h; r = row_up(r)) {
        for (NodeRef p = new_edges(r); p > ROW_UNCHANGED; p = edge_next(p)) {
            int32_t e = edge_code(p);
            set_edge_code(p, e - 2 * (e & 7) + 8);
        }
        // Only the weight part changed, so the list is ascending again once every run of
        // one column is reversed.
        NodeRef tail = sorted_list_head(r);
        NodeRef p = sorted_edges(r);
        while (p != SENTINEL_REF) {
            int32_t col = code_column(edge_code(p));
            NodeRef run_end = p, rev = SENTINEL_REF;
            while (p != SENTINEL_REF && code_column(edge_code(p)) == col) {
                NodeRef next = edge_next(p);
                int32_t e = edge_code(p);
                set_edge_code(p, e - 2 * (e & 7) + 8);
                set_edge_next(p, rev);
                rev = p;
                p = next;
            }
            set_edge_next(tail, rev);
            tail = run_end;
        }
        set_edge_next(tail, SENTINEL_REF);
    }
    set_shown_time(h, 0);
}

void sort_row(NodeRef r) {
    NodeRef p = new_edges(r);
    if (p <= ROW_UNCHANGED) return;
    set_new_edges(r, 0);
    if (!sort_row_in_place(p)) {
        // A long row is sorted by inserting its edges into the list one by one.
        NodeRef rest = edge_next(p);
        set_edge_next(p, SENTINEL_REF);
        set_edge_next(SCRATCH_HEAD, p);
        while (rest > ROW_UNCHANGED) {
            NodeRef e = rest;
            rest = edge_next(e);
            uint16_t c = edge_code(e);
            NodeRef q = SCRATCH_HEAD;
            while (edge_code(edge_next(q)) < c) q = edge_next(q);
            set_edge_next(e, edge_next(q));
            set_edge_next(q, e);
        }
    }
    // A row sorted for the first time takes the new list as it stands.
    if (sorted_edges(r) == SENTINEL_REF)
        set_sorted_edges(r, edge_next(SCRATCH_HEAD));
    else
        merge_sorted_into_row(edge_next(SCRATCH_HEAD), r);
}

void cull_picture(int32_t lo, int32_t hi, int32_t w_out, int32_t w_in) {
    NodeRef h = current_picture;
    NodeRef lowest = NULL_REF, highest = NULL_REF;
    int32_t lowest_n = 0, highest_n = 0;
    int32_t min_code = SENTINEL_CODE, max_code = 0;
    int32_t n = row_lo(h);
    for (NodeRef r = first_row(h); r != h; r = row_up(r), ++n) {
        if (new_edges(r) > ROW_UNCHANGED) sort_row(r);
        NodeRef p = sorted_edges(r);
        if (p == SENTINEL_REF) continue;
        NodeRef tail = SCRATCH_HEAD;
        int32_t ww = 0;        // weight of the pixels right of column mm
        int32_t mm = 1000000;  // column of the edges being absorbed
        int32_t emitted = 0;   // output weight to the right of the last emitted edge
        for (;;) {
            // SENTINEL_REF closes the row whatever its code column.
            int32_t col = p == SENTINEL_REF ? INT32_MAX : code_column(edge_code(p));
            if (col > mm) {
                int32_t w = lo <= ww && ww <= hi ? w_in : w_out;
                if (w != emitted) {
                    tail = append_change(tail, mm, w - emitted);
                    emitted = w;
                }
                if (p == SENTINEL_REF) break;
            }
            mm = col;
            int32_t code = edge_code(p);
            ww += code_weight(code);
            NodeRef next = edge_next(p);
            give_word(p);
            p = next;
        }
        set_edge_next(tail, SENTINEL_REF);
        NodeRef first = edge_next(SCRATCH_HEAD);
        set_sorted_edges(r, first);
        if (first != SENTINEL_REF) {
            if (lowest == NULL_REF) {
                lowest = r;
                lowest_n = n;
            }
            highest = r;
            highest_n = n;
            if (edge_code(first) < min_code) min_code = edge_code(first);
            if (edge_code(tail) > max_code) max_code = edge_code(tail);
        }
    }
    if (lowest == NULL_REF) {
        release_rows(h);
        init_picture(h);
        return;
    }
    // The empty rows outside the rows that still carry edges go.
    for (NodeRef r = first_row(h); r != lowest;) {
        NodeRef next = row_up(r);
        give_word_list(new_edges(r));
        give_node(r, EDGE_ROW_SIZE);
        r = next;
    }
    for (NodeRef r = last_row(h); r != highest;) {
        NodeRef next = row_down(r);
        give_word_list(new_edges(r));
        give_node(r, EDGE_ROW_SIZE);
        r = next;
    }
    set_first_row(h, lowest);
    set_row_down(lowest, h);
    set_last_row(h, highest);
    set_row_up(highest, h);
    set_row_lo(h, lowest_n);
    set_row_hi(h, highest_n);
    set_cursor_pos(h, highest_n + 1);
    set_cursor_row(h, h);
    set_col_lo(h, code_column(min_code) - col_shift(h) + COORD_BIAS);
    set_col_hi(h, code_column(max_code) - col_shift(h) + COORD_BIAS);
    set_shown_time(h, 0);
}

void transpose_picture() {
    NodeRef h = current_picture;
    if (first_row(h) == h) {
        init_picture(h);
        return;
    }
    int32_t c = col_hi(h) - col_lo(h);
    if (c > MOVE_CAPACITY) capacity_overflow(S_CAP_MOVE_TABLE, MOVE_CAPACITY);
    if (c < 0) c = 0;
    for (int32_t k = 0; k <= c; ++k) move_table[k] = SENTINEL_REF;
    int32_t old_row_lo = row_lo(h), old_row_hi = row_hi(h), old_col_lo = col_lo(h);
    // Empty rows stand below the bottom and above the top, so that every boundary between
    // rows is seen as a pair.
    NodeRef below = new_row(SENTINEL_REF, 0);
    NodeRef upper = new_row(SENTINEL_REF, 0);
    NodeRef lower = last_row(h);
    set_row_down(first_row(h), below);
    set_row_down(below, h);
    int32_t base = col_shift(h) + old_col_lo - COORD_BIAS;
    int32_t b = 8 * (old_row_hi + 1) + WEIGHT_BIAS;
    for (;;) {
        if (new_edges(lower) > ROW_UNCHANGED) sort_row(lower);
        NodeRef pu = sorted_edges(upper);
        give_node(upper, EDGE_ROW_SIZE);
        NodeRef pl = sorted_edges(lower);
        int32_t d = 0;
        int32_t prev_x = 0;
        for (;;) {
            int32_t xu = code_column(edge_code(pu));
            int32_t xl = code_column(edge_code(pl));
            int32_t x = xu < xl ? xu : xl;
            if (d != 0) {
                int32_t sign = d > 0 ? 1 : -1;
                int32_t q = (sign * d - 1) / 3;
                for (int32_t col = prev_x; col < x; ++col) {
                    int32_t k = col - base;
                    // Edges outside the column bounds would be lost with the list heads.
                    if (k < 0 || k >= c) internal_confusion(S_WHERE_TRANSPOSE);
                    auto push = [&](int32_t s) {
                        NodeRef e = take_word();
                        set_edge_code(e, b + s);
                        set_edge_next(e, static_cast<NodeRef>(move_table[k]));
                        move_table[k] = e;
                    };
                    for (int32_t j = 0; j < q; ++j) push(3 * sign);
                    push(d - 3 * q * sign);
                }
            }
            // An upper edge in the last code column must still be taken before the
            // lower row's end, which has that column too.
            if (pu != SENTINEL_REF && (pl == SENTINEL_REF || xu < xl)) {
                d += code_weight(edge_code(pu));
                NodeRef next = edge_next(pu);
                give_word(pu);
                pu = next;
            } else if (pl == SENTINEL_REF) {
                break;
            } else {
                d -= code_weight(edge_code(pl));
                pl = edge_next(pl);
            }
            prev_x = x;
        }
        b -= 8;
        if (lower == below) {
            give_node(below, EDGE_ROW_SIZE);
            break;
        }
        upper = lower;
        lower = row_down(lower);
    }
    move_table[c] = 0;
    int32_t i = 0;
    while (move_table[i] == SENTINEL_REF) ++i;
    if (i == c) {
        init_picture(h);
        return;
    }
    int32_t j = c - 1;
    while (move_table[j] == SENTINEL_REF) --j;
    set_col_lo(h, old_row_lo);
    set_col_hi(h, old_row_hi + 1);
    set_col_shift(h, COORD_BIAS);
    set_row_lo(h, old_col_lo + i);
    set_row_hi(h, old_col_lo + j);
    set_first_row(h, h);
    set_last_row(h, h);
    for (int32_t k = i; k <= j; ++k) {
        NodeRef r = new_row(static_cast<NodeRef>(move_table[k]), 0);
        link_row_above(r, last_row(h));
    }
    set_cursor_pos(h, row_hi(h) + 1);
    set_cursor_row(h, h);
    set_shown_time(h, 0);
}

void merge_into_current(NodeRef h) {
    if (first_row(h) == h) return;
    NodeRef g = current_picture;
    if (first_row(g) == g || row_lo(h) < row_lo(g) || row_hi(h) > row_hi(g) ||
        col_lo(h) < col_lo(g) || col_hi(h) > col_hi(g))
        extend_picture(col_lo(h) - COORD_BIAS, col_hi(h) - COORD_BIAS, row_lo(h) - COORD_BIAS,
                       row_hi(h) - COORD_BIAS + 1);
    if (col_shift(h) != col_shift(g)) {
        shift_codes(h, 8 * (col_shift(g) - col_shift(h)));
        set_col_shift(h, col_shift(g));
    }
    NodeRef p = first_row(g);
    for (int32_t k = row_lo(h) - row_lo(g); k > 0; --k) p = row_up(p);
    for (NodeRef r = first_row(h); r != h; r = row_up(r), p = row_up(p)) {
        NodeRef fresh = new_edges(r);
        if (fresh > ROW_UNCHANGED) {
            NodeRef old = new_edges(p);
            if (old > ROW_UNCHANGED) {
                NodeRef last = fresh;
                while (edge_next(last) > ROW_UNCHANGED) last = edge_next(last);
                set_edge_next(last, old);
            }
            set_new_edges(p, fresh);
        }
        NodeRef sorted = sorted_edges(r);
        if (sorted != SENTINEL_REF) {
            if (new_edges(p) == ROW_UNCHANGED) set_new_edges(p, 0);
            merge_sorted_into_row(sorted, p);
        }
        set_sorted_edges(r, SENTINEL_REF);
        set_new_edges(r, 0);
    }
}

int32_t picture_total_weight(NodeRef h) {
    // Each edge contributes -(its biased column) times its change; the changes of a row
    // add up to zero, so the bias cancels. Summed modulo 2^32.
    uint32_t total = 0;
    auto add = [&](NodeRef p) {
        int32_t e = edge_code(p);
        total -= static_cast<uint32_t>(code_column(e) * code_weight(e));
    };
    for (NodeRef r = first_row(h); r != h; r = row_up(r)) {
        for (NodeRef p = sorted_edges(r); p != SENTINEL_REF; p = edge_next(p)) add(p);
        for (NodeRef p = new_edges(r); p > ROW_UNCHANGED; p = edge_next(p)) add(p);
    }
    return static_cast<int32_t>(total);
}

bool shift_picture(int32_t dx, int32_t dy) {
    NodeRef h = current_picture;
    if (dx <= -4096 || dx >= 4096 || dy <= -4096 || dy >= 4096) return false;
    if (col_lo(h) + dx <= 0 || col_hi(h) + dx >= 8192 || row_lo(h) + dy <= 0 ||
        row_hi(h) + dy >= 8191)
        return false;
    if (dx != 0) {
        // The codes stay as they are; only the shift that reads them changes, so it must
        // stay where a code can still be read with it.
        int32_t shift = col_shift(h) - dx;
        if (shift <= 0 || shift >= 8192) {
            renormalise_columns();
            shift = col_shift(h) - dx;
        }
        set_col_lo(h, col_lo(h) + dx);
        set_col_hi(h, col_hi(h) + dx);
        set_col_shift(h, shift);
        set_shown_time(h, 0);
    }
    if (dy != 0) {
        set_row_lo(h, row_lo(h) + dy);
        set_row_hi(h, row_hi(h) + dy);
        set_cursor_pos(h, cursor_pos(h) + dy);
        set_shown_time(h, 0);
    }
    return true;
}

void empty_picture(NodeRef h) {
    release_rows(h);
    init_picture(h);
}

void release_picture(NodeRef h) {
    release_rows(h);
    give_node(h, EDGE_HEADER_SIZE);
}

}  // namespace ql
