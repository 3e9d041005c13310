// The readers of the raster font file and the font metric file, on byte files made by
// hand: a short-form glyph, a long-form glyph with a back pointer, the paint and skip
// forms, specials before, between and after glyphs, the postamble's locators; a metric
// file with a ligature, a kern, a boundary glyph, a word-start program, a recipe and
// parameters. Every damage (cut short anywhere, a wrong pointer, a table that does not
// fit) must end in the fault sentence that names it.
#include "output/fontread.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "pool_ids.h"
#include "tests/support/tempdir.h"

namespace ql::test {
namespace {

using Bytes = std::vector<uint8_t>;

void put4(Bytes& b, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int k = 3; k >= 0; --k) b.push_back(static_cast<uint8_t>(u >> (8 * k)));
}
void put_text(Bytes& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
}

std::string fault_text(const char* form, ...) {
    char line[300];
    va_list args;
    va_start(args, form);
    std::vsnprintf(line, sizeof line, form, args);
    va_end(args);
    return line;
}

// --- raster font A: one glyph in the short form ---
//
//   row 2  # . #
//   row 1  # # #        columns 0..2; the box is columns 0 to 3 (grid lines), rows 0 to 2
//   row 0  . # .
//
// byte  0: preamble 247 131, comment "abc"            (the glyph starts at 6)
// byte  6: 68 65 3 3 2 2       short begin: code 65, max_m - min_m 3, max_m 3, rows 2, 2
// byte 12: 0 1 1 1             row 2: white 0, black 1, white 1, black 1
// byte 16: 74 3                next row, black from column 0: 3 pixels
// byte 18: 75 1                next row, 1 white pixel, then black 1
// byte 20: 69                  end
// byte 21: 248, 21 (last glyph ended here), design size 10 pt, check sum 1 2 3 4,
//          2 px per pt both ways, bounds 0 3 0 2
// byte 58: 246 65 4, width 2^23 (half the design size), pointer 6
// byte 69: 249, 21, 131, then fillers up to a multiple of 4: 5 of them, 80 bytes in all
Bytes raster_a() {
    Bytes b = {247, 131, 3, 'a', 'b', 'c', 68, 65, 3, 3, 2, 2, 0, 1, 1, 1, 74, 3, 75, 1, 69, 248};
    put4(b, 21);
    put4(b, 10 << 20);
    b.insert(b.end(), {1, 2, 3, 4});
    put4(b, 2 << 16);
    put4(b, 2 << 16);
    for (int32_t v : {0, 3, 0, 2}) put4(b, v);
    b.insert(b.end(), {246, 65, 4});
    put4(b, 1 << 23);
    put4(b, 6);
    b.push_back(249);
    put4(b, 21);
    b.push_back(131);
    b.insert(b.end(), 5, 223);
    return b;
}

// --- raster font B: two glyphs of code 66, specials, the long forms ---
//
// byte   0: 247 131 0 (no comment)                  (the first glyph starts at 3)
// byte   3: 68 66 0 0 0 0, 69: a blank glyph          (the second starts at 10)
// byte  10: 239 9 "heading X"                         a title
// byte  21: 243, 1.5 as a Fixed16                    a number
// byte  26: 241 0 0 2 "hi"                            a text with a three-byte length
// byte  32: 67, code 66, back pointer 3, columns -2..300, rows -3..5
// byte  57: 64 70, 64 200        row 5: white 70, black 200 (columns 68..267)
// byte  61: 71 2                 two blank rows; row 2 starts white
// byte  63: 0, 65 1 44           white 0, black 300 (columns -2..297)
// byte  67: 70 5 1               row 1: white 5, black 1 (column 3)
// byte  70: 72 0 3               three blank rows; row -3
// byte  73: 0 2                  black columns -2 and -1
// byte  75: 69                   end                  (the last glyph ends at 76)
// byte  76: 243 7                a number after the last glyph
// byte  81: 248, 76, design size 10 pt, check sum 0, no pixels per point, bounds
// byte 118: 245 66, dx 2.5, dy 1, width 0, pointer 10
// byte 136: 249, 81, 131, 6 fillers: 148 bytes
Bytes raster_b() {
    Bytes b = {247, 131, 0, 68, 66, 0, 0, 0, 0, 69, 239, 9};
    put_text(b, "heading X");
    b.push_back(243);
    put4(b, 0x18000);
    b.insert(b.end(), {241, 0, 0, 2, 'h', 'i', 67});
    for (int32_t v : {66, 3, -2, 300, -3, 5}) put4(b, v);
    b.insert(b.end(), {64, 70, 64, 200, 71, 2, 0, 65, 1, 44, 70, 5, 1, 72, 0, 3, 0, 2, 69, 243});
    put4(b, 7);
    b.push_back(248);
    put4(b, 76);
    put4(b, 10 << 20);
    for (int32_t v : {0, 0, 0, -2, 300, -3, 5}) put4(b, v);
    b.insert(b.end(), {245, 66});
    for (int32_t v : {0x28000, 0x10000, 0, 10}) put4(b, v);
    b.push_back(249);
    put4(b, 81);
    b.push_back(131);
    b.insert(b.end(), 6, 223);
    return b;
}

TEST(FontReadRaster, ShortFormGlyph) {
    Bytes bytes = raster_a();
    ASSERT_EQ(bytes.size(), 80u);
    RasterFont f;
    std::string fault;
    ASSERT_TRUE(read_raster_font(bytes, f, fault)) << fault;
    EXPECT_EQ(f.comment, "abc");
    ASSERT_EQ(f.glyphs.size(), 1u);
    const RasterGlyph& g = f.glyphs[0];
    EXPECT_EQ(g.code, 65);
    EXPECT_EQ(g.back_pointer, -1);
    EXPECT_EQ(g.start, 6u);
    EXPECT_EQ(g.begin, 6u);
    EXPECT_EQ(g.min_m, 0);
    EXPECT_EQ(g.max_m, 3);
    EXPECT_EQ(g.min_n, 0);
    EXPECT_EQ(g.max_n, 2);
    ASSERT_EQ(g.runs.size(), 4u);
    const int32_t runs[4][3] = {{2, 0, 1}, {2, 2, 1}, {1, 0, 3}, {0, 1, 1}};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(g.runs[k].row, runs[k][0]) << k;
        EXPECT_EQ(g.runs[k].col, runs[k][1]) << k;
        EXPECT_EQ(g.runs[k].length, runs[k][2]) << k;
    }
    EXPECT_TRUE(g.specials.empty());
    EXPECT_EQ(f.design_size, 10 << 20);
    EXPECT_EQ(f.check_sum, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(f.h_ppp, 2 << 16);
    EXPECT_EQ(f.max_m, 3);
    EXPECT_EQ(f.max_n, 2);
    const RasterLocator& loc = f.locators[65];
    EXPECT_TRUE(loc.present);
    EXPECT_EQ(loc.dx, 4 << 16);
    EXPECT_EQ(loc.dy, 0);
    EXPECT_EQ(loc.width, 1 << 23);
    EXPECT_EQ(loc.pointer, 6);
    EXPECT_FALSE(f.locators[66].present);
    EXPECT_EQ(located_glyph(f, 65), &f.glyphs[0]);
    EXPECT_EQ(located_glyph(f, 66), nullptr);
    // Half the design size of 10 pt: 5 pt.
    EXPECT_EQ(fixword_points(f, loc.width / 16), 5 << 16);
}

TEST(FontReadRaster, LongFormWithBackPointerAndSpecials) {
    Bytes bytes = raster_b();
    ASSERT_EQ(bytes.size(), 148u);
    RasterFont f;
    std::string fault;
    ASSERT_TRUE(read_raster_font(bytes, f, fault)) << fault;
    EXPECT_EQ(f.comment, "");
    ASSERT_EQ(f.glyphs.size(), 2u);
    const RasterGlyph& blank = f.glyphs[0];
    EXPECT_EQ(blank.code, 66);
    EXPECT_EQ(blank.start, 3u);
    EXPECT_TRUE(blank.runs.empty());
    const RasterGlyph& g = f.glyphs[1];
    EXPECT_EQ(g.code, 66);
    EXPECT_EQ(g.back_pointer, 3);
    EXPECT_EQ(g.start, 10u);
    EXPECT_EQ(g.begin, 32u);
    EXPECT_EQ(g.min_m, -2);
    EXPECT_EQ(g.max_m, 300);
    EXPECT_EQ(g.min_n, -3);
    EXPECT_EQ(g.max_n, 5);
    ASSERT_EQ(g.specials.size(), 3u);
    EXPECT_FALSE(g.specials[0].numeric);
    EXPECT_EQ(g.specials[0].text, "heading X");
    EXPECT_TRUE(g.specials[1].numeric);
    EXPECT_EQ(g.specials[1].number, 0x18000);
    EXPECT_EQ(g.specials[2].text, "hi");
    const int32_t runs[4][3] = {{5, 68, 200}, {2, -2, 300}, {1, 3, 1}, {-3, -2, 2}};
    ASSERT_EQ(g.runs.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(g.runs[k].row, runs[k][0]) << k;
        EXPECT_EQ(g.runs[k].col, runs[k][1]) << k;
        EXPECT_EQ(g.runs[k].length, runs[k][2]) << k;
    }
    ASSERT_EQ(f.trailing_specials.size(), 1u);
    EXPECT_EQ(f.trailing_specials[0].number, 7);
    const RasterLocator& loc = f.locators[66];
    EXPECT_TRUE(loc.present);
    EXPECT_EQ(loc.dx, 0x28000);
    EXPECT_EQ(loc.dy, 0x10000);
    EXPECT_EQ(loc.pointer, 10);
    // The locator names the second glyph of the code, not the first.
    EXPECT_EQ(located_glyph(f, 66), &f.glyphs[1]);
}

// Every cut of a good file is refused, and the cuts that fall into the preamble, a
// glyph, a special or the postamble say so.
TEST(FontReadRaster, EveryCutIsRefused) {
    const Bytes files[2] = {raster_a(), raster_b()};
    for (const Bytes& whole : files)
        for (size_t n = 0; n < whole.size(); ++n) {
            Bytes cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(n));
            RasterFont f;
            std::string fault;
            EXPECT_FALSE(read_raster_font(cut, f, fault)) << n;
            EXPECT_FALSE(fault.empty()) << n;
        }
    const struct {
        int file;
        size_t length;
        std::string fault;
    } cases[] = {
        {0, 0, T_PROOF_RF_NOT_RASTER},
        {0, 1, T_PROOF_RF_ENDS_IN_PREAMBLE},
        {0, 5, T_PROOF_RF_ENDS_IN_PREAMBLE},
        {0, 6, T_PROOF_RF_NO_POSTAMBLE},
        {0, 9, fault_text(T_PROOF_RF_ENDS_IN_GLYPH, 6u)},
        {0, 20, fault_text(T_PROOF_RF_ENDS_IN_GLYPH, 6u)},
        {0, 21, T_PROOF_RF_NO_POSTAMBLE},
        {0, 40, T_PROOF_RF_ENDS_IN_POSTAMBLE},
        {0, 68, T_PROOF_RF_ENDS_IN_POSTAMBLE},
        {0, 75, T_PROOF_RF_BAD_ENDING},  // the format byte without fillers
        {0, 79, T_PROOF_RF_BAD_ENDING},  // four fillers, but 79 is no multiple of 4
        {1, 13, fault_text(T_PROOF_RF_ENDS_IN_SPECIAL, 10u)},
        {1, 24, fault_text(T_PROOF_RF_ENDS_IN_SPECIAL, 21u)},
        {1, 28, fault_text(T_PROOF_RF_ENDS_IN_SPECIAL, 26u)},
        {1, 50, fault_text(T_PROOF_RF_ENDS_IN_GLYPH, 32u)},
        {1, 66, fault_text(T_PROOF_RF_ENDS_IN_GLYPH, 32u)},
    };
    for (const auto& c : cases) {
        Bytes cut(files[c.file].begin(), files[c.file].begin() + static_cast<ptrdiff_t>(c.length));
        RasterFont f;
        std::string fault;
        EXPECT_FALSE(read_raster_font(cut, f, fault));
        EXPECT_EQ(fault, c.fault) << "file " << c.file << " cut at " << c.length;
    }
}

