// The raster font file writer: pictures shipped as glyphs and read back from the file,
// byte for byte: the begin forms, the row commands, the paint forms, skips, specials,
// offsets, the postamble with its locators and fillers, and the two-half buffer.
#include "output/rasterfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/alloc.h"
#include "core/print.h"
#include "core/strings.h"
#include "eval/internals.h"
#include "eval/statements.h"
#include "frontend/filenames.h"
#include "geometry/pictures.h"
#include "output/metricfile.h"
#include "pool_ids.h"
#include "tests/support/fixture.h"
#include "tests/support/tempdir.h"

namespace ql::test {
namespace {

constexpr Fixed16 ONE = 65536;
using Bytes = std::vector<uint8_t>;

// The comment of every file written here: the fixed text and the stamp of the clock
// set up below.
const std::string COMMENT = "QUILLANT glyphs 2026.06.13:1205";
// Where the first glyph starts: 247, 131, the length byte and the comment.
const int32_t FIRST_START = 3 + static_cast<int32_t>(COMMENT.size());

void append(Bytes& b, std::initializer_list<int> v) {
    for (int x : v) b.push_back(static_cast<uint8_t>(x));
}
void append4(Bytes& b, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    append(b, {static_cast<int>(u >> 24), static_cast<int>((u >> 16) & 255),
               static_cast<int>((u >> 8) & 255), static_cast<int>(u & 255)});
}
void append_text(Bytes& b, const std::string& s) {
    for (char c : s) b.push_back(static_cast<uint8_t>(c));
}
std::string hex(const Bytes& b) {
    std::string s;
    char buf[8];
    for (uint8_t x : b) {
        std::snprintf(buf, sizeof buf, "%d ", x);
        s += buf;
    }
    return s;
}

// The long begin command.
Bytes long_begin(int32_t cc, int32_t p, int32_t min_m, int32_t max_m, int32_t min_n,
                 int32_t max_n) {
    Bytes b = {67};
    for (int32_t v : {cc, p, min_m, max_m, min_n, max_n}) append4(b, v);
    return b;
}

// What a decoder makes of one glyph: its begin command and its black pixels.
struct Glyph {
    int32_t cc = 0, p = -1, min_m = 0, max_m = 0, min_n = 0, max_n = 0;
    bool short_form = false;
    std::set<std::pair<int32_t, int32_t>> black;  // (column, row)
    size_t end = 0;                               // just after the end command
    std::string fault;
};

// An n-byte big-endian operand at b[i] (four-byte ones signed); i moves past it.
int32_t read_be(const Bytes& b, size_t& i, int n) {
    uint32_t v = 0;
    for (int k = 0; k < n; ++k) v = (v << 8) | b.at(i++);
    return static_cast<int32_t>(v);
}

// Decodes the glyph whose begin command is at b[at], following the format: paint runs
// alternate, white first after a begin or a skip, black first after a new-row command.
Glyph decode_glyph(const Bytes& b, size_t at) {
    Glyph g;
    size_t i = at;
    uint8_t op = b.at(i++);
    // The specials of a glyph come before its begin command.
    while (op == 239 || op == 241 || op == 243) {
        if (op == 243)
            i += 4;
        else
            i += static_cast<size_t>(read_be(b, i, op == 239 ? 1 : 3));
        op = b.at(i++);
    }
    if (op == 67) {
        g.cc = read_be(b, i, 4);
        g.p = read_be(b, i, 4);
        g.min_m = read_be(b, i, 4);
        g.max_m = read_be(b, i, 4);
        g.min_n = read_be(b, i, 4);
        g.max_n = read_be(b, i, 4);
    } else if (op == 68) {
        g.short_form = true;
        g.cc = b.at(i++);
        int32_t dm = b.at(i++);
        g.max_m = b.at(i++);
        int32_t dn = b.at(i++);
        g.max_n = b.at(i++);
        g.min_m = g.max_m - dm;
        g.min_n = g.max_n - dn;
    } else {
        g.fault = "no begin command";
        return g;
    }
    int32_t row = g.max_n, col = g.min_m;
    bool black = false;
    for (;;) {
        if (i >= b.size()) {
            g.fault = "file ends inside the glyph";
            return g;
        }
        op = b[i++];
        int32_t d = -1;
        if (op < 64) {
            d = op;
        } else if (op == 64) {
            d = read_be(b, i, 1);
        } else if (op == 65) {
            d = read_be(b, i, 2);
        } else if (op == 69) {
            g.end = i;
            return g;
        } else if (op == 70) {
            --row;
            col = g.min_m;
            black = false;
        } else if (op == 71 || op == 72) {
            row -= read_be(b, i, op - 70) + 1;
            col = g.min_m;
            black = false;
        } else if (op >= 74 && op <= 238) {
            --row;
            col = g.min_m + (op - 74);
            black = true;
        } else if (op == 239 || op == 241) {
            i += static_cast<size_t>(read_be(b, i, op == 239 ? 1 : 3));
        } else if (op == 243) {
            i += 4;
        } else {
            g.fault = "unexpected opcode " + std::to_string(op);
            return g;
        }
        if (d >= 0) {
            if (black)
                for (int32_t k = 0; k < d; ++k) g.black.insert({col + k, row});
            col += d;
            black = !black;
        }
    }
}

class RasterFileTest : public Fixture {
   protected:
    TempDir dir;
    int32_t low_start = 0, high_start = 0;
    std::vector<NodeRef> pictures;

