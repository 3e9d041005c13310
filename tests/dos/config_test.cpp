// The configuration step: options, configuration lines and their priorities, the
// environment, layered search paths, the directory walk and its cache, file-name
// resolution, temporary files and the editor request.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/driver.h"
#include "core/print.h"
#include "core/types.h"
#include "dos/config.h"
#include "dos/host.h"
#include "tests/support/tempdir.h"

namespace ql::test {
namespace {

// Every variable the configuration reads, cleared for the test and restored afterwards.
const char* const VARIABLES[] = {"QLinputs",       "QLbases",    "temp",       "RokQLedt",
                                 "tempfonts",      "RokQL",      "RokQLcnf",   "QLinputs.plain",
                                 "QLbases.plain",  "temp.plain", "temp.other", "QLbases.other",
                                 "RokQLedt.plain", "TMPDIR"};

// Each test starts with none of the variables the configuration reads, with run_options all zero
// apart from the base name "plain", and with reset_configuration applied. TearDown puts the saved
// variables back, then zeroes and resets again, so no state reaches the next test. The tests take
// relative names such as "rokql.cnf" or "sub" to lie in dir, and here() names that same directory
// in interpreter form.
class ConfigTest : public ::testing::Test {
   protected:
    TempDir dir;
    // Holds only the variables that were set when the test began, so one that was unset stays
    // unset after TearDown.
    std::vector<std::pair<std::string, std::string>> saved;

    void SetUp() override {
        for (const char* v : VARIABLES) {
            // The value is copied into saved before unsetenv, because the pointer getenv returns
            // refers to the environment entry that unsetenv removes.
            if (const char* value = std::getenv(v)) saved.emplace_back(v, value);
            ::unsetenv(v);
        }
        // Zeroing leaves output_dir empty, the first line empty and interaction_given false. The
        // base name "plain" is what qualified names such as "temp.plain" are matched against.
        std::memset(&run_options, 0, sizeof run_options);
        std::strcpy(run_options.base_name, "plain");
        reset_configuration();
    }

    void TearDown() override {
        // Every variable is unset first, so one that a test set and that was absent before the
        // test is removed; then only the saved ones are written back.
        for (const char* v : VARIABLES) ::unsetenv(v);
        for (const auto& [name, value] : saved) ::setenv(name.c_str(), value.c_str(), 1);
        std::memset(&run_options, 0, sizeof run_options);
        reset_configuration();
    }

    // The working directory in the interpreter's form, "\" at the end.
    std::string here() const {
        // For example, a directory "/tmp/ql1" gives "\tmp\ql1\".
        std::string s = dir.path() + "/";
        std::replace(s.begin(), s.end(), '/', '\\');
        return s;
    }

    // Creates every level in turn, because mkdir makes one level at a time: for "a/b/c" it calls
    // mkdir on "a", "a/b" and "a/b/c". Starting at 1 skips the empty name before a leading "/".
    // The results are ignored, so levels that already exist do no harm.
    static void make_dirs(const std::string& path) {
        for (size_t i = 1; i <= path.size(); ++i)
            if (i == path.size() || path[i] == '/') ::mkdir(path.substr(0, i).c_str(), 0755);
    }

    // Settings are numbered from 1 to SETTING_COUNT. Each gets an empty value at the built-in
    // priority, which any configuration line can override, so every case starts from the same
    // state.
    static void built_in_settings() {
        for (int s = 1; s <= SETTING_COUNT; ++s) settings[s] = {"", PRIORITY_BUILT_IN};
    }

    // The directories one element walks into, with the working directory's part
    // replaced by "@\".
    std::vector<std::string> walk(const std::string& element) {
        // The calls run in the order a configuration uses them: a fresh cache, a path opened, the
        // element walked into it, the path closed, and only then its list read back.
        start_directory_cache();
        start_cached_path(SEARCH_INPUTS);
        walk_into_cache(element);
        finish_cached_path(SEARCH_INPUTS);
        return relative(cached_directories(SEARCH_INPUTS));
    }