TEST(FontReadRaster, DamagedFilesAreRefused) {
    const struct {
        int file;
        size_t at;
        std::vector<uint8_t> bytes;
        std::string fault;
    } cases[] = {
        {0, 0, {246}, T_PROOF_RF_NOT_RASTER},
        {0, 1, {130}, T_PROOF_RF_NOT_RASTER},
        // Black from column 2 for 5 pixels reaches beyond the box (columns 0 to 3).
        {0, 15, {5}, fault_text(T_PROOF_RF_OUTSIDE, 15u)},
        // Rows 1 and 2 only: the black of row 0 lies below the box.
        {0, 10, {1}, fault_text(T_PROOF_RF_OUTSIDE, 19u)},
        {0, 20, {66}, fault_text(T_PROOF_RF_UNKNOWN_COMMAND, 20u, 66u)},
        {0, 21, {5}, fault_text(T_PROOF_RF_OUTSIDE_GLYPH, 21u, 5u)},
        {0, 22, {0, 0, 0, 6}, fault_text(T_PROOF_RF_BAD_POST_POINTER, 6, 21u)},
        {0, 58, {0}, fault_text(T_PROOF_RF_NOT_IN_POSTAMBLE, 58u, 0u)},
        {0, 65, {0, 0, 0, 7}, fault_text(T_PROOF_RF_BAD_LOCATOR, 58u, 65u, 7)},
        {0, 70, {0, 0, 0, 20}, fault_text(T_PROOF_RF_BAD_POST_POST, 20, 21u)},
        {0, 74, {130}, T_PROOF_RF_BAD_ENDING},
        {0, 79, {0}, T_PROOF_RF_BAD_ENDING},
        // The second glyph of code 66 must point back to the first (at 3).
        {1, 37, {0, 0, 0, 4}, fault_text(T_PROOF_RF_BAD_BACK_POINTER, 32u, 4)},
        // A short form for it claims there was none.
        {1, 32, {68, 66, 0, 0, 0, 0, 69}, fault_text(T_PROOF_RF_BAD_BACK_POINTER, 32u, -1)},
        // Columns from -2 to -3.
        {1, 45, {255, 255, 255, 253}, fault_text(T_PROOF_RF_BAD_BOUNDS, 32u)},
        {1, 70, {243}, fault_text(T_PROOF_RF_NOT_IN_GLYPH, 70u, 243u)},
        {1, 136, {245}, T_PROOF_RF_ENDS_IN_POSTAMBLE},
        // The locator of 66 a second time instead of the closing command.
        {1,
         118,
         {246, 66, 0, 0, 0, 0, 0, 0, 0, 0, 10, 246, 66},
         fault_text(T_PROOF_RF_LOCATOR_TWICE, 129u, 66u)},
    };
    for (const auto& c : cases) {
        Bytes b = c.file == 0 ? raster_a() : raster_b();
        std::copy(c.bytes.begin(), c.bytes.end(), b.begin() + static_cast<ptrdiff_t>(c.at));
        RasterFont f;
        std::string fault;
        EXPECT_FALSE(read_raster_font(b, f, fault)) << "file " << c.file << " at " << c.at;
        EXPECT_EQ(fault, c.fault) << "file " << c.file << " at " << c.at;
    }
}

