// Proof sheets: the sample line set with kerns, every kind of ligature and the word
// boundaries, worked out by hand; a tiny font drawn, written as a PNG file and decoded
// again with libpng, its pixels compared with the glyph's bits, the box, the reference
// cross, the escapement and a marked point; the label font; the limits of the sheet.
#include "output/proofsheet.h"

#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "core/strings.h"
#include "pool_ids.h"
#include "tests/support/fixture.h"
#include "tests/support/tempdir.h"

namespace ql::test {
namespace {

constexpr Fixed16 PX = 65536;
constexpr int32_t DESIGN_10PT = 10 << 20;
// A fix-word of -0.1 design size: -1 pt at 10 pt.
constexpr int32_t MINUS_ONE_PT = -0x1999A;

// --- the sample line ---

// A raster font whose glyphs have only locators: code -> escapement in whole pixels.
RasterFont escapements(std::initializer_list<std::pair<int, int>> dx, Fixed16 ppp) {
    RasterFont f;
    f.design_size = DESIGN_10PT;
    f.h_ppp = f.v_ppp = ppp;
    for (auto [code, d] : dx) {
        f.locators[code].present = true;
        f.locators[code].dx = d * PX;
    }
    return f;
}

constexpr int LIG = 200;  // the ligature glyph

// Glyphs a (5 px), b (6), f (4), i (3), the ligature (9); 2 pixels per point, so the
// kern of -1 pt is -2 px.
RasterFont sample_raster() {
    return escapements({{'a', 5}, {'b', 6}, {'f', 4}, {'i', 3}, {LIG, 9}}, 2 * PX);
}

struct Step {
    int next, op, remainder;
};
constexpr int KERN = 128;

// A metric font with one kern (-1 pt) and, for each listed glyph, a program of the given
// steps (the last one stops).
MetricFont program(std::initializer_list<std::pair<int, std::vector<Step>>> programs) {
    MetricFont m;
    m.kern = {MINUS_ONE_PT};
    for (const auto& [glyph, steps] : programs) {
        int32_t start = static_cast<int32_t>(m.ligkern.size());
        for (size_t k = 0; k < steps.size(); ++k) {
            LigKernStep s;
            s.skip = k + 1 == steps.size() ? LK_STOP : 0;
            s.next = static_cast<uint8_t>(steps[k].next);
            s.op = static_cast<uint8_t>(steps[k].op);
            s.remainder = static_cast<uint8_t>(steps[k].remainder);
            m.ligkern.push_back(s);
        }
        if (glyph == 256) {
            m.boundary_program = start;
        } else {
            m.glyphs[glyph].exists = true;
            m.glyphs[glyph].tag = MF_TAG_LIGKERN;
            m.glyphs[glyph].remainder = static_cast<uint8_t>(start);
        }
    }
    return m;
}

struct Placed {
    int code;
    int x;  // pixels
};

void expect_line(const SampleLine& line, const std::vector<Placed>& expected, int width,
                 const std::string& what) {
    ASSERT_EQ(line.glyphs.size(), expected.size()) << what;
    for (size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(line.glyphs[k].code, expected[k].code) << what << ", glyph " << k;
        EXPECT_EQ(line.glyphs[k].x, expected[k].x * PX) << what << ", glyph " << k;
        EXPECT_EQ(line.glyphs[k].y, 0) << what;
    }
    EXPECT_EQ(line.width, width * PX) << what;
    EXPECT_FALSE(line.stopped) << what;
}

TEST(ProofTypeset, KernsAndLigatures) {
    RasterFont r = sample_raster();
    const struct {
        const char* what;
        MetricFont metric;
        std::string text;
        std::vector<Placed> glyphs;
        int width;
    } cases[] = {
        {"no program", program({}), "ab", {{'a', 0}, {'b', 5}}, 11},
        {"kern", program({{'a', {{'b', KERN, 0}}}}), "ab", {{'a', 0}, {'b', 3}}, 9},
        // The second step of a's program names b; the first does not match.
        {"second step",
         program({{'a', {{'a', 0, LIG}, {'b', KERN, 0}}}}),
         "ab",
         {{'a', 0}, {'b', 3}},
         9},
        {"ligature", program({{'f', {{'i', 0, LIG}}}}), "fia", {{LIG, 0}, {'a', 9}}, 14},
        // The ligature is looked at with the glyph after it.
        {"ligature, then its kern",
         program({{'f', {{'i', 0, LIG}}}, {LIG, {{'a', KERN, 0}}}}),
         "fia",
         {{LIG, 0}, {'a', 7}},
         12},
        // Keep the right glyph: the ligature and i; the ligature's own kern with i
        // applies, unless the scan has gone on past the ligature (5).
        {"keep right",
         program({{'f', {{'i', 1, LIG}}}, {LIG, {{'i', KERN, 0}}}}),
         "fi",
         {{LIG, 0}, {'i', 7}},
         10},
        {"keep right, go on",
         program({{'f', {{'i', 5, LIG}}}, {LIG, {{'i', KERN, 0}}}}),
         "fi",
         {{LIG, 0}, {'i', 9}},
         12},
        // Keep the left glyph: f and the ligature; f's kern with the ligature applies
        // unless the scan has moved on to the ligature (6).
        {"keep left",
         program({{'f', {{'i', 2, LIG}, {LIG, KERN, 0}}}}),
         "fi",
         {{'f', 0}, {LIG, 2}},
         11},
        {"keep left, go on",
         program({{'f', {{'i', 6, LIG}, {LIG, KERN, 0}}}}),
         "fi",
         {{'f', 0}, {LIG, 4}},
         13},
        // Keep both: f, the ligature, i. From f (3) both kerns apply, from the ligature
        // (7) only the second, from i (11) none.
        {"keep both",
         program({{'f', {{'i', 3, LIG}, {LIG, KERN, 0}}}, {LIG, {{'i', KERN, 0}}}}),
         "fi",
         {{'f', 0}, {LIG, 2}, {'i', 9}},
         12},
        {"keep both, go on",
         program({{'f', {{'i', 7, LIG}, {LIG, KERN, 0}}}, {LIG, {{'i', KERN, 0}}}}),
         "fi",
         {{'f', 0}, {LIG, 4}, {'i', 11}},
         14},
        {"keep both, go on twice",
         program({{'f', {{'i', 11, LIG}, {LIG, KERN, 0}}}, {LIG, {{'i', KERN, 0}}}}),
         "fi",
         {{'f', 0}, {LIG, 4}, {'i', 13}},
         16},
    };
    for (const auto& c : cases) {
        SampleLine line = typeset_sample(r, &c.metric, c.text);
        expect_line(line, c.glyphs, c.width, c.what);
        EXPECT_TRUE(line.left_out.empty()) << c.what;
        EXPECT_TRUE(line.not_drawn.empty()) << c.what;
        EXPECT_FALSE(line.assumed_ppp) << c.what;
    }
}

TEST(ProofTypeset, WordBoundaries) {
    RasterFont r = sample_raster();
    // z stands for the end of a word; it is not a glyph of the raster font.
    MetricFont end_kern = program({{'a', {{'z', KERN, 0}}}});
    end_kern.boundary_char = 'z';
    expect_line(typeset_sample(r, &end_kern, "a"), {{'a', 0}}, 3, "kern before the end");
    // Only at the end of the word.
    expect_line(typeset_sample(r, &end_kern, "ab"), {{'a', 0}, {'b', 5}}, 11, "not inside");

    MetricFont start_kern = program({{256, {{'a', KERN, 0}}}});
    expect_line(typeset_sample(r, &start_kern, "a"), {{'a', -2}}, 3, "kern after the start");
    expect_line(typeset_sample(r, &start_kern, "ba"), {{'b', 0}, {'a', 6}}, 11, "start only");

    // The word's start replaced by a ligature that stays in front of a.
    MetricFont start_lig = program({{256, {{'a', 1, LIG}}}});
    expect_line(typeset_sample(r, &start_lig, "a"), {{LIG, 0}, {'a', 9}}, 14, "start ligature");

    // a and the word's end become the ligature.
    MetricFont end_lig = program({{'a', {{'z', 0, LIG}}}});
    end_lig.boundary_char = 'z';
    expect_line(typeset_sample(r, &end_lig, "ba"), {{'b', 0}, {LIG, 6}}, 15, "end ligature");

    // A space that is not a glyph separates words: font parameter 2 wide (0.3 design
    // size = 3 pt = 6 px), and each word has its own boundaries.
    MetricFont spaced = end_kern;
    spaced.params = {0, 0x4CCCD};
    expect_line(typeset_sample(r, &spaced, "a a"), {{'a', 0}, {'a', 9}}, 12, "two words");
    // Without the parameter a third of the design size: 10/3 pt, 6.67 px.
    SampleLine third = typeset_sample(r, &end_kern, "a a");
    ASSERT_EQ(third.glyphs.size(), 2u);
    EXPECT_NEAR(third.glyphs[1].x, 3 * PX + (20 * PX) / 3, 2);
}

TEST(ProofTypeset, WithoutMetricFile) {
    RasterFont r = sample_raster();
    SampleLine line = typeset_sample(r, nullptr, "fi a");
    ASSERT_EQ(line.glyphs.size(), 3u);
    EXPECT_EQ(line.glyphs[0].x, 0);
    EXPECT_EQ(line.glyphs[1].x, 4 * PX);
    // The space: a third of the design size, 10/3 pt at 2 px per pt.
    EXPECT_EQ(line.glyphs[2].x, 7 * PX + 20 * PX / 3);
    EXPECT_EQ(line.width, 12 * PX + 20 * PX / 3);
    EXPECT_FALSE(line.assumed_ppp);
}

TEST(ProofTypeset, MissingGlyphsAndPixelsPerPoint) {
    RasterFont r = sample_raster();
    MetricFont m = program({{'f', {{'i', 0, 201}}}});
    SampleLine line = typeset_sample(r, &m, "fi?a?");
    EXPECT_EQ(line.left_out, (std::vector<int>{'?'}));
    EXPECT_EQ(line.not_drawn, (std::vector<int>{201}));
    ASSERT_EQ(line.glyphs.size(), 2u);
    EXPECT_FALSE(line.glyphs[0].drawn);
    EXPECT_EQ(line.glyphs[1].x, 0);  // the missing ligature has no escapement
    EXPECT_TRUE(line.glyphs[1].drawn);

    // Without pixels per point a point is taken as a pixel, and that is said.
    RasterFont no_ppp = escapements({{'a', 5}, {'b', 6}}, 0);
    MetricFont k = program({{'a', {{'b', KERN, 0}}}});
    SampleLine l2 = typeset_sample(no_ppp, &k, "ab");
    expect_line(l2, {{'a', 0}, {'b', 4}}, 10, "one pixel per point");
    EXPECT_TRUE(l2.assumed_ppp);
    EXPECT_FALSE(typeset_sample(no_ppp, nullptr, "ab").assumed_ppp);
}

TEST(ProofTypeset, LoopingProgramIsStopped) {
    RasterFont r = sample_raster();
    // f i: the ligature goes between them and the scan stays at f; f then the ligature
    // does the same again, and so on for ever.
    MetricFont m = program({{'f', {{'i', 3, LIG}, {LIG, 3, LIG}}}});
    SampleLine line = typeset_sample(r, &m, "fi");
    EXPECT_TRUE(line.stopped);
    EXPECT_LT(line.glyphs.size(), 1000u);
    // Two ligatures that keep turning into each other: f i gives a i, a i gives f i.
    MetricFont swap = program({{'f', {{'i', 1, 'a'}}}, {'a', {{'i', 1, 'f'}}}});
    EXPECT_TRUE(typeset_sample(r, &swap, "fi").stopped);
}

TEST(ProofTypeset, EveryGlyphText) {
    RasterFont r = sample_raster();
    EXPECT_EQ(every_glyph_text(r), std::string("abfi") + static_cast<char>(LIG));
}

// --- the sheet ---

TEST(ProofSheetText, Decimals) {
    const struct {
        Fixed16 v;
        const char* text;
    } cases[] = {{0, "0"},        {7 * PX + PX / 2, "7.5"}, {-52429, "-0.8"},
                 {12 * PX, "12"}, {PX / 8, "0.13"},         {3277, "0.05"},
                 {72090, "1.1"},  {-PX / 100, "-0.01"},     {PX / 400, "0"}};
    for (const auto& c : cases) EXPECT_EQ(decimal_text(c.v), c.text) << c.v;
}

TEST(ProofLabelFont, EveryCharacterHasItsOwnShape) {
    std::set<std::vector<uint8_t>> shapes;
    for (int c = 33; c <= 126; ++c) {
        std::vector<uint8_t> rows;
        int black = 0;
        for (int r = 0; r < LABEL_GLYPH_HEIGHT; ++r) {
            rows.push_back(label_row(static_cast<unsigned char>(c), r));
            EXPECT_LT(rows.back(), 1 << LABEL_GLYPH_WIDTH);
            black += __builtin_popcount(rows.back());
        }
        EXPECT_GT(black, 0) << static_cast<char>(c);
        EXPECT_TRUE(shapes.insert(rows).second) << "same shape twice: " << static_cast<char>(c);
    }
    for (int r = 0; r < LABEL_GLYPH_HEIGHT; ++r) {
        EXPECT_EQ(label_row(' ', r), 0);
        EXPECT_EQ(label_row(200, r), label_row('?', r));
    }
}

// The keywords of the proof specials are the interpreter's.
class ProofKeywords : public Fixture {};
TEST_F(ProofKeywords, MatchTheRasterWriter) {
    auto pool_text = [](StringId s) {
        return std::string(reinterpret_cast<const char*>(&pool_chars[string_starts[s]]),
                           string_length(s));
    };
    EXPECT_EQ(pool_text(S_RF_TITLE_KEY), T_PROOF_TITLE_KEY);
    EXPECT_EQ(pool_text(S_RF_X_OFFSET_KEY), T_PROOF_X_OFFSET_KEY);
    EXPECT_EQ(pool_text(S_RF_Y_OFFSET_KEY), T_PROOF_Y_OFFSET_KEY);
}

// --- decoding a PNG file ---

struct Decoded {
    uint32_t width = 0, height = 0;
    int bit_depth = 0, colour_type = 0;
    std::vector<png_color> palette;
    std::vector<uint8_t> pixels;
    uint8_t at(int64_t x, int64_t y) const {
        return pixels[static_cast<size_t>(y) * width + static_cast<size_t>(x)];
    }
};

bool decode_stream(FILE* f, Decoded* d) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    d->width = png_get_image_width(png, info);
    d->height = png_get_image_height(png, info);
    d->bit_depth = png_get_bit_depth(png, info);
    d->colour_type = png_get_color_type(png, info);
    png_colorp palette = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &palette, &count) != 0) d->palette.assign(palette, palette + count);
    d->pixels.resize(static_cast<size_t>(d->width) * d->height);
    for (uint32_t y = 0; y < d->height; ++y)
        png_read_row(png, &d->pixels[static_cast<size_t>(y) * d->width], nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

Decoded decode(const std::string& path) {
    Decoded d;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return d;
    if (!decode_stream(f, &d)) d = Decoded{};
    std::fclose(f);
    return d;
}

// Glyph A, four rows by four columns, columns -1..2 and rows -1..2 (top row first):
const char* const A_BITS[4] = {".##.", "#..#", "####", "#..."};

RasterGlyph glyph_of(int code, const char* const* bits, int rows, int min_m, int max_n) {
    RasterGlyph g;
    g.code = code;
    g.min_m = min_m;
    g.max_m = min_m + static_cast<int32_t>(std::string(bits[0]).size());
    g.max_n = max_n;
    g.min_n = max_n - rows + 1;
    for (int r = 0; r < rows; ++r) {
        std::string row = bits[r];
        for (size_t c = 0; c < row.size(); ++c) {
            if (row[c] != '#') continue;
            size_t e = c;
            while (e < row.size() && row[e] == '#') ++e;
            g.runs.push_back(
                {max_n - r, min_m + static_cast<int32_t>(c), static_cast<int32_t>(e - c)});
            c = e;
        }
    }
    return g;
}

RasterSpecial text_special(const std::string& s) {
    RasterSpecial sp;
    sp.text = s;
    return sp;
}
RasterSpecial number_special(Fixed16 v) {
    RasterSpecial sp;
    sp.numeric = true;
    sp.number = v;
    return sp;
}

// A (as above, escapement 5 px, a title, a point "p" drawn at (3.5, 4.5) before the glyph
// was shifted 1 px right) and a blank B (escapement 2 px), 1 pixel per point.
RasterFont tiny_font() {
    RasterFont f;
    f.design_size = DESIGN_10PT;
    f.h_ppp = f.v_ppp = PX;
    RasterGlyph a = glyph_of('A', A_BITS, 4, -1, 2);
    a.start = 3;
    a.specials = {text_special(std::string(T_PROOF_TITLE_KEY) + "Big A"),
                  text_special("p"),
                  number_special(3 * PX + PX / 2),
                  number_special(4 * PX + PX / 2),
                  text_special(T_PROOF_X_OFFSET_KEY),
                  number_special(PX)};
    RasterGlyph b;
    b.code = 'B';
    b.start = 50;
    f.glyphs = {a, b};
    f.locators['A'] = {true, 5 * PX, 0, 0, 3};
    f.locators['B'] = {true, 2 * PX, 0, 0, 50};
    return f;
}

class ProofSheetPicture : public ::testing::Test {
   protected:
    TempDir dir;
};

TEST_F(ProofSheetPicture, GlyphCellAsDecoded) {
    RasterFont font = tiny_font();
    ProofOptions options;
    options.scale = 10;
    options.text_given = true;
    options.text = "AB";
    options.heading = "tiny";
    ProofSheet sheet;
    ASSERT_TRUE(compose_proof_sheet(font, nullptr, options, sheet));
    EXPECT_EQ(sheet.scale, 10);
    EXPECT_FALSE(sheet.scale_reduced);
    ASSERT_TRUE(write_sheet_png(sheet.canvas, "sheet.png"));
    Decoded d = decode("sheet.png");
    ASSERT_EQ(d.width, static_cast<uint32_t>(sheet.canvas.width));
    ASSERT_EQ(d.height, static_cast<uint32_t>(sheet.canvas.height));
    EXPECT_EQ(d.bit_depth, 8);
    EXPECT_EQ(d.colour_type, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(d.palette.size(), static_cast<size_t>(SHEET_COLOUR_COUNT));
    for (int k = 0; k < SHEET_COLOUR_COUNT; ++k) {
        EXPECT_EQ(d.palette[k].red, SHEET_PALETTE[k][0]);
        EXPECT_EQ(d.palette[k].green, SHEET_PALETTE[k][1]);
        EXPECT_EQ(d.palette[k].blue, SHEET_PALETTE[k][2]);
    }

    ASSERT_EQ(sheet.cells.size(), 2u);
    const int64_t S = 10;
    const int64_t ox = sheet.cells[0].origin_x, oy = sheet.cells[0].origin_y;
    // The reference point: a cross of the origin colour centred on the grid point (0, 0).
    for (int64_t k = -3; k <= 3; ++k) {
        EXPECT_EQ(d.at(ox + k, oy), ORIGIN_MARK) << k;
        EXPECT_EQ(d.at(ox, oy + k), ORIGIN_MARK) << k;
    }
    // Every glyph pixel: the middle of its square is ink exactly when the bit is set.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            int64_t m = c - 1, n = 2 - r;
            int64_t x = ox + m * S + S / 2, y = oy - (n + 1) * S + S / 2;
            EXPECT_EQ(d.at(x, y) == INK, A_BITS[r][c] == '#') << "column " << m << ", row " << n;
            // The square is inked all over but for its grid lines.
            if (A_BITS[r][c] == '#') {
                EXPECT_EQ(d.at(ox + m * S + 1, oy - (n + 1) * S + 1), INK);
                EXPECT_EQ(d.at(ox + (m + 1) * S - 1, oy - n * S - 1), INK);
            }
        }
    // Between two inked squares of row 0 the grid line stays visible.
    EXPECT_EQ(d.at(ox + S, oy - S / 2), GRID_LINE);
    // The box: grid lines -1 and 3 across, -1 and 3 up (rows -1..2).
    EXPECT_EQ(d.at(ox - S, oy - 15), BOX_LINE);
    EXPECT_EQ(d.at(ox + 3 * S, oy - 15), BOX_LINE);
    EXPECT_EQ(d.at(ox + 15, oy - 3 * S), BOX_LINE);
    EXPECT_EQ(d.at(ox + 15, oy + S), BOX_LINE);
    EXPECT_EQ(d.at(ox - S, oy + S), BOX_LINE);  // corners
    EXPECT_EQ(d.at(ox + 3 * S, oy - 3 * S), BOX_LINE);
    EXPECT_NE(d.at(ox + 3 * S + 1, oy - 15), BOX_LINE);  // and nothing beyond
    EXPECT_NE(d.at(ox - S - 1, oy - 15), BOX_LINE);
    // The escapement: a tick at (5, 0).
    for (int64_t k = -3; k <= 3; ++k) EXPECT_EQ(d.at(ox + 5 * S, oy + k), ESCAPEMENT_MARK) << k;
    // The point p, shifted with the glyph: (4.5, 4.5).
    int64_t px = ox + 45, py = oy - 45;
    for (int64_t k = -2; k <= 2; ++k) {
        EXPECT_EQ(d.at(px + k, py + k), POINT_MARK) << k;
        EXPECT_EQ(d.at(px + k, py - k), POINT_MARK) << k;
    }

    // The blank glyph's cell shows the same stretch of grid, with no ink and no box.
    const int64_t bx = sheet.cells[1].origin_x, by = sheet.cells[1].origin_y;
    EXPECT_EQ(by, oy);
    EXPECT_GT(bx, ox);
    EXPECT_EQ(d.at(bx, by), ORIGIN_MARK);
    EXPECT_EQ(d.at(bx + 2 * S, by - 3), ESCAPEMENT_MARK);
    for (int64_t y = by - 6 * S; y <= by + 2 * S; ++y)
        for (int64_t x = bx - 2 * S; x <= bx + 6 * S; ++x) {
            EXPECT_NE(d.at(x, y), INK) << x << "," << y;
            EXPECT_NE(d.at(x, y), BOX_LINE) << x << "," << y;
        }

    // The sample line "AB" at a third of the scale: A's pixels from its reference point.
    const int64_t s2 = sheet.sample_scale;
    EXPECT_EQ(s2, 3);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            int64_t m = c - 1, n = 2 - r;
            int64_t x = sheet.sample_x + m * s2 + 1, y = sheet.sample_y - (n + 1) * s2 + 1;
            EXPECT_EQ(d.at(x, y) == INK, A_BITS[r][c] == '#')
                << "sample, column " << m << ", row " << n;
        }
}

