// The metric statements: next-larger lists, the ligature/kern program with its labels,
// local labels, skips and the boundary, built-up recipes, header bytes and font
// parameters. They only collect; the file is written at the end of the run.
#include "core/errors.h"
#include "core/print.h"
#include "core/strings.h"
#include "eval/parser.h"
#include "eval/statements.h"
#include "eval/values.h"
#include "eval/variables.h"
#include "frontend/commands.h"
#include "frontend/expander.h"
#include "frontend/scanner.h"
#include "frontend/tokenlists.h"
#include "output/metricfile.h"
#include "pool_ids.h"

namespace ql {

namespace {

// A skip byte can pass over at most this many steps minus one.
constexpr int32_t SKIP_REACH = 128;
// The smallest first index of a header or parameter list, 0.5 (it is rounded).
constexpr Fixed16 SMALLEST_LOCATION = 32768;

void report_too_far() {
    start_error_message(S_METRIC_TOO_FAR);
    set_help({S_HELP_METRIC_REACH});
    report_error();
}

// The current token should be the sign `c` (command cmd); if not, it is assumed and the
// token is read again.
void expect_sign(uint8_t c, uint16_t cmd) {
    if (tok_cmd == cmd) return;
    report_missing(c);
    set_help({S_HELP_METRIC_FORM});
    put_back_error();
}

// The amount after a kern word, as an index into the kern table (a new amount is added).
int32_t read_kern_index() {
    next_expanded_token();
    parse_expression();
    if (acc_type != VT_KNOWN_NUMERIC) {
        show_bad_value(NULL_REF, S_METRIC_BAD);
        put_string(S_WORD_KERN);
        set_help({S_HELP_METRIC_KNOWN, S_HELP_METRIC_ZERO});
        report_error_and_drop();
    }
    Fixed16 v = acc_value;
    int32_t k = 0;
    while (k < kern_count && kern_table[k] != v) ++k;
    if (k == kern_count) {
        if (kern_count == KERN_CAPACITY) capacity_overflow(S_WORD_KERN, KERN_CAPACITY);
        kern_table[kern_count++] = v;
    }
    return k;
}

// A local label (double colon) after glyph g: every skip waiting for g now lands here.
void place_local_label(int32_t g) {
    if (skip_chain[g] >= NO_POS) return;
    int32_t ll = skip_chain[g];
    skip_chain[g] = NO_POS;
    int32_t s;
    do {
        s = step_skip(ll);
        if (lk_count - ll > SKIP_REACH) {
            report_too_far();
            cancel_skips(ll);
            return;
        }
        set_step_skip(ll, static_cast<uint8_t>(lk_count - ll - 1));
        ll -= s;
    } while (s != 0);
}

// A skip to glyph g's local label after the last step; it ends the program statement.
void add_skip(int32_t g) {
    if (lk_count - skip_chain[g] > SKIP_REACH) {
        report_too_far();
        cancel_skips(skip_chain[g]);
        skip_chain[g] = NO_POS;
    }
    int32_t last = lk_count - 1;
    // The step remembers how far back the previous skip to the same label lies.
    set_step_skip(last, static_cast<uint8_t>(skip_chain[g] == NO_POS ? 0 : last - skip_chain[g]));
    skip_chain[g] = last;
}

void exec_next_larger() {
    int32_t g = read_glyph_code();
    while (tok_cmd == CMD_COLON_SIGN) {
        int32_t h = read_glyph_code();
        set_glyph_tag(g, TAG_NEXT_LARGER, h);
        g = h;
    }
}

void exec_ligkern_program() {
    // A skip means something only after a step of this statement.
    bool compiled = false;
    for (;;) {
        next_expanded_token();
        if (tok_cmd == CMD_LIGKERN_SKIP && compiled) {
            add_skip(read_glyph_code());
            return;
        }
        if (tok_cmd == CMD_BOUNDARY_LABEL) {
            boundary_pos = lk_count;
            continue;
        }
        put_back_token();
        int32_t g = read_glyph_code();
        if (tok_cmd == CMD_COLON_SIGN) {
            set_glyph_tag(g, TAG_LIGKERN, lk_count);
            continue;
        }
        if (tok_cmd == CMD_LOCAL_LABEL) {
            place_local_label(g);
            continue;
        }
        if (tok_cmd == CMD_LIGKERN_OP) {
            int32_t op = tok_mod;
            int32_t rem;
            if (op < 128) {
                rem = read_glyph_code();
            } else {
                int32_t k = read_kern_index();
                op = 128 + k / 256;
                rem = k % 256;
            }
            set_step(lk_count, 0, static_cast<uint8_t>(g), static_cast<uint8_t>(op),
                     static_cast<uint8_t>(rem));
            compiled = true;
        } else {
            start_error_message(S_METRIC_BAD);
            put_string(S_WORD_LIGKERN_TABLE);
            put_string(S_METRIC_STEP);
            set_help({S_HELP_METRIC_FORM});
            put_back_error();
            set_step(lk_count, UNCONDITIONAL_STOP, 0, 0, 0);
        }
        if (lk_count == LIGKERN_CAPACITY) capacity_overflow(S_WORD_LIGKERN_TABLE, LIGKERN_CAPACITY);
        ++lk_count;
        if (tok_cmd == CMD_COMMA_SIGN) continue;
        if (step_skip(lk_count - 1) < STOP_MARK) set_step_skip(lk_count - 1, STOP_MARK);
        return;
    }
}

void exec_built_up() {
    if (recipe_count == RECIPE_CAPACITY) capacity_overflow(S_WORD_EXTENSIBLE, RECIPE_CAPACITY);
    int32_t g = read_glyph_code();
    set_glyph_tag(g, TAG_EXTENSIBLE, recipe_count);
    expect_sign(':', CMD_COLON_SIGN);
    uint8_t* r = recipe[recipe_count];
    for (int k = 0; k < 4; ++k) {
        if (k > 0) expect_sign(',', CMD_COMMA_SIGN);
        r[k] = static_cast<uint8_t>(read_glyph_code());
    }
    ++recipe_count;
}

// Header bytes (modifier 3) and font parameters (4): a first index, a colon, a list.
void exec_indexed_list(bool header) {
    next_expanded_token();
    parse_expression();
    if (acc_type != VT_KNOWN_NUMERIC || acc_value < SMALLEST_LOCATION) {
        show_bad_value(NULL_REF, S_METRIC_BAD);
        put_string(header ? S_WORD_HEADER_BYTE : S_WORD_FONT_PARAM);
        put_string(S_METRIC_INDEX);
        set_help({S_HELP_METRIC_KNOWN, S_HELP_METRIC_FORM});
        report_error_and_drop();
        return;
    }
    int32_t j = round_to_integer(acc_value);
    expect_sign(':', CMD_COLON_SIGN);
    do {
        if (header) {
            if (j > HEADER_CAPACITY) capacity_overflow(S_WORD_HEADER_BYTE, HEADER_CAPACITY);
            hdr_byte[j] = static_cast<int16_t>(read_glyph_code());
        } else {
            if (j > PARAM_CAPACITY) capacity_overflow(S_WORD_FONT_PARAM, PARAM_CAPACITY);
            while (fparam_count < j) fparam[++fparam_count] = 0;
            next_expanded_token();
            parse_expression();
            if (acc_type != VT_KNOWN_NUMERIC) {
                show_bad_value(NULL_REF, S_METRIC_BAD);
                put_string(S_WORD_FONT_PARAM);
                set_help({S_HELP_METRIC_ZERO});
                report_error_and_drop();
            }
            fparam[j] = acc_value;
        }
        ++j;
    } while (tok_cmd == CMD_COMMA_SIGN);
}

}  // namespace

int32_t read_glyph_code() {
    next_expanded_token();
    parse_expression();
    if (acc_type == VT_KNOWN_NUMERIC) {
        int32_t c = round_to_integer(acc_value);
        if (c >= 0 && c <= 255) return c;
    } else if (acc_type == VT_STRING) {
        StringId s = static_cast<StringId>(acc_value);
        if (string_length(s) == 1) {
            int32_t c = pool_chars[string_starts[s]];
            drop_acc(0);
            return c;
        }
    }
    show_bad_value(NULL_REF, S_METRIC_BAD);
    put_string(S_METRIC_GLYPH_CODE);
    set_help({S_HELP_METRIC_CODE, S_HELP_METRIC_ZERO});
    report_error_and_drop();
    return 0;
}

void put_glyph_name(int32_t g) {
    if (g >= 33 && g <= 126) {
        put_char(static_cast<uint8_t>(g));
    } else if (g == BOUNDARY_GLYPH) {
        put_string(S_WORD_BOUNDARY_LABEL);
    } else {
        put_string(S_METRIC_CODE);
        put_int(g);
    }
}

void set_glyph_tag(int32_t g, uint8_t tag, int32_t rem) {
    if (glyph_tag[g] == TAG_NONE) {
        glyph_tag[g] = tag;
        glyph_rem[g] = static_cast<uint16_t>(rem);
        if (tag == TAG_LIGKERN) {
            ++label_top;
            label_pos[label_top] = rem;
            label_glyph[label_top] = static_cast<uint8_t>(g);
        }
        return;
    }
    start_error_message(S_METRIC_GLYPH);
    put_glyph_name(g);
    put_string(S_METRIC_TAG_TAKEN);
    // The statement word that gave the tag describes it.
    switch (glyph_tag[g]) {
        case TAG_LIGKERN:
            put_string(S_WORD_LIGKERN_TABLE);
            break;
        case TAG_NEXT_LARGER:
            put_string(S_WORD_CHAR_LIST);
            break;
        default:
            put_string(S_WORD_EXTENSIBLE);
            break;
    }
    set_help({S_HELP_METRIC_ONE_TAG, S_HELP_METRIC_FORM});
    report_error();
}

void cancel_skips(int32_t k) {
    int32_t s;
    do {
        s = step_skip(k);
        set_step_skip(k, STOP_MARK);
        k -= s;
    } while (s != 0);
}

void exec_metric_command(int32_t modifier) {
    switch (modifier) {
        case 0:
            exec_next_larger();
            break;
        case 1:
            exec_ligkern_program();
            break;
        case 2:
            exec_built_up();
            break;
        case 3:
            exec_indexed_list(true);
            break;
        default:
            exec_indexed_list(false);
            break;
    }
}

}  // namespace ql
