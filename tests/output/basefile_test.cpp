// Base files: the word sequence as written, loading reproducing the dumped state, the
// counters recomputed by the dump, and the rejection of every damaged file: cut short at
// any word, a checked word out of its range, or a structure in the node store or the
// tables that would lead a later step astray.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/initial.h"
#include "eval/deps.h"
#include "eval/statements.h"
#include "frontend/commands.h"
#include "geometry/paths.h"
#include "geometry/pictures.h"
#include "output/basefile.h"
#include "pool_ids.h"
#include "tests/support/fixture.h"
#include "tests/support/tempdir.h"

namespace ql::test {
namespace {

struct RunEnded {
    int code;
};
[[noreturn]] void end_run(int code) {
    throw RunEnded{code};
}

std::vector<uint8_t> read_file(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}
void write_file(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream f(name, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}
int32_t word_at(const std::vector<uint8_t>& b, size_t k) {
    uint32_t u = b[4 * k] | b[4 * k + 1] << 8 | b[4 * k + 2] << 16 |
                 static_cast<uint32_t>(b[4 * k + 3]) << 24;
    return static_cast<int32_t>(u);
}
void set_word(std::vector<uint8_t>& b, size_t k, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int j = 0; j < 4; ++j) b[4 * k + j] = static_cast<uint8_t>(u >> (8 * j));
}

// Word k of a file holds v while the patch lives, and `old` again afterwards.
class Patch {
   public:
    Patch(const std::string& name, size_t k, int32_t v, int32_t old)
        : name_(name), k_(k), old_(old) {
        put(v);
    }
    ~Patch() { put(old_); }

   private:
    void put(int32_t v) {
        std::vector<uint8_t> bytes(4 * (k_ + 1));
        set_word(bytes, k_, v);
        std::fstream f(name_, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(static_cast<std::streamoff>(4 * k_));
        f.write(reinterpret_cast<const char*>(bytes.data() + 4 * k_), 4);
    }
    std::string name_;
    size_t k_;
    int32_t old_;
};

// The library and a program that leaves a little of everything behind.
const char RICH_PROGRAM[] = R"(brackets ( ); brackets [[ ]];
number a, b, c; a + b = 3; c = 2a - 1;
vector z[], w; z1 = (1, 2); z2 = (x_of z1 + a, 5); z[-1.5] = (0, 0); w = 1/2[z1, z2];
chars s, t; s = t; flag f, g; f = g; chars lone; lone := "alone";
curve p; p = (0, 0) join (3, 4) join (6, 0);
curve q; q = (0, 0) join (2, 0) join (2, 2) join (0, 2) join closed;
nib m; m := empty_nib; image v; v := empty_image; paint v filled q; mapping tr;
number stem.left, stem.right, stem[].top; stem.left = 1; stem[3].top = b;
var_macro stem.width = 5 end_macro;
var_macro serif name_suffix = 7 end_macro;
macro both (suffixes x) (value y) tokens z = x := y; z end_macro;
macro twice value u in v = u + v end_macro;
infix_secondary l plus_half r = l + r / 2 end_macro;
internal spacing; spacing := 3; guard plus_half;
macro starting = say "job starts"; end_macro; job_hook starting;
)";

// Where the checked words of a base file are, found by walking the format.
struct Layout {
    size_t pool_end, string_count, starts, pool_words, low_end, ring_start;
    std::vector<size_t> block_headers;  // file position of word q of each free block
    size_t last_run, high_start, free_head, high_words, low_use, high_use, spill;
    std::vector<size_t> entries;  // file positions of the SymbolIds of the first part
    size_t names, iq_count, iq_names, each_job, mode, banner, groups, serial, trailer;
};

Layout parse(const std::vector<uint8_t>& b) {
    Layout l{};
    size_t k = 6 + 3 + 4 * 64;
    l.pool_end = k++;
    int32_t pool_end = word_at(b, l.pool_end);
    l.string_count = k++;
    int32_t strings = word_at(b, l.string_count);
    l.starts = k;
    k += static_cast<size_t>(strings) + 1;
    l.pool_words = k;
    k += static_cast<size_t>(pool_end + 3) / 4;
    l.low_end = k++;
    int32_t low_end = word_at(b, l.low_end);
    l.ring_start = k++;
    uint32_t start = static_cast<uint32_t>(word_at(b, l.ring_start));
    uint32_t p = 0, q = start;
    for (;;) {
        size_t run = k;
        k += q + 2 - p;
        size_t header = run + (q - p);
        l.block_headers.push_back(header);
        uint32_t size = static_cast<uint32_t>(word_at(b, header)) >> 16;
        uint32_t next = static_cast<uint32_t>(word_at(b, header + 1)) & 0xFFFF;
        p = q + size;
        q = next;
        if (q == start) break;
    }
    l.last_run = k;
    k += static_cast<size_t>(low_end) + 1 - p;
    l.high_start = k++;
    int32_t high_start = word_at(b, l.high_start);
    l.free_head = k++;
    l.high_words = k;
    k += 65535 - static_cast<size_t>(high_start);
    l.low_use = k++;
    l.high_use = k++;
    l.spill = k++;
    int32_t spill = word_at(b, l.spill);
    for (;;) {
        l.entries.push_back(k);
        int32_t s = word_at(b, k);
        k += 3;
        if (s == spill) break;
    }
    k += 2 * static_cast<size_t>(SYM_LAST - spill);
    l.names = k++;
    l.iq_count = k++;
    l.iq_names = k;
    k += 2 * static_cast<size_t>(word_at(b, l.iq_count));
    l.each_job = k++;
    l.mode = k++;
    l.banner = k++;
    l.groups = k;
    k += 2;
    l.serial = k++;
    l.trailer = k++;
    return l;
}

class BaseFileTest : public Fixture {
   protected:
    TempDir dir;

