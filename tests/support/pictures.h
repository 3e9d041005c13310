// Small pictures for tests: weights given pixel by pixel, drawn as the sides of each
// pixel's square into a fresh picture.
#pragma once
#include <algorithm>
#include <map>
#include <utility>

#include "core/alloc.h"
#include "geometry/pictures.h"

namespace ql::test {

// Pixel (column, row) to weight.
using Weights = std::map<std::pair<int, int>, int>;

inline NodeRef new_picture() {
    NodeRef h = take_node(EDGE_HEADER_SIZE);
    init_picture(h);
    return h;
}

// Adds pixel (c, n) with weight w to current_picture as the four sides of its square,
// drawn counterclockwise (only the two vertical sides make edges).
inline void add_pixel(int c, int n, int w) {
    constexpr Fixed16 ONE = 65536;
    int32_t saved = current_weight;
    while (w != 0) {
        int piece = std::clamp(w, -3, 3);
        current_weight = piece;
        add_line_edges((c + 1) * ONE, n * ONE, (c + 1) * ONE, (n + 1) * ONE);
        add_line_edges((c + 1) * ONE, (n + 1) * ONE, c * ONE, (n + 1) * ONE);
        add_line_edges(c * ONE, (n + 1) * ONE, c * ONE, n * ONE);
        add_line_edges(c * ONE, n * ONE, (c + 1) * ONE, n * ONE);
        w -= piece;
    }
    current_weight = saved;
}

// A fresh picture holding w; it is also current_picture.
inline NodeRef make_picture(const Weights& w) {
    NodeRef h = new_picture();
    current_picture = h;
    for (auto& [at, weight] : w) add_pixel(at.first, at.second, weight);
    return h;
}

}  // namespace ql::test
