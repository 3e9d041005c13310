// Digitising the runs of an octant spec into moves, smoothing the moves, and filling
// whole specs into pictures, checked against counts, orders and pixel grids worked out
// by hand from the contour's geometry.
#include "geometry/fill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/alloc.h"
#include "core/arith.h"
#include "core/errors.h"
#include "core/strings.h"
#include "eval/internals.h"
#include "geometry/octants.h"
#include "geometry/paths.h"
#include "geometry/pictures.h"
#include "pool_ids.h"
#include "tests/support/fixture.h"
#include "tests/support/knots.h"

namespace ql::test {
namespace {

constexpr Fixed16 ONE = 65536;
constexpr Fixed16 HALF = ONE / 2;
constexpr Fixed16 QUARTER = ONE / 4;

// Weights by (column, row) of the pixels whose weight is not zero.
using Weights = std::map<std::pair<int, int>, int>;

// A point in the plane, in Fixed16.
struct Pt {
    Fixed16 x, y;
};

// The skewed coordinates of a point in the octant of `code` (1 plus the flags): the
// code's negations, then the exchange, then x' = x - y.
Pt skewed(Pt p, uint8_t code) {
    int64_t x = p.x, y = p.y;
    uint8_t flags = static_cast<uint8_t>(code - 1);
    if (flags & NEG_X) x = -x;
    if (flags & NEG_Y) y = -y;
    if (flags & SWAP_XY) std::swap(x, y);
    return {static_cast<Fixed16>(x - y), static_cast<Fixed16>(y)};
}

class FillTest : public Fixture {
   protected:
    int32_t low_start = 0, high_start = 0;

    void SetUp() override {
        Fixture::SetUp();
        current_weight = 1;
        iq_value[IQ_TRACE_EDGES] = 0;
        iq_value[IQ_SMOOTHING] = 0;
        low_start = words_in_low_use;
        high_start = words_in_high_use;
    }

    static std::string text(StringId s) {
        return std::string(reinterpret_cast<const char*>(pool_chars + string_starts[s]),
                           string_length(s));
    }

    void expect_store_back_to_start() {
        EXPECT_EQ(words_in_low_use, low_start);
        EXPECT_EQ(words_in_high_use, high_start);
    }

    NodeRef new_picture() {
        NodeRef h = take_node(EDGE_HEADER_SIZE);
        init_picture(h);
        return h;
    }

    // The weights a picture stands for: in every row the changes of both edge lists are
    // summed from the left.
    static Weights weights_of(NodeRef h) {
        Weights out;
        int n = row_lo(h) - COORD_BIAS;
        int shift = col_shift(h);
        for (NodeRef r = first_row(h); r != h; r = row_up(r), ++n) {
            std::map<int, int> change;
            for (NodeRef p = sorted_edges(r); p != SENTINEL_REF; p = edge_next(p))
                change[edge_code(p) / 8 - shift] += (edge_code(p) & 7) - 4;
            for (NodeRef p = new_edges(r); p > ROW_UNCHANGED; p = edge_next(p))
                change[edge_code(p) / 8 - shift] += (edge_code(p) & 7) - 4;
            int run = 0;
            for (auto it = change.begin(); it != change.end();) {
                int m = it->first;
                run += it->second;
                ++it;
                int next = it == change.end() ? m : it->first;
                for (int c = m; c < next; ++c)
                    if (run != 0) out[{c, n}] = run;
            }
            EXPECT_EQ(run, 0) << "row " << n << " does not return to weight 0";
        }
        return out;
    }

    // A grid of pixels written top row first; its bottom row is row `bottom` and its first
    // column is column `left`. '.' is weight 0, a digit its weight, 'a'..'c' are -1..-3.
    static Weights grid(const std::vector<std::string>& rows, int left, int bottom) {
        Weights out;
        int n = bottom + static_cast<int>(rows.size()) - 1;
        for (const std::string& row : rows) {
            for (size_t i = 0; i < row.size(); ++i) {
                char ch = row[i];
                int w = ch >= '1' && ch <= '9'   ? ch - '0'
                        : ch >= 'a' && ch <= 'c' ? 'a' - ch - 1
                                                 : 0;
                if (w != 0) out[{left + static_cast<int>(i), n}] = w;
            }
            --n;
        }
        return out;
    }

    // --- octant specs built by hand ---
    NodeRef spec_first = NULL_REF, spec_last = NULL_REF;
    uint8_t segment = 0;