// Bytes changed anywhere never make the reader run off: it accepts or names a fault.
TEST(FontReadRaster, ChangedBytesNeverCrash) {
    const Bytes files[2] = {raster_a(), raster_b()};
    for (const Bytes& whole : files)
        for (size_t at = 0; at < whole.size(); ++at)
            for (uint8_t v : {0,  1,   63,  64,  65,  67,  68,  69,  70,  71, 72,
                              74, 238, 239, 241, 243, 245, 246, 248, 249, 255}) {
                Bytes b = whole;
                b[at] = v;
                RasterFont f;
                std::string fault;
                if (!read_raster_font(b, f, fault)) {
                    EXPECT_FALSE(fault.empty());
                }
            }
}

// --- metric file M ---
//
// word  0: lf 28, lh 2            word 1: glyphs 97..99 (a, b, c)
// word  2: 3 widths, 2 heights    word 3: 2 depths, 1 italic correction
// word  4: 5 steps, 1 kern        word 5: 1 recipe, 2 parameters
// words 6-7: check sum 1 2 3 4, design size 10 pt
// word  8: a: width 1, height 1, depth 1, italic 0, tag 1 (program at step 1)
// word  9: b: width 2, height 1, depth 0, no tag
// word 10: c: width 1, tag 3 (recipe 0)
// words 11-13: widths 0, 0.5, 1.0   14-15: heights 0, 0.7   16-17: depths 0, 0.125   18: 0
// step 0: 255 'c' 0 0        the boundary glyph is c
// step 1: 0 'b' 0 'c'        a then b: the ligature c (and go on to step 2)
// step 2: 128 'a' 128 0      a then a: kern 0; the end of a's program
// step 3: 128 'b' 128 0      the word-start program: then b: kern 0
// step 4: 255 0 0 3          the word-start program begins at step 3
// word 24: kern -0.1    word 25: recipe 0 0 0 'b'    words 26-27: parameters 0, 0.25
constexpr size_t WORD_A = 8, WORD_B = 9, WORD_C = 10, WORD_STEP0 = 19, WORD_KERN = 24;

