// Paths for tests: a ring of knots through given points, every side of the same kind
// (free or curl) with curls and tensions of 1, ready for choose_controls.
#pragma once
#include <cstdint>
#include <vector>

#include "core/nodestore.h"
#include "core/alloc.h"
#include "geometry/paths.h"

namespace ql::test {

// Points are pairs or two-member structs of Fixed16 coordinates.
template <typename Point>
NodeRef ring_of_knots(const std::vector<Point>& pts, uint8_t kind) {
    constexpr int32_t one = 65536;
    NodeRef first = NULL_REF, last = NULL_REF;
    for (const Point& p : pts) {
        auto [x, y] = p;
        NodeRef k = take_node(KNOT_SIZE);
        set_knot_x(k, x);
        set_knot_y(k, y);
        set_in_kind(k, kind);
        set_out_kind(k, kind);
        set_knot_in_x(k, one);
        set_knot_out_x(k, one);
        set_knot_in_y(k, one);
        set_knot_out_y(k, one);
        if (first == NULL_REF)
            first = k;
        else
            set_knot_next(last, k);
        last = k;
    }
    set_knot_next(last, first);
    return first;
}

}  // namespace ql::test
