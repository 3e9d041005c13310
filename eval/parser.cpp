// The expression parser: recursive descent over primaries, secondaries, tertiaries and
// expressions. No tree is built: each level leaves its result in the accumulator, keeps
// a left operand in a capsule while the right one is read, and applies the operation at
// once.
#include "eval/parser.h"

#include "core/alloc.h"
#include "core/arith.h"
#include "core/driver.h"
#include "core/errors.h"
#include "core/print.h"
#include "core/strings.h"
#include "eval/deps.h"
#include "eval/internals.h"
#include "eval/opcodes.h"
#include "eval/operations.h"
#include "eval/savestack.h"
#include "eval/statements.h"
#include "eval/values.h"
#include "eval/variables.h"
#include "frontend/commands.h"
#include "frontend/expander.h"
#include "frontend/input.h"
#include "frontend/macros.h"
#include "frontend/scanner.h"
#include "frontend/symbols.h"
#include "frontend/tokenlists.h"
#include "geometry/paths.h"
#include "geometry/pens.h"
#include "geometry/pictures.h"
#include "pool_ids.h"

namespace ql {

uint8_t var_stop_cmd = 0;
Fixed16 pair_x = 0, pair_y = 0;

namespace {

// Every level starts with a token of these commands (type words up to signs).
inline bool can_start_expression(uint16_t c) {
    return c >= CMD_TYPE && c <= CMD_PLUS_MINUS;
}

// Numeric kinds the parser combines: known, dependent and independent numbers.
inline bool is_numeric_acc() {
    return acc_type > VT_NUMERIC_NEW && acc_type <= VT_INDEP_VAR;
}

// The error has been started and its help set: report it and replace the accumulator
// by the known number v.
void flush_with_error(Fixed16 v) {
    report_error();
    drop_acc(v);
}

void report_bad_subscript() {
    show_bad_value(NULL_REF, S_PARSE_BAD_SUBSCRIPT);
    set_help({S_HELP_PARSE_BAD_SUBSCRIPT});
    flush_with_error(0);
}

void report_missing_bracket() {
    report_missing(']');
    set_help({S_HELP_PARSE_MISSING_BRACKET_1, S_HELP_PARSE_MISSING_BRACKET_2,
              S_HELP_PARSE_MISSING_BRACKET_3});
    put_back_error();
}

// A new capsule of type t; its value field is the caller's to fill.
NodeRef new_capsule(uint8_t t) {
    NodeRef p = take_node(VALUE_NODE_SIZE);
    set_node_link(p, NULL_REF);
    set_name_kind(p, NK_CAPSULE);
    set_value_type(p, t);
    set_value_field(p, 0);
    return p;
}

// The list of independent variable x, to be stored in value node p: p becomes dependent
// on x, or known 0 when x's coefficient has been rescaled away.
void set_dependent_on(NodeRef p, NodeRef x) {
    NodeRef list = dep_of_var(x);
    if (term_var(list) == NULL_REF) {
        give_node(list, DEP_TERM_SIZE);
        set_value_type(p, VT_KNOWN_NUMERIC);
        set_value_field(p, 0);
    } else {
        set_value_type(p, VT_LINEAR_DEP);
        dep_attach(p, list);
    }
}

// Part node d receives a copy of the value of part node s.
void copy_part(NodeRef d, NodeRef s) {
    uint8_t t = value_type(s);
    switch (t) {
        case VT_INDEP_VAR:
            set_dependent_on(d, s);
            break;
        case VT_LINEAR_DEP:
        case VT_SCALED_DEP:
            set_value_type(d, t);
            dep_attach(d, dep_copy(dep_list(s)));
            break;
        default:
            set_value_type(d, t);
            set_value_field(d, value_field(s));
            break;
    }
}

// A pen value gains one reference: the count is the high half of its first word.
void add_pen_ref(NodeRef pen) {
    node_word(pen).set_hi_half(static_cast<uint16_t>(node_word(pen).hi_half() + 1));
}

void add_macro_ref(NodeRef def) {
    set_token_info(def, static_cast<uint16_t>(token_info(def) + 1));
}

// A one-word node whose value is v (macro arguments, one-token lists).
NodeRef new_info_word(uint16_t v) {
    NodeRef p = take_word();
    set_token_info(p, v);
    return p;
}

}  // namespace

void copy_value_to_acc(NodeRef p) {
    uint8_t t = value_type(p);
    switch (t) {
        case VT_VOID:
        case VT_BOOLEAN:
        case VT_KNOWN_NUMERIC:
            acc_type = t;
            acc_value = value_field(p);
            break;
        case VT_BOOLEAN_UNKNOWN:
        case VT_STRING_UNKNOWN:
        case VT_PEN_UNKNOWN:
        case VT_PATH_UNKNOWN:
        case VT_PICTURE_UNKNOWN:
            acc_type = t;
            acc_value = ring_add(p);
            break;
        case VT_STRING:
            add_string_ref(static_cast<StringId>(value_field(p)));
            acc_type = t;
            acc_value = value_field(p);
            break;
        case VT_PEN:
            add_pen_ref(static_cast<NodeRef>(value_field(p)));
            acc_type = t;
            acc_value = value_field(p);
            break;
        case VT_PEN_PENDING:
        case VT_PATH:
            acc_value = clone_path(static_cast<NodeRef>(value_field(p)));
            acc_type = t;
            break;
        case VT_PICTURE:
            acc_value = copy_picture(static_cast<NodeRef>(value_field(p)));
            acc_type = t;
            break;
        case VT_TRANSFORM:
        case VT_PAIR: {
            if (value_node(p) == NULL_REF) new_parts(p);
            NodeRef c = new_capsule(t);
            int32_t size = parts_size(t);
            NodeRef block = take_node(size);
            NodeRef from = value_node(p);
            for (int32_t k = size - 2; k >= 0; k -= 2) {
                NodeRef part = static_cast<NodeRef>(block + k);
                set_node_link(part, NULL_REF);
                set_name_kind(part, static_cast<uint8_t>(NK_PART_X + k / 2));
                copy_part(part, static_cast<NodeRef>(from + k));
            }
            set_node_link(block, c);
            set_value_field(c, block);
            acc_type = t;
            acc_value = c;
            break;
        }
        case VT_NUMERIC_NEW:
        case VT_INDEP_VAR: {
            if (t == VT_NUMERIC_NEW) make_independent(p);
            NodeRef c = new_capsule(VT_INDEP_VAR);
            set_dependent_on(c, p);
            if (value_type(c) == VT_KNOWN_NUMERIC) {
                give_node(c, VALUE_NODE_SIZE);
                acc_type = VT_KNOWN_NUMERIC;
                acc_value = 0;
            } else {
                acc_type = VT_LINEAR_DEP;
                acc_value = c;
            }
            break;
        }
        case VT_LINEAR_DEP:
        case VT_SCALED_DEP: {
            NodeRef c = new_capsule(t);
            dep_attach(c, dep_copy(dep_list(p)));
            acc_type = t;
            acc_value = c;
            break;
        }
        default:
            // Undefined, token-list, compound and macro values never reach here: a
            // variable's value node always has one of the types above.
            internal_confusion(S_PARSE_WHERE_COPY);
    }
}

void report_bad_start(StringId level) {
    start_error_message(S_PARSE_BAD_START_1);
    put_command(tok_cmd, tok_mod);
    put_string(S_PARSE_BAD_START_2);
    put_string(level);
    set_help({S_HELP_PARSE_BAD_START_1, S_HELP_PARSE_BAD_START_2, S_HELP_PARSE_BAD_START_3,
              S_HELP_PARSE_BAD_START_4});
    put_back_token();
    tok_sym = 0;
    tok_cmd = CMD_NUMBER_LIT;
    tok_mod = 0;
    insert_error();
    // The inserted 0 is read with the stop command suspended: a macro expanded meanwhile
    // must not see the statement's request.
    uint8_t saved = var_stop_cmd;
    var_stop_cmd = 0;
    next_expanded_token();
    var_stop_cmd = saved;
}

void stash_into_part(NodeRef p) {
    set_value_type(p, acc_type);
    if (acc_type == VT_KNOWN_NUMERIC) {
        set_value_field(p, acc_value);
    } else if (acc_type == VT_INDEP_VAR) {
        set_dependent_on(p, static_cast<NodeRef>(acc_value));
        // The independent variable goes; its place in p's list is taken by whatever
        // its elimination leaves there.
        drop_acc(0);
    } else {
        // A dependent value: p takes over the list and the place in the ring.
        NodeRef a = static_cast<NodeRef>(acc_value);
        set_dep_list(p, dep_list(a));
        set_dep_prev(p, dep_prev(a));
        set_node_link(dep_prev(a), p);
        give_node(a, VALUE_NODE_SIZE);
    }
    acc_type = VT_VOID;
}

void push_back_value() {
    NodeRef p = stash_value();
    set_node_link(p, NULL_REF);
    pop_exhausted_token_lists();
    push_token_list(p, LK_BACKED_UP);
}

void fraction_times(Fixed16 n, Fixed16 d) {
    if (iq_value[IQ_TRACE_COMMANDS] > 2 * FIXED_ONE) {
        begin_trace();
        put_fresh_string(S_PARSE_TRACE_FRACTION_1);
        put_fixed(n);
        put_char('/');
        put_fixed(d);
        put_string(S_PARSE_TRACE_FRACTION_2);
        put_value(NULL_REF, 0);
        put_string(S_PARSE_TRACE_FRACTION_3);
        end_trace(false);
    }
    // A variable's own independent parts must not change: work on a copy.
    NodeRef old = NULL_REF;
    if (acc_type == VT_PAIR || acc_type == VT_TRANSFORM) {
        NodeRef block = value_node(static_cast<NodeRef>(acc_value));
        for (int32_t k = parts_size(acc_type) - 2; k >= 0; k -= 2)
            if (value_type(static_cast<NodeRef>(block + k)) != VT_KNOWN_NUMERIC)
                old = static_cast<NodeRef>(acc_value);
    } else if (acc_type == VT_INDEP_VAR) {
        old = static_cast<NodeRef>(acc_value);
    }
    if (old != NULL_REF) copy_value_to_acc(old);
    Frac28 v = frac_quotient(n, d);
    if (acc_type == VT_KNOWN_NUMERIC) {
        acc_value = frac_product(acc_value, v);
    } else if (acc_type == VT_PAIR || acc_type == VT_TRANSFORM) {
        NodeRef block = value_node(static_cast<NodeRef>(acc_value));
        for (int32_t k = parts_size(acc_type) - 2; k >= 0; k -= 2)
            scale_numeric(static_cast<NodeRef>(block + k), v, false);
    } else {
        scale_numeric(NULL_REF, v, false);
    }
    if (old != NULL_REF) {
        free_value(old);
        give_node(old, VALUE_NODE_SIZE);
    }
}

namespace {

// A number, a fraction of two numbers, and an implicit multiplication of what follows.
void parse_numeric_primary() {
    acc_type = VT_KNOWN_NUMERIC;
    acc_value = tok_mod;
    next_expanded_token();
    Fixed16 num = 0, den = 0;
    if (tok_cmd == CMD_DIVIDE_SIGN) {
        next_expanded_token();
        if (tok_cmd != CMD_NUMBER_LIT) {
            // Not a fraction: the slash is an ordinary division.
            put_back_token();
            tok_cmd = CMD_DIVIDE_SIGN;
            tok_mod = OP_DIV;
            tok_sym = SYM_SLASH_COPY;
            return;
        }
        num = acc_value;
        den = tok_mod;
        if (den == 0) {
            start_error_message(S_PARSE_DIVIDE_BY_ZERO);
            set_help({S_HELP_PARSE_DIVIDE_BY_ZERO});
            report_error();
        } else {
            acc_value = fixed_quotient(num, den);
        }
        check_arith_error();
        next_expanded_token();
    }
    if (tok_cmd >= CMD_TYPE && tok_cmd <= CMD_VARIABLE) {
        NodeRef p = stash_value();
        parse_primary();
        if (magnitude(num) >= magnitude(den) || acc_type < VT_PAIR) {
            apply_binary(p, OP_MUL);
        } else {
            fraction_times(num, den);
            give_node(p, VALUE_NODE_SIZE);
        }
    }
}

// Where the name read so far leads in the variable tree, following the collective
// subscript for subscripts; 0 once it leads nowhere.
NodeRef step_name_lookup(NodeRef q, NodeRef t) {
    if (q == NULL_REF || value_type(q) != VT_COMPOUND) return NULL_REF;
    NodeRef r = node_link(attr_head(q));  // the collective subscript attribute
    if (t < high_area_start) return r;    // a numeric token: a subscript
    uint16_t s = token_info(t);
    while (attr_symbol(r) < s) r = node_link(r);
    return attr_symbol(r) == s ? r : NULL_REF;
}

// A variable primary. Returns true when a macro variable was called instead: its
// expansion is then the current input and the primary starts again.
bool parse_variable_primary(uint8_t stop) {
    NodeRef head = take_word();  // list head; its link is the first token
    NodeRef tail = head;
    NodeRef before_macro = NULL_REF;  // the last token before the suffixed macro's name
    NodeRef macro_name = NULL_REF;    // the token naming a suffixed macro, once found
    NodeRef macro_def = NULL_REF;
    NodeRef q = static_cast<NodeRef>(tok_mod);  // lookup position, 0 once it ends
    for (;;) {
        NodeRef t = make_token_node();
        set_node_link(t, NULL_REF);
        set_node_link(tail, t);
        if (macro_name == NULL_REF) {
            q = tail == head ? q : step_name_lookup(q, t);
            if (q != NULL_REF && value_type(q) >= VT_MACRO_PLAIN) {
                NodeRef def = static_cast<NodeRef>(value_field(q));
                set_node_link(tail, NULL_REF);
                if (value_type(q) == VT_MACRO_PLAIN) {
                    NodeRef args = new_info_word(node_link(head));
                    set_node_link(args, new_info_word(t));
                    give_word(head);
                    call_macro(def, args, 0);
                    next_expanded_token();
                    return true;
                }
                add_macro_ref(def);
                before_macro = tail;
                macro_name = t;
                macro_def = def;
            }
        }
        tail = t;
        next_expanded_token();
        if (tok_cmd == CMD_OPEN_BRACKET) {
            next_expanded_token();
            parse_expression();
            if (tok_cmd == CMD_CLOSE_BRACKET) {
                if (acc_type != VT_KNOWN_NUMERIC) report_bad_subscript();
                tok_cmd = CMD_NUMBER_LIT;
                tok_mod = acc_value;
                tok_sym = 0;
            } else {
                // Not a subscript: the bracket belongs to whatever follows the name.
                put_back_token();
                push_back_value();
                tok_cmd = CMD_OPEN_BRACKET;
                tok_mod = 0;
                tok_sym = SYM_LBRACKET_COPY;
            }
        }
        if (tok_cmd != CMD_INTERNAL && tok_cmd != CMD_VARIABLE && tok_cmd != CMD_NUMBER_LIT) break;
    }
    if (macro_name != NULL_REF) {
        put_back_token();
        NodeRef suffix = node_link(macro_name);
        set_node_link(macro_name, NULL_REF);
        set_node_link(before_macro, NULL_REF);
        NodeRef args = new_info_word(node_link(head));
        NodeRef second = new_info_word(macro_name);
        set_node_link(args, second);
        set_node_link(second, new_info_word(suffix));
        give_word(head);
        call_macro(macro_def, args, 0);
        release_macro(macro_def);
        next_expanded_token();
        return true;
    }
    NodeRef name = node_link(head);
    give_word(head);
    if (tok_cmd == stop) {
        acc_type = VT_TOKENS;
        acc_value = name;
        return false;
    }
    NodeRef v = find_variable(token_info(name), node_link(name));
    if (v != NULL_REF) {
        copy_value_to_acc(v);
    } else {
        start_error_message(S_PARSE_OBLITERATED_1);
        put_token_list(name, NULL_REF, 1000, 0);
        put_string(S_PARSE_OBLITERATED_2);
        set_help(
            {S_HELP_PARSE_OBLITERATED_1, S_HELP_PARSE_OBLITERATED_2, S_HELP_PARSE_OBLITERATED_3});
        report_error();
        acc_type = VT_KNOWN_NUMERIC;
        acc_value = 0;
    }
    free_token_list(name);
    return false;
}

// A left delimiter: a bracketed expression, or a pair of two numeric ones.
void parse_delimited() {
    SymbolId l = tok_sym;
    SymbolId r = static_cast<SymbolId>(tok_mod);
    next_expanded_token();
    parse_expression();
    if (tok_cmd == CMD_COMMA_SIGN && is_numeric_acc()) {
        NodeRef pair = new_capsule(VT_PAIR);
        new_parts(pair);
        NodeRef block = value_node(pair);
        stash_into_part(block);
        next_expanded_token();
        parse_expression();
        if (!is_numeric_acc()) {
            show_bad_value(NULL_REF, S_PARSE_NONNUMERIC_Y);
            set_help({S_HELP_PARSE_NONNUMERIC_Y_1, S_HELP_PARSE_NONNUMERIC_Y_2,
                      S_HELP_PARSE_NONNUMERIC_Y_3, S_HELP_PARSE_NONNUMERIC_Y_4});
            flush_with_error(0);
        }
        stash_into_part(static_cast<NodeRef>(block + 2));
        check_closing_delim(l, r);
        acc_type = VT_PAIR;
        acc_value = pair;
    } else {
        check_closing_delim(l, r);
    }
    next_expanded_token();
}

// A block: statements up to the block's end; its value is that of the last one.
void parse_group() {
    int32_t begun = line_no;
    if (iq_value[IQ_TRACE_COMMANDS] > 0) show_command(tok_cmd, tok_mod);
    push_group_boundary();
    do {
        exec_statement();
    } while (tok_cmd == CMD_SEMI);
    if (tok_cmd != CMD_GROUP_CLOSE) {
        start_error_message(S_PARSE_BLOCK_UNENDED_1);
        put_int(begun);
        put_string(S_PARSE_BLOCK_UNENDED_2);
        set_help({S_HELP_PARSE_BLOCK_UNENDED_1, S_HELP_PARSE_BLOCK_UNENDED_2});
        put_back_error();
        tok_cmd = CMD_GROUP_CLOSE;
        tok_mod = 0;
        tok_sym = group_close_sym;
    }
    restore_group();
    if (iq_value[IQ_TRACE_COMMANDS] > 0) show_command(tok_cmd, tok_mod);
    next_expanded_token();
}

// An operation written with the of-word between its two operands.
void parse_of_operation() {
    uint8_t m = static_cast<uint8_t>(tok_mod);
    next_expanded_token();
    parse_expression();
    if (tok_cmd != CMD_OF_WORD) {
        report_missing(S_WORD_OF);
        put_string(S_PARSE_OF_FOR);
        put_op_name(m);
        set_help({S_HELP_PARSE_OF});
        put_back_error();
    }
    NodeRef p = stash_value();
    next_expanded_token();
    parse_primary();
    apply_binary(p, m);
}

// A number followed by a left bracket: t[u, v] is u + t(v - u). Without the comma the
// bracket is given back to the caller, with what was read after it.
void parse_mediation() {
    NodeRef t = stash_value();
    next_expanded_token();
    parse_expression();
    if (tok_cmd != CMD_COMMA_SIGN) {
        put_back_token();
        push_back_value();
        tok_cmd = CMD_OPEN_BRACKET;
        tok_mod = 0;
        tok_sym = SYM_LBRACKET_COPY;
        unstash_value(t);
        return;
    }
    NodeRef u = stash_value();
    next_expanded_token();
    parse_expression();
    if (tok_cmd != CMD_CLOSE_BRACKET) report_missing_bracket();
    NodeRef v = stash_value();
    copy_value_to_acc(u);
    apply_binary(v, OP_SUB);
    apply_binary(t, OP_MUL);
    apply_binary(u, OP_ADD);
    next_expanded_token();
}

}  // namespace

void parse_primary() {
    check_stack();
    for (;;) {
        check_arith_error();
        if (interrupt_pending && interrupts_allowed) {
            put_back_token();
            handle_interrupt();
            next_expanded_token();
        }
        uint8_t stop = var_stop_cmd;
        var_stop_cmd = 0;
        switch (tok_cmd) {
            case CMD_OPEN_DELIM:
                parse_delimited();
                break;
            case CMD_GROUP_OPEN:
                parse_group();
                break;
            case CMD_OP_NULLARY:
                apply_nullary(static_cast<uint8_t>(tok_mod));
                next_expanded_token();
                break;
            case CMD_SUFFIX_TO_STRING: {
                next_expanded_token();
                parse_suffix();
                NodeRef list = static_cast<NodeRef>(acc_value);
                uint8_t saved = output_target;
                output_target = TO_POOL;
                put_token_list(list, NULL_REF, 100000, 0);
                output_target = saved;
                free_token_list(list);
                acc_type = VT_STRING;
                acc_value = finish_string();
                break;
            }
            case CMD_OP_OF:
                parse_of_operation();
                break;
            case CMD_CAPSULE:
                copy_value_to_acc(static_cast<NodeRef>(tok_mod));
                next_expanded_token();
                break;
            case CMD_STRING_LIT:
                acc_type = VT_STRING;
                acc_value = tok_mod;
                next_expanded_token();
                break;
            case CMD_INTERNAL: {
                uint16_t k = static_cast<uint16_t>(tok_mod);
                if (stop == CMD_ASSIGN) {
                    next_expanded_token();
                    if (tok_cmd == CMD_ASSIGN) {
                        acc_type = VT_TOKENS;
                        acc_value = new_info_word(static_cast<uint16_t>(INTERNAL_REF_BASE + k));
                        return;
                    }
                    put_back_token();
                }
                acc_type = VT_KNOWN_NUMERIC;
                acc_value = iq_value[k];
                next_expanded_token();
                break;
            }
            case CMD_VARIABLE:
                if (parse_variable_primary(stop)) continue;
                break;
            case CMD_NUMBER_LIT:
                parse_numeric_primary();
                break;
            case CMD_TYPE:
            case CMD_OP_UNARY:
            case CMD_CYCLE_MARK:
            case CMD_PLUS_MINUS: {
                uint8_t m = static_cast<uint8_t>(tok_mod);
                next_expanded_token();
                parse_primary();
                apply_unary(m);
                break;
            }
            default:
                report_bad_start(S_PARSE_LEVEL_PRIMARY);
                continue;
        }
        break;
    }
    if (tok_cmd == CMD_OPEN_BRACKET && is_numeric_acc()) parse_mediation();
}

void parse_suffix() {
    NodeRef head = take_word();
    NodeRef tail = head;
    for (;;) {
        if (tok_cmd == CMD_OPEN_BRACKET) {
            next_expanded_token();
            parse_expression();
            if (acc_type != VT_KNOWN_NUMERIC) report_bad_subscript();
            if (tok_cmd != CMD_CLOSE_BRACKET) report_missing_bracket();
            tok_cmd = CMD_NUMBER_LIT;
            tok_mod = acc_value;
            tok_sym = 0;
        }
        NodeRef p;
        if (tok_cmd == CMD_NUMBER_LIT)
            p = make_number_token(tok_mod);
        else if (tok_cmd == CMD_VARIABLE || tok_cmd == CMD_INTERNAL)
            p = new_info_word(tok_sym);
        else
            break;
        set_node_link(tail, p);
        tail = p;
        next_expanded_token();
    }
    acc_type = VT_TOKENS;
    acc_value = node_link(head);
    give_word(head);
}

namespace {

// The infix operator of the current token, applied to the accumulator as its left
// operand and to what `parse_operand` reads after it as its right operand. An operator
// macro is called instead, with the current token put back behind its expansion; then
// the next token is read and the answer is true: the caller's level starts over.
bool apply_infix_operator(uint16_t macro_cmd, void (*parse_operand)()) {
    NodeRef p = stash_value();
    bool is_macro = tok_cmd == macro_cmd;
    NodeRef def = static_cast<NodeRef>(tok_mod);
    uint8_t m = static_cast<uint8_t>(tok_mod);
    SymbolId name = tok_sym;
    if (is_macro) add_macro_ref(def);
    next_expanded_token();
    parse_operand();
    if (!is_macro) {
        apply_binary(p, m);
        return false;
    }
    put_back_token();
    call_operator_macro(p, def, name);
    release_macro(def);
    next_expanded_token();
    return true;
}

}  // namespace

void parse_secondary() {
    for (;;) {
        if (!can_start_expression(tok_cmd)) report_bad_start(S_PARSE_LEVEL_SECONDARY);
        parse_primary();
        bool restart = false;
        while (!restart && tok_cmd >= CMD_CONJUNCTION && tok_cmd <= CMD_OP_SECONDARY)
            restart = apply_infix_operator(CMD_MACRO_OP2, parse_primary);
        if (!restart) return;
    }
}

void parse_tertiary() {
    for (;;) {
        if (!can_start_expression(tok_cmd)) report_bad_start(S_PARSE_LEVEL_TERTIARY);
        parse_secondary();
        // A pending pen becomes a pen here, before anything combines it.
        if (acc_type == VT_PEN_PENDING) make_pen_from_pending();
        bool restart = false;
        while (!restart && tok_cmd >= CMD_PLUS_MINUS && tok_cmd <= CMD_OP_TERTIARY)
            restart = apply_infix_operator(CMD_MACRO_OP3, parse_secondary);
        if (!restart) return;
    }
}

void parse_expression() {
    check_stack();
    uint8_t stop = var_stop_cmd;
    for (;;) {
        if (!can_start_expression(tok_cmd)) report_bad_start(S_PARSE_LEVEL_EXPRESSION);
        parse_tertiary();
        bool restart = false;
        while (!restart && tok_cmd >= CMD_OPEN_BRACE && tok_cmd <= CMD_EQUAL_SIGN) {
            // In an equation or assignment the statement handles the equals sign.
            if (tok_cmd == CMD_EQUAL_SIGN && stop == CMD_ASSIGN) return;
            if (tok_cmd == CMD_OPEN_BRACE || tok_cmd == CMD_JOIN_CURVE ||
                (tok_cmd == CMD_CONCAT && (acc_type == VT_PAIR || acc_type == VT_PATH))) {
                if (!parse_path_construction()) return;
                continue;
            }
            restart = apply_infix_operator(CMD_MACRO_OP4, parse_tertiary);
        }
        if (!restart) return;
    }
}

void parse_boolean() {
    next_expanded_token();
    parse_expression();
    if (acc_type != VT_BOOLEAN) {
        show_bad_value(NULL_REF, S_PARSE_UNDEFINED_CONDITION);
        set_help({S_HELP_PARSE_CONDITION_1, S_HELP_PARSE_CONDITION_2});
        flush_with_error(FALSE_CODE);
        acc_type = VT_BOOLEAN;
    }
}

}  // namespace ql
