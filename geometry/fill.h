// Filling a contour: every run of an octant spec is digitised into the column advances
// of its boundary, one per pixel row (move_table), and those moves become the edges of
// current_picture.
//
// Digitising works in the skewed coordinates of the run's octant, where both coordinates
// never decrease along the run. The boundary is followed as a staircase of unit steps:
// a step "right" crosses a grid line x' = k (one more column in this row), a step "up"
// crosses a row middle y = k + 1/2 and starts the next row (whose entry begins at 1,
// since an upward step in skewed coordinates is a diagonal one). Which of two steps comes
// first is decided by bisecting the cubic until they separate.
#pragma once
#include <cstdint>

#include "core/nodestore.h"
#include "core/types.h"

namespace ql {

// Pending bisection sub-problems of the digitiser, HALVING_FRAME entries each; the
// intersection search borrows the same array for its own sub-problems.
constexpr int32_t HALVING_STACK_SIZE = 786;
constexpr int32_t HALVING_FRAME = 11;
extern int32_t halving_stack[HALVING_STACK_SIZE];

// Where a run begins or ends, in pixels: (m, n) is the lattice point the end is rounded
// to in the octant's unskewed coordinates, and d (0 or 1) says whether the first move
// of the row is already taken by the rounding.
struct RunEnd {
    int32_t m;
    int32_t n;
    int32_t d;
};

// Rounds the end (x, y), in the skewed coordinates of current_octant, to the grid; points
// exactly on a grid line fall on the side chosen by the octant's tie-break offsets.
RunEnd round_run_end(Fixed16 x, Fixed16 y);

// Appends to move_table (from entry move_top on) the moves of the monotone cubic with
// the given control points in skewed coordinates. xi and eta (0 or 1) move the grid lines
// x' = k and y = k by one unit of 1/65536, so that points exactly on a line fall to the
// side the octant wants.
void make_discrete_moves(Fixed16 x0, Fixed16 x1, Fixed16 x2, Fixed16 x3, Fixed16 y0, Fixed16 y1,
                         Fixed16 y2, Fixed16 y3, int32_t xi, int32_t eta);

// Evens out single-row jags in move_table[b..t] (at most one unit moves between two
// neighbouring rows); the total of the entries stays the same.
void smooth_discrete_moves(int32_t b, int32_t t);

// Fills the octant spec h into current_picture with current_weight, then releases the
// spec's knots.
void fill_octant_spec(NodeRef h);

}  // namespace ql
