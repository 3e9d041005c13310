// Conditionals: the open conditionals form a stack of two-word nodes; a condition is
// evaluated when its keyword is expanded, and the text of every branch not taken is
// skipped token by token without expansion.
#include "frontend/conditionals.h"

#include "core/alloc.h"
#include "core/arith.h"
#include "core/errors.h"
#include "core/nodestore.h"
#include "core/print.h"
#include "core/strings.h"
#include "eval/internals.h"
#include "eval/parser.h"
#include "eval/values.h"
#include "eval/variables.h"
#include "frontend/commands.h"
#include "frontend/expander.h"
#include "frontend/input.h"
#include "frontend/scanner.h"
#include "frontend/symbols.h"
#include "frontend/tokenlists.h"
#include "pool_ids.h"

namespace ql {

NodeRef cond_top;
uint8_t cond_allowed;
uint8_t cond_state;
int32_t cond_line;

void init_conditionals() {
    cond_top = NULL_REF;
    cond_allowed = 0;
    cond_state = 0;
    cond_line = 0;
}

namespace {

// A conditional's node keeps what its opening replaced: the enclosing conditional
// (link), the state and keyword limit of the enclosing branch, and its starting line.
constexpr int32_t COND_NODE_SIZE = 2;

NodeRef cond_link(NodeRef p) {
    return node_word(p).lo_half();
}
void set_cond_link(NodeRef p, NodeRef q) {
    node_word(p).set_lo_half(q);
}
uint8_t saved_cond_state(NodeRef p) {
    return node_word(p).subtag_byte();
}
void set_saved_cond_state(NodeRef p, uint8_t v) {
    node_word(p).set_subtag_byte(v);
}
uint8_t saved_cond_allowed(NodeRef p) {
    return node_word(p).tag_byte();
}
void set_saved_cond_allowed(NodeRef p, uint8_t v) {
    node_word(p).set_tag_byte(v);
}
int32_t saved_cond_line(NodeRef p) {
    return node_word(static_cast<NodeRef>(p + 1)).whole();
}
void set_saved_cond_line(NodeRef p, int32_t v) {
    node_word(static_cast<NodeRef>(p + 1)).set_whole(v);
}

void push_conditional() {
    NodeRef p = take_node(COND_NODE_SIZE);
    set_cond_link(p, cond_top);
    set_saved_cond_state(p, cond_state);
    set_saved_cond_allowed(p, cond_allowed);
    set_saved_cond_line(p, cond_line);
    cond_top = p;
    cond_allowed = COND_IF;
    cond_line = line_no;
    cond_state = COND_IF;
}

void trace_truth() {
    if (iq_value[IQ_TRACE_COMMANDS] <= FIXED_ONE) return;
    begin_trace();
    put_fresh_string(acc_value == TRUE_CODE ? S_COND_TRACE_TRUE : S_COND_TRACE_FALSE);
    end_trace(false);
}

}  // namespace

void pop_conditional() {
    NodeRef p = cond_top;
    cond_line = saved_cond_line(p);
    cond_state = saved_cond_state(p);
    cond_allowed = saved_cond_allowed(p);
    cond_top = cond_link(p);
    give_node(p, COND_NODE_SIZE);
}

void start_conditional() {
    push_conditional();
    const NodeRef mine = cond_top;
    for (;;) {
        // A condition (of the opening keyword or of an else-if) is read.
        parse_boolean();
        trace_truth();
        uint8_t limit = COND_ELSE_IF;
        for (;;) {
            expect_colon();
            if (acc_value == TRUE_CODE) {
                // The branch is read normally; its end is met by continue_conditional.
                set_cond_allowed(limit, mine);
                return;
            }
            for (;;) {
                skip_cond_text();
                if (cond_top == mine) break;
                // A conditional opened inside the condition is still open: its keywords
                // are not ours, but its end closes it.
                if (tok_mod == COND_END) pop_conditional();
            }
            cond_state = static_cast<uint8_t>(tok_mod);
            cond_line = line_no;
            if (tok_mod == COND_END) {
                pop_conditional();
                return;
            }
            if (tok_mod == COND_ELSE_IF) break;
            // The last branch: taken as if its condition held, and only the end may
            // follow it.
            acc_type = VT_BOOLEAN;
            acc_value = TRUE_CODE;
            limit = COND_END;
            next_expanded_token();
        }
    }
}

void continue_conditional() {
    if (tok_mod > cond_allowed) {
        if (cond_allowed == COND_IF) {
            // The condition is still being read: end it with a colon first.
            report_missing(':');
            set_help({S_HELP_COND_COLON});
            put_back_token();
            tok_sym = SYM_COLON_COPY;
            insert_error();
        } else {
            start_error_message(S_EXTRA_KEYWORD);
            put_command(CMD_COND_NEXT, tok_mod);
            set_help({S_HELP_EXTRA_COND});
            report_error();
        }
        return;
    }
    // A branch that was taken has run into the next one: skip the rest.
    while (tok_mod != COND_END) skip_cond_text();
    pop_conditional();
}

void skip_cond_text() {
    scan_mode = SM_SKIPPING;
    scan_mode_info = line_no;
    int32_t depth = 0;
    for (;;) {
        scan_token();
        if (tok_cmd == CMD_COND_OPEN) {
            ++depth;
        } else if (tok_cmd == CMD_COND_NEXT) {
            if (depth == 0) break;
            if (tok_mod == COND_END) --depth;
        } else if (tok_cmd == CMD_STRING_LIT) {
            release_string_ref(static_cast<StringId>(tok_mod));
        }
    }
    scan_mode = SM_NORMAL;
}

void set_cond_allowed(uint8_t value, NodeRef node) {
    if (node == cond_top) {
        cond_allowed = value;
        return;
    }
    // The node of an inner conditional keeps the limit of the one around it.
    for (NodeRef q = cond_top; q != NULL_REF; q = cond_link(q)) {
        if (cond_link(q) == node) {
            set_saved_cond_allowed(q, value);
            return;
        }
    }
    internal_confusion(S_WORD_IF);
}

void expect_colon() {
    if (tok_cmd == CMD_COLON_SIGN) return;
    report_missing(':');
    set_help({S_HELP_COLON_1, S_HELP_COLON_2});
    put_back_error();
}

}  // namespace ql
