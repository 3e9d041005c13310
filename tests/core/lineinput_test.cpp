// The buffered line reader: line ends, Ctrl-Z, block boundaries and several files.
#include "core/lineinput.h"

#include "tests/support/fixture.h"
#include "tests/support/tempdir.h"

namespace ql::test {
namespace {

class LineInputTest : public Fixture {
   protected:
    TempDir dir;

    void TearDown() override {
        close_all_input_files();
        Fixture::TearDown();
    }

    // All lines of a file as the reader delivers them.
    std::vector<std::string> lines_of(const std::string& bytes) {
        dir.write("in.ql", bytes);
        EXPECT_EQ(open_input_file(1, "in.ql"), 0);
        std::vector<std::string> lines;
        buf_first = 1;
        while (read_line(1)) {
            lines.emplace_back(reinterpret_cast<const char*>(line_buf + buf_first),
                               buf_last - buf_first);
            if (lines.size() > 100) break;
        }
        close_input_file(1);
        return lines;
    }
};

using Lines = std::vector<std::string>;

TEST_F(LineInputTest, LineEndsAndFileEnds) {
    struct Case {
        const char* name;
        std::string bytes;
        Lines lines;
    } cases[] = {
        {"LF", "a\nb\n", {"a", "b"}},
        {"CR", "a\rb\r", {"a", "b"}},
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"LF CR is two ends", "a\n\rb", {"a", "", "b"}},
        {"no final line end", "a\nlast", {"a", "last"}},
        {"empty file", "", {}},
        {"Ctrl-Z first",
         "\x1a"
         "a\n",
         {}},
        {"Ctrl-Z after a line end",
         "a\n\x1a"
         "b\n",
         {"a"}},
        {"Ctrl-Z inside a line",
         "ab\x1a"
         "cd\nef\n",
         {"ab"}},
        {"trailing blanks dropped", "a  \n  b \n", {"a", "  b"}},
        {"empty lines", "\n\n", {"", ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(lines_of(c.bytes), c.lines) << c.name;
}

// Builds a file whose lines are given, each ended by `end`.
std::string joined(const Lines& lines, const std::string& end) {
    std::string s;
    for (const std::string& l : lines) s += l + end;
    return s;
}

TEST_F(LineInputTest, LinesAcrossBlockBoundaries) {
    // 1023 bytes before the CR: the CR ends the first block and its LF starts the next.
    Lines split_crlf = {std::string(400, 'a'), std::string(400, 'b'), std::string(219, 'c'),
                        "after"};
    ASSERT_EQ(joined(split_crlf, "\r\n").find("\r\n", 1000), 1023u);
    EXPECT_EQ(lines_of(joined(split_crlf, "\r\n")), split_crlf);
    // A line that begins in one block and ends in the next arrives whole.
    Lines spanning = {std::string(900, 'x').substr(0, 450), std::string(450, 'y'),
                      std::string(450, 'z'), "end"};
    EXPECT_EQ(lines_of(joined(spanning, "\n")), spanning);
    // A file that ends exactly at the end of a block.
    Lines exact = {std::string(498, 'p'), std::string(498, 'q'), std::string(25, 'r')};
    ASSERT_EQ(joined(exact, "\n").size(), 1024u);
    EXPECT_EQ(lines_of(joined(exact, "\n")), exact);
    // The same without the last line end: the last line still arrives.
    std::string no_end = joined(exact, "\n");
    no_end.pop_back();
    no_end += "s";
    Lines with_s = exact;
    with_s.back() += "s";
    EXPECT_EQ(lines_of(no_end), with_s);
}

TEST_F(LineInputTest, TwoFilesShareTheBlockBuffer) {
    std::string a, b;
    for (int k = 0; k < 300; ++k) {
        a += "a" + std::to_string(k) + "\n";
        b += "b" + std::to_string(k) + "\n";
    }
    dir.write("a.ql", a);
    dir.write("b.ql", b);
    ASSERT_EQ(open_input_file(1, "a.ql"), 0);
    ASSERT_EQ(open_input_file(2, "b.ql"), 0);
    buf_first = 1;
    for (int k = 0; k < 300; ++k) {
        for (int f = 1; f <= 2; ++f) {
            ASSERT_TRUE(read_line(static_cast<uint8_t>(f)));
            std::string got(reinterpret_cast<const char*>(line_buf + buf_first),
                            buf_last - buf_first);
            ASSERT_EQ(got, std::string(f == 1 ? "a" : "b") + std::to_string(k));
        }
    }
    EXPECT_FALSE(read_line(1));
    EXPECT_FALSE(read_line(2));
}

TEST_F(LineInputTest, InputCodeTranslation) {
    // Bytes that are not accepted arrive as the invalid code.
    EXPECT_EQ(lines_of("a\x01\xe9"
                       "b\n"),
              (Lines{"a\x7f\x7f"
                     "b"}));
}

}  // namespace
}  // namespace ql::test
