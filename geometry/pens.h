// Pens: convex polygons kept octant by octant, so that the vertex lying farthest out in
// any direction of motion is found by walking a short list.
//
//   header word 0: pen_many (link: 0 for a single point, 1 otherwise), pen_refs (info:
//                  the references beyond the first, 0 when the pen is made)
//          words 1..8: one octant head per octant code k at word k (link: the octant's
//                  first offset, info: its count n; the octant's ring holds n + 2 offsets)
//          word 9: pen_reach, the largest |x| or |y| of any vertex
//   offset word 0: next offset (link), back (info: the previous offset)
//          words 1, 2: x and y of the vertex in the skewed coordinates of the octant
//
// In every octant, walking forward from the first offset visits the vertices in the
// order in which the pen's edge slopes rise in that octant's skewed coordinates: from
// the vertex where the edge direction enters the octant to the one where it leaves. The
// first edge of a ring is always horizontal and its last edge vertical (in skewed
// coordinates), duplicating a vertex where the polygon has no such edge.
#pragma once
#include <cstdint>

#include "core/nodestore.h"
#include "core/types.h"

namespace ql {

constexpr int32_t PEN_HEADER_SIZE = 10;
constexpr int32_t PEN_OFFSET_SIZE = 3;
// The offset of the null pen in every octant: the static words 0..2, all zero, whose
// links lead back to themselves.
constexpr NodeRef NULL_COORDS = 0;
// The capacity of one octant's ring of a pen.
constexpr int32_t MAX_PEN_OFFSETS = 255;

// --- header ---
inline uint16_t pen_many(NodeRef p) {
    return node_word(p).lo_half();
}
inline uint16_t pen_refs(NodeRef p) {
    return node_word(p).hi_half();
}
inline void set_pen_refs(NodeRef p, uint16_t r) {
    node_word(p).set_hi_half(r);
}
inline Fixed16 pen_reach(NodeRef p) {
    return node_word(static_cast<NodeRef>(p + 9)).whole();
}
// The first offset and the count of the octant of `code` (1..8).
inline NodeRef pen_octant_first(NodeRef p, uint8_t code) {
    return node_word(static_cast<NodeRef>(p + code)).lo_half();
}
inline int32_t pen_octant_count(NodeRef p, uint8_t code) {
    return node_word(static_cast<NodeRef>(p + code)).hi_half();
}

// --- offsets ---
inline NodeRef offset_next(NodeRef w) {
    return node_word(w).lo_half();
}
inline NodeRef offset_back(NodeRef w) {
    return node_word(w).hi_half();
}
inline Fixed16 offset_x(NodeRef w) {
    return node_word(static_cast<NodeRef>(w + 1)).whole();
}
inline Fixed16 offset_y(NodeRef w) {
    return node_word(static_cast<NodeRef>(w + 2)).whole();
}
// The last offset of an octant's ring: the one before its first.
inline NodeRef pen_octant_last(NodeRef p, uint8_t code) {
    return offset_back(pen_octant_first(p, code));
}

// --- making pens ---
// A pen from the vertices of the cyclic path h, which must be a convex polygon turning
// counterclockwise once (a single knot makes a pen of one point). The knots are read,
// not consumed; their out_kind is overwritten. A bad path is reported and gives NULL_PEN.
NodeRef make_polygon_pen(NodeRef h);
// A chain of knots closed into a cycle whose vertices, on the half-pixel grid, come
// close to the ellipse with axes `major` and `minor` (whole widths) turned by `angle`;
// only next, x and y of the knots are meaningful. The caller makes the pen from it.
NodeRef make_elliptic_pen(Fixed16 major, Fixed16 minor, Angle20 angle);
// The accumulator's pending pen (a knot list) becomes a pen; the knots are consumed.
void make_pen_from_pending();
// A one-knot path piece at (x, y) whose controls are the point itself.
NodeRef make_point_knot(Fixed16 x, Fixed16 y);
// A new offset with w's coordinates, linked right after w.
void duplicate_offset(NodeRef w);

// --- reading pens ---
// The pen's polygon as a new cyclic path, counterclockwise.
NodeRef pen_outline_path(NodeRef pen);
// The vertex of the pen farthest out in direction (x, y), as an ordinary point in
// skew_x, skew_y; (0, 0) for the direction (0, 0).
void pen_offset_toward(Fixed16 x, Fixed16 y, NodeRef pen);

// --- releasing ---
// Frees the pen's offsets and header; nothing for NULL_PEN.
void release_pen(NodeRef pen);
// Gives back one reference to a pen value: the pen goes when it was the last one.
void drop_pen_reference(NodeRef pen);

// --- diagnostics ---
void show_pen(NodeRef pen, StringId title, bool on_new_line);

// --- the envelope of a pen moved along a contour ---
// Fills the envelope of current_pen moved along the octant spec into current_picture
// with current_weight, then releases the spec's knots.
void fill_pen_envelope(NodeRef spec);
// Gives every cubic of the run starting at run_start (out_kind) the index of the
// offset of octant head `head` that lies farthest out for its direction, splitting
// cubics where that offset changes; cubics that have shrunk to a point are removed.
void assign_offsets(NodeRef run_start, NodeRef head);
// Splits the cubic from p at time t like split_cubic_at, keeping the new knot within
// the box of the cubic's ends.
void split_for_offset(NodeRef p, Frac28 t);

// Per pixel row of an envelope run, the outermost column reached so far.
extern int32_t envelope_moves[];

}  // namespace ql
