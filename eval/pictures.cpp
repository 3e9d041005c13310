// Command statements about pictures and output: adding to and culling picture
// variables, emitting glyphs, screen windows, specials and the metric commands. They
// read and check everything they are given; the work itself is done by the picture,
// raster-font, metric and screen code.
#include "core/arith.h"
#include "core/errors.h"
#include "core/print.h"
#include "dos/screen.h"
#include "eval/internals.h"
#include "eval/operations.h"
#include "eval/parser.h"
#include "eval/statements.h"
#include "eval/typenames.h"
#include "eval/values.h"
#include "eval/variables.h"
#include "frontend/commands.h"
#include "frontend/expander.h"
#include "frontend/scanner.h"
#include "frontend/symbols.h"
#include "frontend/tokenlists.h"
#include "geometry/fill.h"
#include "geometry/octants.h"
#include "geometry/outlines.h"
#include "geometry/paths.h"
#include "geometry/pens.h"
#include "geometry/pictures.h"
#include "output/metricfile.h"
#include "output/outline_export.h"
#include "output/rasterfile.h"
#include "pool_ids.h"

namespace ql {

uint8_t draw_mode = 0;
bool char_made[256];
Fixed16 glyph_dx[256], glyph_dy[256];
Fixed16 glyph_wd[256], glyph_ht[256], glyph_dp[256], glyph_ic[256];
int32_t glyph_lo = 255, glyph_hi = 0;
NodeRef current_pen = NULL_PEN;

void init_glyph_data() {
    for (bool& made : char_made) made = false;
    reset_outlines();
    reset_glyph_outlines();
    glyph_lo = 255;
    glyph_hi = 0;
}

namespace {

// Magnitude of the first metric dimension that does not fit: 2048.0.
constexpr int32_t METRIC_LIMIT = 0x08000000;

void report_not_suitable() {
    show_bad_value(NULL_REF, S_NOT_SUITABLE_VARIABLE);
    set_help({S_HELP_NOT_SUITABLE_1, S_HELP_NOT_SUITABLE_2, S_HELP_NOT_SUITABLE_3,
              S_HELP_NOT_SUITABLE_4});
    report_error_and_drop();
}

void report_improper_add() {
    show_bad_value(NULL_REF, S_IMPROPER_ADD);
    set_help({S_HELP_IMPROPER_ADD_1, S_HELP_IMPROPER_ADD_2});
    report_error_and_drop();
}

// The accumulator as a known pair: true and the parts in pair_x, pair_y.
bool acc_is_known_pair() {
    if (acc_type != VT_PAIR) return false;
    NodeRef parts = value_node(static_cast<NodeRef>(acc_value));
    if (parts == NULL_REF) return false;
    if (value_type(parts) != VT_KNOWN_NUMERIC ||
        value_type(static_cast<NodeRef>(parts + 2)) != VT_KNOWN_NUMERIC)
        return false;
    pair_x = value_field(parts);
    pair_y = value_field(static_cast<NodeRef>(parts + 2));
    return true;
}

// A doubled path is drawn as a cycle that runs along the path and back. A single point
// becomes a cycle of one knot whose controls are the point itself.
void close_by_reversal(NodeRef path) {
    if (knot_next(path) == path) {
        set_knot_in_x(path, knot_x(path));
        set_knot_in_y(path, knot_y(path));
        set_knot_out_x(path, knot_x(path));
        set_knot_out_y(path, knot_y(path));
        set_in_kind(path, SIDE_CONTROLS);
        set_out_kind(path, SIDE_CONTROLS);
        return;
    }
    // The reversed copy's first knot (the copy of the last) and its last knot (the copy of
    // the first) merge into the knots they copy, lending them their free sides.
    NodeRef rev_last = reversed_path(path);
    NodeRef tail = reversed_tail;
    NodeRef rev_first = knot_next(rev_last);
    set_out_kind(tail, out_kind(rev_first));
    set_knot_out_x(tail, knot_out_x(rev_first));
    set_knot_out_y(tail, knot_out_y(rev_first));
    set_in_kind(path, in_kind(rev_last));
    set_knot_in_x(path, knot_in_x(rev_last));
    set_knot_in_y(path, knot_in_y(rev_last));
    NodeRef back = knot_next(rev_first);
    if (back == rev_last) {
        set_knot_next(tail, path);
    } else {
        set_knot_next(tail, back);
        NodeRef p = back;
        while (knot_next(p) != rev_last) p = knot_next(p);
        set_knot_next(p, path);
    }
    give_node(rev_first, KNOT_SIZE);
    give_node(rev_last, KNOT_SIZE);
}

// Fills one contour (consumed) into current_picture with current_weight and current_pen.
void fill_contour(NodeRef path, uint8_t mode, bool reversed) {
    // The outline is made from the path as the designer gave it, before the spec (and
    // autorounding) changes it.
    NodeRef designed = NULL_REF;
    if (keep_outlines) {
        outline_open(current_picture);
        designed = clone_path(path);
    }
    reverse_turns = reversed;
    NodeRef spec = make_octant_spec(path, pen_reach(current_pen), iq_value[IQ_TRACE_SPECS]);
    if (mode == 1 && iq_value[IQ_TURNING_CHECK] > 0 && turning_count <= 0) {
        bool point_pen = pen_many(current_pen) == 0;
        if (turning_count < 0 && point_pen) {
            current_weight = -current_weight;
        } else if (turning_count < 0) {
            report_strange_path(S_BACKWARDS_PATH);
            set_help({S_HELP_BACKWARDS_PATH_1, S_HELP_BACKWARDS_PATH_2, S_HELP_BACKWARDS_PATH_3});
            report_error();
        } else if (iq_value[IQ_TURNING_CHECK] > FIXED_ONE || !point_pen) {
            report_strange_path(S_STRANGE_PATH);
            set_help({S_HELP_STRANGE_PATH_1, S_HELP_STRANGE_PATH_2, S_HELP_STRANGE_PATH_3});
            report_error();
        }
    }
    // A pen that reaches nowhere draws the contour itself.
    if (pen_reach(current_pen) == 0)
        fill_octant_spec(spec);
    else
        fill_pen_envelope(spec);
    if (designed != NULL_REF) {
        if (pen_reach(current_pen) == 0)
            outline_add_contour(current_picture, designed, current_weight);
        else
            outline_add_envelope(current_picture, designed, current_pen, current_weight, reversed);
        outline_close(current_picture);
    }
}

// The paint statement's forms that draw a path, from the path (or point) just read.
void add_path(NodeRef lhs, uint8_t mode) {
    if (acc_type == VT_PAIR) pair_to_path();
    if (acc_type != VT_PATH) {
        report_improper_add();
        free_token_list(lhs);
        return;
    }
    NodeRef path = static_cast<NodeRef>(acc_value);
    acc_type = VT_VOID;
    NodeRef pen = NULL_PEN;
    bool pen_taken = false;
    int32_t w = 1;
    while (tok_cmd == CMD_WITH_CLAUSE) {
        if (!read_with_clause()) continue;
        if (acc_type == VT_KNOWN_NUMERIC) {
            w = acc_value;
        } else {
            if (pen_taken) drop_pen_reference(pen);
            pen = static_cast<NodeRef>(acc_value);
            pen_taken = true;
            acc_type = VT_VOID;
        }
    }
    if (!picture_of_variable(lhs)) {
        release_path(path);
    } else if (!is_cyclic_path(path) && mode == 1) {
        start_error_message(S_NOT_A_CYCLE);
        set_help({S_HELP_NOT_A_CYCLE_1, S_HELP_NOT_A_CYCLE_2});
        report_error_and_drop();
        release_path(path);
    } else {
        NodeRef back = NULL_REF;
        if (mode == 0) {
            if (is_cyclic_path(path))
                back = reversed_path(path);
            else
                close_by_reversal(path);
        }
        draw_mode = mode;
        current_pen = pen;
        current_weight = w;
        fill_contour(path, mode, false);
        if (back != NULL_REF) {
            current_weight = w;
            fill_contour(back, mode, true);
        }
        reverse_turns = false;
        current_pen = NULL_PEN;
    }
    if (pen_taken) drop_pen_reference(pen);
}

// Reads the variable a picture command names, up to the command `stop`, and gives the
// token list of its name; false, after an error, when something else stands there.
bool read_picture_variable(uint8_t stop, NodeRef& name) {
    next_expanded_token();
    var_stop_cmd = stop;
    parse_primary();
    if (acc_type != VT_TOKENS) {
        report_not_suitable();
        return false;
    }
    name = static_cast<NodeRef>(acc_value);
    acc_type = VT_VOID;
    return true;
}

}  // namespace

bool read_with_clause() {
    int32_t t = tok_mod;
    acc_type = VT_VOID;
    next_expanded_token();
    parse_expression();
    if (t == VT_PEN && acc_type == VT_PEN_PENDING) make_pen_from_pending();
    if (acc_type != t) {
        show_bad_value(NULL_REF, S_IMPROPER_TYPE);
        set_help({S_HELP_IMPROPER_TYPE_1,
                  t == VT_PEN ? S_HELP_IMPROPER_TYPE_PEN : S_HELP_IMPROPER_TYPE_WEIGHT});
        report_error_and_drop();
        return false;
    }
    if (acc_type == VT_PEN) return true;
    acc_value = round_to_integer(acc_value);
    if (acc_value > -4 && acc_value < 4 && acc_value != 0) return true;
    start_error_message(S_BAD_WEIGHT);
    set_help({S_HELP_BAD_WEIGHT});
    report_error_and_drop();
    return false;
}

bool read_pair_clause(uint16_t cmd) {
    if (tok_cmd != cmd) return false;
    next_expanded_token();
    parse_expression();
    bool ok = acc_is_known_pair();
    drop_acc(0);
    return ok;
}

bool picture_of_variable(NodeRef t) {
    bool found = false;
    NodeRef p = find_variable(token_info(t), node_link(t));
    if (p == NULL_REF) {
        start_error_message(S_VARIABLE_NAMED);
        put_token_list(t, NULL_REF, 1000, 0);
        put_string(S_OBLITERATED);
        set_help({S_HELP_OBLITERATED_1, S_HELP_OBLITERATED_2, S_HELP_OBLITERATED_3});
        report_error_and_drop();
    } else if (value_type(p) != VT_PICTURE) {
        start_error_message(S_VARIABLE_NAMED);
        put_token_list(t, NULL_REF, 1000, 0);
        put_string(S_WRONG_TYPE_1);
        put_type_name(value_type(p));
        put_char(')');
        set_help({S_HELP_WRONG_TYPE_1, S_HELP_WRONG_TYPE_2});
        report_error_and_drop();
    } else {
        current_picture = static_cast<NodeRef>(value_field(p));
        found = true;
    }
    free_token_list(t);
    return found;
}

Fixed16 clamp_metric_dimension(uint8_t k) {
    Fixed16 v = iq_value[k];
    if (v < METRIC_LIMIT && v > -METRIC_LIMIT) return v;
    start_error_message(S_ENORMOUS_1);
    put_string(iq_name[k]);
    put_string(S_ENORMOUS_2);
    set_help({S_HELP_ENORMOUS});
    // The expression being emitted stays: it may be the picture itself.
    report_error();
    return v > 0 ? METRIC_LIMIT - 1 : 1 - METRIC_LIMIT;
}

void exec_add_to_picture() {
    NodeRef lhs;
    if (!read_picture_variable(CMD_ADD_MODE, lhs)) return;
    uint8_t mode = static_cast<uint8_t>(tok_mod);
    next_expanded_token();
    parse_expression();
    if (mode != 2) {
        add_path(lhs, mode);
        return;
    }
    if (!picture_of_variable(lhs)) {
        drop_acc(0);
    } else if (acc_type != VT_PICTURE) {
        report_improper_add();
    } else {
        // The expression's picture is ours: its edges move over, its emptied rows go.
        if (keep_outlines) {
            outline_open(current_picture);
            outline_open(static_cast<NodeRef>(acc_value));
            outline_merge(current_picture, static_cast<NodeRef>(acc_value));
        }
        merge_into_current(static_cast<NodeRef>(acc_value));
        if (keep_outlines) outline_close(current_picture);
        drop_acc(0);
    }
}

void exec_cull() {
    NodeRef e;
    if (!read_picture_variable(CMD_CULL_MODE, e)) return;
    int32_t keeping = tok_mod;
    bool good = read_pair_clause(CMD_CULL_MODE);
    int32_t w = 1;
    if (good) {
        while (tok_cmd == CMD_WITH_CLAUSE && tok_mod == VT_KNOWN_NUMERIC)
            if (read_with_clause()) w = acc_value;
        if (pair_x > pair_y) good = false;
        // Dropping clears a range that holds 0; keeping keeps one that does not.
        else if (keeping == 0)
            good = pair_x <= 0 && pair_y >= 0;
        else
            good = pair_x > 0 || pair_y < 0;
    }
    if (!good) {
        start_error_message(S_BAD_CULLING);
        set_help({S_HELP_BAD_CULLING});
        report_error_and_drop();
        free_token_list(e);
        return;
    }
    if (!picture_of_variable(e)) return;
    // Whole pixel weights from the ceiling of the lower bound to the floor of the upper.
    int32_t lo = static_cast<int32_t>((static_cast<int64_t>(pair_x) + 65535) >> 16);
    int32_t hi = pair_y >> 16;
    const int32_t w_out = keeping == 0 ? w : 0, w_in = keeping == 0 ? 0 : w;
    if (keep_outlines) {
        outline_open(current_picture);
        outline_cull(current_picture, lo, hi, w_out, w_in);
    }
    cull_picture(lo, hi, w_out, w_in);
    if (keep_outlines) outline_close(current_picture);
}

void exec_emit_glyph() {
    next_expanded_token();
    var_stop_cmd = CMD_SEMI;
    parse_expression();
    bool have_picture;
    if (acc_type == VT_TOKENS) {
        have_picture = picture_of_variable(static_cast<NodeRef>(acc_value));
        acc_type = VT_VOID;
    } else if (acc_type == VT_PICTURE) {
        current_picture = static_cast<NodeRef>(acc_value);
        have_picture = true;
    } else {
        report_not_suitable();
        return;
    }
    if (have_picture) {
        int32_t g = round_to_integer(iq_value[IQ_CHAR_CODE]) % 256;
        if (g < 0) g += 256;
        if (g < glyph_lo) glyph_lo = g;
        if (g > glyph_hi) glyph_hi = g;
        char_made[g] = true;
        glyph_dx[g] = iq_value[IQ_CHAR_DX];
        glyph_dy[g] = iq_value[IQ_CHAR_DY];
        glyph_wd[g] = clamp_metric_dimension(IQ_CHAR_WD);
        glyph_ht[g] = clamp_metric_dimension(IQ_CHAR_HT);
        glyph_dp[g] = clamp_metric_dimension(IQ_CHAR_DP);
        glyph_ic[g] = clamp_metric_dimension(IQ_CHAR_IC);
        if (iq_value[IQ_PROOFING] >= 0) {
            ship_char(static_cast<uint8_t>(g));
            if (keep_outlines) record_glyph_outline(static_cast<uint8_t>(g));
        }
    }
    drop_acc(0);
}

void exec_show_in_window() {
    NodeRef e;
    if (!read_picture_variable(CMD_WINDOW_NUMBER_WORD, e)) return;
    next_expanded_token();
    parse_expression();
    if (acc_type == VT_KNOWN_NUMERIC) {
        int32_t k = round_to_integer(acc_value);
        if (k >= 0 && k <= 15 && window_open[k]) {
            if (picture_of_variable(e)) show_picture_in_window(static_cast<uint8_t>(k));
            return;
        }
    }
    show_bad_value(NULL_REF, S_BAD_WINDOW_NUMBER);
    set_help({S_HELP_BAD_WINDOW_NUMBER});
    report_error_and_drop();
    free_token_list(e);
}

void exec_open_window() {
    next_expanded_token();
    parse_expression();
    bool good = false;
    int32_t k = 0;
    Fixed16 r0 = 0, c0 = 0, r1 = 0, c1 = 0;
    if (acc_type == VT_KNOWN_NUMERIC) {
        // Each clause reads over the accumulator and the pair, so both are kept here.
        k = round_to_integer(acc_value);
        good = k >= 0 && k <= 15 && read_pair_clause(CMD_WINDOW_CLAUSE_A);
        if (good) {
            r0 = pair_x;
            c0 = pair_y;
            good = read_pair_clause(CMD_WINDOW_CLAUSE_B);
        }
        if (good) {
            r1 = pair_x;
            c1 = pair_y;
            good = read_pair_clause(CMD_WINDOW_CLAUSE_C);
        }
    }
    if (good) {
        open_window(static_cast<uint8_t>(k), r0, c0, r1, c1, pair_x, pair_y);
        return;
    }
    drop_acc(0);
    start_error_message(S_IMPROPER_WINDOW);
    set_help({S_HELP_IMPROPER_WINDOW_1, S_HELP_IMPROPER_WINDOW_2});
    report_error();
}

void exec_special_out() {
    int32_t m = tok_mod;
    next_expanded_token();
    parse_expression();
    if (iq_value[IQ_PROOFING] >= 0) {
        if (acc_type != m) {
            show_bad_value(NULL_REF, S_UNSUITABLE_EXPRESSION);
            set_help({S_HELP_UNSUITABLE_EXPRESSION});
            report_error();
        } else {
            if (rf_file_name == 0) rf_open();
            if (acc_type == VT_STRING)
                rf_special_string(0, static_cast<StringId>(acc_value));
            else
                rf_special_number(acc_value);
        }
    }
    drop_acc(0);
}

void exec_metric() {
    exec_metric_command(tok_mod);
}

}  // namespace ql
