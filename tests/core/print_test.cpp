// Printing: decimal output, the visible notation and line wrapping per destination.
#include <climits>
#include <fstream>
#include <iterator>

#include "tests/support/fixture.h"
#include "tests/support/tempdir.h"

namespace ql::test {
namespace {

class PrintTest : public Fixture {};

// -2147483647 - 1 spells the int32 minimum, whose magnitude 2147483648 has no int32 value, so
// printing it must not negate it; the cases near -100000000 and -1000000000 check the nine- and
// ten-digit lengths of negatives.
TEST_F(PrintTest, PutIntCoversTheWholeRange) {
    struct Case {
        int32_t value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {7, "7"},
        {-7, "-7"},
        {2147483647, "2147483647"},
        {-2147483647 - 1, "-2147483648"},
        {-100000000, "-100000000"},
        {-99999999, "-99999999"},
        {-100000009, "-100000009"},
        {-199999999, "-199999999"},
        {-1000000000, "-1000000000"},
    };
    for (const Case& c : cases) {
        put_int(c.value);
        EXPECT_EQ(take_output(), c.text) << c.value;
    }
}

// A Fixed16 counts 1/65536 units, as 65536 printing "1" shows, and fractions are rounded to at
// most five digits: 1/65536 = 0.0000153 shows as 0.00002, 6554/65536 = 0.100006 as 0.1,
// 21845/65536 = 0.333328 as 0.33333, and 0x7fffffff is 32767 plus 65535/65536.
TEST_F(PrintTest, PutFixedExamples) {
    struct Case {
        Fixed16 value;
        const char* text;
    } cases[] = {
        {1, "0.00002"},     {32768, "0.5"},     {-32768, "-0.5"},
        {65536, "1"},       {-65536 * 3, "-3"}, {0, "0"},
        {6554, "0.1"},      {65535, "0.99998"}, {0x7fffffff, "32767.99998"},
        {21845, "0.33333"}, {-1, "-0.00002"},
    };
    for (const Case& c : cases) {
        put_fixed(c.value);
        EXPECT_EQ(take_output(), c.text) << c.value;
    }
}

// Reads a decimal the way the scanner rounds it: the nearest Fixed16.
Fixed16 read_back(const std::string& s) {
    bool neg = s[0] == '-';
    size_t i = neg ? 1 : 0;
    int64_t ip = 0;
    while (i < s.size() && s[i] != '.') ip = ip * 10 + (s[i++] - '0');
    int64_t num = 0, den = 1;
    if (i < s.size())
        for (++i; i < s.size(); ++i) {
            num = num * 10 + (s[i] - '0');
            den *= 10;
        }
    // Adding den and dividing by 2 * den rounds num/den * 65536 to the nearest unit, halves
    // upward: "0.1" gives (131072 + 10) / 20 = 6554.
    int64_t frac = (num * 65536 * 2 + den) / (2 * den);
    int64_t v = ip * 65536 + frac;
    return static_cast<Fixed16>(neg ? -v : v);
}

TEST_F(PrintTest, PutFixedIsShortestAndReadsBack) {
    uint32_t x = 12345;
    for (int k = 0; k < 200000; ++k) {
        x = x * 1103515245u + 12345u;
        // (x >> 1) lies in 0..0x7fffffff, so subtracting 0x3fffffff centres the later values on
        // zero, from -0x3fffffff to 0x40000000, within int32; the fixed seed makes a failure
        // repeat on every run.
        Fixed16 v = static_cast<Fixed16>(k < 70000 ? k : (x >> 1) - 0x3fffffff);
        put_fixed(v);
        std::string s = take_output();
        ASSERT_EQ(read_back(s), v) << s;
        // Shortest: dropping the last digit must not read back as the same value.
        size_t dot = s.find('.');
        if (dot != std::string::npos && s.size() - dot > 2) {
            ASSERT_NE(read_back(s.substr(0, s.size() - 1)), v) << s;
        }
        ASSERT_LE(dot == std::string::npos ? 0 : s.size() - dot - 1, 5u) << s;
    }
}

// Codes below 32 print as ^^ and the character 64 higher (0 gives @, 31 gives _), 127 as ^^ and
// the character 64 lower (?), and codes from 128 as ^^ with two lowercase hex digits (200 gives
// c8).
TEST_F(PrintTest, VisibleNotation) {
    struct Case {
        uint8_t code;
        const char* text;
    } cases[] = {
        {0, "^^@"},    {1, "^^A"},    {31, "^^_"},   {127, "^^?"},
        {128, "^^80"}, {200, "^^c8"}, {255, "^^ff"}, {'A', "A"},
    };
    for (const Case& c : cases) {
        put_char(c.code);
        EXPECT_EQ(take_output(), c.text) << int(c.code);
    }
}

class WrapTest : public Fixture {
   protected:
    TempDir dir;
    void SetUp() override {
        Fixture::SetUp();
        log_file = dos::open_write("wrap.log");
        transcript_open = true;
    }
    void TearDown() override {
        close_transcript();
        transcript_open = false;
        Fixture::TearDown();
    }
    std::string log_text() {
        flush_output();
        std::ifstream f(dir.path() + "/wrap.log");
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
};

// Each destination keeps its own column and breaks right after the 79th character: the terminal,
// at column 10, takes 69 x's, breaks and keeps the last 10; the empty log takes all 79, breaks,
// and put_newline adds an empty line.
TEST_F(WrapTest, EachDestinationBreaksAtItsOwnColumn) {
    // The terminal already holds 10 characters; the log is empty.
    output_target = TO_TERMINAL;
    put_text("0123456789");
    output_target = TO_BOTH;
    for (int k = 0; k < 79; ++k) put_char('x');
    put_newline();
    std::string term = take_output();
    EXPECT_EQ(term, "0123456789" + std::string(69, 'x') + "\n" + std::string(10, 'x') + "\n");
    EXPECT_EQ(log_text(), std::string(79, 'x') + "\n\n");
}

TEST_F(WrapTest, LogAloneAndTerminalAlone) {
    output_target = TO_LOG;
    for (int k = 0; k < 80; ++k) put_char('l');
    EXPECT_EQ(log_column, 1);
    output_target = TO_TERMINAL;
    for (int k = 0; k < 158; ++k) put_char('t');
    EXPECT_EQ(take_output(), std::string(79, 't') + "\n" + std::string(79, 't') + "\n");
    EXPECT_EQ(log_text(), std::string(79, 'l') + "\nl");
}

TEST_F(WrapTest, ContextBufferKeepsTheLastCharactersAndCountsAll) {
    output_target = TO_CONTEXT_BUFFER;
    output_tally = 0;
    context_limit = 1000;
    for (int k = 0; k < 100; ++k) put_raw_char(static_cast<uint8_t>('a' + k % 26));
    EXPECT_EQ(output_tally, 100);
    // The buffer is a ring of 79 slots indexed by position modulo 79: slot 20 keeps character 99,
    // 'a' + 21, and slot 0 was overwritten by character 79, 'a' + 1, while output_tally still
    // counts all 100.
    EXPECT_EQ(context_chars[99 % 79], 'a' + 99 % 26);
    EXPECT_EQ(context_chars[0], 'a' + 79 % 26);  // position 79 wrapped onto 0
    output_target = TO_TERMINAL;
}

TEST_F(WrapTest, TraceGoesToTheLogUnlessOnline) {
    output_target = TO_BOTH;
    run_outcome = CLEAN;
    begin_trace();
    // Starting a trace while output goes to both moves it to the log alone and raises the outcome
    // from CLEAN to WARNED; end_trace(false) restores the earlier target.
    EXPECT_EQ(output_target, TO_LOG);
    EXPECT_EQ(run_outcome, WARNED);
    end_trace(false);
    EXPECT_EQ(output_target, TO_BOTH);
    iq_value[IQ_TRACE_ONLINE] = 65536;
    begin_trace();
    EXPECT_EQ(output_target, TO_BOTH);
    end_trace(true);
}

TEST_F(WrapTest, PairsTwoDigitsAndTraceHeads) {
    output_target = TO_TERMINAL;
    // 3 * 65536 and -32768 print as 3 and -0.5; put_two_digits keeps only the last two digits of
    // the magnitude, so -2026 gives 26, and pads 7 to 07.
    put_pair(65536 * 3, -32768);
    put_char(' ');
    put_two_digits(-2026);
    put_char(' ');
    put_two_digits(7);
    EXPECT_EQ(take_output(), "(3,-0.5) 26 07");
    // A trace head goes to the transcript only, marks the run as warned and ends with
    // the line number.
    output_target = TO_BOTH;
    run_outcome = CLEAN;
    line_no = 42;
    put_trace_head(str("{"), str("}"), true);
    end_trace(false);
    EXPECT_EQ(take_output(), "");
    EXPECT_EQ(run_outcome, WARNED);
    EXPECT_EQ(log_text(), "{ at line 42}:\n");
}

}  // namespace
}  // namespace ql::test