    void SetUp() override {
        Fixture::SetUp();
        init_picture_nodes();
        init_raster_file();
        init_glyph_data();
        init_metric_data();
        job_stem = str("font");
        iq_value[IQ_YEAR] = 2026 * ONE;
        iq_value[IQ_MONTH] = 6 * ONE;
        iq_value[IQ_DAY] = 13 * ONE;
        iq_value[IQ_TIME] = (12 * 60 + 5) * ONE;
        iq_value[IQ_DESIGN_SIZE] = 16 * ONE;
        current_weight = 1;
        low_start = words_in_low_use;
        high_start = words_in_high_use;
    }

    void TearDown() override {
        // A file still open is finished, so that it is not left for the exit handler.
        if (rf_file_name != 0) rf_finish();
        Fixture::TearDown();
    }

    NodeRef new_picture() {
        NodeRef h = take_node(EDGE_HEADER_SIZE);
        init_picture(h);
        current_picture = h;
        pictures.push_back(h);
        return h;
    }

    // The box of pixels with columns c0..c1-1 and rows n0..n1-1, weight w, drawn
    // counterclockwise into current_picture.
    void add_box(int c0, int n0, int c1, int n1, int w = 1) {
        current_weight = w;
        add_line_edges(c1 * ONE, n0 * ONE, c1 * ONE, n1 * ONE);
        add_line_edges(c1 * ONE, n1 * ONE, c0 * ONE, n1 * ONE);
        add_line_edges(c0 * ONE, n1 * ONE, c0 * ONE, n0 * ONE);
        add_line_edges(c0 * ONE, n0 * ONE, c1 * ONE, n0 * ONE);
        current_weight = 1;
    }

    void release_pictures() {
        for (NodeRef h : pictures) release_picture(h);
        pictures.clear();
        EXPECT_EQ(words_in_low_use, low_start);
        EXPECT_EQ(words_in_high_use, high_start);
    }

    static Bytes read_file(const std::string& name) {
        std::ifstream f(name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }

    // Finishes the file and reads it back.
    Bytes finish_and_read() {
        rf_finish();
        return read_file("font.qrf");
    }

    // The bytes of the file from `from` up to (not including) `to`.
    static Bytes slice(const Bytes& b, size_t from, size_t to) {
        if (to > b.size() || from > to) return {};
        return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(to));
    }

    static Bytes preamble() {
        Bytes b = {247, 131, static_cast<uint8_t>(COMMENT.size())};
        append_text(b, COMMENT);
        return b;
    }