    // Rewrites entries that begin with the working directory: with here() "\tmp\ql1\", the entry
    // "\tmp\ql1\q\a\" becomes "@\q\a\". Other entries, such as the empty one for the current
    // directory, are returned unchanged.
    std::vector<std::string> relative(std::vector<std::string> dirs) const {
        std::string h = here();
        for (std::string& d : dirs)
            if (d.compare(0, h.size(), h) == 0) d = "@\\" + d.substr(h.size());
        return dirs;
    }
};

using Strings = std::vector<std::string>;

// ---- the command line ----

TEST_F(ConfigTest, OptionsOfTheCommandLine) {
    // words follow the program name; the other fields are the base name, output directory and
    // first line expected after reading them.
    struct Case {
        std::vector<const char*> words;
        const char* base;
        const char* output;
        const char* first_line;
    } cases[] = {
        {{"-bmine", "x"}, "mine", "", "x"},
        {{"-b", "x"}, "plain", "", "x"},  // no text: unchanged
        {{"-o", "x"}, "plain", "", "x"},  // empty stays the current directory
        {{"-oout", "-o", "x"}, "plain", "out\\", "x"},
        {{"-oout/", "x"}, "plain", "out/", "x"},
        {{"-oa\\b", "-", "-q", "-x", "first", "-b", "words"}, "plain", "a\\b\\", "first -b words"},
        {{"-bone", "-btwo"}, "two", "", ""},
    };
    // The cases share run_options, so the base name set by "-bmine" must not carry over into the
    // "-b" case that follows it, which still expects "plain".
    for (const Case& c : cases) {
        std::vector<char*> argv = {const_cast<char*>("qlrun")};
        for (const char* w : c.words) argv.push_back(const_cast<char*>(w));
        // The lone "-" and the unknown "-q" and "-x" are skipped. The first other word starts the
        // first line, and every word after it, "-b" included, is joined to it with single spaces.
        // "-oout" gains a backslash while "out/" keeps its slash, and of two "-b" options the last
        // one wins.
        read_command_line(static_cast<int>(argv.size()), argv.data());
        EXPECT_STREQ(run_options.base_name, c.base) << c.words[0];
        EXPECT_STREQ(run_options.output_dir, c.output) << c.words[0];
        // The first line is compared through its length. have_first_line is expected exactly when
        // that text is not empty, as in the two-option case that has no plain word.
        EXPECT_EQ(std::string(run_options.first_line, run_options.first_line_len), c.first_line);
        EXPECT_EQ(run_options.have_first_line, c.first_line[0] != '\0');
        // None of these words is an interaction option.
        EXPECT_FALSE(run_options.interaction_given);
    }
}

// Each mode word maps to one mode constant: "interactive" gives STOP_ON_ERROR, and "run_nonstop"
// gives NO_STOP just as "nonstop" does.
TEST_F(ConfigTest, InteractionOption) {
    struct Case {
        const char* word;
        uint8_t mode;
    } cases[] = {
        {"--interaction=silent", SILENT},       {"--interaction=nonstop", NO_STOP},
        {"--interaction=scrolling", SCROLLING}, {"--interaction=interactive", STOP_ON_ERROR},
        {"--interaction=run_nonstop", NO_STOP},
    };
    for (const Case& c : cases) {
        char* argv[] = {const_cast<char*>("qlrun"), const_cast<char*>(c.word),
                        const_cast<char*>("job")};
        // The word after the option is still taken as the first line.
        read_command_line(3, argv);
        EXPECT_TRUE(run_options.interaction_given) << c.word;
        EXPECT_EQ(run_options.interaction, c.mode) << c.word;
        EXPECT_EQ(std::string(run_options.first_line, run_options.first_line_len), "job");
    }
    // An unknown long option is skipped like an unknown letter.
    char* argv[] = {const_cast<char*>("qlrun"), const_cast<char*>("--colour"),
                    const_cast<char*>("job")};
    // The earlier cases left interaction_given true, so this check also needs read_command_line to
    // clear it before reading.
    read_command_line(3, argv);
    EXPECT_FALSE(run_options.interaction_given);
}

// The three words fail in different ways: a value no mode matches, the option with no "=", and "="
// with nothing after it. Inside the child, terminal output is directed to descriptor 2, standard
// error, which is the text EXPECT_EXIT matches.
TEST_F(ConfigTest, UnknownInteractionModeStopsTheStart) {
    for (const char* word : {"--interaction=sometimes", "--interaction", "--interaction="}) {
        char* argv[] = {const_cast<char*>("qlrun"), const_cast<char*>(word)};
        EXPECT_EXIT(
            {
                dos::term_output_fd(2);
                read_command_line(2, argv);
            },
            testing::ExitedWithCode(EXIT_STARTUP_FAILURE), "Unknown interaction mode")
            << word;
    }
}

// ---- configuration lines ----

TEST_F(ConfigTest, ConfigurationLines) {
    // Each case sets the base name, feeds its lines in order and checks only the temp setting,
    // labelling a failure with its first line.
    struct Case {
        const char* base;
        std::vector<const char*> lines;
        const char* temp;  // the value "temp" ends with
        uint8_t priority;
    } cases[] = {
        {"plain", {"temp=/a"}, "/a", PRIORITY_LINE},
        {"plain", {"TeMP=/Mixed/Case"}, "/Mixed/Case", PRIORITY_LINE},
        {"plain", {"temp=a b  c "}, "a b  c ", PRIORITY_LINE},
        {"plain", {"temp=/a\r"}, "/a", PRIORITY_LINE},
        {"plain", {"temp="}, "", PRIORITY_LINE},
        {"plain", {"temp=/a", "temp=/b"}, "/a", PRIORITY_LINE},  // the first one wins
        {"plain", {"temp=/a", "temp.plain=/q"}, "/q", PRIORITY_QUALIFIED_LINE},
        {"plain", {"temp.plain=/q", "temp=/a"}, "/q", PRIORITY_QUALIFIED_LINE},
        {"plain", {"temp.PLAIN=/q"}, "/q", PRIORITY_QUALIFIED_LINE},
        {"Plain", {"temp.plain=/q"}, "/q", PRIORITY_QUALIFIED_LINE},
        {"other", {"temp.plain=/q", "temp=/a"}, "/a", PRIORITY_LINE},
        {"base2", {"temp.base2=/d"}, "/d", PRIORITY_QUALIFIED_LINE},
        // Malformed lines change nothing.
        {"plain", {" temp=/a"}, "", PRIORITY_BUILT_IN},
        {"plain", {"temp =/a"}, "", PRIORITY_BUILT_IN},
        {"plain", {"temp.plain =/a"}, "", PRIORITY_BUILT_IN},
        {"plain", {"temp2=/a"}, "", PRIORITY_BUILT_IN},
        {"plain", {"temp"}, "", PRIORITY_BUILT_IN},
        {"plain", {"#temp=/a"}, "", PRIORITY_BUILT_IN},
        {"plain", {"=/a"}, "", PRIORITY_BUILT_IN},
        {"plain", {"temperature=/a"}, "", PRIORITY_BUILT_IN},
        {"plain", {"temp.plain1=/a"}, "", PRIORITY_BUILT_IN},
        {"plain", {"temp.pla-in=/a"}, "", PRIORITY_BUILT_IN},
        {"plain", {"temp:/a"}, "", PRIORITY_BUILT_IN},
    };
    // A qualified line beats a plain one in either order: "temp=/a" then "temp.plain=/q" leaves
    // "/q" at PRIORITY_QUALIFIED_LINE, while between equal priorities the earlier line stays.
    // Names and qualifiers match without regard to case. A trailing "\r" is dropped, but inner and
    // trailing spaces are kept. "temp.plain1" does not match the base "plain", so the qualifier
    // must equal the whole base name.
    for (const Case& c : cases) {
        // Settings are reset for each case, so a value from the previous case cannot remain.
        built_in_settings();
        std::strcpy(run_options.base_name, c.base);
        for (const char* line : c.lines) process_configuration_line(line);
        EXPECT_EQ(settings[SET_TEMP].value, c.temp) << c.lines[0];
        EXPECT_EQ(settings[SET_TEMP].priority, c.priority) << c.lines[0];
        // A line changes only the setting it names; every other setting must still be at the
        // built-in priority.
        for (int s = 1; s <= SETTING_COUNT; ++s)
            if (s != SET_TEMP) {
                EXPECT_EQ(settings[s].priority, PRIORITY_BUILT_IN) << c.lines[0];
            }
    }
}

// The six lines mix upper and lower case and give each setting its own number as its value.
// Finding value s in slot s shows the names map to settings 1 to 6 in this order, and
// setting_number must invert setting_names.
TEST_F(ConfigTest, EverySettingHasItsName) {
    const char* lines[] = {"qlinputs=1", "QLBASES=2",   "temp=3",
                           "rokqledt=4", "TempFonts=5", "RokQL=6"};
    built_in_settings();
    for (const char* line : lines) process_configuration_line(line);
    for (int s = 1; s <= SETTING_COUNT; ++s) {
        EXPECT_EQ(settings[s].value, std::to_string(s));
        EXPECT_EQ(setting_number(setting_names[s]), s);
    }
    // A name longer than twelve letters never matches, even when it starts like one.
    built_in_settings();
    // "tempfontsabcd" has thirteen letters, and its first nine spell "tempfonts".
    process_configuration_line("tempfontsabcd=x");
    EXPECT_EQ(settings[SET_TEMP_FONTS].priority, PRIORITY_BUILT_IN);
}

// ---- the environment ----

TEST_F(ConfigTest, EnvironmentValues) {
    // With nothing set the result is nullptr, not an empty string.
    EXPECT_EQ(environment_value("temp"), nullptr);
    ::setenv("temp", "", 1);
    EXPECT_EQ(environment_value("temp"), nullptr);  // empty counts as unset
    ::setenv("temp", "/plainly", 1);
    EXPECT_STREQ(environment_value("temp"), "/plainly");
    ::setenv("temp.plain", "/qualified", 1);
    // With base "plain", "temp.plain" is consulted before "temp". An empty qualified value falls
    // back to the plain one. Under base "other" the qualified variable is ignored even though it
    // is still set.
    EXPECT_STREQ(environment_value("temp"), "/qualified");
    ::setenv("temp.plain", "", 1);
    EXPECT_STREQ(environment_value("temp"), "/plainly");
    ::setenv("temp.plain", "/qualified", 1);
    std::strcpy(run_options.base_name, "other");
    EXPECT_STREQ(environment_value("temp"), "/plainly");
}

// ---- prefixes and layers ----

TEST_F(ConfigTest, Prefixes) {
    // "~" stands for root_directory and "%" for temp_fonts_directory, but only as the first
    // character, so "a~b" is unchanged. One "/" or "\" straight after the sign is dropped:
    // "~/fonts" and "~fonts" both give "\r\fonts" with no doubled separator. The sign alone gives
    // the directory itself.
    root_directory = "\\r\\";
    temp_fonts_directory = "\\t\\";
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"~fonts", "\\r\\fonts"},
        {"~/fonts", "\\r\\fonts"},
        {"~\\fonts", "\\r\\fonts"},
        {"~", "\\r\\"},
        {"%src", "\\t\\src"},
        {"a~b", "a~b"},
        {"", ""},
        {"%", "\\t\\"},
    };
    for (const Case& c : cases) EXPECT_EQ(expand_prefix(c.in), c.out) << c.in;
    // The text is cut to the host's limit of a full name.
    EXPECT_EQ(expand_prefix("~" + std::string(5000, 'a')).size(), DIRECTORY_MAX);

