// Loops: a loop's heading is read once, its body stored as a token list ending with the
// loop-repeat marker, and the body pushed as an input level for every round, with the
// round's value as its only argument.
#include "frontend/loops.h"

#include "core/alloc.h"
#include "core/arith.h"
#include "core/errors.h"
#include "core/nodestore.h"
#include "core/print.h"
#include "eval/internals.h"
#include "eval/parser.h"
#include "eval/values.h"
#include "eval/variables.h"
#include "frontend/commands.h"
#include "frontend/expander.h"
#include "frontend/input.h"
#include "frontend/macros.h"
#include "frontend/scanner.h"
#include "frontend/symbols.h"
#include "frontend/tokenlists.h"
#include "pool_ids.h"

namespace ql {

NodeRef loop_top;

void init_loops() {
    loop_top = NULL_REF;
}

namespace {

// A loop's node: word 0 links to the enclosing loop and holds the stored body; word 1
// holds the kind (endless, a list of values, or the node of a progression) and, for a
// list, the values still to come.
constexpr int32_t LOOP_NODE_SIZE = 2;
constexpr uint16_t LOOP_OVER_LIST = 0;
constexpr uint16_t LOOP_ENDLESS = 1;
// A progression's node: the next value, the step and the limit in words 1..3.
constexpr int32_t PROGRESSION_NODE_SIZE = 4;
// An entry of the substitution list given to the body collector.
constexpr int32_t SUBST_NODE_SIZE = 2;

NodeRef loop_link(NodeRef s) {
    return node_word(s).lo_half();
}
void set_loop_link(NodeRef s, NodeRef q) {
    node_word(s).set_lo_half(q);
}
NodeRef loop_body(NodeRef s) {
    return node_word(s).hi_half();
}
void set_loop_body(NodeRef s, NodeRef q) {
    node_word(s).set_hi_half(q);
}
uint16_t loop_kind(NodeRef s) {
    return node_word(static_cast<NodeRef>(s + 1)).hi_half();
}
void set_loop_kind(NodeRef s, uint16_t k) {
    node_word(static_cast<NodeRef>(s + 1)).set_hi_half(k);
}
NodeRef loop_values(NodeRef s) {
    return node_word(static_cast<NodeRef>(s + 1)).lo_half();
}
void set_loop_values(NodeRef s, NodeRef q) {
    node_word(static_cast<NodeRef>(s + 1)).set_lo_half(q);
}

// A one-word member of the value list: the value (a capsule or a token list) in the
// high half.
NodeRef listed_value(NodeRef p) {
    return node_word(p).hi_half();
}
void set_listed_value(NodeRef p, NodeRef v) {
    node_word(p).set_hi_half(v);
}

Fixed16 progression_current(NodeRef q) {
    return node_word(static_cast<NodeRef>(q + 1)).whole();
}
void set_progression_current(NodeRef q, Fixed16 v) {
    node_word(static_cast<NodeRef>(q + 1)).set_whole(v);
}
Fixed16 progression_step(NodeRef q) {
    return node_word(static_cast<NodeRef>(q + 2)).whole();
}
void set_progression_step(NodeRef q, Fixed16 v) {
    node_word(static_cast<NodeRef>(q + 2)).set_whole(v);
}
Fixed16 progression_limit(NodeRef q) {
    return node_word(static_cast<NodeRef>(q + 3)).whole();
}
void set_progression_limit(NodeRef q, Fixed16 v) {
    node_word(static_cast<NodeRef>(q + 3)).set_whole(v);
}

bool tracing_commands() {
    return iq_value[IQ_TRACE_COMMANDS] > FIXED_ONE;
}

// Releases a round's value: a detached capsule with what it holds, or a token list.
void free_loop_value(NodeRef v) {
    if (v == NULL_REF) return;
    if (node_link(v) == DETACHED_MARK) {
        free_value(v);
        give_node(v, VALUE_NODE_SIZE);
    } else {
        free_token_list(v);
    }
}

// A known number as a detached capsule; the accumulator is left as it was.
NodeRef number_capsule(Fixed16 v) {
    uint8_t saved_type = acc_type;
    int32_t saved_value = acc_value;
    acc_type = VT_KNOWN_NUMERIC;
    acc_value = v;
    NodeRef p = stash_value();
    acc_type = saved_type;
    acc_value = saved_value;
    return p;
}

// Reads the step and the limit of a progression whose first value is the accumulator.
NodeRef scan_progression() {
    if (acc_type != VT_KNOWN_NUMERIC) report_bad_bound(S_BOUND_INITIAL);
    NodeRef pp = take_node(PROGRESSION_NODE_SIZE);
    set_progression_current(pp, acc_value);
    next_expanded_token();
    parse_expression();
    if (acc_type != VT_KNOWN_NUMERIC) report_bad_bound(S_BOUND_STEP);
    set_progression_step(pp, acc_value);
    if (tok_cmd != CMD_LIMIT_WORD) {
        report_missing(S_WORD_LIMIT);
        set_help({S_HELP_LOOP_LIMIT_1, S_HELP_LOOP_LIMIT_2});
        put_back_error();
    }
    next_expanded_token();
    parse_expression();
    if (acc_type != VT_KNOWN_NUMERIC) report_bad_bound(S_BOUND_FINAL);
    set_progression_limit(pp, acc_value);
    return pp;
}

// Reads the list of values after the equals sign into loop s (m: the parameter base of
// the loop variable, expression or suffix).
void scan_loop_values(NodeRef s, int32_t m) {
    set_loop_kind(s, LOOP_OVER_LIST);
    set_loop_values(s, NULL_REF);
    NodeRef last = NULL_REF;
    do {
        next_expanded_token();
        NodeRef value;
        if (m != EXPR_PARAM_BASE) {
            parse_suffix();
            value = static_cast<NodeRef>(acc_value);
        } else {
            // Two separators in a row: an empty element, which gives no round.
            if (tok_cmd == CMD_COLON_SIGN || tok_cmd == CMD_COMMA_SIGN) continue;
            parse_expression();
            if (tok_cmd == CMD_STEP_WORD && last == NULL_REF) {
                set_loop_kind(s, scan_progression());
                return;
            }
            value = stash_value();
        }
        NodeRef q = take_word();
        set_listed_value(q, value);
        if (last == NULL_REF)
            set_loop_values(s, q);
        else
            set_node_link(last, q);
        last = q;
        acc_type = VT_VOID;
    } while (tok_cmd == CMD_COMMA_SIGN);
}

void show_traced_value(NodeRef value) {
    begin_trace();
    put_fresh_string(S_LOOP_VALUE_TRACE);
    if (value != NULL_REF && node_link(value) == DETACHED_MARK)
        put_value(value, 1);
    else
        put_token_list(value, NULL_REF, 50, 0);
    put_char('}');
    end_trace(false);
}

}  // namespace

void start_loop() {
    if (tok_mod == 0) {
        // The loop-end word closes bodies while they are collected; here none is.
        start_error_message(S_EXTRA_KEYWORD);
        put_command(CMD_LOOP_OPEN, 0);
        set_help({S_HELP_EXTRA_LOOP_END_1, S_HELP_EXTRA_LOOP_END_2});
        report_error();
        return;
    }
    const int32_t m = tok_mod;
    const SymbolId keyword = tok_sym;
    NodeRef s = take_node(LOOP_NODE_SIZE);
    NodeRef subst = NULL_REF;
    if (m == LOOP_ENDLESS) {
        set_loop_kind(s, LOOP_ENDLESS);
        set_loop_values(s, NULL_REF);
        next_expanded_token();
    } else {
        read_symbol();
        // In the body the loop variable becomes parameter 0.
        subst = take_node(SUBST_NODE_SIZE);
        node_word(subst).set_hi_half(tok_sym);
        node_word(static_cast<NodeRef>(subst + 1)).set_whole(m);
        next_expanded_token();
        if (tok_cmd != CMD_EQUAL_SIGN && tok_cmd != CMD_ASSIGN) {
            report_missing('=');
            set_help({S_HELP_LOOP_EQUALS_1, S_HELP_LOOP_EQUALS_2, S_HELP_LOOP_EQUALS_3});
            put_back_error();
        }
        scan_loop_values(s, m);
    }
    if (tok_cmd != CMD_COLON_SIGN) {
        report_missing(':');
        set_help({S_HELP_LOOP_COLON_1, S_HELP_LOOP_COLON_2, S_HELP_LOOP_COLON_3});
        put_back_error();
    }
    NodeRef tail = take_word();
    set_token_info(tail, SYM_LOOP_REPEAT);
    scan_mode = SM_LOOP_DEFINING;
    scan_mode_info = keyword;
    set_loop_body(s, collect_body(CMD_LOOP_OPEN, subst, tail, 0));
    scan_mode = SM_NORMAL;
    set_loop_link(s, loop_top);
    loop_top = s;
    next_round();
}

void loop_repeat() {
    while (cur_level.kind > LK_LINE_MAX && cur_level.cursor == NULL_REF) pop_token_list();
    if (loop_top == NULL_REF) {
        start_error_message(S_LOST_LOOP);
        set_help({S_HELP_LOST_LOOP_1, S_HELP_LOST_LOOP_2});
        report_error();
        return;
    }
    next_round();
}

void exit_loop_if() {
    parse_boolean();
    if (tracing_commands()) {
        begin_trace();
        put_fresh_string('{');
        put_command(CMD_OP_NULLARY, acc_value);
        put_char('}');
        end_trace(false);
    }
    if (acc_value != TRUE_CODE) {
        if (tok_cmd != CMD_SEMI) {
            report_missing(';');
            set_help({S_HELP_EXIT_SEMI_1, S_HELP_EXIT_SEMI_2});
            put_back_error();
        }
        return;
    }
    if (loop_top == NULL_REF) {
        start_error_message(S_NO_LOOP_TO_EXIT);
        set_help({S_HELP_NO_LOOP_TO_EXIT});
        if (tok_cmd == CMD_SEMI)
            report_error();
        else
            put_back_error();
        return;
    }
    // Everything read since the round began goes: macro levels with their arguments,
    // inserted text, strings being read, up to the body itself.
    NodeRef body = NULL_REF;
    while (body == NULL_REF) {
        if (at_line_level()) {
            if (level_count == 0) internal_confusion(S_WORD_LOOP_EXIT_IF);
            pop_line_level();
        } else {
            if (cur_level.kind == LK_ENDLESS_BODY || cur_level.kind == LK_LOOP_BODY)
                body = cur_level.begin;
            pop_token_list();
        }
    }
    if (body != loop_body(loop_top)) internal_confusion(S_WORD_LOOP_EXIT_IF);
    end_loop();
}

void next_round() {
    NodeRef s = loop_top;
    uint16_t kind = loop_kind(s);
    if (kind == LOOP_ENDLESS) {
        push_token_list(loop_body(s), LK_ENDLESS_BODY);
        return;
    }
    NodeRef value;
    if (kind == LOOP_OVER_LIST) {
        NodeRef p = loop_values(s);
        if (p == NULL_REF) {
            end_loop();
            return;
        }
        set_loop_values(s, node_link(p));
        value = listed_value(p);
        give_word(p);
    } else {
        NodeRef q = kind;
        Fixed16 v = progression_current(q);
        Fixed16 step = progression_step(q), limit = progression_limit(q);
        if ((step > 0 && v > limit) || (step < 0 && v < limit)) {
            end_loop();
            return;
        }
        value = number_capsule(v);
        int64_t next = static_cast<int64_t>(v) + step;
        if (next > INT32_MAX) {
            // The next value lies beyond every number: the next round ends the loop.
            set_progression_current(q, INT32_MAX);
            set_progression_limit(q, INT32_MAX - 1);
        } else if (next < INT32_MIN) {
            set_progression_current(q, INT32_MIN);
            set_progression_limit(q, INT32_MIN + 1);
        } else {
            set_progression_current(q, static_cast<Fixed16>(next));
        }
    }
    push_token_list(loop_body(s), LK_LOOP_BODY);
    push_argument(value);
    if (tracing_commands()) show_traced_value(value);
}

void end_loop() {
    NodeRef s = loop_top;
    uint16_t kind = loop_kind(s);
    if (kind == LOOP_OVER_LIST) {
        NodeRef p = loop_values(s);
        while (p != NULL_REF) {
            NodeRef q = node_link(p);
            free_loop_value(listed_value(p));
            give_word(p);
            p = q;
        }
    } else if (kind != LOOP_ENDLESS) {
        give_node(kind, PROGRESSION_NODE_SIZE);
    }
    loop_top = loop_link(s);
    free_token_list(loop_body(s));
    give_node(s, LOOP_NODE_SIZE);
}

void push_argument(NodeRef v) {
    if (param_top >= param_peak) {
        param_peak = param_top + 1;
        if (param_peak > static_cast<int32_t>(PARAM_LIMIT))
            capacity_overflow(S_CAP_PARAM_STACK, PARAM_LIMIT);
    }
    param_stack[param_top++] = v;
}

void report_bad_bound(StringId what) {
    show_bad_value(NULL_REF, S_BAD_LOOP_BOUND);
    put_string(what);
    put_string(S_BAD_LOOP_BOUND_END);
    set_help({S_HELP_BAD_BOUND_1, S_HELP_BAD_BOUND_2, S_HELP_BAD_BOUND_3, S_HELP_BAD_BOUND_4});
    report_error();
    drop_acc(0);
}

}  // namespace ql
