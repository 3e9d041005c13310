// Paths: circular lists of knots, and the choice of the control points of every segment
// from the tensions, curls and directions given at the knots.
#pragma once
#include <cstdint>

#include "core/nodestore.h"
#include "core/types.h"

namespace ql {

enum SideKind : uint8_t {
    SIDE_END = 0,
    SIDE_CONTROLS,
    SIDE_DIRECTION,
    SIDE_CURL,
    SIDE_FREE,
    SIDE_CYCLE_START,
};

constexpr int32_t KNOT_SIZE = 7;
constexpr int32_t MAX_PATH_RUN = 300;

// Word 0: next knot (bytes 0-1), out_kind (byte 2), in_kind (byte 3); words 1..6: x, y,
// in_x, in_y, out_x, out_y.
inline NodeRef knot_next(NodeRef p) {
    return node_word(p).lo_half();
}
inline void set_knot_next(NodeRef p, NodeRef q) {
    node_word(p).set_lo_half(q);
}
inline uint8_t out_kind(NodeRef p) {
    return node_word(p).subtag_byte();
}
inline void set_out_kind(NodeRef p, uint8_t k) {
    node_word(p).set_subtag_byte(k);
}
inline uint8_t in_kind(NodeRef p) {
    return node_word(p).tag_byte();
}
inline void set_in_kind(NodeRef p, uint8_t k) {
    node_word(p).set_tag_byte(k);
}
inline int32_t knot_field(NodeRef p, int w) {
    return node_word(static_cast<NodeRef>(p + w)).whole();
}
inline void set_knot_field(NodeRef p, int w, int32_t v) {
    node_word(static_cast<NodeRef>(p + w)).set_whole(v);
}
inline Fixed16 knot_x(NodeRef p) {
    return knot_field(p, 1);
}
inline Fixed16 knot_y(NodeRef p) {
    return knot_field(p, 2);
}
inline int32_t knot_in_x(NodeRef p) {
    return knot_field(p, 3);
}
inline int32_t knot_in_y(NodeRef p) {
    return knot_field(p, 4);
}
inline int32_t knot_out_x(NodeRef p) {
    return knot_field(p, 5);
}
inline int32_t knot_out_y(NodeRef p) {
    return knot_field(p, 6);
}
inline void set_knot_x(NodeRef p, Fixed16 v) {
    set_knot_field(p, 1, v);
}
inline void set_knot_y(NodeRef p, Fixed16 v) {
    set_knot_field(p, 2, v);
}
inline void set_knot_in_x(NodeRef p, int32_t v) {
    set_knot_field(p, 3, v);
}
inline void set_knot_in_y(NodeRef p, int32_t v) {
    set_knot_field(p, 4, v);
}
inline void set_knot_out_x(NodeRef p, int32_t v) {
    set_knot_field(p, 5, v);
}
inline void set_knot_out_y(NodeRef p, int32_t v) {
    set_knot_field(p, 6, v);
}

// A path is cyclic exactly when its first knot's incoming side is not an end.
inline bool is_cyclic_path(NodeRef p) {
    return in_kind(p) != SIDE_END;
}

void choose_controls(NodeRef path);
NodeRef clone_knot(NodeRef p);
// A one-knot cycle at (x, y) whose controls lie on the knot, with the given side kind.
NodeRef point_knot_of_kind(Fixed16 x, Fixed16 y, uint8_t kind);
NodeRef clone_path(NodeRef p);
NodeRef reversed_path(NodeRef p);
void release_path(NodeRef p);
void show_path(NodeRef path, StringId title, bool on_new_line);

// The steps of the choice, exposed for tests.
void solve_turning_angles(NodeRef p, NodeRef q, int32_t n);
Frac28 end_curl_factor(Fixed16 gamma, Fixed16 ta, Fixed16 tb);
void place_controls(NodeRef p, NodeRef q, int32_t k);
extern Frac28 sin_out, cos_out, sin_in, cos_in;
extern NodeRef reversed_tail;
extern int32_t chord_dx[MAX_PATH_RUN + 1], chord_dy[MAX_PATH_RUN + 1];

}  // namespace ql
