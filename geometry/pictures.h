// Pictures: weighted pixel sets held as edge structures. For every pixel row there is a
// list of the columns at which the weight changes, each with the amount of the change;
// the weights themselves are found by summing the changes from left to right.
//
// A picture is the NodeRef of its header (EDGE_HEADER_SIZE words). The rows form a
// doubly linked ring through the header, one EdgeRow node (EDGE_ROW_SIZE words) for
// every row from row_lo to row_hi, empty rows included. Row and column numbers are
// stored with COORD_BIAS added so that they fit 16-bit halves.
//
//   header word 0: first_row (link half: the bottom row, the header when there is none)
//                  last_row (info half: the top row)
//          word 1: row_hi (link), row_lo (info)         biased row bounds
//          word 2: col_hi (link), col_lo (info)         biased columns that may carry edges
//          word 3: shown_window (link), col_shift (info)
//          word 4: shown_time (whole)
//          word 5: cursor_row (link), cursor_pos (info: biased row it stands for)
//   row    word 0: up (link: the row above, or the header), down (info)
//          word 1: sorted_edges (link), new_edges (info)
//   edge   one word: next edge (link), code (info) = 8 (column + col_shift) + weight code
//
// In the ring the header's up is the bottom row and its down the top row, so walking
// from any row reaches the header just past either end.
#pragma once
#include <cstdint>

#include "core/alloc.h"
#include "core/nodestore.h"
#include "core/types.h"

