// Linear dependencies and the equation solver: unknown numeric values as dependency
// lists of independent variables, equality rings of unknown non-numeric values, and
// what an equation between two values does.
#pragma once
#include <cstdint>

#include "core/nodestore.h"
#include "core/types.h"

namespace ql {

// A dependency term: word 0 = next term (low half) and variable (high half; 0 for the
// constant term); word 1 = coefficient (Frac28 in a list of kind 17, Fixed16 in kind
// 18; the constant is Fixed16 in both).
constexpr int32_t DEP_TERM_SIZE = 2;
inline NodeRef term_next(NodeRef p) {
    return node_word(p).lo_half();
}
inline void set_term_next(NodeRef p, NodeRef q) {
    node_word(p).set_lo_half(q);
}
inline NodeRef term_var(NodeRef p) {
    return node_word(p).hi_half();
}
inline void set_term_var(NodeRef p, NodeRef x) {
    node_word(p).set_hi_half(x);
}
inline int32_t term_coef(NodeRef p) {
    return node_word(static_cast<NodeRef>(p + 1)).whole();
}
inline void set_term_coef(NodeRef p, int32_t v) {
    node_word(static_cast<NodeRef>(p + 1)).set_whole(v);
}

constexpr int32_t SUM_EPS_FRAC = 2685;
constexpr int32_t SUM_EPS_FIXED = 8;
constexpr int32_t PROD_EPS_FRAC = 1342;
constexpr int32_t PROD_EPS_FIXED = 4;
constexpr int32_t COEF_LIMIT = 626349397;  // 0x25555555
constexpr int32_t EQ_TOLERANCE = 64;
constexpr int32_t KNOWN_LIMIT = 0x10000000;  // 4096.0
constexpr int32_t SERIAL_STEP = 64;
// The last serial number that leaves room for 63 rescalings below the sign bit.
constexpr int32_t SERIAL_LIMIT = 0x7FFFFFC0;

// --- dependency state ---
extern int32_t serial_counter;
extern NodeRef dep_tail;  // the constant term of the list built last
extern bool rescale_pending;
extern bool coef_guard_on;

// Start of a run: no rescaling waits and sums mark large coefficients. (The serial
// counter starts with the value nodes, or comes from the base.)
void init_dependency_state();

// A Frac28 as a Fixed16: divided by 4096, halves rounded upward.
inline int32_t frac_to_fixed_rounded(int32_t w) {
    return ((w >> 11) + 1) >> 1;
}

// Makes p a fresh independent variable (type 19, the next serial number).
void make_independent(NodeRef p);

int32_t dep_max_coef(NodeRef p);
NodeRef dep_add(NodeRef p, NodeRef q, uint8_t t);
NodeRef dep_scale(NodeRef p, int32_t v, uint8_t t0, uint8_t t1, bool v_is_fixed);
NodeRef dep_divide(NodeRef p, Fixed16 v, uint8_t t0, uint8_t t1);
NodeRef dep_add_multiple(NodeRef p, int32_t f, NodeRef q, uint8_t t, uint8_t tq);
NodeRef dep_substitute(NodeRef p, NodeRef x, NodeRef q, uint8_t t);
void dep_attach(NodeRef x, NodeRef p);
NodeRef dep_constant(Fixed16 v);
NodeRef dep_of_var(NodeRef x);
NodeRef dep_copy(NodeRef p);
// Gives back every term of list p.
void dep_free(NodeRef p);

void solve_linear(NodeRef p, uint8_t t);
void make_var_known(NodeRef x, NodeRef w);
void rescale_dependencies();
void eliminate_independent(NodeRef x);
void report_too_large(Fixed16 v);

NodeRef ring_add(NodeRef x);
void ring_set_known(int32_t v, NodeRef p, bool p_is_capsule);
void ring_join(NodeRef p, NodeRef q);
void ring_remove(NodeRef p);

// The equation lhs = accumulator; lhs is a stashed value, released afterwards.
void equate(NodeRef lhs);
// Numeric equation l = r, where r = 0 stands for the accumulator.
void equate_numeric(NodeRef l, NodeRef r);

void print_dep_list(NodeRef p, uint8_t t);
bool is_traced_var(NodeRef x);

}  // namespace ql
