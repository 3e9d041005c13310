// Numeric operations: sums, products and quotients of known numbers and of unknown
// linear forms, and the comparisons, which are decided on the difference of the two
// sides.
#include <cstdint>

#include "core/alloc.h"
#include "core/arith.h"
#include "core/errors.h"
#include "core/strings.h"
#include "eval/deps.h"
#include "eval/opcodes.h"
#include "eval/operations.h"

#include "geometry/outlines.h"
#include "geometry/pictures.h"
#include "eval/operations_private.h"
#include "eval/values.h"
#include "eval/variables.h"
#include "pool_ids.h"

namespace ql {

namespace {

// Negation is done on unsigned words so that the most negative value wraps to itself instead of
// overflowing signed arithmetic.
inline int32_t negated(int32_t v) {
    return static_cast<int32_t>(0u - static_cast<uint32_t>(v));
}

// |v| as a signed word, the most negative word counting as the most positive one.
inline int32_t bounded_magnitude(int32_t v) {
    uint32_t m = magnitude(v);
    return m > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(m);
}

// The numeric value node dst (not the accumulator) gets delta added.
void add_constant(NodeRef dst, Fixed16 delta) {
    // A zero delta returns at once, leaving a dependent value's list untouched.
    if (delta == 0) return;
    if (value_type(dst) == VT_KNOWN_NUMERIC) {
        set_value_field(dst, checked_add(value_field(dst), delta));
    } else {
        // An unknown value keeps its constant in the list's final term, the one with no variable,
        // so the delta is added to that term's coefficient.
        NodeRef c = constant_term(dep_list(dst));
        set_term_coef(c, checked_add(term_coef(c), delta));
    }
}

// The accumulator (a number or a pair) times the known v.
void multiply_acc(Fixed16 v) {
    // A known number is multiplied directly in fixed point; a pair's parts block holds x at offset
    // 0 and y at offset 2, each scaled in place.
    if (acc_type == VT_KNOWN_NUMERIC) {
        acc_value = fixed_product(acc_value, v);
    } else if (acc_type == VT_PAIR) {
        NodeRef r = value_node(acc_value);
        scale_numeric(r, v, true);
        scale_numeric(static_cast<NodeRef>(r + 2), v, true);
    } else {
        // Passing NULL_REF makes scale_numeric work on the accumulator itself.
        scale_numeric(NULL_REF, v, true);
    }
}

// The accumulator (a number or a pair) divided by the known v, which is not 0.
void divide_acc(Fixed16 v) {
    // Division mirrors multiply_acc, part by part for a pair; the caller has already ruled out a
    // zero divisor.
    if (acc_type == VT_KNOWN_NUMERIC) {
        acc_value = fixed_quotient(acc_value, v);
    } else if (acc_type == VT_PAIR) {
        NodeRef r = value_node(acc_value);
        divide_numeric(r, v);
        divide_numeric(static_cast<NodeRef>(r + 2), v);
    } else {
        divide_numeric(NULL_REF, v);
    }
}

// The product of a known pair and an unknown number: the pair's parts become the number
// times each coordinate. One operand is the capsule p, the other the accumulator.
void pair_times_unknown(NodeRef p) {
    // When p is the pair, the roles are exchanged: the accumulator's unknown number is stashed in
    // capsule q and the pair is taken into the accumulator, so afterwards the accumulator holds
    // the pair and p the number.
    if (value_type(p) == VT_PAIR) {
        NodeRef q = stash_value();
        unstash_value(p);
        p = q;
    }
    NodeRef r = value_node(acc_value);
    for (NodeRef part = r; part <= r + 2; part = static_cast<NodeRef>(part + 2)) {
        // The known coordinate is read before the part is overwritten with a copy of the number's
        // list, which is then scaled by it: the pair (3, 4) times unknown a gives (3a, 4a).
        Fixed16 v = value_field(part);
        set_value_type(part, value_type(p));
        dep_attach(part, dep_copy(dep_list(p)));
        scale_numeric(part, v, true);
    }
    // The number's own list was only copied, so p is released with it.
    free_value(p);
    give_node(p, VALUE_NODE_SIZE);
}

// True if the unknown value nodes p and q belong to one equality ring.
bool in_one_ring(NodeRef p, NodeRef q) {
    // Ring members are linked through their value fields; the walk starts at q's successor and
    // stops on returning to q or reaching NULL_REF.
    NodeRef r = static_cast<NodeRef>(value_field(q));
    while (r != NULL_REF && r != q) {
        if (r == p) return true;
        r = static_cast<NodeRef>(value_field(r));
    }
    return false;
}

// The difference of two pairs or transforms, left in the accumulator: the first part
// that is not a known 0, or else the last part.
void difference_of_parts(NodeRef p) {
    // q holds the left parts and r the accumulator's; each right part d becomes left minus right
    // in place.
    NodeRef q = value_node(p);
    NodeRef r = value_node(acc_value);
    const int32_t n = parts_size(value_type(p));
    NodeRef d = r;
    for (int32_t off = 0; off < n; off += 2) {
        d = static_cast<NodeRef>(r + off);
        add_or_subtract(static_cast<NodeRef>(q + off), d, OP_SUB);
        // The loop stops at the first part that is not a known 0. For (1, 2) against (1, 5) the x
        // part becomes 0, the y part -3, and -3 is the answer.
        if (value_type(d) != VT_KNOWN_NUMERIC || value_field(d) != 0) break;
    }
    if (value_type(d) == VT_KNOWN_NUMERIC) {
        drop_acc(value_field(d));
        return;
    }
    // An unknown difference moves into a fresh capsule first, because move_dependency leaves d a
    // known 0 and dropping the accumulator's pair then frees nothing that the capsule now owns.
    NodeRef c = take_node(VALUE_NODE_SIZE);
    set_node_link(c, NULL_REF);
    set_name_kind(c, NK_CAPSULE);
    move_dependency(d, c);
    drop_acc(0);
    acc_type = value_type(c);
    acc_value = c;
}

}  // namespace

// The walk relies on every list ending in a term whose variable is NULL_REF.
NodeRef constant_term(NodeRef p) {
    while (term_var(p) != NULL_REF) p = term_next(p);
    return p;
}

// Every coefficient is negated, the constant term's included; the loop ends after that term.
void negate_list(NodeRef list) {
    for (NodeRef p = list;; p = term_next(p)) {
        set_term_coef(p, negated(term_coef(p)));
        if (term_var(p) == NULL_REF) break;
    }
}

// to copies from's type, list and backward link, and the predecessor's forward link is pointed at
// to, so to stands where from stood.
void move_dependency(NodeRef from, NodeRef to) {
    NodeRef prev = dep_prev(from);
    set_value_type(to, value_type(from));
    set_dep_list(to, dep_list(from));
    set_dep_prev(to, prev);
    set_term_next(prev, to);
    set_value_type(from, VT_KNOWN_NUMERIC);
    set_value_field(from, 0);
}

// The capsule is detached (no link) and marked as a capsule so that it can be released
// independently.
NodeRef numeric_copy(NodeRef p) {
    NodeRef c = take_node(VALUE_NODE_SIZE);
    set_node_link(c, NULL_REF);
    set_name_kind(c, NK_CAPSULE);
    uint8_t t = value_type(p);
    if (t == VT_KNOWN_NUMERIC) {
        set_value_type(c, t);
        set_value_field(c, value_field(p));
        return c;
    }
    // An independent variable is expressed as a list on itself and is stored as VT_LINEAR_DEP. A
    // list that holds only a constant is collapsed to a known number and freed.
    NodeRef list = t == VT_INDEP_VAR ? dep_of_var(p) : dep_copy(dep_list(p));
    if (term_var(list) == NULL_REF) {
        set_value_type(c, VT_KNOWN_NUMERIC);
        set_value_field(c, term_coef(list));
        dep_free(list);
        return c;
    }
    set_value_type(c, t == VT_INDEP_VAR ? static_cast<uint8_t>(VT_LINEAR_DEP) : t);
    dep_attach(c, list);
    return c;
}

// dst is the right side of add_or_subtract, so it keeps its nodes while c, a scaled copy of src,
// is consumed and released.
void add_scaled(NodeRef dst, Fixed16 u, NodeRef src) {
    if (u == 0) return;
    if (value_type(src) == VT_KNOWN_NUMERIC) {
        add_constant(dst, fixed_product(value_field(src), u));
        return;
    }
    NodeRef c = numeric_copy(src);
    if (u != FIXED_ONE) scale_numeric(c, u, true);
    add_or_subtract(c, dst, OP_ADD);
    free_value(c);
    give_node(c, VALUE_NODE_SIZE);
}

// The right side's list is the one that is updated in place, so that the destination
// keeps its nodes and its place in the dependent ring; x's list is only read and goes
// when x is released.
void add_or_subtract(NodeRef x, NodeRef y, uint8_t op) {
    // A y of NULL_REF stands for the accumulator: its type is acc_type and its node is acc_value.
    const uint8_t t = y == NULL_REF ? acc_type : value_type(y);
    const NodeRef yn = y == NULL_REF ? static_cast<NodeRef>(acc_value) : y;
    // With a known right side the result is x + y, or x - y for OP_SUB, with the subtraction done
    // by negating v first.
    if (t == VT_KNOWN_NUMERIC) {
        Fixed16 v = y == NULL_REF ? acc_value : value_field(y);
        if (op == OP_SUB) v = negated(v);
        if (value_type(x) == VT_KNOWN_NUMERIC) {
            v = checked_add(value_field(x), v);
            if (y == NULL_REF)
                acc_value = v;
            else
                set_value_field(y, v);
            return;
        }
        // With x unknown, the known number is folded into x's constant term and x's dependency
        // then moves into y; for the accumulator a capsule is made first, and it takes x's type.
        NodeRef c = constant_term(dep_list(x));
        set_term_coef(c, checked_add(term_coef(c), v));
        if (y == NULL_REF) {
            y = take_node(VALUE_NODE_SIZE);
            set_node_link(y, NULL_REF);
            set_name_kind(y, NK_CAPSULE);
            acc_value = y;
            acc_type = value_type(x);
        }
        move_dependency(x, y);
        return;
    }
    // With y unknown, subtraction negates y's list in place, so that x - y is computed as (-y) + x
    // on y's own nodes.
    NodeRef v = dep_list(yn);
    if (op == OP_SUB) negate_list(v);
    if (value_type(x) == VT_KNOWN_NUMERIC) {
        NodeRef c = constant_term(v);
        set_term_coef(c, checked_add(term_coef(c), value_field(x)));
        return;
    }
    const uint8_t s = value_type(x);
    const NodeRef xl = dep_list(x);
    // The sum stays linear only when both sides are linear and their largest coefficients add up
    // to less than COEF_LIMIT. Otherwise the linear side is converted to the scaled kind by
    // dep_divide with FIXED_ONE before adding.
    uint8_t kind = VT_SCALED_DEP;
    if (t == VT_LINEAR_DEP && s == VT_LINEAR_DEP) {
        // The sum is taken in 64 bits so that two large coefficients cannot overflow it.
        if (static_cast<int64_t>(dep_max_coef(xl)) + dep_max_coef(v) < COEF_LIMIT) {
            v = dep_add(v, xl, VT_LINEAR_DEP);
            kind = VT_LINEAR_DEP;
        } else {
            v = dep_divide(v, FIXED_ONE, VT_LINEAR_DEP, VT_SCALED_DEP);
            v = dep_add_multiple(v, FIXED_ONE, xl, VT_SCALED_DEP, VT_LINEAR_DEP);
        }
    } else if (t == VT_SCALED_DEP && s == VT_LINEAR_DEP) {
        v = dep_add_multiple(v, FIXED_ONE, xl, VT_SCALED_DEP, VT_LINEAR_DEP);
    } else if (t == VT_SCALED_DEP) {
        v = dep_add(v, xl, VT_SCALED_DEP);
    } else {
        v = dep_divide(v, FIXED_ONE, VT_LINEAR_DEP, VT_SCALED_DEP);
        v = dep_add(v, xl, VT_SCALED_DEP);
    }
    // finish_numeric stores the new list in y, or in the accumulator, and collapses it to a known
    // number if no variable term is left.
    finish_numeric(v, y, kind);
}

// v is a Fixed16 when v_is_fixed and is otherwise multiplied with frac_product.
void scale_numeric(NodeRef p, int32_t v, bool v_is_fixed) {
    const uint8_t t = p == NULL_REF ? acc_type : value_type(p);
    if (t == VT_KNOWN_NUMERIC) {
        int32_t w = p == NULL_REF ? acc_value : value_field(p);
        w = v_is_fixed ? fixed_product(w, v) : frac_product(w, v);
        if (p == NULL_REF)
            acc_value = w;
        else
            set_value_field(p, w);
        return;
    }
    const NodeRef list = dep_list(p == NULL_REF ? static_cast<NodeRef>(acc_value) : p);
    uint8_t s = t;
    // Only a linear list scaled by a Fixed16 can switch to the scaled kind, as decided by
    // compare_products on its largest coefficient and |v| against COEF_LIMIT - 1 and FIXED_ONE.
    // bounded_magnitude keeps |v| a valid signed word for the most negative v.
    if (t == VT_LINEAR_DEP && v_is_fixed &&
        compare_products(dep_max_coef(list), bounded_magnitude(v), COEF_LIMIT - 1, FIXED_ONE) >= 0)
        s = VT_SCALED_DEP;
    finish_numeric(dep_scale(list, v, t, s, v_is_fixed), p, s);
}

void divide_numeric(NodeRef p, Fixed16 v) {
    const uint8_t t = p == NULL_REF ? acc_type : value_type(p);
    if (t == VT_KNOWN_NUMERIC) {
        if (p == NULL_REF)
            acc_value = fixed_quotient(acc_value, v);
        else
            set_value_field(p, fixed_quotient(value_field(p), v));
        return;
    }
    const NodeRef list = dep_list(p == NULL_REF ? static_cast<NodeRef>(acc_value) : p);
    uint8_t s = t;
    if (t == VT_LINEAR_DEP &&
        compare_products(dep_max_coef(list), FIXED_ONE, COEF_LIMIT - 1, bounded_magnitude(v)) >= 0)
        s = VT_SCALED_DEP;
    finish_numeric(dep_divide(list, v, t, s), p, s);
}

// The list is installed before the collapse test so that drop_acc and free_value release it along
// with the value.
void finish_numeric(NodeRef list, NodeRef q, uint8_t t) {
    const NodeRef p = q == NULL_REF ? static_cast<NodeRef>(acc_value) : q;
    set_dep_list(p, list);
    set_value_type(p, t);
    if (q == NULL_REF) acc_type = t;
    // The constant term comes last, so a first term without a variable means nothing but the
    // constant is left.
    if (term_var(list) == NULL_REF) {
        Fixed16 v = term_coef(list);
        if (q == NULL_REF) {
            drop_acc(v);
        } else {
            free_value(q);
            set_value_type(q, VT_KNOWN_NUMERIC);
            set_value_field(q, v);
        }
    }
    // Any pending rescale of the dependency lists is done once the value is in its final form.
    if (rescale_pending) rescale_dependencies();
}

bool apply_arithmetic(NodeRef p, uint8_t op) {
    const uint8_t tp = value_type(p);
    switch (op) {
        case OP_ADD:
        case OP_SUB:
            if (tp == VT_PICTURE && acc_type == VT_PICTURE) {
                // The right picture takes in the left one (negated first for a
                // difference); the left operand is released with its emptied rows.
                const NodeRef right = static_cast<NodeRef>(acc_value);
                const NodeRef left = static_cast<NodeRef>(value_field(p));
                // The outlines follow the pixel work. For a difference the right operand is
                // negated and then merged with the left, giving left - right.
                if (keep_outlines) {
                    outline_open(right);
                    outline_open(left);
                    if (op == OP_SUB) outline_negate(right);
                    outline_merge(right, left);
                }
                if (op == OP_SUB) negate_picture(right);
                // merge_into_current works on current_picture, so that is pointed at the right
                // picture for the merge and restored afterwards.
                NodeRef saved = current_picture;
                current_picture = right;
                merge_into_current(left);
                current_picture = saved;
                if (keep_outlines) outline_close(right);
            } else if (tp < VT_PAIR || acc_type < VT_PAIR) {
                report_bad_binary(p, op);
            } else if (acc_type == VT_PAIR) {
                if (tp != VT_PAIR) {
                    report_bad_binary(p, op);
                } else {
                    NodeRef q = value_node(p);
                    NodeRef r = value_node(acc_value);
                    // Pairs are added part by part, x at offset 0 and y at offset 2, the results
                    // landing in the accumulator's parts.
                    add_or_subtract(q, r, op);
                    add_or_subtract(static_cast<NodeRef>(q + 2), static_cast<NodeRef>(r + 2), op);
                }
            } else if (tp == VT_PAIR) {
                report_bad_binary(p, op);
            } else {
                add_or_subtract(p, NULL_REF, op);
            }
            return false;
        case OP_MUL:
            if (tp < VT_PAIR || acc_type < VT_PAIR) {
                report_bad_binary(p, op);
            } else if (tp == VT_KNOWN_NUMERIC) {
                multiply_acc(value_field(p));
            } else if (acc_type == VT_KNOWN_NUMERIC) {
                // A known right factor is saved, the left operand is moved into the accumulator
                // and scaled by it; true tells the caller that p is consumed.
                Fixed16 v = acc_value;
                unstash_value(p);
                multiply_acc(v);
                return true;
            } else if ((is_known_pair(p, tp) && acc_type > VT_PAIR) ||
                       (is_known_pair(acc_value, acc_type) && tp > VT_PAIR)) {
                pair_times_unknown(p);
                return true;
            } else {
                report_bad_binary(p, op);
            }
            return false;
        case OP_DIV:
            // Only a known divisor is accepted; the dividend is the left operand p.
            if (acc_type != VT_KNOWN_NUMERIC || tp < VT_PAIR) {
                report_bad_binary(p, op);
                return false;
            }
            // On division by zero the error is reported and the dividend is returned unchanged as
            // the result.
            if (acc_value == 0) {
                start_error_message(S_OPS_DIVIDE_BY_ZERO);
                set_help({S_HELP_DIVIDE_ZERO_1, S_HELP_DIVIDE_ZERO_2});
                report_error();
                unstash_value(p);
                return true;
            } else {
                Fixed16 v = acc_value;
                unstash_value(p);
                divide_acc(v);
                return true;
            }
        default:  // the Pythagorean sum and difference
            // hypot_add and hypot_sub are applied only to two known numbers, with the left operand
            // first.
            if (tp != VT_KNOWN_NUMERIC || acc_type != VT_KNOWN_NUMERIC)
                report_bad_binary(p, op);
            else if (op == OP_PYTH_ADD)
                acc_value = hypot_add(value_field(p), acc_value);
            else
                acc_value = hypot_sub(value_field(p), acc_value);
            return false;
    }
}

bool apply_comparison(NodeRef p, uint8_t op) {
    const uint8_t tp = value_type(p);
    if (is_numeric_type(acc_type) && is_numeric_type(tp)) {
        // Each numeric case leaves left minus right in the accumulator; only its sign is used
        // later.
        add_or_subtract(p, NULL_REF, OP_SUB);
    } else if (acc_type == VT_STRING && tp == VT_STRING) {
        drop_acc(compare_strings(static_cast<StringId>(value_field(p)),
                                 static_cast<StringId>(acc_value)));
    } else if (acc_type == tp && (tp == VT_STRING_UNKNOWN || tp == VT_BOOLEAN_UNKNOWN)) {
        // Unknown strings or booleans count as equal only when they share an equality ring;
        // otherwise the accumulator stays unknown and the error below follows.
        if (in_one_ring(p, static_cast<NodeRef>(acc_value))) drop_acc(0);
    } else if (acc_type == tp && (tp == VT_PAIR || tp == VT_TRANSFORM)) {
        difference_of_parts(p);
    } else if (acc_type == VT_BOOLEAN && tp == VT_BOOLEAN) {
        acc_type = VT_KNOWN_NUMERIC;
        // Booleans are compared through the difference of their value fields.
        acc_value = value_field(p) - acc_value;
    } else {
        report_bad_binary(p, op);
        return false;
    }
    // A difference that is still not known cannot be decided: the error is reported and the result
    // is false.
    if (acc_type != VT_KNOWN_NUMERIC) {
        if (is_numeric_type(acc_type)) {
            show_bad_value(NULL_REF, S_OPS_UNKNOWN_RELATION);
            set_help({S_HELP_RELATION_1, S_HELP_RELATION_2});
        } else {
            show_bad_value(p, S_EMPTY);
            show_bad_value(NULL_REF, S_OPS_UNKNOWN_RELATION);
            set_help({S_HELP_RELATION_TYPE});
        }
        report_error();
        set_acc_boolean(false);
        return false;
    }
    // For 3 < 5, d = 3 - 5 = -2, so OP_LT gives true.
    const Fixed16 d = acc_value;
    bool r;
    switch (op) {
        case OP_LT:
            r = d < 0;
            break;
        case OP_LE:
            r = d <= 0;
            break;
        case OP_GT:
            r = d > 0;
            break;
        case OP_GE:
            r = d >= 0;
            break;
        case OP_EQ:
            r = d == 0;
            break;
        // Every remaining op is treated as inequality.
        default:
            r = d != 0;
    }
    set_acc_boolean(r);
    return false;
}

}  // namespace ql
