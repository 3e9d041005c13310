// The error machinery: the dialogue's answers, help lines, the error limit and the
// fatal reports.
#include <sys/resource.h>

#include <csignal>

#include "core/lineinput.h"
#include "frontend/tokenlists.h"
#include "pool_ids.h"
#include "tests/support/fixture.h"
#include "tests/support/tempdir.h"

namespace ql::test {
namespace {

// Fixture for the error dialogue: each test starts with one terminal level holding the typed line
// "first", the answers to the dialogue go in through `in`, and take_output returns what the
// terminal showed.
class ErrorsTest : public Fixture {
   protected:
    void SetUp() override {
        Fixture::SetUp();
        // The bottom terminal level holds a typed line, as after start-up.
        load_line_from_host("first", 5);
        // The bound is set to the end of the loaded text and the cursor to the bound, so the whole
        // line counts as read and the context shows all of it; the '%' is written at the bound,
        // and buf_first moves one past it so a level pushed later is loaded beyond this line.
        cur_level.bound = static_cast<uint16_t>(buf_last);
        cur_level.cursor = cur_level.bound;
        line_buf[cur_level.bound] = '%';
        buf_first = buf_last + 1;
    }

    // Reports a made-up error with two help lines, the answers typed in `answers`.
    std::string error_with(const std::string& answers) {
        in = answers;
        // Capture starts before the message so the context, prompt and any help or menu that
        // report_error prints are all in `out`.
        dos::term_capture(&out, &in);
        start_error_message(S_NUMBER_TOO_LARGE);
        set_help({S_HELP_NUMBER_1, S_HELP_NUMBER_2});
        report_error();
        return take_output();
    }

