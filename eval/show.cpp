// The show commands: tokens and their meanings, memory statistics, values, whole
// variable trees and the dependencies among the unknowns.
#include "core/alloc.h"
#include "core/errors.h"
#include "core/print.h"
#include "core/strings.h"
#include "eval/deps.h"
#include "eval/internals.h"
#include "eval/parser.h"
#include "eval/statements.h"
#include "eval/values.h"
#include "eval/variables.h"
#include "frontend/commands.h"
#include "frontend/expander.h"
#include "frontend/macros.h"
#include "frontend/scanner.h"
#include "frontend/symbols.h"
#include "frontend/tokenlists.h"
#include "pool_ids.h"

namespace ql {

namespace {

// The current token (read without expansion) and what it means.
void show_token() {
    // A tok_sym of 0 means a token with no symbol: a number literal, a capsule, or otherwise a
    // string.
    put_fresh_string(S_SHOW_TOKEN_PREFIX);
    if (tok_sym == 0) {
        if (tok_cmd == CMD_NUMBER_LIT) {
            put_fixed(tok_mod);
        } else if (tok_cmd == CMD_CAPSULE) {
            put_char('(');
            put_value(static_cast<NodeRef>(tok_mod), 0);
            put_char(')');
        } else {
            put_char('"');
            put_string(tok_mod);
            put_char('"');
            // The string reference carried by the token is released once it has been printed.
            release_string_ref(static_cast<StringId>(tok_mod));
        }
        return;
    }
    put_string(symbol_name[tok_sym].name);
    put_char('=');
    // A stored command at or above GUARDED_OFFSET marks the symbol as guarded. The marker is
    // printed before the command itself.
    if (symbol_command(tok_sym) >= GUARDED_OFFSET) put_string(S_SHOW_GUARDED);
    put_command(tok_cmd, tok_mod);
    if (tok_cmd == CMD_MACRO) {
        put_newline();
        // The large limit lets the macro body print in full, in practice.
        put_macro(static_cast<NodeRef>(tok_mod), NULL_REF, 100000);
    }
}

// Each item is scanned without expansion, but the token after it is read expanded. The loop goes
// on only while that following token is a comma.
void show_tokens() {
    do {
        scan_token();
        show_token();
        next_expanded_token();
    } while (tok_cmd == CMD_COMMA_SIGN);
}

// Prints words in use in the low and high areas, then the free gap between them. For example,
// low_area_end 1000 and high_area_start 1500 give 499 free words. It then prints strings and pool
// characters added since start-up, and the room left in each.
void show_statistics() {
    put_fresh_string(S_STATS_MEMORY);
    put_int(words_in_low_use);
    put_char('&');
    put_int(words_in_high_use);
    put_string(S_STATS_MEMORY_MIDDLE);
    put_int(static_cast<int32_t>(high_area_start) - static_cast<int32_t>(low_area_end) - 1);
    put_string(S_STATS_MEMORY_END);
    put_newline();
    put_fresh_string(S_STATS_STRINGS);
    put_int(string_count - initial_string_count);
    put_char('&');
    put_int(pool_end - initial_pool_end);
    put_string(S_STATS_STRINGS_MIDDLE);
    put_int(static_cast<int32_t>(MAX_STRINGS) - string_count);
    put_char('&');
    put_int(static_cast<int32_t>(POOL_SIZE) - pool_end);
    put_string(S_STATS_STRINGS_END);
    put_newline();
    next_expanded_token();
}

// Each expression is parsed into the accumulator, printed with mode 2, then released by drop_acc
// before the next comma is checked.
void show_values() {
    do {
        next_expanded_token();
        parse_expression();
        put_fresh_string(S_SHOW_VALUE_PREFIX);
        put_value(NULL_REF, 2);
        drop_acc(0);
    } while (tok_cmd == CMD_COMMA_SIGN);
}

// Every variable with a value below node p, in the order of the tree.
void show_variable_tree(NodeRef p) {
    check_stack();
    uint8_t t = value_type(p);
    // Attributes are visited first, up to ATTR_END, then subscripts for as long as the node's
    // name_kind stays NK_SUBSCRIPT.
    if (t == VT_COMPOUND) {
        NodeRef q = attr_head(p);
        do {
            show_variable_tree(q);
            q = node_link(q);
        } while (q != ATTR_END);
        q = subscript_head(p);
        while (name_kind(q) == NK_SUBSCRIPT) {
            show_variable_tree(q);
            q = node_link(q);
        }
    } else if (t >= VT_MACRO_PLAIN) {
        put_fresh_string(S_EMPTY);
        put_variable_name(p);
        if (t > VT_MACRO_PLAIN) {
            put_char(' ');
            put_command(CMD_MACRO_MARK, 3);
        }
        put_string(S_SHOW_VAR_MACRO);
        // The body is cut to fit the line. At column 20 the limit is 44; from column 59 on it is
        // 5.
        int32_t limit = log_column < 59 ? 64 - log_column : 5;
        put_macro(static_cast<NodeRef>(value_field(p)), NULL_REF, limit);
    } else if (t != VT_UNDEFINED) {
        put_fresh_string(S_EMPTY);
        put_variable_name(p);
        put_char('=');
        put_value(p, 0);
    }
}

void show_variables() {
    do {
        scan_token();
        // A whole tree is shown only for a symbol below INTERNAL_REF_BASE whose meaning is a
        // variable with a nonzero root. Anything else is shown as a plain token.
        if (tok_sym > 0 && tok_sym < INTERNAL_REF_BASE && tok_cmd == CMD_VARIABLE && tok_mod != 0)
            show_variable_tree(static_cast<NodeRef>(tok_mod));
        else
            show_token();
        next_expanded_token();
    } while (tok_cmd == CMD_COMMA_SIGN);
}

void show_dependencies() {
    // The ring has no forward link in the dependent itself; each dependent is reached from the
    // previous one's constant term.
    NodeRef p = node_link(DEP_RING_HEAD);
    while (p != DEP_RING_HEAD) {
        if (is_traced_var(p)) {
            put_fresh_string(S_EMPTY);
            put_variable_name(p);
            // Plain linear dependents print with '=', and the other kind with its own marker.
            if (value_type(p) == VT_LINEAR_DEP)
                put_char('=');
            else
                put_string(S_SHOW_SCALED_EQUALS);
            print_dep_list(dep_list(p), value_type(p));
        }
        // On to the constant term of p's list, which links to the next dependent.
        p = dep_list(p);
        while (term_var(p) != NULL_REF) p = term_next(p);
        p = term_next(p);
    }
    next_expanded_token();
}

}  // namespace

void exec_show() {
    // tok_mod picks the show variant; any value above 3 shows dependencies.
    switch (tok_mod) {
        case 0:
            show_tokens();
            break;
        case 1:
            show_statistics();
            break;
        case 2:
            show_values();
            break;
        case 3:
            show_variables();
            break;
        default:
            show_dependencies();
            break;
    }
    // With IQ_SHOW_STOPPING positive, every show ends in an error stop so the user can look at the
    // output.
    if (iq_value[IQ_SHOW_STOPPING] > 0) {
        start_error_message(S_SHOW_OK);
        if (interaction_mode < STOP_ON_ERROR) {
            // Without a pause the stop is not an error worth counting.
            help_count = 0;
            error_count = static_cast<uint8_t>(error_count - 1);
        } else {
            set_help({S_HELP_SHOW_OK});
        }
        // A command ending at a semicolon is reported at once; otherwise the error goes through
        // put_back_error.
        if (tok_cmd == CMD_SEMI)
            report_error();
        else
            put_back_error();
    }
}

}  // namespace ql
