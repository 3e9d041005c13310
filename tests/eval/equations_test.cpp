// Equations: solving linear systems, redundant and inconsistent equations, the choice of
// pivot, rescaling of large coefficients, the release of independent variables, equality
// rings of non-numeric unknowns, type mismatches, traces, and long random sequences.
#include <cmath>
#include <map>

#include "core/strings.h"
#include "eval/internals.h"
#include "eval/typenames.h"
#include "pool_ids.h"
#include "tests/eval/deps_support.h"

namespace ql::test {
namespace {

constexpr int32_t F1 = FRAC_ONE;
constexpr int32_t X1 = FIXED_ONE;

class EquationsTest : public DepFixture {
   protected:
    // The text of pool string s, read straight from the pool (printing nothing).
    static std::string text(StringId s) {
        std::string r;
        for (uint32_t j = string_starts[s]; j < string_starts[s + 1]; ++j)
            r += static_cast<char>(pool_chars[j]);
        return r;
    }
    static bool contains(const std::string& s, const std::string& part) {
        return s.find(part) != std::string::npos;
    }
    static bool ring_empty() {
        return node_link(DEP_RING_HEAD) == DEP_RING_HEAD &&
               dep_prev(DEP_RING_HEAD) == DEP_RING_HEAD;
    }
    void set_acc_known(Fixed16 v) {
        acc_type = VT_KNOWN_NUMERIC;
        acc_value = v;
    }
    void set_acc_node(NodeRef p) {
        acc_type = value_type(p);
        acc_value = p;
    }
};

TEST_F(EquationsTest, TwoEquationsMakeBothUnknownsKnown) {
    NodeRef x = named("x"), y = named("y");
    int32_t low = words_in_low_use, high = words_in_high_use;
    // x + y = 2: y, the later variable, is the pivot and becomes 2 - x.
    set_acc_known(2 * X1);
    equate(dep_capsule(VT_LINEAR_DEP, {{y, F1}, {x, F1}}, 0));
    ASSERT_EQ(value_type(y), VT_LINEAR_DEP);
    EXPECT_EQ(terms_of(dep_list(y)), (Terms{{x, -F1}, {0, 2 * X1}}));
    EXPECT_EQ(value_type(x), VT_INDEP_VAR);
    EXPECT_EQ(error_count, 0);
    // x - y = 0, with y expressed: 2x - 2 = 0. Substituting x = 1 empties y's list.
    set_acc_known(0);
    equate(dep_capsule(VT_LINEAR_DEP, {{x, 2 * F1}}, -2 * X1));
    EXPECT_EQ(value_type(x), VT_KNOWN_NUMERIC);
    EXPECT_EQ(value_field(x), X1);
    EXPECT_EQ(value_type(y), VT_KNOWN_NUMERIC);
    EXPECT_EQ(value_field(y), X1);
    EXPECT_EQ(error_count, 0);
    EXPECT_TRUE(ring_empty());
    EXPECT_EQ(words_in_low_use, low);
    EXPECT_EQ(words_in_high_use, high);
}

TEST_F(EquationsTest, AnAccumulatorThatBecomesKnownIsUnstashed) {
    NodeRef x = named("x");
    int32_t low = words_in_low_use;
    // 3 = x + 1, with the right side a capsule in the accumulator.
    set_acc_node(dep_capsule(VT_LINEAR_DEP, {{x, F1}}, X1));
    equate(known_capsule(3 * X1));
    EXPECT_EQ(value_type(x), VT_KNOWN_NUMERIC);
    EXPECT_EQ(value_field(x), 2 * X1);
    EXPECT_EQ(acc_type, VT_KNOWN_NUMERIC);
    EXPECT_EQ(acc_value, 3 * X1);
    EXPECT_EQ(words_in_low_use, low);
    EXPECT_TRUE(ring_empty());
}

TEST_F(EquationsTest, RedundantOnlyWhenTheRightSideIsTheAccumulator) {
    struct Case {
        int32_t diff;
        bool right_is_acc;
        int errors;
        bool inconsistent;
    };
    const Case cases[] = {
        {0, true, 1, false},   {64, true, 1, false},   {-64, true, 1, false},
        {65, true, 1, true},   {-65, true, 1, true},   {0, false, 0, false},
        {64, false, 0, false}, {-64, false, 0, false}, {65, false, 1, true},
    };
    const std::string redundant = text(S_EQ_REDUNDANT);
    const std::string inconsistent = text(S_EQ_INCONSISTENT);
    int32_t low = words_in_low_use;
    for (const Case& c : cases) {
        error_count = 0;
        NodeRef l = known_capsule(3 * X1);
        if (c.right_is_acc) {
            set_acc_known(3 * X1 + c.diff);
            equate_numeric(l, NULL_REF);
        } else {
            NodeRef r = known_capsule(3 * X1 + c.diff);
            equate_numeric(l, r);
            give_node(r, VALUE_NODE_SIZE);
        }
        give_node(l, VALUE_NODE_SIZE);
        std::string o = take_output();
        EXPECT_EQ(error_count, c.errors) << c.diff << " " << c.right_is_acc;
        EXPECT_EQ(contains(o, inconsistent), c.inconsistent) << o;
        EXPECT_EQ(contains(o, redundant), c.errors == 1 && !c.inconsistent) << o;
    }
    EXPECT_EQ(words_in_low_use, low);
}

TEST_F(EquationsTest, InconsistencyShowsTheAmountOff) {
    NodeRef x = named("x");
    // x + 1 = x + 1.5: the variable cancels and 0.5 remains.
    set_acc_node(dep_capsule(VT_LINEAR_DEP, {{x, F1}}, 3 * X1 / 2));
    equate(dep_capsule(VT_LINEAR_DEP, {{x, F1}}, X1));
    std::string o = take_output();
    EXPECT_TRUE(contains(o, "! " + text(S_EQ_INCONSISTENT) + text(S_EQ_OFF_BY) + "0.5).")) << o;
    EXPECT_EQ(error_count, 1);
    EXPECT_EQ(value_type(x), VT_INDEP_VAR);
    drop_acc(0);
    // The other way round the amount is negative.
    set_acc_node(dep_capsule(VT_LINEAR_DEP, {{x, F1}}, X1));
    equate(dep_capsule(VT_LINEAR_DEP, {{x, F1}}, 3 * X1 / 2));
    o = take_output();
    EXPECT_TRUE(contains(o, text(S_EQ_OFF_BY) + "-0.5).")) << o;
    drop_acc(0);
    // A cancellation that leaves at most 64/65536 is redundant.
    set_acc_node(dep_capsule(VT_LINEAR_DEP, {{x, F1}}, X1 + 50));
    equate(dep_capsule(VT_LINEAR_DEP, {{x, F1}}, X1));
    EXPECT_TRUE(contains(take_output(), text(S_EQ_REDUNDANT)));
    drop_acc(0);
    EXPECT_TRUE(ring_empty());
}

TEST_F(EquationsTest, EqualCoefficientsPivotOnTheLaterVariable) {
    NodeRef a = named("a"), b = named("b"), c = named("c");
    // c - b + a = 0: all magnitudes equal, c (largest serial) is solved for.
    set_acc_known(0);
    equate(dep_capsule(VT_LINEAR_DEP, {{c, F1}, {b, -F1}, {a, F1}}, 0));
    ASSERT_EQ(value_type(c), VT_LINEAR_DEP);
    EXPECT_EQ(terms_of(dep_list(c)), (Terms{{b, F1}, {a, -F1}, {0, 0}}));
    EXPECT_EQ(value_type(b), VT_INDEP_VAR);
    EXPECT_EQ(value_type(a), VT_INDEP_VAR);
    free_value(c);
    make_independent(c);
    // 0.5c + 0.75b + 0.75a = 0: b beats a on the tie and c on size.
    set_acc_known(0);
    equate(dep_capsule(VT_LINEAR_DEP, {{c, F1 / 2}, {b, 3 * F1 / 4}, {a, 3 * F1 / 4}}, 0));
    ASSERT_EQ(value_type(b), VT_LINEAR_DEP);
    // c's coefficient: -(0.5 / 0.75) as a Frac28, 2^28 * 2/3 = 178956970.67 rounded.
    EXPECT_EQ(terms_of(dep_list(b)), (Terms{{c, -178956971}, {a, -F1}, {0, 0}}));
    EXPECT_EQ(value_type(c), VT_INDEP_VAR);
}

TEST_F(EquationsTest, ScaledEquationIsSolvedIntoAFrac28List) {
    NodeRef x = named("x"), y = named("y");
    // Kind 18: 4y + 2x - 6 = 0 -> y = -0.5x + 1.5 (pivot y, Frac28 quotient of the
    // coefficients, Fixed16 quotient of the constant).
    solve_linear(list({{y, 4 * X1}, {x, 2 * X1}}, -6 * X1), VT_SCALED_DEP);
    ASSERT_EQ(value_type(y), VT_LINEAR_DEP);
    EXPECT_EQ(terms_of(dep_list(y)), (Terms{{x, -F1 / 2}, {0, 3 * X1 / 2}}));
}

TEST_F(EquationsTest, GuardOffDuringTheEquationsOwnAddition) {
    NodeRef x = named("x"), y = named("y"), z = named("z");
    (void)y;
    // -(-3z - 0x15555555 x) + (1.0 x) has x's coefficient exactly at the limit, but
    // only by the equation's own addition: x is not marked. z is the pivot.
    set_acc_node(dep_capsule(VT_LINEAR_DEP, {{x, F1}}, 0));
    equate(dep_capsule(VT_LINEAR_DEP, {{z, -3 * F1}, {x, -0x15555555}}, 0));
    EXPECT_EQ(value_type(x), VT_INDEP_VAR);
    EXPECT_EQ(value_field(x), 64);
    EXPECT_FALSE(rescale_pending);
    ASSERT_EQ(value_type(z), VT_LINEAR_DEP);
    // -(0x25555555 / 3.0) as a Frac28: 626349397 / 3 = 208783132.33.
    EXPECT_EQ(terms_of(dep_list(z)), (Terms{{x, -208783132}, {0, 0}}));
    drop_acc(0);
    // The same coefficient made by a multiplication marks x, and the rescaling divides
    // it by 4 and adds 2 to x's serial number.
    NodeRef d = indep();
    NodeRef p = dep_scale(list({{x, F1}}, 0), COEF_LIMIT, VT_LINEAR_DEP, VT_LINEAR_DEP, false);
    EXPECT_EQ(value_type(x), IV_NEEDS_RESCALE);
    EXPECT_TRUE(rescale_pending);
    dep_tail = const_term(p);
    set_value_type(d, VT_LINEAR_DEP);
    dep_attach(d, p);
    rescale_dependencies();
    EXPECT_FALSE(rescale_pending);
    EXPECT_EQ(value_type(x), VT_INDEP_VAR);
    EXPECT_EQ(value_field(x), 66);
    EXPECT_EQ(terms_of(dep_list(d)), (Terms{{x, COEF_LIMIT / 4}, {0, 0}}));
    // z's coefficient of x was divided as well.
    EXPECT_EQ(terms_of(dep_list(z)), (Terms{{x, -208783132 / 4}, {0, 0}}));
    EXPECT_EQ(check_ring(nullptr), "");
}

TEST_F(EquationsTest, RescalingThatEmptiesAListMakesItsVariableKnown) {
    NodeRef x = indep();
    NodeRef d = indep();
    make_dependent(d, VT_LINEAR_DEP, {{x, 3}}, 5 * X1);
    set_value_type(x, IV_NEEDS_RESCALE);
    rescale_pending = true;
    rescale_dependencies();
    EXPECT_EQ(value_type(d), VT_KNOWN_NUMERIC);
    EXPECT_EQ(value_field(d), 5 * X1);
    EXPECT_EQ(value_type(x), VT_INDEP_VAR);
    EXPECT_EQ(value_field(x), 66);
    EXPECT_TRUE(ring_empty());
}

TEST_F(EquationsTest, TwiceRescaledVariableInTracesAndSolution) {
    NodeRef x = named("x"), y = named("y"), d = named("d");
    // d = 4x as Frac28 marks x; the rescaling leaves d = 1.0 x' with x' = 4x. Twice.
    NodeRef p = dep_scale(list({{x, F1}}, 0), 4 * F1, VT_LINEAR_DEP, VT_LINEAR_DEP, false);
    dep_tail = const_term(p);
    set_value_type(d, VT_LINEAR_DEP);
    dep_attach(d, p);
    rescale_dependencies();
    set_dep_list(d, dep_scale(dep_list(d), 4 * F1, VT_LINEAR_DEP, VT_LINEAR_DEP, false));
    rescale_dependencies();
    EXPECT_EQ(value_field(x), 64 + 4);
    EXPECT_EQ(terms_of(dep_list(d)), (Terms{{x, F1}, {0, 0}}));
    const std::string mark = text(S_EQ_RESCALE_MARK);
    print_dep_list(dep_list(d), VT_LINEAR_DEP);
    EXPECT_EQ(take_output(), "x" + mark + mark);
    // A fresh variable of x has coefficient 1/16.
    NodeRef v = dep_of_var(x);
    EXPECT_EQ(terms_of(v), (Terms{{x, F1 / 16}, {0, 0}}));
    dep_free(v);

    // 0.5y - x' + 4 = 0 solved for x': x' = 0.5y + 4 (traced in terms of x'); d takes
    // that value; x itself is x'/16 = 0.03125y + 0.25.
    iq_value[IQ_TRACE_EQUATIONS] = X1;
    solve_linear(list({{y, F1 / 2}, {x, -F1}}, 4 * X1), VT_LINEAR_DEP);
    EXPECT_EQ(take_output(), text(S_EQ_TRACE_SOLVED) + "x" + mark + mark + "=0.5y+4\n");
    ASSERT_EQ(value_type(x), VT_LINEAR_DEP);
    EXPECT_EQ(terms_of(dep_list(x)), (Terms{{y, F1 / 32}, {0, X1 / 4}}));
    EXPECT_EQ(terms_of(dep_list(d)), (Terms{{y, F1 / 2}, {0, 4 * X1}}));
    EXPECT_EQ(check_ring(nullptr), "");
    EXPECT_EQ(run_outcome, WARNED);
}

TEST_F(EquationsTest, TracesOfKnownValuesNameTheVariable) {
    NodeRef x = named("x"), y = named("y");
    set_acc_known(2 * X1);
    equate(dep_capsule(VT_LINEAR_DEP, {{y, F1}, {x, F1}}, 0));
    iq_value[IQ_TRACE_EQUATIONS] = X1;
    set_acc_known(0);
    equate(dep_capsule(VT_LINEAR_DEP, {{x, 2 * F1}}, -2 * X1));
    // y is made known while x's value is substituted, x afterwards; capsules (the left
    // side) are not traced.
    EXPECT_EQ(take_output(), text(S_EQ_TRACE_SOLVED) + "x=1\n" + text(S_EQ_TRACE_KNOWN) + "y=1\n");
}

TEST_F(EquationsTest, CapsulesAreTracedOnlyOnRequest) {
    NodeRef x = named("x");
    NodeRef c = indep();
    EXPECT_TRUE(is_traced_var(x));
    EXPECT_FALSE(is_traced_var(c));
    // A part of a pair counts as a capsule when its owner is one.
    NodeRef pair = static_cast<NodeRef>(take_node(VALUE_NODE_SIZE));
    set_name_kind(pair, NK_CAPSULE);
    set_value_type(pair, VT_PAIR);
    set_value_field(pair, 0);
    new_parts(pair);
    NodeRef y_part = static_cast<NodeRef>(value_node(pair) + 2);
    EXPECT_FALSE(is_traced_var(y_part));
    set_name_kind(pair, NK_VAR_ROOT);
    EXPECT_TRUE(is_traced_var(y_part));
    iq_value[IQ_TRACE_CAPSULES] = 1;
    EXPECT_TRUE(is_traced_var(c));
}

TEST_F(EquationsTest, ValueTooLargeIsReportedOnlyWithTheWarningCheck) {
    for (int check : {0, 1}) {
        iq_value[IQ_WARNING_CHECK] = check;
        error_count = 0;
        NodeRef x = indep();
        // x = 4096 exactly: at the limit.
        solve_linear(list({{x, F1}}, -4096 * X1), VT_LINEAR_DEP);
        EXPECT_EQ(value_type(x), VT_KNOWN_NUMERIC);
        EXPECT_EQ(value_field(x), 4096 * X1);
        std::string o = take_output();
        EXPECT_EQ(error_count, check) << o;
        EXPECT_EQ(contains(o, "! " + text(S_EQ_TOO_LARGE) + "4096)."), check == 1) << o;
    }
    // Just below the limit nothing is said.
    NodeRef y = indep();
    error_count = 0;
    solve_linear(list({{y, -F1}}, 4096 * X1 - 1), VT_LINEAR_DEP);
    EXPECT_EQ(value_field(y), 4096 * X1 - 1);
    EXPECT_EQ(error_count, 0);
}

// --- releasing an independent variable ---

TEST_F(EquationsTest, ReleasePrefersTheFrac28CandidateOnATie) {
    NodeRef x = named("x"), a = named("a"), b = named("b");
    make_dependent(a, VT_LINEAR_DEP, {{x, F1}}, X1);      // a = x + 1
    make_dependent(b, VT_SCALED_DEP, {{x, X1}}, 2 * X1);  // b = x + 2
    iq_value[IQ_TRACE_EQUATIONS] = X1;
    set_acc_node(a);
    int32_t low = words_in_low_use;
    eliminate_independent(x);
    // a takes x's place: -x = -a + 1; b = a + 1.
    EXPECT_EQ(take_output(), text(S_EQ_TRACE_ELIMINATED) + "-x=-a+1\n");
    EXPECT_EQ(value_type(a), VT_INDEP_VAR);
    EXPECT_EQ(value_field(a), 4 * 64);
    EXPECT_EQ(acc_type, VT_INDEP_VAR);
    ASSERT_EQ(value_type(b), VT_SCALED_DEP);
    EXPECT_EQ(terms_of(dep_list(b)), (Terms{{a, X1}, {0, X1}}));
    std::vector<NodeRef> members;
    EXPECT_EQ(check_ring(&members), "");
    EXPECT_EQ(members, std::vector<NodeRef>{b});
    EXPECT_EQ(words_in_low_use, low - 2 * DEP_TERM_SIZE);  // x's two terms are gone
}

TEST_F(EquationsTest, ReleasePrefersTheScaledCandidateWhenItIsLarger) {
    NodeRef x = named("x"), a = named("a"), b = named("b"), e = named("e");
    make_dependent(a, VT_LINEAR_DEP, {{x, F1}}, X1);          // a = x + 1
    make_dependent(b, VT_SCALED_DEP, {{x, 2 * X1}}, 2 * X1);  // b = 2x + 2
    make_dependent(e, VT_SCALED_DEP, {{x, X1}}, 0);           // e = x
    iq_value[IQ_TRACE_EQUATIONS] = X1;
    set_acc_node(a);
    eliminate_independent(x);
    EXPECT_EQ(take_output(),
              text(S_EQ_TRACE_ELIMINATED) + "-2x" + text(S_EQ_TRACE_SCALED_EQUALS) + "-b+2\n");
    EXPECT_EQ(value_type(b), VT_INDEP_VAR);
    // a was converted to kind 18 (and the accumulator with it): a = 0.5b.
    EXPECT_EQ(acc_type, VT_SCALED_DEP);
    ASSERT_EQ(value_type(a), VT_SCALED_DEP);
    EXPECT_EQ(terms_of(dep_list(a)), (Terms{{b, X1 / 2}, {0, 0}}));
    ASSERT_EQ(value_type(e), VT_SCALED_DEP);
    EXPECT_EQ(terms_of(dep_list(e)), (Terms{{b, X1 / 2}, {0, -X1}}));
    EXPECT_EQ(check_ring(nullptr), "");
}

TEST_F(EquationsTest, ReleaseOfAVariableNobodyUsesChangesNothing) {
    NodeRef x = indep(), y = indep(), a = indep();
    make_dependent(a, VT_LINEAR_DEP, {{y, F1}}, 0);
    int32_t low = words_in_low_use;
    eliminate_independent(x);
    EXPECT_EQ(words_in_low_use, low);
    EXPECT_EQ(terms_of(dep_list(a)), (Terms{{y, F1}, {0, 0}}));
    EXPECT_EQ(serial_counter, 3 * 64);
}

// --- equality rings and other types ---

TEST_F(EquationsTest, BooleanRingsJoinAndBecomeKnownTogether) {
    NodeRef u = named("u"), w = named("w");
    for (NodeRef p : {u, w}) {
        set_value_type(p, VT_BOOLEAN_UNKNOWN);
        set_value_field(p, 0);
    }
    int32_t low = words_in_low_use;
    // u = w through two capsules.
    NodeRef cu = ring_add(u);
    EXPECT_EQ(value_field(u), cu);
    EXPECT_EQ(value_field(cu), u);
    set_acc_node(ring_add(w));
    equate(cu);
    drop_acc(0);
    EXPECT_EQ(error_count, 0);
    EXPECT_EQ(value_field(u), w);
    EXPECT_EQ(value_field(w), u);
    EXPECT_EQ(words_in_low_use, low);
    // Saying it again is redundant.
    set_acc_node(ring_add(w));
    equate(ring_add(u));
    drop_acc(0);
    EXPECT_EQ(error_count, 1);
    EXPECT_TRUE(contains(take_output(), text(S_EQ_REDUNDANT)));
    // true = u: both become true.
    acc_type = VT_BOOLEAN;
    acc_value = TRUE_CODE;
    equate(ring_add(u));
    EXPECT_EQ(value_type(u), VT_BOOLEAN);
    EXPECT_EQ(value_field(u), TRUE_CODE);
    EXPECT_EQ(value_type(w), VT_BOOLEAN);
    EXPECT_EQ(value_field(w), TRUE_CODE);
    EXPECT_EQ(words_in_low_use, low);
}

TEST_F(EquationsTest, KnownStringMeetsAnUnknownRing) {
    NodeRef u = named("u"), w = named("w");
    for (NodeRef p : {u, w}) {
        set_value_type(p, VT_STRING_UNKNOWN);
        set_value_field(p, 0);
    }
    set_acc_node(ring_add(w));
    equate(ring_add(u));
    drop_acc(0);
    StringId s = str("serif");
    uint8_t refs = string_refs[s];
    // "serif" = (capsule of u): the accumulator's ring is set, every member included.
    NodeRef lhs = static_cast<NodeRef>(take_node(VALUE_NODE_SIZE));
    set_name_kind(lhs, NK_CAPSULE);
    set_value_type(lhs, VT_STRING);
    set_value_field(lhs, s);
    add_string_ref(s);
    set_acc_node(ring_add(u));
    equate(lhs);
    EXPECT_EQ(value_type(u), VT_STRING);
    EXPECT_EQ(value_field(u), s);
    EXPECT_EQ(value_type(w), VT_STRING);
    // The accumulator's capsule was in the ring too: the accumulator now holds the known
    // string itself (its node is given back), so an outer equation sees a known value.
    EXPECT_EQ(acc_type, VT_STRING);
    EXPECT_EQ(acc_value, s);
    // One reference each for u, w and the accumulator; the left side's was given up.
    EXPECT_EQ(string_refs[s], refs + 3);
    drop_acc(0);
    EXPECT_EQ(string_refs[s], refs + 2);
}

TEST_F(EquationsTest, KnownBooleansAndStrings) {
    struct Case {
        uint8_t type;
        int32_t left, right;
        StringId message;
    };
    StringId s1 = str("ab"), s2 = str("ab"), s3 = str("abc");
    const Case cases[] = {
        {VT_BOOLEAN, TRUE_CODE, TRUE_CODE, S_EQ_REDUNDANT},
        {VT_BOOLEAN, TRUE_CODE, FALSE_CODE, S_EQ_INCONSISTENT},
        {VT_STRING, s1, s2, S_EQ_REDUNDANT},  // equal by content
        {VT_STRING, s1, s3, S_EQ_INCONSISTENT},
    };
    for (const Case& c : cases) {
        error_count = 0;
        NodeRef lhs = known_capsule(0);
        set_value_type(lhs, c.type);
        set_value_field(lhs, c.left);
        if (c.type == VT_STRING) {
            add_string_ref(static_cast<StringId>(c.left));
            add_string_ref(static_cast<StringId>(c.left));
        }
        acc_type = c.type;
        acc_value = c.right;
        equate(lhs);
        std::string o = take_output();
        EXPECT_EQ(error_count, 1);
        EXPECT_TRUE(contains(o, "! " + text(c.message) + ".")) << o;
    }
}

TEST_F(EquationsTest, TypeMismatchNamesBothTypes) {
    const std::string numeric = text(type_name(VT_NUMERIC_NEW));
    const std::string boolean = text(type_name(VT_BOOLEAN));
    const std::string pair = text(type_name(VT_PAIR));
    // A known number against a boolean.
    set_acc_known(0);
    acc_type = VT_BOOLEAN;
    acc_value = TRUE_CODE;
    equate(known_capsule(5 * X1));
    std::string o = take_output();
    EXPECT_TRUE(contains(o, "! " + text(S_EQ_TYPE_MISMATCH) + numeric + "=" + boolean + ").")) << o;
    EXPECT_TRUE(contains(o, text(S_BAD_VALUE_PREFIX) + "5")) << o;
    // A pair against a dependent number: every numeric kind is shown as type 15's name.
    NodeRef x = indep();
    set_acc_node(dep_capsule(VT_LINEAR_DEP, {{x, F1}}, 0));
    NodeRef lhs = static_cast<NodeRef>(take_node(VALUE_NODE_SIZE));
    set_name_kind(lhs, NK_CAPSULE);
    set_value_type(lhs, VT_PAIR);
    set_value_field(lhs, 0);
    int32_t low = words_in_low_use;
    equate(lhs);
    o = take_output();
    EXPECT_TRUE(contains(o, "(" + pair + "=" + numeric + ").")) << o;
    EXPECT_EQ(words_in_low_use, low - VALUE_NODE_SIZE);
    EXPECT_EQ(error_count, 2);
    drop_acc(0);
}

TEST_F(EquationsTest, PairsAreEquatedPartByPart) {
    int32_t low = words_in_low_use, high = words_in_high_use;
    // (a, b) = (1, 2) where the right side's parts are known numbers.
    NodeRef lhs = static_cast<NodeRef>(take_node(VALUE_NODE_SIZE));
    set_name_kind(lhs, NK_CAPSULE);
    set_value_type(lhs, VT_PAIR);
    set_value_field(lhs, 0);
    new_parts(lhs);
    NodeRef rhs = static_cast<NodeRef>(take_node(VALUE_NODE_SIZE));
    set_name_kind(rhs, NK_CAPSULE);
    set_value_type(rhs, VT_PAIR);
    set_value_field(rhs, 0);
    new_parts(rhs);
    NodeRef lx = value_node(lhs), rx = value_node(rhs);
    // The right side: (1, y') where y' equals the left side's y plus 2.
    set_value_type(rx, VT_KNOWN_NUMERIC);
    set_value_field(rx, X1);
    NodeRef ly = static_cast<NodeRef>(lx + 2), ry = static_cast<NodeRef>(rx + 2);
    // The right y: made dependent on a variable v as v + 2, with the left y = 2v.
    NodeRef v = indep();
    free_value(ry);
    make_dependent(ry, VT_LINEAR_DEP, {{v, F1}}, 2 * X1);
    free_value(ly);
    make_dependent(ly, VT_LINEAR_DEP, {{v, 2 * F1}}, 0);
    set_acc_node(rhs);
    equate(lhs);  // x: left x = 1 (left x independent); y: 2v = v + 2, v = 2
    EXPECT_EQ(value_type(v), VT_KNOWN_NUMERIC);
    EXPECT_EQ(value_field(v), 2 * X1);
    EXPECT_EQ(value_type(ry), VT_KNOWN_NUMERIC);
    EXPECT_EQ(value_field(ry), 4 * X1);
    EXPECT_EQ(error_count, 0);
    drop_acc(0);
    give_node(v, VALUE_NODE_SIZE);
    EXPECT_TRUE(ring_empty());
    EXPECT_EQ(words_in_low_use, low);
    EXPECT_EQ(words_in_high_use, high);
}

// --- long random sequences ---

class RandomEquationsTest : public EquationsTest {
   protected:
    uint32_t seed = 20240611;
    uint32_t rnd(uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    }

