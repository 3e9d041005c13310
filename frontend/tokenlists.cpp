// Token lists: one-word symbol nodes and two-word constant nodes in the node store, the
// token-list levels of the input stack, and their display.
#include "frontend/tokenlists.h"

#include "core/alloc.h"
#include "core/errors.h"
#include "core/nodestore.h"
#include "core/print.h"
#include "core/strings.h"
#include "eval/parser.h"
#include "eval/values.h"
#include "eval/variables.h"
#include "frontend/commands.h"
#include "frontend/macros.h"
#include "frontend/scanner.h"
#include "frontend/symbols.h"
#include "pool_ids.h"

namespace ql {

namespace {

bool is_one_word_node(NodeRef p) {
    return p >= high_area_start;
}

}  // namespace

// Walks the list and frees each node by its kind. One-word symbol nodes go back as single words.
// Value nodes drop what they hold, then go back as VALUE_NODE_SIZE nodes. An empty list (NULL_REF)
// does nothing.
void free_token_list(NodeRef p) {
    while (p != NULL_REF) {
        NodeRef q = p;
        // The link is read before q is given back, because q's storage returns to the store
        // further down.
        p = node_link(q);
        // Nodes at or above high_area_start are one-word symbol tokens; everything below is a
        // value node.
        if (is_one_word_node(q)) {
            give_word(q);
            continue;
        }
        // Numbers, booleans and void hold nothing to free, and a string drops one reference. Any
        // value type not listed means the list is corrupt and is reported as internal confusion.
        switch (value_type(q)) {
            case VT_VOID:
            case VT_BOOLEAN:
            case VT_KNOWN_NUMERIC:
                break;
            case VT_STRING:
                release_string_ref(static_cast<StringId>(value_field(q)));
                break;
            case VT_BOOLEAN_UNKNOWN:
            case VT_STRING_UNKNOWN:
            case VT_PEN:
            case VT_PEN_UNKNOWN:
            case VT_PEN_PENDING:
            case VT_PATH:
            case VT_PATH_UNKNOWN:
            case VT_PICTURE:
            case VT_PICTURE_UNKNOWN:
            case VT_TRANSFORM:
            case VT_PAIR:
            case VT_LINEAR_DEP:
            case VT_SCALED_DEP:
            case VT_INDEP_VAR:
                // A capsule: its value goes with it.
                free_value(q);
                break;
            default:
                internal_confusion(S_WORD_TOKEN_LIST);
        }
        give_node(q, VALUE_NODE_SIZE);
    }
}

// A two-word node marked NK_TOKEN, so put_token_list prints it as a numeric token rather than as a
// capsule value.
NodeRef make_number_token(Fixed16 v) {
    NodeRef p = take_node(VALUE_NODE_SIZE);
    set_value_field(p, v);
    set_value_type(p, VT_KNOWN_NUMERIC);
    set_name_kind(p, NK_TOKEN);
    return p;
}

NodeRef make_token_node() {
    // A nonzero tok_sym means a symbolic token, stored as its symbol id in a single word.
    if (tok_sym != 0) {
        NodeRef p = take_word();
        set_token_info(p, tok_sym);
        return p;
    }
    if (tok_cmd == CMD_CAPSULE) {
        // The copy goes through the accumulator, which must not notice.
        uint8_t kept_type = acc_type;
        int32_t kept_value = acc_value;
        copy_value_to_acc(static_cast<NodeRef>(tok_mod));
        NodeRef p = stash_value();
        // Cutting the link makes the stashed capsule a one-element token list.
        set_node_link(p, NULL_REF);
        acc_type = kept_type;
        acc_value = kept_value;
        return p;
    }
    NodeRef p = take_node(VALUE_NODE_SIZE);
    set_value_field(p, tok_mod);
    // Only numeric literals and strings reach here, so tok_mod is either the number or the string
    // id.
    set_value_type(p, tok_cmd == CMD_NUMBER_LIT ? VT_KNOWN_NUMERIC : VT_STRING);
    set_name_kind(p, NK_TOKEN);
    return p;
}

void push_token_list(NodeRef p, uint8_t kind) {
    // Pushes the current level first. bound records param_top so that pop_token_list later removes
    // exactly the parameters this level added.
    save_current_level();
    cur_level.begin = cur_level.cursor = p;
    cur_level.kind = kind;
    cur_level.bound = param_top;
}

void release_macro(NodeRef p) {
    // A macro's head node holds its reference count less one. So 0 means the last user is leaving
    // and the body is freed, while 2 drops to 1.
    uint16_t refs = token_info(p);
    if (refs == 0)
        free_token_list(p);
    else
        set_token_info(p, static_cast<uint16_t>(refs - 1));
}

void pop_token_list() {
    uint8_t kind = cur_level.kind;
    // Backed-up and inserted lists belong to their level alone, whereas a macro body is shared and
    // only released.
    if (kind == LK_BACKED_UP || kind == LK_INSERTED) {
        free_token_list(cur_level.begin);
    } else if (kind == LK_MACRO) {
        release_macro(cur_level.begin);
    }
    // A macro's arguments and a loop round's value end with their level.
    if (kind == LK_MACRO || kind == LK_LOOP_BODY) {
        while (param_top > cur_level.bound) {
            NodeRef e = param_stack[--param_top];
            // A NULL_REF entry is an empty argument and has nothing to free.
            if (e == NULL_REF) continue;
            // An expression value is a detached capsule; it goes with what it holds.
            if (node_link(e) == DETACHED_MARK) set_node_link(e, NULL_REF);
            free_token_list(e);
        }
    }
    // Restores the level below; the stack must still hold it, since level_count is decremented
    // unchecked.
    cur_level = input_levels[--level_count];
    poll_interrupt();
}

void pop_exhausted_token_lists() {
    while (cur_level.kind > LK_LINE_MAX && cur_level.cursor == NULL_REF) pop_token_list();
}

void put_back_token() {
    // The node is built before popping, while the current token's fields are still those of the
    // token being put back.
    NodeRef p = make_token_node();
    pop_exhausted_token_lists();
    push_token_list(p, LK_BACKED_UP);
}

void put_back_error() {
    // put_back_token can pop levels, and pop_token_list polls for interrupts, so the flag is
    // cleared around the change of the input stack and set again before the error is reported.
    interrupts_allowed = false;
    put_back_token();
    interrupts_allowed = true;
    report_error();
}

void insert_error() {
    interrupts_allowed = false;
    put_back_token();
    // Relabels the fresh one-token level; pop_token_list frees LK_INSERTED and LK_BACKED_UP lists
    // alike.
    cur_level.kind = LK_INSERTED;
    interrupts_allowed = true;
    report_error();
}

namespace {

// Characters of a symbol's name form a class for spacing: letters, digits and so on.
uint8_t first_char_class(StringId s) {
    // Ids below 256 are single characters standing for themselves; a longer string of length 0 has
    // no first character and gets CC_INVALID.
    if (s >= 256 && string_length(s) == 0) return CC_INVALID;
    uint8_t c = s < 256 ? static_cast<uint8_t>(s) : pool_chars[string_starts[s]];
    return char_category[c];
}

}  // namespace

void put_token_list(NodeRef p, NodeRef q, int32_t limit, int32_t start_tally) {
    output_tally = start_tally;
    // prev is the class of the last item printed and decides whether a separator goes before the
    // next one.
    uint8_t prev = 3;
    while (p != NULL_REF && output_tally < limit) {
        if (p == q) {
            context_first_count = output_tally;
            // If the break point falls at tally 10, the limit becomes 11 + MAX_LINE -
            // CONTEXT_HALF, raised to MAX_LINE when that is smaller.
            context_limit = output_tally + 1 + static_cast<int32_t>(MAX_LINE - CONTEXT_HALF);
            if (context_limit < static_cast<int32_t>(MAX_LINE)) context_limit = MAX_LINE;
        }
        // A reference beyond the store cannot be followed, so printing stops here.
        if (p > NODE_STORE_TOP) {
            put_string(S_BAD_REFERENCE);
            return;
        }
        if (is_one_word_node(p)) {
            uint16_t v = token_info(p);
            if (v >= EXPR_PARAM_BASE) {
                // The code minus its base is the parameter number; for example 2372 prints as
                // expression parameter 2.
                if (v < SUFFIX_PARAM_BASE) {
                    put_string(S_EXPR_PARAM_OPEN);
                    put_int(v - EXPR_PARAM_BASE);
                } else if (v < TEXT_PARAM_BASE) {
                    put_string(S_SUFFIX_PARAM_OPEN);
                    put_int(v - SUFFIX_PARAM_BASE);
                } else {
                    put_string(S_TEXT_PARAM_OPEN);
                    put_int(v - TEXT_PARAM_BASE);
                }
                put_char(')');
                prev = 8;
            } else if (v == 0) {
                if (prev == 17) put_char(' ');
                put_string(S_NULL_SYMBOL);
                prev = 18;
            } else {
                StringId name = symbol_name[v].name;
                // A name id at or above string_count has no string behind it.
                if (name >= string_count) {
                    put_string(S_NONEXISTENT_STRING);
                } else {
                    uint8_t c = first_char_class(name);
                    // Two neighbours of the same class would run together: letters are split by
                    // '.', other classes outside 5..8 by a space.
                    if (c == prev) {
                        if (c == CC_LETTER)
                            put_char('.');
                        else if (c < 5 || c > 8)
                            put_char(' ');
                    }
                    put_string(name);
                    prev = c;
                }
            }
        } else if (name_kind(p) == NK_TOKEN) {
            if (value_type(p) == VT_KNOWN_NUMERIC) {
                if (prev == 0) put_char(' ');
                int32_t v = value_field(p);
                // A negative number is shown in brackets.
                if (v < 0) {
                    if (prev == 17) put_char(' ');
                    put_char('[');
                    put_fixed(v);
                    put_char(']');
                    prev = 18;
                } else {
                    put_fixed(v);
                    prev = 0;
                }
            } else if (value_type(p) == VT_STRING) {
                put_char('"');
                put_string(value_field(p));
                put_char('"');
                prev = 4;
            } else {
                put_string(S_BAD_TOKEN);
            }
        } else if (name_kind(p) == NK_CAPSULE && value_type(p) >= VT_VOID &&
                   value_type(p) <= VT_INDEP_VAR) {
            put_value(p, 0);
            prev = 8;
        } else {
            put_string(S_BAD_TOKEN);
        }
        p = node_link(p);
    }
    // The list went on past the limit.
    if (p != NULL_REF) put_string(S_ELLIPSIS);
}

void put_runaway() {
    // Below scan mode 3 nothing is being collected, so there is no runaway. Mode 3 is an argument,
    // modes 4 and 5 a definition, and any higher mode loop text.
    if (scan_mode < 3) return;
    put_fresh_string(S_RUNAWAY);
    switch (scan_mode) {
        case 3:
            put_string(S_RUNAWAY_ARGUMENT);
            break;
        case 4:
        case 5:
            put_string(S_RUNAWAY_DEFINITION);
            break;
        default:
            put_string(S_RUNAWAY_LOOP_TEXT);
            break;
    }
    put_newline();
    put_token_list(node_link(TOKEN_BUILD_HEAD), NULL_REF, static_cast<int32_t>(MAX_LINE) - 10, 0);
}

void put_level_value(NodeRef entry) {
    // A detached capsule is shown as its value. Otherwise the list is shown with an absolute limit
    // of 20, so printing stops once the running tally reaches 20.
    if (name_kind(entry) == NK_CAPSULE && node_link(entry) == DETACHED_MARK)
        put_value(entry, 0);
    else
        put_token_list(entry, NULL_REF, 20, output_tally);
}

void put_macro_name(const InputLevel& level) {
    // A nonzero origin is the symbol the macro was called by.
    if (level.origin != 0) {
        put_string(symbol_name[level.origin].name);
    } else {
        // A variable macro is named by its prefix and suffix lists, shown as one list:
        // they are joined for the display and parted again.
        NodeRef prefix = param_stack[level.bound], suffix = param_stack[level.bound + 1];
        if (prefix == NULL_REF) {
            put_token_list(suffix, NULL_REF, 20, output_tally);
            return;
        }
        NodeRef tail = prefix;
        while (node_link(tail) != NULL_REF) tail = node_link(tail);
        // The link is only borrowed: the prefix must end at NULL_REF again before anything else
        // walks or frees it.
        set_node_link(tail, suffix);
        put_token_list(prefix, NULL_REF, 20, output_tally);
        set_node_link(tail, NULL_REF);
    }
}

void show_macro_level(NodeRef begin, NodeRef cursor, int32_t limit) {
    put_macro(begin, cursor, limit);
}

}  // namespace ql
