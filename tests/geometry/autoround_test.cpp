// Autorounding: the rounding of single values, the compromise for doubled paths, the
// table of rounding points with its capacity and its monotonicity repair, and the two
// passes over hand-made specs (quadrant pieces for the axis pass, octant pieces for the
// diagonal pass) whose expected coordinates are worked out from the geometry.
#include "geometry/autoround.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "core/alloc.h"
#include "core/arith.h"
#include "core/errors.h"
#include "core/strings.h"
#include "eval/internals.h"
#include "eval/statements.h"
#include "eval/values.h"
#include "geometry/octants.h"
#include "geometry/paths.h"
#include "geometry/pens.h"
#include "pool_ids.h"
#include "tests/support/fixture.h"

namespace ql::test {
namespace {

constexpr Fixed16 ONE = 65536;
constexpr double PI = std::numbers::pi;

Fixed16 fx(double v) {
    return static_cast<Fixed16>(std::llround(v * ONE));
}

// A knot of a hand-made spec in true coordinates: the code of the piece that starts at
// it, its point, its outgoing handle and its incoming handle.
struct K {
    uint8_t code;
    Fixed16 x, y, ox, oy, ix, iy;
};

// A true point written in the coordinates of a piece of `code`: the code's negations,
// and for octant pieces also the exchange and x' = x - y.
std::pair<int64_t, int64_t> to_piece(int64_t x, int64_t y, uint8_t code, bool octant) {
    uint8_t flags = static_cast<uint8_t>(code - 1);
    if (flags & NEG_X) x = -x;
    if (flags & NEG_Y) y = -y;
    if (!octant) return {x, y};
    if (flags & SWAP_XY) std::swap(x, y);
    return {x - y, y};
}
std::pair<int64_t, int64_t> from_piece(int64_t x, int64_t y, uint8_t code, bool octant) {
    uint8_t flags = static_cast<uint8_t>(code - 1);
    if (octant) {
        x = x + y;
        if (flags & SWAP_XY) std::swap(x, y);
    }
    if (flags & NEG_X) x = -x;
    if (flags & NEG_Y) y = -y;
    return {x, y};
}

// A circle of n knots starting at angle 0, with the usual handles of arcs of 360/n
// degrees; each piece gets the code of the direction in its middle (quadrant codes
// unless `octant`).
std::vector<K> circle(double cx, double cy, double r, int n, bool octant) {
    std::vector<K> ks;
    double arm = 4.0 / 3.0 * std::tan(PI / (2 * n)) * r;
    for (int i = 0; i < n; ++i) {
        double t = 2 * PI * i / n;
        double c = std::cos(t), s = std::sin(t);
        double px = cx + r * c, py = cy + r * s;
        double mid = t + PI / n + PI / 2;
        double dx = std::cos(mid), dy = std::sin(mid);
        uint8_t code = 1;
        if (dx < 0) code += NEG_X;
        if (dy < 0) code += NEG_Y;
        if (octant && std::fabs(dy) > std::fabs(dx)) code += SWAP_XY;
        ks.push_back({code, fx(px), fx(py), fx(px - arm * s), fx(py + arm * c), fx(px + arm * s),
                      fx(py - arm * c)});
    }
    return ks;
}

class AutoroundTest : public Fixture {
   protected:
    int32_t low_start = 0, high_start = 0;
    std::vector<NodeRef> knots;

    void SetUp() override {
        Fixture::SetUp();
        interaction_mode = SCROLLING;
        current_pen = NULL_PEN;
        draw_mode = 1;
        spec_limit = 0x0FFF7FFF;
        rounding_grain = ONE;
        rounding_count = 0;
        rounding_high = 0;
        iq_value[IQ_GRANULARITY] = 0;
        low_start = words_in_low_use;
        high_start = words_in_high_use;
    }

    static std::string text(StringId s) {
        return std::string(reinterpret_cast<const char*>(pool_chars + string_starts[s]),
                           string_length(s));
    }

