// Showing macros: a stored macro with its parameters, the name a call was made by, and
// the arguments of a call (for tracing and the input context).
#include "core/print.h"
#include "eval/values.h"
#include "eval/variables.h"
#include "frontend/commands.h"
#include "frontend/macros.h"
#include "frontend/tokenlists.h"
#include "pool_ids.h"

namespace ql {

void put_macro(NodeRef p, NodeRef q, int32_t limit) {
    p = node_link(p);  // past the reference count
    // Each bracketed parameter is shown on its own, as a one-token list.
    while (token_info(p) > UP_TEXT) {
        NodeRef r = node_link(p);
        set_node_link(p, NULL_REF);
        put_token_list(p, NULL_REF, limit, 0);
        set_node_link(p, r);
        p = r;
        if (limit <= 0) return;
        limit -= output_tally;
    }
    output_tally = 0;
    switch (token_info(p)) {
        case UP_NONE:
            put_string(S_MACRO_SHOW_BODY);
            break;
        case UP_PRIMARY:
        case UP_SECONDARY:
        case UP_TERTIARY:
            put_char('<');
            put_command(CMD_PARAM_KIND, token_info(p));
            put_string(S_MACRO_SHOW_KIND_CLOSE);
            break;
        case UP_EXPR:
            put_string(S_MACRO_SHOW_EXPR);
            break;
        case UP_EXPR_OF:
            put_string(S_MACRO_SHOW_EXPR_OF);
            break;
        case UP_SUFFIX:
            put_string(S_MACRO_SHOW_SUFFIX);
            break;
        default:
            put_string(S_MACRO_SHOW_TEXT);
            break;
    }
    put_token_list(node_link(p), q, limit - output_tally, 0);
}

void put_macro_name(NodeRef args, SymbolId name) {
    if (name != 0) {
        put_string(symbol_name[name].name);
        return;
    }
    // A variable macro: the suffix before its name, then the name itself; the two lists
    // are joined for the display and parted again.
    NodeRef prefix = token_info(args);
    NodeRef own = token_info(node_link(args));
    if (prefix == NULL_REF) {
        put_string(symbol_name[token_info(own)].name);
        return;
    }
    NodeRef tail = prefix;
    while (node_link(tail) != NULL_REF) tail = node_link(tail);
    set_node_link(tail, own);
    put_token_list(prefix, NULL_REF, 1000, 0);
    set_node_link(tail, NULL_REF);
}

void put_macro_arg(NodeRef v, int32_t k, int32_t kind) {
    bool capsule = node_link(v) == DETACHED_MARK;
    if (capsule)
        put_fresh_string(S_EXPR_PARAM_OPEN);
    else if (kind >= TEXT_PARAM_BASE || kind == UP_TEXT)
        put_fresh_string(S_TEXT_PARAM_OPEN);
    else
        put_fresh_string(S_SUFFIX_PARAM_OPEN);
    put_int(k);
    put_string(S_MACRO_ARG_GETS);
    if (capsule)
        put_value(v, 1);
    else
        put_token_list(v, NULL_REF, 1000, 0);
}

}  // namespace ql