    // ensure_backslash appends "\" unless the text already ends in "\" or "/", and it leaves an
    // empty text empty. At DIRECTORY_MAX characters there is no room, so the last character is
    // replaced: the result stays DIRECTORY_MAX long and still ends in "\".
    struct Ensure {
        std::string in, out;
    } ensures[] = {
        {"a", "a\\"},
        {"a\\", "a\\"},
        {"a/", "a/"},
        {"", ""},
        {std::string(DIRECTORY_MAX, 'x'), std::string(DIRECTORY_MAX - 1, 'x') + "\\"},
    };
    // Failure messages show only the first ten characters, because one input is DIRECTORY_MAX
    // long.
    for (const Ensure& e : ensures) {
        std::string d = e.in;
        ensure_backslash(d);
        EXPECT_EQ(d, e.out) << e.in.substr(0, 10);
    }
}

// Layers run from the top one down to the bottom one, which is last in each list. An empty element
// stands for the elements of the layer below, at the place where it occurs; it can come from a
// leading, trailing or doubled ";" or from a whole empty layer. So "x;;y" over "c;" over "d" gives
// x, then c and d, then y. At the bottom an empty element stands for nothing.
TEST_F(ConfigTest, LayeredSearchPaths) {
    root_directory = "\\r\\";
    struct Case {
        Strings layers;
        Strings elements;
    } cases[] = {
        {{"a;b", "c", "d"}, {"a", "b"}},
        // A leading semicolon: the layer below first, then the directory.
        {{";e", "c1;c2", "d"}, {"c1", "c2", "e"}},
        // A trailing one: the directory first.
        {{"e;", "c", "d"}, {"e", "c"}},
        // An empty layer is the layer below, down to the built-in one.
        {{";e", "", "d1;d2"}, {"d1", "d2", "e"}},
        {{"", "", "d1;d2"}, {"d1", "d2"}},
        {{"x;;y", "c;", "d"}, {"x", "c", "d", "y"}},
        // The bottom layer has nothing below it.
        {{"", "", ";z;"}, {"z"}},
        {{"~f;%g"}, {"\\r\\f", "\\t\\g"}},
    };
    // Set before the loop because the last case expands "%g".
    temp_fonts_directory = "\\t\\";
    for (const Case& c : cases) EXPECT_EQ(layered_elements(c.layers), c.elements);
}

