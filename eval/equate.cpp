// Equations: equality rings of unknown booleans, strings, pens, paths and pictures, the
// equation between two values of any type, and the numeric equation that feeds the
// linear solver. Also the printing of dependency lists for traces.
#include "core/alloc.h"
#include "core/arith.h"
#include "core/errors.h"
#include "core/print.h"
#include "core/strings.h"
#include "eval/deps.h"
#include "geometry/pictures.h"
#include "geometry/paths.h"
#include "eval/operations.h"
#include "eval/internals.h"
#include "eval/typenames.h"
#include "eval/values.h"
#include "eval/variables.h"
#include "pool_ids.h"

namespace ql {

namespace {

// The next member of an equality ring; a lone unknown (value 0) is its own ring.
inline NodeRef ring_next(NodeRef p) {
    // The value field of an unknown holds its successor in the ring, so a zero field yields p
    // itself and every walk over the ring stops back at p.
    NodeRef q = static_cast<NodeRef>(value_field(p));
    return q == NULL_REF ? p : q;
}

void report_redundant() {
    start_error_message(S_EQ_REDUNDANT);
    set_help({S_HELP_EQ_REDUNDANT_1, S_HELP_EQ_REDUNDANT_2});
    report_error();
}

void report_inconsistent_plain() {
    start_error_message(S_EQ_INCONSISTENT);
    set_help({S_HELP_EQ_INCONSISTENT_1, S_HELP_EQ_INCONSISTENT_2});
    report_error();
}

void report_not_performed() {
    start_error_message(S_EQ_NOT_PERFORMED);
    set_help({S_HELP_EQ_NOT_PERFORMED_1, S_HELP_EQ_NOT_PERFORMED_2});
    report_error();
}

// Numeric kinds all print under the name of the not-yet-independent numeric type.
inline uint8_t mismatch_type_shown(uint8_t t) {
    return is_numeric_type(t) ? static_cast<uint8_t>(VT_NUMERIC_NEW) : t;
}

// Reports an equation whose two sides have different kinds, e.g. "(string=numeric)".
void report_type_mismatch(NodeRef lhs) {
    // The left side is shown first with no message, then the accumulator with the mismatch
    // message, so both values appear before the two type names.
    show_bad_value(lhs, S_EMPTY);
    show_bad_value(NULL_REF, S_EQ_TYPE_MISMATCH);
    // Both sides pass through mismatch_type_shown, so a known number equated to a string prints
    // the numeric-new name, not the known-numeric one.
    put_type_name(mismatch_type_shown(value_type(lhs)));
    put_char('=');
    put_type_name(mismatch_type_shown(acc_type));
    put_char(')');
    set_help({S_HELP_EQ_TYPE_MISMATCH_1, S_HELP_EQ_TYPE_MISMATCH_2});
    report_error();
}

// One member of a ring takes the known value v of type t.
void set_member_known(NodeRef q, uint8_t t, int32_t v) {
    // The value field held this member's ring link and is overwritten here, so callers must read
    // the successor before calling.
    set_value_type(q, t);
    switch (t) {
        case VT_BOOLEAN:
            set_value_field(q, v);
            break;
        case VT_STRING:
            set_value_field(q, v);
            // Each member that holds the string is one more reference to it.
            add_string_ref(static_cast<StringId>(v));
            break;
        case VT_PEN: {
            // Pens are shared: one more reference.
            set_value_field(q, v);
            NodeRef pen = static_cast<NodeRef>(v);
            // The count of holders lives in the high half of the pen node's word; it rises by one
            // for each member that now holds the pen.
            node_word(pen).set_hi_half(static_cast<uint16_t>(node_word(pen).hi_half() + 1));
            break;
        }
        case VT_PATH:
            // Paths and pictures are not shared: each member gets its own copy.
            set_value_field(q, clone_path(static_cast<NodeRef>(v)));
            break;
        case VT_PICTURE:
            set_value_field(q, copy_picture(static_cast<NodeRef>(v)));
            break;
        default:
            internal_confusion(S_EMPTY);
    }
}

}  // namespace

NodeRef ring_add(NodeRef x) {
    // Makes a capsule node of x's type and puts it into x's ring just after x.
    NodeRef q = static_cast<NodeRef>(take_node(VALUE_NODE_SIZE));
    set_node_link(q, DETACHED_MARK);
    set_name_kind(q, NK_CAPSULE);
    set_value_type(q, value_type(x));
    // A lone x (value 0) gets back a two-member ring, q pointing to x and x to q; otherwise q
    // takes x's old successor. Either way the ring stays closed.
    set_value_field(q, value_field(x) != 0 ? value_field(x) : x);
    set_value_field(x, q);
    return q;
}

void ring_remove(NodeRef p) {
    // Unlinks p by giving its predecessor p's successor; p's own field is left as it was.
    NodeRef v = static_cast<NodeRef>(value_field(p));
    // A lone node (0) or a ring of one has no other member to relink.
    if (v == NULL_REF || v == p) return;
    NodeRef q = v;
    while (static_cast<NodeRef>(value_field(q)) != p) q = static_cast<NodeRef>(value_field(q));
    set_value_field(q, v);
}

void ring_join(NodeRef p, NodeRef q) {
    // Equating an unknown with itself, or with a member of its own ring, adds nothing and is
    // reported as redundant.
    if (p == q) {
        report_redundant();
        return;
    }
    for (NodeRef r = ring_next(p); r != p; r = ring_next(r)) {
        if (r == q) {
            report_redundant();
            return;
        }
    }
    // Swapping the successors of p and q merges two rings: p→a→p and q→b→q become p→b→q→a→p; two
    // lone unknowns become a ring of two.
    NodeRef pn = ring_next(p);
    NodeRef qn = ring_next(q);
    set_value_field(p, qn);
    set_value_field(q, pn);
}

void ring_set_known(int32_t v, NodeRef p, bool p_is_capsule) {
    // Each unknown type code is one above its known code (equate tests t+1 and t−1), so
    // subtracting one gives the known type to store.
    const uint8_t t = static_cast<uint8_t>(value_type(p) - 1);
    // The successor is read before p's value field is overwritten.
    NodeRef q = ring_next(p);
    // A capsule p is about to be freed by its caller, so it takes the void type and no copy of v;
    // named members each get their own reference or copy.
    if (p_is_capsule)
        set_value_type(p, VT_VOID);
    else
        set_member_known(p, t, v);
    while (q != p) {
        // set_member_known overwrites q's link, so the next member is taken first.
        NodeRef next = ring_next(q);
        set_member_known(q, t, v);
        q = next;
    }
}

void equate(NodeRef lhs) {
    const uint8_t t = value_type(lhs);
    switch (t) {
        case VT_BOOLEAN:
        case VT_STRING:
        case VT_PEN:
        case VT_PATH:
        case VT_PICTURE:
            // The accumulator is an unknown of the same kind (code t+1), so every member of its
            // ring takes the known left value.
            if (acc_type == t + 1) {
                ring_set_known(value_field(lhs), static_cast<NodeRef>(acc_value), false);
                // The accumulator's own node was a member of the ring and is known now:
                // the accumulator takes its value, so that an outer equation of a chain
                // sees a known value and not a node that has left every ring.
                unstash_value(static_cast<NodeRef>(acc_value));
            } else if (acc_type == t) {
                // Only known booleans and strings are compared: equal values are redundant,
                // unequal ones inconsistent.
                if (t == VT_BOOLEAN || t == VT_STRING) {
                    bool same = t == VT_BOOLEAN
                                    ? value_field(lhs) == acc_value
                                    : compare_strings(static_cast<StringId>(value_field(lhs)),
                                                      static_cast<StringId>(acc_value)) == 0;
                    if (same)
                        report_redundant();
                    else
                        report_inconsistent_plain();
                } else {
                    // Known pens, paths and pictures are not compared, so the equation is reported
                    // as not performed.
                    report_not_performed();
                }
            } else {
                report_type_mismatch(lhs);
            }
            break;
        case VT_BOOLEAN_UNKNOWN:
        case VT_STRING_UNKNOWN:
        case VT_PEN_UNKNOWN:
        case VT_PATH_UNKNOWN:
        case VT_PICTURE_UNKNOWN:
            // The accumulator is a known value of this kind (code t−1): the left ring takes it,
            // and lhs, a capsule here, is marked void.
            if (acc_type == t - 1) {
                ring_set_known(acc_value, lhs, true);
            } else if (acc_type == t) {
                ring_join(lhs, static_cast<NodeRef>(acc_value));
            } else if (acc_type == VT_PAIR && t == VT_PATH_UNKNOWN) {
                // A pair is the one-point path through it.
                pair_to_path();
                ring_set_known(acc_value, lhs, true);
            } else {
                report_type_mismatch(lhs);
            }
            break;
        case VT_TRANSFORM:
        case VT_PAIR:
            if (acc_type != t) {
                report_type_mismatch(lhs);
            } else {
                NodeRef r = static_cast<NodeRef>(acc_value);
                // A value whose parts were never needed gets them now: fresh unknowns.
                if (value_node(lhs) == NULL_REF) new_parts(lhs);
                if (value_node(r) == NULL_REF) new_parts(r);
                NodeRef pl = value_node(lhs);
                NodeRef pr = value_node(r);
                // Each part of the two blocks is equated in turn, from the last part down to the
                // first; with r not null, equate_numeric neither reports redundancy nor collapses
                // the accumulator.
                for (int32_t k = parts_size(t) - VALUE_NODE_SIZE; k >= 0; k -= VALUE_NODE_SIZE)
                    equate_numeric(static_cast<NodeRef>(pl + k), static_cast<NodeRef>(pr + k));
            }
            break;
        case VT_KNOWN_NUMERIC:
        case VT_LINEAR_DEP:
        case VT_SCALED_DEP:
        case VT_INDEP_VAR:
            if (is_numeric_type(acc_type))
                equate_numeric(lhs, NULL_REF);
            else
                report_type_mismatch(lhs);
            break;
        default:
            report_type_mismatch(lhs);
    }
    // Overflows raised while adding or solving are reported here, once for the whole equation.
    check_arith_error();
    // lhs is consumed in every case, so the caller must not use it afterwards.
    free_value(lhs);
    give_node(lhs, VALUE_NODE_SIZE);
}

// Builds the list for −l, adds the right side r (or the accumulator when r is null), and either
// checks the constant that remains or hands the list to the linear solver as list = 0.
void equate_numeric(NodeRef l, NodeRef r) {
    // The left side, negated, as a list p of kind t.
    uint8_t t = VT_LINEAR_DEP;
    NodeRef p;
    switch (value_type(l)) {
        case VT_KNOWN_NUMERIC:
            // Negating INT32_MIN would overflow, so it becomes INT32_MAX.
            p = dep_constant(value_field(l) == INT32_MIN ? INT32_MAX : -value_field(l));
            break;
        case VT_INDEP_VAR:
            p = dep_of_var(l);
            // dep_of_var gives a fresh list for the variable; only a list with a variable term has
            // a coefficient to negate.
            if (term_var(p) != NULL_REF) set_term_coef(p, -term_coef(p));
            break;
        case VT_LINEAR_DEP:
        case VT_SCALED_DEP: {
            t = value_type(l);
            p = dep_list(l);
            NodeRef c = p;
            // Every coefficient, the constant included, is negated; the term with no variable ends
            // the list and is the constant.
            for (;; c = term_next(c)) {
                // The subtraction is done unsigned, so INT32_MIN wraps instead of overflowing.
                set_term_coef(c, static_cast<int32_t>(0u - static_cast<uint32_t>(term_coef(c))));
                if (term_var(c) == NULL_REF) break;
            }
            // The list now belongs to the equation: l leaves the ring and keeps nothing.
            NodeRef prev = dep_prev(l);
            NodeRef next = term_next(c);
            set_term_next(prev, next);
            set_dep_prev(next, prev);
            set_term_next(c, NULL_REF);
            set_value_type(l, VT_KNOWN_NUMERIC);
            break;
        }
        default:
            internal_confusion(S_EMPTY);
    }
    // The right side.
    const uint8_t rt = r == NULL_REF ? acc_type : value_type(r);
    const NodeRef rn = r == NULL_REF ? static_cast<NodeRef>(acc_value) : r;
    NodeRef pc = p;
    while (term_var(pc) != NULL_REF) pc = term_next(pc);
    if (rt == VT_KNOWN_NUMERIC) {
        int32_t v = r == NULL_REF ? acc_value : value_field(r);
        // checked_add flags an overflow rather than wrapping.
        set_term_coef(pc, checked_add(term_coef(pc), v));
    } else {
        uint8_t tt;
        NodeRef q;
        bool fresh = false;
        if (rt == VT_INDEP_VAR) {
            tt = VT_LINEAR_DEP;
            q = dep_of_var(rn);
            // A list built just for an independent variable is freed once it has been added.
            fresh = true;
        } else if (rt == VT_LINEAR_DEP || rt == VT_SCALED_DEP) {
            tt = rt;
            q = dep_list(rn);
        } else {
            internal_confusion(S_EMPTY);
        }
        // Adding the two sides must not mark variables: the sum is about to be solved.
        coef_guard_on = false;
        if (t == tt) {
            p = dep_add(p, q, t);
        } else if (t == VT_SCALED_DEP) {
            // A scaled left side takes the linear right side added once, with the result kept
            // scaled.
            p = dep_add_multiple(p, FIXED_ONE, q, VT_SCALED_DEP, VT_LINEAR_DEP);
        } else {
            // A linear left side with a scaled right side has its variable coefficients rounded to
            // fixed values first, so that the sum is scaled.
            for (NodeRef s = p; term_var(s) != NULL_REF; s = term_next(s))
                set_term_coef(s, frac_to_fixed_rounded(term_coef(s)));
            t = VT_SCALED_DEP;
            p = dep_add(p, q, VT_SCALED_DEP);
        }
        coef_guard_on = true;
        if (fresh) dep_free(q);
    }
    // With no variable left the equation reduces to constant = 0.
    if (term_var(p) == NULL_REF) {
        int32_t c = term_coef(p);
        // A constant within EQ_TOLERANCE counts as zero; a larger one is reported with the amount
        // by which the sides differ.
        if (magnitude(c) > static_cast<uint32_t>(EQ_TOLERANCE)) {
            start_error_message(S_EQ_INCONSISTENT);
            put_string(S_EQ_OFF_BY);
            put_fixed(c);
            put_char(')');
            set_help({S_HELP_EQ_INCONSISTENT_1, S_HELP_EQ_INCONSISTENT_2});
            report_error();
        } else if (r == NULL_REF) {
            report_redundant();
        }
        dep_free(p);
        return;
    }
    solve_linear(p, t);
    // Solving may have made the accumulator's node a known number; the accumulator then holds that
    // number directly, and the node is returned.
    if (r == NULL_REF && acc_type != VT_KNOWN_NUMERIC && is_node_valued(acc_type) &&
        value_type(static_cast<NodeRef>(acc_value)) == VT_KNOWN_NUMERIC) {
        NodeRef a = static_cast<NodeRef>(acc_value);
        acc_type = VT_KNOWN_NUMERIC;
        acc_value = value_field(a);
        give_node(a, VALUE_NODE_SIZE);
    }
}

// Prints a dependency list as terms and a constant, e.g. "-2x+y+3".
void print_dep_list(NodeRef p, uint8_t t) {
    bool first = true;
    for (; term_var(p) != NULL_REF; p = term_next(p)) {
        NodeRef x = term_var(p);
        int32_t v = term_coef(p);
        uint32_t m = magnitude(v);
        // A linear list's coefficients carry 12 more fraction bits; adding 2048 rounds the shift,
        // so 1 in those units (0x10000000) prints as FIXED_ONE and its number is omitted.
        if (t == VT_LINEAR_DEP) m = (m + 2048) >> 12;
        if (v < 0)
            put_char('-');
        else if (!first)
            put_char('+');
        // A coefficient of exactly one prints only its sign and the name.
        if (m != static_cast<uint32_t>(FIXED_ONE)) put_fixed(static_cast<Fixed16>(m));
        if (value_type(x) != VT_INDEP_VAR) internal_confusion(S_EMPTY);
        put_variable_name(x);
        // One mark is printed for each two units in the remainder of the variable's serial value
        // modulo SERIAL_STEP.
        for (int32_t n = value_field(x) % SERIAL_STEP; n >= 2; n -= 2)
            put_string(S_EQ_RESCALE_MARK);
        first = false;
    }
    int32_t c = term_coef(p);
    // A zero constant after some terms is omitted; a list with no terms prints its constant, even
    // 0.
    if (c == 0 && !first) return;
    if (c > 0 && !first) put_char('+');
    put_fixed(c);
}

bool is_traced_var(NodeRef x) {
    // When capsules are traced every variable counts.
    if (iq_value[IQ_TRACE_CAPSULES] > 0) return true;
    uint8_t k = name_kind(x);
    // A part node steps back (k−NK_PART_X)*2 words to the first part of its block, whose link is
    // the containing value; this repeats through nested parts until a whole value is reached.
    while (k >= NK_PART_X && k <= NK_PART_YY) {
        x = node_link(static_cast<NodeRef>(x - (k - NK_PART_X) * 2));
        k = name_kind(x);
    }
    // A value with no name, a capsule, is traced only through the setting tested above.
    return k != NK_CAPSULE;
}

}  // namespace ql