namespace ql {

constexpr int32_t EDGE_HEADER_SIZE = 6;
constexpr int32_t EDGE_ROW_SIZE = 2;
constexpr int32_t COORD_BIAS = 4096;
// Added to a weight change (-3..3) to form the weight code (1..7) of an edge.
constexpr int32_t WEIGHT_BIAS = 4;
// A new_edges field (or the last link of a new_edges list): nothing new, and the row has
// not changed since the picture was last shown on the screen.
constexpr NodeRef ROW_UNCHANGED = 1;
// The code of SENTINEL_REF, which ends every sorted edge list: no real code exceeds it.
constexpr uint16_t SENTINEL_CODE = 65535;
// Entries 0..MOVE_CAPACITY of move_table.
constexpr int32_t MOVE_CAPACITY = 5000;

// --- picture state ---
// The picture that the filling and editing routines work on, and the weight of the
// edges being added to it (set by the caller before each use).
extern NodeRef current_picture;
extern int32_t current_weight;
// Per pixel row, the advance of a boundary being digitised; transposing borrows it as
// an array of list heads. move_top is the last entry in use.
extern int32_t move_table[MOVE_CAPACITY + 1];
extern int32_t move_top;
// The octant code of the run whose moves are in move_table.
extern uint8_t current_octant;
// Edge tracing: the column of the vertical run being traced (-4096 before the first
// edge), the row where the outline now stands, and the row of the last corner printed.
extern int32_t trace_column;
extern int32_t trace_last_row;
extern int32_t trace_corner_row;

// --- header fields ---
inline NodeRef first_row(NodeRef h) {
    return node_word(h).lo_half();
}
inline void set_first_row(NodeRef h, NodeRef r) {
    node_word(h).set_lo_half(r);
}
inline NodeRef last_row(NodeRef h) {
    return node_word(h).hi_half();
}
inline void set_last_row(NodeRef h, NodeRef r) {
    node_word(h).set_hi_half(r);
}
inline uint16_t row_lo(NodeRef h) {
    return node_word(static_cast<NodeRef>(h + 1)).hi_half();
}
inline void set_row_lo(NodeRef h, int32_t v) {
    node_word(static_cast<NodeRef>(h + 1)).set_hi_half(static_cast<uint16_t>(v));
}
inline uint16_t row_hi(NodeRef h) {
    return node_word(static_cast<NodeRef>(h + 1)).lo_half();
}
inline void set_row_hi(NodeRef h, int32_t v) {
    node_word(static_cast<NodeRef>(h + 1)).set_lo_half(static_cast<uint16_t>(v));
}
inline uint16_t col_lo(NodeRef h) {
    return node_word(static_cast<NodeRef>(h + 2)).hi_half();
}
inline void set_col_lo(NodeRef h, int32_t v) {
    node_word(static_cast<NodeRef>(h + 2)).set_hi_half(static_cast<uint16_t>(v));
}
inline uint16_t col_hi(NodeRef h) {
    return node_word(static_cast<NodeRef>(h + 2)).lo_half();
}
inline void set_col_hi(NodeRef h, int32_t v) {
    node_word(static_cast<NodeRef>(h + 2)).set_lo_half(static_cast<uint16_t>(v));
}
inline uint16_t col_shift(NodeRef h) {
    return node_word(static_cast<NodeRef>(h + 3)).hi_half();
}
inline void set_col_shift(NodeRef h, int32_t v) {
    node_word(static_cast<NodeRef>(h + 3)).set_hi_half(static_cast<uint16_t>(v));
}
inline uint16_t shown_window(NodeRef h) {
    return node_word(static_cast<NodeRef>(h + 3)).lo_half();
}
inline void set_shown_window(NodeRef h, int32_t v) {
    node_word(static_cast<NodeRef>(h + 3)).set_lo_half(static_cast<uint16_t>(v));
}
inline int32_t shown_time(NodeRef h) {
    return node_word(static_cast<NodeRef>(h + 4)).whole();
}
inline void set_shown_time(NodeRef h, int32_t v) {
    node_word(static_cast<NodeRef>(h + 4)).set_whole(v);
}
inline NodeRef cursor_row(NodeRef h) {
    return node_word(static_cast<NodeRef>(h + 5)).lo_half();
}
inline void set_cursor_row(NodeRef h, NodeRef r) {
    node_word(static_cast<NodeRef>(h + 5)).set_lo_half(r);
}
inline uint16_t cursor_pos(NodeRef h) {
    return node_word(static_cast<NodeRef>(h + 5)).hi_half();
}
inline void set_cursor_pos(NodeRef h, int32_t v) {
    node_word(static_cast<NodeRef>(h + 5)).set_hi_half(static_cast<uint16_t>(v));
}

// --- row fields (the header answers row_up and row_down as well) ---
inline NodeRef row_up(NodeRef r) {
    return node_word(r).lo_half();
}
inline void set_row_up(NodeRef r, NodeRef q) {
    node_word(r).set_lo_half(q);
}
inline NodeRef row_down(NodeRef r) {
    return node_word(r).hi_half();
}
inline void set_row_down(NodeRef r, NodeRef q) {
    node_word(r).set_hi_half(q);
}
inline NodeRef sorted_edges(NodeRef r) {
    return node_word(static_cast<NodeRef>(r + 1)).lo_half();
}
inline void set_sorted_edges(NodeRef r, NodeRef e) {
    node_word(static_cast<NodeRef>(r + 1)).set_lo_half(e);
}
inline NodeRef new_edges(NodeRef r) {
    return node_word(static_cast<NodeRef>(r + 1)).hi_half();
}
inline void set_new_edges(NodeRef r, NodeRef e) {
    node_word(static_cast<NodeRef>(r + 1)).set_hi_half(e);
}

// --- edges ---
inline NodeRef edge_next(NodeRef e) {
    return node_word(e).lo_half();
}
inline void set_edge_next(NodeRef e, NodeRef f) {
    node_word(e).set_lo_half(f);
}
inline uint16_t edge_code(NodeRef e) {
    return node_word(e).hi_half();
}
inline void set_edge_code(NodeRef e, int32_t c) {
    node_word(e).set_hi_half(static_cast<uint16_t>(c));
}
// The weight change of an edge code (-3..3) and its biased column (column + col_shift).
inline int32_t code_weight(int32_t code) {
    return (code & 7) - WEIGHT_BIAS;
}
inline int32_t code_column(int32_t code) {
    return code >> 3;
}

// Gives SENTINEL_REF its code; done once, when the node store is set up.
void init_picture_nodes();

// --- building and editing (the routines without an argument act on current_picture) ---
void init_picture(NodeRef h);
// Subtracts 8 (col_shift - 4096) from every code and makes col_shift 4096.
void renormalise_columns();
// Makes the picture cover columns m_lo..m_hi and rows n_lo..n_hi - 1 (pixel numbers).
void extend_picture(int32_t m_lo, int32_t m_hi, int32_t n_lo, int32_t n_hi);
NodeRef copy_picture(NodeRef h);
// Row n becomes row -n-1; column m becomes column -m.
void flip_rows();
void flip_columns();
// Scale by a positive whole number; beyond 4095 pixels from the origin the picture stays
// as it is and an error is reported.
void stretch_rows(int32_t s);
void stretch_columns(int32_t s);
void negate_picture(NodeRef h);
// Moves current_picture by whole pixels. False, and nothing moves, when a bound would
// leave the range a picture can hold (or |dx| or |dy| is 4096 or more).
bool shift_picture(int32_t dx, int32_t dy);
// Gives back every row of h, leaving it the empty picture.
void empty_picture(NodeRef h);
// Moves the row's new edges into its sorted list.
void sort_row(NodeRef r);
// Pixels whose weight lies in [lo, hi] get w_in, the others w_out; then the bounds are
// drawn in to the rows and columns that still carry edges.
void cull_picture(int32_t lo, int32_t hi, int32_t w_out, int32_t w_in);
// The weight at (n, m) becomes the weight that was at (m, n).
void transpose_picture();
// Adds h's edges to current_picture; h keeps its rows, emptied.
void merge_into_current(NodeRef h);
// The sum of the weights of all pixels.
int32_t picture_total_weight(NodeRef h);
// The edges of a straight segment between two points, with weight current_weight.
void add_line_edges(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1);
// The edges of the moves in move_table for a run of octant current_octant from pixel
// (m0, n0) to (m1, n1) in that octant's coordinates.
void add_move_edges(int32_t m0, int32_t n0, int32_t m1, int32_t n1);
void release_picture(NodeRef h);

// --- diagnostics ---
void trace_edges_begin();
// Reports edge e, just added in row n, as part of the outline being traced.
void trace_edge(NodeRef e, int32_t n);
void trace_edges_end();
// Lists the rows and edges of current_picture, columns shifted by m_off, rows by n_off.
void show_picture(StringId title, bool fresh_line, int32_t m_off, int32_t n_off);

}  // namespace ql
