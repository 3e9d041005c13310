// Output files that must not be left half-written: a failed write removes them, a
// finished one stays.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "dos/host.h"
#include "tests/support/tempdir.h"

namespace ql {
namespace {

// True when the name exists, whatever its type.
bool exists(const std::string& name) {
    return ::access(name.c_str(), F_OK) == 0;
}

// io_failure ends the child with the error number as its exit code and a message naming the
// failure. The file opened with open_unfinished and written to is gone afterwards.
TEST(UnfinishedOutputDeathTest, AFailedWriteLeavesNoFile) {
    test::TempDir dir;
    std::string name = dir.path() + "/font.qrf";
    EXPECT_EXIT(
        {
            dos::FileHandle f = dos::open_unfinished(name);
            dos::write_bytes(f, "abcd", 4);
            dos::io_failure(ENOSPC);
        },
        testing::ExitedWithCode(ENOSPC), "file input/output failed");
    EXPECT_FALSE(exists(name));
}

// Even when SIGTERM kills the process the file is removed, and the child still dies from that
// signal rather than exiting normally.
TEST(UnfinishedOutputDeathTest, AFatalSignalLeavesNoFile) {
    test::TempDir dir;
    std::string name = dir.path() + "/font.qfm";
    EXPECT_EXIT(
        {
            dos::FileHandle f = dos::open_unfinished(name);
            dos::write_bytes(f, "abcd", 4);
            ::raise(SIGTERM);
        },
        testing::KilledBySignal(SIGTERM), "");
    EXPECT_FALSE(exists(name));
}

// finish_output marks the first file as complete, so the later failure removes only the file that
// is still open.
TEST(UnfinishedOutputDeathTest, AFinishedFileStaysWhenTheProcessFailsLater) {
    test::TempDir dir;
    std::string done = dir.path() + "/done.qfm";
    std::string open = dir.path() + "/open.qrf";
    EXPECT_EXIT(
        {
            dos::FileHandle f = dos::open_unfinished(done);
            dos::write_bytes(f, "abcd", 4);
            dos::finish_output(f);
            dos::FileHandle g = dos::open_unfinished(open);
            dos::write_bytes(g, "ef", 2);
            dos::io_failure(EIO);
        },
        testing::ExitedWithCode(EIO), "");
    EXPECT_TRUE(exists(done));
    EXPECT_FALSE(exists(open));
}

// Given an err out-parameter, a failure to create the file returns dos::NO_FILE and stores the
// errno value instead of ending the process.
TEST(UnfinishedOutput, AFileThatCannotBeCreatedReportsWhy) {
    int err = 0;
    EXPECT_EQ(dos::open_unfinished("/nonexistent-dir/x.qrf", &err), dos::NO_FILE);
    EXPECT_EQ(err, ENOENT);
}

}  // namespace
}  // namespace ql
