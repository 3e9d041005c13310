// The displays of an octant spec: the traced contour, and the short summary that goes
// with the errors about contours that turn the wrong way.
#include "core/errors.h"
#include "core/print.h"
#include "geometry/octants.h"
#include "pool_ids.h"

namespace ql {

namespace {

// The names by octant code 1..8.
const StringId octant_names[9] = {S_EMPTY,         S_OCTANT_NAME_1, S_OCTANT_NAME_2,
                                  S_OCTANT_NAME_3, S_OCTANT_NAME_4, S_OCTANT_NAME_5,
                                  S_OCTANT_NAME_6, S_OCTANT_NAME_7, S_OCTANT_NAME_8};

// A point or control of a run, shown in ordinary coordinates.
void put_unskewed(int32_t x, int32_t y, uint8_t code) {
    unskew_point(x, y, code);
    put_pair(skew_x, skew_y);
}

// The octants entered at one place: `count` run starts in a row from `first`. When the
// direction passes through whole octants on the way, they are listed in parentheses
// before the one it settles in.
void put_octants_entered(NodeRef first, int count) {
    NodeRef p = first;
    if (count > 1) {
        put_string(S_OCTANT_TURNS_THROUGH);
        for (int k = 1; k < count; ++k) {
            put_char(' ');
            put_string(octant_name(run_start_code(p)));
            p = knot_next(p);
        }
        put_char(')');
    }
    put_char(' ');
    put_string(octant_name(run_start_code(p)));
}

}  // namespace

StringId octant_name(uint8_t code) {
    if (code < 1 || code > 8) internal_confusion(S_WHERE_OCTANT_CODE);
    return octant_names[code];
}

void show_octant_spec(StringId title) {
    put_trace_head(S_OCTANT_HEAD, title, true);
    put_newline();
    NodeRef p = current_spec;
    uint8_t code = run_start_code(p);
    put_unskewed(knot_x(p), knot_y(p), code);
    put_string(S_OCTANT_STARTS);
    put_string(octant_name(code));
    put_char('\'');
    for (;;) {
        NodeRef q = knot_next(p);
        if (out_kind(p) != 0) {
            // A cubic of the run; its end is written in the run's coordinates too,
            // whether it is an inner knot or the run's end.
            put_newline();
            put_string(S_OCTANT_CONTROLS);
            put_unskewed(knot_out_x(p), knot_out_y(p), code);
            put_string(S_OCTANT_AND);
            put_unskewed(knot_in_x(q), knot_in_y(q), code);
            put_string(S_OCTANT_JOIN);
            put_unskewed(knot_x(q), knot_y(q), code);
            put_string(S_OCTANT_SEGMENT);
            put_int(in_kind(q) - 1);
        } else {
            if (q == current_spec) break;
            code = run_start_code(q);
            put_newline();
            put_string(S_OCTANT_ENTERS);
            put_string(octant_name(code));
        }
        p = q;
    }
    put_newline();
    put_string(S_OCTANT_CYCLE);
    end_trace(true);
}

void report_strange_path(StringId message) {
    put_fresh_string('>');
    // The walk starts with the first piece of the lowest-numbered segment: a knot with
    // that number whose preceding cubic belongs to another segment.
    uint8_t lowest = 0, last = 0;
    NodeRef p = current_spec;
    do {
        uint8_t k = in_kind(p);
        if (k != 0) {
            if (lowest == 0 || k < lowest) lowest = k;
            last = k;
        }
        p = knot_next(p);
    } while (p != current_spec);
    NodeRef f = current_spec;
    if (lowest != 0) {
        NodeRef any = NULL_REF;
        uint8_t before = last;
        f = NULL_REF;
        do {
            uint8_t k = in_kind(p);
            if (k != 0) {
                if (k == lowest && any == NULL_REF) any = p;
                if (k == lowest && before != lowest) {
                    f = p;
                    break;
                }
                before = k;
            }
            p = knot_next(p);
        } while (p != current_spec);
        if (f == NULL_REF) f = any;  // the whole contour is one segment
    }

    int shown = -1;
    NodeRef chain = NULL_REF;
    int chain_length = 0;
    p = f;
    do {
        if (in_kind(p) == 0) {
            if (chain_length == 0) chain = p;
            ++chain_length;
        } else {
            if (chain_length > 0) put_octants_entered(chain, chain_length);
            chain_length = 0;
            if (in_kind(p) != shown) {
                shown = in_kind(p);
                put_char(' ');
                put_int(shown - 1);
            }
        }
        p = knot_next(p);
    } while (p != f);
    if (chain_length > 0) put_octants_entered(chain, chain_length);
    start_error_message(message);
}

}  // namespace ql
