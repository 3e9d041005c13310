// Octant specs: a cyclic path cut into pieces that each stay inside one octant of the
// compass, every piece rewritten in the skewed coordinates of its octant, where both
// coordinates never decrease along it. Filling, the pen envelope and the turning number
// all start from such a spec.
//
// An octant spec reuses the knots of the path. Inside a run of one octant, out_kind holds
// the run's octant code and in_kind the number (1..255, wrapping to 1) of the source
// segment the piece came from. A run ends at a knot with out_kind 0 whose word 5 holds
// the run's code and word 6 the transition kind; the next run starts at a knot at the
// same place with in_kind 0 whose word 3 holds the new run's code and word 4 the same
// transition kind.
#pragma once
#include <cstdint>

#include "core/nodestore.h"
#include "core/types.h"
#include "geometry/paths.h"

namespace ql {

// An octant code is 1 plus these flags: the transformation that brings a direction of
// that octant into the first octant (0 <= dy <= dx).
constexpr uint8_t NEG_X = 1;
constexpr uint8_t NEG_Y = 2;
constexpr uint8_t SWAP_XY = 4;

constexpr uint8_t AXIS_TRANSITION = 0;
constexpr uint8_t DIAGONAL_TRANSITION = 1;

// The Frac28 sine of one degree: turns closer to straight back than this are decided
// by reverse_turns.
constexpr int32_t SIN_ONE_DEGREE = 4684844;

// octant_code_of[k]: the code of the k-th octant counterclockwise from 0 degrees
// (k = 1..8); octant_rank_of[c] is the inverse (entry 0 unused).
extern const uint8_t octant_code_of[9];
extern const uint8_t octant_rank_of[9];
// Tie-break offsets in 1/65536 pixel, by code 1..8 (entry 0 unused): they only decide
// on which side a coordinate exactly on a grid line falls.
extern const int8_t corr_x[9];
extern const int8_t corr_y[9];
extern const int8_t corr_xy[9];
extern const int8_t corr_z[9];

// --- octant spec state ---
extern NodeRef current_spec;
extern int32_t turning_count;
// Set by the drawing commands before make_octant_spec: how a turn of exactly 180
// degrees (or one of no change of octant) is counted.
extern bool reverse_turns;
// The largest coordinate magnitude allowed in a spec, less the caller's safety margin.
extern int32_t spec_limit;
// Results of skew_point and unskew_point.
extern int32_t skew_x, skew_y;

// The spec's run-boundary words.
inline uint8_t run_end_code(NodeRef p) {
    return static_cast<uint8_t>(knot_field(p, 5));
}
inline uint8_t run_end_transition(NodeRef p) {
    return static_cast<uint8_t>(knot_field(p, 6));
}
inline uint8_t run_start_code(NodeRef p) {
    return static_cast<uint8_t>(knot_field(p, 3));
}
inline uint8_t run_start_transition(NodeRef p) {
    return static_cast<uint8_t>(knot_field(p, 4));
}

void skew_point(int32_t x, int32_t y, uint8_t code);
void unskew_point(int32_t x, int32_t y, uint8_t code);

// Cuts the cyclic path (whose controls are explicit) into an octant spec; the path's
// knots become the spec. Returns current_spec and sets turning_count.
NodeRef make_octant_spec(NodeRef path, Fixed16 safety, int32_t trace);

// The first t in [0, 1] (a Frac28) where a(1-t)^2 + 2b(1-t)t + ct^2 becomes negative,
// or 2^28 + 1 when it never does.
Frac28 first_crossing(int32_t a, int32_t b, int32_t c);
// Splits the cubic from p to next(p) at time t, inserting a new knot; (xq, yq) stands
// for next(p)'s point (it may be in another octant's coordinates).
void split_cubic_at(NodeRef p, Frac28 t, Fixed16 xq, Fixed16 yq);
// Removes the cubic from p to next(p), which has collapsed to a point.
void drop_cubic(NodeRef p);
// Inserts a run end after p, in the octant of `code`, and makes next(p) a run start.
void insert_octant_boundary(NodeRef p, uint8_t code);

// The pool string that names the octant of `code` (1..8).
StringId octant_name(uint8_t code);
void show_octant_spec(StringId title);
// Prints where the spec turns strangely, then starts the error with `message`; the
// caller sets the help and reports the error.
void report_strange_path(StringId message);

}  // namespace ql
