// The deeper check of a loaded base. A base file holds the node store word for word, and
// many of those words are used later as numbers of strings, symbols, parameters or
// nodes, or as links that some loop follows until it comes back. The words themselves
// carry no check, so everything that hangs from the loaded tables is walked here once:
// macros, the variables with their values, the ring of dependent variables and the fixed
// nodes. A structure that points outside its area or table, or that does not end or
// close where it must, makes the load fail before anything uses it.
#include "output/basecheck.h"

#include <cstdint>
#include <cstring>

#include "core/alloc.h"
#include "core/strings.h"
#include "eval/deps.h"
#include "eval/internals.h"
#include "eval/statements.h"
#include "eval/values.h"
#include "frontend/commands.h"
#include "frontend/input.h"
#include "frontend/symbols.h"
#include "geometry/paths.h"
#include "geometry/pens.h"
#include "geometry/pictures.h"

namespace ql {

namespace {

// Deeper nesting than this (a.b.c... or values inside tokens inside values) is taken for
// a loop of links.
constexpr int MAX_DEPTH = 100;
// Longest list that can exist: every word of the store one element.
constexpr uint32_t MAX_STEPS = 65536;
constexpr uint16_t PARAM_CODE_END = TEXT_PARAM_BASE + PARAM_LIMIT;
// Pens reach less than 4095.5 units from their centre (larger ones are refused when made).
constexpr Fixed16 PEN_REACH_LIMIT = 0x0FFF8000;
// The largest biased row or column of a picture, one past the last pixel.
constexpr uint16_t PICTURE_COORD_MAX = 2 * COORD_BIAS;

// Marks of nodes met so far: a value node belongs to one place only, and each macro and
// shape is checked once however often it is shared (a macro for the number of implicit
// parameters it was checked with).
constexpr uint8_t SEEN_VALUE = 1;
constexpr uint8_t SEEN_SHARED = 2;
constexpr uint8_t SEEN_MACRO = 10;
uint8_t seen[65536];
// Dependent values met on the way, and the members of the ring of dependent variables:
// every one of the first must be one of the second.
NodeRef dependents[65536];
uint32_t dependent_count;
bool in_dependent_ring[65536];

// A node of `words` words lying wholly in the used part of the low area.
bool in_low_area(NodeRef p, uint32_t words) {
    return p >= LOW_AREA_BASE && static_cast<uint32_t>(p) + words <= low_area_end;
}
// A one-word node of the high area (not one of the static words at its top).
bool in_high_area(NodeRef p) {
    return p >= high_area_start && p < HIGH_STATIC_BASE;
}

bool value_sound(NodeRef p, int depth);

// A stored token list in which parameter k may appear for k < params.
bool token_list_sound(NodeRef p, uint32_t params, int depth) {
    if (depth > MAX_DEPTH) return false;
    for (uint32_t steps = 0; p != NULL_REF; ++steps) {
        if (steps >= MAX_STEPS) return false;
        if (p >= high_area_start) {
            if (!in_high_area(p)) return false;
            uint16_t v = token_info(p);
            if (v >= EXPR_PARAM_BASE) {
                if (v >= PARAM_CODE_END) return false;
                uint32_t k = v < SUFFIX_PARAM_BASE ? v - EXPR_PARAM_BASE
                             : v < TEXT_PARAM_BASE ? v - SUFFIX_PARAM_BASE
                                                   : v - TEXT_PARAM_BASE;
                if (k >= params) return false;
            }
        } else {
            // A constant of two words in the low area, or a capsule.
            if (!in_low_area(p, VALUE_NODE_SIZE)) return false;
            if (name_kind(p) == NK_TOKEN) {
                uint8_t t = value_type(p);
                if (t == VT_STRING) {
                    if (value_field(p) < 0 || value_field(p) >= string_count) return false;
                } else if (t != VT_KNOWN_NUMERIC) {
                    return false;
                }
            } else if (name_kind(p) == NK_CAPSULE) {
                if (!value_sound(p, depth + 1)) return false;
            } else {
                return false;
            }
        }
        p = node_link(p);
    }
    return true;
}

// A macro: the reference node, the parameter nodes, the kind node and the body. The
// first `implicit` parameters are the ones a variable macro gets from its call.
bool macro_sound(NodeRef m, uint32_t implicit, int depth) {
    if (!in_high_area(m)) return false;
    if (seen[m] == SEEN_MACRO + implicit) return true;
    uint32_t params = implicit;
    NodeRef p = node_link(m);
    for (;;) {
        if (!in_high_area(p)) return false;
        uint16_t v = token_info(p);
        if (v <= 7) break;  // the kind node
        if (v < EXPR_PARAM_BASE || v >= PARAM_CODE_END || ++params > PARAM_LIMIT) return false;
        p = node_link(p);
    }
    uint16_t kind = token_info(p);
    if (kind == 5)
        params += 2;  // an expression and the one after "of"
    else if (kind != 0)
        params += 1;
    if (params > PARAM_LIMIT) return false;
    if (!token_list_sound(node_link(p), params, depth)) return false;
    seen[m] = static_cast<uint8_t>(SEEN_MACRO + implicit);
    return true;
}

// An equality ring of unknown values of one type; 0 for a value standing alone.
bool ring_sound(NodeRef p) {
    NodeRef q = static_cast<NodeRef>(value_field(p));
    if (value_field(p) != q) return false;
    if (q == NULL_REF) return true;
    for (uint32_t steps = 0; q != p; ++steps) {
        if (steps >= MAX_STEPS || !in_low_area(q, VALUE_NODE_SIZE)) return false;
        if (value_type(q) != value_type(p) || value_field(q) < 0) return false;
        q = static_cast<NodeRef>(value_field(q));
    }
    return true;
}

// A dependency list: terms of independent variables that are variables or capsules
// themselves (their names are printed), ended by the constant term, which is returned
// (0 if the list does not end).
// The terms come by falling serial number, and the constant term (whose "variable" is
// the null node, with serial number 0) sorts after all of them.
NodeRef dep_list_end(NodeRef p) {
    int32_t last_serial = INT32_MAX;
    for (uint32_t steps = 0;; ++steps) {
        if (steps >= MAX_STEPS || !in_low_area(p, DEP_TERM_SIZE)) return NULL_REF;
        NodeRef x = term_var(p);
        if (x == NULL_REF) return p;
        if (!in_low_area(x, VALUE_NODE_SIZE) || value_type(x) != VT_INDEP_VAR) return NULL_REF;
        if (seen[x] != SEEN_VALUE && name_kind(x) != NK_CAPSULE) return NULL_REF;
        if (value_field(x) >= last_serial) return NULL_REF;
        last_serial = value_field(x);
        p = term_next(p);
    }
}

// A serial number handed out so far: a positive multiple of the step plus at most 63
// rescalings.
bool serial_sound(int32_t v) {
    return v >= SERIAL_STEP && v - (v % SERIAL_STEP) <= serial_counter;
}

// A path: a ring of knots.
bool path_sound(NodeRef p) {
    NodeRef q = p;
    for (uint32_t steps = 0;; ++steps) {
        if (steps >= MAX_STEPS || !in_low_area(q, KNOT_SIZE)) return false;
        if (in_kind(q) > SIDE_CYCLE_START || out_kind(q) > SIDE_CYCLE_START) return false;
        q = knot_next(q);
        if (q == p) return true;
    }
}

// A pen: eight rings of offsets, each with its count.
bool pen_sound(NodeRef pen) {
    if (pen == NULL_PEN) {
        // Every octant of the null pen is the static point at word 0, linked to itself.
        for (uint8_t c = 1; c <= 8; ++c)
            if (pen_octant_first(pen, c) != NULL_COORDS || pen_octant_count(pen, c) != 0)
                return false;
        return offset_next(NULL_COORDS) == NULL_COORDS && offset_back(NULL_COORDS) == NULL_COORDS;
    }
    if (!in_low_area(pen, PEN_HEADER_SIZE)) return false;
    if (seen[pen] == SEEN_SHARED) return true;
    // The reach bounds every coordinate that the envelope code adds and multiplies.
    Fixed16 reach = pen_reach(pen);
    if (reach < 0 || reach >= PEN_REACH_LIMIT) return false;
    for (uint8_t c = 1; c <= 8; ++c) {
        NodeRef first = pen_octant_first(pen, c);
        int32_t n = pen_octant_count(pen, c);
        if (n > MAX_PEN_OFFSETS) return false;
        NodeRef w = first;
        for (int32_t k = 0;; ++k) {
            if (k > n + 2 || !in_low_area(w, PEN_OFFSET_SIZE)) return false;
            // Skewed coordinates reach at most twice as far as plain ones.
            if (offset_x(w) < -2 * reach || offset_x(w) > 2 * reach || offset_y(w) < -2 * reach ||
                offset_y(w) > 2 * reach)
                return false;
            NodeRef next = offset_next(w);
            if (offset_back(next) != w) return false;
            w = next;
            if (w == first) break;
        }
    }
    seen[pen] = SEEN_SHARED;
    return true;
}

// A list of edges of a row: one-word nodes, ended by `end` (or by anything at or below
// it when `end` is ROW_UNCHANGED).
bool edge_list_sound(NodeRef e, NodeRef end) {
    for (uint32_t steps = 0;; ++steps) {
        if (end == SENTINEL_REF ? e == SENTINEL_REF : e <= end) return true;
        if (steps >= MAX_STEPS || !in_high_area(e)) return false;
        e = node_link(e);
    }
}

// A picture: the ring of its rows through the header, one row for each row number in
// its bounds, and the edge lists of every row.
bool picture_sound(NodeRef h) {
    if (!in_low_area(h, EDGE_HEADER_SIZE)) return false;
    if (seen[h] == SEEN_SHARED) return true;
    for (uint16_t v : {row_lo(h), row_hi(h), col_lo(h), col_hi(h)})
        if (v > PICTURE_COORD_MAX) return false;
    uint32_t rows = 0;
    bool cursor_found = cursor_row(h) == h;
    NodeRef r = first_row(h);
    NodeRef below = h;
    while (r != h) {
        if (++rows > PICTURE_COORD_MAX || !in_low_area(r, EDGE_ROW_SIZE)) return false;
        if (row_down(r) != below) return false;
        if (!edge_list_sound(sorted_edges(r), SENTINEL_REF)) return false;
        if (!edge_list_sound(new_edges(r), ROW_UNCHANGED)) return false;
        if (cursor_row(h) == r) cursor_found = true;
        below = r;
        r = row_up(r);
    }
    if (last_row(h) != below || !cursor_found) return false;
    if (rows > 0 &&
        (row_hi(h) < row_lo(h) || rows != static_cast<uint32_t>(row_hi(h) - row_lo(h) + 1)))
        return false;
    seen[h] = SEEN_SHARED;
    return true;
}

bool compound_sound(NodeRef p, int depth);

// The value of node p (a variable, part, attribute, subscript or capsule).
bool value_sound(NodeRef p, int depth) {
    if (depth > MAX_DEPTH) return false;
    if (seen[p] != 0) return false;  // a value node belongs to one place only
    seen[p] = SEEN_VALUE;
    int32_t v = value_field(p);
    NodeRef node = static_cast<NodeRef>(v);
    switch (value_type(p)) {
        case VT_UNDEFINED:
        case VT_VOID:
        case VT_BOOLEAN:
        case VT_NUMERIC_NEW:
        case VT_KNOWN_NUMERIC:
            return true;
        case VT_INDEP_VAR:
            return serial_sound(v);
        case VT_BOOLEAN_UNKNOWN:
        case VT_STRING_UNKNOWN:
        case VT_PEN_UNKNOWN:
        case VT_PATH_UNKNOWN:
        case VT_PICTURE_UNKNOWN:
            return ring_sound(p);
        case VT_STRING:
            return v >= 0 && v < string_count;
        case VT_PEN:
            return v == node && pen_sound(node);
        case VT_PEN_PENDING:
        case VT_PATH:
            return v == node && path_sound(node);
        case VT_PICTURE:
            return v == node && picture_sound(node);
        case VT_TRANSFORM:
        case VT_PAIR: {
            node = value_node(p);
            if (node == NULL_REF) return true;
            int32_t size = parts_size(value_type(p));
            if (!in_low_area(node, static_cast<uint32_t>(size))) return false;
            if (node_link(node) != p) return false;  // the first part names the owner
            for (int32_t k = 0; k < size; k += 2) {
                NodeRef part = static_cast<NodeRef>(node + k);
                if (name_kind(part) != NK_PART_X + k / 2) return false;
                if (!is_numeric_type(value_type(part)) && value_type(part) != VT_NUMERIC_NEW)
                    return false;
                if (!value_sound(part, depth + 1)) return false;
            }
            return true;
        }
        case VT_LINEAR_DEP:
        case VT_SCALED_DEP:
            // The list is followed with the ring, once every variable has been seen.
            dependents[dependent_count++] = p;
            return true;
        case VT_TOKENS:
            return token_list_sound(node, 0, depth + 1);
        case VT_COMPOUND:
            return compound_sound(p, depth);
        case VT_MACRO_PLAIN:
            return v == node && macro_sound(node, 2, depth + 1);
        case VT_MACRO_SUFFIXED:
            return v == node && macro_sound(node, 3, depth + 1);
        default:
            return false;
    }
}

// A compound variable: its attribute list (its own value first, then the collective
// subscript attribute, then the named ones by rising symbol, ended by the fixed end
// node) and its chain of subscripts (by rising subscript, ended by the collective one).
bool compound_sound(NodeRef p, int depth) {
    NodeRef own = attr_head(p);
    if (!in_low_area(own, VALUE_NODE_SIZE) || name_kind(own) != NK_COMPOUND_ROOT) return false;
    NodeRef collective = node_link(own);
    if (!in_low_area(collective, ATTR_NODE_SIZE) || name_kind(collective) != NK_ATTRIBUTE ||
        attr_symbol(collective) != 0)
        return false;
    if (!value_sound(own, depth + 1)) return false;
    int32_t last_symbol = -1;
    NodeRef a = collective;
    for (uint32_t steps = 0; a != ATTR_END; ++steps) {
        if (steps >= MAX_STEPS || !in_low_area(a, ATTR_NODE_SIZE)) return false;
        if (name_kind(a) != NK_ATTRIBUTE || attr_parent(a) != p) return false;
        if (static_cast<int32_t>(attr_symbol(a)) <= last_symbol || attr_symbol(a) > SYM_LAST)
            return false;
        last_symbol = attr_symbol(a);
        if (!value_sound(a, depth + 1)) return false;
        a = node_link(a);
    }
    NodeRef s = subscript_head(p);
    bool first = true;
    Fixed16 last_subscript = 0;
    for (uint32_t steps = 0; s != collective; ++steps) {
        if (steps >= MAX_STEPS || !in_low_area(s, SUBSCRIPT_NODE_SIZE)) return false;
        if (name_kind(s) != NK_SUBSCRIPT) return false;
        if (!first && subscript_of(s) <= last_subscript) return false;
        first = false;
        last_subscript = subscript_of(s);
        if (!value_sound(s, depth + 1)) return false;
        s = node_link(s);
    }
    return true;
}

// The fixed nodes that lists and searches rely on.
bool fixed_nodes_sound() {
    if (name_kind(ATTR_END) != NK_CAPSULE || attr_parent(ATTR_END) != NULL_REF ||
        attr_symbol(ATTR_END) != ATTR_END_SYMBOL)
        return false;
    if (value_field(ZERO_VALUE_NODE) != 0 || value_field(BIG_VALUE_NODE) != (1 << 30)) return false;
    if (node_word(1).whole() != 0) return false;  // the serial number of the null variable
    // Sorted edge lists end at the sentinel, whose code no real edge reaches.
    if (node_word(SENTINEL_REF).hi_half() != SENTINEL_CODE) return false;
    return pen_sound(NULL_PEN);
}

// The ring of dependent variables: from its fixed head to a dependent variable, along
// that variable's list to its constant term, from there to the next variable, and so on
// back to the head; each variable's back link names the constant term before it. Every
// dependent value met among the variables must be on it.
bool dependent_ring_sound() {
    std::memset(in_dependent_ring, 0, sizeof in_dependent_ring);
    NodeRef prev = DEP_RING_HEAD;
    NodeRef q = node_link(DEP_RING_HEAD);
    for (uint32_t steps = 0; q != DEP_RING_HEAD; ++steps) {
        if (steps >= MAX_STEPS || !in_low_area(q, VALUE_NODE_SIZE) || in_dependent_ring[q])
            return false;
        uint8_t t = value_type(q);
        if (t != VT_LINEAR_DEP && t != VT_SCALED_DEP) return false;
        if (dep_prev(q) != prev) return false;
        // Members that are not variables are capsules, with names of their own.
        if (seen[q] != SEEN_VALUE && name_kind(q) != NK_CAPSULE) return false;
        in_dependent_ring[q] = true;
        NodeRef c = dep_list_end(dep_list(q));
        if (c == NULL_REF) return false;
        prev = c;
        q = term_next(c);
    }
    if (dep_prev(DEP_RING_HEAD) != prev) return false;
    for (uint32_t k = 0; k < dependent_count; ++k)
        if (!in_dependent_ring[dependents[k]]) return false;
    return true;
}

bool symbol_meanings_sound() {
    for (SymbolId s = 1; s <= SYM_LAST; ++s) {
        uint16_t cmd = symbol_command(s);
        if (cmd > GUARDED_OFFSET) cmd = static_cast<uint16_t>(cmd - GUARDED_OFFSET);
        NodeRef p = symbol_operand(s);
        switch (cmd) {
            case CMD_MACRO:
                if (!macro_sound(p, 0, 0)) return false;
                break;
            case CMD_MACRO_OP2:
            case CMD_MACRO_OP3:
            case CMD_MACRO_OP4:
                if (!macro_sound(p, 2, 0)) return false;
                break;
            case CMD_VARIABLE:
                if (p == NULL_REF) break;
                // A root names its symbol; the node of an unusable macro name is fixed.
                if (p != BAD_MACRO_NODE && !in_low_area(p, VALUE_NODE_SIZE)) return false;
                if (node_link(p) != s || name_kind(p) != NK_VAR_ROOT) return false;
                if (!value_sound(p, 0)) return false;
                break;
            default:
                break;
        }
    }
    return true;
}

}  // namespace

bool base_structures_sound() {
    std::memset(seen, 0, sizeof seen);
    dependent_count = 0;
    if (!fixed_nodes_sound()) return false;
    if (!symbol_meanings_sound()) return false;
    return dependent_ring_sound();
}

}  // namespace ql
