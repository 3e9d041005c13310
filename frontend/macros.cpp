// Macros: reading a definition's heading and storing its body with the parameters
// replaced by their codes, and calling a stored macro: its arguments are collected,
// put on the parameter stack, and its body becomes an input level.
#include "frontend/macros.h"

#include "core/alloc.h"
#include "core/errors.h"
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
#include "frontend/tokenlists.h"
#include "pool_ids.h"

namespace ql {

namespace {

// The substitution list of a body being collected: two-word nodes holding a parameter's
// name (high half of word 0, beside the link) and its code (word 1).
constexpr int32_t SUBST_NODE_SIZE = 2;

// Each new entry goes in front of the list, and collect_body takes the first entry whose name
// matches. A parameter named twice in one heading is therefore replaced by the code of its last
// occurrence.
NodeRef add_substitution(NodeRef list, SymbolId name, uint16_t code) {
    NodeRef p = take_node(SUBST_NODE_SIZE);
    set_node_link(p, list);
    node_word(p).set_hi_half(name);
    set_value_field(p, code);
    return p;
}

// Frees a whole substitution chain. collect_body calls this once the body is stored, so a list
// handed to it must not be used afterwards.
void free_substitutions(NodeRef p) {
    while (p != NULL_REF) {
        NodeRef q = node_link(p);
        give_node(p, SUBST_NODE_SIZE);
        p = q;
    }
}

NodeRef new_token_word(uint16_t v) {
    NodeRef p = take_word();
    set_token_info(p, v);
    return p;
}

// Positions run from 0 to PARAM_LIMIT - 1. A heading that would need one more position is reported
// as a parameter-stack overflow while the definition is being read, not when it is called.
void check_param_position(uint32_t i) {
    if (i >= PARAM_LIMIT) capacity_overflow(S_CAP_PARAM_STACK, static_cast<int32_t>(PARAM_LIMIT));
}

// The spelling of symbol s.
StringId name_of(SymbolId s) {
    return symbol_name[s].name;
}

void trace_argument(NodeRef v, int32_t position, int32_t kind) {
    if (iq_value[IQ_TRACE_MACROS] <= 0) return;
    begin_trace();
    put_macro_arg(v, position, kind);
    end_trace(false);
}

// The arguments of a call, collected in order.
struct ArgList {
    NodeRef head = NULL_REF;
    NodeRef tail = NULL_REF;
    // The number of arguments appended so far. It is also the position of the next argument, so
    // tracing numbers the first argument 0.
    int32_t count = 0;
};

// Appends the accumulator as the next argument: a token list as it is, any other value
// in a capsule.
void store_argument(ArgList& args, int32_t kind) {
    // A token list is taken over directly from the accumulator; any other value is first stashed
    // in a capsule. Either way the argument's node keeps only a reference to the value, in its
    // token info.
    NodeRef v = acc_type == VT_TOKENS ? static_cast<NodeRef>(acc_value) : stash_value();
    NodeRef p = new_token_word(v);
    if (args.head == NULL_REF)
        args.head = p;
    else
        set_node_link(args.tail, p);
    args.tail = p;
    trace_argument(v, args.count, kind);
    ++args.count;
}

}  // namespace

void read_symbol() {
    for (;;) {
        scan_token();
        // A token_sym of 0 means the token is not a symbol at all, such as a literal. Symbols
        // numbered above SYM_PLACEHOLDER are also refused.
        if (tok_sym != 0 && tok_sym <= SYM_PLACEHOLDER) return;
        start_error_message(S_MISSING_SYMBOL);
        // The first help line depends on whether a symbol was read but refused, or a token that is
        // no symbol at all.
        set_help({tok_sym != 0 ? S_HELP_SYMBOL_FIXED : S_HELP_SYMBOL_1, S_HELP_SYMBOL_2,
                  S_HELP_SYMBOL_3});
        // A rejected string literal gives up its string reference here so the string is not kept.
        if (tok_sym == 0 && tok_cmd == CMD_STRING_LIT)
            release_string_ref(static_cast<StringId>(tok_mod));
        // The placeholder symbol is handed to insert_error. The loop then scans again and stops at
        // the first token that passes the test above.
        tok_sym = SYM_PLACEHOLDER;
        insert_error();
    }
}

void read_fresh_symbol() {
    read_symbol();
    // The symbol's earlier meaning is cleared so the definition about to be read starts from
    // nothing.
    clear_symbol(tok_sym, false);
}

void expect_equals() {
    // Both "=" and the assignment sign are accepted. Any other token is put back with an error,
    // and reading goes on as if "=" had been there.
    if (tok_cmd == CMD_EQUAL_SIGN || tok_cmd == CMD_ASSIGN) return;
    report_missing('=');
    set_help({S_HELP_EQUALS_1, S_HELP_EQUALS_2, S_HELP_EQUALS_3, S_HELP_EQUALS_4, S_HELP_EQUALS_5});
    put_back_error();
}

void check_closing_delim(SymbolId l, SymbolId r) {
    // A closing delimiter carries its opening symbol in tok_mod, so only the closer paired with l
    // ends the group.
    if (tok_cmd == CMD_CLOSE_DELIM && tok_mod == l) return;
    // The expected closing symbol was found, but it no longer acts as that delimiter. This is
    // reported without putting the token back.
    if (tok_sym == r) {
        start_error_message(S_NO_LONGER_DELIM_1);
        put_string(name_of(r));
        put_string(S_NO_LONGER_DELIM_2);
        set_help({S_HELP_NO_LONGER_DELIM_1, S_HELP_NO_LONGER_DELIM_2, S_HELP_NO_LONGER_DELIM_3});
        report_error();
    } else {
        report_missing(name_of(r));
        set_help({S_HELP_CLOSE_HEADING_1, S_HELP_CLOSE_HEADING_2});
        put_back_error();
    }
}

// Body tokens are chained from the shared TOKEN_BUILD_HEAD. depth counts nested openers of the
// same terminator command: tok_mod > 0 opens and tok_mod 0 closes. For a loop inside a loop body,
// depth goes 1, then 2 at the inner opener, then back to 1 at the inner end, and the outer end
// breaks at depth 1. The final terminator itself is not stored.
NodeRef collect_body(uint16_t terminator, NodeRef subst, NodeRef tail, int32_t marks) {
    NodeRef p = TOKEN_BUILD_HEAD;
    set_node_link(p, NULL_REF);
    int32_t depth = 1;
    for (;;) {
        scan_token();
        if (tok_sym != 0) {
            for (NodeRef q = subst; q != NULL_REF; q = node_link(q)) {
                // A parameter's name is replaced by its code. Setting the command to CMD_NO_OP
                // keeps the replaced token from being taken for the terminator or a macro mark.
                if (node_word(q).hi_half() == tok_sym) {
                    tok_sym = static_cast<uint16_t>(value_field(q));
                    tok_cmd = CMD_NO_OP;
                    break;
                }
            }
            if (tok_cmd == terminator) {
                if (tok_mod > 0) {
                    ++depth;
                } else if (depth == 1) {
                    break;
                } else {
                    --depth;
                }
            } else if (tok_cmd == CMD_MACRO_MARK) {
                // A mark with tok_mod 0 quotes the following token, which is stored unchanged.
                // Marks 1..marks become suffix parameters. With marks 2, mark 1 becomes
                // SUFFIX_PARAM_BASE and mark 2 becomes SUFFIX_PARAM_BASE + 1, matching positions 0
                // and 1 that define_macro reserves.
                if (tok_mod == 0)
                    scan_token();  // quoted: stored whatever it is
                else if (tok_mod <= marks)
                    tok_sym = static_cast<uint16_t>(SUFFIX_PARAM_BASE - 1 + tok_mod);
            }
        }
        NodeRef q = make_token_node();
        set_node_link(p, q);
        p = q;
    }
    // The tail is the loop-repeat word for loops, the closing group symbol for variable macros,
    // and null otherwise.
    set_node_link(p, tail);
    free_substitutions(subst);
    // The shared head is reused by the next build, so only its link is returned and the head
    // itself stays in place.
    return node_link(TOKEN_BUILD_HEAD);
}

// Builds a word list holding the symbol, then one word for each suffix: a variable or internal
// symbol, or 0 for an empty bracket pair. The list stops at the first token that is not one of
// these.
NodeRef scan_declared_name() {
    read_symbol();
    SymbolId x = tok_sym;
    if (symbol_command(x) != CMD_VARIABLE) clear_symbol(x, false);
    NodeRef head = new_token_word(x);
    NodeRef tail = head;
    for (;;) {
        next_expanded_token();
        if (tok_sym == 0) break;
        uint16_t suffix;
        if (tok_cmd == CMD_VARIABLE || tok_cmd == CMD_INTERNAL) {
            suffix = tok_sym;
        } else if (tok_cmd == CMD_OPEN_BRACKET) {
            SymbolId bracket = tok_sym;
            int32_t bracket_mod = tok_mod;
            next_expanded_token();
            // A left bracket that is not immediately closed is no suffix. The token after it is
            // put back and the bracket is restored as the current token for the caller.
            if (tok_cmd != CMD_CLOSE_BRACKET) {
                put_back_token();
                tok_sym = bracket;
                tok_cmd = CMD_OPEN_BRACKET;
                tok_mod = bracket_mod;
                break;
            }
            suffix = 0;  // the collective subscript
        } else {
            break;
        }
        NodeRef q = new_token_word(suffix);
        set_node_link(tail, q);
        tail = q;
    }
    if (symbol_command(x) != CMD_VARIABLE) clear_symbol(x, false);
    // A name with no variable root yet gets one here, so find_variable in define_macro has a root
    // to search.
    if (symbol_operand(x) == NULL_REF) new_var_root(x);
    return head;
}

void define_macro() {
    // tok_mod 2 marks a macro stored in a variable rather than in a symbol's meaning.
    const bool variable = tok_mod == 2;
    // The first word of every definition is its reference count. The words after it hold parameter
    // codes, then one kind word, then the body.
    NodeRef def = new_token_word(0);  // one reference: the definition's own
    NodeRef target = NULL_REF;        // the variable holding a variable macro
    int32_t marks;
    if (!variable) {
        read_fresh_symbol();
        SymbolId s = tok_sym;
        scan_mode_info = s;
        scan_token();
        scan_mode = SM_OP_DEFINING;
        // The symbol takes the macro meaning before its heading and body are read.
        symbol_meaning[s] = Meaning{def, CMD_MACRO};
        marks = 0;
    } else {
        NodeRef names = scan_declared_name();
        SymbolId x = token_info(names);
        // Whatever the variable held before is cleared before it is looked up and given the macro.
        clear_variable(symbol_operand(x), node_link(names), true);
        target = find_variable(x, node_link(names));
        give_word_list(names);
        if (target == NULL_REF) {
            start_error_message(S_BAD_MACRO_NAME);
            set_help({S_HELP_BAD_MACRO_NAME_1, S_HELP_BAD_MACRO_NAME_2});
            report_error();
            // A name that finds no variable is reported, and the body is still read into a spare
            // node so that the input stays in step.
            target = BAD_MACRO_NODE;
        }
        scan_mode = SM_VAR_DEFINING;
        scan_mode_info = target;
        marks = 2;
        // A third macro mark reserves a third suffix position. Parameters then start at position 3
        // and the stored type becomes VT_TOKENS + 3.
        if (tok_cmd == CMD_MACRO_MARK && tok_mod == 3) {
            marks = 3;
            scan_token();
        }
        set_value_type(target, static_cast<uint8_t>(VT_TOKENS + marks));
        set_value_field(target, def);
    }
    // Positions 0..marks-1 belong to the suffix marks, so numbered parameters start after them.
    uint32_t i = static_cast<uint32_t>(marks);
    NodeRef subst = NULL_REF;
    NodeRef tail = def;
    // Bracketed parameters.
    while (tok_cmd == CMD_OPEN_DELIM) {
        SymbolId l = tok_sym;
        // The matching closing symbol of a group opener is carried in tok_mod.
        SymbolId r = static_cast<SymbolId>(tok_mod);
        scan_token();
        uint16_t base;
        // Only a parameter kind at or above EXPR_PARAM_BASE may open a bracketed group. Without
        // one, expression parameters are assumed. Example with marks 0: a heading with groups
        // (expr a, b) and (text t) gives codes EXPR+0, EXPR+1, TEXT+2.
        if (tok_cmd == CMD_PARAM_KIND && tok_mod >= EXPR_PARAM_BASE) {
            base = static_cast<uint16_t>(tok_mod);
        } else {
            start_error_message(S_MISSING_PARAM_TYPE);
            set_help({S_HELP_PARAM_TYPE});
            put_back_error();
            base = EXPR_PARAM_BASE;
        }
        do {
            NodeRef q = new_token_word(static_cast<uint16_t>(base + i));
            set_node_link(tail, q);
            tail = q;
            read_symbol();
            subst = add_substitution(subst, tok_sym, static_cast<uint16_t>(base + i));
            check_param_position(i);
            scan_token();
            ++i;
        } while (tok_cmd == CMD_COMMA_SIGN);
        check_closing_delim(l, r);
        scan_token();
    }
    // The parameter without brackets, if any.
    uint8_t kind = UP_NONE;
    if (tok_cmd == CMD_PARAM_KIND) {
        uint16_t code;
        // Kinds below EXPR_PARAM_BASE (primary and the like) keep tok_mod itself as the kind,
        // while the parameter is still coded as an expression.
        if (tok_mod < EXPR_PARAM_BASE) {
            kind = static_cast<uint8_t>(tok_mod);
            code = static_cast<uint16_t>(EXPR_PARAM_BASE + i);
        } else {
            kind = tok_mod == EXPR_PARAM_BASE     ? UP_EXPR
                   : tok_mod == SUFFIX_PARAM_BASE ? UP_SUFFIX
                                                  : UP_TEXT;
            code = static_cast<uint16_t>(tok_mod + i);
        }
        check_param_position(i);
        read_symbol();
        subst = add_substitution(subst, tok_sym, code);
        scan_token();
        // "expr x of y" takes two positions: x at i and y at i + 1.
        if (kind == UP_EXPR && tok_cmd == CMD_OF_WORD) {
            kind = UP_EXPR_OF;
            check_param_position(i + 1);
            read_symbol();
            subst =
                add_substitution(subst, tok_sym, static_cast<uint16_t>(EXPR_PARAM_BASE + i + 1));
            scan_token();
        }
    }
    expect_equals();
    // The kind word ends the heading. call_macro stops its bracketed loop at the first word below
    // EXPR_PARAM_BASE and reads it as this kind.
    NodeRef kind_node = new_token_word(kind);
    set_node_link(tail, kind_node);
    tail = kind_node;
    NodeRef closing = NULL_REF;
    // A variable macro's body is stored between a group-open and a group-close symbol.
    if (variable) {
        NodeRef q = new_token_word(group_open_sym);
        set_node_link(tail, q);
        tail = q;
        closing = new_token_word(group_close_sym);
    }
    set_node_link(tail, collect_body(CMD_DEFINE, subst, closing, marks));
    if (target == BAD_MACRO_NODE) {
        // Nothing may call it: the body goes at once, and the node keeps no stale link.
        free_token_list(def);
        set_value_type(BAD_MACRO_NODE, VT_UNDEFINED);
        set_value_field(BAD_MACRO_NODE, 0);
    }
    scan_mode = SM_NORMAL;
    next_expanded_token();
}

void define_operator_macro() {
    // tok_mod gives the command that the operator symbol takes. That meaning is set only after the
    // body has been stored.
    uint16_t c = static_cast<uint16_t>(tok_mod);
    read_symbol();
    // The left operand is parameter EXPR+0 and the right operand is EXPR+1, matching the two
    // arguments that call_operator_macro supplies.
    NodeRef subst = add_substitution(NULL_REF, tok_sym, EXPR_PARAM_BASE);
    read_fresh_symbol();
    SymbolId op = tok_sym;
    scan_mode_info = op;
    read_symbol();
    subst = add_substitution(subst, tok_sym, EXPR_PARAM_BASE + 1);
    scan_token();
    expect_equals();
    scan_mode = SM_OP_DEFINING;
    NodeRef def = new_token_word(0);
    NodeRef kind_node = new_token_word(UP_NONE);
    set_node_link(def, kind_node);
    set_node_link(kind_node, collect_body(CMD_DEFINE, subst, NULL_REF, 0));
    scan_mode = SM_NORMAL;
    symbol_meaning[op] = Meaning{def, c};
    next_expanded_token();
}

// With l = 0, the argument is undelimited. It ends at any token whose command is at or above
// CMD_SEMI while depth is 1, and group symbols nest. With a delimiter, only a closer paired with l
// ends it, and openers with the same closer r nest. The ending token is not stored and remains the
// current token.
void scan_text_argument(SymbolId l, SymbolId r) {
    scan_mode = SM_ABSORBING;
    scan_mode_info = l;
    NodeRef p = TOKEN_BUILD_HEAD;
    set_node_link(p, NULL_REF);
    int32_t depth = 1;
    for (;;) {
        scan_token();
        if (l == 0) {
            if (tok_cmd >= CMD_SEMI) {
                if (depth == 1) break;
                if (tok_cmd == CMD_GROUP_CLOSE) --depth;
            } else if (tok_cmd == CMD_GROUP_OPEN) {
                ++depth;
            }
        } else if (tok_cmd == CMD_CLOSE_DELIM) {
            if (tok_mod == l) {
                if (depth == 1) break;
                --depth;
            }
        } else if (tok_cmd == CMD_OPEN_DELIM && tok_mod == r) {
            ++depth;
        }
        NodeRef q = make_token_node();
        set_node_link(p, q);
        p = q;
    }
    acc_value = node_link(TOKEN_BUILD_HEAD);
    acc_type = VT_TOKENS;
    scan_mode = SM_NORMAL;
}

void call_macro(NodeRef def, NodeRef given, SymbolId name) {
    NodeRef r = node_link(def);
    // The reference count is raised for the duration of the call.
    set_token_info(def, static_cast<uint16_t>(token_info(def) + 1));
    ArgList args;
    // given holds arguments that are already known, such as the suffixes of a variable macro or
    // the operands of an operator macro. They come first, in order.
    args.head = given;
    for (NodeRef p = given; p != NULL_REF; p = node_link(p)) {
        args.tail = p;
        ++args.count;
    }
    if (iq_value[IQ_TRACE_MACROS] > 0) {
        begin_trace();
        put_newline();
        put_macro_name(args.head, name);
        // A count of 3 shows that the call has a third suffix argument.
        if (args.count == 3) put_command(CMD_MACRO_MARK, 3);
        put_macro(def, NULL_REF, 100000);
        int32_t k = 0;
        for (NodeRef p = args.head; p != NULL_REF; p = node_link(p))
            put_macro_arg(token_info(p), k++, 0);
        end_trace(false);
    }
    // Bracketed arguments; a comma as current token means the previous one ended with it.
    tok_cmd = CMD_SEMI;
    SymbolId l = 0, r_delim = 0;
    while (token_info(r) >= EXPR_PARAM_BASE) {
        uint16_t code = token_info(r);
        bool read_argument = true;
        if (tok_cmd != CMD_COMMA_SIGN) {
            next_expanded_token();
            if (tok_cmd != CMD_OPEN_DELIM) {
                start_error_message(S_MISSING_ARGUMENT);
                put_macro_name(args.head, name);
                set_help({S_HELP_ARGUMENT_1, S_HELP_ARGUMENT_2, S_HELP_ARGUMENT_3});
                put_back_error();
                // A missing argument gets a default: an empty token list for suffix and text
                // codes, and zero for expressions.
                if (code >= SUFFIX_PARAM_BASE) {
                    acc_type = VT_TOKENS;
                    acc_value = NULL_REF;
                } else {
                    acc_type = VT_KNOWN_NUMERIC;
                    acc_value = 0;
                }
                // Faking a closed argument makes the next parameter look for a fresh opener
                // instead of a comma.
                tok_cmd = CMD_CLOSE_DELIM;  // as if the argument had been closed
                read_argument = false;
            } else {
                l = tok_sym;
                r_delim = static_cast<SymbolId>(tok_mod);
            }
        }
        if (read_argument) {
            if (code >= TEXT_PARAM_BASE) {
                scan_text_argument(l, r_delim);
            } else {
                next_expanded_token();
                if (code >= SUFFIX_PARAM_BASE)
                    parse_suffix();
                else
                    parse_expression();
            }
            // The argument ended neither with a comma nor with its closer. If another bracketed
            // parameter follows, a comma is assumed; otherwise the closer is reported missing.
            if (tok_cmd != CMD_COMMA_SIGN && !(tok_cmd == CMD_CLOSE_DELIM && tok_mod == l)) {
                if (token_info(node_link(r)) >= EXPR_PARAM_BASE) {
                    report_missing(',');
                    set_help({S_HELP_COMMA_1, S_HELP_COMMA_2, S_HELP_COMMA_3});
                    put_back_error();
                    tok_cmd = CMD_COMMA_SIGN;
                } else {
                    report_missing(name_of(r_delim));
                    set_help({S_HELP_CLOSE_ARGUMENT_1, S_HELP_CLOSE_ARGUMENT_2});
                    put_back_error();
                }
            }
        }
        store_argument(args, code);
        r = node_link(r);
    }
    // A comma still current after all bracketed parameters means the call gave more arguments than
    // the heading has.
    if (tok_cmd == CMD_COMMA_SIGN) {
        start_error_message(S_TOO_MANY_ARGUMENTS);
        put_macro_name(args.head, name);
        put_char(';');
        put_fresh_string(S_TOO_MANY_ARGUMENTS_2);
        put_string(name_of(r_delim));
        put_string(S_MISSING_2);
        set_help({S_HELP_TOO_MANY_1, S_HELP_TOO_MANY_2, S_HELP_TOO_MANY_3});
        report_error();
    }
    // The argument without brackets.
    uint16_t k = token_info(r);
    if (k != UP_NONE) {
        if (k < UP_TEXT) {
            next_expanded_token();
            // A leading "=" or assignment sign before an undelimited non-suffix argument is
            // skipped.
            if (k != UP_SUFFIX && (tok_cmd == CMD_EQUAL_SIGN || tok_cmd == CMD_ASSIGN))
                next_expanded_token();
        }
        switch (k) {
            case UP_PRIMARY:
                parse_primary();
                break;
            case UP_SECONDARY:
                parse_secondary();
                break;
            case UP_TERTIARY:
                parse_tertiary();
                break;
            case UP_EXPR:
                parse_expression();
                break;
            case UP_EXPR_OF:
                parse_expression();
                // The "expr x of y" form stores the expression as one argument and the primary
                // after "of" as the next.
                store_argument(args, k);
                if (tok_cmd != CMD_OF_WORD) {
                    report_missing(S_WORD_OF);
                    put_string(S_MISSING_OF_FOR);
                    put_macro_name(args.head, name);
                    set_help({S_HELP_MISSING_OF});
                    put_back_error();
                }
                next_expanded_token();
                parse_primary();
                break;
            case UP_SUFFIX: {
                SymbolId l_suffix = 0, r_suffix = 0;
                if (tok_cmd == CMD_OPEN_DELIM) {
                    l_suffix = tok_sym;
                    r_suffix = static_cast<SymbolId>(tok_mod);
                    next_expanded_token();
                }
                parse_suffix();
                if (l_suffix != 0) {
                    if (tok_cmd != CMD_CLOSE_DELIM || tok_mod != l_suffix) {
                        report_missing(name_of(r_suffix));
                        set_help({S_HELP_CLOSE_ARGUMENT_1, S_HELP_CLOSE_ARGUMENT_2});
                        put_back_error();
                    }
                    next_expanded_token();
                }
                break;
            }
            default:
                scan_text_argument(0, 0);
                break;
        }
        // The token that ended the argument is put back so it is read again.
        put_back_token();
        store_argument(args, k);
    }
    // The body becomes the current level with its arguments on the parameter stack.
    pop_exhausted_token_lists();
    // Room for every argument is checked before anything is pushed. param_peak records the highest
    // level reached.
    if (param_top + args.count > param_peak) {
        param_peak = param_top + args.count;
        if (param_peak > static_cast<int32_t>(PARAM_LIMIT))
            capacity_overflow(S_CAP_PARAM_STACK, static_cast<int32_t>(PARAM_LIMIT));
    }
    push_token_list(def, LK_MACRO);
    cur_level.origin = name;
    // Reading starts after the kind word, skipping the reference count and heading, at the body's
    // first token.
    cur_level.cursor = node_link(r);
    for (NodeRef p = args.head; p != NULL_REF; p = node_link(p))
        param_stack[param_top++] = token_info(p);
    // Only the list words are freed. The values themselves now belong to the parameter stack.
    give_word_list(args.head);
}

void call_operator_macro(NodeRef left, NodeRef def, SymbolId name) {
    // The left operand is passed as given, and the right operand is the accumulator stashed as a
    // capsule. With a heading of only the kind word UP_NONE, call_macro reads no further
    // arguments.
    NodeRef first = new_token_word(left);
    NodeRef second = new_token_word(stash_value());
    set_node_link(first, second);
    call_macro(def, first, name);
}

}  // namespace ql
