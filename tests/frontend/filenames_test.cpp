// File names: splitting into area, name and extension, and packing them.
#include "pool_ids.h"
#include "tests/support/fixture.h"

namespace ql::test {
namespace {

class FileNamesTest : public Fixture {
   protected:
    static std::string text(StringId s) {
        if (s < 256) return std::string(1, static_cast<char>(s));
        return std::string(reinterpret_cast<const char*>(pool_chars + string_starts[s]),
                           string_length(s));
    }
    void split(const std::string& name) {
        start_file_name();
        for (char c : name)
            if (!add_name_char(static_cast<uint8_t>(c))) break;
        finish_file_name();
    }
};

TEST_F(FileNamesTest, Splitting) {
    std::string default_name = text(S_DEFAULT_NAME_TEXT);
    struct Case {
        const char* typed;
        std::string area, base, ext;
    } cases[] = {
        {"c:\\fonts\\a.b.c", "c:\\fonts\\", "a", ".b.c"},
        {"c:/fonts/a.b.c", "c:\\fonts\\", "a", ".b.c"},
        {"dir.v2/name", "dir.v2\\", "name", ""},
        {"plain", "", "plain", ""},
        {"story.ql", "", "story", ".ql"},
        {".ql", "", default_name, ".ql"},
        {"a:", "a:", default_name, ""},
        {"two words", "", "two", ""},
        {"/abs/path/f.x", "\\abs\\path\\", "f", ".x"},
    };
    for (const Case& c : cases) {
        split(c.typed);
        EXPECT_EQ(text(name_area), c.area) << c.typed;
        EXPECT_EQ(text(name_base), c.base) << c.typed;
        EXPECT_EQ(text(name_ext), c.ext) << c.typed;
    }
}

TEST_F(FileNamesTest, LongNamesAreKept) {
    // Names follow the host's limits, not DOS's 79 characters.
    std::string long_name(300, 'n');
    split("d/" + long_name + ".ext");
    pack_name(name_base, name_area, name_ext);
    EXPECT_EQ(packed_name, "d\\" + long_name + ".ext");
}

TEST_F(FileNamesTest, BaseNamesGetTheBaseExtension) {
    std::string name(90, 'b');
    for (size_t k = 0; k < name.size(); ++k) line_buf[10 + k] = static_cast<uint8_t>(name[k]);
    pack_base_name(10, 10 + 89);
    EXPECT_EQ(packed_name, name + ".bas");
    line_buf[10] = '/';
    line_buf[11] = 'x';
    pack_base_name(10, 11);
    EXPECT_EQ(packed_name, "\\x.bas");
}

TEST_F(FileNamesTest, NamesEndAtBlankSemicolonOrPercent) {
    for (const char* line : {"abc def", "abc;def", "abc%def"}) {
        init_input_stack();
        buf_last = 1;
        for (const char* p = line; *p; ++p) line_buf[buf_last++] = static_cast<uint8_t>(*p);
        cur_level.bound = static_cast<uint16_t>(buf_last);
        line_buf[buf_last] = '%';
        cur_level.cursor = 1;
        read_file_name();
        EXPECT_EQ(text(name_base), "abc") << line;
        EXPECT_EQ(cur_level.cursor, 4) << line;  // the ending character stays in the line
    }
}

TEST_F(FileNamesTest, NamesAreShownWithTheHostSeparator) {
    split("c\\fonts/a.b");
    put_file_name(name_base, name_area, name_ext);
    EXPECT_EQ(take_output(), "c/fonts/a.b");
    // Inside, the separator stays the interpreter's own.
    EXPECT_EQ(text(name_area), "c\\fonts\\");
}

}  // namespace
}  // namespace ql::test
