// Dependency lists: the arithmetic of linear forms in independent variables. Every list
// is kept sorted by decreasing serial number of its variables and ends in exactly one
// constant term (variable 0, whose serial number reads as 0 from word 1 of the store).
#include "eval/deps.h"

#include "core/alloc.h"
#include "core/arith.h"
#include "core/errors.h"
#include "eval/values.h"
#include "pool_ids.h"

namespace ql {

// --- dependency state ---
int32_t serial_counter = 0;
NodeRef dep_tail = NULL_REF;
bool rescale_pending = false;
bool coef_guard_on = true;

namespace {

// The serial number of the variable of term p (0 for the constant term).
inline int32_t term_serial(NodeRef p) {
    return value_field(term_var(p));
}

NodeRef new_term(NodeRef x, int32_t coef) {
    NodeRef s = static_cast<NodeRef>(take_node(DEP_TERM_SIZE));
    set_term_var(s, x);
    set_term_coef(s, coef);
    return s;
}

// A coefficient this large makes its variable wait for the next rescaling.
inline void mark_for_rescale(NodeRef x) {
    set_value_type(x, IV_NEEDS_RESCALE);
    rescale_pending = true;
}

// Coefficient sums are plain word additions; they wrap like the machine's registers
// rather than invoking undefined behaviour.
inline int32_t wrapping_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Term s of a sum being built after r takes the summed coefficient v; it stays in the
// sum unless v is negligible (below `threshold`), and is released then. Returns the
// sum's last term.
NodeRef keep_summed_term(NodeRef r, NodeRef s, int32_t v, uint32_t threshold) {
    set_term_coef(s, v);
    if (magnitude(v) < threshold) {
        give_node(s, DEP_TERM_SIZE);
        return r;
    }
    if (magnitude(v) >= static_cast<uint32_t>(COEF_LIMIT) && coef_guard_on)
        mark_for_rescale(term_var(s));
    set_term_next(r, s);
    return s;
}

// Term p of a list being scaled after r takes the scaled coefficient w; it stays in the
// list unless w is negligible (at most `threshold`), and is released then. Returns the
// list's last term.
NodeRef keep_scaled_term(NodeRef r, NodeRef p, int32_t w, uint32_t threshold) {
    if (magnitude(w) <= threshold) {
        give_node(p, DEP_TERM_SIZE);
        return r;
    }
    if (magnitude(w) >= static_cast<uint32_t>(COEF_LIMIT)) mark_for_rescale(term_var(p));
    set_term_coef(p, w);
    set_term_next(r, p);
    return p;
}

}  // namespace

void init_dependency_state() {
    dep_tail = NULL_REF;
    rescale_pending = false;
    coef_guard_on = true;
}

void make_independent(NodeRef p) {
    // Lists are ordered by serial number and end where the constant term's 0 sorts last;
    // a serial number past the largest positive one would sort below it and tangle every
    // list it entered, so the supply of serial numbers is a capacity like any other.
    if (serial_counter > SERIAL_LIMIT - SERIAL_STEP)
        capacity_overflow(S_CAP_INDEPENDENTS, SERIAL_LIMIT / SERIAL_STEP);
    set_value_type(p, VT_INDEP_VAR);
    serial_counter += SERIAL_STEP;
    set_value_field(p, serial_counter);
}

int32_t dep_max_coef(NodeRef p) {
    uint32_t m = 0;
    for (; term_var(p) != NULL_REF; p = term_next(p)) {
        uint32_t a = magnitude(term_coef(p));
        if (a > m) m = a;
    }
    return m > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(m);
}

NodeRef dep_add(NodeRef p, NodeRef q, uint8_t t) {
    const uint32_t threshold = t == VT_LINEAR_DEP ? SUM_EPS_FRAC : SUM_EPS_FIXED;
    NodeRef r = SCRATCH_HEAD;
    set_term_next(r, p);
    NodeRef pp = term_var(p);
    NodeRef qq = term_var(q);
    for (;;) {
        if (pp == qq) {
            if (pp == NULL_REF) break;
            NodeRef s = p;
            p = term_next(p);
            r = keep_summed_term(r, s, wrapping_add(term_coef(s), term_coef(q)), threshold);
            pp = term_var(p);
            q = term_next(q);
            qq = term_var(q);
        } else if (value_field(pp) < value_field(qq)) {
            NodeRef s = new_term(qq, term_coef(q));
            set_term_next(r, s);
            r = s;
            q = term_next(q);
            qq = term_var(q);
        } else {
            set_term_next(r, p);
            r = p;
            p = term_next(p);
            pp = term_var(p);
        }
    }
    set_term_coef(p, checked_add(term_coef(p), term_coef(q)));
    set_term_next(r, p);
    dep_tail = p;
    return term_next(SCRATCH_HEAD);
}

NodeRef dep_scale(NodeRef p, int32_t v, uint8_t t0, uint8_t t1, bool v_is_fixed) {
    const bool frac_mult = t0 != t1 || !v_is_fixed;
    const uint32_t threshold = t1 == VT_LINEAR_DEP ? PROD_EPS_FRAC : PROD_EPS_FIXED;
    NodeRef r = SCRATCH_HEAD;
    while (term_var(p) != NULL_REF) {
        int32_t w = frac_mult ? frac_product(term_coef(p), v) : fixed_product(term_coef(p), v);
        NodeRef s = term_next(p);
        r = keep_scaled_term(r, p, w, threshold);
        p = s;
    }
    set_term_next(r, p);
    set_term_coef(p, v_is_fixed ? fixed_product(term_coef(p), v) : frac_product(term_coef(p), v));
    return term_next(SCRATCH_HEAD);
}

NodeRef dep_divide(NodeRef p, Fixed16 v, uint8_t t0, uint8_t t1) {
    const uint32_t threshold = t1 == VT_LINEAR_DEP ? PROD_EPS_FRAC : PROD_EPS_FIXED;
    const bool converting = t0 != t1;
    // Below 8.0 the divisor may be scaled up by 4096 without overflow; above it the
    // coefficient is scaled down instead.
    const bool small_divisor = magnitude(v) < 0x80000u;
    NodeRef r = SCRATCH_HEAD;
    while (term_var(p) != NULL_REF) {
        int32_t w;
        if (!converting)
            w = fixed_quotient(term_coef(p), v);
        else if (small_divisor)
            w = fixed_quotient(term_coef(p), v * 4096);
        else
            w = fixed_quotient(frac_to_fixed_rounded(term_coef(p)), v);
        NodeRef s = term_next(p);
        r = keep_scaled_term(r, p, w, threshold);
        p = s;
    }
    set_term_next(r, p);
    set_term_coef(p, fixed_quotient(term_coef(p), v));
    return term_next(SCRATCH_HEAD);
}

NodeRef dep_add_multiple(NodeRef p, int32_t f, NodeRef q, uint8_t t, uint8_t tq) {
    const uint32_t threshold = t == VT_LINEAR_DEP ? SUM_EPS_FRAC : SUM_EPS_FIXED;
    const uint32_t half_threshold = t == VT_LINEAR_DEP ? PROD_EPS_FRAC : PROD_EPS_FIXED;
    // The product's unit follows q's coefficients: f times a Frac28 coefficient is a
    // Frac28 product whatever unit f has, so that the result is in p's unit.
    auto times_f = [&](int32_t c) {
        return tq == VT_LINEAR_DEP ? frac_product(c, f) : fixed_product(c, f);
    };
    NodeRef r = SCRATCH_HEAD;
    set_term_next(r, p);
    NodeRef pp = term_var(p);
    NodeRef qq = term_var(q);
    for (;;) {
        if (pp == qq) {
            if (pp == NULL_REF) break;
            NodeRef s = p;
            p = term_next(p);
            r = keep_summed_term(r, s, wrapping_add(term_coef(s), times_f(term_coef(q))),
                                 threshold);
            pp = term_var(p);
            q = term_next(q);
            qq = term_var(q);
        } else if (value_field(pp) < value_field(qq)) {
            int32_t v = times_f(term_coef(q));
            if (magnitude(v) > half_threshold) {
                NodeRef s = new_term(qq, v);
                if (magnitude(v) >= static_cast<uint32_t>(COEF_LIMIT) && coef_guard_on)
                    mark_for_rescale(qq);
                set_term_next(r, s);
                r = s;
            }
            q = term_next(q);
            qq = term_var(q);
        } else {
            set_term_next(r, p);
            r = p;
            p = term_next(p);
            pp = term_var(p);
        }
    }
    // The constants are Fixed16 in both kinds; f is in the unit of p's kind.
    int32_t fc =
        t == VT_LINEAR_DEP ? frac_product(term_coef(q), f) : fixed_product(term_coef(q), f);
    set_term_coef(p, checked_add(term_coef(p), fc));
    set_term_next(r, p);
    dep_tail = p;
    return term_next(SCRATCH_HEAD);
}

NodeRef dep_substitute(NodeRef p, NodeRef x, NodeRef q, uint8_t t) {
    const int32_t sx = value_field(x);
    NodeRef r = SCRATCH_HEAD;
    set_term_next(r, p);
    NodeRef s = p;
    while (term_serial(s) > sx) {
        r = s;
        s = term_next(s);
    }
    if (term_var(s) != x) return p;
    set_term_next(r, term_next(s));
    int32_t v = term_coef(s);
    give_node(s, DEP_TERM_SIZE);
    return dep_add_multiple(term_next(SCRATCH_HEAD), v, q, t, VT_LINEAR_DEP);
}

void dep_attach(NodeRef x, NodeRef p) {
    set_dep_list(x, p);
    set_dep_prev(x, DEP_RING_HEAD);
    NodeRef first = node_link(DEP_RING_HEAD);
    set_term_next(dep_tail, first);
    set_dep_prev(first, dep_tail);
    set_node_link(DEP_RING_HEAD, x);
}

NodeRef dep_constant(Fixed16 v) {
    NodeRef p = new_term(NULL_REF, v);
    set_term_next(p, NULL_REF);
    dep_tail = p;
    return p;
}

NodeRef dep_of_var(NodeRef x) {
    int32_t m = value_field(x) % SERIAL_STEP;
    if (m < 0) m += SERIAL_STEP;  // the counter may have wrapped
    if (m > 28) return dep_constant(0);
    NodeRef p = new_term(x, two_power[28 - m]);
    set_term_next(p, dep_constant(0));
    return p;
}

NodeRef dep_copy(NodeRef p) {
    NodeRef r = SCRATCH_HEAD;
    for (;;) {
        NodeRef s = new_term(term_var(p), term_coef(p));
        set_term_next(r, s);
        r = s;
        if (term_var(p) == NULL_REF) break;
        p = term_next(p);
    }
    set_term_next(r, NULL_REF);
    dep_tail = r;
    return term_next(SCRATCH_HEAD);
}

void dep_free(NodeRef p) {
    for (;;) {
        NodeRef s = term_next(p);
        bool last = term_var(p) == NULL_REF;
        give_node(p, DEP_TERM_SIZE);
        if (last) break;
        p = s;
    }
}

}  // namespace ql
