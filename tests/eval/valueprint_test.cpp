// Printing variable names and values, and capsules inside token lists.
#include <string>

#include "core/alloc.h"
#include "core/print.h"
#include "core/strings.h"
#include "eval/deps.h"
#include "eval/values.h"
#include "eval/variables.h"
#include "frontend/commands.h"
#include "frontend/scanner.h"
#include "frontend/symbols.h"
#include "frontend/tokenlists.h"
#include "pool_ids.h"
#include "tests/eval/value_support.h"
#include "tests/support/fixture.h"

namespace ql::test {
namespace {

class ValuePrintTest : public ValueFixture {
   protected:
    NodeRef capsule(uint8_t t, int32_t v) {
        // The node is the caller's to return: with give_node alone, or with release once it owns
        // parts or a dependency list.
        NodeRef p = take_node(VALUE_NODE_SIZE);
        set_name_kind(p, NK_CAPSULE);
        set_value_type(p, t);
        set_value_field(p, v);
        return p;
    }
    // A pair capsule with known parts.
    NodeRef known_pair(Fixed16 x, Fixed16 y) {
        NodeRef p = capsule(VT_PAIR, 0);
        // new_parts gives the capsule a block whose x part sits at the block's address and whose y
        // part sits two words on, as the block + 2 below shows.
        new_parts(p);
        NodeRef block = value_node(p);
        for (NodeRef part : {block, static_cast<NodeRef>(block + 2)}) {
            // Each part's value from new_parts is released before the part is retyped, so turning
            // it into a plain number leaves none of that value in the store.
            free_value(part);
            set_value_type(part, VT_KNOWN_NUMERIC);
        }
        set_value_field(block, x);
        set_value_field(static_cast<NodeRef>(block + 2), y);
        return p;
    }
    void release(NodeRef p) {
        // The value goes first, so any parts or dependency list the capsule owns are returned
        // before the node that leads to them.
        free_value(p);
        give_node(p, VALUE_NODE_SIZE);
    }
    // x + y as a kind-17 list; dep_tail is its constant term.
    NodeRef sum_list(NodeRef x, NodeRef y) {
        // The second list is freed here and the first is not, and the store checks still pass, so
        // the first list ends up in the sum while the second stays the caller's to free.
        NodeRef q = dep_of_var(y);
        NodeRef p = dep_add(dep_of_var(x), q, VT_LINEAR_DEP);
        dep_free(q);
        return p;
    }
    std::string dep_list_text(NodeRef list, uint8_t kind) {
        // take_output returns and empties the test's output buffer, so this text can be compared
        // with what value_of prints.
        print_dep_list(list, kind);
        return take_output();
    }
};

TEST_F(ValuePrintTest, VariableNames) {
    struct Case {
        std::initializer_list<Suffix> name;
        const char* expected;
    } cases[] = {
        {{}, "x"},
        {{attr(A)}, "x.a"},
        {{attr(A), attr(B)}, "x.a.b"},
        {{sub(3 * UNITY)}, "x3"},
        {{sub(-2 * UNITY)}, "x[-2]"},
        {{sub(3 * UNITY / 2), attr(B)}, "x1.5b"},
        {{sub(3 * UNITY)}, "x3"},  // now the own value of the compound x3 below
        {{sub(3 * UNITY), attr(C)}, "x3c"},
        {{attr(0), attr(A)}, "x[]a"},
        {{attr(0)}, "x[]"},
    };
    // find makes each name on first use, so the cases build one tree in order. The second x3 case
    // finds the node the first one made, and the x3c case after it turns x3 compound. The expected
    // names show that a subscript is written straight after the name, in brackets when negative. A
    // dot comes before an attribute only when it follows the symbol or another attribute.
    for (const Case& c : cases) {
        NodeRef p = find(X, c.name);
        ASSERT_NE(p, NULL_REF) << c.expected;
        EXPECT_EQ(name_of(p), c.expected);
    }
    // x3 has become compound; its own value is still named x3.
    EXPECT_EQ(name_kind(find(X, {sub(3 * UNITY)})), NK_COMPOUND_ROOT);
    EXPECT_EQ(name_of(find(X, {sub(3 * UNITY)})), "x3");
    EXPECT_EQ(name_of(find(X, {})), "x");
    // Clearing without saving releases the whole tree of x, which brings the store back to where
    // the test began.
    clear_symbol(X, false);
    expect_store_at_start("names leave nothing behind");
}

TEST_F(ValuePrintTest, PartsCapsulesAndSavedRoots) {
    NodeRef y = find(Y, {});
    set_value_type(y, VT_PAIR);
    new_parts(y);
    NodeRef block = value_node(y);
    EXPECT_EQ(name_of(block), "x_of y");
    EXPECT_EQ(name_of(static_cast<NodeRef>(block + 2)), "y_of y");

    NodeRef t = new_identity_transform();
    NodeRef tb = value_node(t);
    // A capsule has no name of its own, so it is shown as %capsule followed by its node number,
    // and its parts are named after that.
    const std::string cap = "%capsule" + std::to_string(t);
    EXPECT_EQ(name_of(t), cap);
    const char* parts[] = {"x", "y", "xx", "xy", "yx", "yy"};
    // The six transform parts sit two words apart, in the order x, y, xx, xy, yx, yy.
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(name_of(static_cast<NodeRef>(tb + 2 * k)), std::string(parts[k]) + "_of " + cap);
    release(t);

    NodeRef xa = find(X, {attr(A)});
    NodeRef root = symbol_operand(X);
    // With saving on, the tree stays in the store instead of being released, and x.a then prints
    // with the (saved) prefix.
    clear_symbol(X, true);
    EXPECT_EQ(name_of(xa), "(saved)x.a");
    // The saved tree is released by hand: drop_variable_tree for what hangs from the root, then
    // give_node for the root node itself.
    drop_variable_tree(root);
    give_node(root, VALUE_NODE_SIZE);
    clear_symbol(Y, false);
    expect_store_at_start("after clearing");
}

TEST_F(ValuePrintTest, SimpleValues) {
    StringId s = str("abc");
    struct Case {
        uint8_t type;
        int32_t value;
        const char* expected;
    } cases[] = {
        {VT_VOID, 0, "void"},
        {VT_BOOLEAN, TRUE_CODE, "yes"},
        {VT_BOOLEAN, FALSE_CODE, "no"},
        {VT_STRING, s, "\"abc\""},
        {VT_KNOWN_NUMERIC, 5 * UNITY / 2, "2.5"},
        {VT_KNOWN_NUMERIC, -3 * UNITY, "-3"},
        {VT_NUMERIC_NEW, 0, "number"},
        {VT_BOOLEAN_UNKNOWN, 0, "unknown flag"},
        {VT_PICTURE_UNKNOWN, 0, "unknown image"},
        {VT_PAIR, 0, "vector"},
        {VT_TRANSFORM, 0, "mapping"},
        // Pens, paths and pictures show only their type below verbosity 2.
        {VT_PEN, 0, "nib"},
        {VT_PATH, 0, "curve"},
        {VT_PEN_PENDING, 0, "pending nib"},
        {VT_PICTURE, 0, "image"},
    };
    for (const Case& c : cases) {
        // The raw value goes into the node as it is; for the string case it is the id of "abc".
        NodeRef p = capsule(c.type, c.value);
        EXPECT_EQ(value_of(p, 1), c.expected);
        // free_value is never called here, so give_node returns only the node and the string keeps
        // its reference.
        give_node(p, VALUE_NODE_SIZE);
    }
    expect_store_at_start("simple values");
}

TEST_F(ValuePrintTest, RingsAreNamedByAVariable) {
    NodeRef xa = find(X, {attr(A)});
    set_value_type(xa, VT_STRING_UNKNOWN);
    // c1 and c2 join the ring of unknown strings through their value fields, with x.a as the one
    // variable on it.
    NodeRef c1 = capsule(VT_STRING_UNKNOWN, xa);
    NodeRef c2 = capsule(VT_STRING_UNKNOWN, c1);
    set_value_field(xa, c2);  // ring: x.a, c2, c1
    // Both starting points give the same text, because the ring is named by the variable on it
    // rather than by the capsule the print starts from.
    EXPECT_EQ(value_of(c1, 0), "unknown chars x.a");
    EXPECT_EQ(value_of(xa, 0), "unknown chars x.a");
    give_node(c1, VALUE_NODE_SIZE);
    give_node(c2, VALUE_NODE_SIZE);
    // x.a is made undefined once c1 and c2 are given back, so nothing left in the tree points into
    // the freed nodes.
    set_value_type(xa, VT_UNDEFINED);

    // A ring of capsules alone is named by the capsule shown.
    NodeRef d1 = capsule(VT_BOOLEAN_UNKNOWN, 0);
    NodeRef d2 = capsule(VT_BOOLEAN_UNKNOWN, d1);
    set_value_field(d1, d2);
    // The ring has no variable on it, so the name printed is %capsule followed by d1's node
    // number.
    EXPECT_EQ(value_of(d1, 0), "unknown flag %capsule" + std::to_string(d1));
    give_node(d1, VALUE_NODE_SIZE);
    give_node(d2, VALUE_NODE_SIZE);
    clear_symbol(X, false);
    expect_store_at_start("after clearing");
}

TEST_F(ValuePrintTest, PairsAndNumericUnknowns) {
    NodeRef k = known_pair(3 * UNITY, -3 * UNITY / 2);
    // Known parts are printed as numbers: -3/2 units comes out as -1.5.
    EXPECT_EQ(value_of(k, 0), "(3,-1.5)");

    NodeRef y = find(Y, {});
    set_value_type(y, VT_PAIR);
    new_parts(y);
    // Fresh parts are unknown, so each one is shown by its name.
    EXPECT_EQ(value_of(y, 0), "(x_of y,y_of y)");
    NodeRef yx = value_node(y);
    EXPECT_EQ(value_of(yx, 0), "x_of y");

    // Dependent values: one term is always shown; longer forms only when verbose.
    NodeRef yy = static_cast<NodeRef>(yx + 2);
    NodeRef one = capsule(VT_LINEAR_DEP, 0);
    // dep_of_var(yx) makes a list of the single term yx, and the capsule takes it over.
    dep_attach(one, dep_of_var(yx));
    std::string one_text = dep_list_text(dep_list(one), VT_LINEAR_DEP);
    EXPECT_EQ(one_text, "x_of y");
    EXPECT_EQ(value_of(one, 0), one_text);
    NodeRef two = capsule(VT_LINEAR_DEP, 0);
    dep_attach(two, sum_list(yx, yy));
    // The two-term form x_of y + y_of y is only named at verbosity 0, and is printed in full from
    // verbosity 1.
    EXPECT_EQ(value_of(two, 0), "linear form");
    EXPECT_EQ(value_of(two, 1), dep_list_text(dep_list(two), VT_LINEAR_DEP));

    // A pair whose parts are dependent shows them as linear forms.
    NodeRef dp = capsule(VT_PAIR, 0);
    new_parts(dp);
    NodeRef db = value_node(dp);
    for (NodeRef part : {db, static_cast<NodeRef>(db + 2)}) {
        free_value(part);
        set_value_type(part, VT_LINEAR_DEP);
        dep_attach(part, sum_list(yx, yy));
    }
    // At verbosity 0 the dependent parts are only named; at verbosity 2 each one shows the same
    // text as the list of db.
    EXPECT_EQ(value_of(dp, 0), "(linear form,linear form)");
    std::string form = dep_list_text(dep_list(db), VT_LINEAR_DEP);
    EXPECT_EQ(value_of(dp, 2), "(" + form + "," + form + ")");

    // release frees each capsule's parts or list first, and then clear_symbol frees y together
    // with its parts.
    for (NodeRef p : {k, one, two, dp}) release(p);
    clear_symbol(Y, false);
    expect_store_at_start("after release");
}

TEST_F(ValuePrintTest, TheAccumulatorIsShownInPlace) {
    acc_type = VT_KNOWN_NUMERIC;
    acc_value = 3 * UNITY;
    // NULL_REF stands for the accumulator; printing it leaves the accumulator's type and value as
    // they were.
    EXPECT_EQ(value_of(NULL_REF, 0), "3");
    EXPECT_EQ(acc_type, VT_KNOWN_NUMERIC);
    EXPECT_EQ(acc_value, 3 * UNITY);
    expect_store_at_start("a plain accumulator");

    NodeRef p = known_pair(UNITY, 2 * UNITY);
    acc_type = VT_PAIR;
    acc_value = p;
    // A pair in the accumulator is printed through the node it names, and that node stays with the
    // accumulator.
    EXPECT_EQ(value_of(NULL_REF, 0), "(1,2)");
    EXPECT_EQ(acc_type, VT_PAIR);
    EXPECT_EQ(acc_value, p);
    // drop_acc frees the pair and its parts, which the store check then confirms.
    drop_acc(0);
    expect_store_at_start("a pair accumulator");
}

TEST_F(ValuePrintTest, BadValueDisplay) {
    acc_type = VT_KNOWN_NUMERIC;
    acc_value = 3 * UNITY;
    put_char('.');
    // The dot leaves the line part-filled, so the expected text puts the value on a new line after
    // "=> ". S_EMPTY adds no message.
    show_bad_value(NULL_REF, S_EMPTY);
    EXPECT_EQ(take_output(), ".\n=> 3");
    StringId text = str("That will not do");
    NodeRef p = capsule(VT_BOOLEAN, FALSE_CODE);
    // The output is empty after take_output, so no line break comes first, and the message follows
    // on the next line after "! ".
    show_bad_value(p, text);
    EXPECT_EQ(take_output(), "=> no\n! That will not do");
    give_node(p, VALUE_NODE_SIZE);
}

TEST_F(ValuePrintTest, CapsulesInTokenLists) {
    // Two symbol tokens with the pair capsule linked between them form the list x, (1,2), x.
    NodeRef x = take_word();
    set_token_info(x, X);
    NodeRef pair = known_pair(UNITY, 2 * UNITY);
    NodeRef x2 = take_word();
    set_token_info(x2, X);
    set_node_link(x, pair);
    set_node_link(pair, x2);
    // Under a limit of 1000 the whole list is printed, and the capsule appears as its value with
    // no spaces around it.
    put_token_list(x, NULL_REF, 1000, 0);
    EXPECT_EQ(take_output(), "x(1,2)x");
    // Only capsules of types 1 to 19 are shown as values.
    set_value_type(pair, VT_UNDEFINED);
    // Printing from the capsule itself gives the bad-token text with its leading space, then the x
    // that follows it.
    put_token_list(pair, NULL_REF, 1000, 0);
    EXPECT_EQ(take_output(), " <bad token>x");
    // The pair type is put back so that freeing the list later releases the pair's parts.
    set_value_type(pair, VT_PAIR);

    // Freeing the list releases each capsule's value.
    StringId s = str("held");
    NodeRef sc = capsule(VT_STRING, s);
    set_node_link(x2, sc);
    NodeRef indep = capsule(VT_INDEP_VAR, 0);
    make_independent(indep);
    // The independent capsule is the last link, so free_token_list also reaches it and releases
    // what make_independent set up.
    set_node_link(sc, indep);
    free_token_list(x);
    EXPECT_EQ(string_count, s) << "the capsule held the string's last reference";
    expect_store_at_start("list freed");
}

TEST_F(ValuePrintTest, LoopValueInTheContext) {
    acc_type = VT_KNOWN_NUMERIC;
    acc_value = 4 * UNITY;
    NodeRef p = stash_value();
    // A capsule is printed as its value, while the symbol token below is printed as the symbol's
    // name.
    put_level_value(p);
    EXPECT_EQ(take_output(), "4");
    // stash_value leaves the capsule's link at DETACHED_MARK, as the variables tests check. The
    // link is therefore cut to NULL_REF before free_token_list follows the links.
    set_node_link(p, NULL_REF);
    free_token_list(p);
    NodeRef t = take_word();
    set_token_info(t, X);
    put_level_value(t);
    EXPECT_EQ(take_output(), "x");
    free_token_list(t);
    expect_store_at_start("after release");
}

TEST_F(ValuePrintTest, CapsuleTokensAreCopied) {
    NodeRef pair = known_pair(UNITY, -UNITY);
    StringId s = str("kept");
    acc_type = VT_STRING;
    acc_value = s;
    // The current token is a capsule token whose operand is the pair. The accumulator holds a
    // string so the test can show that making the token node leaves it alone.
    tok_cmd = CMD_CAPSULE;
    tok_mod = pair;
    tok_sym = 0;
    NodeRef copy = make_token_node();
    EXPECT_EQ(acc_type, VT_STRING);
    EXPECT_EQ(acc_value, s);
    // The copy is a new, unlinked capsule of the same type, with its own block of parts and the
    // same printed value.
    ASSERT_NE(copy, pair);
    EXPECT_EQ(node_link(copy), NULL_REF);
    EXPECT_EQ(name_kind(copy), NK_CAPSULE);
    EXPECT_EQ(value_type(copy), VT_PAIR);
    EXPECT_NE(value_node(copy), value_node(pair));
    EXPECT_EQ(value_of(copy, 0), "(1,-1)");
    free_token_list(copy);

    // A known number is copied as its type and raw value.
    NodeRef number = capsule(VT_KNOWN_NUMERIC, 7 * UNITY);
    tok_mod = number;
    copy = make_token_node();
    EXPECT_NE(copy, number);
    EXPECT_EQ(name_kind(copy), NK_CAPSULE);
    EXPECT_EQ(value_type(copy), VT_KNOWN_NUMERIC);
    EXPECT_EQ(value_field(copy), 7 * UNITY);
    EXPECT_EQ(node_link(copy), NULL_REF);
    free_token_list(copy);
    // Making the copies did not consume the originals, so they are returned here: the number
    // first, then the pair with its parts.
    give_node(number, VALUE_NODE_SIZE);
    release(pair);
    expect_store_at_start("after release");
}

}  // namespace
}  // namespace ql::test
