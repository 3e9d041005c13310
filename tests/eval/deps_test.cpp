// Dependency lists: building, merging, scaling, dividing and substituting linear forms,
// the thresholds that drop tiny coefficients, the marking of large ones, and printing.
#include "tests/eval/deps_support.h"

#include "eval/internals.h"
#include "pool_ids.h"

namespace ql::test {
namespace {

constexpr int32_t F1 = FRAC_ONE;   // 1.0 as a Frac28
constexpr int32_t X1 = FIXED_ONE;  // 1.0 as a Fixed16

class DepsTest : public DepFixture {};

TEST_F(DepsTest, IndependentVariablesGetSerialNumbersInStepsOf64) {
    NodeRef a = indep(), b = indep(), c = indep();
    EXPECT_EQ(value_type(a), VT_INDEP_VAR);
    EXPECT_EQ(value_field(a), 64);
    EXPECT_EQ(value_field(b), 128);
    EXPECT_EQ(value_field(c), 192);
    EXPECT_EQ(serial_counter, 192);
}

// A serial number past the largest positive one would sort below the constant term and
// tangle the lists (a run making 2^25 independent variables used to hang or corrupt memory).
TEST_F(DepsTest, SerialNumbersRunOutWithACapacityReport) {
    serial_counter = SERIAL_LIMIT - 2 * SERIAL_STEP;
    NodeRef last = indep();
    EXPECT_EQ(value_field(last), SERIAL_LIMIT - SERIAL_STEP);
    last = indep();
    EXPECT_EQ(value_field(last), SERIAL_LIMIT);
    EXPECT_GT(value_field(last), 0);
    terminal_to_stderr();
    EXPECT_EXIT(indep(), testing::ExitedWithCode(FATAL),
                "Capacity exceeded \\[independent variables=33554431\\]");
}

TEST_F(DepsTest, ListOfAVariableHonoursItsRescalingCount) {
    NodeRef x = indep();
    NodeRef p = dep_of_var(x);
    EXPECT_EQ(terms_of(p), (Terms{{x, F1}, {0, 0}}));
    EXPECT_EQ(dep_tail, term_next(p));
    dep_free(p);
    set_value_field(x, 64 + 4);  // rescaled twice
    p = dep_of_var(x);
    EXPECT_EQ(terms_of(p), (Terms{{x, 1 << 24}, {0, 0}}));
    dep_free(p);
    set_value_field(x, 64 + 28);
    p = dep_of_var(x);
    EXPECT_EQ(terms_of(p), (Terms{{x, 1}, {0, 0}}));
    dep_free(p);
    set_value_field(x, 64 + 30);  // a coefficient below one unit: nothing is left
    p = dep_of_var(x);
    EXPECT_EQ(terms_of(p), (Terms{{0, 0}}));
    EXPECT_EQ(dep_tail, p);
    dep_free(p);
}

TEST_F(DepsTest, CopyAndFreeKeepTheStoreBalanced) {
    NodeRef x = indep(), y = indep();
    int32_t low = words_in_low_use;
    NodeRef p = list({{y, 3 * F1}, {x, -F1 / 2}}, 5 * X1);
    NodeRef q = dep_copy(p);
    EXPECT_NE(q, p);
    EXPECT_EQ(terms_of(q), terms_of(p));
    EXPECT_EQ(dep_tail, const_term(q));
    EXPECT_EQ(words_in_low_use, low + 12);
    dep_free(p);
    dep_free(q);
    EXPECT_EQ(words_in_low_use, low);
}

TEST_F(DepsTest, LargestCoefficientIsAMagnitude) {
    NodeRef x = indep(), y = indep();
    NodeRef p = list({{y, F1}, {x, -3 * F1}}, 100 * X1);
    EXPECT_EQ(dep_max_coef(p), 3 * F1);
    NodeRef c = dep_constant(-7);
    EXPECT_EQ(dep_max_coef(c), 0);
    dep_free(p);
    dep_free(c);
}

TEST_F(DepsTest, AdditionMergesByDecreasingSerialAndDropsSmallSums) {
    NodeRef x = indep(), y = indep(), z = indep();
    NodeRef p = list({{z, F1}, {x, F1 / 2}}, X1);
    NodeRef q = list({{y, F1 / 4}, {x, -F1 / 2 + 1000}}, 2 * X1);
    Terms q_before = terms_of(q);
    p = dep_add(p, q, VT_LINEAR_DEP);
    EXPECT_EQ(terms_of(p), (Terms{{z, F1}, {y, F1 / 4}, {0, 3 * X1}}));
    EXPECT_EQ(terms_of(q), q_before);
    EXPECT_EQ(dep_tail, const_term(p));
    EXPECT_FALSE(rescale_pending);
    dep_free(p);
    dep_free(q);
}

TEST_F(DepsTest, SumThresholdsOfBothKinds) {
    struct Case {
        uint8_t kind;
        int32_t sum;
        bool kept;
    };
    const Case cases[] = {
        {VT_LINEAR_DEP, 2685, true},   {VT_LINEAR_DEP, 2684, false}, {VT_LINEAR_DEP, -2685, true},
        {VT_LINEAR_DEP, -2684, false}, {VT_SCALED_DEP, 8, true},     {VT_SCALED_DEP, 7, false},
        {VT_SCALED_DEP, -8, true},     {VT_SCALED_DEP, -7, false},
    };
    NodeRef x = indep();
    int32_t low = words_in_low_use;
    for (const Case& c : cases) {
        NodeRef p = list({{x, 1000000}}, 0);
        NodeRef q = list({{x, c.sum - 1000000}}, 0);
        p = dep_add(p, q, c.kind);
        Terms expect = c.kept ? Terms{{x, c.sum}, {0, 0}} : Terms{{0, 0}};
        EXPECT_EQ(terms_of(p), expect) << int(c.kind) << " " << c.sum;
        dep_free(p);
        dep_free(q);
    }
    EXPECT_EQ(words_in_low_use, low);
}

TEST_F(DepsTest, AdditionMarksLargeCoefficientsOnlyWhileGuarded) {
    NodeRef x = indep();
    // One unit below the limit: nothing happens.
    NodeRef p = dep_add(list({{x, COEF_LIMIT - 1 - F1}}, 0), list({{x, F1}}, 0), VT_LINEAR_DEP);
    EXPECT_EQ(value_type(x), VT_INDEP_VAR);
    EXPECT_FALSE(rescale_pending);
    dep_free(p);
    // At the limit with the guard off: still nothing.
    coef_guard_on = false;
    p = dep_add(list({{x, COEF_LIMIT - F1}}, 0), list({{x, F1}}, 0), VT_LINEAR_DEP);
    EXPECT_EQ(terms_of(p), (Terms{{x, COEF_LIMIT}, {0, 0}}));
    EXPECT_EQ(value_type(x), VT_INDEP_VAR);
    EXPECT_FALSE(rescale_pending);
    dep_free(p);
    // At the limit (negative) with the guard on: marked.
    coef_guard_on = true;
    p = dep_add(list({{x, -COEF_LIMIT + F1}}, 0), list({{x, -F1}}, 0), VT_LINEAR_DEP);
    EXPECT_EQ(value_type(x), IV_NEEDS_RESCALE);
    EXPECT_TRUE(rescale_pending);
    dep_free(p);
}

TEST_F(DepsTest, ConstantsAreAddedWithOverflowCheck) {
    NodeRef p = dep_add(dep_constant(0x7FFF0000), dep_constant(0x00020000), VT_LINEAR_DEP);
    EXPECT_EQ(term_coef(p), INFINITY_VALUE);
    EXPECT_TRUE(arith_overflowed);
    arith_overflowed = false;
    dep_free(p);
}

TEST_F(DepsTest, ScalingDropsTinyProductsAndMarksLargeOnesEvenUnguarded) {
    NodeRef x = indep(), y = indep();
    // Frac28 factor 0.5: y's 2684 becomes 1342, at the threshold, and goes.
    NodeRef p = list({{y, 2684}, {x, F1}}, 2 * X1);
    p = dep_scale(p, F1 / 2, VT_LINEAR_DEP, VT_LINEAR_DEP, false);
    EXPECT_EQ(terms_of(p), (Terms{{x, F1 / 2}, {0, X1}}));
    dep_free(p);
    // 2686 halves to 1343, above the threshold: kept.
    p = list({{y, 2686}}, 0);
    p = dep_scale(p, F1 / 2, VT_LINEAR_DEP, VT_LINEAR_DEP, false);
    EXPECT_EQ(terms_of(p), (Terms{{y, 1343}, {0, 0}}));
    dep_free(p);
    // Fixed16 coefficients times a Fixed16 factor.
    p = list({{y, 8}, {x, 3 * X1}}, X1);
    p = dep_scale(p, X1 / 2, VT_SCALED_DEP, VT_SCALED_DEP, true);
    EXPECT_EQ(terms_of(p), (Terms{{x, 3 * X1 / 2}, {0, X1 / 2}}));
    dep_free(p);
    // Frac28 coefficients times a Fixed16 factor give Fixed16 coefficients.
    p = list({{y, F1}, {x, 1 << 13}}, X1);
    p = dep_scale(p, 2 * X1, VT_LINEAR_DEP, VT_SCALED_DEP, true);
    EXPECT_EQ(terms_of(p), (Terms{{y, 2 * X1}, {0, 2 * X1}}));
    dep_free(p);
    // Marking does not depend on the guard.
    coef_guard_on = false;
    p = list({{x, F1}}, 0);
    p = dep_scale(p, COEF_LIMIT, VT_LINEAR_DEP, VT_LINEAR_DEP, false);
    EXPECT_EQ(terms_of(p), (Terms{{x, COEF_LIMIT}, {0, 0}}));
    EXPECT_EQ(value_type(x), IV_NEEDS_RESCALE);
    EXPECT_TRUE(rescale_pending);
    dep_free(p);
}

TEST_F(DepsTest, DivisionWithinAKindAndFromFrac28ToFixed16) {
    NodeRef x = indep(), y = indep();
    NodeRef p = list({{x, 3 * X1}}, X1);
    p = dep_divide(p, 2 * X1, VT_SCALED_DEP, VT_SCALED_DEP);
    EXPECT_EQ(terms_of(p), (Terms{{x, 3 * X1 / 2}, {0, X1 / 2}}));
    dep_free(p);
    // Small divisor: the coefficient is divided by v * 4096.
    p = list({{y, F1 / 3}, {x, F1}}, 3 * X1);
    p = dep_divide(p, 2 * X1, VT_LINEAR_DEP, VT_SCALED_DEP);
    // (2^28 / 3 rounded) / 2 as Fixed16: 89478485 / 2^29 * 2^16 = 10922.67, rounded.
    EXPECT_EQ(terms_of(p), (Terms{{y, 10923}, {x, X1 / 2}, {0, 3 * X1 / 2}}));
    dep_free(p);
    // Large divisor (16.0): the coefficient is first rounded to a Fixed16. 5 * 2^28
    // + 2048 rounds (halves upward) to 327681, which over 16.0 is 20480.06 -> 20480.
    p = list({{y, 2 * F1}, {x, 5 * F1 + 2048}}, 32 * X1);
    p = dep_divide(p, 16 * X1, VT_LINEAR_DEP, VT_SCALED_DEP);
    EXPECT_EQ(terms_of(p), (Terms{{y, 8192}, {x, 20480}, {0, 2 * X1}}));
    dep_free(p);
    // A result at the Fixed16 product threshold (4) is dropped.
    p = list({{x, 8}}, 0);
    p = dep_divide(p, 2 * X1, VT_SCALED_DEP, VT_SCALED_DEP);
    EXPECT_EQ(terms_of(p), (Terms{{0, 0}}));
    dep_free(p);
}

TEST_F(DepsTest, AddingAMultipleOfAList) {
    NodeRef x = indep(), y = indep();
    NodeRef p = list({{x, F1}}, X1);
    NodeRef q = list({{y, F1}, {x, F1}}, 2 * X1);
    Terms q_before = terms_of(q);
    p = dep_add_multiple(p, -F1 / 2, q, VT_LINEAR_DEP, VT_LINEAR_DEP);
    EXPECT_EQ(terms_of(p), (Terms{{y, -F1 / 2}, {x, F1 / 2}, {0, 0}}));
    EXPECT_EQ(terms_of(q), q_before);
    EXPECT_EQ(dep_tail, const_term(p));
    dep_free(p);
    dep_free(q);
}

TEST_F(DepsTest, TermsOnlyInTheMultipleNeedMoreThanTheProductThreshold) {
    NodeRef x = indep(), y = indep();
    // 2684 * 0.5 = 1342: not inserted; 2686 * 0.5 = 1343: inserted.
    NodeRef q = list({{y, 2686}, {x, 2684}}, 0);
    NodeRef p = dep_add_multiple(dep_constant(0), F1 / 2, q, VT_LINEAR_DEP, VT_LINEAR_DEP);
    EXPECT_EQ(terms_of(p), (Terms{{y, 1343}, {0, 0}}));
    dep_free(p);
    dep_free(q);
}

TEST_F(DepsTest, MultipleOfAFrac28ListAddedToAScaledList) {
    // p of kind 18, q of kind 17, f = 2.0 as a Fixed16: x's Frac28 1.0 becomes the
    // Fixed16 2.0, the Fixed16 constant 1.0 becomes 2.0.
    NodeRef x = indep();
    NodeRef q = list({{x, F1}}, X1);
    NodeRef p = dep_add_multiple(dep_constant(X1), 2 * X1, q, VT_SCALED_DEP, VT_LINEAR_DEP);
    EXPECT_EQ(terms_of(p), (Terms{{x, 2 * X1}, {0, 3 * X1}}));
    dep_free(p);
    dep_free(q);
}

TEST_F(DepsTest, MultipleMarksOnlyWhileGuarded) {
    NodeRef x = indep(), y = indep();
    NodeRef q = list({{y, COEF_LIMIT / 2 + 1}, {x, F1}}, 0);
    coef_guard_on = false;
    NodeRef p = dep_add_multiple(dep_constant(0), 2 * F1, q, VT_LINEAR_DEP, VT_LINEAR_DEP);
    EXPECT_EQ(value_type(y), VT_INDEP_VAR);
    EXPECT_FALSE(rescale_pending);
    dep_free(p);
    coef_guard_on = true;
    p = dep_add_multiple(dep_constant(0), 2 * F1, q, VT_LINEAR_DEP, VT_LINEAR_DEP);
    EXPECT_EQ(value_type(y), IV_NEEDS_RESCALE);
    EXPECT_EQ(value_type(x), VT_INDEP_VAR);
    EXPECT_TRUE(rescale_pending);
    dep_free(p);
    dep_free(q);
}

TEST_F(DepsTest, SubstitutionReplacesOneVariable) {
    NodeRef x = indep(), y = indep(), z = indep();
    NodeRef p = list({{z, F1}, {x, 2 * F1}}, X1);
    NodeRef q = list({{y, F1 / 2}}, 3 * X1);
    p = dep_substitute(p, x, q, VT_LINEAR_DEP);
    EXPECT_EQ(terms_of(p), (Terms{{z, F1}, {y, F1}, {0, 7 * X1}}));
    // x no longer occurs: the list comes back untouched.
    NodeRef again = dep_substitute(p, x, q, VT_LINEAR_DEP);
    EXPECT_EQ(again, p);
    EXPECT_EQ(terms_of(p), (Terms{{z, F1}, {y, F1}, {0, 7 * X1}}));
    dep_free(p);
    dep_free(q);
}

TEST_F(DepsTest, SubstitutionIntoAScaledList) {
    NodeRef x = indep(), y = indep();
    // 3x + 1 with x = 0.5y + 2 (kind 17): 1.5y + 7 with Fixed16 coefficients.
    NodeRef p = list({{x, 3 * X1}}, X1);
    NodeRef q = list({{y, F1 / 2}}, 2 * X1);
    p = dep_substitute(p, x, q, VT_SCALED_DEP);
    EXPECT_EQ(terms_of(p), (Terms{{y, 3 * X1 / 2}, {0, 7 * X1}}));
    dep_free(p);
    dep_free(q);
}

TEST_F(DepsTest, AttachingBuildsTheDependentRing) {
    NodeRef x = indep();
    NodeRef a = indep(), b = indep();
    make_dependent(a, VT_LINEAR_DEP, {{x, F1}}, 0);
    make_dependent(b, VT_SCALED_DEP, {{x, X1}}, X1);
    std::vector<NodeRef> members;
    EXPECT_EQ(check_ring(&members), "");
    EXPECT_EQ(members, (std::vector<NodeRef>{b, a}));  // newest first
    EXPECT_EQ(dep_prev(b), DEP_RING_HEAD);
    EXPECT_EQ(dep_prev(a), const_term(dep_list(b)));
    EXPECT_EQ(dep_prev(DEP_RING_HEAD), const_term(dep_list(a)));
}

class DepPrintTest : public DepsTest {};

TEST_F(DepPrintTest, TermsSignsAndConstant) {
    NodeRef x = named("x"), y = named("y");
    struct Case {
        Terms terms;
        int32_t c;
        uint8_t kind;
        const char* text;
    };
    const Case cases[] = {
        {{{y, -F1}, {x, F1 / 2}}, 2 * X1, VT_LINEAR_DEP, "-y+0.5x+2"},
        {{{y, 3 * X1}, {x, -X1 / 4}}, 0, VT_SCALED_DEP, "3y-0.25x"},
        {{{x, F1}}, -3 * X1, VT_LINEAR_DEP, "x-3"},
        {{}, 0, VT_LINEAR_DEP, "0"},
        {{}, -X1 / 2, VT_SCALED_DEP, "-0.5"},
        // Frac28 magnitudes are rounded to Fixed16 first (halves upward): 2^28 - 2048
        // becomes exactly 1.0 and is not shown; 2^28 - 2049 stays below it.
        {{{x, F1 - 2048}}, 0, VT_LINEAR_DEP, "x"},
        {{{x, -(F1 - 2049)}}, X1, VT_LINEAR_DEP, "-0.99998x+1"},
    };
    for (const Case& c : cases) {
        NodeRef p = list(c.terms, c.c);
        print_dep_list(p, c.kind);
        EXPECT_EQ(take_output(), c.text);
        dep_free(p);
    }
}

TEST_F(DepPrintTest, OneMarkerPerTwoUnitsOfRescaling) {
    NodeRef x = named("x");
    set_value_field(x, value_field(x) + 4);
    put_string(S_EQ_RESCALE_MARK);
    const std::string mark = take_output();
    ASSERT_FALSE(mark.empty());
    NodeRef p = list({{x, 2 * F1}}, 0);
    print_dep_list(p, VT_LINEAR_DEP);
    EXPECT_EQ(take_output(), "2x" + mark + mark);
    dep_free(p);
}

}  // namespace
}  // namespace ql::test
