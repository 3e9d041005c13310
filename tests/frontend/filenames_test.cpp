// File names: splitting into area, name and extension, packing them, where output files
// go, and the name the transcript is known by.
#include <unistd.h>

#include <cstring>
#include <string>

#include "dos/config.h"
#include "pool_ids.h"
#include "tests/support/fixture.h"
#include "tests/support/tempdir.h"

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

TEST_F(FileNamesTest, OnlyBareOutputNamesGoIntoTheOutputDirectory) {
    std::strcpy(run_options.output_dir, "out\\");
    struct Case {
        const char* packed;
        const char* full;
    } cases[] = {
        {"x.qlg", "out\\x.qlg"},          {".qlg", "out\\.qlg"},
        {"sub\\x.qlg", "sub\\x.qlg"},     {"sub/x.qlg", "sub/x.qlg"},
        {"\\abs\\x.qlg", "\\abs\\x.qlg"}, {"c:x.qlg", "c:x.qlg"},
    };
    for (const Case& c : cases) {
        std::string got[4];
        ASSERT_EQ(candidate_names(SEARCH_OUTPUT, c.packed, got, 4), 1) << c.packed;
        EXPECT_EQ(got[0], c.full) << c.packed;
        EXPECT_EQ(resolve_file_name(SEARCH_OUTPUT, c.packed), c.full) << c.packed;
    }
}

// The transcript opened by a fatal stop that came in the middle of a name.
class TranscriptNameTest : public FileNamesTest {
   protected:
    TempDir dir;

    std::string notice_name() {
        take_output();
        put_transcript_name();
        std::string shown = take_output();
        close_transcript();
        return shown;
    }
};

TEST_F(TranscriptNameTest, HalfScannedNameIsGivenBack) {
    start_file_name();
    for (char c : std::string("d/zz12.x")) add_name_char(static_cast<uint8_t>(c));
    uint16_t strings = string_count;
    open_transcript();
    EXPECT_EQ(text(transcript_name), "qlput.qlg");
    EXPECT_EQ(string_count, strings + 1);
    EXPECT_EQ(pool_end, string_starts[string_count]);
    EXPECT_EQ(notice_name(), "qlput.qlg");
}

TEST_F(TranscriptNameTest, RoomTakenByAHalfScannedNameServesTheTranscriptName) {
    // The name under construction fills the pool to the last character.
    while (pool_end < POOL_SIZE) append_pool_char('z');
    open_transcript();
    EXPECT_EQ(text(transcript_name), "qlput.qlg");
    EXPECT_EQ(notice_name(), "qlput.qlg");
}

TEST_F(TranscriptNameTest, NoticeNamesTheFileWhenThePoolHasNoRoom) {
    struct Case {
        const char* name;
        bool fill_characters;
    } cases[] = {{"characters", true}, {"strings", false}};
    for (const Case& c : cases) {
        init_file_names();
        output_target = TO_TERMINAL;
        if (c.fill_characters)
            str(std::string(POOL_SIZE - pool_end - 3, 'p'));
        else
            while (string_count < MAX_STRINGS) str("");
        open_transcript();
        // Recorded as "?", but the notice gives the name of the file that was written.
        EXPECT_EQ(transcript_name, '?') << c.name;
        EXPECT_EQ(notice_name(), "qlput.qlg") << c.name;
        EXPECT_EQ(access("qlput.qlg", F_OK), 0) << c.name;
        init_string_pool();
        ASSERT_TRUE(load_pool_file());
    }
}

// A whole run that runs out of room while a typed file name is scanned: the notice at
// its end names the transcript that exists.
class NamePromptDeathTest : public FileNamesTest {
   protected:
    void run_out_while_typing(const std::string& reply) {
        TempDir dir;
        interaction_mode = SCROLLING;
        name_base = S_DEFAULT_NAME_TEXT;
        name_area = name_ext = S_EMPTY;
        in = reply + "\n";
        EXPECT_EXIT(
            {
                terminal_to_stderr();
                ask_file_name(S_INPUT_FILE_KIND, S_SOURCE_EXT);
            },
            ::testing::ExitedWithCode(FATAL),
            "Capacity exceeded.*\nTranscript written to qlput\\.qlg\\.\nTime used");
    }
};

TEST_F(NamePromptDeathTest, PoolCharactersRunOut) {
    str(std::string(POOL_SIZE - pool_end - 5, 'p'));
    run_out_while_typing("longername");
}

TEST_F(NamePromptDeathTest, StringsRunOut) {
    // Splitting a name needs room for three strings; two are left.
    while (string_count < MAX_STRINGS - 2) str("");
    run_out_while_typing("d/z.x");
}

}  // namespace
}  // namespace ql::test
