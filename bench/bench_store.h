// What the picture benchmarks share: the store they start from, the letters as paths
// and reading a picture out as pixel rows.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/outlines.h"
#include "core/alloc.h"
#include "core/driver.h"
#include "core/nodestore.h"
#include "eval/internals.h"
#include "geometry/octants.h"
#include "geometry/paths.h"
#include "geometry/pictures.h"

namespace ql {

// Keeps every outline a little off the pixel grid, as a real glyph is.
constexpr double OFFSET_X = 0.31, OFFSET_Y = 0.23;

inline std::vector<outlines::Outline> letters_at(double size) {
    std::vector<outlines::Outline> out;
    for (auto& [name, o] : outlines::bench_letters())
        out.push_back(outlines::placed(o, size, OFFSET_X, OFFSET_Y));
    return out;
}

inline Fixed16 to_fixed(double v) {
    return static_cast<Fixed16>(std::lround(v * 65536.0));
}

// An empty node store with the plain drawing rules: no rounding to the grid, no tracing.
inline void start_store() {
    run_options.no_xms = false;
    run_options.no_ems = false;
    detect_back_stores();
    init_paging_with_room(512);
    init_node_areas();
    init_picture_nodes();
    init_internals();
    iq_value[IQ_AUTO_ROUNDING] = 0;
    iq_value[IQ_SMOOTHING] = 0;
    iq_value[IQ_FILL_IN] = 0;
    iq_value[IQ_TRACE_EDGES] = 0;
    iq_value[IQ_TRACE_SPECS] = 0;
    reverse_turns = false;
}

// A cyclic path with explicit controls for one contour.
inline NodeRef path_of(const outlines::Contour& c) {
    std::vector<NodeRef> k;
    for (size_t i = 0; i < c.size(); ++i) k.push_back(take_node(KNOT_SIZE));
    for (size_t i = 0; i < c.size(); ++i) {
        NodeRef p = k[i], q = k[(i + 1) % c.size()];
        set_knot_next(p, q);
        set_out_kind(p, SIDE_CONTROLS);
        set_in_kind(q, SIDE_CONTROLS);
        set_knot_x(p, to_fixed(c[i].p.x));
        set_knot_y(p, to_fixed(c[i].p.y));
        set_knot_out_x(p, to_fixed(c[i].c1.x));
        set_knot_out_y(p, to_fixed(c[i].c1.y));
        set_knot_in_x(q, to_fixed(c[i].c2.x));
        set_knot_in_y(q, to_fixed(c[i].c2.y));
    }
    return k[0];
}

// Reads a picture out as pixel rows: for every row from the bottom, the runs of
// positive weight as (first column, column past the end) pairs, appended to `runs`
// after the row number and the number of runs. Returns the number of inked pixels.
inline int64_t read_rows(NodeRef h, std::vector<int32_t>& runs) {
    int64_t inked = 0;
    int32_t n = row_lo(h) - COORD_BIAS;
    int32_t shift = col_shift(h);
    for (NodeRef r = first_row(h); r != h; r = row_up(r), ++n) {
        if (new_edges(r) > ROW_UNCHANGED) sort_row(r);
        NodeRef e = sorted_edges(r);
        if (e == SENTINEL_REF) continue;
        size_t head = runs.size();
        runs.push_back(n);
        runs.push_back(0);
        int32_t w = 0, start = 0;
        while (e != SENTINEL_REF) {
            int32_t code = edge_code(e);
            int32_t col = code_column(code);
            // All edges of one column act together.
            int32_t before = w;
            do {
                w += code_weight(code);
                e = edge_next(e);
                code = edge_code(e);
            } while (e != SENTINEL_REF && code_column(code) == col);
            if (before <= 0 && w > 0) {
                start = col - shift;
            } else if (before > 0 && w <= 0) {
                runs.push_back(start);
                runs.push_back(col - shift);
                inked += col - shift - start;
                ++runs[head + 1];
            }
        }
    }
    return inked;
}

}  // namespace ql