// The sample line with a kern: the second A moves 1 px (1 pt at 1 pixel per point) left.
TEST_F(ProofSheetPicture, SampleLineWithKern) {
    RasterFont font = tiny_font();
    MetricFont metric = program({{'A', {{'A', KERN, 0}}}});
    ProofOptions options;
    options.scale = 9;
    options.text_given = true;
    options.text = "AA";
    ProofSheet sheet;
    ASSERT_TRUE(compose_proof_sheet(font, &metric, options, sheet));
    ASSERT_TRUE(write_sheet_png(sheet.canvas, "kern.png"));
    Decoded d = decode("kern.png");
    ASSERT_EQ(d.width, static_cast<uint32_t>(sheet.canvas.width));
    const int64_t s2 = sheet.sample_scale;
    EXPECT_EQ(s2, 3);
    ASSERT_EQ(sheet.sample.glyphs.size(), 2u);
    EXPECT_EQ(sheet.sample.glyphs[1].x, 4 * PX);
    // Glyph pixel (m, n) of the copy at x px: its middle on the sheet.
    auto ink = [&](int64_t x, int64_t m, int64_t n) {
        return d.at(sheet.sample_x + (x + m) * s2 + 1, sheet.sample_y - (n + 1) * s2 + 1) == INK;
    };
    // Bottom row: only column -1 is black. The second copy's is at 3; without the kern
    // it would be at 4.
    EXPECT_TRUE(ink(0, -1, -1));
    EXPECT_FALSE(ink(0, 0, -1));
    EXPECT_TRUE(ink(4, -1, -1));
    EXPECT_FALSE(ink(5, -1, -1));
    for (int64_t m = -1; m <= 6; ++m) EXPECT_TRUE(ink(0, m, 0)) << m;  // row 0 joins up
}

