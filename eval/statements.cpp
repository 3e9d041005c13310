// The main statement loop: statements that start with an expression (equations,
// assignments, titles), declarations, and the dispatch of the command statements.
#include "eval/statements.h"

#include "core/errors.h"
#include "core/print.h"
#include "core/strings.h"
#include "eval/deps.h"
#include "eval/internals.h"
#include "eval/parser.h"
#include "eval/values.h"
#include "eval/variables.h"
#include "frontend/commands.h"
#include "frontend/expander.h"
#include "frontend/macros.h"
#include "frontend/scanner.h"
#include "frontend/symbols.h"
#include "frontend/tokenlists.h"
#include "output/rasterfile.h"
#include "pool_ids.h"

namespace ql {

uint16_t each_job_symbol = 0;

// drop_acc(0) releases whatever the accumulator owns (string reference, shape or value node) and
// leaves it as the known numeric 0, so the statement can go on with a harmless value.
void report_error_and_drop() {
    report_error();
    drop_acc(0);
}

// Fixed16 has 16 fraction bits and bit 15 is the half. For 2.5 (163840), 163840>>16 is 2 and bit
// 15 is set, giving 3. For -2.5 (-163840) the arithmetic shift floors to -3 and bit 15 is set,
// giving -2, so halves go toward plus infinity.
int32_t round_to_integer(Fixed16 x) {
    // The integer part plus one when the fraction is at least a half.
    return (x >> 16) + ((x >> 15) & 1);
}

namespace {

// Reads tokens without acting on them up to the first whose command is at least
// `stop`; the scanner knows that a faulty statement is being skipped.
void skip_tokens_until(uint16_t stop) {
    // The flushing mode is set only for the loop and put back afterwards, so later scanning runs
    // normally.
    scan_mode = SM_FLUSHING;
    // The loop scans before it tests, so the token that is current on entry is passed over even if
    // it would stop the loop. The loop returns with the stopping token current.
    do {
        scan_token();
        // A string literal token holds a string reference in tok_mod; the token is discarded here,
        // so its reference is given up.
        if (tok_cmd == CMD_STRING_LIT) release_string_ref(static_cast<StringId>(tok_mod));
    } while (tok_cmd < stop);
    scan_mode = SM_NORMAL;
}

// A statement that starts with an expression.
void exec_expression_statement() {
    var_stop_cmd = CMD_ASSIGN;
    parse_expression();
    // An expression followed by the group end is the value of its group.
    if (tok_cmd >= CMD_GROUP_CLOSE) return;
    // The token after the expression chooses the statement. With an equal sign the accumulator
    // becomes the left side of an equation; with an assignment sign it must be a token list naming
    // the target.
    if (tok_cmd == CMD_EQUAL_SIGN) {
        exec_equation();
    } else if (tok_cmd == CMD_ASSIGN) {
        exec_assignment();
    } else if (acc_type == VT_STRING) {
        if (iq_value[IQ_TRACE_TITLES] > 0) {
            put_fresh_string(S_EMPTY);
            put_string(acc_value);
        }
        if (iq_value[IQ_PROOFING] > 0) {
            if (rf_file_name == 0) rf_open();
            rf_special_string(S_RF_TITLE_KEY, static_cast<StringId>(acc_value));
        }
    } else if (acc_type != VT_VOID) {
        show_bad_value(NULL_REF, S_ISOLATED_EXPRESSION);
        set_help({S_HELP_ISOLATED_1, S_HELP_ISOLATED_2, S_HELP_ISOLATED_3});
        report_error();
    }
    // drop_acc leaves the known value 0, so the type is then forced to void: the statement leaves
    // no value behind.
    drop_acc(0);
    acc_type = VT_VOID;
}

void exec_define() {
    // tok_mod picks the kind of definition. Above 2 it is an operator macro, 1 or 2 an ordinary
    // macro, and 0 falls through with no action.
    if (tok_mod > 2)
        define_operator_macro();
    else if (tok_mod > 0)
        define_macro();
    // The definition-end word alone does nothing; the statement's end complains.
}

void exec_command_statement() {
    if (iq_value[IQ_TRACE_COMMANDS] > 0) show_command(tok_cmd, tok_mod);
    switch (tok_cmd) {
        case CMD_SHOW_IN_WINDOW:
            exec_show_in_window();
            break;
        case CMD_SAVE_SYMBOLS:
            exec_save_symbols();
            break;
        case CMD_SAVE_INTERNAL:
            exec_save_internal();
            break;
        case CMD_ALIAS:
            exec_alias();
            break;
        case CMD_DECLARE_INTERNAL:
            exec_declare_internal();
            break;
        case CMD_DEFINE:
            exec_define();
            break;
        case CMD_EMIT_CHAR:
            exec_emit_glyph();
            break;
        case CMD_PICTURE_ADD:
            exec_add_to_picture();
            break;
        case CMD_PICTURE_CULL:
            exec_cull();
            break;
        case CMD_METRIC:
            exec_metric();
            break;
        case CMD_PROTECT:
            exec_protect();
            break;
        case CMD_SHOW:
            exec_show();
            break;
        case CMD_SET_INTERACTION:
            exec_set_interaction();
            break;
        case CMD_SEED_RANDOM:
            exec_seed_random();
            break;
        case CMD_MESSAGE:
            exec_message();
            break;
        case CMD_EACH_JOB:
            exec_each_job();
            break;
        case CMD_DECLARE_DELIMS:
            exec_declare_delims();
            break;
        case CMD_WINDOW_OPEN:
            exec_open_window();
            break;
        case CMD_SPECIAL_OUT:
            exec_special_out();
            break;
        case CMD_TYPE:
            exec_declaration();
            break;
        // exec_statement sends only codes at or below CMD_TYPE here, so any code without a case is
        // an internal inconsistency.
        default:
            internal_confusion(S_WHERE_STATEMENT);
    }
}

}  // namespace

void exec_statement() {
    // Cleared first so that an empty statement, one that starts with a terminator, leaves no
    // value.
    acc_type = VT_VOID;
    next_expanded_token();
    // The command codes are ordered. Above CMD_PLUS_MINUS and below CMD_SEMI they cannot begin a
    // statement; from CMD_SEMI up they end an empty statement; between CMD_TYPE and CMD_PLUS_MINUS
    // they begin an expression; at or below CMD_TYPE they are commands.
    if (tok_cmd > CMD_PLUS_MINUS) {
        if (tok_cmd < CMD_SEMI) {
            start_error_message(S_CANNOT_BEGIN);
            put_command(tok_cmd, tok_mod);
            put_char('\'');
            set_help({S_HELP_CANNOT_BEGIN_1, S_HELP_CANNOT_BEGIN_2, S_HELP_CANNOT_BEGIN_3,
                      S_HELP_CANNOT_BEGIN_4, S_HELP_CANNOT_BEGIN_5});
            put_back_error();
            next_expanded_token();
        }
    } else if (tok_cmd > CMD_TYPE) {
        exec_expression_statement();
    } else {
        exec_command_statement();
        // A command gives no value, also when it ends a group (a value left by the
        // statement that follows a failed save of an internal is released).
        drop_acc(0);
        acc_type = VT_VOID;
    }
    // Every statement must stop on a token at or above CMD_SEMI. Anything left over is reported
    // and skipped up to the next such token.
    if (tok_cmd < CMD_SEMI) {
        start_error_message(S_EXTRA_TOKENS);
        set_help({S_HELP_EXTRA_TOKENS_1, S_HELP_EXTRA_TOKENS_2, S_HELP_EXTRA_TOKENS_3,
                  S_HELP_EXTRA_TOKENS_4, S_HELP_EXTRA_TOKENS_5, S_HELP_EXTRA_TOKENS_6});
        put_back_error();
        skip_tokens_until(CMD_SEMI);
    }
    // The error count is reset after each statement, so it counts only the errors within one
    // statement.
    error_count = 0;
}

void exec_program() {
    do {
        exec_statement();
        // At the outermost level a group end has nothing to close. It is reported, and the loop
        // goes on until the stop command is current.
        if (tok_cmd == CMD_GROUP_CLOSE) {
            start_error_message(S_EXTRA_GROUP_END);
            put_command(tok_cmd, tok_mod);
            put_char('\'');
            set_help({S_HELP_EXTRA_GROUP_END_1, S_HELP_EXTRA_GROUP_END_2});
            report_error_and_drop();
        }
    } while (tok_cmd != CMD_STOP_RUN);
}

// Entered with the left side in the accumulator and the equal sign current. In a chain such as a =
// b = c the recursion states b = c first, and a is equated afterwards.
void exec_equation() {
    NodeRef lhs = stash_value();
    next_expanded_token();
    var_stop_cmd = CMD_ASSIGN;
    parse_expression();
    if (tok_cmd == CMD_EQUAL_SIGN)
        exec_equation();
    else if (tok_cmd == CMD_ASSIGN)
        exec_assignment();
    // iq_value holds Fixed16 values, so this tests command tracing above 2.0. put_value(NULL_REF)
    // prints the accumulator, which is the right side.
    if (iq_value[IQ_TRACE_COMMANDS] > 2 * 65536) {
        begin_trace();
        put_fresh_string(S_TRACE_EQUATION_OPEN);
        put_value(lhs, 0);
        put_string(S_TRACE_EQUATION_JOIN);
        put_value(NULL_REF, 0);
        put_string(S_TRACE_EQUATION_CLOSE);
        end_trace(false);
    }
    if (acc_type == VT_PATH_UNKNOWN && value_type(lhs) == VT_PAIR) {
        // The equation turns the pair into a path when the pair is on the right.
        NodeRef p = stash_value();
        unstash_value(lhs);
        lhs = p;
    }
    equate(lhs);
}

namespace {

void put_assignment_target(NodeRef lhs) {
    // A token_info above INTERNAL_REF_BASE marks an internal quantity, whose index is the
    // difference. Any other value is the symbol of a variable name.
    uint16_t info = token_info(lhs);
    if (info > INTERNAL_REF_BASE)
        put_string(iq_name[info - INTERNAL_REF_BASE]);
    else
        put_token_list(lhs, NULL_REF, 1000, 0);
}

// Used when find_variable gives NULL_REF. That happens when the symbol is no longer a variable, or
// when a suffix runs into a value typed above VT_COMPOUND.
void report_obliterated(NodeRef t) {
    start_error_message(S_VARIABLE_NAMED);
    put_token_list(t, NULL_REF, 1000, 0);
    put_string(S_OBLITERATED);
    set_help({S_HELP_OBLITERATED_1, S_HELP_OBLITERATED_2, S_HELP_OBLITERATED_3});
}

}  // namespace

void exec_assignment() {
    // Only a token list, the name of a variable, can be assigned to. Any other left side is
    // reported and the statement goes on as an equation.
    if (acc_type != VT_TOKENS) {
        show_bad_value(NULL_REF, S_IMPROPER_ASSIGNMENT);
        set_help({S_HELP_IMPROPER_ASSIGNMENT_1, S_HELP_IMPROPER_ASSIGNMENT_2});
        report_error();
        exec_equation();
        return;
    }
    NodeRef lhs = static_cast<NodeRef>(acc_value);
    // The name list now belongs to lhs and is freed at the end; the accumulator no longer refers
    // to it.
    acc_type = VT_VOID;
    next_expanded_token();
    var_stop_cmd = CMD_ASSIGN;
    parse_expression();
    if (tok_cmd == CMD_EQUAL_SIGN)
        exec_equation();
    else if (tok_cmd == CMD_ASSIGN)
        exec_assignment();
    if (iq_value[IQ_TRACE_COMMANDS] > 2 * 65536) {
        begin_trace();
        put_fresh_string('{');
        put_assignment_target(lhs);
        put_string(S_WORD_ASSIGN);
        put_value(NULL_REF, 0);
        put_char('}');
        end_trace(false);
    }
    uint16_t info = token_info(lhs);
    if (info > INTERNAL_REF_BASE) {
        uint8_t k = static_cast<uint8_t>(info - INTERNAL_REF_BASE);
        // An internal quantity takes only a known numeric value; the value is copied straight into
        // iq_value.
        if (acc_type == VT_KNOWN_NUMERIC) {
            iq_value[k] = acc_value;
        } else {
            show_bad_value(NULL_REF, S_INTERNAL_NEEDS_KNOWN_1);
            put_string(iq_name[k]);
            put_string(S_INTERNAL_NEEDS_KNOWN_2);
            set_help({S_HELP_INTERNAL_NEEDS_KNOWN_1, S_HELP_INTERNAL_NEEDS_KNOWN_2});
            report_error_and_drop();
        }
    } else {
        // The first token holds the symbol, and its link holds the suffix tokens that
        // find_variable follows.
        NodeRef p = find_variable(info, node_link(lhs));
        if (p != NULL_REF) {
            // Forget the old value, then state the equation variable = right side; the
            // right side was evaluated before, so x := x + 1 sees the old x.
            NodeRef rhs = stash_value();
            // unknown_type_of keeps the kind but forgets the value. For example, a known,
            // dependent or independent numeric becomes VT_NUMERIC_NEW, and a pending pen becomes
            // VT_PEN_UNKNOWN. Pairs and transforms keep their type, and with value field 0 they
            // have no part block.
            uint8_t t = unknown_type_of(value_type(p));
            free_value(p);
            set_value_type(p, t);
            set_value_field(p, 0);
            // The variable is stashed as the left side and the right side is returned to the
            // accumulator. This is the same order equate gets in exec_equation. For x known as 5
            // in x := x + 1, the 6 is stashed, x becomes new numeric, and x = 6 is stated.
            copy_value_to_acc(p);
            NodeRef fresh = stash_value();
            unstash_value(rhs);
            equate(fresh);
        } else {
            report_obliterated(lhs);
            report_error_and_drop();
        }
    }
    // Reached on every path past the type check, including both error branches.
    free_token_list(lhs);
}

void exec_declaration() {
    // Type words below VT_TRANSFORM are shifted up by one to their unknown variant. For example, a
    // modifier of VT_BOOLEAN declares VT_BOOLEAN_UNKNOWN, and VT_PAIR stays as it is.
    uint8_t t = static_cast<uint8_t>(tok_mod >= VT_TRANSFORM ? tok_mod : tok_mod + 1);
    do {
        NodeRef name = scan_declared_name();
        SymbolId s = token_info(name);
        // With drop_suffixes true the whole tree under the name is discarded, suffixed variables
        // included. A redeclaration therefore forgets every old value before find_variable
        // rebuilds the node.
        clear_variable(symbol_operand(s), node_link(name), true);
        NodeRef q = find_variable(s, node_link(name));
        if (q != NULL_REF) {
            set_value_type(q, t);
            // Value field 0 means the variable is in no ring and has no part block yet.
            set_value_field(q, 0);
        } else {
            start_error_message(S_CONFLICTING_DECLARATION);
            set_help({S_HELP_CONFLICTING_DECLARATION_1, S_HELP_CONFLICTING_DECLARATION_2});
            report_error_and_drop();
        }
        free_token_list(name);
        // After a name only a comma or a later-coded token may follow. A comma continues the loop;
        // a numeric literal gets its own help line.
        if (tok_cmd < CMD_COMMA_SIGN) {
            start_error_message(S_ILLEGAL_SUFFIX);
            set_help(
                {S_HELP_ILLEGAL_SUFFIX_1, S_HELP_ILLEGAL_SUFFIX_2, S_HELP_ILLEGAL_SUFFIX_3,
                 tok_cmd == CMD_NUMBER_LIT ? S_HELP_ILLEGAL_SUFFIX_NUMBER : S_HELP_ILLEGAL_SUFFIX_4,
                 S_HELP_ILLEGAL_SUFFIX_5});
            report_error_and_drop();
            // The offending token is the current one: it is skipped with the rest.
            if (tok_cmd == CMD_STRING_LIT) release_string_ref(static_cast<StringId>(tok_mod));
            skip_tokens_until(CMD_COMMA_SIGN);
        }
    } while (tok_cmd == CMD_COMMA_SIGN);
}

}  // namespace ql