// ---- the directory walk and its cache ----

class WalkTest : public ConfigTest {
   protected:
    // The tree holds two levels below q, a hidden directory, a name containing a dot, and a plain
    // file, which the walk tests use for their wildcard, hidden-name and not-a-directory cases.
    void SetUp() override {
        ConfigTest::SetUp();
        for (const char* d : {"q/a/x/deep", "q/a/w", "q/b/y", "q/.hidden/z", "q/c.d"})
            make_dirs(dir.path() + "/" + d);
        dir.write("q/file", "not a directory");
        dir.write("q/a/x/deep/found.ql", "");
    }
};

// A doubled backslash inside an element means the directory before it and every directory below
// it. The results list a parent before its children and siblings in name order, so "@\q\a\x\"
// precedes "@\q\a\x\deep\", which precedes "@\q\b\". With "*" before the doubled backslash, q
// itself is left out and .hidden is skipped.
TEST_F(WalkTest, RecursiveComponentsListEachDirectoryOnceBeforeThoseBelowIt) {
    Strings below_each = {"@\\q\\a\\", "@\\q\\a\\w\\", "@\\q\\a\\x\\", "@\\q\\a\\x\\deep\\",
                          "@\\q\\b\\", "@\\q\\b\\y\\", "@\\q\\c.d\\"};
    EXPECT_EQ(walk("q\\*\\\\"), below_each);
    Strings with_top = below_each;
    with_top.insert(with_top.begin(), "@\\q\\");
    EXPECT_EQ(walk("q\\\\"), with_top);
    EXPECT_EQ(walk("q\\\\\\"), with_top);  // two in a row add nothing twice
    // An absolute element in interpreter form gives the same list as the relative one.
    EXPECT_EQ(walk(here() + "q\\\\"), with_top);
    // Directories named y at any depth, none included.
    EXPECT_EQ(walk("q\\\\y\\"), Strings({"@\\q\\b\\y\\"}));
    // A name after the doubled backslash also matches at any depth, even without a trailing
    // separator, and only q\a\x\deep carries it.
    EXPECT_EQ(walk("q\\\\deep"), Strings({"@\\q\\a\\x\\deep\\"}));
}

// "?" matches a one-character name, so c.d is not among its results. "/" is accepted as a
// separator, but results always use "\". ".." and "." leave no trace in the results, and "q\A"
// finding nothing shows that names are compared with case.
TEST_F(WalkTest, WildcardsAndPlainNames) {
    struct Case {
        const char* element;
        Strings dirs;
    } cases[] = {
        {"q\\?", {"@\\q\\a\\", "@\\q\\b\\"}},
        {"q\\*\\y", {"@\\q\\b\\y\\"}},
        {"q/*/*", {"@\\q\\a\\w\\", "@\\q\\a\\x\\", "@\\q\\b\\y\\"}},
        {"q\\*.d\\", {"@\\q\\c.d\\"}},
        {"q\\a\\..\\b", {"@\\q\\b\\"}},
        {"q\\.\\a", {"@\\q\\a\\"}},
        // A wildcard never enters a hidden directory, a plain name may.
        {"q\\.hidden\\*", {"@\\q\\.hidden\\z\\"}},
        {"q\\*\\z", {}},
        // Not a directory, or not there.
        {"q\\file", {}},
        {"q\\nothing\\*", {}},
        {"q\\A", {}},  // case counts
        {".", {""}},   // the current directory, as it is at each lookup
        {"./", {""}},
    };
    for (const Case& c : cases) EXPECT_EQ(walk(c.element), c.dirs) << c.element;
}

// A component longer than COMPONENT_MAX, or a path of DIRECTORY_MAX characters, ends only that
// branch and causes no failure. The third element shows that a long component cancelled by a
// following ".." does not drop the branch: q\a\w is still found.
TEST_F(WalkTest, TooLongComponentsAndPathsDropTheirBranch) {
    std::string long_name(COMPONENT_MAX + 1, 'n');
    EXPECT_EQ(walk("q\\" + long_name + "\\*"), Strings());
    EXPECT_EQ(walk(std::string(DIRECTORY_MAX, 'p')), Strings());
    EXPECT_EQ(walk("q\\a\\" + long_name + "\\..\\w"), Strings({"@\\q\\a\\w\\"}));
}

// up leads back to q and self to q\b, each a directory already on the way down, and neither
// appears in the list. to_a leads to q\a, which is not above q\b\y, so it is walked and its
// contents are listed a second time under the link's name. Inside it, the up link of q\a leads to
// q again and is again left out.
TEST_F(WalkTest, SymbolicLinkLoopsAreNotFollowedRound) {
    ASSERT_EQ(::symlink("..", (dir.path() + "/q/a/up").c_str()), 0);
    ASSERT_EQ(::symlink(".", (dir.path() + "/q/b/self").c_str()), 0);
    ASSERT_EQ(::symlink("../../a", (dir.path() + "/q/b/y/to_a").c_str()), 0);
    Strings got = walk("q\\\\");
    Strings want = {"@\\q\\",
                    "@\\q\\a\\",
                    "@\\q\\a\\w\\",
                    "@\\q\\a\\x\\",
                    "@\\q\\a\\x\\deep\\",
                    "@\\q\\b\\",
                    "@\\q\\b\\y\\",
                    "@\\q\\b\\y\\to_a\\",
                    "@\\q\\b\\y\\to_a\\w\\",
                    "@\\q\\b\\y\\to_a\\x\\",
                    "@\\q\\b\\y\\to_a\\x\\deep\\",
                    "@\\q\\c.d\\"};
    EXPECT_EQ(got, want);
}

