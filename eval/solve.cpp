// The linear solver: an equation list = 0 is solved for its variable of largest
// coefficient, which is then substituted into every dependent variable. Also the
// rescaling of variables whose coefficients grew too large, and the elimination of an
// independent variable that is released while others still depend on it.
#include "core/alloc.h"
#include "core/arith.h"
#include "core/errors.h"
#include "core/print.h"
#include "eval/deps.h"
#include "eval/internals.h"
#include "eval/values.h"
#include "eval/variables.h"
#include "pool_ids.h"

namespace ql {

namespace {

// How often the coefficients of variable x have been divided by 4, times 2.
inline int32_t rescale_count(NodeRef x) {
    // The remainder can come out negative, so it is moved into 0..SERIAL_STEP-1; a remainder of -2
    // becomes SERIAL_STEP-2. rescale_dependencies adds 2 per division by 4.
    int32_t n = value_field(x) % SERIAL_STEP;
    return n < 0 ? n + SERIAL_STEP : n;
}

// Precondition: the list ends in a term whose variable is NULL_REF, and that term is returned.
inline NodeRef const_term_of(NodeRef p) {
    while (term_var(p) != NULL_REF) p = term_next(p);
    return p;
}

// Negating through unsigned arithmetic avoids signed overflow; INT32_MIN comes back unchanged.
inline int32_t negated(int32_t v) {
    return static_cast<int32_t>(0u - static_cast<uint32_t>(v));
}

void put_traced_name(NodeRef x) {
    put_variable_name(x);
    // One mark is printed per division by 4, so a count of 4 prints two marks.
    for (int32_t n = rescale_count(x); n >= 2; n -= 2) put_string(S_EQ_RESCALE_MARK);
}

// Takes the dependent variable x, whose list ends in the constant term c, out of the
// dependent ring.
void unlink_from_ring(NodeRef x, NodeRef c) {
    // prev is either the ring head or the constant term of the previous dependent. The ring runs
    // forward through term_next of constant terms and backward through dep_prev. The nodes of x
    // and its list are not freed here.
    NodeRef prev = dep_prev(x);
    NodeRef next = term_next(c);
    set_term_next(prev, next);
    set_dep_prev(next, prev);
}

}  // namespace

void report_too_large(Fixed16 v) {
    // The value is still stored by the caller; this only warns, and only when IQ_WARNING_CHECK is
    // positive.
    if (iq_value[IQ_WARNING_CHECK] <= 0) return;
    start_error_message(S_EQ_TOO_LARGE);
    put_fixed(v);
    put_char(')');
    set_help({S_HELP_EQ_TOO_LARGE_1, S_HELP_EQ_TOO_LARGE_2, S_HELP_EQ_TOO_LARGE_3,
              S_HELP_EQ_TOO_LARGE_4});
    report_error();
}

// Precondition: w is x's whole list, reduced to its constant term. If the accumulator refers to x
// under its old type, the accumulator takes the number itself and x's value node is freed.
void make_var_known(NodeRef x, NodeRef w) {
    const uint8_t old_type = value_type(x);
    unlink_from_ring(x, w);
    const Fixed16 v = term_coef(w);
    set_value_type(x, VT_KNOWN_NUMERIC);
    set_value_field(x, v);
    give_node(w, DEP_TERM_SIZE);
    if (magnitude(v) >= static_cast<uint32_t>(KNOWN_LIMIT)) report_too_large(v);
    if (iq_value[IQ_TRACE_EQUATIONS] > 0 && is_traced_var(x)) {
        begin_trace();
        put_fresh_string(S_EQ_TRACE_KNOWN);
        put_variable_name(x);
        put_char('=');
        put_fixed(v);
        end_trace(false);
    }
    if (acc_type == old_type && static_cast<NodeRef>(acc_value) == x) {
        acc_type = VT_KNOWN_NUMERIC;
        acc_value = v;
        give_node(x, VALUE_NODE_SIZE);
    }
}

void solve_linear(NodeRef p, uint8_t t) {
    // The pivot: the largest coefficient, the first of equal ones in list order.
    NodeRef q = p;
    NodeRef r = p;
    uint32_t best = magnitude(term_coef(p));
    for (q = term_next(p); term_var(q) != NULL_REF; q = term_next(q)) {
        if (magnitude(term_coef(q)) > best) {
            r = q;
            best = magnitude(term_coef(q));
        }
    }
    const NodeRef x = term_var(r);
    const int32_t v = term_coef(r);
    // The rescale count is read before x's value field is overwritten below.
    const int32_t n = rescale_count(x);

    // Express x through the others: a kind-17 list.
    NodeRef s = SCRATCH_HEAD;
    set_term_next(s, p);
    for (q = p; term_var(q) != NULL_REF;) {
        NodeRef next = term_next(q);
        // Each other coefficient becomes -coef/v. For a + 2b - 4 = 0 with pivot b (v = 2), this
        // gives b = -a/2 + 2. The pivot itself, and terms whose new coefficient is within
        // PROD_EPS_FRAC of 0, are freed.
        int32_t w = q == r ? 0 : negated(frac_quotient(term_coef(q), v));
        if (q == r || magnitude(w) <= static_cast<uint32_t>(PROD_EPS_FRAC)) {
            set_term_next(s, next);
            give_node(q, DEP_TERM_SIZE);
        } else {
            set_term_coef(q, w);
            s = q;
        }
        q = next;
    }
    const NodeRef c = q;
    // When v is exactly -1 in fraction form, -(c/v) equals c, so the constant is left as it is.
    if (t == VT_SCALED_DEP)
        set_term_coef(c, negated(fixed_quotient(term_coef(c), v)));
    else if (v != negated(FRAC_ONE))
        set_term_coef(c, negated(frac_quotient(term_coef(c), v)));
    // Re-read the head, since the first term may have been freed.
    p = term_next(SCRATCH_HEAD);

    if (iq_value[IQ_TRACE_EQUATIONS] > 0 && is_traced_var(x)) {
        begin_trace();
        put_fresh_string(S_EQ_TRACE_SOLVED);
        put_traced_name(x);
        put_char('=');
        print_dep_list(p, VT_LINEAR_DEP);
        end_trace(false);
    }

    // Substitute into every dependent variable.
    NodeRef prev = DEP_RING_HEAD;
    for (;;) {
        NodeRef d = term_next(prev);
        if (d == DEP_RING_HEAD) break;
        NodeRef list = dep_substitute(dep_list(d), x, p, value_type(d));
        if (term_var(list) == NULL_REF) {
            make_var_known(d, list);
        } else {
            set_dep_list(d, list);
            // Moving on goes through the constant term, because that is what links to the next
            // dependent.
            prev = const_term_of(list);
        }
    }

    // Undo x's rescaling: the list gives the rescaled variable, x is 2^-n of it.
    if (n > 0) {
        s = SCRATCH_HEAD;
        set_term_next(s, p);
        for (q = p;;) {
            NodeRef next = term_next(q);
            int32_t w = n > 30 ? 0 : term_coef(q) / two_power[n];
            if (term_var(q) != NULL_REF && magnitude(w) <= static_cast<uint32_t>(PROD_EPS_FRAC)) {
                set_term_next(s, next);
                give_node(q, DEP_TERM_SIZE);
            } else {
                set_term_coef(q, w);
                s = q;
            }
            if (term_var(q) == NULL_REF) break;
            q = next;
        }
        p = term_next(SCRATCH_HEAD);
    }

    // Any variable term left makes x a dependent whose list ends at c.
    if (term_var(p) != NULL_REF) {
        set_value_type(x, VT_LINEAR_DEP);
        dep_tail = c;
        dep_attach(x, p);
        if (acc_type == VT_INDEP_VAR && static_cast<NodeRef>(acc_value) == x)
            acc_type = VT_LINEAR_DEP;
    } else {
        const Fixed16 w = term_coef(p);
        set_value_type(x, VT_KNOWN_NUMERIC);
        set_value_field(x, w);
        if (magnitude(w) >= static_cast<uint32_t>(KNOWN_LIMIT)) report_too_large(w);
        give_node(p, DEP_TERM_SIZE);
        if (acc_type == VT_INDEP_VAR && static_cast<NodeRef>(acc_value) == x) {
            acc_type = VT_KNOWN_NUMERIC;
            acc_value = w;
            give_node(x, VALUE_NODE_SIZE);
        }
    }
    // Rescaling requested during the substitutions is done only now, after every list is
    // consistent.
    if (rescale_pending) rescale_dependencies();
}

// Every coefficient of a variable typed at or below IV_RESCALING is divided by 4 with truncation:
// 7 becomes 1, and 3 becomes 0, which drops the term. Marking IV_RESCALING during the pass makes
// each variable queue only once. Restoring the types waits until all lists are divided.
void rescale_dependencies() {
    // Variables met for the first time are queued on one-word nodes (variable in the
    // high half) so that they can be restored once every list has been divided.
    NodeRef queue = NULL_REF;
    NodeRef prev = DEP_RING_HEAD;
    for (;;) {
        NodeRef d = term_next(prev);
        if (d == DEP_RING_HEAD) break;
        NodeRef s = SCRATCH_HEAD;
        NodeRef q = dep_list(d);
        set_term_next(s, q);
        while (term_var(q) != NULL_REF) {
            NodeRef next = term_next(q);
            NodeRef y = term_var(q);
            if (value_type(y) <= IV_RESCALING) {
                if (value_type(y) == IV_NEEDS_RESCALE) {
                    NodeRef e = take_word();
                    node_word(e).set_hi_half(y);
                    node_word(e).set_lo_half(queue);
                    queue = e;
                    set_value_type(y, IV_RESCALING);
                }
                int32_t w = term_coef(q) / 4;
                if (w == 0) {
                    set_term_next(s, next);
                    give_node(q, DEP_TERM_SIZE);
                    q = next;
                    continue;
                }
                set_term_coef(q, w);
            }
            s = q;
            q = next;
        }
        NodeRef list = term_next(SCRATCH_HEAD);
        // As in solve_linear, a list reduced to its constant makes d known and unlinks it, so prev
        // does not move.
        if (term_var(list) == NULL_REF) {
            make_var_known(d, list);
        } else {
            set_dep_list(d, list);
            // After the inner loop q is the constant term, the link to the next dependent.
            prev = q;
        }
    }
    while (queue != NULL_REF) {
        NodeRef y = node_word(queue).hi_half();
        NodeRef next = node_word(queue).lo_half();
        set_value_type(y, VT_INDEP_VAR);
        // Adding 2 raises rescale_count by one division.
        set_value_field(y, value_field(y) + 2);
        give_word(queue);
        queue = next;
    }
    rescale_pending = false;
}

void eliminate_independent(NodeRef x) {
    // Collect x's terms from every dependent list, each recording its dependent
    // variable in place of x; the largest of each kind is kept apart.
    NodeRef max_term[2] = {NULL_REF, NULL_REF};
    uint32_t max_coef[2] = {0, 0};
    NodeRef others = NULL_REF;
    const int32_t sx = value_field(x);
    for (NodeRef d = node_link(DEP_RING_HEAD); d != DEP_RING_HEAD;) {
        NodeRef s = SCRATCH_HEAD;
        NodeRef q = dep_list(d);
        set_term_next(s, q);
        // The walk skips terms whose variable has a larger value field than x. x occurs in the
        // list only if the first term that is not larger is x itself.
        while (value_field(term_var(q)) > sx) {
            s = q;
            q = term_next(q);
        }
        if (term_var(q) == x) {
            set_term_next(s, term_next(q));
            set_dep_list(d, term_next(SCRATCH_HEAD));
            // The removed term is reused as a record: its variable now names the dependent it came
            // from, while its coefficient is x's coefficient there.
            set_term_var(q, d);
            // Kind 0 collects linear dependents and kind 1 the other kind, each with its own
            // maximum.
            const int k = value_type(d) == VT_LINEAR_DEP ? 0 : 1;
            uint32_t m = magnitude(term_coef(q));
            // Whichever of the new term and the old maximum loses goes onto the others list.
            NodeRef loser = q;
            if (m > max_coef[k]) {
                loser = max_term[k];
                max_term[k] = q;
                max_coef[k] = m;
            }
            if (loser != NULL_REF) {
                set_term_next(loser, others);
                others = loser;
            }
        }
        d = term_next(const_term_of(dep_list(d)));
    }
    // No list mentions x, so nothing changes.
    if (max_term[0] == NULL_REF && max_term[1] == NULL_REF) return;

    // The linear maximum, shifted right 12 bits, is compared with the other kind's maximum, and
    // ties go to the linear kind. For example, 0x100000 shifted becomes 0x100, which ties with
    // 0x100, so the linear kind is chosen.
    const bool frac_kind =
        max_term[1] == NULL_REF || (max_term[0] != NULL_REF && (max_coef[0] >> 12) >= max_coef[1]);
    const uint8_t kind = frac_kind ? VT_LINEAR_DEP : VT_SCALED_DEP;
    const int k = frac_kind ? 0 : 1;
    const NodeRef s = max_term[k];
    const NodeRef pp = term_var(s);
    const int32_t v = term_coef(s);

    // s now says -v x = -pp + (the rest of pp's list): pp takes x's place.
    set_term_coef(s, frac_kind ? negated(FRAC_ONE) : negated(FIXED_ONE));
    // pp's list is spliced after s and cut at its constant term. s becomes a standalone list, and
    // pp leaves the ring as an independent variable.
    set_term_next(s, dep_list(pp));
    const NodeRef c = const_term_of(s);
    unlink_from_ring(pp, c);
    set_term_next(c, NULL_REF);
    make_independent(pp);
    if (acc_type == kind && static_cast<NodeRef>(acc_value) == pp) acc_type = VT_INDEP_VAR;

    if (iq_value[IQ_TRACE_EQUATIONS] > 0 && is_traced_var(x)) {
        begin_trace();
        put_fresh_string(S_EQ_TRACE_ELIMINATED);
        if (v > 0) put_char('-');
        // Adding 2048 before shifting rounds to nearest: 6144 prints as 2 (trace only). A
        // coefficient of exactly one is not printed.
        uint32_t m = frac_kind ? (max_coef[0] + 2048) >> 12 : max_coef[1];
        if (m != static_cast<uint32_t>(FIXED_ONE)) put_fixed(static_cast<Fixed16>(m));
        put_traced_name(x);
        if (frac_kind)
            put_char('=');
        else
            put_string(S_EQ_TRACE_SCALED_EQUALS);
        print_dep_list(s, kind);
        end_trace(false);
    }

    // The other kind's maximum joins the rest.
    const NodeRef other_max = max_term[1 - k];
    if (other_max != NULL_REF) {
        set_term_next(other_max, others);
        others = other_max;
    }
    // If the other kind's pivot was chosen, the remaining linear dependents are converted to it
    // first. Their record coefficients are converted too, so every list combined with s has the
    // same kind.
    if (!frac_kind) {
        for (NodeRef r = others; r != NULL_REF; r = term_next(r)) {
            NodeRef q = term_var(r);
            if (value_type(q) != VT_LINEAR_DEP) continue;
            if (acc_type == VT_LINEAR_DEP && static_cast<NodeRef>(acc_value) == q)
                acc_type = VT_SCALED_DEP;
            set_dep_list(q, dep_divide(dep_list(q), FIXED_ONE, VT_LINEAR_DEP, VT_SCALED_DEP));
            set_value_type(q, VT_SCALED_DEP);
            set_term_coef(r, frac_to_fixed_rounded(term_coef(r)));
        }
    }
    // Adding -coef/v times s to each dependent removes x from it. Any list that ends up constant
    // makes its variable known.
    while (others != NULL_REF) {
        NodeRef r = others;
        others = term_next(r);
        NodeRef q = term_var(r);
        NodeRef list;
        if (frac_kind)
            list = dep_add_multiple(dep_list(q), negated(frac_quotient(term_coef(r), v)), s,
                                    value_type(q), VT_LINEAR_DEP);
        else
            list = dep_add_multiple(dep_list(q), negated(fixed_quotient(term_coef(r), v)), s,
                                    VT_SCALED_DEP, VT_SCALED_DEP);
        if (term_var(list) == NULL_REF)
            make_var_known(q, list);
        else
            set_dep_list(q, list);
        give_node(r, DEP_TERM_SIZE);
    }
    dep_free(s);
    if (rescale_pending) rescale_dependencies();
    // Arithmetic errors raised during the eliminations are checked only after all lists are
    // rebuilt.
    check_arith_error();
}

}  // namespace ql
