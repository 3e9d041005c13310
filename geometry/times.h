// Times on paths: the first time at which a path travels in a given direction, and the
// first pair of times at which two paths meet. A time is a Fixed16 whose integer part
// counts the cubic segments from the first knot and whose fraction is the parameter
// within the segment; -1.0 means that there is no such time.
#pragma once
#include <cstdint>

#include "core/nodestore.h"
#include "core/types.h"

namespace ql {

// --- the crossing search ---
// Per bisection level the search keeps LEVEL_WORDS entries on halving_stack
// (geometry/fill.h): the state of the level above (start difference in x and y,
// tolerance, where the two current pieces' packets are), then the packets of the left
// halves and those of the right halves. PACKET_WORDS entries hold the four packets of one
// half: x and y of the first cubic, then x and y of the second; a packet is the three
// differences of consecutive control points and the least and greatest partial sum.
constexpr int32_t PACKET_WORDS = 20;
constexpr int32_t LEVEL_WORDS = 45;
// The packets of the two whole cubics lie below this index; the levels start here.
constexpr int32_t CROSSING_STACK_BASE = PACKET_WORDS;
// Failed overlap tests allowed in one cubic_crossing before it settles for its best
// approximation.
constexpr int32_t CROSSING_PATIENCE = 5000;
// The running times reach this value after 17 halvings: the answer is then exact enough.
constexpr int32_t CROSSING_LEVEL_LIMIT = 2 * 65536;

// The pair of times found by path_crossing_times (or, inside the search, by
// cubic_crossing).
extern Fixed16 crossing_t, crossing_tt;
extern int32_t crossing_patience;
// 0 in the first pass of path_crossing_times, 3 in the second, which allows for the
// truncation in the halving of the differences.
extern int32_t tolerance_step;

// The first time at which path h heads in the direction (x, y): 0 for the direction
// (0, 0), -1.0 if the path never does. A direction that is passed while the path turns
// at a knot gives that knot's time.
Fixed16 direction_time(Fixed16 x, Fixed16 y, NodeRef h);

// The first pair of times at which paths h and hh meet, or (-1.0, -1.0), in crossing_t
// and crossing_tt: the earliest segment of h that meets hh, and within it the earliest
// segment of hh. A path of a single knot is first turned, in place, into one cubic
// whose four points coincide.
void path_crossing_times(NodeRef h, NodeRef hh);

// Simultaneous bisection of the cubics leaving knots p and pp (with the current
// tolerance_step). On success crossing_t and crossing_tt are 1.0 plus the times within
// the two cubics; both are 0 when the cubics do not meet.
void cubic_crossing(NodeRef p, NodeRef pp);

}  // namespace ql
