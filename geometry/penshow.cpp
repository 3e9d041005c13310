// The display of a pen: its polygon, vertex by vertex counterclockwise, in ordinary
// coordinates.
#include "core/print.h"
#include "geometry/octants.h"
#include "geometry/pens.h"
#include "pool_ids.h"

namespace ql {

void show_pen(NodeRef pen, StringId title, bool on_new_line) {
    put_trace_head(S_PEN_HEAD, title, on_new_line);
    put_newline();
    bool nothing_printed = true;
    // The same walk as the outline path: every vertex once, the duplicates at the ends
    // of the octants' rings passed over.
    for (int k = 1; k <= 8; ++k) {
        const uint8_t c = octant_code_of[k];
        const bool odd = k % 2 == 1;
        NodeRef w = pen_octant_first(pen, c);
        if (!odd) w = offset_back(w);
        for (int32_t m = pen_octant_count(pen, c); m >= 0; --m) {
            NodeRef ww = odd ? offset_next(w) : offset_back(w);
            if (offset_x(ww) != offset_x(w) || offset_y(ww) != offset_y(w)) {
                if (nothing_printed) {
                    nothing_printed = false;
                } else {
                    put_newline();
                    put_string(S_PATH_JOIN);
                }
                unskew_point(offset_x(ww), offset_y(ww), c);
                put_pair(skew_x, skew_y);
            }
            w = ww;
        }
    }
    if (nothing_printed) {
        NodeRef w = pen_octant_first(pen, 1);
        put_pair(offset_x(w) + offset_y(w), offset_y(w));
    }
    put_newline();
    put_string(S_PATH_JOIN);
    put_string(S_PATH_CYCLE);
    end_trace(true);
}

}  // namespace ql