Bytes metric_m() {
    Bytes b;
    auto halves = [&](uint16_t x, uint16_t y) {
        put4(b, static_cast<int32_t>(uint32_t{x} << 16 | y));
    };
    halves(28, 2);
    halves(97, 99);
    halves(3, 2);
    halves(2, 1);
    halves(5, 1);
    halves(1, 2);
    b.insert(b.end(), {1, 2, 3, 4});
    put4(b, 10 << 20);
    b.insert(b.end(), {1, 0x11, 1, 1, 2, 0x10, 0, 0, 1, 0, 3, 0});
    for (int32_t v : {0, 0x80000, 0x100000, 0, 0xB3333, 0, 0x20000, 0}) put4(b, v);
    b.insert(b.end(),
             {255, 'c', 0, 0, 0, 'b', 0, 'c', 128, 'a', 128, 0, 128, 'b', 128, 0, 255, 0, 0, 3});
    put4(b, -0x19999);
    b.insert(b.end(), {0, 0, 0, 'b'});
    put4(b, 0);
    put4(b, 0x40000);
    return b;
}

TEST(FontReadMetric, TablesAndProgram) {
    Bytes bytes = metric_m();
    ASSERT_EQ(bytes.size(), 112u);
    MetricFont m;
    std::string fault;
    ASSERT_TRUE(read_metric_file(bytes, m, fault)) << fault;
    EXPECT_EQ(m.bc, 97);
    EXPECT_EQ(m.ec, 99);
    ASSERT_EQ(m.header.size(), 2u);
    EXPECT_EQ(m.header[0], 0x01020304);
    EXPECT_EQ(m.header[1], 10 << 20);
    const MetricGlyph& a = m.glyphs['a'];
    EXPECT_TRUE(a.exists);
    EXPECT_EQ(a.width_index, 1);
    EXPECT_EQ(a.height_index, 1);
    EXPECT_EQ(a.depth_index, 1);
    EXPECT_EQ(a.italic_index, 0);
    EXPECT_EQ(a.tag, MF_TAG_LIGKERN);
    EXPECT_EQ(a.remainder, 1);
    EXPECT_TRUE(m.glyphs['b'].exists);
    EXPECT_EQ(m.glyphs['b'].width_index, 2);
    EXPECT_EQ(m.glyphs['b'].depth_index, 0);
    EXPECT_EQ(m.glyphs['c'].tag, MF_TAG_RECIPE);
    EXPECT_FALSE(m.glyphs['d'].exists);
    EXPECT_FALSE(m.glyphs['`'].exists);
    EXPECT_EQ(m.width, (std::vector<int32_t>{0, 0x80000, 0x100000}));
    EXPECT_EQ(m.height, (std::vector<int32_t>{0, 0xB3333}));
    EXPECT_EQ(m.depth, (std::vector<int32_t>{0, 0x20000}));
    EXPECT_EQ(m.italic, (std::vector<int32_t>{0}));
    ASSERT_EQ(m.ligkern.size(), 5u);
    EXPECT_EQ(m.ligkern[1].next, 'b');
    EXPECT_EQ(m.ligkern[1].op, 0);
    EXPECT_EQ(m.ligkern[1].remainder, 'c');
    EXPECT_EQ(m.kern, (std::vector<int32_t>{-0x19999}));
    ASSERT_EQ(m.recipes.size(), 1u);
    EXPECT_EQ(m.recipes[0], (std::array<uint8_t, 4>{0, 0, 0, 'b'}));
    EXPECT_EQ(m.params, (std::vector<int32_t>{0, 0x40000}));
    EXPECT_EQ(m.boundary_char, 'c');
    EXPECT_EQ(m.boundary_program, 3);
    EXPECT_EQ(ligkern_start(m, 'a'), 1);
    EXPECT_EQ(ligkern_start(m, 'b'), -1);
    EXPECT_EQ(ligkern_start(m, 'z'), -1);
    EXPECT_EQ(ligkern_start(m, 256), 3);
}

