// Common set-up for the tests of values and variables: named symbols, suffix lists and
// the node-store counters at the start of a test.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

#include "core/alloc.h"
#include "dos/host.h"
#include "eval/savestack.h"
#include "eval/values.h"
#include "eval/variables.h"
#include "frontend/symbols.h"
#include "frontend/tokenlists.h"
#include "tests/support/fixture.h"

namespace ql::test {

constexpr Fixed16 UNITY = 65536;

// One suffix of a variable's name: a subscript (raw Fixed16) or an attribute symbol
// (0 for the collective subscript).
struct Suffix {
    bool numeric;
    int32_t v;
};
inline Suffix sub(int32_t raw) {
    return {true, raw};
}
inline Suffix attr(uint16_t s) {
    return {false, s};
}

class ValueFixture : public Fixture {
   protected:
    // Symbols used by the tests; attributes a < b < c in symbol order.
    static constexpr SymbolId X = 300, Y = 320, A = 401, B = 402, C = 403;
    int32_t low_start = 0, high_start = 0;

    void SetUp() override {
        Fixture::SetUp();
        dos::mark_stack_base();  // the recursive routines check the stack against it
        acc_type = VT_VOID;
        acc_value = 0;
        save_stack_top = NULL_REF;
        symbol_name[X].name = str("x");
        symbol_name[Y].name = str("y");
        symbol_name[A].name = str("a");
        symbol_name[B].name = str("b");
        symbol_name[C].name = str("c");
        low_start = words_in_low_use;
        high_start = words_in_high_use;
    }

    // The suffix list as the parser builds it: numeric token nodes and symbol tokens.
    NodeRef suffixes(std::initializer_list<Suffix> list) {
        NodeRef head = NULL_REF, tail = NULL_REF;
        for (const Suffix& s : list) {
            NodeRef q;
            if (s.numeric) {
                q = make_number_token(s.v);
            } else {
                q = take_word();
                set_token_info(q, static_cast<uint16_t>(s.v));
            }
            if (tail == NULL_REF)
                head = q;
            else
                set_node_link(tail, q);
            tail = q;
        }
        return head;
    }

    NodeRef find(SymbolId s, std::initializer_list<Suffix> list) {
        NodeRef t = suffixes(list);
        NodeRef p = find_variable(s, t);
        free_token_list(t);
        return p;
    }

    std::string name_of(NodeRef p) {
        put_variable_name(p);
        return take_output();
    }

    std::string value_of(NodeRef p, int32_t verbosity) {
        put_value(p, verbosity);
        return take_output();
    }

    void expect_store_at_start(const char* where) {
        EXPECT_EQ(words_in_low_use, low_start) << where;
        EXPECT_EQ(words_in_high_use, high_start) << where;
    }
};

}  // namespace ql::test