    void TearDown() override {
        dos::set_exit_hook(nullptr);
        Fixture::TearDown();
    }

    // Runs one of the two programs in-process with the given words after the program
    // name; returns the exit code. The terminal output lands in `out`.
    int run(bool ini, std::vector<std::string> words) {
        std::vector<std::string> args = {ini ? "qlini" : "qlrun"};
        args.insert(args.end(), words.begin(), words.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        initialising_variant = ini;
        ini_features = ini ? &INI_FEATURES : nullptr;
        dos::set_exit_hook(end_run);
        int code = -1;
        try {
            run_program(static_cast<int>(args.size()), argv.data());
        } catch (const RunEnded& e) {
            code = e.code;
        }
        dos::set_exit_hook(nullptr);
        flush_output();
        return code;
    }

    // Dumps a base named `name` from the library followed by `extra`.
    void dump(const std::string& name, const std::string& extra) {
        std::ifstream lib(std::string(QL_SOURCE_DIR) + "/lib/plain.ql");
        std::string source(std::istreambuf_iterator<char>(lib), {});
        ASSERT_FALSE(source.empty());
        dir.write(name + ".ql", source + extra);
        out.clear();
        ASSERT_EQ(run(true, {name, "make_base"}), 0) << out;
    }

    // The base `name` loaded as at start-up, into fresh tables unless `fresh` is false
    // (a load that fails uses nothing of what it has read).
    bool load(const std::string& name, bool fresh = true) {
        if (fresh) SetUp();
        std::string line = "&" + name;
        std::memcpy(line_buf, line.data(), line.size());
        cur_level.cursor = 0;
        cur_level.bound = static_cast<uint16_t>(line.size());
        line_buf[line.size()] = ' ';
        if (!open_base_file()) return false;
        bool ok = load_base();
        close_base_file();
        return ok;
    }

    // Loads `name`, lets `damage` change the loaded state, and writes it back as
    // damaged.bas (through the writer, so that the file is well-formed otherwise). The
    // writer makes one string, the name, after the damage.
    void rewrite(const std::string& name, void (*damage)()) {
        ASSERT_TRUE(load(name)) << out;
        damage();
        job_stem = str("damaged");
        write_base_file();
        take_output();
    }

    static std::string text(StringId s) {
        return std::string(reinterpret_cast<const char*>(pool_chars + string_starts[s]),
                           string_length(s));
    }

    SymbolId sym(const char* name) {
        size_t n = std::strlen(name);
        std::memcpy(line_buf + 100, name, n);
        return lookup_symbol(100, static_cast<uint32_t>(n));
    }

    static constexpr const char* REJECTED = "(Fatal base file error; I'm stymied)\n";
};

TEST_F(BaseFileTest, LoadingAndWritingAgainGivesTheSameFile) {
    dump("plain", "");
    dump("rich", RICH_PROGRAM);
    for (const char* name : {"plain", "rich"}) {
        std::vector<uint8_t> first = read_file(std::string(name) + ".bas");
        ASSERT_TRUE(load(name)) << out;
        // A name already in the pool, so that the pool stays as loaded.
        job_stem = S_DEFAULT_JOB_NAME;
        write_base_file();
        std::vector<uint8_t> second = read_file(text(S_DEFAULT_JOB_NAME) + ".bas");
        EXPECT_EQ(first.size() % 512, 0u) << name;
        EXPECT_TRUE(first == second) << name;
    }
}

TEST_F(BaseFileTest, TheHeaderWordsAndTheTrailer) {
    dump("plain", "");
    std::vector<uint8_t> b = read_file("plain.bas");
    const int32_t header[] = {static_cast<int32_t>(POOL_CHECK_VALUE), 0, 65534, 2100, 1777, 20};
    for (size_t k = 0; k < 6; ++k) EXPECT_EQ(word_at(b, k), header[k]) << k;
    Layout l = parse(b);
    EXPECT_EQ(word_at(b, l.trailer), BASE_TRAILER);
    // The last block is written whole: at most one block of words after the trailer.
    EXPECT_LT(b.size() / 4 - (l.trailer + 1), BASE_BLOCK_WORDS);
}

TEST_F(BaseFileTest, TheDumpTellsWhatItWrote) {
    dump("plain", "");
    std::vector<uint8_t> b = read_file("plain.bas");
    Layout l = parse(b);
    int32_t strings = word_at(b, l.string_count), chars = word_at(b, l.pool_end);
    int32_t low = word_at(b, l.low_use), high = word_at(b, l.high_use);
    int32_t written =
        static_cast<int32_t>(l.high_start - l.ring_start - 1) + (65535 - word_at(b, l.high_start));
    std::string expected =
        "Writing the base file plain.bas\n (base=plain 26.6.13)\n" + std::to_string(strings) +
        " strings of total length " + std::to_string(chars) + "\n" + std::to_string(written) +
        " memory words written; in use: " + std::to_string(low) + "&" + std::to_string(high) +
        "\n" + std::to_string(word_at(b, l.names)) + " symbolic tokens\n";
    EXPECT_NE(out.find(expected), std::string::npos) << out;
    // The banner is the last string of the pool, and the base's banner.
    EXPECT_EQ(word_at(b, l.banner), strings - 1);
}

TEST_F(BaseFileTest, ADumpThatCannotWriteAsksForAnotherName) {
    // A folder stands where the base would go.
    ASSERT_EQ(::mkdir("job.bas", 0755), 0);
    dir.write("job.ql", "brackets ( );\n");
    in = "other\n";
    out.clear();
    EXPECT_EQ(run(true, {"job", "make_base"}), 0) << out;
    EXPECT_NE(out.find("! Cannot write to file 'job.bas'.\nPlease type another base file name: "
                       "Writing the base file other.bas\n (base=job 26.6.13)\n"),
              std::string::npos)
        << out;
    EXPECT_TRUE(load("other")) << out;
}

TEST_F(BaseFileTest, APoolOfFourCharactersIsOneWordAndOfFiveTwo) {
    struct Case {
        const char* chars;
        std::vector<std::string> words;
    } cases[] = {
        {"vwxy", {"vwxy"}},
        // Characters 1-4 in the second word, each in the byte of its position modulo 4.
        {"vwxyz", {"vwxy", "zwxy"}},
        {"abcdefgh", {"abcd", "efgh"}},
        {"abcdefghij", {"abcd", "efgh", "ijgh"}},
    };
    for (const Case& c : cases) {
        uint16_t n = static_cast<uint16_t>(std::strlen(c.chars));
        std::memcpy(pool_chars, c.chars, n);
        pool_end = n;
        base_file = dos::open_write("pool.bin");
        start_base_writing();
        base_put_pool_chars();
        base_put_int(-1);  // what follows the characters
        finish_base_writing();
        close_base_file();
        std::vector<uint8_t> b = read_file("pool.bin");
        ASSERT_EQ(b.size(), 512u);
        for (size_t k = 0; k < c.words.size(); ++k)
            EXPECT_EQ(std::string(b.begin() + 4 * k, b.begin() + 4 * k + 4), c.words[k]) << c.chars;
        EXPECT_EQ(word_at(b, c.words.size()), -1) << c.chars;
        // Read back into a cleared pool.
        std::memset(pool_chars, 0, 16);
        base_file = dos::open_read("pool.bin");
        start_base_reading();
        base_get_pool_chars();
        EXPECT_EQ(base_get_int(), -1) << c.chars;
        close_base_file();
        EXPECT_EQ(std::string(reinterpret_cast<char*>(pool_chars), n), c.chars);
    }
}

TEST_F(BaseFileTest, TheCountersAreRecomputedByTheDump) {
    dump("rich", RICH_PROGRAM);
    rewrite("rich", [] {
        words_in_low_use = 99999;
        words_in_high_use = -7;
    });
    ASSERT_TRUE(load("damaged")) << out;
    // Used low words: all below the boundary word that are not in free blocks.
    int32_t free_words = 0;
    NodeRef q = free_ring_start;
    do {
        free_words += free_block_size(q);
        q = free_ring_next(q);
    } while (q != free_ring_start);
    EXPECT_EQ(words_in_low_use, low_area_end - free_words);
    int32_t single = 0;
    for (NodeRef f = single_free_head; f != NULL_REF; f = node_word(f).lo_half()) ++single;
    EXPECT_EQ(words_in_high_use, 65535 - high_area_start - single);
    // The loaded pool counts as initial, and every loaded string is permanent.
    EXPECT_EQ(initial_pool_end, pool_end);
    EXPECT_EQ(max_string_count, string_count);
    EXPECT_EQ(string_refs[string_count - 1], PERMANENT_REF);
}

TEST_F(BaseFileTest, ALoadedBaseBringsItsSettings) {
    dump("rich", RICH_PROGRAM + std::string("run_scrolling;\n"));
    ASSERT_TRUE(load("rich")) << out;
    EXPECT_EQ(interaction_mode, SCROLLING);
    EXPECT_EQ(each_job_symbol, sym("starting"));
    EXPECT_EQ(iq_count, IQ_PREDEFINED + 1);
    EXPECT_EQ(iq_value[iq_count], 3 * 65536);
    EXPECT_EQ(symbol_command(sym("plus_half")), CMD_MACRO_OP3 + GUARDED_OFFSET);
    EXPECT_EQ(group_open_sym, sym("block"));
    EXPECT_EQ(group_close_sym, sym("end_block"));
    EXPECT_GT(serial_counter, 0);
    EXPECT_EQ(char_category[static_cast<uint8_t>('a')], CC_LETTER);
}

TEST_F(BaseFileTest, AnotherBuildsBaseChangesNothing) {
    dump("plain", "");
    std::vector<uint8_t> b = read_file("plain.bas");
    set_word(b, 0, word_at(b, 0) + 1);
    write_file("other.bas", b);
    SetUp();
    input_code[200] = 17;
    uint16_t strings = string_count;
    std::memcpy(line_buf, "&other", 6);
    cur_level.cursor = 0;
    cur_level.bound = 6;
    ASSERT_TRUE(open_base_file());
    EXPECT_FALSE(load_base());
    close_base_file();
    EXPECT_EQ(take_output(), REJECTED);
    EXPECT_EQ(input_code[200], 17);
    EXPECT_EQ(string_count, strings);
}

std::string file_text(const std::string& name) {
    std::ifstream f(name);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Everything a run shows, without its first lines (the banner; in a transcript also the
// first line typed), the display of the library file, the paging statistics and the name
// of the transcript.
std::string comparable(const std::string& text, size_t skip, const std::string& job) {
    std::vector<std::string> lines = lines_of(text);
    std::string result;
    for (size_t k = skip; k < lines.size(); ++k) {
        std::string line = lines[k];
        if (line.rfind("There were ", 0) == 0) continue;
        for (size_t at; (at = line.find("(plain.ql) ")) != std::string::npos;) line.erase(at, 11);
        if (line == "Transcript written to " + job + ".qlg.") line = "Transcript written.";
        result += line + "\n";
    }
    return result;
}

TEST_F(BaseFileTest, AProgramRunsAsAfterReadingTheLibrary) {
    dump("plain", "");
    dir.write("prog.ql", R"(run_nonstop;
peek largest(1, 5, 2), upper_case "ok", 7 mod 3, pi;
watch_macros := 1; peek square 4; watch_macros := 0;
peek_var origin, east; peek_token round, dot;
x + y = pi; y = 2x; peek_deps; peek x;
expect(no, "this check fails");
vector v; v = quarter_turn north; say_value(v);
loop i = one_to(3): say repeated("*", i); end_loop;
round := 5;
finish
)");
    out.clear();
    int with_base = run(false, {"&plain", "prog"});
    std::string terminal_with_base = out;
    std::string log_with_base = file_text("prog.qlg");
    out.clear();
    int from_source = run(true, {"plain", "include", "prog"});
    std::string terminal_from_source = out;
    std::string log_from_source = file_text("plain.qlg");

    EXPECT_EQ(with_base, ERRORS);
    EXPECT_EQ(with_base, from_source);
    EXPECT_EQ(comparable(terminal_with_base, 1, "prog"),
              comparable(terminal_from_source, 1, "plain"));
    EXPECT_EQ(comparable(log_with_base, 2, "prog"), comparable(log_from_source, 2, "plain"));
    // The transcript names the base it was started from.
    EXPECT_EQ(lines_of(log_with_base)[0],
              std::string(BANNER) + " (base=plain 26.6.13)  13 JUN 2026 12:00");
    // The macro trace went into the transcript.
    EXPECT_NE(log_with_base.find("square<primary_arg>->"), std::string::npos) << log_with_base;
}

// Every cut at a word boundary, from the empty file to one word short of the whole: the
// words arrive in whole blocks, so even a cut in the padding after the trailer is short.
TEST_F(BaseFileTest, EveryShortenedFileIsRejected) {
    dump("plain", "");
    std::vector<uint8_t> whole = read_file("plain.bas");
    write_file("cut.bas", whole);
    EXPECT_TRUE(load("cut")) << out;
    for (size_t words = whole.size() / 4; words-- > 0;) {
        ASSERT_EQ(::truncate("cut.bas", static_cast<off_t>(4 * words)), 0);
        out.clear();
        EXPECT_FALSE(load("cut", false)) << words;
        ASSERT_EQ(out, REJECTED) << words;
    }
}

// Each checked word, set to values its check refuses.
TEST_F(BaseFileTest, EveryCheckedWordOutOfRangeIsRejected) {
    dump("rich", RICH_PROGRAM);
    std::vector<uint8_t> good = read_file("rich.bas");
    Layout l = parse(good);
    auto w = [&](size_t k) { return word_at(good, k); };
    int32_t strings = w(l.string_count), pool = w(l.pool_end), low_end = w(l.low_end);
    int32_t spill = w(l.spill);
    struct Change {
        size_t at;
        int32_t value;
        const char* extra_line;
    };
    std::vector<Change> changes;
    for (size_t k = 0; k < 6; ++k) {
        changes.push_back({k, w(k) + 1, ""});
        changes.push_back({k, w(k) - 1, ""});
    }
    changes.push_back({l.pool_end, 40001, "---! Must increase the string pool size\n"});
    changes.push_back({l.pool_end, -1, ""});
    changes.push_back({l.string_count, 3001, "---! Must increase the max strings\n"});
    changes.push_back({l.string_count, -1, ""});
    // Fewer strings than the program itself names.
    changes.push_back({l.string_count, POOL_FIRST_STRING + POOL_STRING_TOTAL - 1, ""});
    for (int32_t s = 0; s <= strings; ++s) {
        changes.push_back({l.starts + s, pool + 1, ""});
        changes.push_back({l.starts + s, -1, ""});
        if (s > 0 && w(l.starts + s) > 0)
            changes.push_back({l.starts + s, w(l.starts + s - 1) - 1, ""});
    }
    changes.push_back({l.low_end, 1021, ""});
    changes.push_back({l.low_end, 65532, ""});
    changes.push_back({l.ring_start, 22, ""});
    changes.push_back({l.ring_start, low_end + 1, ""});
    for (size_t header : l.block_headers) {
        int32_t q = w(header + 1) & 0xFFFF;
        int32_t prev = static_cast<uint32_t>(w(header + 1)) >> 16;
        int32_t size = static_cast<uint32_t>(w(header)) >> 16;
        // The next block no higher than this one, unless it closes the ring.
        changes.push_back({header + 1, (prev << 16) | 22, ""});
        // A size that reaches past the boundary word, or below two words.
        changes.push_back({header, static_cast<int32_t>(0xFFFFu | 0xFFFEu << 16), ""});
        changes.push_back({header, static_cast<int32_t>(0xFFFFu | 1u << 16), ""});
        // No longer marked free.
        changes.push_back({header, static_cast<int32_t>(static_cast<uint32_t>(size) << 16), ""});
        // A back link that does not match.
        changes.push_back(
            {header + 1, q | static_cast<int32_t>(static_cast<uint32_t>(prev + 1) << 16), ""});
    }
    // The boundary word, the last word before the high area's start, not clear.
    changes.push_back({l.high_start - 1, 1, ""});
    changes.push_back({l.high_start, low_end, ""});
    changes.push_back({l.high_start, 65533, ""});
    changes.push_back({l.free_head, 65535, ""});
    changes.push_back({l.free_head, low_end - 10, ""});  // into the low area
    changes.push_back({l.spill, 0, ""});
    changes.push_back({l.spill, 2358, ""});
    changes.push_back({l.spill, 256, ""});  // below the hashed region
    for (size_t k = 0; k < l.entries.size(); ++k) {
        int32_t previous = k == 0 ? 0 : w(l.entries[k - 1]);
        changes.push_back({l.entries[k], previous, ""});
        if (k + 1 < l.entries.size()) changes.push_back({l.entries[k], spill + 1, ""});
    }
    changes.push_back({l.iq_count, 40, ""});
    changes.push_back({l.iq_count, 201, ""});
    for (int32_t k = 0; k < w(l.iq_count); ++k) {
        changes.push_back({l.iq_names + 2 * k + 1, strings, ""});
        changes.push_back({l.iq_names + 2 * k + 1, -1, ""});
    }
    changes.push_back({l.each_job, 2358, ""});
    changes.push_back({l.each_job, -1, ""});
    changes.push_back({l.mode, 4, ""});
    changes.push_back({l.mode, -1, ""});
    changes.push_back({l.banner, strings, ""});
    changes.push_back({l.banner, -1, ""});
    for (size_t k = 0; k < 2; ++k) {
        changes.push_back({l.groups + k, 0, ""});
        changes.push_back({l.groups + k, 2370, ""});
    }
    changes.push_back({l.serial, -1, ""});
    changes.push_back({l.serial, SERIAL_LIMIT + 1, ""});
    changes.push_back({l.trailer, BASE_TRAILER + 1, ""});
    write_file("bad.bas", good);
    for (const Change& c : changes) {
        // One word of the good file changed in place, and put back afterwards.
        Patch patch("bad.bas", c.at, c.value, w(c.at));
        out.clear();
        EXPECT_FALSE(load("bad", false)) << "word " << c.at << " := " << c.value;
        EXPECT_EQ(out, std::string(c.extra_line) + REJECTED)
            << "word " << c.at << " := " << c.value;
    }
}

// The symbol spelled `name`, looked up as the scanner does.
SymbolId symbol_of(const char* name) {
    size_t n = std::strlen(name);
    std::memcpy(line_buf + 100, name, n);
    return lookup_symbol(100, static_cast<uint32_t>(n));
}
NodeRef root_of(const char* name) {
    return symbol_operand(symbol_of(name));
}
// The first body token of the macro `name` (after its reference, parameter and kind nodes).
NodeRef body_of(const char* name) {
    NodeRef p = node_link(symbol_operand(symbol_of(name)));
    while (token_info(p) > 7) p = node_link(p);
    return node_link(p);
}
// The first node of the low area in the body of macro `name`: a constant.
NodeRef constant_in(const char* name) {
    NodeRef p = body_of(name);
    while (p >= high_area_start) p = node_link(p);
    return p;
}
// The attribute node of `sym` in the compound variable `name`.
NodeRef attribute_of(const char* name, const char* sym) {
    NodeRef a = node_link(attr_head(root_of(name)));
    while (attr_symbol(a) != symbol_of(sym)) a = node_link(a);
    return a;
}
NodeRef last_knot(NodeRef p) {
    NodeRef q = p;
    while (knot_next(q) != p) q = knot_next(q);
    return q;
}

// Damage in the tables and the node store that only a walk of the loaded structures
// finds: every such base is refused.
TEST_F(BaseFileTest, DamagedStructuresAreRejected) {
    dump("rich", RICH_PROGRAM);
    struct Damage {
        const char* what;
        void (*change)();
    } damages[] = {
        // Strings and characters.
        {"a string start below the one before",
         [] { string_starts[300] = static_cast<uint16_t>(string_starts[299] - 1); }},
        {"the end mark not ending lines",
         [] { char_category[static_cast<uint8_t>('%')] = CC_LETTER; }},
        {"an unknown character category", [] { char_category[200] = CC_PAGE_BREAK + 1; }},
        // The symbol table.
        {"a name beyond the strings",
         [] { symbol_name[symbol_of("lone")].name = static_cast<StringId>(string_count + 1); }},
        {"a hash chain leaving the hashed region",
         [] { symbol_name[symbol_of("lone")].chain = SYM_PLACEHOLDER; }},
        {"a hash chain in a circle",
         [] {
             SymbolId p = symbol_of("lone");
             while (symbol_name[p].chain != 0) p = symbol_name[p].chain;
             symbol_name[p].chain = symbol_of("lone");
         }},
        {"no command", [] { symbol_meaning[symbol_of("lone")].command = 0; }},
        {"a command beyond the guarded ones",
         [] { symbol_meaning[symbol_of("lone")].command = 2 * GUARDED_OFFSET; }},
        {"an internal quantity beyond the count",
         [] {
             symbol_meaning[symbol_of("spacing")].operand = static_cast<uint16_t>(iq_count + 1);
         }},
        {"a loop word with a parameter code of its own",
         [] {
             symbol_meaning[symbol_of("lone")] = Meaning{3000, CMD_LOOP_OPEN};
         }},
        {"a parameter kind of no parameter",
         [] {
             symbol_meaning[symbol_of("lone")] = Meaning{2000, CMD_PARAM_KIND};
         }},
        {"a type word of no type",
         [] {
             symbol_meaning[symbol_of("lone")] = Meaning{VT_MACRO_PLAIN, CMD_TYPE};
         }},
        {"an operation of no operation",
         [] {
             symbol_meaning[symbol_of("lone")] = Meaning{200, CMD_OP_UNARY};
         }},
        {"a string constant as a meaning",
         [] {
             symbol_meaning[symbol_of("lone")] = Meaning{60000, CMD_STRING_LIT};
         }},
        {"a modifier on a word without one",
         [] {
             symbol_meaning[symbol_of("lone")] = Meaning{1, CMD_SEMI};
         }},
        {"a delimiter paired with no symbol",
         [] { symbol_meaning[symbol_of("(")].operand = SYM_LAST + 1; }},
        // Macros.
        {"a parameter the macro does not have",
         [] { set_token_info(body_of("both"), EXPR_PARAM_BASE + 3); }},
        {"a code above the parameter codes",
         [] { set_token_info(body_of("both"), TEXT_PARAM_BASE + PARAM_LIMIT); }},
        {"a string constant beyond the strings",
         [] { set_value_field(constant_in("starting"), string_count + 1); }},
        {"a constant of another type", [] { set_value_type(constant_in("starting"), VT_PAIR); }},
        {"a body running into the gap",
         [] { set_node_link(body_of("both"), static_cast<NodeRef>(low_area_end + 1)); }},
        {"a body in a circle",
         [] { set_node_link(body_of("both"), symbol_operand(symbol_of("both"))); }},
        {"a variable macro's parameter beyond its count",
         [] {
             NodeRef m = static_cast<NodeRef>(value_field(attribute_of("stem", "width")));
             NodeRef p = node_link(m);
             while (token_info(p) > 7) p = node_link(p);
             set_token_info(node_link(p), SUFFIX_PARAM_BASE + 2);
         }},
        // Variables.
        {"a root naming another symbol",
         [] { set_node_link(root_of("lone"), symbol_of("motto")); }},
        {"a root outside the low area",
         [] {
             symbol_meaning[symbol_of("lone")].operand = static_cast<NodeRef>(low_area_end + 3);
         }},
        {"a type beyond the types", [] { set_value_type(root_of("lone"), VT_MACRO_SUFFIXED + 1); }},
        {"a string value beyond the strings",
         [] { set_value_field(root_of("lone"), string_count + 1); }},
        {"an equality ring that does not close",
         [] { set_value_field(root_of("s"), root_of("lone")); }},
        {"a pair whose parts name another owner",
         [] { set_node_link(value_node(root_of("w")), root_of("lone")); }},
        {"a pair part of another type",
         [] { set_value_type(value_node(root_of("w")), VT_STRING); }},
        {"attributes out of order", [] { set_attr_symbol(attribute_of("stem", "right"), 1); }},
        {"an attribute of another parent",
         [] { set_attr_parent(attribute_of("stem", "left"), root_of("z")); }},
        {"a subscript chain that misses its end",
         [] {
             NodeRef s = subscript_head(root_of("z"));
             while (name_kind(node_link(s)) == NK_SUBSCRIPT) s = node_link(s);
             set_node_link(s, ATTR_END);
         }},
        {"subscripts out of order",
         [] { set_subscript_of(subscript_head(root_of("z")), 99 * 65536); }},
        {"a value node in two places",
         [] { set_attr_head(root_of("stem"), attr_head(root_of("z"))); }},
        // Dependencies.
        {"a dependency on a known variable",
         [] { set_term_var(dep_list(root_of("a")), root_of("lone")); }},
        {"a dependency list without its constant",
         [] { set_term_next(dep_list(root_of("a")), static_cast<NodeRef>(low_area_end + 1)); }},
        {"a broken back link of the dependent ring",
         [] { set_dep_prev(root_of("a"), root_of("b")); }},
        {"a dependent variable outside the ring",
         [] {
             // b leaves the ring: the ring goes from a's constant straight to what followed b.
             NodeRef b = root_of("b");
             NodeRef before = dep_prev(b);
             NodeRef t = dep_list(b);
             while (term_var(t) != NULL_REF) t = term_next(t);
             set_term_next(before, term_next(t));
             NodeRef after = term_next(t);
             set_dep_prev(after, before);
         }},
        {"an independent variable without a serial number",
         [] { set_value_field(root_of("c"), 0); }},
        {"a serial number not handed out yet",
         [] { set_value_field(root_of("c"), serial_counter + SERIAL_STEP); }},
        {"dependency terms out of order",
         [] {
             // w's x part depends on c alone; a second term on c itself comes after it.
             NodeRef t = dep_list(value_node(root_of("w")));
             NodeRef constant = term_next(t);
             NodeRef extra = take_node(DEP_TERM_SIZE);
             set_term_var(extra, term_var(t));
             set_term_coef(extra, 1);
             set_term_next(extra, constant);
             set_term_next(t, extra);
         }},
        // Shapes.
        {"a path that does not close",
         [] {
             set_knot_next(last_knot(static_cast<NodeRef>(value_field(root_of("p")))),
                           high_area_start);
         }},
        {"a knot of an unknown kind",
         [] {
             set_out_kind(static_cast<NodeRef>(value_field(root_of("q"))), SIDE_CYCLE_START + 1);
         }},
        {"an octant of the null pen with offsets",
         [] { node_word(static_cast<NodeRef>(NULL_PEN + 1)).set_hi_half(3); }},
        {"a picture with one row too few",
         [] {
             NodeRef h = static_cast<NodeRef>(value_field(root_of("v")));
             set_row_hi(h, row_hi(h) + 1);
         }},
        {"picture bounds beyond the grid",
         [] {
             NodeRef h = static_cast<NodeRef>(value_field(root_of("v")));
             set_col_hi(h, 3 * COORD_BIAS);
         }},
        {"an edge list running into the low area",
         [] {
             NodeRef h = static_cast<NodeRef>(value_field(root_of("v")));
             set_sorted_edges(first_row(h), LOW_AREA_BASE);
         }},
        // Fixed nodes.
        {"the attribute end with a small symbol", [] { set_attr_symbol(ATTR_END, 5); }},
        {"the large clustering value changed", [] { set_value_field(BIG_VALUE_NODE, 1); }},
        {"the edge sentinel with a small code", [] { node_word(SENTINEL_REF).set_hi_half(100); }},
        {"the serial number of the null variable", [] { node_word(1).set_whole(64); }},
    };
    for (const Damage& d : damages) {
        rewrite("rich", d.change);
        EXPECT_FALSE(load("damaged", false)) << d.what;
        EXPECT_EQ(out, REJECTED) << d.what;
    }
    // Without damage the same way gives a base that loads.
    rewrite("rich", [] {});
    EXPECT_TRUE(load("damaged")) << out;
}

}  // namespace
}  // namespace ql::test