    // Builds the spec as a ring of knots; current_spec becomes knot `start`.
    void build(const std::vector<K>& ks, bool octant, size_t start = 0) {
        knots.clear();
        for (size_t i = 0; i < ks.size(); ++i) knots.push_back(take_node(KNOT_SIZE));
        for (size_t i = 0; i < ks.size(); ++i) {
            NodeRef p = knots[i];
            const K& k = ks[i];
            const K& before = ks[(i + ks.size() - 1) % ks.size()];
            set_knot_next(p, knots[(i + 1) % ks.size()]);
            set_out_kind(p, k.code);
            set_in_kind(p, 1);
            auto [x, y] = to_piece(k.x, k.y, k.code, octant);
            auto [ox, oy] = to_piece(k.ox, k.oy, k.code, octant);
            // The incoming handle belongs to the piece that ends here.
            auto [ix, iy] = to_piece(k.ix, k.iy, before.code, octant);
            set_knot_x(p, static_cast<int32_t>(x));
            set_knot_y(p, static_cast<int32_t>(y));
            set_knot_out_x(p, static_cast<int32_t>(ox));
            set_knot_out_y(p, static_cast<int32_t>(oy));
            set_knot_in_x(p, static_cast<int32_t>(ix));
            set_knot_in_y(p, static_cast<int32_t>(iy));
        }
        current_spec = knots[start];
    }

    // The knots in true coordinates again, in the order they were built.
    std::vector<K> read(bool octant) {
        std::vector<K> ks;
        for (size_t i = 0; i < knots.size(); ++i) {
            NodeRef p = knots[i];
            EXPECT_EQ(knot_next(p), knots[(i + 1) % knots.size()]) << "the ring was changed";
            uint8_t code = out_kind(p);
            uint8_t before = out_kind(knots[(i + knots.size() - 1) % knots.size()]);
            auto [x, y] = from_piece(knot_x(p), knot_y(p), code, octant);
            auto [ox, oy] = from_piece(knot_out_x(p), knot_out_y(p), code, octant);
            auto [ix, iy] = from_piece(knot_in_x(p), knot_in_y(p), before, octant);
            ks.push_back({code, static_cast<Fixed16>(x), static_cast<Fixed16>(y),
                          static_cast<Fixed16>(ox), static_cast<Fixed16>(oy),
                          static_cast<Fixed16>(ix), static_cast<Fixed16>(iy)});
        }
        return ks;
    }

    // Frees the spec; with nothing else held, the store is back where it started.
    void release(bool nothing_else_held = true) {
        for (NodeRef p : knots) give_node(p, KNOT_SIZE);
        knots.clear();
        if (!nothing_else_held) return;
        EXPECT_EQ(words_in_low_use, low_start);
        EXPECT_EQ(words_in_high_use, high_start);
    }

