// Helpers for the tests of dependency lists and equations: building lists term by term,
// reading them back, naming variables, and checking the dependent ring.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "core/alloc.h"
#include "core/arith.h"
#include "eval/deps.h"
#include "eval/values.h"
#include "eval/variables.h"
#include "frontend/input.h"
#include "frontend/symbols.h"
#include "tests/support/fixture.h"
#include "tests/support/source_input.h"

namespace ql::test {

using Terms = std::vector<std::pair<NodeRef, int32_t>>;  // (variable, coefficient)

class DepFixture : public Fixture {
   protected:
    void SetUp() override {
        Fixture::SetUp();
        init_value_nodes();
        acc_type = VT_VOID;
        acc_value = 0;
        rescale_pending = false;
        coef_guard_on = true;
        interaction_mode = SCROLLING;
        out.clear();
    }

    // A detached capsule made a fresh independent variable.
    NodeRef indep() {
        NodeRef p = static_cast<NodeRef>(take_node(VALUE_NODE_SIZE));
        set_node_link(p, DETACHED_MARK);
        set_name_kind(p, NK_CAPSULE);
        make_independent(p);
        return p;
    }

    // A variable root named `name`, made independent.
    NodeRef named(const std::string& name) {
        NodeRef p = new_var_root(symbol_at(5, name));
        make_independent(p);
        return p;
    }

    // A list with the given variable terms (in the given order) and constant c.
    NodeRef list(const Terms& terms, int32_t c) {
        NodeRef head = dep_constant(c);
        for (auto it = terms.rbegin(); it != terms.rend(); ++it) {
            NodeRef t = static_cast<NodeRef>(take_node(DEP_TERM_SIZE));
            set_term_var(t, it->first);
            set_term_coef(t, it->second);
            set_term_next(t, head);
            head = t;
        }
        return head;
    }

    // The terms of list p, the constant last as (0, c).
    static Terms terms_of(NodeRef p) {
        Terms r;
        for (;; p = term_next(p)) {
            r.emplace_back(term_var(p), term_coef(p));
            if (term_var(p) == NULL_REF) break;
        }
        return r;
    }

    static NodeRef const_term(NodeRef p) {
        while (term_var(p) != NULL_REF) p = term_next(p);
        return p;
    }

    // Node x made dependent of kind t with the list built from terms and c.
    void make_dependent(NodeRef x, uint8_t t, const Terms& terms, int32_t c) {
        NodeRef p = list(terms, c);
        dep_tail = const_term(p);
        set_value_type(x, t);
        dep_attach(x, p);
    }

    // A detached capsule that is dependent of kind t.
    NodeRef dep_capsule(uint8_t t, const Terms& terms, int32_t c) {
        NodeRef p = static_cast<NodeRef>(take_node(VALUE_NODE_SIZE));
        set_node_link(p, DETACHED_MARK);
        set_name_kind(p, NK_CAPSULE);
        make_dependent(p, t, terms, c);
        return p;
    }

    NodeRef known_capsule(Fixed16 v) {
        NodeRef p = static_cast<NodeRef>(take_node(VALUE_NODE_SIZE));
        set_node_link(p, DETACHED_MARK);
        set_name_kind(p, NK_CAPSULE);
        set_value_type(p, VT_KNOWN_NUMERIC);
        set_value_field(p, v);
        return p;
    }

    // The members of the dependent ring in order, after checking that every forward
    // link is matched by the back pointer of the next member and that every list is
    // sorted with exactly one constant term at its end. An empty string means sound.
    static std::string check_ring(std::vector<NodeRef>* members) {
        NodeRef prev = DEP_RING_HEAD;
        int guard = 0;
        for (;;) {
            if (++guard > 20000) return "ring does not close";
            NodeRef d = node_link(prev);
            if (d == DEP_RING_HEAD) break;
            if (dep_prev(d) != prev) return "back pointer of " + std::to_string(d) + " is wrong";
            uint8_t t = value_type(d);
            if (t != VT_LINEAR_DEP && t != VT_SCALED_DEP)
                return "ring member " + std::to_string(d) + " is not dependent";
            if (members != nullptr) members->push_back(d);
            NodeRef p = dep_list(d);
            if (term_var(p) == NULL_REF) return "list of " + std::to_string(d) + " is a constant";
            int32_t last = INT32_MAX;
            for (; term_var(p) != NULL_REF; p = term_next(p)) {
                NodeRef x = term_var(p);
                if (value_type(x) != VT_INDEP_VAR)
                    return "term variable " + std::to_string(x) + " not independent";
                if (value_field(x) >= last) return "list not sorted";
                if (term_coef(p) == 0) return "zero coefficient kept";
                last = value_field(x);
            }
            prev = p;
        }
        if (dep_prev(DEP_RING_HEAD) != prev) return "head's back pointer is wrong";
        return "";
    }
};

}  // namespace ql::test
