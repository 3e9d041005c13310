// Loading the pool file and the code-page file: every failure has its own message.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "frontend/scanner.h"
#include "pool_ids.h"
#include "tests/support/fixture.h"
#include "tests/support/tempdir.h"

namespace ql::test {
namespace {

// Builds the check line that must follow the pool's strings: an asterisk, the value as nine
// zero-padded digits, and a newline. For example, 42 gives "*000000042\n".
std::string check_line(uint32_t value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "*%09u\n", value);
    return buf;
}

class PoolFileTest : public Fixture {
   protected:
    // Gives each test a directory of its own for the pool and code-page files it writes.
    TempDir dir;

    // Loads with a fresh pool; returns the terminal output.
    std::string load(bool* ok) {
        init_char_tables();
        init_string_pool();  // as at start-up: nothing counts as initial yet
        // Throws away terminal text produced during set-up, so the returned string holds only what
        // load_pool_file printed.
        take_output();
        *ok = load_pool_file();
        return take_output();
    }
};

TEST_F(PoolFileTest, Failures) {
    // A pool line is two digits giving a length, then the text; the strings end at a check line. A
    // file that runs out before any check line, even an empty one, reports the missing check sum.
    // A check line is judged for its nine-digit form before its value is compared.
    struct Case {
        const char* name;
        const char* pool;
        std::string message;
    } cases[] = {
        {"no check sum", "03abc\n", "! QL.POOL has no check sum.\n"},
        {"empty file", "", "! QL.POOL has no check sum.\n"},
        {"short check sum", "*12345678\n", "! QL.POOL check sum doesn't have nine digits.\n"},
        {"letter in check sum", "*1234x6789\n", "! QL.POOL check sum doesn't have nine digits.\n"},
        {"wrong check sum", "*000000000\n", "! QL.POOL doesn't match; BRAID me again.\n"},
        {"no digits", "x3abc\n", "! QL.POOL line doesn't begin with two digits.\n"},
        {"one digit", "3\n", "! QL.POOL line doesn't begin with two digits.\n"},
        {"empty line", "\n", "! QL.POOL line doesn't begin with two digits.\n"},
    };
    for (const Case& c : cases) {
        // Clears the file of the previous case, so each case reads only its own text.
        std::remove("ql.pool");
        dir.write("ql.pool", c.pool);
        bool ok = true;
        std::string got = load(&ok);
        EXPECT_FALSE(ok) << c.name;
        EXPECT_EQ(got, c.message) << c.name;
    }
}

TEST_F(PoolFileTest, TooLargeAPool) {
    std::string big;
    std::string line = "99" + std::string(99, 'x') + "\n";
    for (int k = 0; k < 300; ++k) big += line;
    dir.write("ql.pool", big + check_line(POOL_CHECK_VALUE));
    bool ok = true;
    // 300 lines of 99 characters would need 29700 bytes, more than the pool allows. Loading stops
    // at the last line that still leaves 16000 of 40000 bytes free: (40000 − 16000 − 256) / 99 =
    // 239 lines, so pool_end is 256 + 23661 = 23917.
    EXPECT_EQ(load(&ok), "! You have to increase POOLSIZE.\n");
    EXPECT_FALSE(ok);
    // 256 one-character strings and then as many 99-character lines as leave 16000 free.
    EXPECT_EQ(pool_end, 256 + 99 * ((40000 - 16000 - 256) / 99));
}

TEST_F(PoolFileTest, TooManyStrings) {
    // 256 one-character strings and 2744 empty ones fill the table; one more is the
    // capacity report for the number of strings, on one terminal line, and no transcript.
    std::string pool;
    for (int k = 0; k < 2745; ++k) pool += "00\n";
    dir.write("ql.pool", pool + check_line(POOL_CHECK_VALUE));
    bool ok = true;
    EXPECT_EQ(load(&ok), "! Capacity exceeded [number of strings=3000].\n");
    EXPECT_FALSE(ok);
    EXPECT_EQ(string_count, 3000);
    EXPECT_FALSE(transcript_open);
    // access returns nonzero when the file is absent, so this shows that the failure opened no
    // transcript file either.
    EXPECT_NE(access("qlput.qlg", F_OK), 0);
}

TEST_F(PoolFileTest, LinesArePaddedOrCut) {
    // "05ab" claims five characters but holds two, so it is padded with spaces. "02abcd" is cut to
    // its first two characters. Text after the check line is never read as a string.
    dir.write("ql.pool", "03abc\n00\n05ab\n02abcd\n" + check_line(POOL_CHECK_VALUE) + "junk");
    bool ok = false;
    EXPECT_EQ(load(&ok), "");
    ASSERT_TRUE(ok);
    ASSERT_EQ(string_count, 256 + 4);
    auto text = [](StringId s) {
        return std::string(reinterpret_cast<const char*>(pool_chars + string_starts[s]),
                           string_length(s));
    };
    EXPECT_EQ(text(256), "abc");
    EXPECT_EQ(text(257), "");
    EXPECT_EQ(text(258), "ab   ");
    EXPECT_EQ(text(259), "ab");
    // Every string, the 256 single-character ones as well as the loaded ones, is marked permanent.
    for (StringId s = 0; s < string_count; ++s) EXPECT_EQ(string_refs[s], PERMANENT_REF);
    EXPECT_EQ(string_length(65), 1u);
    // A single-character string's one byte is its own number, so string 200 holds byte 200.
    EXPECT_EQ(pool_chars[string_starts[200]], 200);
}

class CodePageTest : public PoolFileTest {
   protected:
    void SetUp() override {
        PoolFileTest::SetUp();
        std::strcpy(run_options.code_page, "test");
        std::memset(char_category, 0, sizeof char_category);
    }
    void TearDown() override {
        // Empties the code-page name so that later tests in the same process run without a
        // code-page file.
        run_options.code_page[0] = '\0';
        PoolFileTest::TearDown();
    }
};

// The header must read exactly "QL code page", and a message shows at most 13 bytes of the bad
// line. A data line needs two lower-case hex digits naming a code that is not printable, space or
// tab. Then come a category letter, '=' or '<', and either H with two lower-case hex digits or C
// with one byte. A byte or code given twice fails on its second line.
TEST_F(CodePageTest, Failures) {
    struct Case {
        const char* name;
        const char* file;  // nullptr: no code-page file
        const char* message;
    } cases[] = {
        {"missing", nullptr, "! I can't read QL code page.\n"},
        {"empty", "", "! Missing QL code page header.\n"},
        {"wrong header", "QL codepage\n", "! Bad QL code page header: 'QL codepage'.\n"},
        {"header cut at 13", "QL code page 2\n", "! Bad QL code page header: 'QL code page '.\n"},
        {"code 20", "QL code page\n20L=He9\n", "! Bad QL code page data: '20L=He9'.\n"},
        {"printable code", "QL code page\n41L=He9\n", "! Bad QL code page data: '41L=He9'.\n"},
        {"tab code", "QL code page\n09L=He9\n", "! Bad QL code page data: '09L=He9'.\n"},
        {"upper-case hex", "QL code page\n8AL=He9\n", "! Bad QL code page data: '8AL=He9'.\n"},
        {"upper-case byte", "QL code page\n8aL=HE9\n", "! Bad QL code page data: '8aL=HE9'.\n"},
        {"too short", "QL code page\n8aL=C\n", "! Bad QL code page data: '8aL=C'.\n"},
        {"hex too short", "QL code page\n8aL=He\n", "! Bad QL code page data: '8aL=He'.\n"},
        {"bad category", "QL code page\n8aX=He9\n", "! Bad QL code page data: '8aX=He9'.\n"},
        {"bad display", "QL code page\n8aL?He9\n", "! Bad QL code page data: '8aL?He9'.\n"},
        {"bad byte kind", "QL code page\n8aL=Xe9\n", "! Bad QL code page data: '8aL=Xe9'.\n"},
        {"byte taken", "QL code page\n8aL=Ca\n", "! Bad QL code page data: '8aL=Ca'.\n"},
        {"same byte twice", "QL code page\n80L=He9\n81L=He9\n",
         "! Bad QL code page data: '81L=He9'.\n"},
        {"same code twice", "QL code page\n80L=He9\n80L=Hea\n",
         "! Bad QL code page data: '80L=Hea'.\n"},
        {"data cut at 13", "QL code page\n8aL=Cq45678901234\n",
         "! Bad QL code page data: '8aL=Cq4567890'.\n"},
    };
    for (const Case& c : cases) {
        std::remove("test.qcp");
        // A null file means no file is written, which gives the unreadable case.
        if (c.file) dir.write("test.qcp", c.file);
        bool ok = true;
        EXPECT_EQ(load(&ok), c.message) << c.name;
        EXPECT_FALSE(ok) << c.name;
    }
}

TEST_F(CodePageTest, BadLinesAreShownWhole) {
    // Every byte of the line as read, up to the 13th, is shown: a zero byte does not end
    // the message, and bytes outside printable ASCII appear in the visible notation.
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string file;
        const char* message;
    } cases[] = {
        {"zero byte in data", "QL code page\n80X=C\0\n"s, "! Bad QL code page data: '80X=C^^@'.\n"},
        {"zero byte inside data", "QL code page\n8a\0=He9\n"s,
         "! Bad QL code page data: '8a^^@=He9'.\n"},
        {"zero byte in header", "QL code\0page\n"s,
         "! Bad QL code page header: 'QL code^^@page'.\n"},
        {"zero byte as 13th", "QL code page\0\n"s,
         "! Bad QL code page header: 'QL code page^^@'.\n"},
        {"zero byte beyond 13", "QL code page\n8aX=Cq4567890\0\n"s,
         "! Bad QL code page data: '8aX=Cq4567890'.\n"},
        {"other bytes", "QL code page\n8aL=Hz\x7f\xe9\t\x1b~\n"s,
         "! Bad QL code page data: '8aL=Hz^^?^^e9^^I^^[~'.\n"},
    };
    for (const Case& c : cases) {
        dir.write("test.qcp", c.file);
        bool ok = true;
        EXPECT_EQ(load(&ok), c.message) << c.name;
        EXPECT_FALSE(ok) << c.name;
    }
}