    // A pen whose every octant ring holds two offsets: the first with y = first_y[k],
    // the last with x = last_x[k]. Only those two values matter to autorounding; every
    // other coordinate is set far off so that reading it shows.
    NodeRef fake_pen(const Fixed16 (&first_y)[9], const Fixed16 (&last_x)[9]) {
        NodeRef h = take_node(PEN_HEADER_SIZE);
        for (int w = 0; w < PEN_HEADER_SIZE; ++w)
            node_word(static_cast<NodeRef>(h + w)).set_whole(0);
        node_word(h).set_lo_half(1);
        node_word(static_cast<NodeRef>(h + 9)).set_whole(8 * ONE);
        for (uint8_t k = 1; k <= 8; ++k) {
            NodeRef a = take_node(PEN_OFFSET_SIZE), b = take_node(PEN_OFFSET_SIZE);
            node_word(a).set_lo_half(b);
            node_word(a).set_hi_half(b);
            node_word(b).set_lo_half(a);
            node_word(b).set_hi_half(a);
            node_word(static_cast<NodeRef>(a + 1)).set_whole(77 * ONE);
            node_word(static_cast<NodeRef>(a + 2)).set_whole(first_y[k]);
            node_word(static_cast<NodeRef>(b + 1)).set_whole(last_x[k]);
            node_word(static_cast<NodeRef>(b + 2)).set_whole(-77 * ONE);
            node_word(static_cast<NodeRef>(h + k)).set_lo_half(a);
        }
        return h;
    }
    static void free_fake_pen(NodeRef h) {
        for (uint8_t k = 1; k <= 8; ++k) {
            NodeRef a = pen_octant_first(h, k);
            give_node(offset_next(a), PEN_OFFSET_SIZE);
            give_node(a, PEN_OFFSET_SIZE);
        }
        give_node(h, PEN_HEADER_SIZE);
    }
};

// --- single values ---

TEST_F(AutoroundTest, RoundedValueTakesTheNearestGridValueAndHalvesGoUp) {
    struct Case {
        double grain;
        Fixed16 b, o, want;
    } cases[] = {
        {1, fx(2.25), 0, fx(2)},
        {1, fx(2.5), 0, fx(3)},
        {1, fx(2.75), 0, fx(3)},
        {1, fx(3), 0, fx(3)},
        {1, fx(-2.25), 0, fx(-2)},
        {1, fx(-2.5), 0, fx(-2)},
        {1, fx(-2.75), 0, fx(-3)},
        {1, fx(-3), 0, fx(-3)},
        {1, -1, 0, 0},
        {1, 32767, 0, 0},
        {1, 32768, 0, ONE},
        {1, -32768, 0, 0},
        {1, -32769, 0, -ONE},
        {1, -ONE - 1, 0, -ONE},
        // With an offset o the result a puts a + o on the grid.
        {1, fx(2.25), fx(0.5), fx(2.5)},
        {1, fx(2), fx(0.5), fx(2.5)},
        {1, fx(-2), fx(0.5), fx(-1.5)},
        {1, fx(2), fx(-0.25), fx(2.25)},
        {1, fx(-0.75), fx(1.25), fx(-0.25)},
        // Other grains.
        {2, fx(2.9), 0, fx(2)},
        {2, fx(3), 0, fx(4)},
        {2, fx(-3), 0, fx(-2)},
        {2, fx(-3.25), 0, fx(-4)},
        {2, fx(0.5), fx(1), fx(1)},
        {0.5, fx(0.3125), 0, fx(0.5)},
        {0.5, fx(0.25), 0, fx(0.5)},
        {0.5, fx(0.1875), 0, 0},
        {0.5, fx(-0.3125), 0, fx(-0.5)},
        {3, fx(3.5), fx(1), fx(5)},
        {3, fx(3.25), fx(1), fx(2)},
        {3, fx(-3.25), fx(1), fx(-4)},
    };
    for (const Case& c : cases) {
        rounding_grain = fx(c.grain);
        EXPECT_EQ(rounded_value(c.b, c.o), c.want)
            << "grain " << c.grain << ", b " << c.b << ", o " << c.o;
    }
}

TEST_F(AutoroundTest, RoundingMiddlePutsBothEdgesOfAWholeWidthOnTheGrid) {
    struct Case {
        Fixed16 u, v, want;
    } cases[] = {
        {fx(1.5), fx(-1.5), fx(1.5)},     // whole widths: the east extreme itself
        {fx(1.25), fx(-0.75), fx(1.25)},  //
        {fx(1), fx(-1), fx(1)},           //
        {fx(1.25), fx(-1.25), fx(1.5)},   // 2.5 rounded up, halved
        {fx(1), fx(-0.5), fx(1.25)},      // a tie between 1.5 and 2.5
        {fx(1.25), fx(-1), fx(1.125)},    // 2.25 is nearer than 3.25
        {fx(0.5), fx(-1.25), fx(0.625)},  // 1.25 is nearer than 0.25
        {32769, -32768, 32768},           // 65537 halved
        {-32769, -32768, -32768},         // -65537 halved toward zero
    };
    for (const Case& c : cases)
        EXPECT_EQ(rounding_middle(c.u, c.v), c.want) << "u " << c.u << ", v " << c.v;
}

TEST_F(AutoroundTest, TheGrainComesFromTheInternalQuantity) {
    // One vertical tangent at x = 2.75 on the right, one at 0.3 on the left.
    struct Case {
        Fixed16 grain;
        Fixed16 want_grain;
        Fixed16 right, left;
    } cases[] = {
        {0, ONE, fx(3), 0},
        {fx(2), fx(2), fx(2), 0},
        {fx(-2), fx(2), fx(2), 0},
        {fx(0.5), fx(0.5), fx(3), fx(0.5)},
    };
    for (const Case& c : cases) {
        iq_value[IQ_GRANULARITY] = c.grain;
        std::vector<K> ks = circle(1.525, 0, 1.225, 4, false);
        build(ks, false);
        round_axis_points();
        EXPECT_EQ(rounding_grain, c.want_grain);
        std::vector<K> got = read(false);
        EXPECT_EQ(got[0].x, c.right) << "grain " << c.grain;
        EXPECT_EQ(got[2].x, c.left) << "grain " << c.grain;
        release();
    }
}

// --- the table ---

TEST_F(AutoroundTest, RecordingGrowsTheHighWaterMarkOnlyBeyondIt) {
    for (int i = 0; i < 3; ++i)
        record_rounding(i * ONE, i * ONE + 1, static_cast<NodeRef>(100 + i));
    EXPECT_EQ(rounding_count, 3);
    EXPECT_EQ(rounding_high, 3);
    EXPECT_EQ(rounding_before[2], 2 * ONE);
    EXPECT_EQ(rounding_after[2], 2 * ONE + 1);
    EXPECT_EQ(rounding_knot[2], 102);
    rounding_count = 0;
    record_rounding(0, 0, 100);
    record_rounding(0, 0, 100);
    EXPECT_EQ(rounding_high, 3);
    for (int i = 0; i < 298; ++i) record_rounding(0, 0, 100);
    EXPECT_EQ(rounding_count, 300);
    EXPECT_EQ(rounding_high, 300);
}

using AutoroundDeathTest = AutoroundTest;

TEST_F(AutoroundDeathTest, The301stRoundingPointOverflowsTheTable) {
    EXPECT_EXIT(
        {
            terminal_to_stderr();
            for (int i = 0; i < 301; ++i) record_rounding(0, 0, 100);
        },
        ::testing::ExitedWithCode(FATAL), text(S_CAP_ROUNDING_TABLE) + "=300");
}

TEST_F(AutoroundDeathTest, ASpecWithTooManyTurnsOverflowsTheTable) {
    // 302 pieces that go right and left in turn: every knot is a vertical tangent.
    std::vector<K> ks;
    for (int i = 0; i < 302; ++i) {
        Fixed16 x = i % 2 == 0 ? 0 : ONE;
        ks.push_back(
            {static_cast<uint8_t>(i % 2 == 0 ? 1 : 2), x, i * ONE, x, i * ONE, x, i * ONE});
    }
    build(ks, false);
    EXPECT_EXIT(
        {
            terminal_to_stderr();
            round_axis_points();
        },
        ::testing::ExitedWithCode(FATAL), text(S_CAP_ROUNDING_TABLE) + "=300");
    release();
}

TEST_F(AutoroundTest, MonotoneRepairUndoesPairsThatReverseOrStretch) {
    struct Case {
        const char* name;
        std::vector<double> before, after, want;
    } cases[] = {
        {"consistent", {4.4, -4.4}, {4, -4}, {4, -4}},
        {"stretched more than twice", {1.45, 1.55, 9}, {1, 2, 9}, {1.45, 1.55, 9}},
        {"reversed", {2.45, 2.55, -5}, {3, 2, -5}, {2.45, 2.55, -5}},
        {"reversed going down", {2.55, 2.45, 5}, {2, 3, 5}, {2.55, 2.45, 5}},
        // Undoing the middle pair makes the first one run backwards in the next pass.
        {"cascade", {0, 0.5, 0.6, 10}, {0.9, 1, 0, 10}, {0, 0.5, 0.6, 10}},
        // The last pair closes the cycle: its undo resets entry 0.
        {"closing pair", {4.95, 0, 5.05}, {4, 0, 6}, {4.95, 0, 5.05}},
        {"exactly twice", {0, 1, 10}, {0, 2, 10}, {0, 2, 10}},
        {"collapsed", {0.4, 0.6, 10}, {1, 1, 10}, {1, 1, 10}},
    };
    for (const Case& c : cases) {
        rounding_count = 0;
        for (size_t i = 0; i < c.before.size(); ++i)
            record_rounding(fx(c.before[i]), fx(c.after[i]), static_cast<NodeRef>(100 + i));
        keep_rounding_monotone();
        int32_t n = rounding_count;
        for (size_t i = 0; i < c.want.size(); ++i) {
            EXPECT_EQ(rounding_after[i], fx(c.want[i])) << c.name << ", entry " << i;
            EXPECT_EQ(rounding_before[i], fx(c.before[i])) << c.name << ", entry " << i;
        }
        // The copy of entry 0 behind the last one stands for it in every respect.
        EXPECT_EQ(rounding_before[n], rounding_before[0]) << c.name;
        EXPECT_EQ(rounding_after[n], rounding_after[0]) << c.name;
        EXPECT_EQ(rounding_knot[n], rounding_knot[0]) << c.name;
    }
}

// --- the axis pass ---

TEST_F(AutoroundTest, AShiftedCircleIsMovedBackOntoTheGridWhole) {
    // Radius 5 about (0.3, 0.2): the extremes 5.3 and -4.7 both move by -0.3 in x, 5.2
    // and -4.8 both by -0.2 in y, so every point and handle moves by exactly that much,
    // wherever the cycle starts.
    const Fixed16 sx = 19661, sy = 13107;
    std::vector<K> ks = circle(sx / double(ONE), sy / double(ONE), 5, 4, false);
    for (size_t start = 0; start < ks.size(); ++start) {
        build(ks, false, start);
        round_axis_points();
        std::vector<K> got = read(false);
        for (size_t i = 0; i < ks.size(); ++i) {
            EXPECT_EQ(got[i].x, ks[i].x - sx) << i;
            EXPECT_EQ(got[i].ox, ks[i].ox - sx) << i;
            EXPECT_EQ(got[i].ix, ks[i].ix - sx) << i;
            EXPECT_EQ(got[i].y, ks[i].y - sy) << i;
            EXPECT_EQ(got[i].oy, ks[i].oy - sy) << i;
            EXPECT_EQ(got[i].iy, ks[i].iy - sy) << i;
        }
        EXPECT_EQ(got[0].x, 5 * ONE);
        EXPECT_EQ(got[1].y, 5 * ONE);
        EXPECT_EQ(got[2].x, -5 * ONE);
        EXPECT_EQ(got[3].y, -5 * ONE);
        release();
    }
}

TEST_F(AutoroundTest, ThePenExtremeOnTheFacingSideIsPutOnTheGrid) {
    // First offsets: east 1.25 (code 5), west -1 (code 7), north 0.5 (code 2), south
    // -1.25 (code 1); the other codes' values must not be used.
    Fixed16 first_y[9] = {0, fx(-1.25), fx(0.5), fx(9), fx(9), fx(1.25), fx(9), fx(-1), fx(9)};
    Fixed16 last_x[9] = {0, fx(9), fx(9), fx(9), fx(9), fx(9), fx(9), fx(9), fx(9)};
    NodeRef pen = fake_pen(first_y, last_x);
    // A circle of radius 4 about (0.3, 0.2): E at 4.3, W at -3.7, N at 4.2, S at -3.8.
    std::vector<K> ks = circle(19661 / double(ONE), 13107 / double(ONE), 4, 4, false);
    struct Case {
        uint8_t mode;
        double e, w, n, s;
    } cases[] = {
        // A contour: E + 1.25 = 5.55 -> 6; W - 1 = -4.7 -> -5; N + 0.5 = 4.7 -> 5;
        // S - 1.25 = -5.05 -> -5.
        {1, 4.75, -4, 4.5, -3.75},
        // A doubled path: x offset rounding_middle(1.25, -1) = 1.125, y offset
        // rounding_middle(0.5, -1.25) = 0.625, on both sides.
        {0, 3.875, -4.125, 4.375, -3.625},
    };
    for (const Case& c : cases) {
        build(ks, false);
        current_pen = pen;
        draw_mode = c.mode;
        round_axis_points();
        std::vector<K> got = read(false);
        EXPECT_EQ(got[0].x, fx(c.e)) << "mode " << int(c.mode);
        EXPECT_EQ(got[2].x, fx(c.w)) << "mode " << int(c.mode);
        EXPECT_EQ(got[1].y, fx(c.n)) << "mode " << int(c.mode);
        EXPECT_EQ(got[3].y, fx(c.s)) << "mode " << int(c.mode);
        // Between E and W everything is stretched linearly: N's x follows.
        double alpha = (c.w - c.e) / ((ks[2].x - ks[0].x) / double(ONE));
        double n_x = c.e + alpha * ((ks[1].x - ks[0].x) / double(ONE));
        EXPECT_NEAR(got[1].x / double(ONE), n_x, 3.0 / ONE) << "mode " << int(c.mode);
        current_pen = NULL_PEN;
        release(false);
    }
    free_fake_pen(pen);
    EXPECT_EQ(words_in_low_use, low_start);
    EXPECT_EQ(words_in_high_use, high_start);
}

TEST_F(AutoroundTest, ATangentThatIsNotQuiteVerticalStaysButAnchorsItsNeighbours) {
    // The circle of radius 4 about (0.3, 0.2), its east point made a corner whose
    // handles lie d to the left of it (one of them, or both).
    std::vector<K> base = circle(19661 / double(ONE), 13107 / double(ONE), 4, 4, false);
    struct Case {
        Fixed16 d_out, d_in;
        bool rounded;
    } cases[] = {
        {654, 654, true},     //
        {655, 655, false},    //
        {655, 654, true},     // one handle close enough is enough
        {0, ONE, true},       //
        {ONE, ONE, false},    //
        {-654, -654, true},   // handles to the right: the distance counts, not its side
        {-655, -655, false},  //
    };
    for (const Case& c : cases) {
        std::vector<K> ks = base;
        ks[0].ox = ks[0].x - c.d_out;
        ks[0].ix = ks[0].x - c.d_in;
        build(ks, false);
        round_axis_points();
        std::vector<K> got = read(false);
        if (c.rounded) {
            EXPECT_EQ(got[0].x, 4 * ONE) << c.d_out << " " << c.d_in;
        } else {
            EXPECT_EQ(got[0].x, ks[0].x) << c.d_out << " " << c.d_in;
            // W goes from -3.7 to -4 while E stays at 4.3: N's x = 0.3 is stretched
            // about W, to -4 + (8.3 / 8)(0.3 + 3.7) = 0.15.
            double alpha = (ks[0].x / double(ONE) + 4) / ((ks[0].x - ks[2].x) / double(ONE));
            EXPECT_NEAR(got[1].x / double(ONE), -4 + alpha * ((ks[1].x - ks[2].x) / double(ONE)),
                        3.0 / ONE);
            EXPECT_NEAR(got[1].x / double(ONE), 0.15, 0.001);
        }
        // The y extremes are rounded in every case.
        EXPECT_EQ(got[1].y, 4 * ONE);
        EXPECT_EQ(got[3].y, -4 * ONE);
        release();
    }
}

TEST_F(AutoroundTest, ExtremesThatWouldCrossEachOtherAreLeftAlone) {
    // A sliver from x = 0.45 to x = 0.55: rounded, its sides would be a pixel apart,
    // ten times as far as they are, so neither moves; its ends still go to the grid.
    std::vector<K> ks = circle(0.5, 0.2, 1, 4, false);
    for (K& k : ks) {
        k.x = fx(0.5) + (k.x - fx(0.5)) / 20;
        k.ox = fx(0.5) + (k.ox - fx(0.5)) / 20;
        k.ix = fx(0.5) + (k.ix - fx(0.5)) / 20;
    }
    build(ks, false);
    round_axis_points();
    std::vector<K> got = read(false);
    for (size_t i = 0; i < ks.size(); ++i) {
        EXPECT_EQ(got[i].x, ks[i].x) << i;
        EXPECT_EQ(got[i].ox, ks[i].ox) << i;
        EXPECT_EQ(got[i].ix, ks[i].ix) << i;
    }
    EXPECT_EQ(got[1].y, ONE);
    EXPECT_EQ(got[3].y, -ONE);
    release();
}

TEST_F(AutoroundTest, RoundedExtremesStayWithinTheSpecLimit) {
    spec_limit = 4 * ONE - 100;
    std::vector<K> ks = circle(0, 0, 3.875, 4, false);
    build(ks, false);
    round_axis_points();
    std::vector<K> got = read(false);
    EXPECT_EQ(got[0].x, spec_limit);
    EXPECT_EQ(got[2].x, -spec_limit);
    EXPECT_EQ(got[1].y, spec_limit);
    EXPECT_EQ(got[3].y, -spec_limit);
    release();
}

TEST_F(AutoroundTest, AGrainWiderThanTheShapeCollapsesIt) {
    // The nearest grid line to every extreme is 0, so everything between them goes
    // there too; nothing overflows on the way.
    iq_value[IQ_GRANULARITY] = INFINITY_VALUE;
    std::vector<K> ks = circle(19661 / double(ONE), 13107 / double(ONE), 5, 4, false);
    build(ks, false);
    round_axis_points();
    EXPECT_EQ(rounding_grain, INFINITY_VALUE);
    for (const K& k : read(false)) {
        EXPECT_EQ(k.x, 0);
        EXPECT_EQ(k.y, 0);
        EXPECT_EQ(k.ox, 0);
        EXPECT_EQ(k.oy, 0);
        EXPECT_EQ(k.ix, 0);
        EXPECT_EQ(k.iy, 0);
    }
    release();
    // Along the diagonals such a grain would throw each point 2^14 pixels away: undone.
    std::vector<K> round = circle(0, 0, 5, 8, true);
    build(round, true);
    round_diagonal_points();
    std::vector<K> got = read(true);
    for (size_t i = 0; i < round.size(); ++i) {
        EXPECT_EQ(got[i].x, round[i].x) << i;
        EXPECT_EQ(got[i].y, round[i].y) << i;
    }
    release();
}

// --- the diagonal pass ---

// The eight-knot circle of radius 5 about the origin: E, NE, N, NW, W, SW, S, SE. Its
// diagonal points lie on x + y = +-7.0711 or x - y = +-7.0711; the grid values for the
// skewed x there are the half-integers (half the grain is added), and 7.5 is nearer.
TEST_F(AutoroundTest, DiagonalPointsMoveAcrossTheirTangentOntoTheGrid) {
    std::vector<K> ks = circle(0, 0, 5, 8, true);
    ASSERT_EQ(ks[7].x, -ks[7].y);
    std::vector<K> first;
    for (size_t start = 0; start < ks.size(); ++start) {
        build(ks, true, start);
        round_diagonal_points();
        std::vector<K> got = read(true);
        // x + y (or x - y) goes from 7.0711 to 7.5: each coordinate moves by 0.2145.
        const Fixed16 d = fx(3.75);
        std::pair<Fixed16, Fixed16> want[8] = {{5 * ONE, 0},  {d, d},   {0, 5 * ONE},  {-d, d},
                                               {-5 * ONE, 0}, {-d, -d}, {0, -5 * ONE}, {d, -d}};
        for (size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(got[i].x, want[i].first) << "knot " << i << ", start " << start;
            EXPECT_EQ(got[i].y, want[i].second) << "knot " << i << ", start " << start;
        }
        // The tangents stay diagonal: the handles move with the points.
        for (size_t i = 1; i < 8; i += 2) {
            EXPECT_NEAR(got[i].ox - got[i].x, -(got[i].oy - got[i].y) * (i == 1 || i == 5 ? 1 : -1),
                        4)
                << i;
        }
        // Where the cycle starts does not matter: the last pair sees entry 0 where it was.
        if (start == 0) first = got;
        for (size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(got[i].ox, first[i].ox) << "knot " << i << ", start " << start;
            EXPECT_EQ(got[i].oy, first[i].oy) << "knot " << i << ", start " << start;
            EXPECT_EQ(got[i].ix, first[i].ix) << "knot " << i << ", start " << start;
            EXPECT_EQ(got[i].iy, first[i].iy) << "knot " << i << ", start " << start;
        }
        release();
    }
}

TEST_F(AutoroundTest, ADiagonalCornerStaysWhereItIs) {
    std::vector<K> ks = circle(0, 0, 5, 8, true);
    // SE (knot 7) becomes a corner: both handles lie 0.2 pixel off its diagonal in the
    // skewed x, so it stays and only anchors its neighbours; NE and SW still move.
    ks[7].ox = ks[7].x + fx(0.1);
    ks[7].oy = ks[7].y + fx(0.3);
    ks[7].ix = ks[7].x - fx(0.3);
    ks[7].iy = ks[7].y - fx(0.1);
    build(ks, true);
    round_diagonal_points();
    std::vector<K> got = read(true);
    EXPECT_EQ(got[7].x, ks[7].x);
    EXPECT_EQ(got[7].y, ks[7].y);
    EXPECT_EQ(got[1].x, fx(3.75));
    EXPECT_EQ(got[1].y, fx(3.75));
    EXPECT_EQ(got[5].x, fx(-3.75));
    release();
}

TEST_F(AutoroundTest, AnOddChangeOfTheDiagonalIsSplitByTheOctant) {
    // NE one unit right of the diagonal and SE one unit below it: their skewed x are odd
    // (-463411 in code 2, 463411 negated in code 5) and both go to 7.5 (491520), a change
    // of 28109 units whose half goes to y rounded one way in code 2 and the other in
    // code 5.
    std::vector<K> ks = circle(0, 0, 5, 8, true);
    ASSERT_EQ(ks[1].x, 231705);
    ASSERT_EQ(ks[1].y, 231705);
    ks[1].x += 1;
    ks[1].ox += 1;
    ks[7].y -= 1;
    ks[7].oy -= 1;
    // Incoming handles at the knots themselves: the pair that ends at the knot must take
    // them exactly to where the knot goes.
    ks[1].ix = ks[1].x;
    ks[1].iy = ks[1].y;
    ks[7].ix = ks[7].x;
    ks[7].iy = ks[7].y;
    build(ks, true);
    round_diagonal_points();
    std::vector<K> got = read(true);
    // Code 2: y' = 231705 + (28109 - 1)/2, x = 491520 - y'.
    EXPECT_EQ(got[1].x, 245761);
    EXPECT_EQ(got[1].y, 245759);
    // Code 5: y' = x = 231705 + (28109 + 1)/2, y = x' + y' = -491520 + x.
    EXPECT_EQ(got[7].x, 245760);
    EXPECT_EQ(got[7].y, -245760);
    for (size_t i : {1, 7}) {
        EXPECT_EQ(got[i].ix, got[i].x) << i;
        EXPECT_EQ(got[i].iy, got[i].y) << i;
    }
    release();
}

TEST_F(AutoroundTest, ADiagonalPointThatWouldPassItsNeighbourStays) {
    // Radius 0.6: the diagonal at 0.8485 would go to 0.5, behind the skewed x of the
    // axis points next to it (0.6), so every diagonal rounding is undone.
    std::vector<K> ks = circle(0, 0, 0.6, 8, true);
    build(ks, true);
    round_diagonal_points();
    std::vector<K> got = read(true);
    for (size_t i = 0; i < ks.size(); ++i) {
        EXPECT_EQ(got[i].x, ks[i].x) << i;
        EXPECT_EQ(got[i].y, ks[i].y) << i;
        EXPECT_EQ(got[i].ox, ks[i].ox) << i;
        EXPECT_EQ(got[i].iy, ks[i].iy) << i;
    }
    release();
}

TEST_F(AutoroundTest, APairSeesTheFirstAfterAsThePairBeforeItReadIt) {
    // A ring of four diagonal changes, made for the arithmetic only: K0 (code 1) and K3
    // (code 5) are corners and stay; K1 (code 5, x - y = 1.2) and K2 (code 1, x - y =
    // 0.8) have diagonal tangents and would go to 1.5 and 0.5. K0 -> K1 stretches from
    // 0.2 to 0.5, more than twice: K1 is reset. K1 -> K2 then still sees K1's 1.5
    // and stretches from 0.4 to 1.0: K2 is reset in the same pass, although against
    // K1's old value it would have been fine.
    auto knot = [](uint8_t code, double x, double y, double odx, double ody) {
        return K{code, fx(x), fx(y), fx(x + odx), fx(y + ody), fx(x - ody), fx(y - odx)};
    };
    std::vector<K> ks = {knot(1, 1.0, 0, 0.3, 0.1), knot(5, 2.2, 1.0, 0.1, 0.1),
                         knot(1, 3.2, 2.4, 0.1, 0.1), knot(5, 7.0, 4.0, 0.3, 0.1)};
    build(ks, true, 3);
    round_diagonal_points();
    std::vector<K> got = read(true);
    for (size_t i = 0; i < ks.size(); ++i) {
        EXPECT_EQ(got[i].x, ks[i].x) << i;
        EXPECT_EQ(got[i].y, ks[i].y) << i;
        EXPECT_EQ(got[i].ox, ks[i].ox) << i;
        EXPECT_EQ(got[i].oy, ks[i].oy) << i;
        EXPECT_EQ(got[i].ix, ks[i].ix) << i;
        EXPECT_EQ(got[i].iy, ks[i].iy) << i;
    }
    release();
}

TEST_F(AutoroundTest, DiagonalRoundingAllowsForThePen) {
    // The last offsets' x: L(1) 0.5, L(2) 0.25, L(3) 0.125, L(4) -0.75, L(5) 0.25,
    // L(8) 0.375; the first offsets must not be used.
    Fixed16 first_y[9] = {0, fx(9), fx(9), fx(9), fx(9), fx(9), fx(9), fx(9), fx(9)};
    Fixed16 last_x[9] = {0,        fx(0.5), fx(0.25), fx(0.125), fx(-0.75),
                         fx(0.25), fx(9),   fx(9),    fx(0.375)};
    NodeRef pen = fake_pen(first_y, last_x);
    std::vector<K> ks = circle(0, 0, 5, 8, true);
    // The diagonal points that start pieces of code 2 (NE), 8 (NW) and 5 (SE); the
    // skewed x there is -7.0711 (code 2) or 7.0711 (codes 8 and 5, negated).
    struct Case {
        uint8_t mode;
        double ne, nw, se;  // |x| = |y| of the point afterwards: half the rounded value
    } cases[] = {
        // A contour: NE gets 0.25 (+ 0.5 = 0.75): -6.75; NW gets -0.375 (0.125): 6.875;
        // SE gets -0.25 (0.25): 6.75.
        {1, 3.375, 3.4375, 3.375},
        // A doubled path: codes 1 and 5 get rounding_middle(0.5, 0.75) = 0.625 (1.125):
        // SE 6.875; codes 4 and 8 its negative (-0.125): NW 7.125; codes 6 and 2
        // rounding_middle(0.25, -0.125) = 0.0625 (0.5625): NE -7.5625.
        {0, 3.78125, 3.5625, 3.4375},
    };
    for (const Case& c : cases) {
        build(ks, true);
        current_pen = pen;
        draw_mode = c.mode;
        round_diagonal_points();
        std::vector<K> got = read(true);
        EXPECT_EQ(got[1].x, fx(c.ne)) << "mode " << int(c.mode);
        EXPECT_EQ(got[1].y, fx(c.ne)) << "mode " << int(c.mode);
        EXPECT_EQ(got[3].x, fx(-c.nw)) << "mode " << int(c.mode);
        EXPECT_EQ(got[3].y, fx(c.nw)) << "mode " << int(c.mode);
        EXPECT_EQ(got[7].x, fx(c.se)) << "mode " << int(c.mode);
        EXPECT_EQ(got[7].y, fx(-c.se)) << "mode " << int(c.mode);
        current_pen = NULL_PEN;
        release(false);
    }
    free_fake_pen(pen);
    EXPECT_EQ(words_in_low_use, low_start);
    EXPECT_EQ(words_in_high_use, high_start);
}

}  // namespace
}  // namespace ql::test
