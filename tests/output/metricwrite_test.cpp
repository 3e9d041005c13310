// The end of the run for the metric file: sorted value lists, covering and clustering
// (300 widths into 255), the design size check, fix_word conversion with its limits,
// the check sum, and whole runs whose files are read back: the file without glyphs,
// zero heights, the rounding note, reduced dimensions, program starts redirected
// beyond 255, the boundary program, a local label that never came, and the capacity
// reports of the metric statements.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/initial.h"
#include "eval/internals.h"
#include "eval/statements.h"
#include "eval/values.h"
#include "output/metricfile.h"
#include "tests/support/fixture.h"
#include "tests/support/tempdir.h"

namespace ql::test {
namespace {

constexpr Fixed16 UNITY = 65536;

struct RunEnded {
    int code;
};
[[noreturn]] void end_run(int code) {
    throw RunEnded{code};
}

std::string read_text(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Four bytes as the big-endian word they make.
int32_t word_of(int b0, int b1, int b2, int b3) {
    return static_cast<int32_t>(uint32_t(b0) << 24 | uint32_t(b1) << 16 | uint32_t(b2) << 8 |
                                uint32_t(b3));
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A metric file taken apart by the lengths at its start.
struct MetricFile {
    std::vector<uint8_t> bytes;
    int lf = 0, lh = 0, bc = 0, ec = 0, nw = 0, nh = 0, nd = 0, ni = 0, nl = 0, nk = 0, ne = 0,
        np = 0;

    int two(size_t at) const { return bytes[at] << 8 | bytes[at + 1]; }
    int32_t word(size_t k) const {
        uint32_t u = uint32_t{bytes[4 * k]} << 24 | uint32_t{bytes[4 * k + 1]} << 16 |
                     uint32_t{bytes[4 * k + 2]} << 8 | bytes[4 * k + 3];
        return static_cast<int32_t>(u);
    }
    uint8_t byte_of(size_t k, int b) const { return bytes[4 * k + b]; }

    explicit MetricFile(const std::string& name) {
        std::string s = read_text(name);
        bytes.assign(s.begin(), s.end());
        if (bytes.size() < 24) return;
        int* fields[] = {&lf, &lh, &bc, &ec, &nw, &nh, &nd, &ni, &nl, &nk, &ne, &np};
        for (int k = 0; k < 12; ++k) *fields[k] = two(2 * k);
    }
    // Where each part starts, in words.
    size_t header_at() const { return 6; }
    size_t glyphs_at() const { return header_at() + lh; }
    size_t widths_at() const { return glyphs_at() + (ec - bc + 1); }
    size_t heights_at() const { return widths_at() + nw; }
    size_t depths_at() const { return heights_at() + nh; }
    size_t italics_at() const { return depths_at() + nd; }
    size_t program_at() const { return italics_at() + ni; }
    size_t kerns_at() const { return program_at() + nl; }
    size_t recipes_at() const { return kerns_at() + nk; }
    size_t params_at() const { return recipes_at() + ne; }

    // The glyph word of code c: width index, height index, depth index, italic index,
    // tag, remainder.
    struct Glyph {
        int wd, ht, dp, ic, tag, rem;
    };
    Glyph glyph(int c) const {
        size_t k = glyphs_at() + static_cast<size_t>(c - bc);
        return {byte_of(k, 0),      byte_of(k, 1) >> 4, byte_of(k, 1) & 15,
                byte_of(k, 2) >> 2, byte_of(k, 2) & 3,  byte_of(k, 3)};
    }
};

// ---- the sorted lists and their clustering, on lists made by hand ----

class MetricClusterTest : public Fixture {
   protected:
    std::vector<NodeRef> made;

    void SetUp() override {
        Fixture::SetUp();
        init_metric_data();
        set_sorted_next(SCRATCH_HEAD, BIG_VALUE_NODE);
    }

    NodeRef insert(Fixed16 v) {
        NodeRef p = insert_sorted(v);
        bool is_new = true;
        for (NodeRef q : made) is_new = is_new && q != p;
        if (is_new) made.push_back(p);
        return p;
    }

    std::vector<Fixed16> list_values() {
        std::vector<Fixed16> v;
        for (NodeRef p = sorted_next(SCRATCH_HEAD); p != BIG_VALUE_NODE; p = sorted_next(p))
            v.push_back(sorted_value(p));
        return v;
    }

    void give_back() {
        for (NodeRef p : made) give_node(p, SORTED_NODE_SIZE);
        made.clear();
    }
};

TEST_F(MetricClusterTest, EachValueIsInsertedOnceInOrder) {
    int32_t low = words_in_low_use;
    NodeRef five = insert(5 * UNITY);
    NodeRef minus = insert(-3 * UNITY);
    EXPECT_EQ(insert(5 * UNITY), five);
    insert(0);
    insert(7 * UNITY);
    EXPECT_EQ(insert(-3 * UNITY), minus);
    EXPECT_EQ(list_values(), (std::vector<Fixed16>{-3 * UNITY, 0, 5 * UNITY, 7 * UNITY}));
    EXPECT_EQ(words_in_low_use, low + 4 * SORTED_NODE_SIZE);
    give_back();
    EXPECT_EQ(words_in_low_use, low);
}

TEST_F(MetricClusterTest, CoveringAndClusteringASmallList) {
    NodeRef n[6];
    const int units[6] = {0, 1, 2, 10, 11, 30};
    for (int k = 5; k >= 0; --k) n[k] = insert(units[k] * UNITY);
    EXPECT_EQ(cover_count(0), 6);
    EXPECT_EQ(next_gap, UNITY);
    // Length 1 covers {0,1}, {2}, {10,11}, {30}; the next length to cover more is 2.
    EXPECT_EQ(cover_count(UNITY), 4);
    EXPECT_EQ(next_gap, 2 * UNITY);
    EXPECT_EQ(cover_count(2 * UNITY), 3);
    EXPECT_EQ(next_gap, 10 * UNITY);
    EXPECT_EQ(cover_threshold(3), 2 * UNITY);
    EXPECT_EQ(excess_count, 3);
    EXPECT_EQ(cover_threshold(6), 0);

    EXPECT_EQ(cluster_values(3), 3);
    // {0,1,2} become 1, {10,11} their middle; only three merges were needed.
    const Fixed16 value[6] = {
        UNITY, UNITY, UNITY, 10 * UNITY + UNITY / 2, 10 * UNITY + UNITY / 2, 30 * UNITY};
    const int index[6] = {1, 1, 1, 2, 2, 3};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(sorted_value(n[k]), value[k]) << k;
        EXPECT_EQ(sorted_index(n[k]), index[k]) << k;
    }
    EXPECT_EQ(max_shift, UNITY);
    EXPECT_EQ(list_values(), (std::vector<Fixed16>{UNITY, 10 * UNITY + UNITY / 2, 30 * UNITY}));
    give_back();
}

TEST_F(MetricClusterTest, ThreeHundredWidthsBecome255) {
    struct Case {
        Fixed16 spacing;
        Fixed16 shift;
    } cases[] = {{UNITY / 16, UNITY / 32}, {UNITY / 8, UNITY / 16}};
    for (const Case& c : cases) {
        NodeRef n[301];
        // In a scrambled order: 7 and 300 have no common divisor.
        for (int j = 0; j < 300; ++j) {
            int k = (7 * j) % 300 + 1;
            n[k] = insert(k * c.spacing);
        }
        EXPECT_EQ(cluster_values(255), 255);
        // 45 merges, from the smallest values upward: pairs (1,2) .. (89,90).
        EXPECT_EQ(max_shift, c.shift);
        for (int k = 1; k <= 90; ++k) {
            int pair = (k + 1) / 2;
            EXPECT_EQ(sorted_index(n[k]), pair) << k;
            EXPECT_EQ(sorted_value(n[k]), (2 * pair - 1) * c.spacing + c.spacing / 2) << k;
        }
        for (int k = 91; k <= 300; ++k) {
            EXPECT_EQ(sorted_index(n[k]), k - 45) << k;
            EXPECT_EQ(sorted_value(n[k]), k * c.spacing) << k;
        }
        std::vector<Fixed16> v = list_values();
        ASSERT_EQ(v.size(), 255u);
        for (size_t k = 1; k < v.size(); ++k) EXPECT_LT(v[k - 1], v[k]);
        give_back();
        set_sorted_next(SCRATCH_HEAD, BIG_VALUE_NODE);
    }
}

// ---- design size, fix_words and the check sum ----

class MetricValuesTest : public Fixture {
   protected:
    void SetUp() override {
        Fixture::SetUp();
        init_metric_data();
        init_glyph_data();
        iq_value[IQ_FONT_MAKING] = 0;
    }
};

TEST_F(MetricValuesTest, DesignSizeCheck) {
    struct Case {
        Fixed16 given;
        bool noted;
        Fixed16 used;
        int16_t bytes[4];
        Fixed16 limit;
    } cases[] = {
        {0, false, 128 * UNITY, {8, 0, 0, 0}, 128 * 16 * UNITY - 4},
        {UNITY / 2, true, 128 * UNITY, {8, 0, 0, 0}, 128 * 16 * UNITY - 4},
        {-5 * UNITY, true, 128 * UNITY, {8, 0, 0, 0}, 128 * 16 * UNITY - 4},
        {2048 * UNITY, true, 128 * UNITY, {8, 0, 0, 0}, 128 * 16 * UNITY - 4},
        {UNITY, false, UNITY, {0, 16, 0, 0}, 16 * UNITY},
        {10 * UNITY, false, 10 * UNITY, {0, 160, 0, 0}, 160 * UNITY},
        {129 * UNITY, false, 129 * UNITY, {8, 16, 0, 0}, 0x07FFFFFF},
        {0x07FFFFFF, false, 0x07FFFFFF, {127, 255, 255, 240}, 0x07FFFFFF},
    };
    for (const Case& c : cases) {
        init_metric_data();
        take_output();
        iq_value[IQ_DESIGN_SIZE] = c.given;
        check_design_size();
        std::string s = take_output();
        EXPECT_EQ(s, c.noted ? "(body_size set to 128)" : "") << c.given;
        EXPECT_EQ(iq_value[IQ_DESIGN_SIZE], c.used) << c.given;
        for (int j = 0; j < 4; ++j) EXPECT_EQ(hdr_byte[5 + j], c.bytes[j]) << c.given << " " << j;
        EXPECT_EQ(dimen_limit, c.limit) << c.given;
    }
    // A byte of the design size set by the program keeps all four as they are.
    init_metric_data();
    hdr_byte[6] = 99;
    iq_value[IQ_DESIGN_SIZE] = 10 * UNITY;
    check_design_size();
    EXPECT_EQ(hdr_byte[5], -1);
    EXPECT_EQ(hdr_byte[6], 99);
    EXPECT_EQ(hdr_byte[7], -1);
    EXPECT_EQ(hdr_byte[8], -1);
}

TEST_F(MetricValuesTest, FixWordsAreReducedAndCountedBeyondTheLimit) {
    iq_value[IQ_DESIGN_SIZE] = 10 * UNITY;
    check_design_size();
    clamped_count = 0;
    struct Case {
        Fixed16 x;
        int32_t fix;
    } cases[] = {
        {5 * UNITY, 1 << 19},  // half the design size
        {-5 * UNITY / 2, -(1 << 18)},  {0, 0},
        {160 * UNITY, 1 << 24},         // the limit itself still passes
        {160 * UNITY + 1, 0x00FFFFFF},  // beyond it: reduced
        {-200 * UNITY, -0x00FFFFFF},
    };
    for (const Case& c : cases) EXPECT_EQ(fixword_of(c.x), c.fix) << c.x;
    EXPECT_EQ(clamped_count, 2);
    // Rounded to the nearest unit of 2^-20: 1/3 and 2/3 of the design size.
    iq_value[IQ_DESIGN_SIZE] = 3 * UNITY;
    check_design_size();
    EXPECT_EQ(fixword_of(UNITY), 349525);
    EXPECT_EQ(fixword_of(2 * UNITY), 699051);
}

TEST_F(MetricValuesTest, CheckSumOfTwoGlyphs) {
    iq_value[IQ_DESIGN_SIZE] = 10 * UNITY;
    char_made[65] = char_made[66] = true;
    glyph_lo = 65;
    glyph_hi = 66;
    glyph_wd[65] = 5 * UNITY;
    glyph_wd[66] = 5 * UNITY / 2;
    write_metric_file();
    // x = fix_word of the width + (code + 4) * 2^22:
    //   A: 524288 + 69 * 4194304 = 289931264, B: 262144 + 70 * 4194304 = 293863424.
    // Starting from (65, 66, 65, 66), each c = (2c + x) mod (255, 253, 251, 247):
    //   after A: (219, 227, 39, 79); after B: (77, 77, 232, 25).
    EXPECT_EQ(hdr_byte[1], 77);
    EXPECT_EQ(hdr_byte[2], 77);
    EXPECT_EQ(hdr_byte[3], 232);
    EXPECT_EQ(hdr_byte[4], 25);
    EXPECT_EQ(clustered_width(65), 5 * UNITY);
    EXPECT_EQ(clustered_width(66), 5 * UNITY / 2);
    EXPECT_EQ(width_count, 3);
}

TEST_F(MetricValuesTest, CheckSumWithoutGlyphsAndWhenTheProgramSetOne) {
    write_metric_file();
    EXPECT_EQ(hdr_byte[1], 255);
    EXPECT_EQ(hdr_byte[2], 0);
    EXPECT_EQ(hdr_byte[3], 255);
    EXPECT_EQ(hdr_byte[4], 0);
    EXPECT_EQ(width_count, 1);

    init_metric_data();
    init_glyph_data();
    char_made[65] = true;
    glyph_lo = glyph_hi = 65;
    glyph_wd[65] = UNITY;
    hdr_byte[3] = 7;
    write_metric_file();
    EXPECT_EQ(hdr_byte[1], 0);
    EXPECT_EQ(hdr_byte[2], 0);
    EXPECT_EQ(hdr_byte[3], 7);
    EXPECT_EQ(hdr_byte[4], 0);
}

// ---- whole runs ----

class MetricRunTest : public Fixture {
   protected:
    TempDir dir;

    void TearDown() override {
        dos::set_exit_hook(nullptr);
        Fixture::TearDown();
    }

    // Runs `source` as job.ql under qlini, no-stop; gives the exit code.
    int run(const std::string& source) {
        dir.write("job.ql",
                  "run_nonstop; brackets ( ); proof_level := -1; make_font := 1;\n"
                  "image blank; blank := empty_image;\n" +
                      source + "\nfinish\n");
        std::vector<std::string> args = {"qlini", "job"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        initialising_variant = true;
        ini_features = &INI_FEATURES;
        dos::set_exit_hook(end_run);
        int code = -1;
        out.clear();
        try {
            run_program(static_cast<int>(args.size()), argv.data());
        } catch (const RunEnded& e) {
            code = e.code;
        }
        dos::set_exit_hook(nullptr);
        flush_output();
        return code;
    }

    std::string transcript() { return read_text("job.qlg"); }
};

TEST_F(MetricRunTest, AFileWithoutGlyphs) {
    ASSERT_EQ(run(""), 0) << out;
    MetricFile f("job.qfm");
    ASSERT_EQ(f.bytes.size(), 48u);
    // lf lh bc ec nw nh nd ni nl nk ne np
    const int lengths[12] = {12, 2, 1, 0, 1, 1, 1, 1, 0, 0, 0, 0};
    for (int k = 0; k < 12; ++k) EXPECT_EQ(f.two(2 * k), lengths[k]) << k;
    // The check sum of no glyphs, then the design size 128 in units of 2^-20.
    EXPECT_EQ(f.word(6), word_of(255, 0, 255, 0));
    EXPECT_EQ(f.word(7), 128 << 20);
    for (size_t k = 8; k < 12; ++k) EXPECT_EQ(f.word(k), 0) << k;
    EXPECT_TRUE(contains(out, "\nMetrics written to job.qfm.\n")) << out;
    EXPECT_FALSE(contains(transcript(), "(You used")) << transcript();
}

TEST_F(MetricRunTest, ZeroHeightsTakeNoSlot) {
    // Sixteen different heights need one merge; the four glyphs of height 0 add none.
    ASSERT_EQ(run("loop k = 1 by 1 till 20: glyph_code := k;"
                  " glyph_height := when k <= 16: k otherwise: 0 end_when; emit blank; end_loop;"),
              0)
        << out;
    MetricFile f("job.qfm");
    EXPECT_EQ(f.nh, 16);
    // 1.5 of a design size of 128, in units of 2^-20.
    EXPECT_EQ(f.word(f.heights_at() + 1), 12288);
    for (int k = 1; k <= 20; ++k) {
        int expected = k <= 2 ? 1 : k <= 16 ? k - 1 : 0;
        EXPECT_EQ(f.glyph(k).ht, expected) << k;
    }
    EXPECT_TRUE(contains(transcript(), "\n(glyph_height moved by up to 0.5)\n")) << transcript();
}

TEST_F(MetricRunTest, RoundingIsNotedFromOneSixteenthOn) {
    for (int eighths : {1, 2}) {
        // 256 widths, spaced by 1/16 or 1/8: the smallest two are merged.
        std::string spacing = eighths == 1 ? "16" : "8";
        ASSERT_EQ(run("loop k = 0 by 1 till 255: glyph_code := k; glyph_width := (k + 1) / " +
                      spacing + "; emit blank; end_loop;"),
                  0)
            << out;
        MetricFile f("job.qfm");
        EXPECT_EQ(f.nw, 256);
        EXPECT_EQ(f.glyph(0).wd, 1);
        EXPECT_EQ(f.glyph(1).wd, 1);
        EXPECT_EQ(f.glyph(255).wd, 255);
        EXPECT_EQ(contains(transcript(), "(glyph_width moved by up to 0.0625)"), eighths == 2)
            << transcript();
    }
}

TEST_F(MetricRunTest, DimensionsBeyondTheLimitAreReducedAndCounted) {
    ASSERT_EQ(run("body_size := 1; glyph_code := 1; glyph_width := 20; emit blank;"
                  "glyph_code := 2; glyph_width := 20; emit blank;"
                  "ligkern 1: 2 kern_by 30; font_param 1: 3000, 2;"),
              0)
        << out;
    MetricFile f("job.qfm");
    EXPECT_EQ(f.word(f.widths_at() + 1), 0x00FFFFFF);
    EXPECT_EQ(f.word(f.kerns_at()), 0x00FFFFFF);
    EXPECT_EQ(f.word(f.params_at()), 2147483647);
    EXPECT_EQ(f.word(f.params_at() + 1), 2 << 20);
    // The one width, the kern and the slant; the two glyphs share the width.
    EXPECT_TRUE(contains(transcript(), "\n(3 dimensions reduced)\n")) << transcript();
    ASSERT_EQ(run("body_size := 1; font_param 1: -2.5, 17;"), 0) << out;
    MetricFile g("job.qfm");
    EXPECT_EQ(g.word(g.params_at()), -40 * UNITY);
    EXPECT_TRUE(contains(transcript(), "\n(1 dimension reduced)\n")) << transcript();
}

TEST_F(MetricRunTest, ProgramStartsBeyond255AreRedirected) {
    const std::string program =
        "glyph_code := code_of \"a\"; emit blank; glyph_code := code_of \"z\"; emit blank;"
        "ligkern \"a\": loop i = 1 by 1 till 256: \"b\" kern_by 1, end_loop \"c\" kern_by 1;"
        "ligkern \"z\": \"x\" kern_by 2;";
    for (int boundary : {-1, 66}) {
        ASSERT_EQ(run("boundary_code := " + std::to_string(boundary) + ";" + program), 0) << out;
        MetricFile f("job.qfm");
        // 258 steps and one redirection word in front of them.
        EXPECT_EQ(f.nl, 259);
        size_t p = f.program_at();
        EXPECT_EQ(f.byte_of(p, 0), boundary < 0 ? 254 : 255);
        EXPECT_EQ(f.byte_of(p, 1), boundary < 0 ? 0 : 66);
        EXPECT_EQ(f.two(4 * p + 2), 257 + 1);
        EXPECT_EQ(f.glyph('z').tag, TAG_LIGKERN);
        EXPECT_EQ(f.glyph('z').rem, 0);
        EXPECT_EQ(f.glyph('a').tag, TAG_LIGKERN);
        EXPECT_EQ(f.glyph('a').rem, 1);
        // The steps follow unchanged: a's first and z's only step.
        EXPECT_EQ(f.byte_of(p + 1, 1), 'b');
        EXPECT_EQ(f.byte_of(p + 258, 1), 'x');
        EXPECT_EQ(f.byte_of(p + 258, 0), 128);
    }
}

TEST_F(MetricRunTest, TheBoundaryProgramAndItsWord) {
    ASSERT_EQ(run("boundary_code := code_of \"B\";"
                  "glyph_code := code_of \"a\"; emit blank;"
                  "ligkern \"a\": \"b\" kern_by 1; ligkern boundary \"a\" kern_by 2;"),
              0)
        << out;
    MetricFile f("job.qfm");
    EXPECT_EQ(f.nl, 4);
    size_t p = f.program_at();
    // The first word names the boundary glyph; the labels move one on; the boundary's
    // program start comes in a word of its own at the end.
    EXPECT_EQ(f.word(p), word_of(255, 'B', 0, 0));
    EXPECT_EQ(f.glyph('a').rem, 1);
    EXPECT_EQ(f.word(p + 1), word_of(128, 'b', 128, 0));
    EXPECT_EQ(f.word(p + 2), word_of(128, 'a', 128, 1));
    EXPECT_EQ(f.word(p + 3), word_of(255, 0, 0, 2));
    // Without a boundary glyph the boundary program still gets its word, but no first word.
    ASSERT_EQ(run("ligkern boundary \"a\" kern_by 2;"), 0) << out;
    MetricFile g("job.qfm");
    EXPECT_EQ(g.nl, 2);
    EXPECT_EQ(g.word(g.program_at() + 1), word_of(255, 0, 0, 0));
}

TEST_F(MetricRunTest, ALocalLabelThatNeverCameIsNotedAndItsSkipsStop) {
    ASSERT_EQ(run("watch_stats := 1; ligkern \"a\": \"x\" kern_by 1, skip \"q\";"
                  "ligkern \"b\": \"y\" kern_by 1, skip \"q\";"),
              0)
        << out;
    MetricFile f("job.qfm");
    EXPECT_EQ(f.byte_of(f.program_at(), 0), 128);
    EXPECT_EQ(f.byte_of(f.program_at() + 1, 0), 128);
    std::string t = transcript();
    EXPECT_TRUE(contains(t, "\n(q:: missing)\n")) << t;
    EXPECT_FALSE(contains(out, "missing")) << out;
    EXPECT_TRUE(contains(t,
                         "\n \n(You used 1w,1h,1d,1i,2l,1k,0e,0p metric file positions\n"
                         "  out of 256w,16h,16d,64i,5000l,500k,256e,50p)\n"))
        << t;
}

TEST_F(MetricRunTest, CapacityReports) {
    struct Case {
        const char* source;
        const char* report;
    } cases[] = {
        {"header_data 99: 1, 2, 3;", "[header_data=100]"},
        {"font_param 49: 1, 2, 3;", "[font_param=50]"},
        {"loop i = 0 by 1 till 256: built_up i: 1, 2, 3, 4; end_loop", "[built_up=256]"},
        {"ligkern 1: loop i = 1 by 1 till 501: 2 kern_by i, end_loop 3 kern_by 0;",
         "[kern_by=500]"},
        {"ligkern 1: loop i = 1 by 1 till 50: loop j = 1 by 1 till 100: 2 kern_by 1,"
         " end_loop end_loop 3 kern_by 1;",
         "[ligkern=5000]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.source), 3) << c.source << out;
        EXPECT_TRUE(contains(out, std::string("! Capacity exceeded ") + c.report)) << out;
        // The run ends as after any fatal error: what was collected is still written.
        EXPECT_TRUE(contains(out, "Metrics written to job.qfm.")) << out;
    }
    // The last run stopped at the 5001st step: the file has the 5000 before it.
    MetricFile f("job.qfm");
    EXPECT_EQ(f.nl, 5000);
}

}  // namespace
}  // namespace ql::test