TEST_F(WalkTest, AnUnreadableDirectoryHasNothingBelowIt) {
    // With mode 0 the directory can be neither listed nor entered.
    ASSERT_EQ(::chmod((dir.path() + "/q/a").c_str(), 0), 0);
    // The mode is put back before any check, so the temporary tree can still be entered and
    // removed.
    Strings got = walk("q\\*\\*");
    ::chmod((dir.path() + "/q/a").c_str(), 0755);
    // Only a process that may read anything still sees below it.
    if (::geteuid() != 0) {
        // For other users only y is found: q\a has no readable children, and q\c.d has no children
        // at all.
        EXPECT_EQ(got, Strings({"@\\q\\b\\y\\"}));
    }
    EXPECT_NE(std::find(got.begin(), got.end(), "@\\q\\b\\y\\"), got.end());
}

// One cache holds two paths. A directory already in a path is not added again, but the same
// directory in another path is, and "." is stored as the empty entry.
TEST_F(WalkTest, EachPathHasItsOwnEntries) {
    start_directory_cache();
    start_cached_path(SEARCH_INPUTS);
    walk_into_cache("q\\a");
    walk_into_cache("q\\b");
    walk_into_cache("q\\a");  // already there
    finish_cached_path(SEARCH_INPUTS);
    start_cached_path(SEARCH_BASES);
    walk_into_cache("q\\a");
    walk_into_cache(".");
    finish_cached_path(SEARCH_BASES);
    EXPECT_EQ(relative(cached_directories(SEARCH_INPUTS)), Strings({"@\\q\\a\\", "@\\q\\b\\"}));
    EXPECT_EQ(relative(cached_directories(SEARCH_BASES)), Strings({"@\\q\\a\\", ""}));
    // Two-byte lengths and the characters, one entry after another.
    size_t expected = 0;
    // Each entry costs two length bytes plus its characters, so the empty entry costs 2.
    // dir_cache_end is the sum over both paths, so both paths are counted in one running total.
    for (const std::string& d : cached_directories(SEARCH_INPUTS)) expected += 2 + d.size();
    for (const std::string& d : cached_directories(SEARCH_BASES)) expected += 2 + d.size();
    EXPECT_EQ(dir_cache_end, expected);
}

// With a 200-character name, count is DIR_CACHE_BYTES / 200 + 1 directories; each entry is longer
// than the name alone, so together they exceed the cache. exit_process(0) is reached only if the
// walk returns, which would fail the exit-code check, and the anchors demand that message and
// nothing else.
TEST_F(ConfigTest, AFullCacheEndsTheStart) {
    // Directories with long names, more than the cache holds.
    std::string name(200, 'd');
    size_t count = DIR_CACHE_BYTES / name.size() + 1;
    for (size_t i = 0; i < count; ++i) make_dirs(dir.path() + "/big/" + std::to_string(i) + name);
    EXPECT_EXIT(
        {
            dos::term_output_fd(2);
            start_directory_cache();
            start_cached_path(SEARCH_INPUTS);
            walk_into_cache("big\\\\");
            dos::exit_process(0);
        },
        testing::ExitedWithCode(EXIT_STARTUP_FAILURE), "^Directory cache size too small\n$");
}

TEST_F(ConfigTest, AHugeTreeEndsTheWalkLikeAFullCache) {
    // Few directories, but two ways from each level into the next: the walk below d0
    // would list 2^16 - 1 directories, more than one configuration may list, of which
    // none is cached.
    constexpr int LEVELS = 16;
    // Each level from d0 to d14 gets links a and b to the next level, so from d0 there are 2^k
    // ways down to level k.
    for (int i = 0; i < LEVELS; ++i) {
        std::string level = dir.path() + "/t/d" + std::to_string(i);
        make_dirs(level);
        // The last level gets no links, which ends the chain.
        if (i + 1 == LEVELS) break;
        for (const char* way : {"/a", "/b"})
            ASSERT_EQ(::symlink(("../d" + std::to_string(i + 1)).c_str(), (level + way).c_str()),
                      0);
    }
    // The walk fails even though nothing is stored, so it is bounded by the directories it lists
    // as well as by the bytes it caches.
    EXPECT_EXIT(
        {
            dos::term_output_fd(2);
            start_directory_cache();
            start_cached_path(SEARCH_INPUTS);
            walk_into_cache("t\\d0\\\\nowhere");
            dos::exit_process(0);
        },
        testing::ExitedWithCode(EXIT_STARTUP_FAILURE), "Directory cache size too small");
    // A walk of the same tree that lists little is fine.
    start_directory_cache();
    start_cached_path(SEARCH_INPUTS);
    // a leads to d1, "?" matches d1's one-letter links a and b, and each b leads to d2. Only d1
    // has to be listed to match "?", which is the single read counted below. The results keep the
    // link names rather than their targets.
    walk_into_cache("t\\d0\\a\\?\\b");
    finish_cached_path(SEARCH_INPUTS);
    EXPECT_EQ(relative(cached_directories(SEARCH_INPUTS)),
              Strings({"@\\t\\d0\\a\\a\\b\\", "@\\t\\d0\\a\\b\\b\\"}));
    EXPECT_EQ(directories_read, 1u);  // plain names are looked up, not listed
}

// ---- resolving names ----

class ResolveTest : public ConfigTest {
   protected:
    // The inputs path is the current directory, d1 and d2, in that order, and the bases path holds
    // only b; sub belongs to no path.
    void SetUp() override {
        ConfigTest::SetUp();
        make_dirs(dir.path() + "/d1");
        make_dirs(dir.path() + "/d2");
        make_dirs(dir.path() + "/b");
        make_dirs(dir.path() + "/sub");
        start_directory_cache();
        start_cached_path(SEARCH_INPUTS);
        walk_into_cache(".");
        walk_into_cache("d1");
        walk_into_cache("d2");
        finish_cached_path(SEARCH_INPUTS);
        start_cached_path(SEARCH_BASES);
        walk_into_cache("b");
        finish_cached_path(SEARCH_BASES);
    }
};

