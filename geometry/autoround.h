// Autorounding of contours to the pixel grid.
#pragma once
#include <cstdint>

namespace ql {

constexpr uint32_t ROUNDING_TABLE_SIZE = 300;

// Highest number of rounding-table entries in use so far (for the usage report).
extern int32_t rounding_high;

// Move the points of horizontal and vertical tangency (after the quadrant split) and of
// diagonal tangency (after the octant split) of current_spec onto the grid.
void round_axis_points();
void round_diagonal_points();

}  // namespace ql