    std::vector<NodeRef> vars;
    std::map<NodeRef, double> truth;

    // The value of the pool variable p computed from its current representation.
    double value_of(NodeRef p) {
        switch (value_type(p)) {
            case VT_KNOWN_NUMERIC:
                return value_field(p) / 65536.0;
            case VT_INDEP_VAR:
                return truth.at(p);
            default: {
                double scale = value_type(p) == VT_LINEAR_DEP ? 268435456.0 : 65536.0;
                double s = 0;
                NodeRef q = dep_list(p);
                for (; term_var(q) != NULL_REF; q = term_next(q)) {
                    NodeRef x = term_var(q);
                    double stored = truth.at(x) * std::ldexp(1.0, value_field(x) % 64);
                    s += term_coef(q) / scale * stored;
                }
                return s + term_coef(q) / 65536.0;
            }
        }
    }

    // A capsule holding a random linear form of kind t in the pool variables; *t_value
    // gets its true value. Built as the operations would: attached to the ring first,
    // rescaled after every step.
    NodeRef random_form(uint8_t t, double* t_value, NodeRef must = NULL_REF) {
        NodeRef cap = static_cast<NodeRef>(take_node(VALUE_NODE_SIZE));
        set_node_link(cap, DETACHED_MARK);
        set_name_kind(cap, NK_CAPSULE);
        int32_t c0 = (static_cast<int32_t>(rnd(33)) - 16) * (X1 / 2);
        double tv = c0 / 65536.0;
        set_value_type(cap, t);
        dep_attach(cap, dep_constant(c0));
        uint32_t n = 1 + rnd(3);
        for (uint32_t k = 0; k < n && value_type(cap) == t; ++k) {
            NodeRef v = vars[rnd(static_cast<uint32_t>(vars.size()))];
            int32_t m = static_cast<int32_t>(rnd(16)) - 8;
            if (m >= 0) ++m;  // -8..-1, 1..8 quarters
            if (k == 0 && must != NULL_REF) {
                v = must;
                m = rnd(2) == 0 ? 8 : -8;
            }
            int32_t f = t == VT_LINEAR_DEP ? m * (F1 / 4) : m * (X1 / 4);
            uint8_t vt = value_type(v);
            if (vt == VT_KNOWN_NUMERIC) {
                NodeRef c = const_term(dep_list(cap));
                int32_t add = t == VT_LINEAR_DEP ? frac_product(value_field(v), f)
                                                 : fixed_product(value_field(v), f);
                set_term_coef(c, term_coef(c) + add);
            } else if (vt == VT_INDEP_VAR) {
                NodeRef q = dep_of_var(v);
                set_dep_list(cap, dep_add_multiple(dep_list(cap), f, q, t, VT_LINEAR_DEP));
                dep_free(q);
            } else if (t == VT_SCALED_DEP || vt == VT_LINEAR_DEP) {
                set_dep_list(cap, dep_add_multiple(dep_list(cap), f, dep_list(v), t, vt));
            } else {
                continue;  // a Frac28 form cannot take a scaled list without conversion
            }
            tv += m / 4.0 * truth.at(v);
            if (rescale_pending) rescale_dependencies();
        }
        if (value_type(cap) == t && term_var(dep_list(cap)) == NULL_REF)
            make_var_known(cap, dep_list(cap));
        *t_value = tv;
        return cap;
    }