// The cases show the search order: directories in path order, the current one first, and in each
// the full name, then averylon.ql, then averyame.ql, before moving to the next directory. Nothing
// is found, and the result is empty, for a file that differs only in its extension, a directory
// carrying the full name, or a file in b, which only the bases path holds.
TEST_F(ResolveTest, LongNamesAreTriedAsTheirShortForms) {
    struct Case {
        Strings files;
        const char* found;
    } cases[] = {
        {{"d2/averylongname.ql"}, "@\\d2\\averylongname.ql"},
        {{"d2/averylon.ql"}, "@\\d2\\averylon.ql"},
        {{"d2/averyame.ql"}, "@\\d2\\averyame.ql"},
        // Directory by directory, and in each the full name, then the short forms.
        {{"d2/averylongname.ql", "d1/averyame.ql"}, "@\\d1\\averyame.ql"},
        {{"d1/averyame.ql", "d1/averylon.ql"}, "@\\d1\\averylon.ql"},
        {{"d1/averyame.ql", "d1/averylongname.ql"}, "@\\d1\\averylongname.ql"},
        {{"averyame.ql", "d1/averylongname.ql"}, "averyame.ql"},
        {{"d1/averylongname.q"}, ""},
        {{"d1/averylongname.ql/"}, ""},  // a directory is no file
        {{"b/averylongname.ql"}, ""},    // another path's directory
    };
    for (const Case& c : cases) {
        for (const std::string& f : c.files) {
            // Names ending in "/" are made as directories, the others as empty files.
            if (f.back() == '/')
                make_dirs(dir.path() + "/" + f);
            else
                dir.write(f, "");
        }
        std::string got = resolve_file_name(SEARCH_INPUTS, "averylongname.ql");
        Strings rel = relative({got});
        EXPECT_EQ(rel[0], c.found) << c.files[0];
        // Each case's files are removed so they cannot decide the next case; rm -rf also removes
        // the directory in the directory case.
        for (const std::string& f : c.files)
            if (std::system(("rm -rf '" + dir.path() + "/" + f + "'").c_str()) != 0) ADD_FAILURE();
    }
    // Short names have short extensions.
    dir.write("d1/elevench.poo", "");
    EXPECT_EQ(relative({resolve_file_name(SEARCH_INPUTS, "elevenchars.pool")})[0],
              "@\\d1\\elevench.poo");
}

// A name containing "\", "/" or ":" is tried only as given, against the current directory,
// whichever path is asked. So x.ql in d1 is not found as sub\x.ql, while d1\x.ql is found for the
// bases path although d1 is not in it. The name comes back unchanged when the file exists and
// empty when it does not.
TEST_F(ResolveTest, ANameWithADirectoryIsNeverLookedUpInTheCache) {
    dir.write("d1/x.ql", "");
    dir.write("sub/y.ql", "");
    EXPECT_EQ(relative({resolve_file_name(SEARCH_INPUTS, "x.ql")})[0], "@\\d1\\x.ql");
    EXPECT_EQ(resolve_file_name(SEARCH_INPUTS, "sub\\x.ql"), "");
    EXPECT_EQ(resolve_file_name(SEARCH_INPUTS, "sub\\y.ql"), "sub\\y.ql");
    EXPECT_EQ(resolve_file_name(SEARCH_INPUTS, "sub/y.ql"), "sub/y.ql");
    EXPECT_EQ(resolve_file_name(SEARCH_BASES, "d1\\x.ql"), "d1\\x.ql");
    EXPECT_EQ(resolve_file_name(SEARCH_INPUTS, "x:x.ql"), "");
    dir.write("x:x.ql", "");
    EXPECT_EQ(resolve_file_name(SEARCH_INPUTS, "x:x.ql"), "x:x.ql");
    // A prefix names a directory.
    root_directory = here() + "d1\\";
    // "~" is expanded to root_directory before the lookup, so "~x.ql" names the file in d1, and it
    // is found there.
    EXPECT_EQ(relative({resolve_file_name(SEARCH_BASES, "~x.ql")})[0], "@\\d1\\x.ql");
}

// sub is in no path, so z.ql is found only while sub is the current directory, through the empty
// entry.
TEST_F(ResolveTest, TheCurrentDirectoryIsTheOneAtEachLookup) {
    dir.write("sub/z.ql", "");
    EXPECT_EQ(resolve_file_name(SEARCH_INPUTS, "z.ql"), "");
    ASSERT_EQ(::chdir("sub"), 0);
    EXPECT_EQ(resolve_file_name(SEARCH_INPUTS, "z.ql"), "z.ql");
    ASSERT_EQ(::chdir(".."), 0);
    std::string got[4];
    // candidate_names fills got with at most 4 names and returns how many existing files it found.
    // The plain name has none here, while the name with a directory yields itself.
    EXPECT_EQ(candidate_names(SEARCH_INPUTS, "z.ql", got, 4), 0);
    EXPECT_EQ(candidate_names(SEARCH_INPUTS, "sub\\z.ql", got, 4), 1);
    EXPECT_EQ(got[0], "sub\\z.ql");
}

// For output there is no search and no check that the file exists. A plain name goes into
// output_dir without being shortened, a name with a directory stays as given, and "~" is expanded.
// With output_dir empty, the name is returned as it is.
TEST_F(ResolveTest, OutputNamesGoIntoTheOutputDirectory) {
    std::strcpy(run_options.output_dir, "out\\");
    root_directory = "\\r\\";
    struct Case {
        const char* packed;
        const char* full;
    } cases[] = {
        {"x.qlg", "out\\x.qlg"},
        {"averylongname.qlg", "out\\averylongname.qlg"},
        {"s\\x.qlg", "s\\x.qlg"},
        {"~x.qlg", "\\r\\x.qlg"},
    };
    for (const Case& c : cases) EXPECT_EQ(resolve_file_name(SEARCH_OUTPUT, c.packed), c.full);
    run_options.output_dir[0] = '\0';
    EXPECT_EQ(resolve_file_name(SEARCH_OUTPUT, "x.qlg"), "x.qlg");
}

// ---- the whole configuration ----

