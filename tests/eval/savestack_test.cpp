// Group saves: symbols and internal quantities made local to a group and put back when
// the group ends.
#include <string>

#include "core/alloc.h"
#include "core/print.h"
#include "eval/internals.h"
#include "eval/savestack.h"
#include "eval/values.h"
#include "eval/variables.h"
#include "frontend/commands.h"
#include "frontend/symbols.h"
#include "pool_ids.h"
#include "tests/eval/value_support.h"
#include "tests/support/fixture.h"

namespace ql::test {
namespace {

class SaveStackTest : public ValueFixture {
   protected:
    // x.a known with value v.
    NodeRef known_attribute(Fixed16 v) {
        NodeRef p = find(X, {attr(A)});
        set_value_type(p, VT_KNOWN_NUMERIC);
        set_value_field(p, v);
        return p;
    }
};

TEST_F(SaveStackTest, OutsideAGroupTheSymbolIsJustCleared) {
    known_attribute(UNITY);
    symbol_meaning[X].command = CMD_VARIABLE + GUARDED_OFFSET;
    save_symbol(X);
    // With no boundary pushed there is nothing to restore into, so nothing is recorded and the
    // stack stays empty.
    EXPECT_EQ(save_stack_top, NULL_REF);
    EXPECT_EQ(symbol_command(X), CMD_VARIABLE);
    EXPECT_EQ(symbol_operand(X), NULL_REF);
    // The tree holding x.a was freed rather than kept, so the store is back where the fixture
    // began.
    expect_store_at_start("tree released");

    iq_value[IQ_PAUSING] = 3 * UNITY;
    // Outside a group saving an internal is a no-op: the value stays at 3.0 and no entry is
    // pushed.
    save_internal(IQ_PAUSING);
    EXPECT_EQ(save_stack_top, NULL_REF);
    EXPECT_EQ(iq_value[IQ_PAUSING], 3 * UNITY);
    expect_store_at_start("nothing saved");
}

TEST_F(SaveStackTest, AVariableComesBackWithItsTree) {
    NodeRef old_a = known_attribute(5 * UNITY);
    NodeRef old_root = symbol_operand(X);
    // Both store counters are taken before the group, so that after the restore they show the tree
    // built inside the group was fully given back.
    int32_t low = words_in_low_use, high = words_in_high_use;

    push_group_boundary();
    save_symbol(X);
    // The old root is marked as saved and kept, while the symbol is emptied so a fresh meaning can
    // be made in the group.
    EXPECT_EQ(name_kind(old_root), NK_ROOT_SAVED);
    EXPECT_EQ(symbol_operand(X), NULL_REF);
    EXPECT_EQ(value_type(old_a), VT_KNOWN_NUMERIC) << "the hidden tree is kept";
    // Inside the group x is a new variable.
    NodeRef new_a = known_attribute(7 * UNITY);
    EXPECT_NE(symbol_operand(X), old_root);
    // Growing the new tree with x[1] adds nodes that the restore must also free for the counters
    // at 71 and 72 to match.
    find(X, {sub(UNITY)});
    EXPECT_EQ(value_field(new_a), 7 * UNITY);

    restore_group();
    EXPECT_EQ(save_stack_top, NULL_REF);
    EXPECT_EQ(symbol_operand(X), old_root);
    EXPECT_EQ(symbol_command(X), CMD_VARIABLE);
    EXPECT_EQ(name_kind(old_root), NK_VAR_ROOT);
    EXPECT_EQ(find(X, {attr(A)}), old_a);
    EXPECT_EQ(value_field(old_a), 5 * UNITY);
    EXPECT_EQ(words_in_low_use, low);
    EXPECT_EQ(words_in_high_use, high);
    // The restored tree still belongs to x and must be freed here, or the store check would fail.
    clear_symbol(X, false);
    expect_store_at_start("after clearing");
}

TEST_F(SaveStackTest, GuardedVariableRootIsRestoredToo) {
    NodeRef root = find(Y, {});
    // Unlike a save outside a group, a save inside one keeps the guard offset, which comes back
    // with the meaning at 84.
    symbol_meaning[Y].command = CMD_VARIABLE + GUARDED_OFFSET;
    push_group_boundary();
    save_symbol(Y);
    EXPECT_EQ(name_kind(root), NK_ROOT_SAVED);
    restore_group();
    EXPECT_EQ(symbol_command(Y), CMD_VARIABLE + GUARDED_OFFSET);
    EXPECT_EQ(symbol_operand(Y), root);
    EXPECT_EQ(name_kind(root), NK_VAR_ROOT);
    clear_symbol(Y, false);
    expect_store_at_start("after clearing");
}

TEST_F(SaveStackTest, AMacroMeaningKeepsItsBodyWhileSaved) {
    NodeRef body = take_word();
    set_token_info(body, 0);  // one reference
    symbol_meaning[Y] = Meaning{body, CMD_MACRO};
    int32_t high = words_in_high_use;
    push_group_boundary();
    save_symbol(Y);
    EXPECT_EQ(words_in_high_use, high + 1) << "only the boundary is new";
    // Saving a macro meaning moves the body onto the stack without adding a reference to it.
    EXPECT_EQ(token_info(body), 0);
    // Giving Y a variable root inside the group; the restore must free it along with the boundary
    // word for the count at 104 to hold.
    find(Y, {});
    restore_group();
    EXPECT_EQ(symbol_command(Y), CMD_MACRO);
    EXPECT_EQ(symbol_operand(Y), body);
    EXPECT_EQ(words_in_high_use, high);
    clear_symbol(Y, false);
    // Clearing the restored macro drops the body's single reference and frees it.
    expect_store_at_start("macro released");
}

TEST_F(SaveStackTest, InternalsAndNestedGroups) {
    iq_value[IQ_GRANULARITY] = UNITY;
    iq_value[IQ_FILL_IN] = 2 * UNITY;
    push_group_boundary();
    save_internal(IQ_GRANULARITY);
    EXPECT_EQ(iq_value[IQ_GRANULARITY], UNITY) << "saving does not change the value";
    iq_value[IQ_GRANULARITY] = 10 * UNITY;
    push_group_boundary();
    // The inner save records 10.0, which the first restore brings back at 125.
    save_internal(IQ_GRANULARITY);
    save_internal(IQ_FILL_IN);
    iq_value[IQ_GRANULARITY] = 20 * UNITY;
    iq_value[IQ_FILL_IN] = 30 * UNITY;
    save_internal(IQ_FILL_IN);  // saved twice in one group: the first value wins
    iq_value[IQ_FILL_IN] = 40 * UNITY;

    // Entries are undone newest first, so for fill-in the entry holding 30.0 is undone before the
    // one holding 2.0, and 2.0 is what remains.
    restore_group();
    EXPECT_EQ(iq_value[IQ_GRANULARITY], 10 * UNITY);
    EXPECT_EQ(iq_value[IQ_FILL_IN], 2 * UNITY);
    // The outer boundary and its entry for granularity are still on the stack until the second
    // restore.
    EXPECT_NE(save_stack_top, NULL_REF);
    restore_group();
    EXPECT_EQ(iq_value[IQ_GRANULARITY], UNITY);
    EXPECT_EQ(save_stack_top, NULL_REF);
    expect_store_at_start("after both groups");
}

TEST_F(SaveStackTest, RestoresAreTraced) {
    // The internal needs a name for the trace line to print it.
    iq_name[IQ_FILL_IN] = S_IQ_NAME_FILL_IN;
    iq_value[IQ_FILL_IN] = -UNITY / 2;
    known_attribute(UNITY);
    push_group_boundary();
    save_internal(IQ_FILL_IN);
    save_symbol(X);
    // Zeroing the value makes the restore of -0.5 observable at 149.
    iq_value[IQ_FILL_IN] = 0;

    iq_value[IQ_TRACE_RESTORES] = UNITY;
    // The outcome starts at CLEAN so that the trace can be seen raising it to WARNED.
    run_outcome = CLEAN;
    restore_group();
    // Entries come back in the reverse order of saving.
    EXPECT_EQ(take_output(), "{restored x}\n{restored corner_fill=-0.5}\n");
    EXPECT_EQ(run_outcome, WARNED);
    EXPECT_EQ(iq_value[IQ_FILL_IN], -UNITY / 2);

    // With tracing off, a restore prints nothing.
    iq_value[IQ_TRACE_RESTORES] = 0;
    push_group_boundary();
    save_internal(IQ_FILL_IN);
    restore_group();
    EXPECT_EQ(take_output(), "");
    clear_symbol(X, false);
    expect_store_at_start("after clearing");
}

}  // namespace
}  // namespace ql::test
