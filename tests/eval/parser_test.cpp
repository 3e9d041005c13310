// The expression parser: source snippets parsed into the accumulator, the errors and
// substitute values of faulty ones, variable names, macros called from names, and paths.
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/arith.h"
#include "core/errors.h"
#include "eval/deps.h"
#include "eval/internals.h"
#include "eval/parser.h"
#include "eval/savestack.h"
#include "eval/statements.h"
#include "eval/values.h"
#include "eval/variables.h"
#include "frontend/commands.h"
#include "frontend/expander.h"
#include "frontend/macros.h"
#include "frontend/primitives.h"
#include "frontend/tokenlists.h"
#include "geometry/paths.h"
#include "tests/support/fixture.h"
#include "tests/support/source_input.h"

namespace ql::test {
namespace {

constexpr Fixed16 UNITY = 65536;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class ParserTest : public Fixture {
   protected:
    int32_t low_at_start = 0, high_at_start = 0;
    std::vector<std::string> used_names;

    void SetUp() override {
        Fixture::SetUp();
        prepare_expansion();
        save_stack_top = NULL_REF;
        var_stop_cmd = 0;
        low_at_start = words_in_low_use;
        high_at_start = words_in_high_use;
        out.clear();
    }

    // Puts `text` on a line level of its own above the terminal level.
    void feed(const std::string& text) {
        init_input_stack();
        feed_source(text);
    }

    SymbolId symbol(const std::string& name) {
        return symbol_at(505 - 64, name);  // above every line the tests feed
    }

    // Parses `text` as one expression, with the given stop command; the expression
    // must end at the semicolon added after it.
    void parse(const std::string& text, uint8_t stop = 0) {
        feed(text + " ;");
        next_expanded_token();
        var_stop_cmd = stop;
        parse_expression();
        EXPECT_EQ(tok_cmd, CMD_SEMI) << text;
        // The semicolon may have come from a token list put back meanwhile.
        pop_exhausted_token_lists();
        EXPECT_TRUE(at_line_level()) << text;
    }

    // The accumulator as the value printer shows it.
    std::string acc_text() {
        flush_output();
        std::string before = out;
        out.clear();
        put_value(NULL_REF, 1);
        std::string v = take_output();
        out = before;
        return v;
    }

    std::string value_of(const std::string& text) {
        parse(text);
        std::string v = acc_text();
        drop_acc(0);
        return v;
    }

    Fixed16 known_value_of(const std::string& text) {
        parse(text);
        EXPECT_EQ(acc_type, VT_KNOWN_NUMERIC) << text;
        Fixed16 v = acc_value;
        drop_acc(0);
        return v;
    }

    // Names whose variables (or macros) the test made; cleared at the end.
    void forget_afterwards(const std::string& name) { used_names.push_back(name); }

    void expect_store_back_to_start() {
        pop_exhausted_token_lists();
        for (const std::string& n : used_names) clear_symbol(symbol(n), false);
        used_names.clear();
        EXPECT_EQ(words_in_low_use, low_at_start);
        EXPECT_EQ(words_in_high_use, high_at_start);
    }

    // Runs one statement of `text` (a declaration or an equation).
    void run(const std::string& text) {
        feed(text);
        exec_statement();
        EXPECT_EQ(tok_cmd, CMD_SEMI) << text;
    }

    // Reads up to the semicolon that ends the fed line, so that no input level holding
    // nodes is left.
    void read_rest_of_line() {
        for (int guard = 0; guard < 50 && tok_cmd != CMD_SEMI; ++guard) next_expanded_token();
        EXPECT_EQ(tok_cmd, CMD_SEMI);
        pop_exhausted_token_lists();
        EXPECT_TRUE(at_line_level());
    }

    // Gives back the path in the accumulator.
    void drop_path() {
        ASSERT_EQ(acc_type, VT_PATH);
        release_path(static_cast<NodeRef>(acc_value));
        acc_type = VT_VOID;
    }

    int knot_count(NodeRef p) {
        int n = 1;
        for (NodeRef q = knot_next(p); q != p && n < 100; q = knot_next(q)) ++n;
        return n;
    }
};

TEST_F(ParserTest, NumbersAndFractions) {
    struct Case {
        const char* text;
        Fixed16 value;
    } cases[] = {
        {"3", 3 * UNITY},         {"4/2", 2 * UNITY},       {"1/3", 21845},  // the rounded quotient
        {"-7/2", -7 * UNITY / 2}, {"2 + 3", 5 * UNITY},     {"2 * 3 + 1", 7 * UNITY},
        {"1 + 2 * 3", 7 * UNITY}, {"7 - 2 - 1", 4 * UNITY}, {"(1 + 2) * 3", 9 * UNITY},
        {"8 / 2 / 2", 2 * UNITY},
    };
    for (const Case& c : cases) EXPECT_EQ(known_value_of(c.text), c.value) << c.text;
    EXPECT_EQ(error_count, 0);
    EXPECT_EQ(out, "");
    expect_store_back_to_start();
}

TEST_F(ParserTest, DivisionByZeroInAFractionKeepsTheNumerator) {
    EXPECT_EQ(known_value_of("3/0"), 3 * UNITY);
    EXPECT_EQ(error_count, 1);
    EXPECT_TRUE(contains(out, "! Division by zero in a fraction")) << out;
    expect_store_back_to_start();
}

TEST_F(ParserTest, SlashBeforeANonNumberIsADivision) {
    // "6 / (3)": the slash is not part of a fraction, so it divides the primary.
    EXPECT_EQ(known_value_of("6/(3)"), 2 * UNITY);
    EXPECT_EQ(error_count, 0);
    expect_store_back_to_start();
}

TEST_F(ParserTest, ExactFractionBeforeAPrimary) {
    // 1/3 before a numeric or pair primary multiplies by the exact fraction; 4/3 (whose
    // numerator is not smaller) multiplies by the rounded quotient 1.33333.
    EXPECT_EQ(known_value_of("1/3(3)"), UNITY);
    // Two numbers in a row do not multiply: the expression ends before the second.
    feed("1/3 3 ;");
    next_expanded_token();
    parse_expression();
    EXPECT_EQ(acc_value, 21845);
    EXPECT_EQ(tok_cmd, CMD_NUMBER_LIT);
    EXPECT_EQ(value_of("1/3(3, 6)"), "(1,2)");
    EXPECT_EQ(known_value_of("4/3(3)"), 262143);  // 87381 * 3
    EXPECT_EQ(value_of("4/3(3, 6)"), "(3.99998,7.99997)");
    EXPECT_EQ(known_value_of("2(3)"), 6 * UNITY);
    EXPECT_EQ(error_count, 0);
    expect_store_back_to_start();
}

TEST_F(ParserTest, ExactFractionOfAnUnknown) {
    forget_afterwards("x");
    EXPECT_EQ(value_of("1/3x"), "0.33333x");
    EXPECT_EQ(value_of("2x + 1"), "2x+1");
    expect_store_back_to_start();
}

TEST_F(ParserTest, Mediation) {
    struct Case {
        const char* text;
        const char* value;
    } cases[] = {
        {"0.5[2, 4]", "3"}, {"1/4[(0, 0), (4, 8)]", "(1,2)"}, {"2[1, 2]", "3"},
        {"0[5, 7]", "5"},   {"(1 + 1)[0, 10]", "20"},
    };
    for (const Case& c : cases) EXPECT_EQ(value_of(c.text), c.value) << c.text;
    EXPECT_EQ(error_count, 0);
    expect_store_back_to_start();
}

TEST_F(ParserTest, MediationOfUnknownsStaysLinear) {
    forget_afterwards("a");
    forget_afterwards("b");
    EXPECT_EQ(value_of("0.25[a, b]"), "0.25b+0.75a");
    expect_store_back_to_start();
}

TEST_F(ParserTest, BracketWithoutCommaIsGivenBack) {
    feed("2[3] ;");
    next_expanded_token();
    parse_expression();
    // The value stops before the bracket, which comes back as the current token, and
    // what was read after it follows as a capsule.
    EXPECT_EQ(acc_type, VT_KNOWN_NUMERIC);
    EXPECT_EQ(acc_value, 2 * UNITY);
    EXPECT_EQ(tok_cmd, CMD_OPEN_BRACKET);
    EXPECT_EQ(tok_sym, SYM_LBRACKET_COPY);
    next_expanded_token();
    ASSERT_EQ(tok_cmd, CMD_CAPSULE);
    EXPECT_EQ(value_type(static_cast<NodeRef>(tok_mod)), VT_KNOWN_NUMERIC);
    EXPECT_EQ(value_field(static_cast<NodeRef>(tok_mod)), 3 * UNITY);
    next_expanded_token();
    EXPECT_EQ(tok_cmd, CMD_CLOSE_BRACKET);
    next_expanded_token();
    EXPECT_EQ(tok_cmd, CMD_SEMI);
    EXPECT_EQ(error_count, 0);
    expect_store_back_to_start();
}

TEST_F(ParserTest, BracketAfterAVariableNameIsASubscript) {
    forget_afterwards("x");
    run("vector x[]; ");
    run("x[2] = (1, 2);");
    // x[1 + 1] names x2; the mediation form still works after the name.
    EXPECT_EQ(value_of("x[1 + 1]"), "(1,2)");
    EXPECT_EQ(value_of("x2"), "(1,2)");
    EXPECT_EQ(value_of("0.5[x2, (3, 4)]"), "(2,3)");
    EXPECT_EQ(error_count, 0);
    expect_store_back_to_start();
}

TEST_F(ParserTest, Pairs) {
    EXPECT_EQ(value_of("(1, 2)"), "(1,2)");
    EXPECT_EQ(value_of("(1 + 1, 2 * 3)"), "(2,6)");
    EXPECT_EQ(value_of("(1, 2) + (3, 4)"), "(4,6)");
    forget_afterwards("a");
    EXPECT_EQ(value_of("(a, 2a + 1)"), "(a,2a+1)");
    EXPECT_EQ(error_count, 0);
    expect_store_back_to_start();
}

TEST_F(ParserTest, PairWithNonNumericYPart) {
    EXPECT_EQ(value_of("(1, \"text\")"), "(1,0)");
    EXPECT_EQ(error_count, 1);
    EXPECT_TRUE(contains(out, "y part must be a number")) << out;
    expect_store_back_to_start();
}

TEST_F(ParserTest, EqualsSignEndsAStatementsExpressionButNotABracketedOne) {
    // A statement's expression stops at the equals sign, which the statement handles.
    feed("1 = 2 ;");
    next_expanded_token();
    var_stop_cmd = CMD_ASSIGN;
    parse_expression();
    EXPECT_EQ(tok_cmd, CMD_EQUAL_SIGN);
    EXPECT_EQ(acc_type, VT_KNOWN_NUMERIC);
    EXPECT_EQ(acc_value, UNITY);
    // Inside parentheses it is a comparison.
    parse("(1 = 2)", CMD_ASSIGN);
    EXPECT_EQ(acc_type, VT_BOOLEAN);
    EXPECT_EQ(acc_value, FALSE_CODE);
    parse("(2 = 2)", CMD_ASSIGN);
    EXPECT_EQ(acc_value, TRUE_CODE);
    // Without the statement's request it is a comparison too.
    parse("1 < 2 = yes");
    EXPECT_EQ(acc_type, VT_BOOLEAN);
    EXPECT_EQ(acc_value, TRUE_CODE);
    EXPECT_EQ(error_count, 0);
    expect_store_back_to_start();
}

TEST_F(ParserTest, BadStartGivesZero) {
    struct Case {
        const char* text;
        const char* message;
        Fixed16 value;
        uint16_t next_cmd;  // the current token afterwards
    } cases[] = {
        {"; ;", "The token ';' cannot begin an expression", 0, CMD_SEMI},
        // The right operand of "+" is a secondary.
        {"1 + ; ;", "The token ';' cannot begin a secondary", UNITY, CMD_SEMI},
        // The bad token is kept and read again after the inserted 0.
        {"2 * ] ;", "The token ']' cannot begin a primary", 0, CMD_CLOSE_BRACKET},
    };
    int errors = 0;
    for (const Case& c : cases) {
        out.clear();
        feed(c.text);
        next_expanded_token();
        parse_expression();
        EXPECT_EQ(++errors, error_count) << c.text;
        EXPECT_TRUE(contains(out, c.message)) << c.text << out;
        EXPECT_EQ(acc_type, VT_KNOWN_NUMERIC) << c.text;
        EXPECT_EQ(acc_value, c.value) << c.text;
        EXPECT_EQ(tok_cmd, c.next_cmd) << c.text;
        read_rest_of_line();
    }
    expect_store_back_to_start();
}

TEST_F(ParserTest, BadStartValueIsZeroAndTokenIsKept) {
    feed("1 + ] ;");
    next_expanded_token();
    parse_expression();
    EXPECT_EQ(acc_type, VT_KNOWN_NUMERIC);
    EXPECT_EQ(acc_value, UNITY);
    EXPECT_TRUE(contains(out, "The token ']' cannot begin a secondary")) << out;
    EXPECT_EQ(tok_cmd, CMD_CLOSE_BRACKET);
    next_expanded_token();
    EXPECT_EQ(tok_cmd, CMD_SEMI);
    expect_store_back_to_start();
}

TEST_F(ParserTest, VariablesAndNames) {
    forget_afterwards("x");
    forget_afterwards("y");
    run("x = 3;");
    EXPECT_EQ(value_of("x"), "3");
    // A fresh numeric variable gives an unknown that depends on itself.
    EXPECT_EQ(value_of("y"), "y");
    EXPECT_EQ(value_of("2y - x"), "2y-3");
    // With the statement's stop command a name before ":=" is returned as its tokens.
    feed("x.y[3] := 1 ;");
    next_expanded_token();
    var_stop_cmd = CMD_ASSIGN;
    parse_expression();
    EXPECT_EQ(tok_cmd, CMD_ASSIGN);
    ASSERT_EQ(acc_type, VT_TOKENS);
    put_token_list(static_cast<NodeRef>(acc_value), NULL_REF, 100, 0);
    EXPECT_EQ(take_output(), "x.y3");
    free_token_list(static_cast<NodeRef>(acc_value));
    acc_type = VT_VOID;
    read_rest_of_line();
    EXPECT_EQ(error_count, 0);
    expect_store_back_to_start();
}

TEST_F(ParserTest, InternalQuantities) {
    iq_value[IQ_CHAR_WD] = 5 * UNITY;
    parse("glyph_width + 1");
    EXPECT_EQ(acc_value, 6 * UNITY);
    // Before ":=" in a statement, the internal is named by a one-token list.
    feed("glyph_width := 2 ;");
    next_expanded_token();
    var_stop_cmd = CMD_ASSIGN;
    parse_expression();
    EXPECT_EQ(tok_cmd, CMD_ASSIGN);
    ASSERT_EQ(acc_type, VT_TOKENS);
    NodeRef p = static_cast<NodeRef>(acc_value);
    EXPECT_EQ(token_info(p), INTERNAL_REF_BASE + IQ_CHAR_WD);
    EXPECT_EQ(node_link(p), NULL_REF);
    free_token_list(p);
    acc_type = VT_VOID;
    // Followed by anything else it is its value.
    feed("glyph_width = 2 ;");
    next_expanded_token();
    var_stop_cmd = CMD_ASSIGN;
    parse_expression();
    EXPECT_EQ(tok_cmd, CMD_EQUAL_SIGN);
    EXPECT_EQ(acc_value, 5 * UNITY);
    read_rest_of_line();
    expect_store_back_to_start();
}

TEST_F(ParserTest, SuffixToString) {
    parse("spell a.b1[2+1]c");
    ASSERT_EQ(acc_type, VT_STRING);
    put_string(acc_value);
    // The name as the token-list printer shows it: a dot between two names, a space
    // between two numbers.
    EXPECT_EQ(take_output(), "a.b1 3c");
    drop_acc(0);
    expect_store_back_to_start();
}

TEST_F(ParserTest, Groups) {
    forget_afterwards("x");
    EXPECT_EQ(known_value_of("block x = 2; x + 1 end_block"), 3 * UNITY);
    EXPECT_EQ(known_value_of("3 + block 4 end_block * 2"), 11 * UNITY);
    // A block whose last statement gives nothing is void.
    parse("block x = 2; end_block");
    EXPECT_EQ(acc_type, VT_VOID);
    EXPECT_EQ(error_count, 0);
    expect_store_back_to_start();
}

TEST_F(ParserTest, UnendedGroupNamesItsLine) {
    feed("block 5 finish ;");
    line_no = 17;
    next_expanded_token();
    parse_expression();
    EXPECT_EQ(error_count, 1);
    EXPECT_TRUE(contains(out, "The block begun on line 17 was never ended")) << out;
    EXPECT_EQ(acc_type, VT_KNOWN_NUMERIC);
    EXPECT_EQ(acc_value, 5 * UNITY);
    // The token that stopped the block is read again.
    EXPECT_EQ(tok_cmd, CMD_STOP_RUN);
    next_expanded_token();
    EXPECT_EQ(tok_cmd, CMD_SEMI);
    EXPECT_EQ(save_stack_top, NULL_REF);
    drop_acc(0);
    expect_store_back_to_start();
}

TEST_F(ParserTest, OperationsWithOfWord) {
    EXPECT_EQ(value_of("slice (1, 3) in \"abcd\""), "\"bc\"");
    // A missing of-word is reported and assumed.
    EXPECT_EQ(value_of("slice (0, 2) \"abcd\""), "\"ab\"");
    EXPECT_EQ(error_count, 1);
    EXPECT_TRUE(contains(out, "Missing 'in' has been inserted for slice")) << out;
    expect_store_back_to_start();
}

TEST_F(ParserTest, UnaryAndNullaryOperations) {
    EXPECT_EQ(value_of("-(1, 2)"), "(-1,-2)");
    EXPECT_EQ(value_of("- - 3"), "3");
    EXPECT_EQ(value_of("size \"abc\""), "3");
    EXPECT_EQ(value_of("negate yes"), "no");
    EXPECT_EQ(value_of("number 3"), "yes");
    EXPECT_EQ(value_of("vector 3"), "no");
    EXPECT_EQ(value_of("x_of (3, 4) + 1"), "4");
    EXPECT_EQ(error_count, 0);
    expect_store_back_to_start();
}

TEST_F(ParserTest, ParseBoolean) {
    feed("1 < 2 ;");
    parse_boolean();
    EXPECT_EQ(acc_type, VT_BOOLEAN);
    EXPECT_EQ(acc_value, TRUE_CODE);
    feed("3 ;");
    parse_boolean();
    EXPECT_EQ(acc_type, VT_BOOLEAN);
    EXPECT_EQ(acc_value, FALSE_CODE);
    EXPECT_EQ(error_count, 1);
    EXPECT_TRUE(contains(out, "This condition is not yes or no")) << out;
    expect_store_back_to_start();
}

TEST_F(ParserTest, ParseSuffix) {
    feed("a1[2 + 3]b ;");
    next_expanded_token();
    parse_suffix();
    ASSERT_EQ(acc_type, VT_TOKENS);
    NodeRef p = static_cast<NodeRef>(acc_value);
    put_token_list(p, NULL_REF, 100, 0);
    EXPECT_EQ(take_output(), "a1 5b");
    free_token_list(p);
    EXPECT_EQ(tok_cmd, CMD_SEMI);
    expect_store_back_to_start();
}

TEST_F(ParserTest, ImproperSubscript) {
    forget_afterwards("x");
    forget_afterwards("u");
    feed("x[u] ;");
    next_expanded_token();
    var_stop_cmd = CMD_SEMI;  // return the name
    parse_expression();
    ASSERT_EQ(acc_type, VT_TOKENS);
    NodeRef p = static_cast<NodeRef>(acc_value);
    EXPECT_EQ(token_info(p), symbol("x"));
    NodeRef s = node_link(p);
    ASSERT_NE(s, NULL_REF);
    EXPECT_EQ(value_type(s), VT_KNOWN_NUMERIC);
    EXPECT_EQ(value_field(s), 0);
    free_token_list(p);
    acc_type = VT_VOID;
    EXPECT_EQ(error_count, 1);
    EXPECT_TRUE(contains(out, "A subscript must be a known number")) << out;
    expect_store_back_to_start();
}

TEST_F(ParserTest, StashIntoPartTakesOverTheList) {
    forget_afterwards("a");
    parse("2a + 1");
    ASSERT_EQ(acc_type, VT_LINEAR_DEP);
    NodeRef pair = take_node(VALUE_NODE_SIZE);
    set_name_kind(pair, NK_CAPSULE);
    set_value_type(pair, VT_PAIR);
    new_parts(pair);
    NodeRef x = value_node(pair);
    stash_into_part(x);
    EXPECT_EQ(acc_type, VT_VOID);
    EXPECT_EQ(value_type(x), VT_LINEAR_DEP);
    // The dependent ring now runs through the part.
    EXPECT_EQ(node_link(dep_prev(x)), x);
    acc_value = 7 * UNITY;
    acc_type = VT_KNOWN_NUMERIC;
    stash_into_part(static_cast<NodeRef>(x + 2));
    acc_type = VT_PAIR;
    acc_value = pair;
    EXPECT_EQ(acc_text(), "(2a+1,7)");
    drop_acc(0);
    expect_store_back_to_start();
}

TEST_F(ParserTest, RequireKnownPair) {
    parse("(3, -4)");
    require_known_pair();
    EXPECT_EQ(pair_x, 3 * UNITY);
    EXPECT_EQ(pair_y, -4 * UNITY);
    EXPECT_EQ(acc_type, VT_KNOWN_NUMERIC);
    EXPECT_EQ(error_count, 0);
    forget_afterwards("a");
    parse("(1, a)");
    require_known_pair();
    EXPECT_EQ(pair_x, UNITY);
    EXPECT_EQ(pair_y, 0);
    EXPECT_EQ(error_count, 1);
    EXPECT_TRUE(contains(out, "The y coordinate is not known")) << out;
    parse("5");
    require_known_pair();
    EXPECT_EQ(pair_x, 0);
    EXPECT_EQ(pair_y, 0);
    EXPECT_EQ(error_count, 2);
    EXPECT_TRUE(contains(out, "This is not a known vector")) << out;
    expect_store_back_to_start();
}

TEST_F(ParserTest, Directions) {
    struct Case {
        const char* text;
        uint8_t kind;
        int32_t value;
    } cases[] = {
        {"{(1, 0)} ;", SIDE_DIRECTION, 0},          {"{0, 1} ;", SIDE_DIRECTION, ANGLE_90},
        {"{(-1, 0)} ;", SIDE_DIRECTION, ANGLE_180}, {"{(0, 0)} ;", SIDE_FREE, 0},
        {"{bend 2} ;", SIDE_CURL, 2 * UNITY},
    };
    for (const Case& c : cases) {
        feed(c.text);
        next_expanded_token();
        EXPECT_EQ(parse_direction(), c.kind) << c.text;
        if (c.kind != SIDE_FREE) {
            EXPECT_EQ(acc_value, c.value) << c.text;
        }
        EXPECT_EQ(tok_cmd, CMD_SEMI) << c.text;
    }
    EXPECT_EQ(error_count, 0);
    // A negative curl is 1; a missing brace is inserted.
    feed("{bend -1 ;");
    next_expanded_token();
    EXPECT_EQ(parse_direction(), SIDE_CURL);
    EXPECT_EQ(acc_value, UNITY);
    EXPECT_EQ(error_count, 2);
    EXPECT_TRUE(contains(out, "A bend must be a known number")) << out;
    EXPECT_TRUE(contains(out, "Missing '}' has been inserted")) << out;
    EXPECT_EQ(tok_cmd, CMD_SEMI);
    expect_store_back_to_start();
}

TEST_F(ParserTest, StraightPathAndExplicitControls) {
    parse("(0, 0) join handles (1, 1) and_also (2, 2) join (3, 0)");
    ASSERT_EQ(acc_type, VT_PATH);
    NodeRef p = static_cast<NodeRef>(acc_value);
    ASSERT_EQ(knot_count(p), 2);
    NodeRef q = knot_next(p);
    EXPECT_EQ(in_kind(p), SIDE_END);
    EXPECT_EQ(out_kind(p), SIDE_CONTROLS);
    EXPECT_EQ(knot_out_x(p), UNITY);
    EXPECT_EQ(knot_out_y(p), UNITY);
    EXPECT_EQ(in_kind(q), SIDE_CONTROLS);
    EXPECT_EQ(knot_in_x(q), 2 * UNITY);
    EXPECT_EQ(knot_in_y(q), 2 * UNITY);
    EXPECT_EQ(out_kind(q), SIDE_END);
    EXPECT_EQ(knot_x(q), 3 * UNITY);
    EXPECT_EQ(knot_y(q), 0);
    drop_path();
    // One control point serves both sides.
    parse("(0, 0) join handles (1, 2) join (3, 0)");
    p = static_cast<NodeRef>(acc_value);
    q = knot_next(p);
    EXPECT_EQ(knot_out_x(p), UNITY);
    EXPECT_EQ(knot_in_x(q), UNITY);
    EXPECT_EQ(knot_in_y(q), 2 * UNITY);
    drop_path();
    EXPECT_EQ(error_count, 0);
    expect_store_back_to_start();
}

TEST_F(ParserTest, ImproperTensionIsOne) {
    parse("(0, 0) join (1, 2) join (3, 0)");
    NodeRef good = static_cast<NodeRef>(acc_value);
    acc_type = VT_VOID;
    parse("(0, 0) join taut 0.5 join (1, 2) join (3, 0)");
    NodeRef bad = static_cast<NodeRef>(acc_value);
    EXPECT_EQ(error_count, 1);
    EXPECT_TRUE(contains(out, "A tension must be a known number of at least 0.75")) << out;
    for (NodeRef g = good, b = bad;; g = knot_next(g), b = knot_next(b)) {
        for (int w = 1; w < KNOT_SIZE; ++w) EXPECT_EQ(knot_field(g, w), knot_field(b, w));
        if (knot_next(g) == good) break;
    }
    drop_path();
    release_path(good);
    expect_store_back_to_start();
}

TEST_F(ParserTest, TensionsAsTheKnotsReceiveThem) {
    // The trace of the path before its control points are chosen shows the tensions the
    // parser stored: an at-least tension is negative and shown with the at-least word.
    iq_value[IQ_TRACE_CHOICES] = UNITY;
    parse("(0, 0) join taut minimum 2 and_also 3 join (3, 0)");
    iq_value[IQ_TRACE_CHOICES] = 0;
    EXPECT_TRUE(contains(out, " taut minimum 2 and_also 3\n")) << out;
    drop_path();
    out.clear();
    iq_value[IQ_TRACE_CHOICES] = UNITY;
    parse("(0, 0) join taut 1.5 join (3, 0)");
    iq_value[IQ_TRACE_CHOICES] = 0;
    // The same tension on both sides is shown once.
    EXPECT_TRUE(contains(out, " taut 1.5\n")) << out;
    drop_path();
    EXPECT_EQ(error_count, 0);
    expect_store_back_to_start();
}

TEST_F(ParserTest, CyclesAndConcatenation) {
    parse("(0, 0) join (1, 0) join (1, 1) join closed");
    ASSERT_EQ(acc_type, VT_PATH);
    NodeRef p = static_cast<NodeRef>(acc_value);
    EXPECT_EQ(knot_count(p), 3);
    EXPECT_NE(in_kind(p), SIDE_END);
    drop_path();
    // A cyclic operand of a join is opened by a copy of its first knot.
    parse("((0, 0) join (1, 0) join closed) join (5, 5)");
    p = static_cast<NodeRef>(acc_value);
    EXPECT_EQ(knot_count(p), 4);
    EXPECT_EQ(in_kind(p), SIDE_END);
    NodeRef third = knot_next(knot_next(p));
    EXPECT_EQ(knot_x(third), 0);
    EXPECT_EQ(knot_y(third), 0);
    drop_path();
    // Concatenation merges the common point.
    parse("(0, 0) join (1, 0) & (1, 0) join (2, 2)");
    p = static_cast<NodeRef>(acc_value);
    EXPECT_EQ(knot_count(p), 3);
    drop_path();
    EXPECT_EQ(error_count, 0);
    // A one-knot path concatenated with the cycle mark is joined to itself.
    parse("(2, 3) & closed");
    p = static_cast<NodeRef>(acc_value);
    EXPECT_EQ(knot_count(p), 1);
    EXPECT_NE(in_kind(p), SIDE_END);
    EXPECT_EQ(error_count, 0);
    drop_path();
    // Paths that do not touch are joined instead, with an error.
    parse("(0, 0) & (1, 0)");
    p = static_cast<NodeRef>(acc_value);
    EXPECT_EQ(knot_count(p), 2);
    EXPECT_EQ(error_count, 1);
    EXPECT_TRUE(contains(out, "do not meet")) << out;
    drop_path();
    expect_store_back_to_start();
}

TEST_F(ParserTest, OperatorMacros) {
    run("infix_secondary a plus_twice b = (a + 2 * b) end_macro;");
    forget_afterwards("plus_twice");
    EXPECT_EQ(known_value_of("1 plus_twice 3 * 2"), 13 * UNITY);
    EXPECT_EQ(known_value_of("1 plus_twice 3 plus_twice 1"), 9 * UNITY);
    EXPECT_EQ(error_count, 0);
    expect_store_back_to_start();
}

TEST_F(ParserTest, VariableMacros) {
    run("var_macro p.q = 7 end_macro;");
    run("var_macro r name_suffix = spell name_suffix end_macro;");
    forget_afterwards("p");
    forget_afterwards("r");
    EXPECT_EQ(known_value_of("p.q + 1"), 8 * UNITY);
    EXPECT_EQ(value_of("r a1b"), "\"a1b\"");
    EXPECT_EQ(error_count, 0);
    expect_store_back_to_start();
}

}  // namespace
}  // namespace ql::test
