// The input stack: putting tokens back, pausing on file lines and the capacity reports.
#include "core/lineinput.h"
#include "eval/values.h"
#include "frontend/tokenlists.h"
#include "pool_ids.h"
#include "tests/support/fixture.h"
#include "tests/support/tempdir.h"

namespace ql::test {
namespace {

class InputTest : public Fixture {
   protected:
    // Ends an empty line at position 1 with the '%' marker and starts free buffer space right
    // after it, so lines read later do not overwrite it.
    void SetUp() override {
        Fixture::SetUp();
        line_buf[1] = '%';
        buf_first = 2;
    }
};

TEST_F(InputTest, PutBackPopsExhaustedListsFirst) {
    NodeRef a = take_word();
    set_token_info(a, 'a' + 1);
    push_token_list(a, LK_BACKED_UP);
    // A NULL_REF cursor marks the list as read to its end; put_back_token pops such levels before
    // it pushes the new one.
    cur_level.cursor = NULL_REF;  // read to its end
    NodeRef b = take_word();
    set_token_info(b, 'b' + 1);
    push_token_list(b, LK_PARAM_TEXT);
    cur_level.cursor = NULL_REF;
    ASSERT_EQ(level_count, 2);
    tok_sym = 'c' + 1;
    tok_cmd = 41;
    // Taken after both lists exist: the equality checked below means the one word of list a comes
    // back while the new token takes one, and list b stays allocated.
    int32_t words_before = words_in_high_use;
    put_back_token();
    // Both exhausted levels are gone; only the new one is above the terminal.
    EXPECT_EQ(level_count, 1);
    EXPECT_EQ(cur_level.kind, LK_BACKED_UP);
    EXPECT_EQ(token_info(cur_level.begin), 'c' + 1);
    // The backed-up list was freed when it was popped; the argument text was not.
    EXPECT_EQ(words_in_high_use, words_before);
    scan_token();
    EXPECT_EQ(tok_sym, 'c' + 1);
}

TEST_F(InputTest, PutBackConstantsKeepTheirValues) {
    tok_sym = 0;
    tok_cmd = 42;  // a numeric constant
    // Minus five in the scale where 65536 is one; the exact value must come back unchanged.
    tok_mod = -5 * 65536;
    put_back_token();
    tok_cmd = 39;  // a string constant
    tok_mod = str("text");
    // Each put-back makes a new level on top, so the tokens return in reverse order: the string
    // first, then the number.
    put_back_token();
    scan_token();
    EXPECT_EQ(tok_cmd, 39);
    put_string(tok_mod);
    EXPECT_EQ(take_output(), "text");
    scan_token();
    EXPECT_EQ(tok_cmd, 42);
    EXPECT_EQ(tok_mod, -5 * 65536);
}

class PausingTest : public InputTest {
   protected:
    TempDir dir;
    void open_file() {
        dir.write("p.ql", "file line\nnext\n");
        // The file is opened for the level just pushed, whose kind open_input_file receives, and
        // its first line is read into that level.
        push_line_level();
        ASSERT_EQ(open_input_file(cur_level.kind, "p.ql"), 0);
        cur_level.origin = str("p.ql");
        ASSERT_TRUE(read_line(cur_level.kind));
    }
    std::string current_line() {
        return std::string(reinterpret_cast<const char*>(line_buf + cur_level.begin),
                           cur_level.bound - cur_level.begin);
    }
    void TearDown() override {
        close_all_input_files();
        InputTest::TearDown();
    }
};

TEST_F(PausingTest, EmptyReplyKeepsTheLine) {
    iq_value[IQ_PAUSING] = 65536;
    open_file();
    in = "\n";
    confirm_line();
    EXPECT_EQ(current_line(), "file line");
    // The pause echoes the line after a newline and then prompts.
    EXPECT_EQ(take_output(), "\nfile line" + std::string("(paused) "));
}

TEST_F(PausingTest, TypedReplyReplacesTheLine) {
    iq_value[IQ_PAUSING] = 65536;
    open_file();
    in = "typed instead\n";
    confirm_line();
    EXPECT_EQ(current_line(), "typed instead");
}

TEST_F(PausingTest, NoPauseBelowScrollMode) {
    iq_value[IQ_PAUSING] = 65536;
    // NO_STOP overrides the pausing setting: the line is kept and nothing is printed.
    interaction_mode = NO_STOP;
    open_file();
    confirm_line();
    EXPECT_EQ(current_line(), "file line");
    EXPECT_EQ(take_output(), "");
}

using InputDeathTest = InputTest;

TEST_F(InputDeathTest, CapacityReports) {
    TempDir dir;
    interaction_mode = SCROLLING;
    // Each block runs in a child process and pushes until a limit is hit; the run must end with
    // FATAL and a report naming that capacity, matched on stderr.
    EXPECT_EXIT(
        {
            terminal_to_stderr();
            for (;;) push_line_level();
        },
        ::testing::ExitedWithCode(FATAL), "number of open input files=20\\]");
    EXPECT_EXIT(
        {
            terminal_to_stderr();
            for (;;) push_token_list(NULL_REF, LK_INSERTED);
        },
        ::testing::ExitedWithCode(FATAL), "input stack size=200\\]");
}

}  // namespace
}  // namespace ql::test
