// Values and variables: the accumulator, variable trees hanging from symbols, capsules,
// and the release of every kind of value.
#include "eval/variables.h"

#include "core/alloc.h"
#include "core/errors.h"
#include "core/nodestore.h"
#include "core/strings.h"
#include "eval/deps.h"
#include "frontend/commands.h"
#include "geometry/paths.h"
#include "geometry/pens.h"
#include "geometry/pictures.h"
#include "frontend/tokenlists.h"
#include "pool_ids.h"

namespace ql {

uint8_t acc_type;
int32_t acc_value;

void init_value_nodes() {
    for (NodeRef p = 0; p <= 2; ++p) node_word(p).set_whole(0);
    // The null pen: a single point at the origin, reaching nowhere. Zeroed, every octant
    // head points to the offset at words 0..2 (the origin, linked to itself) with count 0.
    for (NodeRef p = NULL_PEN; p < NULL_PEN + 10; ++p) node_word(p).set_whole(0);
    node_word(DEP_RING_HEAD).set_whole(0);
    node_word(DEP_RING_HEAD + 1).set_whole(0);
    set_node_link(DEP_RING_HEAD, DEP_RING_HEAD);
    set_dep_prev(DEP_RING_HEAD, DEP_RING_HEAD);
    node_word(ZERO_VALUE_NODE).set_whole(0);
    set_value_field(ZERO_VALUE_NODE, 0);
    node_word(ATTR_END).set_whole(0);
    node_word(ATTR_END + 1).set_whole(0);
    set_name_kind(ATTR_END, NK_CAPSULE);
    set_attr_parent(ATTR_END, NULL_REF);
    set_attr_symbol(ATTR_END, ATTR_END_SYMBOL);
    // Node 19's first word is the third word of ATTR_END; only its value is its own.
    set_value_field(BIG_VALUE_NODE, 1 << 30);
    // The variable that stands for the value of a macro whose name was unusable: a
    // root of its own symbol, so that it can be named like any other.
    node_word(BAD_MACRO_NODE).set_whole(0);
    set_node_link(BAD_MACRO_NODE, SYM_BAD_MACRO_NAME);
    set_name_kind(BAD_MACRO_NODE, NK_VAR_ROOT);
    set_value_type(BAD_MACRO_NODE, VT_UNDEFINED);
    set_value_field(BAD_MACRO_NODE, 0);
    serial_counter = 0;
}

uint8_t unknown_type_of(uint8_t t) {
    switch (t) {
        case VT_UNDEFINED:
        case VT_VOID:
            return VT_VOID;
        case VT_BOOLEAN:
        case VT_BOOLEAN_UNKNOWN:
            return VT_BOOLEAN_UNKNOWN;
        case VT_STRING:
        case VT_STRING_UNKNOWN:
            return VT_STRING_UNKNOWN;
        case VT_PEN:
        case VT_PEN_UNKNOWN:
        case VT_PEN_PENDING:
            return VT_PEN_UNKNOWN;
        case VT_PATH:
        case VT_PATH_UNKNOWN:
            return VT_PATH_UNKNOWN;
        case VT_PICTURE:
        case VT_PICTURE_UNKNOWN:
            return VT_PICTURE_UNKNOWN;
        case VT_TRANSFORM:
        case VT_PAIR:
        case VT_NUMERIC_NEW:
            return t;
        case VT_KNOWN_NUMERIC:
        case VT_LINEAR_DEP:
        case VT_SCALED_DEP:
        case VT_INDEP_VAR:
            return VT_NUMERIC_NEW;
        default:
            // Token lists, compounds and macros are never declared.
            return t;
    }
}

namespace {

// A fresh three-word attribute node of compound node parent, named by symbol s.
NodeRef new_attr_node(NodeRef parent, uint16_t s) {
    NodeRef q = take_node(ATTR_NODE_SIZE);
    set_value_type(q, VT_UNDEFINED);
    set_name_kind(q, NK_ATTRIBUTE);
    set_value_field(q, 0);
    set_attr_parent(q, parent);
    set_attr_symbol(q, s);
    return q;
}

// The collective subscript attribute of compound node p: the second member of its
// attribute list, which also ends its subscript chain.
NodeRef collective_of(NodeRef p) {
    return node_link(attr_head(p));
}

// The word after a compound node's first word reads as a node whose link is the head of
// its subscript chain, so the chain can be walked and spliced from there like any list.
NodeRef subscript_chain_start(NodeRef p) {
    return static_cast<NodeRef>(p + 1);
}

// In the attribute list of compound node p: the attribute named s, inserted if absent.
NodeRef find_attribute(NodeRef p, uint16_t s) {
    NodeRef r = attr_head(p);
    NodeRef q = node_link(r);
    while (attr_symbol(q) < s) {
        r = q;
        q = node_link(q);
    }
    if (attr_symbol(q) == s) return q;
    NodeRef a = new_attr_node(p, s);
    set_node_link(r, a);
    set_node_link(a, q);
    return a;
}

// In the subscript chain of compound node p: the subscript node for n, inserted if
// absent. The collective node at the chain's end briefly carries the largest subscript
// as a sentinel; its own third word is put back before anything else happens.
NodeRef find_subscript(NodeRef p, Fixed16 n) {
    NodeRef c = collective_of(p);
    int32_t kept = node_word(static_cast<NodeRef>(c + 2)).whole();
    set_subscript_of(c, INT32_MAX);
    NodeRef r = subscript_chain_start(p);
    NodeRef q = node_link(r);
    while (subscript_of(q) < n) {
        r = q;
        q = node_link(q);
    }
    bool found = q != c && subscript_of(q) == n;
    node_word(static_cast<NodeRef>(c + 2)).set_whole(kept);
    if (found) return q;
    NodeRef s = take_node(SUBSCRIPT_NODE_SIZE);
    set_value_type(s, VT_UNDEFINED);
    set_name_kind(s, NK_SUBSCRIPT);
    set_value_field(s, 0);
    set_subscript_of(s, n);
    set_node_link(r, s);
    set_node_link(s, q);
    return s;
}

// The compound node whose subscript chain holds subscript node p: the parent of the
// collective attribute at the chain's end.
NodeRef chain_owner(NodeRef p) {
    while (name_kind(p) == NK_SUBSCRIPT) p = node_link(p);
    return attr_parent(p);
}

// The node whose link is p, walking from r.
NodeRef predecessor_from(NodeRef r, NodeRef p) {
    while (node_link(r) != p) r = node_link(r);
    return r;
}

bool is_one_word_token(NodeRef t) {
    return t >= high_area_start;
}

}  // namespace

NodeRef new_var_root(SymbolId s) {
    NodeRef p = take_node(VALUE_NODE_SIZE);
    set_node_link(p, s);
    set_name_kind(p, NK_VAR_ROOT);
    set_value_type(p, VT_UNDEFINED);
    set_value_field(p, 0);
    symbol_meaning[s].operand = p;
    return p;
}

NodeRef make_compound(NodeRef p) {
    NodeRef r;
    switch (name_kind(p)) {
        case NK_VAR_ROOT: {
            r = take_node(VALUE_NODE_SIZE);
            symbol_meaning[node_link(p)].operand = r;
            break;
        }
        case NK_SUBSCRIPT: {
            NodeRef owner = chain_owner(p);
            NodeRef before = predecessor_from(subscript_chain_start(owner), p);
            r = take_node(SUBSCRIPT_NODE_SIZE);
            set_subscript_of(r, subscript_of(p));
            set_node_link(before, r);
            break;
        }
        case NK_ATTRIBUTE: {
            NodeRef parent = attr_parent(p);
            NodeRef before = predecessor_from(attr_head(parent), p);
            r = take_node(ATTR_NODE_SIZE);
            node_word(static_cast<NodeRef>(r + 2))
                .set_whole(node_word(static_cast<NodeRef>(p + 2)).whole());
            set_node_link(before, r);
            if (attr_symbol(p) == 0) {
                // The collective node also ends the parent's subscript chain.
                NodeRef last = predecessor_from(subscript_chain_start(parent), p);
                set_node_link(last, r);
            }
            break;
        }
        default:
            internal_confusion(S_WHERE_COMPOUND);
    }
    set_node_link(r, node_link(p));
    set_name_kind(r, name_kind(p));
    set_value_type(r, VT_COMPOUND);
    set_attr_head(r, p);
    set_name_kind(p, NK_COMPOUND_ROOT);
    NodeRef q = new_attr_node(r, 0);
    set_node_link(q, ATTR_END);
    set_node_link(p, q);
    set_subscript_head(r, q);
    return r;
}

NodeRef find_variable(SymbolId s, NodeRef t) {
    if (symbol_command(s) % GUARDED_OFFSET != CMD_VARIABLE) return NULL_REF;
    NodeRef p = symbol_operand(s);
    if (p == NULL_REF) p = new_var_root(s);
    NodeRef pp = p;
    while (t != NULL_REF) {
        if (value_type(pp) != VT_COMPOUND) {
            if (value_type(pp) > VT_COMPOUND) return NULL_REF;
            NodeRef r = make_compound(pp);
            if (p == pp) p = r;
            pp = r;
        }
        if (value_type(p) != VT_COMPOUND) p = make_compound(p);
        if (!is_one_word_token(t)) {
            pp = collective_of(pp);
            p = find_subscript(p, value_field(t));
        } else {
            uint16_t a = token_info(t);
            pp = find_attribute(pp, a);
            p = find_attribute(p, a);
        }
        t = node_link(t);
    }
    if (value_type(pp) >= VT_COMPOUND) {
        if (value_type(pp) == VT_COMPOUND) pp = attr_head(pp);
        if (value_type(pp) > VT_COMPOUND) return NULL_REF;
    }
    if (value_type(p) >= VT_COMPOUND) {
        if (value_type(p) == VT_COMPOUND) p = attr_head(p);
        if (value_type(p) > VT_COMPOUND) return NULL_REF;
    }
    if (value_type(p) == VT_UNDEFINED) {
        if (value_type(pp) == VT_UNDEFINED) {
            set_value_type(pp, VT_NUMERIC_NEW);
            set_value_field(pp, 0);
        }
        set_value_type(p, value_type(pp));
        set_value_field(p, 0);
    }
    return p;
}

void new_parts(NodeRef p) {
    int32_t size = parts_size(value_type(p));
    NodeRef block = take_node(size);
    for (int32_t k = size - 2; k >= 0; k -= 2) {
        NodeRef part = static_cast<NodeRef>(block + k);
        set_node_link(part, NULL_REF);
        set_name_kind(part, static_cast<uint8_t>(NK_PART_X + k / 2));
        make_independent(part);
    }
    set_node_link(block, p);
    set_value_field(p, block);
}

NodeRef new_identity_transform() {
    NodeRef p = take_node(VALUE_NODE_SIZE);
    set_name_kind(p, NK_CAPSULE);
    set_value_type(p, VT_TRANSFORM);
    NodeRef block = take_node(TRANSFORM_NODE_SIZE);
    for (int32_t k = TRANSFORM_NODE_SIZE - 2; k >= 0; k -= 2) {
        NodeRef part = static_cast<NodeRef>(block + k);
        set_node_link(part, NULL_REF);
        set_name_kind(part, static_cast<uint8_t>(NK_PART_X + k / 2));
        set_value_type(part, VT_KNOWN_NUMERIC);
        set_value_field(part, 0);
    }
    set_value_field(static_cast<NodeRef>(block + 2 * (NK_PART_XX - NK_PART_X)), 65536);
    set_value_field(static_cast<NodeRef>(block + 2 * (NK_PART_YY - NK_PART_X)), 65536);
    set_node_link(block, p);
    set_value_field(p, block);
    return p;
}

NodeRef stash_value() {
    NodeRef p;
    if (is_node_valued(acc_type)) {
        p = static_cast<NodeRef>(acc_value);
    } else {
        p = take_node(VALUE_NODE_SIZE);
        set_name_kind(p, NK_CAPSULE);
        set_value_type(p, acc_type);
        set_value_field(p, acc_value);
    }
    acc_type = VT_VOID;
    set_node_link(p, DETACHED_MARK);
    return p;
}

void unstash_value(NodeRef p) {
    acc_type = value_type(p);
    if (is_node_valued(acc_type)) {
        acc_value = p;
    } else {
        acc_value = value_field(p);
        give_node(p, VALUE_NODE_SIZE);
    }
}

namespace {

// Takes dependent variable p out of the ring of dependent variables and frees its list.
void release_dependent(NodeRef p) {
    NodeRef prev = dep_prev(p);
    NodeRef list = dep_list(p);
    NodeRef tail = list;
    while (term_var(tail) != NULL_REF) tail = term_next(tail);
    NodeRef next = term_next(tail);
    // prev is a constant term or the ring head; next a dependent variable or the head.
    set_node_link(prev, next);
    set_dep_prev(next, prev);
    set_term_next(tail, NULL_REF);
    dep_free(list);
}

}  // namespace

namespace {

// Releases what a pen, path or picture value owns.
void release_shape(uint8_t t, NodeRef v) {
    switch (t) {
        case VT_PEN:
            drop_pen_reference(v);
            return;
        case VT_PEN_PENDING:
        case VT_PATH:
            release_path(v);
            return;
        case VT_PICTURE:
            release_picture(v);
            return;
        default:
            internal_confusion(S_WHERE_RELEASE);
    }
}

}  // namespace

void free_value(NodeRef p) {
    uint8_t t = value_type(p);
    switch (t) {
        case VT_UNDEFINED:
        case VT_VOID:
        case VT_BOOLEAN:
        case VT_NUMERIC_NEW:
        case VT_KNOWN_NUMERIC:
            break;
        case VT_BOOLEAN_UNKNOWN:
        case VT_STRING_UNKNOWN:
        case VT_PEN_UNKNOWN:
        case VT_PATH_UNKNOWN:
        case VT_PICTURE_UNKNOWN:
            ring_remove(p);
            break;
        case VT_STRING:
            release_string_ref(static_cast<StringId>(value_field(p)));
            break;
        case VT_PEN:
        case VT_PEN_PENDING:
        case VT_PATH:
        case VT_PICTURE:
            release_shape(t, static_cast<NodeRef>(value_field(p)));
            break;
        case VT_TRANSFORM:
        case VT_PAIR: {
            NodeRef block = value_node(p);
            if (block != NULL_REF) {
                int32_t size = parts_size(t);
                for (int32_t k = size - 2; k >= 0; k -= 2)
                    free_value(static_cast<NodeRef>(block + k));
                give_node(block, size);
            }
            break;
        }
        case VT_LINEAR_DEP:
        case VT_SCALED_DEP:
            release_dependent(p);
            break;
        case VT_INDEP_VAR:
            eliminate_independent(p);
            break;
        case VT_MACRO_PLAIN:
        case VT_MACRO_SUFFIXED:
            release_macro(static_cast<NodeRef>(value_field(p)));
            break;
        default:
            // Token lists and compound values are never released as values.
            internal_confusion(S_WHERE_RELEASE);
    }
    set_value_type(p, VT_UNDEFINED);
}

void drop_acc(Fixed16 v) {
    if (is_node_valued(acc_type)) {
        NodeRef p = static_cast<NodeRef>(acc_value);
        free_value(p);
        give_node(p, VALUE_NODE_SIZE);
    } else {
        switch (acc_type) {
            case VT_STRING:
                release_string_ref(static_cast<StringId>(acc_value));
                break;
            case VT_PEN:
            case VT_PEN_PENDING:
            case VT_PATH:
            case VT_PICTURE:
                release_shape(acc_type, static_cast<NodeRef>(acc_value));
                break;
            default:
                // A token list in the accumulator (a variable's name) belongs to the
                // statement that asked for it, which frees it; other values own nothing.
                break;
        }
    }
    acc_type = VT_KNOWN_NUMERIC;
    acc_value = v;
}

void drop_variable_tree(NodeRef p) {
    if (value_type(p) != VT_COMPOUND) {
        free_value(p);
        return;
    }
    check_stack();
    NodeRef q = subscript_head(p);
    while (name_kind(q) == NK_SUBSCRIPT) {
        drop_variable_tree(q);
        NodeRef r = q;
        q = node_link(q);
        give_node(r, SUBSCRIPT_NODE_SIZE);
    }
    NodeRef own = attr_head(p);
    q = node_link(own);
    free_value(own);
    give_node(own, name_kind(p) <= NK_ROOT_SAVED ? VALUE_NODE_SIZE : ATTR_NODE_SIZE);
    while (q != ATTR_END) {
        drop_variable_tree(q);
        NodeRef r = q;
        q = node_link(q);
        give_node(r, ATTR_NODE_SIZE);
    }
    set_value_type(p, VT_UNDEFINED);
}

void clear_variable(NodeRef p, NodeRef t, bool drop_suffixes) {
    while (t != NULL_REF) {
        if (value_type(p) != VT_COMPOUND) return;
        // Declared names carry no numeric subscripts; one would match nothing.
        if (!is_one_word_token(t)) return;
        uint16_t n = token_info(t);
        t = node_link(t);
        if (n == 0) {
            NodeRef r = subscript_chain_start(p);
            NodeRef q = node_link(r);
            while (name_kind(q) == NK_SUBSCRIPT) {
                check_stack();
                clear_variable(q, t, drop_suffixes);
                if (t == NULL_REF && value_type(q) != VT_COMPOUND) {
                    set_node_link(r, node_link(q));
                    give_node(q, SUBSCRIPT_NODE_SIZE);
                } else {
                    r = q;
                }
                q = node_link(r);
            }
        }
        NodeRef q = node_link(attr_head(p));
        while (attr_symbol(q) < n) q = node_link(q);
        if (attr_symbol(q) != n) return;
        p = q;
    }
    if (drop_suffixes) {
        drop_variable_tree(p);
    } else {
        if (value_type(p) == VT_COMPOUND) p = attr_head(p);
        free_value(p);
    }
}

void clear_symbol(SymbolId s, bool saving) {
    NodeRef q = symbol_operand(s);
    switch (symbol_command(s) % GUARDED_OFFSET) {
        case CMD_MACRO:
        case CMD_MACRO_OP2:
        case CMD_MACRO_OP3:
        case CMD_MACRO_OP4:
            if (!saving) release_macro(q);
            break;
        case CMD_VARIABLE:
            if (q != NULL_REF) {
                if (saving) {
                    set_name_kind(q, NK_ROOT_SAVED);
                } else {
                    drop_variable_tree(q);
                    give_node(q, VALUE_NODE_SIZE);
                }
            }
            break;
        default:
            break;
    }
    symbol_meaning[s] = Meaning{0, CMD_VARIABLE};
}

}  // namespace ql
