// Autorounding: before a contour is digitised, the points where its tangent is vertical
// or horizontal (and, at the higher setting, diagonal) are moved onto the pixel grid, so
// that the extremes of a shape do not depend on where it happens to lie between grid
// lines. The drawing pen is taken into account: the grid position is chosen for the
// point plus the pen's extreme offset on that side, or for the middle of both extremes
// when a path is drawn along and back. Everything between two such points moves
// linearly with them, so the contour keeps its shape.
#pragma once
#include <cstdint>

#include "core/nodestore.h"
#include "core/types.h"

namespace ql {

// Rounding points one pass may record; the tables have one entry more for the copy of
// entry 0 that closes the cycle.
constexpr int32_t MAX_ROUNDINGS = 300;
// The largest distance (in 1/65536 pixel) of a control point from its knot for which the
// tangent still counts as exactly vertical, horizontal or diagonal.
constexpr int32_t TANGENT_TOLERANCE = 655;

// --- autorounding state ---
// Entry k records the knot rounding_knot[k] with the coordinate it had
// (rounding_before[k]) and the one it is to get (rounding_after[k]), in the order of the
// knots along the spec. An entry whose after equals its before stays where it is and
// anchors the interpolation of its neighbours.
extern int32_t rounding_before[MAX_ROUNDINGS + 1];
extern int32_t rounding_after[MAX_ROUNDINGS + 1];
extern NodeRef rounding_knot[MAX_ROUNDINGS + 1];
extern int32_t rounding_count;
// Highest number of entries in use so far (for the usage report).
extern int32_t rounding_high;
// The grid spacing: |grain|, or one pixel when grain is 0. Set by round_axis_points.
extern Fixed16 rounding_grain;

// Both act on current_spec in place and read current_pen, draw_mode and spec_limit.
// round_axis_points runs after the spec has been cut into quadrants (rounding x, then
// y); round_diagonal_points after it has been cut into octants, always after
// round_axis_points.
void round_axis_points();
void round_diagonal_points();

// The grid value nearest to b, for a point whose pen reaches o beyond it: the result a
// puts a + o on a multiple of rounding_grain; exact halves go up.
Fixed16 rounded_value(Fixed16 b, Fixed16 o);
// The offset that puts the middle of a doubled path drawn with a pen of extremes u and v
// on the grid.
Fixed16 rounding_middle(Fixed16 u, Fixed16 v);
// Appends an entry; more than MAX_ROUNDINGS in one pass is a capacity overflow.
void record_rounding(Fixed16 b, Fixed16 a, NodeRef p);
// Undoes the rounding of neighbouring entries (taken round the cycle) whose afters
// would run against their befores or stretch more than twice as far.
void keep_rounding_monotone();

}  // namespace ql
