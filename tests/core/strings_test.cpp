// The string pool: making, comparing and dropping strings, and its two capacities.
#include <unistd.h>

#include "tests/support/fixture.h"
#include "tests/support/tempdir.h"

namespace ql::test {
namespace {

class StringsTest : public Fixture {};

// The result is the difference of the first differing characters, or of the lengths when one
// string begins the other: "abd" against "abc" gives 'd' - 'c' = 1, and "" against "xyz" gives 0 -
// 3 = -3.
TEST_F(StringsTest, CompareStrings) {
    struct Case {
        const char *s, *t;
        int32_t result;
    } cases[] = {
        {"ab", "abc", -1}, {"b", "abc", 1}, {"abc", "abc", 0}, {"abd", "abc", 1},
        {"", "", 0},       {"", "xyz", -3}, {"a", "b", -1},    {"abcd", "ab", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compare_strings(str(c.s), str(c.t)), c.result) << c.s << " " << c.t;
}

TEST_F(StringsTest, DropStringInTheMiddleWaitsForTheTop) {
    uint16_t start_count = string_count, start_end = pool_end;
    StringId a = str("alpha"), b = str("beta"), c = str("gamma");
    drop_string(a);
    EXPECT_EQ(string_refs[a], 0);
    EXPECT_EQ(string_count, start_count + 3);  // characters stay while b and c live
    drop_string(b);
    EXPECT_EQ(string_count, start_count + 3);
    // Dropping the newest also removes the unreferenced strings right below it.
    drop_string(c);
    EXPECT_EQ(string_count, start_count);
    EXPECT_EQ(pool_end, start_end);
}

TEST_F(StringsTest, DropNewestStopsAtALiveString) {
    StringId a = str("kept"), b = str("gone");
    // string_starts[a + 1] is where the characters of a end, the place pool_end must fall back to
    // once b is gone.
    uint16_t end_after_a = string_starts[a + 1];
    drop_string(b);
    EXPECT_EQ(string_count, a + 1);
    EXPECT_EQ(pool_end, end_after_a);
}

TEST_F(StringsTest, ReferenceCounts) {
    // A new string starts with one reference, as the next add makes it 2.
    StringId s = str("counted");
    add_string_ref(s);
    EXPECT_EQ(string_refs[s], 2);
    release_string_ref(s);
    EXPECT_EQ(string_refs[s], 1);
    EXPECT_EQ(string_count, s + 1);
    release_string_ref(s);
    EXPECT_EQ(string_count, s);  // the last reference frees it
    StringId p = str("permanent");
    // A count of PERMANENT_REF is left unchanged by both release and add.
    string_refs[p] = PERMANENT_REF;
    release_string_ref(p);
    add_string_ref(p);
    EXPECT_EQ(string_refs[p], PERMANENT_REF);
}

TEST_F(StringsTest, PrintingAnUnmadeStringShowsTheInvalidText) {
    // string_count is the first id not yet made and -1 lies below every id; together the two calls
    // print six question marks.
    put_string(string_count);
    put_string(-1);
    EXPECT_EQ(take_output(), "??????");
}

TEST_F(StringsTest, PoolTargetStoresOneByte) {
    // In the pool, code 200 is stored as one raw byte; only printing it to the terminal turns it
    // into ^^c8.
    output_target = TO_POOL;
    put_char(200);
    output_target = TO_TERMINAL;
    StringId s = finish_string();
    ASSERT_EQ(string_length(s), 1u);
    EXPECT_EQ(pool_chars[string_starts[s]], 200);
    put_string(s);
    EXPECT_EQ(take_output(), "^^c8");
}

using StringsDeathTest = StringsTest;

// The block runs in a child process: terminal output goes to standard error so EXPECT_EXIT can
// match the capacity message, and reserving POOL_SIZE over and over must end in the FATAL exit.
TEST_F(StringsDeathTest, PoolSizeOverflowIsFatal) {
    TempDir dir;  // the fatal report opens a transcript
    EXPECT_EXIT(
        {
            terminal_to_stderr();
            interaction_mode = SCROLLING;
            for (;;) reserve_pool(POOL_SIZE);
        },
        ::testing::ExitedWithCode(FATAL), "Capacity exceeded \\[pool size=[0-9]+\\]");
}

TEST_F(StringsDeathTest, StringCountOverflowIsFatal) {
    // Read here, outside the child, because the expected message is built in this process; the
    // reported limit is 3000 less the strings made at start.
    uint16_t initial = initial_string_count;
    TempDir dir;
    EXPECT_EXIT(
        {
            terminal_to_stderr();
            interaction_mode = SCROLLING;
            for (;;) finish_string();
        },
        ::testing::ExitedWithCode(FATAL),
        "Capacity exceeded \\[number of strings=" + std::to_string(3000 - initial) + "\\]");
}

}  // namespace
}  // namespace ql::test