    // Adds d to the value of capsule p, known or dependent.
    static void shift(NodeRef p, int32_t d) {
        if (value_type(p) == VT_KNOWN_NUMERIC) {
            set_value_field(p, value_field(p) + d);
        } else {
            NodeRef c = const_term(dep_list(p));
            set_term_coef(c, term_coef(c) + d);
        }
    }

    static int32_t to_fixed(double v) { return static_cast<int32_t>(std::llround(v * 65536.0)); }

    std::string check_pool(double tolerance) {
        std::vector<NodeRef> members;
        std::string e = check_ring(&members);
        if (!e.empty()) return e;
        for (NodeRef m : members)
            if (truth.find(m) == truth.end()) return "a capsule was left in the ring";
        if (rescale_pending) return "rescaling left pending";
        for (NodeRef v : vars) {
            uint8_t t = value_type(v);
            if (t < VT_KNOWN_NUMERIC || t > VT_INDEP_VAR)
                return "pool variable of type " + std::to_string(t);
            double got = value_of(v);
            if (std::fabs(got - truth.at(v)) > tolerance * (1 + std::fabs(truth.at(v))))
                return "value of " + std::to_string(v) + " is " + std::to_string(got) +
                       ", should be " + std::to_string(truth.at(v));
        }
        return "";
    }
};

TEST_F(RandomEquationsTest, ListsRingValuesAndStoreStaySound) {
    const int32_t low = words_in_low_use, high = words_in_high_use;
    constexpr int POOL = 10;
    for (int k = 0; k < POOL; ++k) {
        NodeRef v = indep();
        vars.push_back(v);
        truth[v] = static_cast<int>(rnd(17)) - 8;
    }
    int solved = 0, releases = 0, scaled_seen = 0, promoted = 0;
    for (int step = 0; step < 1500; ++step) {
        error_count = 0;
        if (step % 100 == 99) {
            // Fixed-point errors drift over long chains of solutions: start afresh now
            // and then, releasing every variable in turn.
            for (NodeRef v : vars) {
                free_value(v);
                make_independent(v);
                truth[v] = static_cast<int>(rnd(17)) - 8;
            }
        } else if (rnd(3) == 0) {
            // Release a variable, sometimes while a capsule of either kind depends on it.
            NodeRef v = vars[rnd(POOL)];
            NodeRef hold = NULL_REF;
            double th = 0;
            double hold_before = 0;
            if (rnd(4) != 0) {
                hold = random_form(rnd(3) != 0 ? VT_SCALED_DEP : VT_LINEAR_DEP, &th, v);
                hold_before = value_of(hold);
            }
            if (value_type(v) == VT_INDEP_VAR) ++releases;
            free_value(v);
            make_independent(v);
            truth[v] = static_cast<int>(rnd(17)) - 8;
            if (hold != NULL_REF) {
                if (value_type(hold) == VT_INDEP_VAR) {
                    // The capsule took the released variable's place.
                    truth[hold] = th;
                    ++promoted;
                    ASSERT_EQ(check_pool(5e-3), "") << "step " << step;
                } else {
                    // Its value, as its list now gives it, is what it was before.
                    ASSERT_NEAR(value_of(hold), hold_before, 1e-3 * (1 + std::fabs(th)))
                        << "step " << step;
                }
                free_value(hold);
                truth.erase(hold);
                give_node(hold, VALUE_NODE_SIZE);
            }
        } else {
            uint8_t lt = rnd(3) == 0 ? VT_SCALED_DEP : VT_LINEAR_DEP;
            uint8_t rt = rnd(3) == 0 ? VT_SCALED_DEP : VT_LINEAR_DEP;
            double tr = 0, tl = 0;
            NodeRef r = NULL_REF;
            bool acc_side = false;
            switch (rnd(4)) {
                case 0:  // a known number in the accumulator
                    tr = static_cast<int>(rnd(33)) - 16;
                    set_acc_known(to_fixed(tr));
                    acc_side = true;
                    break;
                case 1: {  // a form in the accumulator
                    NodeRef c = random_form(rt, &tr);
                    if (value_type(c) == VT_KNOWN_NUMERIC) {
                        set_acc_known(value_field(c));
                        tr = value_field(c) / 65536.0;
                        give_node(c, VALUE_NODE_SIZE);
                    } else {
                        set_acc_node(c);
                    }
                    acc_side = true;
                    break;
                }
                case 2:  // a form as the right-hand node
                    r = random_form(rt, &tr);
                    break;
                default:  // a pool variable itself
                    r = vars[rnd(POOL)];
                    tr = truth.at(r);
                    if (value_type(r) == VT_KNOWN_NUMERIC) tr = value_field(r) / 65536.0;
                    break;
            }
            NodeRef l = random_form(lt, &tl);
            shift(l, to_fixed(tr - tl));
            if (acc_side) {
                equate(l);
                drop_acc(0);
                acc_type = VT_VOID;
            } else {
                equate_numeric(l, r);
                check_arith_error();
                free_value(l);
                give_node(l, VALUE_NODE_SIZE);
                if (truth.find(r) == truth.end()) {
                    free_value(r);
                    give_node(r, VALUE_NODE_SIZE);
                }
            }
            if (error_count == 0) ++solved;
        }
        for (NodeRef v : vars)
            if (value_type(v) == VT_SCALED_DEP) ++scaled_seen;
        take_output();
        std::string e = check_pool(5e-3);
        ASSERT_EQ(e, "") << "step " << step;
    }
    // The sequence really exercised solving, releases and scaled lists.
    EXPECT_GT(solved, 100);
    EXPECT_GT(releases, 50);
    EXPECT_GT(scaled_seen, 0);
    EXPECT_GT(promoted, 5);
    for (NodeRef v : vars) {
        free_value(v);
        give_node(v, VALUE_NODE_SIZE);
    }
    EXPECT_TRUE(ring_empty());
    EXPECT_EQ(words_in_low_use, low);
    EXPECT_EQ(words_in_high_use, high);
}

}  // namespace
}  // namespace ql::test