// A program that starts with a word whose skip byte is above 128 goes on at the step
// that word names; a first word that is not 255 names no boundary glyph.
TEST(FontReadMetric, RedirectedProgram) {
    Bytes b = metric_m();
    b[4 * WORD_A + 3] = 0;  // a's program at step 0
    const uint8_t redirect[4] = {254, 0, 0, 1};
    std::copy(redirect, redirect + 4, b.begin() + 4 * WORD_STEP0);
    MetricFont m;
    std::string fault;
    ASSERT_TRUE(read_metric_file(b, m, fault)) << fault;
    EXPECT_EQ(ligkern_start(m, 'a'), 1);
    EXPECT_EQ(m.boundary_char, -1);
    b[4 * WORD_STEP0 + 3] = 9;
    EXPECT_FALSE(read_metric_file(b, m, fault));
    EXPECT_EQ(fault, fault_text(T_PROOF_MF_BAD_REDIRECT, 0u, 9u));
}

TEST(FontReadMetric, EveryCutIsRefused) {
    Bytes whole = metric_m();
    for (size_t n = 0; n < whole.size(); ++n) {
        Bytes cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(n));
        MetricFont m;
        std::string fault;
        EXPECT_FALSE(read_metric_file(cut, m, fault)) << n;
        EXPECT_EQ(fault, n < 24 ? std::string(T_PROOF_MF_ENDS_IN_LENGTHS)
                                : fault_text(T_PROOF_MF_SHORTER, static_cast<unsigned>(n), 112u))
            << n;
    }
}