TEST_F(ConfigTest, TheConfigurationFileIsFoundInItsThreePlaces) {
    make_dirs(dir.path() + "/named");
    make_dirs(dir.path() + "/inst");
    dir.write("named/rokql.cnf", "temp=from named\n");
    dir.write("rokql.cnf", "temp=from here\n");
    dir.write("inst/rokql.cnf", "temp=from inst\n");
    install_directory = here() + "inst\\";
    struct Case {
        const char* variable;  // nullptr: unset
        bool in_current;
        const char* temp;
    } cases[] = {
        {"named", true, "from named"},
        {"named/", true, "from named"},
        {nullptr, true, "from here"},
        {"", true, "from here"},
        {nullptr, false, "from inst"},
        {"elsewhere", true, "from inst"},  // named, missing: the install directory
    };
    for (const Case& c : cases) {
        if (c.variable)
            ::setenv("RokQLcnf", c.variable, 1);
        else
            ::unsetenv("RokQLcnf");
        // The current directory's file is moved aside only for this case and moved back
        // afterwards, so later cases see it again.
        if (!c.in_current) ::rename("rokql.cnf", "away.cnf");
        // Settings are reset for each case so the found file's temp line can set temp.
        built_in_settings();
        find_configuration_file();
        EXPECT_EQ(settings[SET_TEMP].value, c.temp) << (c.variable ? c.variable : "unset");
        if (!c.in_current) ::rename("away.cnf", "rokql.cnf");
    }
    ::setenv("RokQLcnf", "elsewhere", 1);
    // With no file anywhere, the settings are left untouched and configuration_file_name is empty.
    install_directory = here() + "none\\";
    built_in_settings();
    find_configuration_file();
    EXPECT_EQ(settings[SET_TEMP].priority, PRIORITY_BUILT_IN);
    EXPECT_EQ(configuration_file_name, "");
}

TEST_F(ConfigTest, SettingsComeFromTheFileTheEnvironmentAndTheBuiltInValues) {
    make_dirs(dir.path() + "/tmpdir");
    make_dirs(dir.path() + "/envtmp");
    ::setenv("TMPDIR", (dir.path() + "/tmpdir").c_str(), 1);
    // Without a file, temp comes from TMPDIR, turned into interpreter form with a trailing "\".
    // The built-in editor command is the text "RokQLedt", and the root and install directories
    // also end in "\".
    load_configuration();
    EXPECT_EQ(temp_directory, here() + "tmpdir\\");
    EXPECT_EQ(editor_command, "RokQLedt");
    EXPECT_EQ(root_directory.back(), '\\');
    EXPECT_EQ(install_directory.back(), '\\');

    // RokQL names the root that "~" in the other lines expands to, so "~t" becomes the root plus
    // "t" and "~fonts" the root plus "fonts", whatever the order of the lines.
    dir.write("rokql.cnf",
              "temp=~t\n"
              "RokQL=" +
                  dir.path() +
                  "/root\n"
                  "tempfonts=~fonts\n"
                  "rokqledt=ed --line\n");
    load_configuration();
    // root_directory keeps the "/" of the host path and only gains a final "\", whereas
    // temp_directory comes back entirely in interpreter form.
    EXPECT_EQ(root_directory, dir.path() + "/root\\");
    EXPECT_EQ(temp_fonts_directory, dir.path() + "/root\\fonts\\");
    EXPECT_EQ(temp_directory, here() + "root\\t\\");
    EXPECT_EQ(editor_command, "ed --line");

    ::setenv("temp", "envtmp", 1);
    ::setenv("RokQLedt", "", 1);  // empty: not set
    ::setenv("RokQLedt.plain", "vi", 1);
    // The temp variable beats the file line, and its relative value is made absolute from the
    // working directory. An empty RokQLedt counts as unset, so RokQLedt.plain supplies "vi".
    load_configuration();
    EXPECT_EQ(temp_directory, here() + "envtmp\\");
    EXPECT_EQ(editor_command, "vi");
    std::strcpy(run_options.base_name, "other");
    // Under base "other" the qualified variable no longer counts and the empty plain one is still
    // unset, so the file line gives the editor again.
    load_configuration();
    EXPECT_EQ(editor_command, "ed --line");
}

// For base "plain" the qlbases.plain line beats the plain qlbases line, so the bases path holds
// only q.
TEST_F(ConfigTest, SearchPathsLayerTheEnvironmentOverTheFile) {
    for (const char* d : {"c", "e", "q", "u"}) make_dirs(dir.path() + "/" + d);
    dir.write("rokql.cnf",
              "qlinputs=c\n"
              "qlbases=u\n"
              "qlbases.plain=q\n");
    load_configuration();
    EXPECT_EQ(relative(cached_directories(SEARCH_INPUTS)), Strings({"@\\c\\"}));
    EXPECT_EQ(relative(cached_directories(SEARCH_BASES)), Strings({"@\\q\\"}));
    ::setenv("QLinputs", ";e", 1);
    // The variable forms a layer above the file's: ";e" puts the file's c before e, and "e;" puts
    // it after.
    load_configuration();
    EXPECT_EQ(relative(cached_directories(SEARCH_INPUTS)), Strings({"@\\c\\", "@\\e\\"}));
    ::setenv("QLinputs", "e;", 1);
    load_configuration();
    EXPECT_EQ(relative(cached_directories(SEARCH_INPUTS)), Strings({"@\\e\\", "@\\c\\"}));
    ::setenv("QLinputs.plain", "u;.", 1);
    // QLinputs.plain outranks QLinputs, which is still "e;", and "." becomes the empty entry for
    // the current directory.
    load_configuration();
    EXPECT_EQ(relative(cached_directories(SEARCH_INPUTS)), Strings({"@\\u\\", ""}));
    // Under another base the qualified lines and variables do not count.
    std::strcpy(run_options.base_name, "other");
    load_configuration();
    EXPECT_EQ(relative(cached_directories(SEARCH_BASES)), Strings({"@\\u\\"}));
    EXPECT_EQ(relative(cached_directories(SEARCH_INPUTS)), Strings({"@\\e\\", "@\\c\\"}));
}