    NodeRef append_knot(Pt p) {
        NodeRef k = take_node(KNOT_SIZE);
        for (int w = 0; w < KNOT_SIZE; ++w) set_knot_field(k, w, 0);
        set_knot_x(k, p.x);
        set_knot_y(k, p.y);
        if (spec_first == NULL_REF)
            spec_first = k;
        else
            set_knot_next(spec_last, k);
        spec_last = k;
        set_knot_next(k, spec_first);
        return k;
    }

    // A run of octant `code` along the straight segments through the given points (in the
    // plane; they are skewed here), each segment a cubic with its controls at a third and
    // two thirds. One point alone makes an empty run (a knot that both starts and ends).
    void add_run(uint8_t code, const std::vector<Pt>& pts) {
        std::vector<Pt> s;
        for (Pt p : pts) s.push_back(skewed(p, code));
        NodeRef prev = NULL_REF;
        for (size_t i = 0; i < s.size(); ++i) {
            NodeRef k = append_knot(s[i]);
            if (i == 0) {
                set_in_kind(k, 0);
                set_knot_field(k, 3, code);
                set_knot_field(k, 4, AXIS_TRANSITION);
            } else {
                segment = static_cast<uint8_t>(segment % 255 + 1);
                set_in_kind(k, segment);
                int32_t dx = s[i].x - s[i - 1].x, dy = s[i].y - s[i - 1].y;
                set_knot_out_x(prev, s[i - 1].x + dx / 3);
                set_knot_out_y(prev, s[i - 1].y + dy / 3);
                set_knot_in_x(k, s[i].x - dx / 3);
                set_knot_in_y(k, s[i].y - dy / 3);
            }
            if (i + 1 == s.size()) {
                set_out_kind(k, 0);
                set_knot_field(k, 5, code);
                set_knot_field(k, 6, AXIS_TRANSITION);
            } else {
                set_out_kind(k, code);
            }
            prev = k;
        }
    }

    // Fills the spec built so far into a new picture with the given weight.
    NodeRef fill_spec(int32_t weight) {
        NodeRef h = new_picture();
        current_picture = h;
        current_weight = weight;
        NodeRef spec = spec_first;
        spec_first = spec_last = NULL_REF;
        fill_octant_spec(spec);
        return h;
    }

    // The square [0, 4] x [0, 4] counterclockwise, one run per side.
    void add_square() {
        add_run(1, {{0, 0}, {4 * ONE, 0}});
        add_run(5, {{4 * ONE, 0}, {4 * ONE, 4 * ONE}});
        add_run(2, {{4 * ONE, 4 * ONE}, {0, 4 * ONE}});
        add_run(8, {{0, 4 * ONE}, {0, 0}});
    }

