// The display of a path in the transcript, as the handle-watching trace shows it.
#include "core/arith.h"
#include "core/print.h"
#include "geometry/paths.h"
#include "pool_ids.h"

namespace ql {

namespace {

// A direction is shown as the vector of length 4096 that points along it.
void put_direction(Angle20 a) {
    // sin_cos leaves its results in the shared unit_cos and unit_sin, so both are printed before
    // any other call can overwrite them.
    sin_cos(a);
    put_char('{');
    put_fixed(unit_cos);
    put_char(',');
    put_fixed(unit_sin);
    put_char('}');
}

void put_curl(Fixed16 c) {
    put_string(S_PATH_CURL);
    put_fixed(c);
    put_char('}');
}

}  // namespace

// Walks the knots from h, printing each point and its outgoing side, then the join to the next
// knot with that knot's incoming direction or curl. The walk stops on returning to h.
void show_path(NodeRef h, StringId title, bool on_new_line) {
    put_trace_head(S_PATH_HEAD, title, on_new_line);
    put_newline();
    NodeRef p = h;
    do {
        NodeRef q = knot_next(p);
        put_pair(knot_x(p), knot_y(p));
        switch (out_kind(p)) {
            // An end side is allowed only on the last knot of an open path: its successor must be
            // h and h's incoming side must be an end. Otherwise the path is reported malformed and
            // the trace closes early.
            case SIDE_END:
                if (in_kind(p) == SIDE_FREE) put_string(S_PATH_OPEN_MARKER);
                if (q != h || in_kind(q) != SIDE_END) {
                    put_string(S_PATH_MALFORMED);
                    end_trace(true);
                    return;
                }
                break;
            case SIDE_CONTROLS:
                put_string(S_PATH_CONTROLS);
                put_pair(knot_out_x(p), knot_out_y(p));
                put_string(S_PATH_CONJUNCTION);
                // A controls side expects the next knot's incoming side to hold controls as well;
                // if it does not, a marker is printed in place of the missing point.
                if (in_kind(q) != SIDE_CONTROLS)
                    put_string(S_PATH_MISSING_POINT);
                else
                    put_pair(knot_in_x(q), knot_in_y(q));
                break;
            case SIDE_FREE:
            case SIDE_CURL:
            case SIDE_DIRECTION:
                // For these sides out_x holds the direction or curl, and out_y holds the tension.
                if (out_kind(p) == SIDE_FREE) {
                    if (in_kind(p) != SIDE_CONTROLS && in_kind(p) != SIDE_FREE)
                        put_string(S_PATH_OPEN_MARKER);
                } else {
                    if (in_kind(p) == SIDE_FREE) put_string(S_PATH_OPEN_MARKER);
                    if (out_kind(p) == SIDE_CURL)
                        put_curl(knot_out_x(p));
                    else
                        put_direction(knot_out_x(p));
                }
                if (in_kind(q) <= SIDE_CONTROLS) {
                    put_string(S_PATH_NO_CONTROLS);
                } else if (knot_out_y(p) != FIXED_ONE || knot_in_y(q) != FIXED_ONE) {
                    put_string(S_PATH_TENSION);
                    if (knot_out_y(p) < 0) put_string(S_PATH_AT_LEAST);
                    put_fixed(static_cast<Fixed16>(magnitude(knot_out_y(p))));
                    if (knot_in_y(q) != knot_out_y(p)) {
                        put_string(S_PATH_CONJUNCTION);
                        if (knot_in_y(q) < 0) put_string(S_PATH_AT_LEAST);
                        put_fixed(static_cast<Fixed16>(magnitude(knot_in_y(q))));
                    }
                }
                break;
            default:
                put_string(S_PATH_BAD_SIDE);
                break;
        }
        p = q;
        // No join is printed after the last knot of an open path.
        if (p != h || in_kind(h) != SIDE_END) {
            put_newline();
            put_string(S_PATH_JOIN);
            if (in_kind(p) == SIDE_DIRECTION)
                put_direction(knot_in_x(p));
            else if (in_kind(p) == SIDE_CURL)
                put_curl(knot_in_x(p));
        }
    } while (p != h);
    if (in_kind(h) != SIDE_END) put_string(S_PATH_CYCLE);
    end_trace(true);
}

}  // namespace ql