    // The postamble when no glyph was made and the bounds were never moved, for a file
    // whose last glyph (or preamble) ends at `start`, written from position `at`.
    Bytes empty_postamble(int32_t start, int32_t at, int32_t bounds[4]) {
        Bytes b = {248};
        append4(b, start);
        append4(b, 16 * iq_value[IQ_DESIGN_SIZE]);
        for (int j = 1; j <= 4; ++j) b.push_back(static_cast<uint8_t>(hdr_byte[j]));
        append4(b, iq_value[IQ_H_PPP]);
        append4(b, iq_value[IQ_V_PPP]);
        for (int j = 0; j < 4; ++j) append4(b, bounds[j]);
        b.push_back(249);
        append4(b, at);
        b.push_back(131);
        size_t length = static_cast<size_t>(at) + b.size();
        int fillers = 4;
        while ((length + static_cast<size_t>(fillers)) % 4 != 0) ++fillers;
        for (int k = 0; k < fillers; ++k) b.push_back(223);
        return b;
    }
};

TEST_F(RasterFileTest, ThePreambleCarriesTheDatedComment) {
    rf_open();
    EXPECT_EQ(rf_char_start, FIRST_START);
    EXPECT_NE(rf_file_name, 0);
    for (int k = 0; k < 256; ++k) ASSERT_EQ(char_back_ptr[k], -1) << k;
    // The comment was a string of its own only while it was written.
    uint16_t strings = string_count;
    Bytes b = finish_and_read();
    EXPECT_EQ(string_count, strings);
    EXPECT_EQ(hex(slice(b, 0, FIRST_START)), hex(preamble()));
    // Hours and minutes are two digits each, the year as it is.
    init_raster_file();
    iq_value[IQ_YEAR] = 987 * ONE + ONE / 2;  // rounds up
    iq_value[IQ_MONTH] = 11 * ONE;
    iq_value[IQ_DAY] = 2 * ONE;
    iq_value[IQ_TIME] = 9 * ONE;
    rf_open();
    b = finish_and_read();
    std::string stamp = "QUILLANT glyphs 988.11.02:0009";
    ASSERT_GT(b.size(), 3 + stamp.size());
    EXPECT_EQ(b[2], stamp.size());
    EXPECT_EQ(std::string(b.begin() + 3, b.begin() + 3 + static_cast<long>(stamp.size())), stamp);
}

TEST_F(RasterFileTest, ABlankPictureIsABeginAndAnEnd) {
    new_picture();
    ship_char(65);
    EXPECT_EQ(rf_char_start, FIRST_START + 7);
    EXPECT_EQ(chars_shipped, 1);
    EXPECT_EQ(char_back_ptr[65], FIRST_START);
    // A picture whose rows carry no black is blank as well.
    add_box(0, 0, 2, 2, 1);
    add_box(0, 0, 2, 2, -1);
    ship_char(66);
    Bytes b = finish_and_read();
    EXPECT_EQ(hex(slice(b, FIRST_START, FIRST_START + 14)),
              hex({68, 65, 0, 0, 0, 0, 69, 68, 66, 0, 0, 0, 0, 69}));
    release_pictures();
}

TEST_F(RasterFileTest, TheSameCodeAgainTakesTheLongFormWithABackPointer) {
    new_picture();
    ship_char(65);
    ship_char(65);
    add_box(0, 0, 1, 1);
    ship_char(65);
    Bytes b = finish_and_read();
    Bytes expected = {68, 65, 0, 0, 0, 0, 69};
    Bytes second = long_begin(65, FIRST_START, 0, 0, 0, 0);
    expected.insert(expected.end(), second.begin(), second.end());
    expected.push_back(69);
    // The third points at the second; its box is the picture's.
    Bytes third = long_begin(65, FIRST_START + 7, 0, 1, 0, 0);
    expected.insert(expected.end(), third.begin(), third.end());
    append(expected, {0, 1, 69});
    EXPECT_EQ(hex(slice(b, FIRST_START, FIRST_START + expected.size())), hex(expected));
    EXPECT_EQ(char_back_ptr[65], FIRST_START + 7 + 26);
    release_pictures();
}

TEST_F(RasterFileTest, TheShortFormNeedsEveryFieldInOneByte) {
    struct Case {
        int32_t ext;
        int32_t c0, n0, c1, n1;  // one box: columns c0..c1-1, rows n0..n1-1
        bool short_form;
    } cases[] = {
        {0, 0, 0, 255, 255, true},  // max_m 255, max_n 254
        {0, 0, 0, 256, 1, false},   // max_m 256
        {0, 0, 0, 1, 257, false},   // max_n 256
        {0, -1, 0, 255, 1, false},  // max_m - min_m 256
        {0, 0, -2, 1, 254, true},   // max_n - min_n 255: min_n itself may be negative
        {0, 0, -3, 1, 254, false},  // max_n - min_n 256
        {0, -3, 0, 0, 1, true},     // max_m 0 with min_m negative
        {0, -3, 0, -1, 1, false},   // max_m negative
        {0, 0, -5, 1, 0, false},    // max_n negative
        {1, 0, 0, 1, 1, false},     // the code word is 256 + 65
        {-1, 0, 0, 1, 1, false},    // a negative code word
    };
    for (const Case& c : cases) {
        init_raster_file();
        new_picture();
        add_box(c.c0, c.n0, c.c1, c.n1);
        iq_value[IQ_CHAR_EXT] = c.ext * ONE;
        ship_char(65);
        Bytes b = finish_and_read();
        Glyph g = decode_glyph(b, static_cast<size_t>(FIRST_START));
        EXPECT_EQ(g.fault, "") << c.c0 << " " << c.n0;
        EXPECT_EQ(g.short_form, c.short_form) << c.c0 << " " << c.n0 << " " << c.c1;
        EXPECT_EQ(g.cc, 256 * c.ext + 65);
        EXPECT_EQ(g.min_m, c.c0);
        EXPECT_EQ(g.max_m, c.c1);
        EXPECT_EQ(g.min_n, c.n0);
        EXPECT_EQ(g.max_n, c.n1 - 1);
        EXPECT_EQ(static_cast<int>(g.black.size()), (c.c1 - c.c0) * (c.n1 - c.n0));
        release_pictures();
        take_output();
    }
}

TEST_F(RasterFileTest, TheRowRightBelowStartsWithOneByteUpTo164) {
    struct Case {
        int start;
        Bytes row;
    } cases[] = {
        {0, {74, 1}},
        {164, {238, 1}},
        {165, {70, 64, 165, 1}},
        {300, {70, 65, 1, 44, 1}},
    };
    for (const Case& c : cases) {
        init_raster_file();
        new_picture();
        add_box(0, 1, 1, 2);  // row 1: column 0
        add_box(c.start, 0, c.start + 1, 1);
        ship_char(65);
        Bytes b = finish_and_read();
        int32_t max_m = std::max(1, c.start + 1);
        Bytes expected;
        if (max_m < 256)
            expected = {68, 65, static_cast<uint8_t>(max_m), static_cast<uint8_t>(max_m), 1, 1};
        else
            expected = long_begin(65, -1, 0, max_m, 0, 1);
        append(expected, {0, 1});
        expected.insert(expected.end(), c.row.begin(), c.row.end());
        expected.push_back(69);
        EXPECT_EQ(hex(slice(b, FIRST_START, FIRST_START + expected.size())), hex(expected))
            << c.start;
        release_pictures();
    }
}

TEST_F(RasterFileTest, BlankRowsBetweenBlackRowsAreOneSkip) {
    struct Case {
        int blank;
        Bytes skip;
        bool short_form;  // rows -1-blank..0 fit in one byte
    } cases[] = {
        {1, {71, 1}, true},       {254, {71, 254}, true},       {255, {71, 255}, false},
        {256, {72, 1, 0}, false}, {3000, {72, 11, 184}, false},
    };
    for (const Case& c : cases) {
        init_raster_file();
        new_picture();
        add_box(0, 0, 2, 1);
        int low = -1 - c.blank;
        add_box(1, low, 2, low + 1);
        ship_char(7);
        Bytes b = finish_and_read();
        Bytes expected = c.short_form ? Bytes{68, 7, 2, 2, static_cast<uint8_t>(-low), 0}
                                      : long_begin(7, -1, 0, 2, low, 0);
        append(expected, {0, 2});
        expected.insert(expected.end(), c.skip.begin(), c.skip.end());
        append(expected, {1, 1, 69});
        EXPECT_EQ(hex(slice(b, FIRST_START, FIRST_START + expected.size())), hex(expected))
            << c.blank;
        release_pictures();
    }
}

TEST_F(RasterFileTest, RunsTakeTheShortestPaintForm) {
    struct Case {
        int d;
        Bytes paint;
    } cases[] = {
        {1, {1}},         {63, {63}},        {64, {64, 64}},
        {255, {64, 255}}, {256, {65, 1, 0}}, {4000, {65, 15, 160}},
    };
    for (const Case& c : cases) {
        init_raster_file();
        new_picture();
        // Row 1: a black run of d; row 0: one pixel, a white run of d, one pixel.
        add_box(0, 1, c.d, 2);
        add_box(0, 0, 1, 1);
        add_box(1 + c.d, 0, 2 + c.d, 1);
        ship_char(9);
        Bytes b = finish_and_read();
        Bytes expected;
        if (c.d + 2 < 256)
            expected = {68, 9, static_cast<uint8_t>(c.d + 2), static_cast<uint8_t>(c.d + 2), 1, 1};
        else
            expected = long_begin(9, -1, 0, c.d + 2, 0, 1);
        expected.push_back(0);
        expected.insert(expected.end(), c.paint.begin(), c.paint.end());
        append(expected, {74, 1});
        expected.insert(expected.end(), c.paint.begin(), c.paint.end());
        append(expected, {1, 69});
        EXPECT_EQ(hex(slice(b, FIRST_START, FIRST_START + expected.size())), hex(expected)) << c.d;
        release_pictures();
    }
}

TEST_F(RasterFileTest, WeightsAreSummedPerColumnAndOnlyPositiveIsBlack) {
    new_picture();
    // Row 0: weight 2 on columns 0..5, -1 on 2..3 (leaving 1: still black), -2 on 4
    // (leaving 0: white), and +1 on 7..8 together with -1 on 7 (white at 7, black at 8).
    add_box(0, 0, 6, 1, 2);
    add_box(2, 0, 4, 1, -1);
    add_box(4, 0, 5, 1, -2);
    add_box(7, 0, 9, 1, 1);
    add_box(7, 0, 8, 1, -1);
    // Row 1: +1 on 0..1 and +1 on 2..3 meet at column 2, where one run ends and the other
    // starts: all changes of a column are taken together, so this is one run of 4. The
    // -3 and +3 on column 5 cancel.
    add_box(0, 1, 2, 2);
    add_box(2, 1, 4, 2);
    add_box(5, 1, 6, 2, 3);
    add_box(5, 1, 6, 2, -3);
    ship_char(1);
    Bytes b = finish_and_read();
    Bytes expected = {68, 1, 9, 9, 1, 1};
    append(expected, {0, 4});  // row 1: black 0..3 as one run
    // Row 0: black 0..3, white 4, black 5, white 6..7, black 8.
    append(expected, {74, 4, 1, 1, 2, 1});
    expected.push_back(69);
    EXPECT_EQ(hex(slice(b, FIRST_START, FIRST_START + expected.size())), hex(expected));
    release_pictures();
}

TEST_F(RasterFileTest, ShippedGlyphsDecodeToThePixelsOfPositiveWeight) {
    std::mt19937 rng(2718);
    for (int round = 0; round < 40; ++round) {
        init_raster_file();
        new_picture();
        std::map<std::pair<int, int>, int> weight;
        int boxes = 1 + static_cast<int>(rng() % 8);
        for (int k = 0; k < boxes; ++k) {
            int c0 = static_cast<int>(rng() % 40) - 20, n0 = static_cast<int>(rng() % 30) - 10;
            int c1 = c0 + 1 + static_cast<int>(rng() % 30),
                n1 = n0 + 1 + static_cast<int>(rng() % 12);
            int w = static_cast<int>(rng() % 7) - 3;
            if (w == 0) w = 2;
            add_box(c0, n0, c1, n1, w);
            for (int m = c0; m < c1; ++m)
                for (int n = n0; n < n1; ++n) weight[{m, n}] += w;
        }
        // Moving the picture changes col_shift; the offsets move the glyph in the file.
        int dx = static_cast<int>(rng() % 9) - 4, dy = static_cast<int>(rng() % 9) - 4;
        ASSERT_TRUE(shift_picture(dx, dy));
        int x_off = static_cast<int>(rng() % 7) - 3, y_off = static_cast<int>(rng() % 7) - 3;
        iq_value[IQ_X_OFFSET] = x_off * ONE;
        iq_value[IQ_Y_OFFSET] = y_off * ONE;
        iq_value[IQ_PROOFING] = static_cast<int>(rng() % 3) * ONE - ONE;
        std::set<std::pair<int32_t, int32_t>> black;
        int top = -10000, bottom = 10000;
        for (auto& [at, w] : weight)
            if (w > 0) {
                black.insert({at.first + dx + x_off, at.second + dy + y_off});
                top = std::max(top, at.second + dy + y_off);
                bottom = std::min(bottom, at.second + dy + y_off);
            }
        ship_char(static_cast<uint8_t>(round));
        Bytes b = finish_and_read();
        Glyph g = decode_glyph(b, static_cast<size_t>(FIRST_START));
        ASSERT_EQ(g.fault, "") << round;
        EXPECT_EQ(g.black, black) << round;
        if (!black.empty()) {
            EXPECT_EQ(g.max_n, top) << round;
            EXPECT_EQ(rf_min_row, bottom) << round;
            for (auto& [m, n] : black) {
                EXPECT_GE(m, g.min_m);
                EXPECT_LE(m, g.max_m);
                EXPECT_GE(n, g.min_n);
            }
        }
        release_pictures();
        take_output();
    }
}

TEST_F(RasterFileTest, OffsetsMoveTheBoxAndGoIntoSpecialsWhenProofing) {
    iq_value[IQ_X_OFFSET] = 3 * ONE - ONE / 2;  // rounds to 3
    iq_value[IQ_Y_OFFSET] = -2 * ONE;
    iq_value[IQ_PROOFING] = ONE;
    new_picture();
    add_box(1, 1, 3, 2);
    ship_char(50);
    iq_value[IQ_PROOFING] = 0;
    ship_char(51);
    iq_value[IQ_PROOFING] = ONE;
    iq_value[IQ_X_OFFSET] = 0;
    ship_char(52);
    Bytes b = finish_and_read();
    Bytes expected = {239, 8};
    append_text(expected, "offset_x");
    expected.push_back(243);
    append4(expected, 3 * ONE);
    append(expected, {239, 8});
    append_text(expected, "offset_y");
    expected.push_back(243);
    append4(expected, -2 * ONE);
    // Columns 1..3 moved by 3, the row 1 by -2: the short form cannot hold row -1.
    Bytes first = long_begin(50, -1, 4, 6, -1, -1);
    expected.insert(expected.end(), first.begin(), first.end());
    append(expected, {0, 2, 69});
    Bytes second = long_begin(51, -1, 4, 6, -1, -1);
    expected.insert(expected.end(), second.begin(), second.end());
    append(expected, {0, 2, 69});
    append(expected, {239, 8});
    append_text(expected, "offset_y");
    expected.push_back(243);
    append4(expected, -2 * ONE);
    Bytes third = long_begin(52, -1, 1, 3, -1, -1);
    expected.insert(expected.end(), third.begin(), third.end());
    append(expected, {0, 2, 69});
    EXPECT_EQ(hex(slice(b, FIRST_START, FIRST_START + expected.size())), hex(expected));
    // The glyph starts where its specials start.
    EXPECT_EQ(char_back_ptr[50], FIRST_START);
    release_pictures();
}

TEST_F(RasterFileTest, SpecialsOfTextAndNumber) {
    rf_open();
    StringId ab = str("ab"), cde = str("cde");
    std::string long_text(300, 'q');
    StringId big = str(long_text);
    rf_special_text(ab, cde);
    rf_special_text(0, cde);
    rf_special_text(ab, 0);
    rf_special_text(big, ab);
    rf_special_number(-3 * ONE / 2);
    rf_special_string(0, 0);  // the one-character string of code 0
    rf_special_string(S_RF_TITLE_KEY, ab);
    rf_special_string(0, S_EMPTY);
    Bytes b = finish_and_read();
    Bytes expected = {239, 5};
    append_text(expected, "abcde");
    append_text(expected, "cde");
    append(expected, {239, 2});
    append_text(expected, "ab");
    append(expected, {241, 0, 1, 46});
    append_text(expected, long_text + "ab");
    append(expected, {243, 255, 254, 128, 0});
    append(expected, {239, 1, 0});
    append(expected, {239, 10});
    append_text(expected, "heading ab");
    append(expected, {239, 0});
    EXPECT_EQ(hex(slice(b, FIRST_START, FIRST_START + expected.size())), hex(expected));
    // Specials do not move the start of the next glyph.
    EXPECT_EQ(b[FIRST_START + expected.size()], 248);
    EXPECT_EQ(hex(slice(b, FIRST_START + expected.size() + 1, FIRST_START + expected.size() + 5)),
              hex({0, 0, 0, static_cast<uint8_t>(FIRST_START)}));
}

TEST_F(RasterFileTest, ThePostambleLocatesEveryGlyphMade) {
    hdr_byte[1] = 1;
    hdr_byte[2] = 2;
    hdr_byte[3] = 3;
    hdr_byte[4] = 254;
    iq_value[IQ_H_PPP] = 5 * ONE / 2;
    iq_value[IQ_V_PPP] = 3 * ONE;
    new_picture();
    add_box(-2, -3, 4, 5);
    ship_char(65);
    int32_t second = rf_char_start;
    new_picture();
    ship_char(66);
    char_made[65] = char_made[66] = char_made[67] = char_made[68] = true;
    glyph_dx[65] = 5 * ONE;  // whole, one byte: short
    glyph_dy[65] = 0;
    glyph_dx[66] = 5 * ONE + ONE / 2;  // not whole: long
    glyph_dy[66] = 0;
    glyph_dx[67] = 256 * ONE;  // too large for a byte: long
    glyph_dy[67] = 0;
    glyph_dx[68] = 2 * ONE;
    glyph_dy[68] = -ONE;  // a vertical escapement: long
    int32_t post = rf_char_start;
    Bytes b = finish_and_read();
    Bytes expected = {248};
    append4(expected, post);
    append4(expected, 256 * ONE);  // 16 points in units of 2^-20 point
    append(expected, {1, 2, 3, 254});
    append4(expected, 5 * ONE / 2);
    append4(expected, 3 * ONE);
    // Columns -2..4 and rows -3..4 of the first glyph, and 0 of the blank one.
    for (int32_t v : {-2, 4, -3, 4}) append4(expected, v);
    append(expected, {246, 65, 5});
    append4(expected, 0);
    append4(expected, FIRST_START);
    append(expected, {245, 66});
    append4(expected, 5 * ONE + ONE / 2);
    append4(expected, 0);
    append4(expected, 0);
    append4(expected, second);
    append(expected, {245, 67});
    append4(expected, 256 * ONE);
    append4(expected, 0);
    append4(expected, 0);
    append4(expected, -1);  // made but never shipped
    append(expected, {245, 68});
    append4(expected, 2 * ONE);
    append4(expected, -ONE);
    append4(expected, 0);
    append4(expected, -1);
    expected.push_back(249);
    append4(expected, post);
    expected.push_back(131);
    size_t length = static_cast<size_t>(post) + expected.size();
    size_t fillers = 4 + (4 - length % 4) % 4;
    for (size_t k = 0; k < fillers; ++k) expected.push_back(223);
    EXPECT_EQ(hex(slice(b, static_cast<size_t>(post), b.size())), hex(expected));
    EXPECT_EQ(b.size() % 4, 0u);
    release_pictures();
}

TEST_F(RasterFileTest, FourToSevenFillersMakeTheLengthAMultipleOfFour) {
    // With no glyph the bounds stay at their start values.
    int32_t bounds[4] = {4096, -4096, 4096, -4096};
    std::set<int> counts;
    for (int extra = 0; extra < 8; ++extra) {
        init_raster_file();
        rf_open();
        StringId s = str(std::string(static_cast<size_t>(extra), 'x'));
        rf_special_text(s, 0);
        Bytes b = finish_and_read();
        int32_t at = FIRST_START + 2 + extra;
        Bytes expected = preamble();
        append(expected, {239, extra});
        append_text(expected, std::string(static_cast<size_t>(extra), 'x'));
        Bytes post = empty_postamble(FIRST_START, at, bounds);
        expected.insert(expected.end(), post.begin(), post.end());
        EXPECT_EQ(hex(b), hex(expected)) << extra;
        EXPECT_EQ(b.size() % 4, 0u);
        int fillers = 0;
        while (fillers < static_cast<int>(b.size()) && b[b.size() - 1 - fillers] == 223) ++fillers;
        EXPECT_GE(fillers, 4);
        EXPECT_LE(fillers, 7);
        counts.insert(fillers);
    }
    EXPECT_EQ(counts, (std::set<int>{4, 5, 6, 7}));
}

TEST_F(RasterFileTest, FilesLargerThanTheBufferComeOutInOrder) {
    int32_t bounds[4] = {4096, -4096, 4096, -4096};
    // Lengths on both sides of the points where each half goes out.
    for (int length :
         {400, 900, 940, 980, 1000, 1100, 1400, 1480, 1500, 1530, 2000, 2050, 3000, 5000}) {
        init_raster_file();
        rf_open();
        std::string text;
        for (int k = 0; k < length; ++k) text += static_cast<char>('a' + (k * 7 + k / 26) % 26);
        StringId s = str(text);
        rf_special_text(s, 0);
        drop_string(s);
        Bytes b = finish_and_read();
        Bytes expected = preamble();
        if (length <= 255)
            append(expected, {239, length});
        else
            append(expected, {241, length >> 16, (length >> 8) & 255, length & 255});
        append_text(expected, text);
        Bytes post = empty_postamble(FIRST_START, static_cast<int32_t>(expected.size()), bounds);
        expected.insert(expected.end(), post.begin(), post.end());
        ASSERT_EQ(b.size(), expected.size()) << length;
        EXPECT_TRUE(b == expected) << length;
        // The report names the file, the glyphs and the length.
        EXPECT_EQ(take_output(), "Raster font written to font.qrf (0 glyphs, " +
                                     std::to_string(expected.size()) + " bytes).")
            << length;
    }
}

TEST_F(RasterFileTest, UnboundedBlackIsWrittenUpToItsStartWithAWarning) {
    new_picture();
    // One edge only: from column 2 on, row 0 is black without end.
    add_line_edges(2 * ONE, ONE, 2 * ONE, 0);
    add_box(0, 1, 1, 2);
    iq_value[IQ_X_OFFSET] = 10 * ONE;
    ship_char(3);
    std::string shown = take_output();
    EXPECT_EQ(shown, "[3\nWarning: black without end in a row of this glyph]");
    Bytes b = finish_and_read();
    Glyph g = decode_glyph(b, static_cast<size_t>(FIRST_START));
    EXPECT_EQ(g.fault, "");
    // The unbounded run starts black and is never ended.
    EXPECT_EQ(hex(slice(b, FIRST_START, g.end)), hex({68, 3, 2, 12, 1, 1, 0, 1, 76, 69}));
    // The right bound has seen the column where the black started.
    EXPECT_EQ(rf_max_col, 12);
    release_pictures();
}

TEST_F(RasterFileTest, ProgressMarksOnTheTerminal) {
    new_picture();
    ship_char(65);
    iq_value[IQ_CHAR_EXT] = -2 * ONE;
    ship_char(66);
    iq_value[IQ_CHAR_EXT] = 0;
    EXPECT_EQ(take_output(), "[65] [66.-2]");
    // Something already on the line is followed by a space; a line past column 70 ends.
    put_text("(font.ql");
    ship_char(1);
    EXPECT_EQ(take_output(), "(font.ql [1]");
    put_text(std::string(71, 'x').c_str());
    ship_char(2);
    EXPECT_EQ(take_output(), std::string(71, 'x') + "\n[2]");
    put_text(std::string(70, 'y').c_str());
    ship_char(3);
    EXPECT_EQ(take_output(), std::string(70, 'y') + " [3]");
    EXPECT_EQ(chars_shipped, 5);
    // The report starts a line of its own.
    ship_char(4);
    rf_finish();
    EXPECT_EQ(take_output(), "[4]\nRaster font written to font.qrf (6 glyphs, " +
                                 std::to_string(read_file("font.qrf").size()) + " bytes).");
    release_pictures();
}

TEST_F(RasterFileTest, OneGlyphIsReportedInTheSingular) {
    new_picture();
    ship_char(65);
    rf_finish();
    EXPECT_EQ(take_output(), "[65]\nRaster font written to font.qrf (1 glyph, " +
                                 std::to_string(read_file("font.qrf").size()) + " bytes).");
    EXPECT_EQ(rf_file_name, 0);
    release_pictures();
}

TEST_F(RasterFileTest, TracingShowsThePictureWithItsOffsets) {
    iq_value[IQ_TRACE_OUTPUT] = ONE;
    iq_value[IQ_TRACE_ONLINE] = ONE;
    iq_value[IQ_X_OFFSET] = 5 * ONE;
    iq_value[IQ_Y_OFFSET] = -ONE;
    new_picture();
    add_box(0, 0, 2, 1);
    ship_char(65);
    std::string shown = take_output();
    EXPECT_EQ(shown.substr(0, 17), "[65]\nImage edges ") << shown;
    EXPECT_NE(shown.find(" (emitted):\nrow -1: | 5+ 7-\n"), std::string::npos) << shown;
    release_pictures();
}

TEST_F(RasterFileTest, WithoutAJobNameTheTranscriptIsOpenedFirst) {
    job_stem = 0;
    new_picture();
    ship_char(65);
    EXPECT_TRUE(transcript_open);
    EXPECT_NE(job_stem, 0);
    rf_finish();
    close_transcript();
    transcript_open = false;
    EXPECT_FALSE(read_file("qlput.qrf").empty());
    EXPECT_FALSE(read_file("qlput.qlg").empty());
    output_target = TO_TERMINAL;
    release_pictures();
}

TEST_F(RasterFileTest, EveryRunStartsWithNothingWritten) {
    new_picture();
    add_box(0, 0, 3, 3);
    ship_char(65);
    rf_finish();
    init_raster_file();
    EXPECT_EQ(rf_char_start, 0);
    EXPECT_EQ(chars_shipped, 0);
    EXPECT_EQ(rf_file_name, 0);
    EXPECT_EQ(rf_pos, 0);
    EXPECT_EQ(rf_offset, 0);
    EXPECT_EQ(rf_limit, RF_BUFFER_SIZE);
    EXPECT_EQ(rf_file, dos::NO_FILE);
    EXPECT_EQ(char_back_ptr[65], -1);
    EXPECT_EQ(rf_min_col, 4096);
    EXPECT_EQ(rf_max_col, -4096);
    EXPECT_EQ(rf_min_row, 4096);
    EXPECT_EQ(rf_max_row, -4096);
    // A second file in the same process is written from its start again.
    ship_char(66);
    Bytes b = finish_and_read();
    EXPECT_EQ(hex(slice(b, 0, FIRST_START)), hex(preamble()));
    EXPECT_EQ(b[FIRST_START], 68);
    EXPECT_EQ(b[FIRST_START + 1], 66);
    release_pictures();
}

}  // namespace
}  // namespace ql::test
