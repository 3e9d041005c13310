// The end of a run: the usage report and the paging statistics in the transcript.
#include <fstream>
#include <iterator>

#include "core/strings.h"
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

}  // namespace
}  // namespace ql::test
