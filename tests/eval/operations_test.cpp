// Operations on values: numbers known and unknown, strings, booleans, pairs and
// transforms, comparisons, conversions and the error reports for bad operands.
#include <cstdint>
#include <string>

#include "core/alloc.h"
#include "core/arith.h"
#include "core/errors.h"
#include "core/strings.h"
#include "eval/deps.h"
#include "eval/internals.h"
#include "eval/opcodes.h"
#include "eval/operations.h"
#include "eval/operations_private.h"
#include "eval/parser.h"
#include "eval/statements.h"
#include "eval/values.h"
#include "eval/variables.h"
#include "frontend/commands.h"
#include "frontend/filenames.h"
#include "geometry/paths.h"
#include "tests/eval/value_support.h"
#include "tests/support/fixture.h"

namespace ql::test {
namespace {

// Exercises the evaluator's operations through one shared accumulator. Each test sets acc_type and
// acc_value, and for a binary operation first moves a left operand out with stash_value. It then
// calls apply_unary, apply_binary or apply_nullary and checks the new type and value, error_count
// and the captured output. Numbers are Fixed16 with UNITY as one, so 2.5 is 163840. Coefficients
// in dependency lists of unknowns are Frac28, where FRAC_UNITY, 2 to the 28th, stands for one.
// Paths are built by hand as rings of knots. store_marks records the store's word counts, so a
// test can show that its operations gave back every node they took.
constexpr Frac28 FRAC_UNITY = 1 << 28;

// The fixture adds helpers that load the accumulator with each kind of value, read results back,
// and record store marks; every test is written against these helpers.
class OperationsTest : public ValueFixture {
   protected:
    // Clears the error count and the overflow flag, so that each test counts only the errors its
    // own operations report.
    void SetUp() override {
        ValueFixture::SetUp();
        interaction_mode = SCROLLING;
        error_count = 0;
        arith_overflowed = false;
    }

    void set_known(Fixed16 v) {
        acc_type = VT_KNOWN_NUMERIC;
        acc_value = v;
    }
    // The returned node holds the value that was in the accumulator and serves as the left operand
    // of a later apply_binary.
    NodeRef stash_known(Fixed16 v) {
        set_known(v);
        return stash_value();
    }
    void set_string(const std::string& s) {
        acc_type = VT_STRING;
        // A one-character string is held as its character code rather than as a string id;
        // CharacterCodes relies on this when it compares acc_value with a code.
        acc_value = s.size() == 1 ? static_cast<uint8_t>(s[0]) : str(s);
    }
    NodeRef stash_string(const std::string& s) {
        set_string(s);
        return stash_value();
    }
    void set_pair(Fixed16 x, Fixed16 y) {
        acc_type = VT_PAIR;
        // The pair node keeps its x part at offset 0 and its y part at offset 2, which is how
        // part() and part_type() reach them.
        acc_value = new_known_pair(x, y);
    }
    NodeRef stash_pair(Fixed16 x, Fixed16 y) {
        set_pair(x, y);
        return stash_value();
    }
    void set_boolean(bool b) {
        acc_type = VT_BOOLEAN;
        // Booleans are stored as the codes TRUE_CODE and FALSE_CODE, not as 1 and 0; acc_truth
        // compares against TRUE_CODE.
        acc_value = b ? TRUE_CODE : FALSE_CODE;
    }
    // A fresh independent variable named by symbol s.
    NodeRef independent(SymbolId s) {
        // The second argument of find is empty; the node found is then made independent, so an
        // expression that reads it gets a dependency list with one term.
        NodeRef p = find(s, {});
        make_independent(p);
        return p;
    }
    // The accumulator becomes the value of variable p, as an expression reads it.
    void read_var(NodeRef p) { copy_value_to_acc(p); }
    NodeRef stash_var(NodeRef p) {
        read_var(p);
        return stash_value();
    }
    // A pair whose x part is the value of variable v and whose y part is y.
    void set_pair_with_var(NodeRef v, Fixed16 y) {
        // Starts from the known pair (0, y); the 0 in the x part is replaced by v's dependency
        // just below.
        set_pair(0, y);
        // numeric_copy makes a node that depends on v. move_dependency moves that dependency into
        // the pair's x part at offset 0. The emptied copy is then given back, so the store still
        // balances.
        NodeRef c = numeric_copy(v);
        move_dependency(c, value_node(acc_value));
        give_node(c, VALUE_NODE_SIZE);
    }

