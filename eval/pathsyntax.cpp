// Path syntax: points joined into paths with directions, curls, tensions and explicit
// control points, and the known pairs and directions that path syntax needs.
#include "core/alloc.h"
#include "core/arith.h"
#include "core/errors.h"
#include "eval/opcodes.h"
#include "eval/parser.h"
#include "eval/values.h"
#include "eval/variables.h"
#include "frontend/commands.h"
#include "frontend/expander.h"
#include "frontend/scanner.h"
#include "frontend/tokenlists.h"
#include "geometry/paths.h"
#include "pool_ids.h"

namespace ql {

namespace {

// The smallest tension allowed: 0.75.
constexpr Fixed16 MIN_TENSION = 0xC000;

void set_undefined_help() {
    set_help({S_HELP_PARSE_UNDEFINED_1, S_HELP_PARSE_UNDEFINED_2, S_HELP_PARSE_UNDEFINED_3,
              S_HELP_PARSE_UNDEFINED_4, S_HELP_PARSE_UNDEFINED_5});
}

// The known number in the accumulator, or 0 after reporting it as an unknown
// coordinate (message s).
Fixed16 known_coordinate(StringId s) {
    if (acc_type != VT_KNOWN_NUMERIC) {
        show_bad_value(NULL_REF, s);
        set_undefined_help();
        report_error();
        drop_acc(0);
    }
    return acc_value;
}

// The value of part node p if it is known; otherwise reports it, releases it and gives 0.
Fixed16 known_part(NodeRef p, StringId s) {
    if (value_type(p) == VT_KNOWN_NUMERIC) return value_field(p);
    show_bad_value(p, s);
    set_undefined_help();
    report_error();
    free_value(p);
    set_value_type(p, VT_KNOWN_NUMERIC);
    set_value_field(p, 0);
    return 0;
}

// The last knot of the path that starts at p.
NodeRef last_knot(NodeRef p) {
    NodeRef q = p;
    while (knot_next(q) != p) q = knot_next(q);
    return q;
}

// The path from p to q becomes open at both ends for joining: a cyclic path gets a copy
// of its first knot at the end. Returns the new last knot.
NodeRef open_for_join(NodeRef p, NodeRef q) {
    if (in_kind(p) != SIDE_END) {
        NodeRef r = clone_knot(p);
        set_knot_next(q, r);
        set_knot_next(r, p);
        q = r;
    }
    set_in_kind(p, SIDE_FREE);
    set_out_kind(q, SIDE_FREE);
    return q;
}

// After a tension word or the conjunction: an optional at-least word and a primary,
// which must be a known tension of at least 0.75. At-least tensions are negative.
Fixed16 parse_tension() {
    next_expanded_token();
    bool at_least = tok_cmd == CMD_TENSION_FLOOR;
    if (at_least) next_expanded_token();
    parse_primary();
    if (acc_type != VT_KNOWN_NUMERIC || acc_value < MIN_TENSION) {
        show_bad_value(NULL_REF, S_PARSE_BAD_TENSION);
        set_help({S_HELP_PARSE_BAD_TENSION});
        report_error();
        drop_acc(FIXED_ONE);
    }
    return at_least ? -acc_value : acc_value;
}

// After the control word or the conjunction: a primary that must be a known pair.
void parse_control_point() {
    next_expanded_token();
    parse_primary();
    require_known_pair();
}

}  // namespace

void require_known_pair() {
    if (acc_type != VT_PAIR) {
        show_bad_value(NULL_REF, S_PARSE_UNDEFINED_PAIR);
        set_undefined_help();
        report_error();
        pair_x = pair_y = 0;
    } else {
        NodeRef block = value_node(static_cast<NodeRef>(acc_value));
        pair_x = known_part(block, S_PARSE_UNDEFINED_X);
        pair_y = known_part(static_cast<NodeRef>(block + 2), S_PARSE_UNDEFINED_Y);
    }
    drop_acc(0);
}

NodeRef pair_to_knot() {
    require_known_pair();
    NodeRef k = take_node(KNOT_SIZE);
    set_knot_next(k, k);
    set_in_kind(k, SIDE_END);
    set_out_kind(k, SIDE_END);
    set_knot_x(k, pair_x);
    set_knot_y(k, pair_y);
    for (int w = 3; w < KNOT_SIZE; ++w) set_knot_field(k, w, 0);
    return k;
}

uint8_t parse_direction() {
    uint8_t t;
    next_expanded_token();
    if (tok_cmd == CMD_CURL_SPEC) {
        next_expanded_token();
        parse_expression();
        if (acc_type != VT_KNOWN_NUMERIC || acc_value < 0) {
            show_bad_value(NULL_REF, S_PARSE_BAD_CURL);
            set_help({S_HELP_PARSE_BAD_CURL});
            report_error();
            drop_acc(FIXED_ONE);
        }
        t = SIDE_CURL;
    } else {
        parse_expression();
        Fixed16 x, y;
        if (acc_type > VT_PAIR) {
            x = known_coordinate(S_PARSE_UNDEFINED_X);
            if (tok_cmd != CMD_COMMA_SIGN) {
                report_missing(',');
                set_help({S_HELP_PARSE_MISSING_COMMA_1, S_HELP_PARSE_MISSING_COMMA_2});
                put_back_error();
            }
            next_expanded_token();
            parse_expression();
            y = known_coordinate(S_PARSE_UNDEFINED_Y);
        } else {
            require_known_pair();
            x = pair_x;
            y = pair_y;
        }
        if (x == 0 && y == 0) {
            t = SIDE_FREE;
        } else {
            t = SIDE_DIRECTION;
            acc_value = vector_angle(x, y);
        }
    }
    if (tok_cmd != CMD_CLOSE_BRACE) {
        report_missing('}');
        set_help({S_HELP_PARSE_MISSING_BRACE_1, S_HELP_PARSE_MISSING_BRACE_2,
                  S_HELP_PARSE_MISSING_BRACE_3});
        put_back_error();
    }
    next_expanded_token();
    return t;
}

bool parse_path_construction() {
    NodeRef p;
    if (acc_type == VT_PAIR) {
        p = pair_to_knot();
    } else if (acc_type == VT_PATH) {
        p = static_cast<NodeRef>(acc_value);
    } else {
        return false;
    }
    acc_type = VT_VOID;
    NodeRef q = open_for_join(p, last_knot(p));
    bool cycle_closed = false;
    uint16_t d;
    for (;;) {
        // A direction or curl before the join belongs to q's outgoing side, and to its
        // incoming side too if nothing was said there.
        if (tok_cmd == CMD_OPEN_BRACE) {
            uint8_t t = parse_direction();
            if (t != SIDE_FREE) {
                set_out_kind(q, t);
                set_knot_out_x(q, acc_value);
                if (in_kind(q) == SIDE_FREE) {
                    set_in_kind(q, t);
                    set_knot_in_x(q, acc_value);
                }
            }
        }
        d = tok_cmd;
        Fixed16 x = 0, y = FIXED_ONE;  // what the next knot's incoming side gets
        if (d == CMD_JOIN_CURVE) {
            next_expanded_token();
            if (tok_cmd == CMD_TENSION_SPEC || tok_cmd == CMD_CONTROL_POINTS) {
                if (tok_cmd == CMD_TENSION_SPEC) {
                    set_knot_out_y(q, parse_tension());
                    y = tok_cmd == CMD_CONJUNCTION ? parse_tension() : knot_out_y(q);
                } else {
                    set_out_kind(q, SIDE_CONTROLS);
                    parse_control_point();
                    set_knot_out_x(q, pair_x);
                    set_knot_out_y(q, pair_y);
                    if (tok_cmd == CMD_CONJUNCTION) parse_control_point();
                    x = pair_x;
                    y = pair_y;
                }
                // The clause stands between two join words.
                if (tok_cmd != CMD_JOIN_CURVE) {
                    report_missing(S_WORD_JOIN);
                    set_help({S_HELP_PARSE_MISSING_JOIN});
                    put_back_error();
                }
            } else {
                set_knot_out_y(q, FIXED_ONE);
                y = FIXED_ONE;
                put_back_token();
            }
        } else if (d != CMD_CONCAT) {
            break;
        }
        next_expanded_token();
        // A direction after the join belongs to the next knot's incoming side, unless
        // explicit control points were given.
        uint8_t t;
        if (out_kind(q) == SIDE_CONTROLS) {
            if (tok_cmd == CMD_OPEN_BRACE) parse_direction();
            t = SIDE_CONTROLS;
        } else if (tok_cmd == CMD_OPEN_BRACE) {
            t = parse_direction();
            x = acc_value;
        } else {
            t = SIDE_FREE;
            x = 0;
        }
        NodeRef pp, qq;
        if (tok_cmd == CMD_CYCLE_MARK) {
            cycle_closed = true;
            next_expanded_token();
            pp = qq = p;
            if (d == CMD_CONCAT && p == q) {
                d = CMD_JOIN_CURVE;
                set_knot_out_y(q, FIXED_ONE);
                y = FIXED_ONE;
            }
        } else {
            parse_tertiary();
            if (acc_type == VT_PATH) {
                pp = static_cast<NodeRef>(acc_value);
                acc_type = VT_VOID;
            } else {
                pp = pair_to_knot();
            }
            qq = open_for_join(pp, last_knot(pp));
        }
        if (d == CMD_CONCAT && (knot_x(q) != knot_x(pp) || knot_y(q) != knot_y(pp))) {
            start_error_message(S_PARSE_NOT_TOUCHING);
            set_help({S_HELP_PARSE_NOT_TOUCHING_1, S_HELP_PARSE_NOT_TOUCHING_2,
                      S_HELP_PARSE_NOT_TOUCHING_3});
            report_error();
            d = CMD_JOIN_CURVE;
            set_knot_out_y(q, FIXED_ONE);
            y = FIXED_ONE;
        }
        if (out_kind(pp) == SIDE_FREE && (t == SIDE_CURL || t == SIDE_DIRECTION)) {
            set_out_kind(pp, t);
            set_knot_out_x(pp, x);
        }
        if (d == CMD_CONCAT) {
            // q and pp are one point: q keeps its incoming side and takes pp's outgoing.
            if (in_kind(q) == SIDE_FREE && out_kind(q) == SIDE_FREE) {
                set_in_kind(q, SIDE_CURL);
                set_knot_in_x(q, FIXED_ONE);
            }
            if (out_kind(pp) == SIDE_FREE && t == SIDE_FREE) {
                set_out_kind(pp, SIDE_CURL);
                set_knot_out_x(pp, FIXED_ONE);
            }
            set_out_kind(q, out_kind(pp));
            set_knot_next(q, knot_next(pp));
            set_knot_out_x(q, knot_out_x(pp));
            set_knot_out_y(q, knot_out_y(pp));
            give_node(pp, KNOT_SIZE);
            if (qq == pp) qq = q;
        } else {
            if (out_kind(q) == SIDE_FREE &&
                (in_kind(q) == SIDE_CURL || in_kind(q) == SIDE_DIRECTION)) {
                set_out_kind(q, in_kind(q));
                set_knot_out_x(q, knot_in_x(q));
            }
            set_knot_next(q, pp);
            set_knot_in_y(pp, y);
            if (t != SIDE_FREE) {
                set_knot_in_x(pp, x);
                set_in_kind(pp, t);
            }
        }
        q = qq;
        if (cycle_closed || tok_cmd < CMD_OPEN_BRACE || tok_cmd > CMD_CONCAT) break;
    }
    if (cycle_closed) {
        if (d == CMD_CONCAT) p = q;
    } else {
        set_in_kind(p, SIDE_END);
        if (out_kind(p) == SIDE_FREE) {
            set_out_kind(p, SIDE_CURL);
            set_knot_out_x(p, FIXED_ONE);
        }
        set_out_kind(q, SIDE_END);
        if (in_kind(q) == SIDE_FREE) {
            set_in_kind(q, SIDE_CURL);
            set_knot_in_x(q, FIXED_ONE);
        }
        set_knot_next(q, p);
    }
    choose_controls(p);
    acc_type = VT_PATH;
    acc_value = p;
    return true;
}

}  // namespace ql
