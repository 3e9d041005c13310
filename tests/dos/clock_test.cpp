// The clock: SOURCE_DATE_EPOCH fixes it, and only sensible values are taken.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "dos/host.h"

namespace ql::test {
namespace {

// Each test sets the variable; the caller's value (the fixed clock the other tests of
// this process rely on) is put back afterwards.
class ClockTest : public ::testing::Test {
   protected:
    void SetUp() override {
        const char* v = std::getenv("SOURCE_DATE_EPOCH");
        had_value = v != nullptr;
        if (had_value) saved = v;
    }
    void TearDown() override {
        if (had_value)
            setenv("SOURCE_DATE_EPOCH", saved.c_str(), 1);
        else
            unsetenv("SOURCE_DATE_EPOCH");
    }
    bool had_value = false;
    std::string saved;
};

TEST_F(ClockTest, FixedByTheEnvironment) {
    setenv("SOURCE_DATE_EPOCH", "1781352000", 1);  // 2026-06-13 12:00:00 UTC
    dos::HostClock c = dos::read_clock();
    EXPECT_EQ(c.year, 2026);
    EXPECT_EQ(c.month, 6);
    EXPECT_EQ(c.day, 13);
    EXPECT_EQ(c.hour, 12);
    EXPECT_EQ(c.minute, 0);
    EXPECT_EQ(c.second, 0);
    EXPECT_EQ(c.hundredths, 0);
}

TEST_F(ClockTest, UnusableValuesFallBackToTheHostClock) {
    for (const char* v : {"999999999999", "18446744073709551616", "-5", "12abc", "abc", ""}) {
        setenv("SOURCE_DATE_EPOCH", v, 1);
        dos::HostClock c = dos::read_clock();
        EXPECT_GE(c.year, 2024) << v;
        EXPECT_LE(c.year, 9999) << v;
        EXPECT_GE(c.month, 1) << v;
        EXPECT_LE(c.month, 12) << v;
    }
    setenv("SOURCE_DATE_EPOCH", "253402300799", 1);  // the last second of 9999
    EXPECT_EQ(dos::read_clock().year, 9999);
}

}  // namespace
}  // namespace ql::test