TEST(FontReadMetric, InconsistentFilesAreRefused) {
    const struct {
        size_t at;  // byte
        std::vector<uint8_t> bytes;
        std::string fault;
    } cases[] = {
        {0, {0, 29}, fault_text(T_PROOF_MF_SHORTER, 112u, 116u)},
        {0, {0, 27}, fault_text(T_PROOF_MF_LONGER, 112u, 108u)},
        {22, {0, 3}, T_PROOF_MF_LENGTHS},  // three parameters
        {4, {0, 101}, fault_text(T_PROOF_MF_BAD_RANGE, 101u, 99u)},
        {6, {1, 0}, fault_text(T_PROOF_MF_BAD_RANGE, 97u, 256u)},
        {10, {0, 17}, fault_text(T_PROOF_MF_BAD_SIZE, T_PROOF_MF_HEIGHT, 17u, 1u, 16u)},
        {8, {0, 0}, fault_text(T_PROOF_MF_BAD_SIZE, T_PROOF_MF_WIDTH, 0u, 1u, 256u)},
        {2, {0, 1}, fault_text(T_PROOF_MF_BAD_SIZE, T_PROOF_MF_HEADER, 1u, 2u, 65535u)},
        {4 * 11 + 3, {1}, fault_text(T_PROOF_MF_NONZERO_FIRST, T_PROOF_MF_WIDTH)},
        {4 * 18, {0, 0, 1, 0}, fault_text(T_PROOF_MF_NONZERO_FIRST, T_PROOF_MF_ITALIC)},
        {4 * WORD_B + 1, {0x20}, fault_text(T_PROOF_MF_BAD_INDEX, 98u, T_PROOF_MF_HEIGHT, 2u)},
        {4 * WORD_B, {3}, fault_text(T_PROOF_MF_BAD_INDEX, 98u, T_PROOF_MF_WIDTH, 3u)},
        {4 * WORD_A + 3, {7}, fault_text(T_PROOF_MF_BAD_PROGRAM, 97u, 7u)},
        {4 * WORD_C + 3, {1}, fault_text(T_PROOF_MF_BAD_RECIPE, 99u, 1u)},
        {4 * (WORD_STEP0 + 1) + 2, {4}, fault_text(T_PROOF_MF_BAD_OP, 1u, 4u)},
        {4 * (WORD_STEP0 + 1) + 2, {127}, fault_text(T_PROOF_MF_BAD_OP, 1u, 127u)},
        {4 * (WORD_STEP0 + 2) + 3, {1}, fault_text(T_PROOF_MF_BAD_KERN, 2u, 1u, 1u)},
        {4 * (WORD_STEP0 + 2) + 2, {129}, fault_text(T_PROOF_MF_BAD_KERN, 2u, 256u, 1u)},
        {4 * (WORD_STEP0 + 1), {5}, fault_text(T_PROOF_MF_BAD_SKIP, 1u)},
        {4 * (WORD_STEP0 + 4) + 3, {4}, fault_text(T_PROOF_MF_BAD_REDIRECT, 4u, 4u)},
        // The word-start program is checked too.
        {4 * (WORD_STEP0 + 3) + 2, {6 + 128}, fault_text(T_PROOF_MF_BAD_KERN, 3u, 6u * 256, 1u)},
    };
    for (const auto& c : cases) {
        Bytes b = metric_m();
        std::copy(c.bytes.begin(), c.bytes.end(), b.begin() + static_cast<ptrdiff_t>(c.at));
        MetricFont m;
        std::string fault;
        EXPECT_FALSE(read_metric_file(b, m, fault)) << "at " << c.at;
        EXPECT_EQ(fault, c.fault) << "at " << c.at;
    }
    // Four bytes more than the first word says.
    Bytes b = metric_m();
    put4(b, 0);
    MetricFont m;
    std::string fault;
    EXPECT_FALSE(read_metric_file(b, m, fault));
    EXPECT_EQ(fault, fault_text(T_PROOF_MF_LONGER, 116u, 112u));
}