// QL_BUILD_DIR and QL_SOURCE_DIR give the expected host locations, and dos::host_path turns the
// resolved names into host paths for comparison. ql.pool is in the bases path only, so the inputs
// path misses it, and the inputs path begins with the current directory's empty entry.
TEST_F(ConfigTest, BuiltInPathsFindTheProgramsOwnFiles) {
    // The tests run in the build tree: the pool beside the programs, the library in the
    // source tree's lib folder.
    load_configuration();
    std::string pool = resolve_file_name(SEARCH_BASES, "ql.pool");
    EXPECT_EQ(dos::host_path(pool), std::string(QL_BUILD_DIR) + "/ql.pool");
    std::string library = resolve_file_name(SEARCH_INPUTS, "plain.ql");
    EXPECT_EQ(dos::host_path(library), std::string(QL_SOURCE_DIR) + "/lib/plain.ql");
    EXPECT_EQ(resolve_file_name(SEARCH_INPUTS, "ql.pool"), "");
    Strings inputs = cached_directories(SEARCH_INPUTS);
    ASSERT_FALSE(inputs.empty());
    EXPECT_EQ(inputs[0], "");
    // Without a configuration step the same built-in paths are used.
    reset_configuration();
    // The same names come back after reset_configuration, with no load_configuration.
    EXPECT_EQ(resolve_file_name(SEARCH_BASES, "ql.pool"), pool);
    EXPECT_EQ(resolve_file_name(SEARCH_INPUTS, "plain.ql"), library);
}

// ---- temporary files ----

TEST_F(ConfigTest, TemporaryFilesAreMadeInTheTemporaryDirectory) {
    make_dirs(dir.path() + "/t");
    temp_directory = here() + "t\\";
    // Two calls give two different names. Each is an empty regular file that already exists, in
    // the host form of t.
    std::string a = make_temp_file();
    std::string b = make_temp_file();
    EXPECT_NE(a, b);
    for (const std::string& f : {a, b}) {
        EXPECT_EQ(f.rfind(dir.path() + "/t/", 0), 0u) << f;
        struct stat st;
        ASSERT_EQ(::stat(f.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_size, 0);
    }
    // A temporary directory that does not exist ends the start with EXIT_STARTUP_FAILURE and a
    // single-line message.
    temp_directory = here() + "missing\\";
    EXPECT_EXIT(
        {
            dos::term_output_fd(2);
            make_temp_file();
        },
        testing::ExitedWithCode(EXIT_STARTUP_FAILURE), "^Error 2 creating temp file\n$");
}

// ---- the editor request ----

class EditorTest : public ConfigTest {
   protected:
    // Collects terminal output through dos::term_capture while the test runs. TearDown detaches it
    // before the base fixture restores its state.
    std::string out;

    void SetUp() override {
        ConfigTest::SetUp();
        // The editor writes each of its arguments on a line of its own.
        dir.write("edit",
                  "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > args.txt\n");
        ::chmod((dir.path() + "/edit").c_str(), 0755);
        dos::term_capture(&out, nullptr);
    }
    void TearDown() override {
        dos::term_capture(nullptr, nullptr);
        ConfigTest::TearDown();
    }

    // Reads args.txt from dir. A missing file gives the empty string, which the once-only and
    // no-request checks rely on.
    std::string arguments() {
        std::ifstream f(dir.path() + "/args.txt");
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
};

TEST_F(EditorTest, TheEditorGetsTheFileAndTheLineAsArguments) {
    editor_command = "./edit";
    remember_input_name(3, "sub\\file.ql");
    request_editor(3, 42);
    start_requested_editor();
    EXPECT_EQ(arguments(), "sub/file.ql\n42\n");
    EXPECT_EQ(out, "");
    // Once only.
    ::unlink("args.txt");
    // The first start uses the request up, so a second start runs no editor and args.txt is not
    // written again.
    start_requested_editor();
    EXPECT_EQ(arguments(), "");
}

TEST_F(EditorTest, ShellCharactersAreNoShellCommands) {
    // The command is split at runs of spaces into words passed straight to the program, so
    // "$(...)", ";", "|" and the quotes arrive as literal arguments and neither touch runs. The
    // file name containing a space stays one argument.
    editor_command = "./edit  -l $(touch${IFS}made) ;touch made2 |x 'q' \"r\"";
    remember_input_name(1, "a b.ql");
    request_editor(1, 7);
    start_requested_editor();
    EXPECT_EQ(arguments(), "-l\n$(touch${IFS}made)\n;touch\nmade2\n|x\n'q'\n\"r\"\na b.ql\n7\n");
    EXPECT_NE(::access("made", F_OK), 0);
    EXPECT_NE(::access("made2", F_OK), 0);
}

TEST_F(EditorTest, AnEditorThatCannotBeStartedIsReported) {
    editor_command = "./no-such-editor";
    remember_input_name(2, "f.ql");
    request_editor(2, 1);
    start_requested_editor();
    // A start that fails reports the command and the system's reason, and the test goes on.
    EXPECT_EQ(out,
              "The editor ./no-such-editor could not be started: No such file or directory.\n");
    out.clear();
    // A command made only of spaces counts as no editor at all.
    editor_command = "  ";
    request_editor(2, 1);
    start_requested_editor();
    EXPECT_EQ(out, "No editor is set (RokQLedt is empty), so none has been started.\n");
    // No request, or a slot that was never opened: nothing.
    out.clear();
    // editor_command names the working script again, so args.txt would appear if any of the
    // following starts ran it: no request at all, slot 9 remembered with an empty name, and slot
    // 0, never remembered.
    editor_command = "./edit";
    start_requested_editor();
    remember_input_name(9, "");
    request_editor(9, 1);
    start_requested_editor();
    request_editor(0, 1);
    start_requested_editor();
    EXPECT_EQ(out, "");
    EXPECT_NE(::access("args.txt", F_OK), 0);
}

}  // namespace
}  // namespace ql::test
