// Variables and capsules: finding and creating variables, compound nodes, moving values
// between the accumulator and capsules, and releasing values and variable trees.
#include <climits>
#include <cstdint>
#include <string>

#include "core/alloc.h"
#include "core/strings.h"
#include "eval/deps.h"
#include "eval/values.h"
#include "eval/variables.h"
#include "frontend/commands.h"
#include "frontend/symbols.h"
#include "frontend/tokenlists.h"
#include "pool_ids.h"
#include "tests/eval/value_support.h"
#include "tests/support/fixture.h"

namespace ql::test {
namespace {

// find makes names on first use, and root_of returns the node hanging from the symbol once the
// name is compound. Each test clears its symbols so the store counters match those taken in SetUp.
class VariablesTest : public ValueFixture {
   protected:
    // The compound node now hanging from symbol s.
    NodeRef root_of(SymbolId s) { return symbol_operand(s); }
    // The node after a compound's attribute head is its collective subscript node, x[] in names,
    // which also ends the subscript chain, as the tests below check.
    NodeRef collective(NodeRef compound) { return node_link(attr_head(compound)); }
};

TEST_F(VariablesTest, StartUpNodes) {
    // Before anything is taken from the store, the first three words are zero, the dependency ring
    // head links to itself both ways so the ring is empty, and the fixed nodes hold the start-up
    // contents compared here. The serial counter starts at 0, and the part tests below rely on
    // that.
    EXPECT_EQ(node_word(0).whole(), 0);
    EXPECT_EQ(node_word(1).whole(), 0);
    EXPECT_EQ(node_word(2).whole(), 0);
    EXPECT_EQ(node_link(DEP_RING_HEAD), DEP_RING_HEAD);
    EXPECT_EQ(dep_prev(DEP_RING_HEAD), DEP_RING_HEAD);
    EXPECT_EQ(value_field(ZERO_VALUE_NODE), 0);
    EXPECT_EQ(name_kind(ATTR_END), NK_CAPSULE);
    EXPECT_EQ(attr_symbol(ATTR_END), 2370);
    EXPECT_EQ(attr_parent(ATTR_END), NULL_REF);
    EXPECT_EQ(value_field(BIG_VALUE_NODE), 1 << 30);
    EXPECT_EQ(serial_counter, 0);
    EXPECT_EQ(value_type(BAD_MACRO_NODE), VT_UNDEFINED);
}

TEST_F(VariablesTest, UnknownTypeOfEveryCode) {
    const uint8_t expected[20] = {1,  1,  3,  3,  5,  5,  7,  7,  7,  10,
                                  10, 12, 12, 13, 14, 15, 15, 15, 15, 15};
    // Each of the 20 codes is checked against the table, with the code shown in any failure
    // message.
    for (uint8_t t = 0; t < 20; ++t) EXPECT_EQ(unknown_type_of(t), expected[t]) << int(t);
}

TEST_F(VariablesTest, FirstUseOfAPlainNameMakesANumericRoot) {
    NodeRef p = find(X, {});
    ASSERT_NE(p, NULL_REF);
    EXPECT_EQ(symbol_operand(X), p);
    EXPECT_EQ(name_kind(p), NK_VAR_ROOT);
    EXPECT_EQ(node_link(p), X);
    // The new root hangs from the symbol, its link field holds the symbol itself, and it starts as
    // a new numeric with value field 0.
    EXPECT_EQ(value_type(p), VT_NUMERIC_NEW);
    EXPECT_EQ(value_field(p), 0);
    EXPECT_EQ(find(X, {}), p);
    clear_symbol(X, false);
    // Clearing without saving gives the symbol back its plain variable command with no tree under
    // it.
    EXPECT_EQ(symbol_command(X), CMD_VARIABLE);
    EXPECT_EQ(symbol_operand(X), NULL_REF);
    expect_store_at_start("after clearing");
}

TEST_F(VariablesTest, SubscriptsAreChainedInIncreasingOrder) {
    NodeRef p3 = find(X, {sub(3 * UNITY)});
    // x3 is made before x1, yet the chain ends up in increasing order: x1, x3, then the collective
    // node.
    NodeRef p1 = find(X, {sub(1 * UNITY)});
    NodeRef again = find(X, {sub(3 * UNITY)});
    EXPECT_EQ(again, p3);
    ASSERT_NE(p1, p3);
    NodeRef root = root_of(X);
    EXPECT_EQ(value_type(root), VT_COMPOUND);
    EXPECT_EQ(name_kind(root), NK_VAR_ROOT);
    EXPECT_EQ(node_link(root), X);
    NodeRef c = collective(root);
    EXPECT_EQ(subscript_head(root), p1);
    EXPECT_EQ(node_link(p1), p3);
    EXPECT_EQ(node_link(p3), c);
    EXPECT_EQ(subscript_of(p1), 1 * UNITY);
    EXPECT_EQ(subscript_of(p3), 3 * UNITY);
    EXPECT_EQ(name_kind(p1), NK_SUBSCRIPT);
    EXPECT_EQ(name_kind(c), NK_ATTRIBUTE);
    EXPECT_EQ(attr_symbol(c), 0);
    EXPECT_EQ(attr_parent(c), root);
    // The collective node is the attribute of symbol 0 under the root, and it links on to
    // ATTR_END, the end of the attribute chain.
    EXPECT_EQ(node_link(c), ATTR_END);
    // The generic pattern becomes numeric with the first member; so does each member.
    EXPECT_EQ(value_type(c), VT_NUMERIC_NEW);
    EXPECT_EQ(value_type(p1), VT_NUMERIC_NEW);
    EXPECT_EQ(value_type(p3), VT_NUMERIC_NEW);
    // The name alone was never used: its own node is still untyped.
    EXPECT_EQ(value_type(attr_head(root)), VT_UNDEFINED);
    EXPECT_EQ(name_kind(attr_head(root)), NK_COMPOUND_ROOT);
    clear_symbol(X, false);
    expect_store_at_start("after clearing");
}

TEST_F(VariablesTest, ExtremeSubscriptsFindTheirNodes) {
    struct Case {
        const char* name;
        std::initializer_list<int32_t> order;
    } cases[] = {
        {"largest alone", {INT32_MAX}},
        {"largest after a smaller", {5, INT32_MAX}},
        {"largest before a smaller", {INT32_MAX, 5}},
        {"both extremes", {INT32_MIN, INT32_MAX, 0}},
    };
    for (const Case& k : cases) {
        NodeRef first[3] = {};
        int i = 0;
        // Each case makes its subscripts in the listed order, then looks each one up again and
        // must get the node made first, with the subscript stored unchanged. INT32_MAX on its own,
        // beside a smaller value, and together with INT32_MIN and 0 tests the search at both ends
        // of the 32-bit range.
        for (int32_t n : k.order) first[i++] = find(X, {sub(n)});
        i = 0;
        for (int32_t n : k.order) {
            EXPECT_EQ(find(X, {sub(n)}), first[i]) << k.name << " " << n;
            EXPECT_EQ(subscript_of(first[i]), n) << k.name;
            ++i;
        }
        NodeRef root = root_of(X);
        NodeRef c = collective(root);
        // The sentinel is gone again: the collective node names its parent and symbol 0.
        EXPECT_EQ(attr_parent(c), root) << k.name;
        EXPECT_EQ(attr_symbol(c), 0) << k.name;
        int chained = 0;
        // The chain from the first subscript to the collective node must rise strictly and hold
        // exactly one node per subscript made.
        for (NodeRef q = subscript_head(root); q != c; q = node_link(q)) {
            if (node_link(q) != c) {
                EXPECT_LT(subscript_of(q), subscript_of(node_link(q))) << k.name;
            }
            ++chained;
        }
        EXPECT_EQ(chained, static_cast<int>(k.order.size())) << k.name;
        clear_symbol(X, false);
        expect_store_at_start(k.name);
    }
}

TEST_F(VariablesTest, OwnValueLivesInTheFirstAttributeNode) {
    // Used with an attribute first, then alone.
    NodeRef xa = find(X, {attr(A)});
    // Asked for after an attribute, the bare name does not get the root but the attribute head,
    // which holds the own value as a new numeric.
    NodeRef x = find(X, {});
    NodeRef root = root_of(X);
    EXPECT_NE(x, root);
    EXPECT_EQ(x, attr_head(root));
    EXPECT_EQ(name_kind(x), NK_COMPOUND_ROOT);
    EXPECT_EQ(value_type(x), VT_NUMERIC_NEW);
    EXPECT_EQ(name_kind(xa), NK_ATTRIBUTE);
    EXPECT_EQ(attr_parent(xa), root);
    EXPECT_EQ(attr_symbol(xa), A);
    clear_symbol(X, false);
    expect_store_at_start("attribute first");

    // Used alone first: the value stays in the same node when attributes arrive, and
    // the attributes are kept in symbol order whatever the order of first use.
    NodeRef own = find(X, {});
    // x gets the known value 7 before any attribute exists, so the checks below show that value
    // kept once x turns compound.
    set_value_type(own, VT_KNOWN_NUMERIC);
    set_value_field(own, 7 * UNITY);
    // c is asked for before b, and the chain check below still finds b, then c, after the
    // collective node.
    NodeRef xc = find(X, {attr(C)});
    NodeRef xb = find(X, {attr(B)});
    EXPECT_EQ(find(X, {}), own);
    EXPECT_EQ(value_type(own), VT_KNOWN_NUMERIC);
    EXPECT_EQ(value_field(own), 7 * UNITY);
    root = root_of(X);
    EXPECT_EQ(attr_head(root), own);
    NodeRef c = collective(root);
    EXPECT_EQ(node_link(c), xb);
    EXPECT_EQ(node_link(xb), xc);
    EXPECT_EQ(node_link(xc), ATTR_END);
    EXPECT_EQ(find(X, {attr(C)}), xc);
    clear_symbol(X, false);
    expect_store_at_start("alone first");
}

TEST_F(VariablesTest, SubscriptedPairPatternGivesFreshPairsWithoutParts) {
    NodeRef generic = find(X, {attr(0)});
    NodeRef root = root_of(X);
    ASSERT_EQ(generic, collective(root));
    // What a pair declaration of the pattern leaves behind.
    free_value(generic);
    set_value_type(generic, VT_PAIR);
    set_value_field(generic, 0);
    // A new subscript takes the pattern's pair type with value field 0, so it starts with no part
    // block.
    NodeRef p = find(X, {sub(5 * UNITY)});
    EXPECT_EQ(value_type(p), VT_PAIR);
    EXPECT_EQ(value_field(p), 0);

    // Parts are made on first use: independent, made from the last to the first.
    new_parts(p);
    NodeRef block = value_node(p);
    ASSERT_NE(block, NULL_REF);
    NodeRef px = block, py = static_cast<NodeRef>(block + 2);
    // Only the x part links back to its owner; the y part's link is NULL_REF.
    EXPECT_EQ(node_link(px), p);
    EXPECT_EQ(node_link(py), NULL_REF);
    EXPECT_EQ(name_kind(px), NK_PART_X);
    EXPECT_EQ(name_kind(py), NK_PART_Y);
    EXPECT_EQ(value_type(px), VT_INDEP_VAR);
    EXPECT_EQ(value_type(py), VT_INDEP_VAR);
    // With the counter at 0, y is numbered first and gets 64, then x gets 128, leaving the counter
    // at 128.
    EXPECT_EQ(value_field(py), 64);
    EXPECT_EQ(value_field(px), 128);
    EXPECT_EQ(serial_counter, 128);
    clear_symbol(X, false);
    expect_store_at_start("after clearing");
}

TEST_F(VariablesTest, TransformPartsAreNamedInBlockOrder) {
    NodeRef t = find(X, {});
    set_value_type(t, VT_TRANSFORM);
    new_parts(t);
    NodeRef block = value_node(t);
    for (int k = 0; k < 6; ++k) {
        NodeRef part = static_cast<NodeRef>(block + 2 * k);
        EXPECT_EQ(name_kind(part), NK_PART_X + k);
        // Serial numbers step by 64 from the last part: part 5 gets 64 and part 0 gets 64 * 6 =
        // 384. Name kinds follow block order, starting from NK_PART_X.
        EXPECT_EQ(value_field(part), 64 * (6 - k));
        EXPECT_EQ(node_link(part), k == 0 ? t : NULL_REF);
    }
    clear_symbol(X, false);
    expect_store_at_start("after clearing");
}

TEST_F(VariablesTest, MacrosAndOtherMeaningsStopTheSearch) {
    symbol_meaning[Y] = Meaning{0, CMD_MACRO};
    // With a macro meaning, the lookup gives NULL_REF and makes no tree.
    EXPECT_EQ(find_variable(Y, NULL_REF), NULL_REF);
    EXPECT_EQ(symbol_operand(Y), NULL_REF);

    // A guarded variable name is still a variable name.
    symbol_meaning[Y] = Meaning{0, CMD_VARIABLE + GUARDED_OFFSET};
    NodeRef y = find(Y, {});
    EXPECT_NE(y, NULL_REF);
    EXPECT_EQ(symbol_command(Y), CMD_VARIABLE + GUARDED_OFFSET);
    clear_symbol(Y, false);

    // A macro at x.a hides x.a.b and x.a itself, but not x.b.
    NodeRef xa = find(X, {attr(A)});
    set_value_type(xa, VT_MACRO_SUFFIXED);
    // A suffixed macro at x.a makes the lookups of x.a.b and of x.a fail, while x.b is still made.
    EXPECT_EQ(find(X, {attr(A), attr(B)}), NULL_REF);
    EXPECT_EQ(find(X, {attr(A)}), NULL_REF);
    EXPECT_NE(find(X, {attr(B)}), NULL_REF);
    set_value_type(xa, VT_UNDEFINED);

    // The own value of a compound name does not hide its attributes.
    NodeRef x = find(X, {});
    set_value_type(x, VT_MACRO_PLAIN);
    // A plain macro in the own-value node makes the bare name fail, yet attribute lookups still
    // succeed, and repeat lookups return the same node.
    EXPECT_EQ(find(X, {}), NULL_REF);
    EXPECT_EQ(find(X, {attr(B)}), find(X, {attr(B)}));
    EXPECT_NE(find(X, {attr(B)}), NULL_REF);
    set_value_type(x, VT_UNDEFINED);
    clear_symbol(X, false);

    // A macro at a plain root hides every name below it.
    y = find(Y, {});
    set_value_type(y, VT_MACRO_PLAIN);
    // At a plain root the macro stops the lookup before the name is made compound, so the root
    // stays the symbol's operand.
    EXPECT_EQ(find(Y, {}), NULL_REF);
    EXPECT_EQ(find(Y, {attr(A)}), NULL_REF);
    EXPECT_EQ(symbol_operand(Y), y) << "nothing was made compound";
    set_value_type(y, VT_UNDEFINED);
    clear_symbol(Y, false);
    expect_store_at_start("after clearing");
}

TEST_F(VariablesTest, SubscriptAndCollectiveNodesBecomeCompound) {
    NodeRef x2 = find(X, {sub(2 * UNITY)});
    NodeRef x3 = find(X, {sub(3 * UNITY)});
    // Giving x2 an attribute makes it compound. A new subscript node for 2 takes x2's place in the
    // chain, and the old node becomes the new node's attribute head, still holding x2's own value.
    NodeRef x2a = find(X, {sub(2 * UNITY), attr(A)});
    NodeRef root = root_of(X);
    NodeRef r2 = subscript_head(root);
    // The subscript node was replaced in the chain; the old node keeps x2's own value.
    EXPECT_NE(r2, x2);
    EXPECT_EQ(value_type(r2), VT_COMPOUND);
    EXPECT_EQ(name_kind(r2), NK_SUBSCRIPT);
    EXPECT_EQ(subscript_of(r2), 2 * UNITY);
    EXPECT_EQ(attr_head(r2), x2);
    EXPECT_EQ(name_kind(x2), NK_COMPOUND_ROOT);
    EXPECT_EQ(node_link(r2), x3);
    EXPECT_EQ(attr_parent(x2a), r2);
    // The old node still holds x2's own value, so looking up x2 again still returns it.
    EXPECT_EQ(find(X, {sub(2 * UNITY)}), x2);
    // The generic pattern x[] became compound too: the chain now ends at its node.
    NodeRef c = collective(root);
    EXPECT_EQ(value_type(c), VT_COMPOUND);
    EXPECT_EQ(name_kind(c), NK_ATTRIBUTE);
    EXPECT_EQ(attr_symbol(c), 0);
    EXPECT_EQ(attr_parent(c), root);
    EXPECT_EQ(node_link(x3), c);
    // The attribute a under the pattern x[] hangs from the collective node and starts as a new
    // numeric.
    NodeRef generic_a = find(X, {attr(0), attr(A)});
    EXPECT_EQ(attr_parent(generic_a), c);
    EXPECT_EQ(value_type(generic_a), VT_NUMERIC_NEW);
    clear_symbol(X, false);
    expect_store_at_start("after clearing");
}

TEST_F(VariablesTest, StashAndUnstashPlainValues) {
    StringId s = str("abc");
    struct Case {
        const char* name;
        uint8_t type;
        int32_t value;
    } cases[] = {
        {"void", VT_VOID, 0},
        {"true", VT_BOOLEAN, TRUE_CODE},
        {"number", VT_KNOWN_NUMERIC, -5 * UNITY},
        {"string", VT_STRING, s},
        {"token list", VT_TOKENS, 1234},
    };
    for (const Case& c : cases) {
        acc_type = c.type;
        acc_value = c.value;
        // Each value moves into a new two-word capsule whose link is DETACHED_MARK, which leaves
        // the accumulator void.
        NodeRef p = stash_value();
        EXPECT_EQ(acc_type, VT_VOID) << c.name;
        EXPECT_EQ(name_kind(p), NK_CAPSULE) << c.name;
        EXPECT_EQ(value_type(p), c.type) << c.name;
        EXPECT_EQ(value_field(p), c.value) << c.name;
        EXPECT_EQ(node_link(p), DETACHED_MARK) << c.name;
        EXPECT_EQ(words_in_low_use, low_start + 2) << c.name;
        // The accumulator's value is zeroed so the check after unstash_value proves the value came
        // back from p. Unstashing also returns p to the store, as the store check confirms.
        acc_value = 0;
        unstash_value(p);
        EXPECT_EQ(acc_type, c.type) << c.name;
        EXPECT_EQ(acc_value, c.value) << c.name;
        expect_store_at_start(c.name);
    }
}

TEST_F(VariablesTest, StashAndUnstashNodeValues) {
    NodeRef q = take_node(VALUE_NODE_SIZE);
    set_name_kind(q, NK_CAPSULE);
    make_independent(q);
    acc_type = VT_INDEP_VAR;
    acc_value = q;
    // A value already held in a node is stashed as that node itself, so no new capsule is taken
    // and the low count stays at q's two words.
    EXPECT_EQ(stash_value(), q);
    EXPECT_EQ(acc_type, VT_VOID);
    EXPECT_EQ(node_link(q), DETACHED_MARK);
    unstash_value(q);
    EXPECT_EQ(acc_type, VT_INDEP_VAR);
    EXPECT_EQ(acc_value, q);
    EXPECT_EQ(words_in_low_use, low_start + 2);
    // drop_acc releases q together with what make_independent gave it, then leaves a known 3 in
    // the accumulator.
    drop_acc(3 * UNITY);
    EXPECT_EQ(acc_type, VT_KNOWN_NUMERIC);
    EXPECT_EQ(acc_value, 3 * UNITY);
    expect_store_at_start("after dropping");
}

TEST_F(VariablesTest, IdentityTransform) {
    NodeRef t = new_identity_transform();
    EXPECT_EQ(name_kind(t), NK_CAPSULE);
    EXPECT_EQ(value_type(t), VT_TRANSFORM);
    NodeRef block = value_node(t);
    EXPECT_EQ(node_link(block), t);
    const Fixed16 expected[6] = {0, 0, UNITY, 0, 0, UNITY};  // x, y, xx, xy, yx, yy
    for (int k = 0; k < 6; ++k) {
        NodeRef part = static_cast<NodeRef>(block + 2 * k);
        EXPECT_EQ(value_type(part), VT_KNOWN_NUMERIC) << k;
        EXPECT_EQ(value_field(part), expected[k]) << k;
        EXPECT_EQ(name_kind(part), NK_PART_X + k) << k;
    }
    // free_value returns the part block and leaves the capsule undefined, and give_node then
    // returns the capsule itself.
    free_value(t);
    EXPECT_EQ(value_type(t), VT_UNDEFINED);
    give_node(t, VALUE_NODE_SIZE);
    expect_store_at_start("after release");
}

class FreeValueTest : public ValueFixture {
   protected:
    // Builds a capsule of type t with raw value v, which the test owns.
    NodeRef value_node_of(uint8_t t, int32_t v) {
        NodeRef p = take_node(VALUE_NODE_SIZE);
        set_name_kind(p, NK_CAPSULE);
        set_value_type(p, t);
        set_value_field(p, v);
        return p;
    }
    // Releases p's value and p; the store must be as at the start of the test.
    void release_all(NodeRef p, const char* what) {
        // free_value must leave the type undefined, and once give_node has run nothing the test
        // took may remain.
        free_value(p);
        EXPECT_EQ(value_type(p), VT_UNDEFINED) << what;
        give_node(p, VALUE_NODE_SIZE);
        expect_store_at_start(what);
    }
};

TEST_F(FreeValueTest, ValuesThatOwnNothing) {
    const uint8_t types[] = {VT_UNDEFINED, VT_VOID, VT_BOOLEAN, VT_NUMERIC_NEW, VT_KNOWN_NUMERIC};
    // 77 is an arbitrary raw value; for these types free_value has nothing to return.
    for (uint8_t t : types) release_all(value_node_of(t, 77), "plain value");
}

TEST_F(FreeValueTest, StringReferences) {
    StringId older = str("older");
    StringId s = str("newest");
    // str gives the string one reference and add_string_ref adds a second.
    add_string_ref(s);  // two references
    NodeRef p = value_node_of(VT_STRING, s);
    free_value(p);
    // Freeing drops one of the two references. The type is then set again because free_value
    // leaves it undefined.
    EXPECT_EQ(string_refs[s], 1);
    set_value_type(p, VT_STRING);
    free_value(p);
    EXPECT_EQ(string_count, s) << "the last reference removes the newest string";

    string_refs[older] = PERMANENT_REF;
    set_value_type(p, VT_STRING);
    set_value_field(p, older);
    free_value(p);
    // A permanent string keeps its count through free_value.
    EXPECT_EQ(string_refs[older], PERMANENT_REF);
    release_all(p, "string");
}

TEST_F(FreeValueTest, UnknownLeavesItsRing) {
    NodeRef a = value_node_of(VT_BOOLEAN_UNKNOWN, 0);
    NodeRef b = value_node_of(VT_BOOLEAN_UNKNOWN, 0);
    NodeRef c = value_node_of(VT_BOOLEAN_UNKNOWN, 0);
    set_value_field(a, b);
    set_value_field(b, c);
    set_value_field(c, a);
    free_value(b);
    EXPECT_EQ(value_type(b), VT_UNDEFINED);
    // Freeing b closes the ring around it: a now points to c and c points to a.
    EXPECT_EQ(value_field(a), c);
    EXPECT_EQ(value_field(c), a);
    give_node(b, VALUE_NODE_SIZE);
    free_value(a);
    // Freeing a takes it out of what is left; the check only shows that c no longer points to a.
    EXPECT_NE(value_field(c), a);
    give_node(a, VALUE_NODE_SIZE);
    release_all(c, "ring");
}

TEST_F(FreeValueTest, PairsAndTransforms) {
    // A pair without parts has value 0 and no block, so only the node goes back.
    release_all(value_node_of(VT_PAIR, 0), "pair without parts");
    NodeRef p = value_node_of(VT_PAIR, 0);
    new_parts(p);
    release_all(p, "pair with parts");
    NodeRef t = value_node_of(VT_TRANSFORM, 0);
    new_parts(t);
    // The part at block + 4 is retyped as known, so the release meets parts of two types.
    set_value_type(static_cast<NodeRef>(value_node(t) + 4), VT_KNOWN_NUMERIC);
    release_all(t, "transform with parts");
}

TEST_F(FreeValueTest, DependentLeavesTheRing) {
    NodeRef x = value_node_of(VT_INDEP_VAR, 0);
    make_independent(x);
    // The low count with x made is kept, so once both dependent values are gone the count can be
    // checked against it.
    int32_t low_with_x = words_in_low_use;
    // Two dependent values on x, attached in turn: the ring is head, d2, d1.
    NodeRef d1 = value_node_of(VT_LINEAR_DEP, 0);
    dep_attach(d1, dep_of_var(x));
    NodeRef d2 = value_node_of(VT_SCALED_DEP, 0);
    dep_attach(d2, dep_of_var(x));
    // The later attachment sits first after the head.
    ASSERT_EQ(node_link(DEP_RING_HEAD), d2);

    free_value(d2);
    EXPECT_EQ(value_type(d2), VT_UNDEFINED);
    // Taking out d2 joins the head to d1, and d1's back-link now names the head.
    EXPECT_EQ(node_link(DEP_RING_HEAD), d1);
    EXPECT_EQ(dep_prev(d1), DEP_RING_HEAD);
    give_node(d2, VALUE_NODE_SIZE);

    free_value(d1);
    EXPECT_EQ(node_link(DEP_RING_HEAD), DEP_RING_HEAD);
    EXPECT_EQ(dep_prev(DEP_RING_HEAD), DEP_RING_HEAD);
    give_node(d1, VALUE_NODE_SIZE);
    // Both dependent nodes and their term lists are back, so the count returns to what it was with
    // only x made.
    EXPECT_EQ(words_in_low_use, low_with_x);
    release_all(x, "independent");
}

TEST_F(FreeValueTest, DependentInTheMiddleOfTheRing) {
    NodeRef x = value_node_of(VT_INDEP_VAR, 0);
    make_independent(x);
    NodeRef d[3];
    for (NodeRef& q : d) {
        q = value_node_of(VT_LINEAR_DEP, 0);
        dep_attach(q, dep_of_var(x));
    }
    // Ring: head, d2, d1, d0. Take out d1.
    free_value(d[1]);
    give_node(d[1], VALUE_NODE_SIZE);
    // The ring runs from the term with no variable, at the end of d2's list, on to d0, and d0's
    // back-link names that term. With d1 gone, these two ends must have been joined.
    NodeRef tail2 = dep_list(d[2]);
    while (term_var(tail2) != NULL_REF) tail2 = term_next(tail2);
    EXPECT_EQ(term_next(tail2), d[0]);
    EXPECT_EQ(dep_prev(d[0]), tail2);
    free_value(d[0]);
    give_node(d[0], VALUE_NODE_SIZE);
    free_value(d[2]);
    give_node(d[2], VALUE_NODE_SIZE);
    // Once d0 and d2 are also out, the head points to itself again.
    EXPECT_EQ(node_link(DEP_RING_HEAD), DEP_RING_HEAD);
    release_all(x, "ring of three");
}

TEST_F(FreeValueTest, MacroReference) {
    NodeRef body = take_word();
    // The token info word holds the body's reference count less one, so 1 means two references.
    set_token_info(body, 1);  // two references
    NodeRef q = take_word();
    set_token_info(q, X);
    set_node_link(body, q);
    NodeRef p = value_node_of(VT_MACRO_PLAIN, body);
    free_value(p);
    // free_value drops the count to 0 and keeps both the body and its token, the two words over
    // the start.
    EXPECT_EQ(token_info(body), 0);
    EXPECT_EQ(words_in_high_use, high_start + 2);
    // The macro type is set again, as suffixed, and this release drops the last reference, so both
    // words go back.
    set_value_type(p, VT_MACRO_SUFFIXED);
    release_all(p, "macro");
}

TEST_F(FreeValueTest, DropAccReleasesWhatItHolds) {
    StringId s = str("gone");
    acc_type = VT_STRING;
    acc_value = s;
    drop_acc(UNITY);
    // The string was the newest, so releasing it brings the string count back to its id. The
    // accumulator then holds a known 1.
    EXPECT_EQ(string_count, s);
    EXPECT_EQ(acc_type, VT_KNOWN_NUMERIC);
    EXPECT_EQ(acc_value, UNITY);

    NodeRef p = value_node_of(VT_PAIR, 0);
    new_parts(p);
    acc_type = VT_PAIR;
    acc_value = p;
    // A pair with parts in the accumulator is released along with its block before -1 is stored.
    drop_acc(-UNITY);
    EXPECT_EQ(acc_value, -UNITY);
    expect_store_at_start("pair accumulator");
}

class TreeTest : public ValueFixture {
   protected:
    // x1, x2.a, x3.b, x.c and the generic x[].a that x2.a brings along; x2.a and x[].a
    // hold known values.
    void build() {
        x1 = find(X, {sub(1 * UNITY)});
        x2a = find(X, {sub(2 * UNITY), attr(A)});
        x3b = find(X, {sub(3 * UNITY), attr(B)});
        xc = find(X, {attr(C)});
        generic_a = find(X, {attr(0), attr(A)});
        // Each of the five gets the known value 1, so any one that is cleared shows up as
        // undefined.
        for (NodeRef p : {x1, x2a, x3b, xc, generic_a}) {
            set_value_type(p, VT_KNOWN_NUMERIC);
            set_value_field(p, UNITY);
        }
        // The root is read after the lookups, once x has become compound.
        root = symbol_operand(X);
    }
    void clear(std::initializer_list<Suffix> list, bool drop) {
        // The suffix list is built as the parser would build it, used for one clear_variable call
        // from the root, then freed.
        NodeRef t = suffixes(list);
        clear_variable(root, t, drop);
        free_token_list(t);
    }
    int subscripts() {
        int n = 0;
        // Counts the nodes on the subscript chain, which ends at the collective node of kind
        // NK_ATTRIBUTE.
        for (NodeRef q = subscript_head(root); name_kind(q) == NK_SUBSCRIPT; q = node_link(q)) ++n;
        return n;
    }
    NodeRef x1 = 0, x2a = 0, x3b = 0, xc = 0, generic_a = 0, root = 0;
};

TEST_F(TreeTest, ClearingAnAttributeOfEverySubscript) {
    build();
    // Clearing x[].a reaches the attribute a under every subscript and under the pattern, and
    // nothing else.
    clear({attr(0), attr(A)}, false);
    EXPECT_EQ(value_type(x2a), VT_UNDEFINED);
    EXPECT_EQ(value_type(generic_a), VT_UNDEFINED);
    EXPECT_EQ(value_type(x1), VT_KNOWN_NUMERIC);
    EXPECT_EQ(value_type(x3b), VT_KNOWN_NUMERIC);
    EXPECT_EQ(value_type(xc), VT_KNOWN_NUMERIC);
    EXPECT_EQ(subscripts(), 3);
    clear_symbol(X, false);
    expect_store_at_start("after clearing");
}

TEST_F(TreeTest, ForgettingEverySubscriptKeepsCompoundMembers) {
    build();
    clear({attr(0)}, false);
    // x1 was a plain member and is gone; x2 and x3 carry attributes and stay.
    EXPECT_EQ(subscripts(), 2);
    EXPECT_EQ(subscript_of(subscript_head(root)), 2 * UNITY);
    EXPECT_EQ(value_type(x2a), VT_KNOWN_NUMERIC);
    // The generic pattern's own value was released; its attribute stays.
    EXPECT_EQ(value_type(generic_a), VT_KNOWN_NUMERIC);
    clear_symbol(X, false);
    expect_store_at_start("after clearing");
}

TEST_F(TreeTest, DroppingEverySubscript) {
    build();
    // With drop set, every subscript node goes, compound or not. The chain then starts at the
    // collective node, left undefined, while x.c keeps both its node and its value.
    clear({attr(0)}, true);
    EXPECT_EQ(subscripts(), 0);
    NodeRef c = node_link(attr_head(root));
    EXPECT_EQ(subscript_head(root), c);
    EXPECT_EQ(value_type(c), VT_UNDEFINED);
    EXPECT_EQ(value_type(xc), VT_KNOWN_NUMERIC);
    EXPECT_EQ(find(X, {attr(C)}), xc);
    clear_symbol(X, false);
    expect_store_at_start("after clearing");
}

TEST_F(TreeTest, ClearingNamesThatDoNotExist) {
    build();
    // A name that does not exist, or one that passes through a name that is not compound, is
    // skipped with nothing changed.
    clear({attr(B), attr(A)}, true);  // x.b does not exist
    clear({attr(C), attr(A)}, true);  // x.c is not compound
    EXPECT_EQ(value_type(xc), VT_KNOWN_NUMERIC);
    EXPECT_EQ(subscripts(), 3);
    clear({attr(C)}, true);
    EXPECT_EQ(value_type(xc), VT_UNDEFINED);
    // The tree is dropped by hand: the root is left undefined and given back, and the symbol's
    // operand is cleared so nothing names the freed node.
    drop_variable_tree(root);
    EXPECT_EQ(value_type(root), VT_UNDEFINED);
    give_node(root, VALUE_NODE_SIZE);
    symbol_meaning[X].operand = NULL_REF;
    expect_store_at_start("after dropping the tree");
}

TEST_F(TreeTest, ClearingASymbolWithoutSavingReleasesAMacro) {
    NodeRef body = take_word();
    // A count of 0 means the single reference the symbol holds.
    set_token_info(body, 0);  // one reference
    symbol_meaning[Y] = Meaning{body, CMD_MACRO_OP3 + GUARDED_OFFSET};
    // Clearing without saving releases the macro body, so its word goes back and the symbol
    // becomes a plain variable with no operand.
    clear_symbol(Y, false);
    EXPECT_EQ(symbol_command(Y), CMD_VARIABLE);
    EXPECT_EQ(symbol_operand(Y), NULL_REF);
    expect_store_at_start("macro released");
}

}  // namespace
}  // namespace ql::test