// Steps that no program reaches are not looked at: a stray word may hold anything.
TEST(FontReadMetric, UnreachableStepsAreNotChecked) {
    Bytes b = metric_m();
    b[4 * WORD_A + 2] = 0;  // a has no program any more, so steps 1 and 2 are unreached
    b[4 * (WORD_STEP0 + 1) + 2] = 4;
    MetricFont m;
    std::string fault;
    EXPECT_TRUE(read_metric_file(b, m, fault)) << fault;
    EXPECT_EQ(ligkern_start(m, 'a'), -1);
}

TEST(FontReadMetric, ChangedBytesNeverCrash) {
    Bytes whole = metric_m();
    for (size_t at = 0; at < whole.size(); ++at)
        for (uint8_t v : {0, 1, 2, 3, 4, 5, 16, 97, 127, 128, 129, 200, 254, 255}) {
            Bytes b = whole;
            b[at] = v;
            MetricFont m;
            std::string fault;
            if (!read_metric_file(b, m, fault)) {
                EXPECT_FALSE(fault.empty());
                continue;
            }
            // Whatever was accepted can be run through.
            for (int g = 0; g <= 256; ++g) {
                int32_t i = ligkern_start(m, g);
                for (int steps = 0; i >= 0 && steps < 10000; ++steps) {
                    ASSERT_LT(static_cast<size_t>(i), m.ligkern.size());
                    const LigKernStep& s = m.ligkern[i];
                    if (s.op >= LK_KERN) {
                        ASSERT_LT(256u * (s.op - LK_KERN) + s.remainder, m.kern.size());
                    }
                    if (s.skip >= LK_STOP) break;
                    i += s.skip + 1;
                }
            }
        }
}

TEST(FontReadFiles, MissingAndPresentFiles) {
    TempDir dir;
    std::vector<uint8_t> bytes;
    std::string fault;
    EXPECT_FALSE(load_font_bytes("nothere.qrf", bytes, fault));
    EXPECT_EQ(fault, T_PROOF_NO_SUCH_FILE);
    Bytes a = raster_a();
    dir.write("a.qrf", std::string(a.begin(), a.end()));
    ASSERT_TRUE(load_font_bytes("a.qrf", bytes, fault)) << fault;
    EXPECT_EQ(bytes, a);
    // A directory opens but cannot be read.
    EXPECT_FALSE(load_font_bytes(dir.path(), bytes, fault));
    EXPECT_EQ(fault, T_PROOF_CANNOT_READ);
}

}  // namespace
}  // namespace ql::test
