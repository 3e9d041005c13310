// The end of a run: the usage report and the paging statistics in the transcript.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "core/driver.h"
#include "core/initial.h"
#include "core/strings.h"
#include "dos/host.h"
#include "eval/savestack.h"
#include "frontend/conditionals.h"
#include "frontend/loops.h"
#include "tests/support/fixture.h"
#include "tests/support/tempdir.h"

namespace ql::test {
namespace {

class EndOfRunDeathTest : public Fixture {
   protected:
    std::string run_to_end(bool stats) {
        TempDir dir;
        iq_value[IQ_TRACE_STATS] = stats ? 65536 : 0;
        EXPECT_EXIT(
            {
                terminal_to_stderr();
                open_transcript();
                str("made during the run");
                leave_run();
            },
            ::testing::ExitedWithCode(CLEAN), "Transcript written to qlput.qlg");
        std::ifstream f(dir.path() + "/qlput.qlg");
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
};

TEST_F(EndOfRunDeathTest, UsageReportWhenStatisticsAreTraced) {
    std::string log = run_to_end(true);
    std::string expected =
        " \n"
        "Here is how much of QUILLANT's memory you used:\n"
        " 2 strings out of " +
        std::to_string(3000 - initial_string_count) +
        "\n"
        " " +
        std::to_string(19 + 9) + " string characters out of " +
        std::to_string(40000 - initial_pool_end) +
        "\n"
        " 1027 words of memory out of 65535\n"
        " 0 symbolic tokens out of 2100\n"
        " 0i,0n,0r,0p,1b stack positions out of 200i,200n,300r,150p,500b\n"
        "There were ";
    // The transcript's own name (qlput.qlg, 9) and the test's string (19) are the two
    // strings made; the low area spans 0..1023 and the high area its static words
    // 65532..65534: 1023 + 65534 - 65532 + 2.
    EXPECT_NE(log.find(expected), std::string::npos) << log;
}

TEST_F(EndOfRunDeathTest, PagingStatisticsAlwaysReachTheTranscript) {
    std::string log = run_to_end(false);
    EXPECT_EQ(log.find("Here is how much"), std::string::npos) << log;
    // The count of accesses depends on what the fixture set up; the line must be there.
    size_t at = log.find("\nThere were ");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_NE(log.find(" accesses to 3 mem and 1 lig pages\n", at), std::string::npos) << log;
}

TEST_F(EndOfRunDeathTest, TimeIsReportedEvenWhenSilent) {
    TempDir dir;
    interaction_mode = SILENT;
    output_target = TO_NOWHERE;
    EXPECT_EXIT(
        {
            terminal_to_stderr();
            leave_run();
        },
        ::testing::ExitedWithCode(CLEAN), "^Time used: [0-9]+ seconds\n$");
}

// Tests, the fuzz target and any embedding run several programs in one process. A run
// that ends inside a block, a conditional and a loop must not leave them to the next
// run: the next run must behave exactly as it does in a fresh process.
struct RunEnded {
    int code;
};

[[noreturn]] void end_run_by_throwing(int code) {
    throw RunEnded{code};
}

// Runs `name`.ql under the initialising program in no-stop mode; its terminal output and
// exit code.
std::pair<std::string, int> run_in_process(const char* name) {
    static const std::string no_input;
    std::string out;
    dos::term_capture(&out, &no_input);
    initialising_variant = true;
    ini_features = &INI_FEATURES;
    std::string first = std::string("\\run_nonstop; include ") + name;
    char prog[] = "qlini";
    char* argv[] = {prog, first.data(), nullptr};
    int code = -1;
    try {
        run_program(2, argv);
    } catch (const RunEnded& e) {
        code = e.code;
    }
    return {out, code};
}

TEST(RunAgainDeathTest, ARunAfterOneThatStoppedInsideBlocksStartsAfresh) {
    EXPECT_EXIT(
        {
            TempDir dir;
            dos::set_exit_hook(end_run_by_throwing);
            // Stops with a capacity report inside a loop, a conditional and a block.
            dir.write("stuck.ql",
                      "brackets ( );\n"
                      "macro deeper = (deeper) end_macro;\n"
                      "number kept; kept := 7;\n"
                      "loop i = 1, 2:\n"
                      "  block; local kept; kept := 1;\n"
                      "  when yes: deeper;\n");
            dir.write("after.ql",
                      "brackets ( );\n"
                      "number kept; kept := 3;\n"
                      "block; local kept; kept := 4; end_block;\n"
                      "peek kept;\n"
                      "when yes: say \"in the branch\"; end_when;\n"
                      "loop i = 1, 2: say \"round \" & digits i; end_loop;\n"
                      "x + y = 5; x - y = 1; peek x; peek y;\n"
                      "finish\n");
            auto fresh = run_in_process("after");
            auto stuck = run_in_process("stuck");
            bool left_open = save_stack_top != NULL_REF && cond_top != NULL_REF &&
                             loop_top != NULL_REF && stuck.second == FATAL;
            auto again = run_in_process("after");
            std::fprintf(stderr, "%s\n---\n%s\n", fresh.first.c_str(), again.first.c_str());
            bool same = fresh == again && fresh.second == CLEAN &&
                        fresh.first.find(">> 3") != std::string::npos &&
                        fresh.first.find("round 2") != std::string::npos;
            std::exit(left_open && same ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ql::test