    // Reads pool string `s` from the pool's characters at its start offset for its length, so
    // expected help and menu lines come from the pool and not from copies in the tests.
    static std::string text(StringId s) {
        return std::string(reinterpret_cast<const char*>(pool_chars + string_starts[s]),
                           string_length(s));
    }
};

TEST_F(ErrorsTest, ReturnGoesOn) {
    std::string shown = error_with("\n");
    // The context line "<typed> first" is 13 characters and, with the cursor at the bound, the
    // line below it is 13 blanks before the "? " prompt.
    EXPECT_EQ(shown, "! Number is too large.\n<typed> first\n             \n? ");
    // A bare Return lets the run go on, but the outcome is already marked ERRORS and the mode
    // stays stop-on-error.
    EXPECT_EQ(run_outcome, ERRORS);
    EXPECT_EQ(interaction_mode, STOP_ON_ERROR);
}

TEST_F(ErrorsTest, HelpThenHelpAgain) {
    // The help answer works in either case: the first prints the two help lines, the second finds
    // them used up and prints the after-help text, whose second line is the same string as in the
    // no-help text.
    std::string shown = error_with("h\nH\n\n");
    std::string expected = text(S_HELP_NUMBER_1) + "\n" + text(S_HELP_NUMBER_2) + "\n";
    std::string after = text(S_HELP_AFTER_1) + "\n" + text(S_HELP_NO_HELP_2) + "\n" +
                        text(S_HELP_AFTER_3) + "\n" + text(S_HELP_AFTER_4) + "\n";
    EXPECT_NE(shown.find("? " + expected + "\n? " + after), std::string::npos) << shown;
}

TEST_F(ErrorsTest, HelpWithoutHelpLines) {
    in = "H\n\n";
    start_error_message(S_NUMBER_TOO_LARGE);
    // With no help lines set, the help answer gets the no-help text.
    help_count = 0;
    report_error();
    std::string shown = take_output();
    EXPECT_NE(shown.find(text(S_HELP_NO_HELP_1) + "\n" + text(S_HELP_NO_HELP_2) + "\n"),
              std::string::npos)
        << shown;
}

TEST_F(ErrorsTest, UserHelpTextPercentConvention) {
    in = "H\n\n";
    // In user help text '%' ends a line and "%%" stands for one '%': "one%two%%three%" gives the
    // lines "one" and "two%three"; report_error also clears use_error_help.
    error_help_text = str("one%two%%three%");
    use_error_help = true;
    start_error_message(S_NUMBER_TOO_LARGE);
    report_error();
    std::string shown = take_output();
    EXPECT_NE(shown.find("? one\ntwo%three\n"), std::string::npos) << shown;
    EXPECT_FALSE(use_error_help);
}

TEST_F(ErrorsTest, MenuForUnknownAnswers) {
    // "?" is no answer, so the menu is printed and the prompt comes again; the final empty answer
    // ends the dialogue.
    std::string shown = error_with("?\n\n");
    std::string menu = text(S_ERROR_MENU_1) + "\n" + text(S_ERROR_MENU_2) + "\n" +
                       text(S_ERROR_MENU_3) + "\n" + text(S_ERROR_MENU_5) + "\n" +
                       text(S_ERROR_MENU_6) + "\n? ";
    EXPECT_NE(shown.find("? " + menu), std::string::npos) << shown;
    // The edit offer needs a file; at the terminal it is absent.
    EXPECT_EQ(shown.find(text(S_ERROR_MENU_4)), std::string::npos);
}

TEST_F(ErrorsTest, ModeLetters) {
    struct Case {
        const char* answer;
        uint8_t mode;
        StringId name;
        uint8_t target;
    } cases[] = {
        {"q\n", SILENT, S_MODE_SILENT, TO_NOWHERE},
        {"R\n", NO_STOP, S_MODE_NO_STOP, TO_TERMINAL},
        {"s\n", SCROLLING, S_MODE_SCROLLING, TO_TERMINAL},
    };
    // Every case starts from stop-on-error, terminal output and five errors, to show that a mode
    // letter sets mode and target and clears the count.
    for (const Case& c : cases) {
        interaction_mode = STOP_ON_ERROR;
        output_target = TO_TERMINAL;
        error_count = 5;
        std::string shown = error_with(c.answer);
        EXPECT_EQ(interaction_mode, c.mode) << c.answer;
        EXPECT_EQ(output_target, c.target) << c.answer;
        EXPECT_EQ(error_count, 0) << c.answer;
        // Silent mode sends output nowhere, so no confirmation line can be looked for.
        if (c.mode != SILENT) {
            EXPECT_NE(shown.find("? " + text(S_MODE_LEAD) + text(c.name) + ".\n"),
                      std::string::npos)
                << shown;
        }
    }
}

TEST_F(ErrorsTest, InsertTakesTheRestOfTheLine) {
    uint8_t levels = level_count;
    // "I" with text after it pushes one new terminal level whose unread part is that text.
    error_with("Ifoo bar\n");
    ASSERT_EQ(level_count, levels + 1);
    EXPECT_EQ(cur_level.origin, SRC_TERMINAL);
    std::string inserted(reinterpret_cast<const char*>(line_buf + cur_level.cursor),
                         cur_level.bound - cur_level.cursor);
    EXPECT_EQ(inserted, "foo bar");
}

TEST_F(ErrorsTest, InsertAsksForTheText) {
    // A bare "I" prompts for the text and takes the next typed line.
    std::string shown = error_with("I\nbaz\n");
    EXPECT_NE(shown.find(text(S_INSERT_PROMPT)), std::string::npos) << shown;
    std::string inserted(reinterpret_cast<const char*>(line_buf + cur_level.cursor),
                         cur_level.bound - cur_level.cursor);
    EXPECT_EQ(inserted, "baz");
}

TEST_F(ErrorsTest, DigitsDeleteTokens) {
    // Three tokens wait on a level above the terminal.
    push_line_level();
    // A string-origin level holding "a b c" with its cursor at its begin, so all three tokens are
    // unread; bound, '%' and buf_first are set as in SetUp.
    cur_level.origin = SRC_STRING;
    buf_last = buf_first;
    for (char c : std::string("a b c")) line_buf[buf_last++] = static_cast<uint8_t>(c);
    cur_level.bound = static_cast<uint16_t>(buf_last);
    cur_level.cursor = cur_level.begin;
    line_buf[cur_level.bound] = '%';
    buf_first = buf_last + 1;
    std::string shown = error_with("2\n\n");
    // After the deletion the context is shown again, with the break after "a b".
    EXPECT_NE(shown.find("? <string input> a b\n                   c\n"), std::string::npos)
        << shown;
    // After a deletion the first help entry is the deletion help.
    EXPECT_EQ(help_texts[1], S_HELP_DELETED_1);
    // Only "c" is left: "2" removed "a" and "b", and the single-letter symbol scanned is its
    // character code plus one.
    scan_token();
    EXPECT_EQ(tok_sym, 'c' + 1);
}

TEST_F(ErrorsTest, NoStopModeWritesHelpToTheLogOnly) {
    interaction_mode = NO_STOP;
    std::string shown = error_with("");
    // In no-stop mode there is no "? " prompt: the shown text ends after the context, and the
    // error is still counted.
    EXPECT_EQ(shown, "! Number is too large.\n<typed> first\n             \n");
    EXPECT_EQ(error_count, 1);
}

TEST_F(ErrorsTest, InterruptForbidsDeletion) {
    interrupt_pending = 1;
    in = "1\n\n";
    handle_interrupt();
    std::string shown = take_output();
    EXPECT_NE(shown.find("! Interrupted."), std::string::npos) << shown;
    EXPECT_EQ(shown.find(text(S_HELP_DELETED_1)), std::string::npos) << shown;
    EXPECT_NE(shown.find(text(S_ERROR_MENU_1)), std::string::npos) << shown;
    EXPECT_EQ(interrupt_pending, 0);
    EXPECT_TRUE(deletions_allowed);
    EXPECT_EQ(interaction_mode, STOP_ON_ERROR);
}

TEST_F(ErrorsTest, InterruptWaitsWhileNotAllowed) {
    interrupt_pending = 1;
    interrupts_allowed = false;
    handle_interrupt();
    // While interrupts are not allowed the flag stays set and nothing is printed; it is reset so
    // later tests see no pending interrupt.
    EXPECT_EQ(interrupt_pending, 1);
    EXPECT_EQ(take_output(), "");
    interrupt_pending = 0;
}

TEST_F(ErrorsTest, InterruptKeyOnlySetsTheFlag) {
    dos::install_interrupt_handler(&interrupt_pending);
    interrupt_pending = 0;
    // raise returns only after the handler has run, so the flag can be checked right after it.
    std::raise(SIGINT);
    EXPECT_EQ(interrupt_pending, 1);
    interrupt_pending = 0;
}

using ErrorsDeathTest = ErrorsTest;

// Runs `body` in a child whose terminal output goes to standard error.
#define QL_EXPECT_EXIT(body, code, pattern) \
    EXPECT_EXIT(                            \
        {                                   \
            terminal_to_stderr();           \
            body;                           \
        },                                  \
        ::testing::ExitedWithCode(code), pattern)

TEST_F(ErrorsDeathTest, HundredErrorsEndTheRun) {
    TempDir dir;
    interaction_mode = NO_STOP;
    // In no-stop mode the hundredth error in a row ends the run fatally; the next test shows that
    // 99 do not.
    QL_EXPECT_EXIT(
        for (int k = 0; k < 100; ++k) {
            start_error_message(S_NUMBER_TOO_LARGE);
            report_error();
        },
        FATAL, "100 errors without a pause");
}

TEST_F(ErrorsDeathTest, NinetyNineErrorsDoNot) {
    interaction_mode = NO_STOP;
    for (int k = 0; k < 99; ++k) {
        start_error_message(S_NUMBER_TOO_LARGE);
        report_error();
    }
    EXPECT_EQ(error_count, 99);
}

TEST_F(ErrorsDeathTest, QuitEndsWithErrors) {
    TempDir dir;
    in = "X\n";
    QL_EXPECT_EXIT(
        {
            start_error_message(S_NUMBER_TOO_LARGE);
            report_error();
        },
        ERRORS, "Time used: [0-9]+ seconds");
}

TEST_F(ErrorsDeathTest, ElapsedTimeWrapsAtMidnight) {
    TempDir dir;
    // Started at 23:59:30, ending at 00:00:10 the next day: 40 seconds.
    start_time[0] = 23;
    // start_time holds hours, minutes and seconds; the end time comes from SOURCE_DATE_EPOCH in
    // the child, and 30 seconds to midnight plus 10 after it gives 40.
    start_time[1] = 59;
    start_time[2] = 30;
    QL_EXPECT_EXIT(
        {
            setenv("SOURCE_DATE_EPOCH", "1781395210", 1);
            leave_run();
        },
        CLEAN, "Time used: 40 seconds");
}

TEST_F(ErrorsDeathTest, ConfusionBeforeAndAfterErrors) {
    TempDir dir;
    QL_EXPECT_EXIT(internal_confusion(S_WORD_TOKEN_LIST), FATAL,
                   "! Internal fault \\(token list\\)");
    // Each death test forks where it stands, so the first child still sees a run without errors;
    // once run_outcome is ERRORS the same fault gets the other wording.
    run_outcome = ERRORS;
    QL_EXPECT_EXIT(internal_confusion(S_WORD_TOKEN_LIST), FATAL,
                   "! Cannot go on after the errors above \\(token list\\)");
}

TEST_F(ErrorsDeathTest, StackOverflowIsACapacityOverflow) {
    TempDir dir;
    // The capacity report names whatever stack_size_at_start holds.
    stack_size_at_start = 12345;
    QL_EXPECT_EXIT(stack_overflow(), FATAL, "Capacity exceeded \\[processor stack=12345\\]");
}

TEST_F(ErrorsDeathTest, EndOfTerminalInputIsFatal) {
    TempDir dir;
    in = "";
    // With the terminal input at its end, a read at the terminal is an emergency stop.
    QL_EXPECT_EXIT(read_terminal_line(), FATAL, "! Emergency stop");
}

// A recursive routine as the interpreter writes them: it checks the stack on entry.
int descend(int depth) {
    check_stack();
    if (depth == 1 << 30) return 0;  // never reached: the check ends the run first
    // Every frame holds 512 volatile bytes and adds frame[0] after the call returns, so the frames
    // stay on the stack and the depth keeps growing until check_stack ends the run.
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    return descend(depth + 1) + frame[0];
}

TEST_F(ErrorsDeathTest, DeepRecursionIsACapacityOverflowNotACrash) {
    TempDir dir;
    // The base and the size at start give check_stack its limit to measure against.
    dos::mark_stack_base();
    stack_size_at_start = static_cast<uint32_t>(dos::stack_bytes_at_start());
    QL_EXPECT_EXIT(descend(0), FATAL, "Capacity exceeded \\[processor stack=[0-9]+\\]");
}

TEST_F(ErrorsDeathTest, FailedWriteEndsWithTheErrorNumber) {
    // /dev/full opens but every write fails with ENOSPC; write_bytes ends the process with that
    // error number as exit code and in its message.
    dos::FileHandle f = dos::open_write("/dev/full");
    ASSERT_NE(f, dos::NO_FILE);
    EXPECT_EXIT(dos::write_bytes(f, "x", 1), ::testing::ExitedWithCode(ENOSPC), "Runtime error 28");
    dos::close_file(f);
}

TEST_F(ErrorsDeathTest, TooManyOpenFilesIsACapacityOverflow) {
    TempDir dir;
    dir.write("f.ql", "x\n");
    // In the child the descriptor limit is 16, so some of the 20 opens fail for lack of
    // descriptors, and io_succeeded turns that into a capacity report naming the limit.
    QL_EXPECT_EXIT(
        {
            struct rlimit rl;
            rl.rlim_cur = rl.rlim_max = 16;
            setrlimit(RLIMIT_NOFILE, &rl);
            for (uint8_t slot = 1; slot <= 20; ++slot) io_succeeded(open_input_file(slot, "f.ql"));
        },
        FATAL, "Capacity exceeded \\[open text files=16\\]");
}

TEST_F(ErrorsTest, AMissingFileIsNoCapacityProblem) {
    // A missing file gives a nonzero code that io_succeeded reports as false without ending the
    // run; 0 counts as success.
    EXPECT_FALSE(io_succeeded(open_input_file(1, "no/such/file.ql")));
    EXPECT_TRUE(io_succeeded(0));
}

TEST_F(ErrorsDeathTest, EditAnswerNamesTheFileAndLine) {
    TempDir dir;
    push_line_level();
    cur_level.origin = str("story.ql");
    line_no = 12;
    cur_level.bound = cur_level.cursor = cur_level.begin;
    in = "e\n";
    QL_EXPECT_EXIT(
        {
            start_error_message(S_NUMBER_TOO_LARGE);
            report_error();
        },
        ERRORS, "\\? You want to edit file story.ql at line 12");
}

TEST_F(ErrorsTest, EditIsOnlyOfferedForFiles) {
    // At the terminal "E" is not an answer: the menu comes instead.
    std::string shown = error_with("E\n\n");
    EXPECT_NE(shown.find(text(S_ERROR_MENU_1)), std::string::npos) << shown;
}

}  // namespace
}  // namespace ql::test