TEST_F(ProofSheetPicture, SmallScalesHaveNoGrid) {
    RasterFont font = tiny_font();
    ProofOptions options;
    options.scale = 2;
    ProofSheet sheet;
    ASSERT_TRUE(compose_proof_sheet(font, nullptr, options, sheet));
    const Canvas& c = sheet.canvas;
    int64_t ox = sheet.cells[0].origin_x, oy = sheet.cells[0].origin_y;
    // Row 0 is black across, squares of 2 by 2 without grid lines between them.
    // (The box's left side covers column -1's left edge, the cross the column 0.)
    for (int64_t x = ox - 1; x < ox + 6; ++x)
        if (x != ox) {
            EXPECT_EQ(c.at(static_cast<int32_t>(x), static_cast<int32_t>(oy - 2)), INK) << x;
        }
    for (const uint8_t p : c.pixels) EXPECT_NE(p, GRID_LINE);
}

TEST_F(ProofSheetPicture, ChosenScaleAndLimits) {
    RasterFont font = tiny_font();
    ProofOptions options;
    ProofSheet sheet;
    ASSERT_TRUE(compose_proof_sheet(font, nullptr, options, sheet));
    // The glyphs and their marks span rows -2..6 with the extra line on each side:
    // 8 rows, about 120 sheet pixels.
    EXPECT_EQ(sheet.scale, 120 / 8);

    // A scale that would make the sheet too large is brought down.
    RasterFont wide = tiny_font();
    const char* bar[1] = {"#"};
    RasterGlyph g = glyph_of('W', bar, 1, 0, 0);
    g.max_m = 3000;
    g.max_n = 400;
    g.start = 80;
    wide.glyphs.push_back(g);
    options.scale = 64;
    ASSERT_TRUE(compose_proof_sheet(wide, nullptr, options, sheet));
    EXPECT_TRUE(sheet.scale_reduced);
    EXPECT_LT(sheet.scale, 64);
    EXPECT_LE(sheet.canvas.width, SHEET_SIDE_LIMIT);
    EXPECT_LE(int64_t{sheet.canvas.width} * sheet.canvas.height, SHEET_AREA_LIMIT);

    // Bounds no sheet can hold are refused, not drawn.
    RasterFont huge = tiny_font();
    huge.glyphs[0].min_m = -(1 << 30);
    huge.glyphs[0].max_m = 1 << 30;
    EXPECT_FALSE(compose_proof_sheet(huge, nullptr, options, sheet));
}