    // --- digitising ---
    // Digitises one cubic from an empty first row; returns the entries made.
    static std::vector<int32_t> moves_of(Fixed16 x0, Fixed16 x1, Fixed16 x2, Fixed16 x3, Fixed16 y0,
                                         Fixed16 y1, Fixed16 y2, Fixed16 y3, int32_t xi,
                                         int32_t eta) {
        move_table[0] = 0;
        move_top = 0;
        make_discrete_moves(x0, x1, x2, x3, y0, y1, y2, y3, xi, eta);
        return std::vector<int32_t>(move_table, move_table + move_top + 1);
    }
    // The same for a straight line, its controls at a third and two thirds (the
    // differences must be multiples of 3).
    static std::vector<int32_t> line_moves(Fixed16 x0, Fixed16 y0, Fixed16 x3, Fixed16 y3,
                                           int32_t xi, int32_t eta) {
        Fixed16 dx = (x3 - x0) / 3, dy = (y3 - y0) / 3;
        return moves_of(x0, x0 + dx, x0 + 2 * dx, x3, y0, y0 + dy, y0 + 2 * dy, y3, xi, eta);
    }
};

// --- rounding the ends of a run ---

TEST_F(FillTest, RunEndsRoundByTheOctantsTieBreaks) {
    struct Case {
        uint8_t code;
        Fixed16 x, y;
        RunEnd want;
    };
    const Case cases[] = {
        // All corrections 0: (0,0) becomes (1/2, 1/2), fractions equal, so d = 1.
        {1, 0, 0, {0, 0, 1}},
        {1, QUARTER, 0, {0, 0, 1}},                // x 3/4 >= y 1/2
        {1, -QUARTER, 0, {0, 0, 0}},               // x 1/4 < y 1/2
        {1, 0, HALF, {1, 1, 1}},                   // both land on whole numbers
        {1, 7 * QUARTER, 9 * QUARTER, {4, 2, 0}},  // y 2.75, x 4.5
        {1, -3 * ONE, -ONE, {-4, -1, 1}},          // y -0.5, x -3.5
        // Code 3 lowers y by one unit and raises x by one; d needs one unit to spare.
        {3, 0, 0, {0, 0, 1}},  // y 32767, x 32768: 32768 >= 32767 + 1
        // Code 4 lowers y only: x 32767 is not >= 32767 + 1.
        {4, 0, 0, {0, 0, 0}},
        // Code 2 lowers x by one unit: x 32767 < y 32768.
        {2, 0, 0, {0, 0, 0}},
        // Code 6: y = -1 unit (row -1, fraction 65535), x = -1 + 1 = 0.
        {6, 0, -HALF, {0, -1, 0}},
        // Code 5 changes neither x nor y, but d needs one unit to spare: equal
        // fractions give 0, one unit more gives 1.
        {5, 0, 0, {0, 0, 0}},
        {5, 1, 0, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        current_octant = c.code;
        RunEnd e = round_run_end(c.x, c.y);
        SCOPED_TRACE(testing::Message()
                     << "code " << int(c.code) << " at (" << c.x << ", " << c.y << ")");
        EXPECT_EQ(e.m, c.want.m);
        EXPECT_EQ(e.n, c.want.n);
        EXPECT_EQ(e.d, c.want.d);
    }
}

// --- digitising single cubics ---

TEST_F(FillTest, LineAtFortyFiveDegreesAlternatesRowsAndColumns) {
    // From (1/4, 1/2) to (3 1/4, 3 1/2): rows begin at y = 1, 2, 3 (t = 1/6, 1/2, 5/6),
    // columns are crossed at x = 1, 2, 3 (t = 1/4, 7/12, 11/12): up, right, up, right, ...
    EXPECT_EQ(line_moves(QUARTER, HALF, 3 * ONE + QUARTER, 3 * ONE + HALF, 0, 0),
              (std::vector<int32_t>{0, 2, 2, 2}));
}

TEST_F(FillTest, LineOfSlopeOneThirdPutsThreeColumnsInARow) {
    // From (1/4, 1/2) to (9 1/4, 3 1/2): columns at t = (k - 1/4)/9, rows at t = (j - 1/2)/3.
    // One column before the first row, then 3, 3 and 2 columns after each row start.
    EXPECT_EQ(line_moves(QUARTER, HALF, 9 * ONE + QUARTER, 3 * ONE + HALF, 0, 0),
              (std::vector<int32_t>{1, 4, 4, 3}));
}

TEST_F(FillTest, ShortLinesInsideOnePixel) {
    // No grid line crossed at all.
    EXPECT_EQ(line_moves(ONE / 10 * 3, ONE / 5 * 3, ONE / 10 * 6, ONE / 5 * 4, 0, 0),
              (std::vector<int32_t>{0}));
    // Only a column: it goes to the current row.
    EXPECT_EQ(line_moves(3 * QUARTER, QUARTER, 3 * HALF, QUARTER + 3, 0, 0),
              (std::vector<int32_t>{1}));
    // One column (t = 1/3), then one row (t = 2/3): right, then up.
    EXPECT_EQ(line_moves(3 * QUARTER, HALF, 3 * HALF, 5 * QUARTER, 0, 0),
              (std::vector<int32_t>{1, 1}));
    // One row (t = 1/3), then one column (t = 2/3): up, then right.
    EXPECT_EQ(line_moves(HALF, 3 * QUARTER, 5 * QUARTER, 3 * HALF, 0, 0),
              (std::vector<int32_t>{0, 2}));
}

TEST_F(FillTest, ExactTiesFollowTheTieBreakOffsets) {
    // From (1/2, 1/2) to (3/2, 3/2) passes exactly through the lattice point (1, 1); the
    // differences are 21845, 21845, 21846 on both axes.
    auto tie = [&](int32_t xi, int32_t eta) {
        return line_moves(HALF, HALF, 3 * HALF, 3 * HALF, xi, eta);
    };
    // Equal axes stay equal through every halving, down to the exact comparison of the
    // slopes, which finds them equal: right first without an x offset, up first with one.
    EXPECT_EQ(tie(0, 0), (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(tie(1, 1), (std::vector<int32_t>{0, 2}));
    // With one offset, the halving of that axis rounds up (the offset is added before
    // halving): after the first halving its second half has differences 21846, 21846,
    // 21846 (sum 65538, one unit left to its line) against 21845 three times (sum 65535,
    // one unit left) on the other. From then on only the offset axis crosses in its
    // first half, its distance stays 1 (doubled less the offset) while the other's
    // doubles, and at the last level the offset axis has no distance left: it steps
    // first.
    EXPECT_EQ(tie(1, 0), (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(tie(0, 1), (std::vector<int32_t>{0, 2}));
}

TEST_F(FillTest, GridLinesOnTheEndsCountAtTheEndOnly) {
    // From x = 0 to x = 2 crosses the lines at 1 and 2 (not the one at 0); with the line
    // one unit to the right, 0 + 1 unit is crossed and 2 + 1 unit is not; starting three
    // units further right leaves out 0 + 1 unit and takes 2 + 1 unit.
    EXPECT_EQ(line_moves(0, HALF / 3, 2 * ONE, HALF / 3 + 3, 0, 0), (std::vector<int32_t>{2}));
    EXPECT_EQ(line_moves(0, HALF / 3, 2 * ONE, HALF / 3 + 3, 1, 0), (std::vector<int32_t>{2}));
    EXPECT_EQ(line_moves(3, HALF / 3, 2 * ONE + 3, HALF / 3 + 3, 1, 0), (std::vector<int32_t>{2}));
    EXPECT_EQ(line_moves(-1, HALF / 3, 2 * ONE - 1, HALF / 3 + 3, 1, 0), (std::vector<int32_t>{2}));
    // From one unit below 0 to 2, the lines at 0, 1 and 2 are all crossed.
    EXPECT_EQ(line_moves(-1, HALF / 3, 2 * ONE, HALF / 3 + 3, 0, 0), (std::vector<int32_t>{3}));
    // A vertical line from y = 0 to y = 3 starts three rows.
    EXPECT_EQ(line_moves(QUARTER, 0, QUARTER, 3 * ONE, 0, 0), (std::vector<int32_t>{0, 1, 1, 1}));
}

// Straight lines in many positions: every row gets one entry, and each entry holds the
// columns crossed between two row starts, as found from the exact crossing times.
TEST_F(FillTest, StraightLinesCrossColumnsInTheirExactOrder) {
    std::mt19937 rng(2024);
    int checked = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        // Every tenth line is long, up to beyond 2^28 on either axis (where the digitiser
        // works at half scale), within the coordinates a spec can have.
        bool big = trial % 10 == 0;
        auto pick = [&](int32_t lo, int32_t hi) {
            return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
        };
        const int32_t limit = 0x0FFF0000;
        int32_t dx = pick(0, big ? 0x10800000 : 40 * ONE) / 3 * 3;
        int32_t dy = pick(0, big ? 0x10800000 : 40 * ONE) / 3 * 3;
        if (trial % 7 == 0) dy = pick(0, 2 * ONE) / 3 * 3;
        int32_t x0 = big ? pick(-limit, limit - dx) : pick(-15 * ONE, 15 * ONE);
        int32_t y0 = big ? pick(-limit, limit - dy) : pick(-15 * ONE, 15 * ONE);
        int32_t xi = pick(0, 1), eta = pick(0, 1);
        // Crossing times as fractions: column k at (X - x0)/dx, row j at (Y - y0)/dy.
        auto lines = [](int64_t v0, int64_t d, int32_t c) {
            std::vector<int64_t> at;  // distances from the start
            int64_t k = (v0 - c) >> 16;
            for (int64_t line = (k + 1) * ONE + c; line <= v0 + d; line += ONE)
                at.push_back(line - v0);
            return at;
        };
        std::vector<int64_t> cols = lines(x0, dx, xi), rows = lines(y0, dy, eta);
        if (rows.size() >= MOVE_CAPACITY) continue;
        // Expected entries, unless some column and row are crossed too nearly together.
        std::vector<int32_t> want{0};
        bool near = false;
        size_t i = 0;
        for (size_t j = 0; j <= rows.size(); ++j) {
            while (i < cols.size()) {
                if (j < rows.size()) {
                    __int128 a = static_cast<__int128>(cols[i]) * dy;
                    __int128 b = static_cast<__int128>(rows[j]) * dx;
                    __int128 margin = static_cast<__int128>(64) * (dx > dy ? dx : dy);
                    if (a - b < margin && b - a < margin) near = true;
                    if (a > b) break;
                }
                ++want.back();
                ++i;
            }
            if (j < rows.size()) want.push_back(1);
        }
        if (near) continue;
        ++checked;
        ASSERT_EQ(line_moves(x0, y0, x0 + dx, y0 + dy, xi, eta), want)
            << "trial " << trial << ": (" << x0 << ", " << y0 << ") + (" << dx << ", " << dy
            << ") xi " << xi << " eta " << eta;
    }
    EXPECT_GT(checked, 2000);
}

// Curved monotone cubics: the entries add up to the number of lines crossed, one entry
// per row, and every new row starts with its diagonal step.
TEST_F(FillTest, CurvesMakeOneEntryPerRowAndOneMovePerLine) {
    std::mt19937 rng(77);
    auto pick = [&](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
    };
    for (int trial = 0; trial < 3000; ++trial) {
        // Non-decreasing control points give a monotone cubic on both axes. Small, medium
        // and long pieces; the long ones reach 2^28 and more (fewer than 5000 rows).
        auto monotone = [&](int32_t v[4], int32_t step) {
            v[0] = step > 0x01000000 ? pick(-0x0FFF0000, -0x0F000000) : pick(-step, step);
            for (int k = 1; k < 4; ++k) v[k] = v[k - 1] + pick(0, step);
        };
        int kind = trial % 5;
        int32_t x[4], y[4];
        monotone(x, kind == 0 ? 0x0AAA0000 : kind == 1 ? 0x00800000 : 10 * ONE);
        monotone(y, kind == 0 ? 0x06000000 : kind == 1 ? 0x00800000 : 10 * ONE);
        if (trial % 3 == 0) y[3] = y[2] = y[1] = y[0];
        if (trial % 4 == 1) x[3] = x[2] = x[1] = x[0];
        int32_t xi = pick(0, 1), eta = pick(0, 1);
        int64_t cols = ((int64_t{x[3]} - xi) >> 16) - ((int64_t{x[0]} - xi) >> 16);
        int64_t rows = ((int64_t{y[3]} - eta) >> 16) - ((int64_t{y[0]} - eta) >> 16);
        std::vector<int32_t> got =
            moves_of(x[0], x[1], x[2], x[3], y[0], y[1], y[2], y[3], xi, eta);
        ASSERT_EQ(static_cast<int64_t>(got.size()) - 1, rows) << "trial " << trial;
        int64_t total = 0;
        for (size_t k = 0; k < got.size(); ++k) {
            total += got[k];
            if (k > 0) {
                ASSERT_GE(got[k], 1) << "trial " << trial;
            }
        }
        ASSERT_EQ(total, cols + rows) << "trial " << trial;
    }
}

// Cutting a curve at a fixed-point time can leave a piece whose controls step back a
// little although its ends are in order. Such a piece is still digitised with every line
// counted once and every row started once.
TEST_F(FillTest, PiecesWithControlsSteppingBackStillCountEveryLine) {
    std::mt19937 rng(4242);
    auto pick = [&](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
    };
    for (int trial = 0; trial < 20000; ++trial) {
        auto bent = [&](int32_t v[4]) {
            v[0] = pick(-5 * ONE, 5 * ONE);
            v[1] = v[0] + pick(0, 2 * ONE);
            v[2] = v[1] - pick(0, ONE);
            v[3] = std::max(v[0], v[2] + pick(-ONE, 2 * ONE));
        };
        int32_t x[4], y[4];
        bent(x);
        bent(y);
        int32_t xi = pick(0, 1), eta = pick(0, 1);
        int64_t cols = ((int64_t{x[3]} - xi) >> 16) - ((int64_t{x[0]} - xi) >> 16);
        int64_t rows = ((int64_t{y[3]} - eta) >> 16) - ((int64_t{y[0]} - eta) >> 16);
        std::vector<int32_t> got =
            moves_of(x[0], x[1], x[2], x[3], y[0], y[1], y[2], y[3], xi, eta);
        ASSERT_EQ(static_cast<int64_t>(got.size()) - 1, rows) << "trial " << trial;
        int64_t total = 0;
        for (size_t k = 0; k < got.size(); ++k) {
            total += got[k];
            if (k > 0) {
                ASSERT_GE(got[k], 1) << "trial " << trial;
            }
        }
        ASSERT_EQ(total, cols + rows) << "trial " << trial;
    }
}

// --- smoothing ---

TEST_F(FillTest, SmoothingMovesOneUnitAcrossAJag) {
    auto smooth = [](std::vector<int32_t> v, int32_t b, int32_t t) {
        for (size_t k = 0; k < v.size(); ++k) move_table[k] = v[k];
        smooth_discrete_moves(b, t);
        return std::vector<int32_t>(move_table, move_table + v.size());
    };
    // A peak: row 2 gives a unit to row 1. Row 3 still compares itself with the peak as
    // it was (3), so it takes a unit back from row 2.
    EXPECT_EQ(smooth({1, 1, 3, 1, 1}, 0, 4), (std::vector<int32_t>{1, 2, 1, 2, 1}));
    // A dip, the same the other way round.
    EXPECT_EQ(smooth({3, 3, 1, 3, 3}, 0, 4), (std::vector<int32_t>{3, 2, 3, 2, 3}));
    // A steady climb is left alone: the jag is not higher than the next row, and the next
    // jump follows a rise.
    EXPECT_EQ(smooth({0, 0, 2, 5, 5}, 0, 4), (std::vector<int32_t>{0, 0, 2, 5, 5}));
    // Steps of one are never changed.
    EXPECT_EQ(smooth({1, 2, 1, 2, 1, 2}, 0, 5), (std::vector<int32_t>{1, 2, 1, 2, 1, 2}));
    // Fewer than four entries: nothing.
    EXPECT_EQ(smooth({0, 5, 0}, 0, 2), (std::vector<int32_t>{0, 5, 0}));
    // Only entries b + 1 .. t - 1 may change; the last entry is only looked at.
    // (From entry 0 on, the dip at entry 2 would have been changed as well.)
    EXPECT_EQ(smooth({0, 3, 0, 1, 1, 3, 1, 1, 9}, 3, 7),
              (std::vector<int32_t>{0, 3, 0, 1, 2, 1, 2, 1, 9}));
    EXPECT_EQ(smooth({1, 1, 1, 1, 4}, 0, 4), (std::vector<int32_t>{1, 1, 1, 1, 4}));
}

TEST_F(FillTest, SmoothingKeepsTheTotal) {
    std::mt19937 rng(5);
    for (int trial = 0; trial < 500; ++trial) {
        int32_t t = std::uniform_int_distribution<int32_t>(0, 40)(rng);
        int64_t before = 0;
        std::vector<int32_t> v;
        for (int32_t k = 0; k <= t; ++k) {
            move_table[k] = std::uniform_int_distribution<int32_t>(0, 6)(rng);
            v.push_back(move_table[k]);
            before += move_table[k];
        }
        smooth_discrete_moves(0, t);
        int64_t after = 0;
        for (int32_t k = 0; k <= t; ++k) {
            after += move_table[k];
            // No entry changes by more than one unit for each neighbour step.
            EXPECT_LE(std::abs(move_table[k] - v[k]), 2);
        }
        EXPECT_EQ(after, before) << "trial " << trial;
        EXPECT_EQ(move_table[t], v[t]);
        EXPECT_EQ(move_table[0], v[0]);
    }
}

// --- filling specs built by hand ---

TEST_F(FillTest, SquareFillsItsSixteenPixels) {
    add_square();
    NodeRef h = fill_spec(1);
    EXPECT_EQ(weights_of(h), grid({"1111", "1111", "1111", "1111"}, 0, 0));
    release_picture(h);
    expect_store_back_to_start();
}

TEST_F(FillTest, ClockwiseSquareFillsNegativeWeights) {
    add_run(5, {{0, 0}, {0, 4 * ONE}});
    add_run(1, {{0, 4 * ONE}, {4 * ONE, 4 * ONE}});
    add_run(8, {{4 * ONE, 4 * ONE}, {4 * ONE, 0}});
    add_run(2, {{4 * ONE, 0}, {0, 0}});
    NodeRef h = fill_spec(2);
    EXPECT_EQ(weights_of(h), grid({"bbbb", "bbbb", "bbbb", "bbbb"}, 0, 0));
    release_picture(h);
    expect_store_back_to_start();
}

TEST_F(FillTest, TriangleMatchesPixelCentres) {
    // (0,0) -> (6,3) -> (0,6): a pixel is inside when its centre is above y = x/2 and
    // below y = 6 - x/2 (no centre lies on either line). The octants between the first
    // two sides are passed through as empty runs.
    add_run(1, {{0, 0}, {6 * ONE, 3 * ONE}});
    add_run(5, {{6 * ONE, 3 * ONE}});
    add_run(6, {{6 * ONE, 3 * ONE}});
    add_run(2, {{6 * ONE, 3 * ONE}, {0, 6 * ONE}});
    add_run(4, {{0, 6 * ONE}});
    add_run(8, {{0, 6 * ONE}, {0, 0}});
    NodeRef h = fill_spec(3);
    EXPECT_EQ(weights_of(h),
              grid({"3.....", "333...", "33333.", "33333.", "333...", "3....."}, 0, 0));
    EXPECT_EQ(picture_total_weight(h), 3 * 18);
    release_picture(h);
    expect_store_back_to_start();
}

TEST_F(FillTest, ShiftedShapeLandsOnTheSameCentres) {
    // The triangle shifted by (-3 1/4, -2 1/2) keeps no centre on its sides; the pixel
    // (c, n) is inside when (c + 3.75, n + 3) is inside the original contour.
    const Fixed16 sx = -3 * ONE - QUARTER, sy = -2 * ONE - HALF;
    auto at = [&](Fixed16 x, Fixed16 y) { return Pt{x + sx, y + sy}; };
    add_run(1, {at(0, 0), at(6 * ONE, 3 * ONE)});
    add_run(2, {at(6 * ONE, 3 * ONE), at(0, 6 * ONE)});
    add_run(8, {at(0, 6 * ONE), at(0, 0)});
    NodeRef h = fill_spec(1);
    Weights want;
    for (int n = -6; n < 8; ++n)
        for (int c = -6; c < 8; ++c) {
            double x = c + 0.5 + 3.25, y = n + 0.5 + 2.5;
            if (x > 0 && y > x / 2 && y < 6 - x / 2) want[{c, n}] = 1;
        }
    EXPECT_EQ(weights_of(h), want);
    release_picture(h);
    expect_store_back_to_start();
}

TEST_F(FillTest, SmoothingEvensOutAStep) {
    // (0,0) -> (2,2) -> (4,2) -> (6,4) -> (0,4): in the first octant's skewed coordinates
    // the lower side climbs two rows straight, moves two columns, climbs two rows. Its
    // moves are 1, 1, 3, 1, then 1 - 1 for the end: right edges at 1, 2, 5, 6.
    auto build = [&] {
        add_run(1, {{0, 0}, {2 * ONE, 2 * ONE}, {4 * ONE, 2 * ONE}, {6 * ONE, 4 * ONE}});
        add_run(2, {{6 * ONE, 4 * ONE}, {0, 4 * ONE}});
        add_run(8, {{0, 4 * ONE}, {0, 0}});
    };
    build();
    NodeRef h = fill_spec(1);
    EXPECT_EQ(weights_of(h), grid({"111111", "11111.", "11....", "1....."}, 0, 0));
    release_picture(h);
    // Smoothing gives a unit of row 2 to row 1: right edges at 1, 3, 5, 6.
    iq_value[IQ_SMOOTHING] = ONE;
    build();
    h = fill_spec(1);
    EXPECT_EQ(weights_of(h), grid({"111111", "11111.", "111...", "1....."}, 0, 0));
    release_picture(h);
    expect_store_back_to_start();
}

TEST_F(FillTest, TallRunFillsOnePixelPerRow) {
    // A slanted band one pixel wide over 4999 rows: between x = y + 1/4 and x = y + 5/4,
    // so row n has exactly the pixel at column n + 1.
    const Fixed16 q = QUARTER;
    Pt a{-2500 * ONE + q, -2500 * ONE}, b{-2499 * ONE + q, -2500 * ONE};
    Pt c{2500 * ONE + q, 2499 * ONE}, d{2499 * ONE + q, 2499 * ONE};
    add_run(1, {a, b, c});
    add_run(2, {c, d});
    add_run(4, {d, a});
    NodeRef h = fill_spec(1);
    Weights want;
    for (int n = -2500; n < 2499; ++n) want[{n + 1, n}] = 1;
    EXPECT_EQ(weights_of(h), want);
    release_picture(h);
    expect_store_back_to_start();
}

TEST_F(FillTest, TracingShowsTheCornersOfTheFilledOutline) {
    iq_value[IQ_TRACE_EDGES] = ONE;
    add_square();
    take_output();
    NodeRef h = fill_spec(1);
    std::string head = text(S_EDGE_TRACE_HEAD) + text(S_EDIT_NOTICE_LINE) +
                       "0:" + text(S_EDGE_TRACE_WEIGHT) + "1)\n";
    // The right side is added going up, then the left side going down.
    EXPECT_EQ(take_output(), head + "(4,0)(4,4)(0,4)(0,0).\n\n");
    release_picture(h);
    expect_store_back_to_start();
}

// --- from a path to pixels ---

// A cyclic path through the given points: straight sides (curls of 1 on both sides of
// every knot) or a smooth curve (free sides), tensions 1.
NodeRef cyclic_path(const std::vector<Pt>& pts, bool straight) {
    return test::ring_of_knots(pts, straight ? SIDE_CURL : SIDE_FREE);
}

// The weights that sampling the pixel centres inside gives, for an inside test on the
// centre (x, y) of pixel (c, n) in [lo, hi) x [lo, hi).
template <typename Inside>
Weights sampled(int lo, int hi, int weight, Inside inside) {
    Weights out;
    for (int n = lo; n < hi; ++n)
        for (int c = lo; c < hi; ++c)
            if (inside(c + 0.5, n + 0.5)) out[{c, n}] = weight;
    return out;
}

class FillPathTest : public FillTest {
   protected:
    // Controls chosen, cut into octants, filled into a new picture.
    NodeRef fill_path(NodeRef path, int32_t weight) {
        choose_controls(path);
        reverse_turns = false;
        NodeRef spec = make_octant_spec(path, 0, 0);
        NodeRef h = new_picture();
        current_picture = h;
        current_weight = weight;
        fill_octant_spec(spec);
        return h;
    }
};

TEST_F(FillPathTest, SquarePathFillsTheHundredPixelsInside) {
    // (0,0), (10,0), (10,10), (0,10) counterclockwise: no centre lies on a side.
    NodeRef h = fill_path(
        cyclic_path({{0, 0}, {10 * ONE, 0}, {10 * ONE, 10 * ONE}, {0, 10 * ONE}}, true), 1);
    EXPECT_EQ(turning_count, 1);
    Weights want =
        sampled(-2, 12, 1, [](double x, double y) { return x > 0 && x < 10 && y > 0 && y < 10; });
    EXPECT_EQ(want.size(), 100u);
    EXPECT_EQ(weights_of(h), want);
    release_picture(h);
    // Clockwise, shifted by (-3, 2), weight 2: the same pixels moved, with weight -2.
    h = fill_path(
        cyclic_path(
            {{-3 * ONE, 2 * ONE}, {-3 * ONE, 12 * ONE}, {7 * ONE, 12 * ONE}, {7 * ONE, 2 * ONE}},
            true),
        2);
    EXPECT_EQ(turning_count, -1);
    EXPECT_EQ(weights_of(h), sampled(-5, 15, -2, [](double x, double y) {
                  return x > -3 && x < 7 && y > 2 && y < 12;
              }));
    release_picture(h);
    expect_store_back_to_start();
}

TEST_F(FillPathTest, CirclePathFillsThePixelsWhoseCentresAreInside) {
    // A smooth cycle through the four points at distance 5 from the origin. A centre's
    // squared distance is a whole number plus 1/2, so no centre is within 1/20 pixel of
    // the circle, far more than the curve strays from it.
    NodeRef h = fill_path(
        cyclic_path({{5 * ONE, 0}, {0, 5 * ONE}, {-5 * ONE, 0}, {0, -5 * ONE}}, false), 1);
    EXPECT_EQ(turning_count, 1);
    Weights want = sampled(-7, 7, 1, [](double x, double y) { return x * x + y * y < 25; });
    EXPECT_EQ(want.size(), 80u);
    EXPECT_EQ(weights_of(h), want);
    release_picture(h);
    // Centred on (20, -10) with eight knots and weight 3.
    std::vector<Pt> pts;
    const double r = 5;
    for (int k = 0; k < 8; ++k) {
        double a = k * 3.14159265358979 / 4;
        pts.push_back({static_cast<Fixed16>(std::lround((20 + r * std::cos(a)) * ONE)),
                       static_cast<Fixed16>(std::lround((-10 + r * std::sin(a)) * ONE))});
    }
    h = fill_path(cyclic_path(pts, false), 3);
    Weights shifted;
    for (auto& [at, w] : want) shifted[{at.first + 20, at.second - 10}] = 3 * w;
    EXPECT_EQ(weights_of(h), shifted);
    release_picture(h);
    expect_store_back_to_start();
}

using FillDeathTest = FillTest;

TEST_F(FillDeathTest, RunOf5000RowsOverflowsTheMoveTable) {
    const Fixed16 q = QUARTER;
    Pt a{-2500 * ONE + q, -2500 * ONE}, b{-2499 * ONE + q, -2500 * ONE};
    Pt c{2501 * ONE + q, 2500 * ONE}, d{2500 * ONE + q, 2500 * ONE};
    add_run(1, {a, b, c});
    add_run(2, {c, d});
    add_run(4, {d, a});
    EXPECT_EXIT(
        {
            terminal_to_stderr();
            fill_spec(1);
        },
        ::testing::ExitedWithCode(FATAL), text(S_CAP_MOVE_TABLE) + "=5000");
}

TEST_F(FillDeathTest, ACubicGoingBackIsAnInternalFault) {
    EXPECT_EXIT(
        {
            terminal_to_stderr();
            moves_of(ONE, ONE, 0, 0, 0, 0, ONE, ONE, 0, 0);
        },
        ::testing::ExitedWithCode(FATAL), text(S_WHERE_DIGITISING));
    EXPECT_EXIT(
        {
            terminal_to_stderr();
            moves_of(0, 0, ONE, ONE, ONE, ONE, 0, 0, 0, 0);
        },
        ::testing::ExitedWithCode(FATAL), text(S_WHERE_DIGITISING));
}

}  // namespace
}  // namespace ql::test