TEST_F(CodePageTest, DefinesLettersAndSingles) {
    // The header may end in CR LF, lines starting with % and empty lines are skipped, and text
    // after an entry is ignored. '=' marks a code printed as its host byte, '<' one printed
    // escaped. H gives the host byte in hex, C gives it literally.
    dir.write("test.qcp", "QL code page\r\n% comment\n\n8aL=He9  trailing\n8bI<C\xa7\n");
    bool ok = false;
    EXPECT_EQ(load(&ok), "");
    ASSERT_TRUE(ok);
    EXPECT_EQ(input_code[0xe9], 0x8a);
    EXPECT_EQ(output_char[0x8a], 0xe9);
    EXPECT_EQ(char_category[0x8a], CC_LETTER);
    EXPECT_FALSE(shown_escaped[0x8a]);
    EXPECT_EQ(input_code[0xa7], 0x8b);
    EXPECT_EQ(output_char[0x8b], 0xa7);
    EXPECT_EQ(char_category[0x8b], CC_COMMA);
    EXPECT_TRUE(shown_escaped[0x8b]);
    // Printing goes back to the host byte for the printable one only.
    output_target = TO_TERMINAL;
    put_char(0x8a);
    put_char(0x8b);
    // Code 0x8a prints as host byte 0xe9. 0x8b is marked for escaped display, so it prints as ^^8b
    // even though it has a host byte.
    EXPECT_EQ(take_output(), "\xe9^^8b");
}

}  // namespace
}  // namespace ql::test