// A font without glyphs still has a sheet: the headings and an empty sample line.
TEST_F(ProofSheetPicture, FontWithoutGlyphs) {
    RasterFont empty;
    empty.design_size = DESIGN_10PT;
    ProofOptions options;
    ProofSheet sheet;
    ASSERT_TRUE(compose_proof_sheet(empty, nullptr, options, sheet));
    EXPECT_TRUE(sheet.cells.empty());
    EXPECT_TRUE(sheet.sample.glyphs.empty());
    EXPECT_GT(sheet.canvas.width, 0);
    EXPECT_GT(sheet.canvas.height, 0);
    for (const uint8_t p : sheet.canvas.pixels) EXPECT_NE(p, INK);
    EXPECT_TRUE(write_sheet_png(sheet.canvas, "empty-font.png"));
}

TEST_F(ProofSheetPicture, UnwritableFileLeavesNothing) {
    Canvas c;
    c.reset(4, 3);
    EXPECT_FALSE(write_sheet_png(c, "missing-directory/sheet.png"));
    EXPECT_TRUE(write_sheet_png(c, "small.png"));
    Decoded d = decode("small.png");
    EXPECT_EQ(d.width, 4u);
    EXPECT_EQ(d.height, 3u);
    Canvas empty;
    EXPECT_FALSE(write_sheet_png(empty, "empty.png"));
    EXPECT_EQ(std::fopen("empty.png", "rb"), nullptr);
}

}  // namespace
}  // namespace ql::test