    std::string acc_text() {
        // Checking the type first reports a wrongly typed result instead of printing whatever
        // acc_value happens to hold.
        EXPECT_EQ(acc_type, VT_STRING);
        put_string(acc_value);
        return take_output();
    }
    bool acc_truth() {
        EXPECT_EQ(acc_type, VT_BOOLEAN);
        // Any value other than TRUE_CODE reads as false, including the FALSE_CODE that undecided
        // relations produce.
        return acc_value == TRUE_CODE;
    }
    Fixed16 part(int32_t off) {
        // Parts lie two words apart from the value node: pairs use offsets 0 and 2, and transforms
        // use 0 to 10 for x, y, xx, xy, yx and yy.
        return value_field(static_cast<NodeRef>(value_node(acc_value) + off));
    }
    uint8_t part_type(int32_t off) {
        return value_type(static_cast<NodeRef>(value_node(acc_value) + off));
    }
    std::string op_name(uint8_t op) {
        // Tests build their expected messages from the printed operator name, so they never spell
        // an operator out themselves.
        put_op_name(op);
        return take_output();
    }
    // Runs a binary operation on two known numbers.
    Fixed16 known_binary(Fixed16 a, uint8_t op, Fixed16 b) {
        // The left operand a is stashed first and b stays in the accumulator, so the result is a
        // op b. For example, 3 SUB 4.5 gives -1.5.
        NodeRef p = stash_known(a);
        set_known(b);
        apply_binary(p, op);
        EXPECT_EQ(acc_type, VT_KNOWN_NUMERIC);
        return acc_value;
    }
    Fixed16 known_unary(uint8_t op, Fixed16 a) {
        set_known(a);
        apply_unary(op);
        EXPECT_EQ(acc_type, VT_KNOWN_NUMERIC);
        return acc_value;
    }
    void store_marks() {
        // Called after independent(), so the variables a test creates are not counted against the
        // operations that follow.
        low_start = words_in_low_use;
        high_start = words_in_high_use;
    }
};

TEST_F(OperationsTest, KnownArithmeticTable) {
    struct Case {
        Fixed16 a;
        uint8_t op;
        Fixed16 b;
        Fixed16 result;
    };
    // 1/3 of 65536 is 21845.33 and is kept as 21845, while 2/3 is 43690.67 and rounds to 43691.
    // One unit times 0.5 is half a unit and becomes 1, and minus one unit times 0.5 becomes -1.
    // PYTH_ADD gives sqrt(9+16)=5 and PYTH_SUB gives sqrt(25-16)=3.
    const Case cases[] = {
        {3 * UNITY, OP_ADD, 4 * UNITY, 7 * UNITY},
        {3 * UNITY, OP_SUB, 9 * UNITY / 2, -98304},  // -1.5
        {UNITY, OP_DIV, 3 * UNITY, 21845},           // 1/3 rounded down
        {2 * UNITY, OP_DIV, 3 * UNITY, 43691},       // 2/3 rounded up
        {-UNITY, OP_DIV, 2 * UNITY, -32768},
        {10 * UNITY, OP_DIV, 4 * UNITY, 163840},         // 2.5
        {7 * UNITY, OP_MUL, UNITY / 2, 229376},          // 3.5
        {3 * UNITY / 2, OP_MUL, 3 * UNITY / 2, 147456},  // 2.25
        {1, OP_MUL, UNITY / 2, 1},                       // a half unit rounds away
        {-1, OP_MUL, UNITY / 2, -1},
        {3 * UNITY, OP_PYTH_ADD, 4 * UNITY, 5 * UNITY},
        {5 * UNITY, OP_PYTH_SUB, 4 * UNITY, 3 * UNITY},
        {INFINITY_VALUE, OP_ADD, 1, INFINITY_VALUE},  // saturates
    };
    for (const Case& c : cases) {
        EXPECT_EQ(known_binary(c.a, c.op, c.b), c.result)
            << c.a << " op " << int(c.op) << " " << c.b;
    }
    // The saturated sum is reported once, by the check after the operation.
    EXPECT_EQ(error_count, 1);
    // The flag must read false after the table, so that no overflow is still pending for a later
    // operation in the test.
    EXPECT_FALSE(arith_overflowed);
    expect_store_at_start("after the table");
}

TEST_F(OperationsTest, KnownUnaryTable) {
    struct Case {
        uint8_t op;
        Fixed16 a;
        Fixed16 result;
    };
    // Floor goes toward minus infinity: -2.5 becomes -3, while an exact -3 stays put. The degree
    // functions must be exact at 0, 30, 60, 90 and 180 degrees and their multiples; 450 acts like
    // 90 and -360 acts like 0.
    const Case cases[] = {
        {OP_SUB, 5 * UNITY, -5 * UNITY},
        {OP_ADD, 5 * UNITY, 5 * UNITY},
        {OP_SQRT, 4 * UNITY, 2 * UNITY},
        {OP_LENGTH, -3 * UNITY, 3 * UNITY},
        {OP_FLOOR, 5 * UNITY / 2, 2 * UNITY},
        {OP_FLOOR, -5 * UNITY / 2, -3 * UNITY},
        {OP_FLOOR, -3 * UNITY, -3 * UNITY},
        {OP_EXP, 0, UNITY},
        {OP_LOG, UNITY, 0},
        {OP_SIN_DEG, 0, 0},
        {OP_SIN_DEG, 90 * UNITY, UNITY},
        {OP_SIN_DEG, 180 * UNITY, 0},
        {OP_SIN_DEG, 270 * UNITY, -UNITY},
        {OP_SIN_DEG, -90 * UNITY, -UNITY},
        {OP_SIN_DEG, 450 * UNITY, UNITY},
        {OP_SIN_DEG, 30 * UNITY, UNITY / 2},
        {OP_COS_DEG, 0, UNITY},
        {OP_COS_DEG, 90 * UNITY, 0},
        {OP_COS_DEG, 180 * UNITY, -UNITY},
        {OP_COS_DEG, -360 * UNITY, UNITY},
        {OP_COS_DEG, 60 * UNITY, UNITY / 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(known_unary(c.op, c.a), c.result) << int(c.op) << " of " << c.a;
    // None of these operands is out of range for its operation, so no case may report an error.
    EXPECT_EQ(error_count, 0);
}

TEST_F(OperationsTest, AngleOfPairs) {
    struct Case {
        Fixed16 x, y, degrees;
    };
    // (1,1) comes out one Angle20 unit short of 45 degrees, which the rounding absorbs.
    const Case cases[] = {
        {UNITY, UNITY, 45 * UNITY}, {-UNITY, 0, 180 * UNITY}, {0, -UNITY, -90 * UNITY},
        {0, 3 * UNITY, 90 * UNITY}, {5 * UNITY, 0, 0},
    };
    for (const Case& c : cases) {
        set_pair(c.x, c.y);
        apply_unary(OP_ANGLE);
        EXPECT_EQ(acc_type, VT_KNOWN_NUMERIC);
        EXPECT_EQ(acc_value, c.degrees) << c.x << "," << c.y;
    }
    set_pair(3 * UNITY, 4 * UNITY);
    // The length of a pair is its Euclidean norm: (3,4) gives 5.
    apply_unary(OP_LENGTH);
    EXPECT_EQ(acc_value, 5 * UNITY);
    expect_store_at_start("after the pairs");
}

TEST_F(OperationsTest, RoundedIntegerTests) {
    struct Case {
        uint8_t op;
        Fixed16 a;
        bool result;
    };
    // Odd tests first round to an integer, with halves rounding upward. So 2.5 becomes 3 (odd),
    // 1.5 becomes 2 (even), -0.5 becomes 0 (even), 2.4 becomes 2, and -1 stays odd.
    const Case cases[] = {
        {OP_IS_ODD, 3 * UNITY, true},      {OP_IS_ODD, 5 * UNITY / 2, true},
        {OP_IS_ODD, 157286, false},  // 2.4
        {OP_IS_ODD, -UNITY, true},         {OP_IS_ODD, -UNITY / 2, false},
        {OP_IS_ODD, 3 * UNITY / 2, false},
    };
    for (const Case& c : cases) {
        set_known(c.a);
        apply_unary(c.op);
        EXPECT_EQ(acc_truth(), c.result) << c.a;
    }
    // Marks code 65 as made, so the defined-character test must give true for every value that
    // reduces to 65; the flag is cleared at the end so later tests see it unset.
    char_made[65] = true;
    // Just under 65.5, so rounding gives 65.
    set_known(65 * UNITY + UNITY / 2 - 1);
    apply_unary(OP_CHAR_DEFINED);
    EXPECT_TRUE(acc_truth());
    set_known(321 * UNITY);  // 321 mod 256 = 65
    apply_unary(OP_CHAR_DEFINED);
    EXPECT_TRUE(acc_truth());
    set_known(66 * UNITY);
    apply_unary(OP_CHAR_DEFINED);
    EXPECT_FALSE(acc_truth());
    char_made[65] = false;
}

TEST_F(OperationsTest, HalfOfAnUnknownStaysExact) {
    NodeRef x = independent(X);
    store_marks();
    NodeRef p = stash_var(x);
    set_known(2 * UNITY);
    apply_binary(p, OP_DIV);
    ASSERT_EQ(acc_type, VT_LINEAR_DEP);
    NodeRef list = dep_list(acc_value);
    EXPECT_EQ(term_var(list), x);
    EXPECT_EQ(term_coef(list), FRAC_UNITY / 2);
    // A list ends in a term with no variable, and that term's coefficient is the constant part in
    // Fixed16; for x/2 the constant is 0.
    EXPECT_EQ(term_var(term_next(list)), NULL_REF);
    EXPECT_EQ(term_coef(term_next(list)), 0);
    // Releases the result's list; without this the store would not return to the mark.
    drop_acc(0);
    expect_store_at_start("after x/2");
}

TEST_F(OperationsTest, TwoXMinusXTimesTwoIsKnownZero) {
    NodeRef x = independent(X);
    store_marks();
    // 2x
    NodeRef two = stash_known(2 * UNITY);
    read_var(x);
    // The left operand is 2 and the accumulator holds x. The product is a linear list whose x
    // coefficient is 2*FRAC_UNITY, which still fits the Frac28 kind.
    apply_binary(two, OP_MUL);
    ASSERT_EQ(acc_type, VT_LINEAR_DEP);
    EXPECT_EQ(term_coef(dep_list(acc_value)), 2 * FRAC_UNITY);
    NodeRef left = stash_value();
    // x*2
    NodeRef xs = stash_var(x);
    set_known(2 * UNITY);
    apply_binary(xs, OP_MUL);
    ASSERT_EQ(acc_type, VT_LINEAR_DEP);
    // left holds 2x and the accumulator holds x*2, so left minus accumulator leaves every
    // coefficient at zero, and the result becomes a known number.
    apply_binary(left, OP_SUB);
    EXPECT_EQ(acc_type, VT_KNOWN_NUMERIC);
    EXPECT_EQ(acc_value, 0);
    // DEP_RING_HEAD heads the ring that links dependent values. A head that links to itself means
    // the operands and the intermediate results have all been unlinked.
    EXPECT_EQ(node_link(DEP_RING_HEAD), DEP_RING_HEAD);  // no dependent value is left
    expect_store_at_start("after 2x - x*2");
}

TEST_F(OperationsTest, UnknownPlusKnownKeepsTheList) {
    NodeRef x = independent(X);
    store_marks();
    NodeRef p = stash_var(x);
    set_known(3 * UNITY);
    apply_binary(p, OP_SUB);  // x - 3
    ASSERT_EQ(acc_type, VT_LINEAR_DEP);
    NodeRef list = dep_list(acc_value);
    EXPECT_EQ(term_var(list), x);
    // The x coefficient is FRAC_UNITY in Frac28, while the constant -3 sits in the final term in
    // Fixed16 units.
    EXPECT_EQ(term_coef(term_next(list)), -3 * UNITY);
    // The new dependent value is linked first on the dependency ring, right after its head.
    EXPECT_EQ(node_link(DEP_RING_HEAD), static_cast<NodeRef>(acc_value));
    drop_acc(0);
    p = stash_known(UNITY);
    read_var(x);
    // 1 - x gives coefficient -FRAC_UNITY on x and a constant of UNITY.
    apply_binary(p, OP_SUB);  // 1 - x
    list = dep_list(acc_value);
    EXPECT_EQ(term_coef(list), -FRAC_UNITY);
    EXPECT_EQ(term_coef(term_next(list)), UNITY);
    // Unary minus negates every term, including the constant, so 1 - x becomes x - 1.
    apply_unary(OP_SUB);  // x - 1
    list = dep_list(acc_value);
    EXPECT_EQ(term_coef(list), FRAC_UNITY);
    EXPECT_EQ(term_coef(term_next(list)), -UNITY);
    drop_acc(0);
    expect_store_at_start("after the sums");
}

TEST_F(OperationsTest, LargeCoefficientsTurnToScaledLists) {
    NodeRef x = independent(X);
    store_marks();
    // 3x exceeds the Frac28 coefficient limit, so its list holds Fixed16 coefficients.
    NodeRef three = stash_known(3 * UNITY);
    read_var(x);
    apply_binary(three, OP_MUL);
    ASSERT_EQ(acc_type, VT_SCALED_DEP);
    EXPECT_EQ(term_coef(dep_list(acc_value)), 3 * UNITY);
    // 3x + x mixes the two kinds: the result is scaled, 4.0 per x.
    NodeRef left = stash_value();
    read_var(x);
    // The Frac28 coefficient of x is brought to Fixed16 before it is added, so 3.0 + 1.0 gives
    // 4*UNITY in a scaled list.
    apply_binary(left, OP_ADD);
    ASSERT_EQ(acc_type, VT_SCALED_DEP);
    EXPECT_EQ(term_coef(dep_list(acc_value)), 4 * UNITY);
    // Dividing by 8 keeps the scaled kind: 0.5 per x.
    left = stash_value();
    set_known(8 * UNITY);
    // 4/8 is 0.5, which Frac28 could hold, yet the list stays scaled; division does not convert it
    // back.
    apply_binary(left, OP_DIV);
    ASSERT_EQ(acc_type, VT_SCALED_DEP);
    EXPECT_EQ(term_coef(dep_list(acc_value)), UNITY / 2);
    drop_acc(0);
    expect_store_at_start("after the scaled lists");
}

TEST_F(OperationsTest, ProductOfTwoUnknownsIsRefused) {
    NodeRef x = independent(X);
    NodeRef y = independent(Y);
    store_marks();
    NodeRef p = stash_var(x);
    read_var(y);
    // Both operands are linear lists, so the product would not be linear; the operation reports an
    // error instead of producing a result.
    apply_binary(p, OP_MUL);
    EXPECT_EQ(error_count, 1);
    std::string o = take_output();
    // The message names each operand's kind in parentheses, around the operator's printed name.
    EXPECT_NE(o.find("Not implemented: (number)" + op_name(OP_MUL) + "(number)"), std::string::npos)
        << o;
    // The accumulator keeps the right operand.
    ASSERT_EQ(acc_type, VT_LINEAR_DEP);
    EXPECT_EQ(term_var(dep_list(acc_value)), y);
    drop_acc(0);
    expect_store_at_start("after the refused product");
}

TEST_F(OperationsTest, KnownPairTimesUnknown) {
    NodeRef x = independent(X);
    store_marks();
    NodeRef p = stash_pair(UNITY / 2, -2 * UNITY);
    read_var(x);
    apply_binary(p, OP_MUL);
    ASSERT_EQ(acc_type, VT_PAIR);
    ASSERT_EQ(part_type(0), VT_LINEAR_DEP);
    ASSERT_EQ(part_type(2), VT_LINEAR_DEP);
    NodeRef q = value_node(acc_value);
    // (0.5, -2) times x gives (0.5x, -2x). Both coefficients fit Frac28, so both parts are linear
    // lists.
    EXPECT_EQ(term_coef(dep_list(q)), FRAC_UNITY / 2);
    EXPECT_EQ(term_coef(dep_list(static_cast<NodeRef>(q + 2))), -2 * FRAC_UNITY);
    drop_acc(0);
    expect_store_at_start("after the pair product");
}

TEST_F(OperationsTest, DivisionByZeroKeepsTheDividend) {
    NodeRef p = stash_known(5 * UNITY);
    set_known(0);
    // The divisor 0 is in the accumulator; after the error the accumulator holds the dividend 5
    // rather than some quotient.
    apply_binary(p, OP_DIV);
    EXPECT_EQ(error_count, 1);
    EXPECT_NE(take_output().find("Division by zero"), std::string::npos);
    EXPECT_EQ(acc_type, VT_KNOWN_NUMERIC);
    EXPECT_EQ(acc_value, 5 * UNITY);
    expect_store_at_start("after the division");
}

TEST_F(OperationsTest, ComparingUnknownsIsAnErrorAndFalse) {
    NodeRef x = independent(X);
    NodeRef y = independent(Y);
    store_marks();
    NodeRef p = stash_var(x);
    read_var(y);
    apply_binary(p, OP_LT);
    EXPECT_EQ(error_count, 1);
    // A relation between different unknowns is reported and then taken as false.
    EXPECT_NE(take_output().find("Unknown relation will be considered false"), std::string::npos);
    EXPECT_FALSE(acc_truth());
    // x = x is decided: the difference is a known 0.
    p = stash_var(x);
    read_var(x);
    apply_binary(p, OP_EQ);
    // No new error is reported, so the count stays at the 1 left by x < y.
    EXPECT_TRUE(acc_truth());
    EXPECT_EQ(error_count, 1);
    expect_store_at_start("after the comparisons");
}

TEST_F(OperationsTest, KnownComparisons) {
    struct Case {
        Fixed16 a;
        uint8_t op;
        Fixed16 b;
        bool result;
    };
    // Each case puts a on the left and b in the accumulator; -1 here is the smallest Fixed16 step
    // below zero, so it differs from 0.
    const Case cases[] = {
        {UNITY, OP_LT, 2 * UNITY, true},
        {UNITY, OP_LE, UNITY, true},
        {UNITY, OP_GT, UNITY, false},
        {UNITY, OP_GE, UNITY, true},
        {-1, OP_EQ, 0, false},
        {-1, OP_NE, 0, true},
        {2 * UNITY, OP_GT, -2 * UNITY, true},
    };
    for (const Case& c : cases) {
        NodeRef p = stash_known(c.a);
        set_known(c.b);
        apply_binary(p, c.op);
        EXPECT_EQ(acc_truth(), c.result) << c.a << " op " << int(c.op) << " " << c.b;
    }
    // Strings compare by their characters, booleans by their codes (true before false).
    NodeRef p = stash_string("apple");
    set_string("apricot");
    // apple is less than apricot because the third characters decide, p before r.
    apply_binary(p, OP_LT);
    EXPECT_TRUE(acc_truth());
    p = stash_string("ab");
    set_string("a");
    // With equal leading characters the longer string is greater.
    apply_binary(p, OP_GT);
    EXPECT_TRUE(acc_truth());
    set_boolean(true);
    p = stash_value();
    set_boolean(false);
    apply_binary(p, OP_LT);
    EXPECT_TRUE(acc_truth());
    EXPECT_EQ(error_count, 0);
    expect_store_at_start("after the comparisons");
}

TEST_F(OperationsTest, PairsCompareByXThenY) {
    struct Case {
        Fixed16 ax, ay, bx, by;
        bool less;
    };
    // x decides unless the two x values are equal. (2,0) is not below (1,5) because 2 > 1, and
    // equal pairs are not less.
    const Case cases[] = {
        {UNITY, 2 * UNITY, UNITY, 3 * UNITY, true},
        {2 * UNITY, 0, UNITY, 5 * UNITY, false},
        {UNITY, 5 * UNITY, 2 * UNITY, 0, true},
        {UNITY, UNITY, UNITY, UNITY, false},
    };
    for (const Case& c : cases) {
        NodeRef p = stash_pair(c.ax, c.ay);
        set_pair(c.bx, c.by);
        apply_binary(p, OP_LT);
        EXPECT_EQ(acc_truth(), c.less) << c.ax << "," << c.ay << " < " << c.bx << "," << c.by;
    }
    // Equal unknown x parts cancel, so the y parts decide.
    NodeRef x = independent(X);
    store_marks();
    set_pair_with_var(x, UNITY);
    NodeRef p = stash_value();
    set_pair_with_var(x, 2 * UNITY);
    apply_binary(p, OP_LT);
    EXPECT_TRUE(acc_truth());
    EXPECT_EQ(error_count, 0);
    // Different unknown x parts leave the relation undecided.
    NodeRef y = independent(Y);
    // Marks again after making y, so that y is not counted against the store check at the end.
    store_marks();
    set_pair_with_var(x, UNITY);
    p = stash_value();
    set_pair_with_var(y, UNITY);
    apply_binary(p, OP_LE);
    // x and y do not cancel, so the relation is undecided. It reads false and raises the error
    // count from 0 to 1.
    EXPECT_FALSE(acc_truth());
    EXPECT_EQ(error_count, 1);
    expect_store_at_start("after the pairs");
}

TEST_F(OperationsTest, Substrings) {
    struct Case {
        Fixed16 a, b;
        const char* result;
    };
    // Positions are clamped to 0 through the length, and characters run from a to b, reversed when
    // a > b. On hello: (1,3) gives el, (3,1) gives le, (-2,10) clamps to 0..5, (7,9) clamps to
    // 5..5 and so is empty, (4,-3) clamps to 4..0 and gives lleh.
    const Case cases[] = {
        {UNITY, 3 * UNITY, "el"},          {3 * UNITY, UNITY, "le"},
        {-2 * UNITY, 10 * UNITY, "hello"}, {7 * UNITY, 9 * UNITY, ""},
        {4 * UNITY, -3 * UNITY, "lleh"},   {163840, 288358, "l"},  // 2.5 and 4.4 round to 3, 4
        {-3 * UNITY, -UNITY, ""},
    };
    StringId hello = str("hello");
    for (const Case& c : cases) {
        NodeRef p = stash_pair(c.a, c.b);
        // Each pass hands hello to the accumulator and drop_acc gives up that reference, so one
        // reference is added per pass to keep the string alive for the next case.
        add_string_ref(hello);
        acc_type = VT_STRING;
        acc_value = hello;
        apply_binary(p, OP_SUBSTRING);
        EXPECT_EQ(acc_text(), c.result) << c.a << "," << c.b;
        drop_acc(0);
    }
    NodeRef p = stash_string("ab");
    set_string("cd");
    // The stashed left string comes first in the concatenation.
    apply_binary(p, OP_CONCAT);
    EXPECT_EQ(acc_text(), "abcd");
    drop_acc(0);
    EXPECT_EQ(error_count, 0);
}

TEST_F(OperationsTest, FromHexAndOctal) {
    struct Case {
        uint8_t op;
        const char* text;
        Fixed16 result;
        int errors;
        const char* message;
    };
    // Bad digits count as 0 but still shift the value: octal 778 gives 63*8+0=504, and hex g1
    // gives 0*16+1=1. Hex 1000 is reported as too large yet keeps 4096, while FFFFF is cut to
    // 32767.
    const Case cases[] = {
        {OP_FROM_HEX, "FFFFF", 32767 * UNITY, 1, "Number too large (32767)"},
        {OP_FROM_HEX, "7fF", 2047 * UNITY, 0, ""},
        {OP_FROM_HEX, "fff", 4095 * UNITY, 0, ""},
        {OP_FROM_HEX, "1000", 4096 * UNITY, 1, "Number too large (4096)"},
        {OP_FROM_OCTAL, "778", 504 * UNITY, 1, "not digits of the base"},
        {OP_FROM_OCTAL, "17", 15 * UNITY, 0, ""},
        {OP_FROM_HEX, "g1", UNITY, 1, "not digits of the base"},
    };
    for (const Case& c : cases) {
        // Reset per case because each case checks its own count.
        error_count = 0;
        set_string(c.text);
        apply_unary(c.op);
        EXPECT_EQ(acc_type, VT_KNOWN_NUMERIC);
        EXPECT_EQ(acc_value, c.result) << c.text;
        EXPECT_EQ(error_count, c.errors) << c.text;
        // For the error-free cases the message is empty, and find of an empty string returns 0, so
        // the check always passes for them.
        EXPECT_NE(take_output().find(c.message), std::string::npos) << c.text;
    }
}

TEST_F(OperationsTest, CharacterCodes) {
    struct Case {
        Fixed16 v;
        uint8_t code;
    };
    // Codes are taken modulo 256 after rounding, with halves rounding up. -1 gives 255, 255.5
    // rounds to 256 and gives 0, 65 plus 32767/65536 stays 65, and 65.5 gives 66.
    const Case cases[] = {{-UNITY, 255},
                          {255 * UNITY + UNITY / 2, 0},
                          {65 * UNITY + 32767, 65},
                          {65 * UNITY + UNITY / 2, 66}};
    for (const Case& c : cases) {
        set_known(c.v);
        apply_unary(OP_CODE_TO_CHAR);
        EXPECT_EQ(acc_type, VT_STRING);
        EXPECT_EQ(acc_value, c.code) << c.v;
    }
    set_string("");
    apply_unary(OP_CHAR_CODE);
    // The empty string has no first character, and the code is -1.
    EXPECT_EQ(acc_value, -UNITY);
    set_string("AB");
    apply_unary(OP_CHAR_CODE);
    // Only the first character counts, so AB gives 65.
    EXPECT_EQ(acc_value, 65 * UNITY);
    set_string("hello");
    apply_unary(OP_LENGTH);
    EXPECT_EQ(acc_value, 5 * UNITY);
    set_known(-5 * UNITY / 4);
    apply_unary(OP_TO_DECIMAL);
    // -5/4 prints as -1.25, and a whole number prints with no decimal point.
    EXPECT_EQ(acc_text(), "-1.25");
    drop_acc(0);
    set_known(7 * UNITY);
    apply_unary(OP_TO_DECIMAL);
    EXPECT_EQ(acc_text(), "7");
    drop_acc(0);
    EXPECT_EQ(error_count, 0);
}

TEST_F(OperationsTest, BooleansAndTypeTests) {
    // Covers all four combinations of and and or; each operation stashes a fresh left operand
    // because the previous result replaced it.
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) {
            set_boolean(a);
            NodeRef p = stash_value();
            set_boolean(b);
            apply_binary(p, OP_AND);
            EXPECT_EQ(acc_truth(), a && b);
            set_boolean(a);
            p = stash_value();
            set_boolean(b);
            apply_binary(p, OP_OR);
            EXPECT_EQ(acc_truth(), a || b);
        }
    set_boolean(true);
    apply_unary(OP_NOT);
    EXPECT_FALSE(acc_truth());
    apply_unary(OP_NOT);
    EXPECT_TRUE(acc_truth());

    NodeRef x = independent(X);
    store_marks();
    struct Test {
        uint8_t op;
        bool on_known, on_string, on_pair, on_unknown;
    };
    // Type codes double as the operators of the type tests. The numeric test answers true for both
    // known and unknown numbers, and the boolean test is false on all four kinds tried.
    const Test tests[] = {
        {VT_NUMERIC_NEW, true, false, false, true}, {VT_STRING, false, true, false, false},
        {VT_PAIR, false, false, true, false},       {VT_BOOLEAN, false, false, false, false},
        {OP_IS_KNOWN, true, true, true, false},     {OP_IS_UNKNOWN, false, false, false, true},
    };
    for (const Test& t : tests) {
        set_known(UNITY);
        apply_unary(t.op);
        EXPECT_EQ(acc_truth(), t.on_known) << int(t.op);
        set_string("abc");
        apply_unary(t.op);
        EXPECT_EQ(acc_truth(), t.on_string) << int(t.op);
        set_pair(0, UNITY);
        apply_unary(t.op);
        EXPECT_EQ(acc_truth(), t.on_pair) << int(t.op);
        read_var(x);
        apply_unary(t.op);
        EXPECT_EQ(acc_truth(), t.on_unknown) << int(t.op);
    }
    // A pair with an unknown part is not known.
    set_pair_with_var(x, UNITY);
    apply_unary(OP_IS_KNOWN);
    EXPECT_FALSE(acc_truth());
    EXPECT_EQ(error_count, 0);
    expect_store_at_start("after the tests");
}

TEST_F(OperationsTest, BadOperandsAreReportedAndLeaveTheAccumulator) {
    set_string("abc");
    // Applying a square root to a string is reported, and the accumulator keeps the string, as
    // acc_text shows next.
    apply_unary(OP_SQRT);
    EXPECT_EQ(error_count, 1);
    std::string o = take_output();
    EXPECT_NE(o.find("Not implemented: " + op_name(OP_SQRT) + "(chars)"), std::string::npos) << o;
    EXPECT_EQ(acc_text(), "abc");
    drop_acc(0);

    NodeRef x = independent(X);
    store_marks();
    set_pair_with_var(x, UNITY);
    apply_unary(OP_ANGLE);
    o = take_output();
    // A pair with an unknown part is named as an unknown vector in the message.
    EXPECT_NE(o.find(op_name(OP_ANGLE) + "(unknown vector)"), std::string::npos) << o;
    EXPECT_EQ(acc_type, VT_PAIR);
    drop_acc(0);

    NodeRef p = stash_string("abc");
    set_pair(0, UNITY);
    // The string is the left operand and the pair is in the accumulator. The message gives the
    // left kind after the operator name, then in and the right kind, and the accumulator keeps the
    // pair.
    apply_binary(p, OP_POINT);
    o = take_output();
    EXPECT_NE(o.find("Not implemented: " + op_name(OP_POINT) + "(chars)" + "in(vector)"),
              std::string::npos)
        << o;
    EXPECT_EQ(acc_type, VT_PAIR);
    drop_acc(0);
    // One error for each of the three bad operations.
    EXPECT_EQ(error_count, 3);
    expect_store_at_start("after the bad operands");
}

TEST_F(OperationsTest, PartsOfPairsAndTransforms) {
    set_pair(3 * UNITY, 4 * UNITY);
    // The y part of a known pair is a known number.
    apply_unary(OP_PART_Y);
    EXPECT_EQ(acc_type, VT_KNOWN_NUMERIC);
    EXPECT_EQ(acc_value, 4 * UNITY);
    NodeRef x = independent(X);
    store_marks();
    set_pair_with_var(x, UNITY);
    apply_unary(OP_PART_X);
    ASSERT_EQ(acc_type, VT_LINEAR_DEP);
    EXPECT_EQ(term_var(dep_list(acc_value)), x);
    drop_acc(0);
    // A shift by (1,2) then rotation by 90 degrees: its parts are those of the
    // composition.
    NodeRef t = new_identity_transform();
    // A transform node is placed directly in the accumulator; the shift below takes it as the left
    // operand and returns a transform.
    acc_type = VT_TRANSFORM;
    acc_value = t;
    NodeRef p = stash_value();
    set_pair(UNITY, 2 * UNITY);
    apply_binary(p, OP_SHIFT);
    p = stash_value();
    set_known(90 * UNITY);
    apply_binary(p, OP_ROTATE);
    ASSERT_EQ(acc_type, VT_TRANSFORM);
    // x, y, xx, xy, yx, yy
    EXPECT_EQ(part(0), -2 * UNITY);
    EXPECT_EQ(part(2), UNITY);
    EXPECT_EQ(part(4), 0);
    EXPECT_EQ(part(6), -UNITY);
    EXPECT_EQ(part(8), UNITY);
    EXPECT_EQ(part(10), 0);
    apply_unary(OP_PART_XY);
    EXPECT_EQ(acc_value, -UNITY);
    EXPECT_EQ(error_count, 0);
    expect_store_at_start("after the parts");
}

TEST_F(OperationsTest, TransformationsOfKnownPairs) {
    struct Case {
        uint8_t op;
        bool pair_arg;
        Fixed16 a, b;
        Fixed16 x, y;
    };
    // The pair (1,2) under each transformation.
    const Case cases[] = {
        {OP_ROTATE, false, 90 * UNITY, 0, -2 * UNITY, UNITY},
        {OP_ROTATE, false, 180 * UNITY, 0, -UNITY, -2 * UNITY},
        {OP_SHIFT, true, 3 * UNITY, 4 * UNITY, 4 * UNITY, 6 * UNITY},
        {OP_SCALE, false, 2 * UNITY, 0, 2 * UNITY, 4 * UNITY},
        {OP_SLANT, false, UNITY, 0, 3 * UNITY, 2 * UNITY},
        {OP_SCALE_X, false, 3 * UNITY, 0, 3 * UNITY, 2 * UNITY},
        {OP_SCALE_Y, false, UNITY / 2, 0, UNITY, UNITY},
        {OP_SCALE_Z, true, 0, UNITY, -2 * UNITY, UNITY},
        {OP_SCALE_Z, true, 2 * UNITY, UNITY, 0, 5 * UNITY},
    };
    for (const Case& c : cases) {
        NodeRef p = stash_pair(UNITY, 2 * UNITY);
        // Shift and z-scaling take a pair argument; the other transforms take a known number.
        if (c.pair_arg)
            set_pair(c.a, c.b);
        else
            set_known(c.a);
        apply_binary(p, c.op);
        ASSERT_EQ(acc_type, VT_PAIR);
        EXPECT_EQ(part(0), c.x) << int(c.op);
        EXPECT_EQ(part(2), c.y) << int(c.op);
        drop_acc(0);
    }
    EXPECT_EQ(error_count, 0);
    // A rotation by a pair is improper: the identity is used.
    NodeRef p = stash_pair(UNITY, 2 * UNITY);
    set_pair(UNITY, UNITY);
    // Rotating by a pair is reported, and the pair comes back unchanged as (1,2).
    apply_binary(p, OP_ROTATE);
    EXPECT_EQ(error_count, 1);
    EXPECT_NE(take_output().find("Improper argument of a transformation"), std::string::npos);
    EXPECT_EQ(part(0), UNITY);
    EXPECT_EQ(part(2), 2 * UNITY);
    drop_acc(0);
    expect_store_at_start("after the transformations");
}

TEST_F(OperationsTest, TransformationsWithUnknowns) {
    NodeRef x = independent(X);
    store_marks();
    // (x, 2) shifted by (1, 1) is (x + 1, 3).
    set_pair_with_var(x, 2 * UNITY);
    NodeRef p = stash_value();
    set_pair(UNITY, UNITY);
    apply_binary(p, OP_SHIFT);
    // The x part becomes x + 1: coefficient FRAC_UNITY on x, with a constant of UNITY in the final
    // term.
    ASSERT_EQ(part_type(0), VT_LINEAR_DEP);
    NodeRef list = dep_list(value_node(acc_value));
    EXPECT_EQ(term_coef(list), FRAC_UNITY);
    EXPECT_EQ(term_coef(term_next(list)), UNITY);
    EXPECT_EQ(part(2), 3 * UNITY);
    drop_acc(0);
    // (2, 3) scaled by x is (2x, 3x); 3x is beyond the Frac28 limit and so scaled.
    p = stash_pair(2 * UNITY, 3 * UNITY);
    read_var(x);
    // The known pair is the left operand and x is the scale. 2x fits Frac28, while 3x becomes a
    // scaled list.
    apply_binary(p, OP_SCALE);
    ASSERT_EQ(acc_type, VT_PAIR);
    ASSERT_EQ(part_type(0), VT_LINEAR_DEP);
    ASSERT_EQ(part_type(2), VT_SCALED_DEP);
    NodeRef q = value_node(acc_value);
    EXPECT_EQ(term_coef(dep_list(q)), 2 * FRAC_UNITY);
    EXPECT_EQ(term_coef(dep_list(static_cast<NodeRef>(q + 2))), 3 * UNITY);
    drop_acc(0);
    // An unknown pair needs a known transform: the identity is used after an error.
    set_pair_with_var(x, 2 * UNITY);
    p = stash_value();
    read_var(x);
    // Scaling by an unknown needs a known pair. After the error the pair is kept, so its x part is
    // still the linear list of x and y is 2.
    apply_binary(p, OP_SCALE);
    EXPECT_EQ(error_count, 1);
    EXPECT_NE(take_output().find("The parts of this mapping are not all known"), std::string::npos);
    ASSERT_EQ(part_type(0), VT_LINEAR_DEP);
    EXPECT_EQ(part(2), 2 * UNITY);
    drop_acc(0);
    expect_store_at_start("after the unknown transformations");
}

TEST_F(OperationsTest, OperandsWithIndependentPartsAreCopied) {
    // A capsule whose parts are independent variables, as the solver can leave one; it
    // is copied before the sum and released after it.
    NodeRef c = take_node(VALUE_NODE_SIZE);
    set_name_kind(c, NK_CAPSULE);
    set_value_type(c, VT_PAIR);
    set_value_field(c, 0);
    new_parts(c);
    EXPECT_TRUE(has_independent_part(c));
    set_pair(UNITY, 2 * UNITY);
    EXPECT_FALSE(has_independent_part(static_cast<NodeRef>(acc_value)));
    // The capsule is the left operand and the known pair (1,2) is in the accumulator; the sum's x
    // and y parts depend on the capsule's unknowns.
    apply_binary(c, OP_ADD);
    EXPECT_EQ(error_count, 0);
    ASSERT_EQ(acc_type, VT_PAIR);
    EXPECT_FALSE(all_parts_known(acc_value));
    drop_acc(0);
    // Once the result is dropped no dependent value remains on the ring.
    EXPECT_EQ(node_link(DEP_RING_HEAD), DEP_RING_HEAD);
    expect_store_at_start("after the sum");
}

// A path through the given knots, each with its incoming and outgoing control points.
struct KnotSpec {
    // Coordinates of the knot itself, then its incoming and outgoing control points, all in
    // Fixed16.
    Fixed16 x, y, in_x, in_y, out_x, out_y;
};
// Makes one KNOT_SIZE node per spec with both sides marked as explicit controls. It links the
// knots in order and returns the first.
NodeRef make_path(std::initializer_list<KnotSpec> knots, bool cyclic) {
    NodeRef first = NULL_REF, last = NULL_REF;
    for (const KnotSpec& k : knots) {
        NodeRef q = take_node(KNOT_SIZE);
        set_in_kind(q, SIDE_CONTROLS);
        set_out_kind(q, SIDE_CONTROLS);
        set_knot_x(q, k.x);
        set_knot_y(q, k.y);
        set_knot_in_x(q, k.in_x);
        set_knot_in_y(q, k.in_y);
        set_knot_out_x(q, k.out_x);
        set_knot_out_y(q, k.out_y);
        if (first == NULL_REF)
            first = q;
        else
            set_knot_next(last, q);
        last = q;
    }
    // The ring is always closed, last back to first. An open path differs from a cycle only by the
    // SIDE_END marks on its first in side and last out side.
    set_knot_next(last, first);
    if (!cyclic) {
        set_in_kind(first, SIDE_END);
        set_out_kind(last, SIDE_END);
    }
    return first;
}

// The unit square, counterclockwise from the origin; the side from (0,1) back to the
// origin has its control points at heights 0.75 and 0.25.
NodeRef unit_square() {
    const Fixed16 U = UNITY, Q = UNITY / 4;
    // Knot coordinates are followed by in and out controls, with each control set a quarter of the
    // way along its side.
    return make_path({{0, 0, 0, Q, Q, 0},
                      {U, 0, 3 * Q, 0, U, Q},
                      {U, U, U, 3 * Q, 3 * Q, U},
                      {0, U, Q, U, 0, 3 * Q}},
                     true);
}

// A straight segment from (0,0) to (3,0) with its controls at 1 and 2.
NodeRef segment() {
    return make_path({{0, 0, 0, 0, UNITY, 0}, {3 * UNITY, 0, 2 * UNITY, 0, 0, 0}}, false);
}

TEST_F(OperationsTest, PathTimesAreNormalized) {
    NodeRef sq = unit_square();
    NodeRef seg = segment();
    struct Case {
        bool cyclic;
        Fixed16 t, result;
    };
    // On the four-sided cycle times wrap modulo 4: -0.5 gives 3.5, -4 gives 0, one step below 0
    // gives 4 minus one step, and 9 gives 1, yet 4 itself stays 4. On the one-sided segment times
    // clamp to 0 through 1.
    const Case cases[] = {
        {true, -UNITY / 2, 7 * UNITY / 2},  // -0.5 on a cycle of length 4 is 3.5
        {true, -4 * UNITY, 0},
        {true, -1, 4 * UNITY - 1},
        {true, 9 * UNITY, UNITY},
        {true, 4 * UNITY, 4 * UNITY},
        {false, -UNITY, 0},
        {false, 5 * UNITY, UNITY},
        {false, UNITY / 3, UNITY / 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalize_path_time(c.cyclic ? sq : seg, c.t), c.result) << c.t;
    // A path of a single knot has length 0, so every time becomes 0.
    NodeRef dot = make_path({{UNITY, UNITY, UNITY, UNITY, UNITY, UNITY}}, false);
    EXPECT_EQ(normalize_path_time(dot, 5 * UNITY), 0);
    // Paths built here are released by hand, since none of them passed through the accumulator.
    release_path(sq);
    release_path(seg);
    release_path(dot);
    expect_store_at_start("after the paths");
}

TEST_F(OperationsTest, ReversedPaths) {
    acc_type = VT_PATH;
    acc_value = segment();
    // Reversing the segment swaps each knot's controls: the knot at 3 comes first, with an end on
    // its in side and its old in control at 2 as its out control.
    apply_unary(OP_REVERSE_PATH);
    ASSERT_EQ(acc_type, VT_PATH);
    NodeRef r = static_cast<NodeRef>(acc_value);
    EXPECT_EQ(knot_x(r), 3 * UNITY);
    EXPECT_EQ(in_kind(r), SIDE_END);
    EXPECT_EQ(knot_out_x(r), 2 * UNITY);
    NodeRef s = knot_next(r);
    EXPECT_EQ(knot_x(s), 0);
    EXPECT_EQ(knot_in_x(s), UNITY);
    EXPECT_EQ(out_kind(s), SIDE_END);
    // The two knots still form a ring of two.
    EXPECT_EQ(knot_next(s), r);
    release_path(r);
    acc_value = unit_square();
    apply_unary(OP_REVERSE_PATH);
    r = static_cast<NodeRef>(acc_value);
    // The square is reversed in place of direction: it still starts at the origin, but it now goes
    // next to (0,1).
    EXPECT_EQ(knot_x(r), 0);  // a cycle keeps its start
    EXPECT_EQ(knot_y(knot_next(r)), UNITY);
    release_path(r);
    // The path was given back by release_path, so the accumulator is marked void to stop it naming
    // freed knots.
    acc_type = VT_VOID;
    EXPECT_EQ(error_count, 0);
    expect_store_at_start("after the reversals");
}

// These release path values through the accumulator, which the value code does not do
// yet; they are switched on when it does.
TEST_F(OperationsTest, PointsOfPaths) {
    struct Case {
        uint8_t op;
        Fixed16 t, x, y;
    };
    // -0.5 wraps to 3.5, the middle of the side from (0,1) to (0,0) with controls 0.75 and 0.25.
    // Its point has y = (1+3*0.75+3*0.25+0)/8 = 0.5. Splitting there gives a precontrol of 0.6875
    // = 11/16 and a postcontrol of 0.3125 = 5/16. 5 wraps to 1, whose out control is (1,0.25).
    const Case cases[] = {
        {OP_POINT, -UNITY / 2, 0, UNITY / 2},
        {OP_POINT, 7 * UNITY / 2, 0, UNITY / 2},
        {OP_PRECONTROL, 7 * UNITY / 2, 0, 11 * UNITY / 16},
        {OP_POSTCONTROL, 7 * UNITY / 2, 0, 5 * UNITY / 16},
        {OP_POINT, UNITY, UNITY, 0},
        {OP_PRECONTROL, 0, 0, UNITY / 4},
        {OP_POSTCONTROL, 5 * UNITY, UNITY, UNITY / 4},
    };
    for (const Case& c : cases) {
        NodeRef p = stash_known(c.t);
        acc_type = VT_PATH;
        acc_value = unit_square();
        apply_binary(p, c.op);
        ASSERT_EQ(acc_type, VT_PAIR);
        EXPECT_EQ(part(0), c.x) << int(c.op) << " at " << c.t;
        EXPECT_EQ(part(2), c.y) << int(c.op) << " at " << c.t;
        drop_acc(0);
    }
    // The ends of a path that is not a cycle have no outer control points.
    const Case ends[] = {
        {OP_PRECONTROL, 0, 0, 0},
        {OP_POSTCONTROL, 0, UNITY, 0},
        {OP_POSTCONTROL, 7 * UNITY, 3 * UNITY, 0},
        {OP_POINT, -UNITY, 0, 0},
        {OP_POINT, UNITY / 2, 3 * UNITY / 2, 0},
    };
    for (const Case& c : ends) {
        NodeRef p = stash_known(c.t);
        acc_type = VT_PATH;
        acc_value = segment();
        apply_binary(p, c.op);
        EXPECT_EQ(part(0), c.x) << int(c.op) << " at " << c.t;
        EXPECT_EQ(part(2), c.y) << int(c.op) << " at " << c.t;
        drop_acc(0);
    }
    EXPECT_EQ(error_count, 0);
    expect_store_at_start("after the points");
}

TEST_F(OperationsTest, LengthsAndCyclesOfPaths) {
    acc_type = VT_PATH;
    acc_value = unit_square();
    apply_unary(OP_LENGTH);
    // A path's length counts its segments: four for the square, one for the segment.
    EXPECT_EQ(acc_value, 4 * UNITY);
    acc_type = VT_PATH;
    acc_value = segment();
    apply_unary(OP_LENGTH);
    EXPECT_EQ(acc_value, UNITY);
    acc_type = VT_PATH;
    acc_value = unit_square();
    apply_unary(OP_IS_CYCLE);
    EXPECT_TRUE(acc_truth());
    acc_type = VT_PATH;
    acc_value = segment();
    apply_unary(OP_IS_CYCLE);
    EXPECT_FALSE(acc_truth());
    acc_type = VT_PATH;
    acc_value = segment();
    apply_unary(OP_TURNING);
    // The turning number of the open straight segment is 0.
    EXPECT_EQ(acc_value, 0);
    set_pair(UNITY, UNITY);
    // Asking whether a pair is a cycle gives false, with no error.
    apply_unary(OP_IS_CYCLE);
    EXPECT_FALSE(acc_truth());
    EXPECT_EQ(error_count, 0);
    expect_store_at_start("after the lengths");
}

TEST_F(OperationsTest, Tracing) {
    const std::string root = op_name(OP_SQRT), plus = op_name(OP_ADD), yes = op_name(OP_TRUE);
    // Above 2 each operation is traced in braces: unary as name(operand), binary as
    // (left)name(right), nullary as the name alone.
    iq_value[IQ_TRACE_COMMANDS] = 3 * UNITY;
    set_known(4 * UNITY);
    apply_unary(OP_SQRT);
    EXPECT_EQ(take_output(), "{" + root + "(4)}\n");
    NodeRef p = stash_known(3 * UNITY);
    set_known(4 * UNITY);
    apply_binary(p, OP_ADD);
    EXPECT_EQ(take_output(), "{(3)" + plus + "(4)}\n");
    apply_nullary(OP_TRUE);
    EXPECT_EQ(take_output(), "{" + yes + "}\n");
    iq_value[IQ_TRACE_COMMANDS] = 2 * UNITY;  // not above 2: quiet
    apply_nullary(OP_FALSE);
    EXPECT_EQ(take_output(), "");
    // The quiet operation still produces its value.
    EXPECT_FALSE(acc_truth());
}

TEST_F(OperationsTest, NullaryValues) {
    apply_nullary(OP_TRUE);
    EXPECT_TRUE(acc_truth());
    apply_nullary(OP_FALSE);
    EXPECT_FALSE(acc_truth());
    job_stem = str("myjob");
    // The job name is taken from job_stem.
    apply_nullary(OP_JOB_NAME);
    EXPECT_EQ(acc_text(), "myjob");
    drop_acc(0);
    in = "a typed line\n";
    // A line is read from in without its newline.
    apply_nullary(OP_READ_LINE);
    EXPECT_EQ(acc_text(), "a typed line");
    drop_acc(0);
    // No input level is left open by the read.
    EXPECT_EQ(level_count, 0);
    store_marks();
    apply_nullary(OP_UNIT_CIRCLE_PEN);
    // The pen comes back as a single knot linked to itself, with free sides, in control (1,0) and
    // out control (0,1).
    ASSERT_EQ(acc_type, VT_PEN_PENDING);
    NodeRef k = static_cast<NodeRef>(acc_value);
    EXPECT_EQ(knot_next(k), k);
    EXPECT_EQ(in_kind(k), SIDE_FREE);
    EXPECT_EQ(out_kind(k), SIDE_FREE);
    EXPECT_EQ(knot_in_x(k), UNITY);
    EXPECT_EQ(knot_in_y(k), 0);
    EXPECT_EQ(knot_out_x(k), 0);
    EXPECT_EQ(knot_out_y(k), UNITY);
    // The pending pen's knot is given back by hand, and the accumulator is marked void so it no
    // longer names it.
    give_node(k, KNOT_SIZE);
    acc_type = VT_VOID;
    expect_store_at_start("after the pen");
    EXPECT_EQ(error_count, 0);
}


TEST_F(OperationsTest, PicturesAddSubtractNegateAndWeigh) {
    store_marks();
    // One pixel of weight 1: the unit square at the origin, drawn into a fresh picture.
    apply_nullary(OP_EMPTY_PICTURE);
    ASSERT_EQ(acc_type, VT_PICTURE);
    // Drawing goes into current_picture, so the new picture is made current for the two edges and
    // the previous one is restored afterwards.
    NodeRef saved = current_picture;
    current_picture = static_cast<NodeRef>(acc_value);
    current_weight = 1;
    // An edge up the line x=0 and an edge down the line x=1 bound the unit square.
    add_line_edges(0, 0, 0, FIXED_ONE);
    add_line_edges(FIXED_ONE, FIXED_ONE, FIXED_ONE, 0);
    current_picture = saved;
    NodeRef left = stash_value();
    // The weight is taken of a copy, so left is still available for the sum that follows.
    copy_value_to_acc(left);
    apply_unary(OP_PICTURE_WEIGHT);
    ASSERT_EQ(acc_type, VT_KNOWN_NUMERIC);
    const Fixed16 w = acc_value;  // the sign depends on the sense of the two edges
    EXPECT_EQ(w < 0 ? -w : w, FIXED_ONE);
    copy_value_to_acc(left);
    // The copy in the accumulator is added to left, which doubles the weight to 2w.
    apply_binary(left, OP_ADD);  // left is released by the operation
    ASSERT_EQ(acc_type, VT_PICTURE);
    NodeRef two = stash_value();
    apply_nullary(OP_EMPTY_PICTURE);
    // Subtracting an empty picture leaves the weight at 2w.
    apply_binary(two, OP_SUB);  // two - empty
    NodeRef sum = stash_value();
    copy_value_to_acc(sum);
    apply_unary(OP_PICTURE_WEIGHT);
    EXPECT_EQ(acc_type, VT_KNOWN_NUMERIC);
    EXPECT_EQ(acc_value, 2 * w);
    copy_value_to_acc(sum);
    // Negating a picture negates its weight, giving -2w.
    apply_unary(OP_SUB);  // negation
    apply_unary(OP_PICTURE_WEIGHT);
    EXPECT_EQ(acc_value, -2 * w);
    // sum was never handed to the accumulator, so its picture and node are released by hand before
    // the word counts are compared with the marks.
    free_value(sum);
    give_node(sum, VALUE_NODE_SIZE);
    EXPECT_EQ(words_in_low_use, low_start);
    EXPECT_EQ(words_in_high_use, high_start);
}

}  // namespace
}  // namespace ql::test
