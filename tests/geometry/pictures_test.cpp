// Pictures as edge structures: building them from segments and moves, and every
// operation on them, checked pixel by pixel against a plain model of weights.
#include "geometry/pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/alloc.h"
#include "core/errors.h"
#include "core/print.h"
#include "core/strings.h"
#include "eval/internals.h"
#include "pool_ids.h"
#include "tests/support/fixture.h"
#include "tests/support/pictures.h"

namespace ql::test {
namespace {

constexpr Fixed16 ONE = 65536;

// Weights by (column, row) of the pixels whose weight is not zero.

class PictureTest : public Fixture {
   protected:
    int32_t low_start = 0, high_start = 0;
    // Whether sorted lists must ascend by whole codes; transposing may leave the edges of
    // one column in another order among themselves.
    bool strict_order = true;

    void SetUp() override {
        Fixture::SetUp();
        init_picture_nodes();
        current_weight = 1;
        iq_value[IQ_TRACE_EDGES] = 0;
        low_start = words_in_low_use;
        high_start = words_in_high_use;
    }

    static std::string text(StringId s) {
        return std::string(reinterpret_cast<const char*>(pool_chars + string_starts[s]),
                           string_length(s));
    }

    // The weights a picture stands for: in every row, the changes are summed from the
    // left over both edge lists. Also checks the structure the routines must keep.
    Weights weights_of(NodeRef h) {
        Weights out;
        std::vector<NodeRef> rows;
        for (NodeRef r = first_row(h); r != h; r = row_up(r)) {
            EXPECT_EQ(row_down(row_up(r)), r);
            rows.push_back(r);
            if (rows.size() > 20000) {
                ADD_FAILURE() << "row ring does not close";
                return out;
            }
        }
        EXPECT_EQ(row_down(first_row(h)), h);
        EXPECT_EQ(row_up(last_row(h)), h);
        if (rows.empty()) return out;
        EXPECT_EQ(static_cast<int>(rows.size()), row_hi(h) - row_lo(h) + 1);
        int n = row_lo(h) - COORD_BIAS;
        int shift = col_shift(h);
        for (NodeRef r : rows) {
            std::map<int, int> change;
            int prev = -1;
            NodeRef p = sorted_edges(r);
            for (; p != SENTINEL_REF; p = edge_next(p)) {
                int code = edge_code(p);
                if (strict_order)
                    EXPECT_GE(code, prev) << "sorted list out of order in row " << n;
                else
                    EXPECT_GE(code / 8, prev / 8) << "columns out of order in row " << n;
                prev = code;
                EXPECT_GE(code & 7, 1);
                change[code / 8 - shift] += (code & 7) - 4;
            }
            for (p = new_edges(r); p > ROW_UNCHANGED; p = edge_next(p)) {
                int code = edge_code(p);
                change[code / 8 - shift] += (code & 7) - 4;
            }
            int total = 0;
            for (auto& [m, d] : change) {
                if (d == 0) continue;
                EXPECT_GE(m + COORD_BIAS, col_lo(h)) << "edge left of col_lo in row " << n;
                EXPECT_LE(m + COORD_BIAS, col_hi(h)) << "edge right of col_hi in row " << n;
                total += d;
            }
            EXPECT_EQ(total, 0) << "row " << n << " does not return to weight 0";
            int run = 0;
            auto it = change.begin();
            while (it != change.end()) {
                int m = it->first;
                run += it->second;
                ++it;
                int next = it == change.end() ? m : it->first;
                for (int c = m; c < next; ++c)
                    if (run != 0) out[{c, n}] = run;
            }
            ++n;
        }
        return out;
    }

    // The code list of a row: sorted (true) or new edges.
    static std::vector<int> codes(NodeRef r, bool sorted) {
        std::vector<int> v;
        if (sorted)
            for (NodeRef p = sorted_edges(r); p != SENTINEL_REF; p = edge_next(p))
                v.push_back(edge_code(p));
        else
            for (NodeRef p = new_edges(r); p > ROW_UNCHANGED; p = edge_next(p))
                v.push_back(edge_code(p));
        return v;
    }

    static int code(int m, int w) { return 8 * (m + COORD_BIAS) + 4 + w; }

    void expect_store_back_to_start() {
        EXPECT_EQ(words_in_low_use, low_start);
        EXPECT_EQ(words_in_high_use, high_start);
    }
};

// A letter-like test image with weights of both signs and gaps.
const Weights SAMPLE = {{{0, 0}, 1},  {{1, 0}, 2},  {{2, 0}, 1}, {{-2, 1}, -1},
                        {{0, 2}, 3},  {{1, 2}, 1},  {{3, 2}, 5}, {{-1, 3}, 1},
                        {{0, 3}, -2}, {{2, -1}, 1}, {{2, -2}, 4}};

Weights mapped(const Weights& w, std::pair<int, int> (*f)(int, int)) {
    Weights out;
    for (auto& [at, v] : w) out[f(at.first, at.second)] += v;
    return out;
}

TEST_F(PictureTest, EmptyPictureHasNoRowsAndNoWeight) {
    NodeRef h = new_picture();
    EXPECT_EQ(first_row(h), h);
    EXPECT_EQ(last_row(h), h);
    EXPECT_EQ(row_lo(h), 8191);
    EXPECT_EQ(row_hi(h), 1);
    EXPECT_EQ(col_lo(h), 8191);
    EXPECT_EQ(col_hi(h), 1);
    EXPECT_EQ(col_shift(h), 4096);
    EXPECT_EQ(cursor_row(h), h);
    EXPECT_EQ(picture_total_weight(h), 0);
    // Merging it into another picture changes nothing.
    NodeRef g = make_picture(SAMPLE);
    current_picture = g;
    merge_into_current(h);
    EXPECT_EQ(weights_of(g), SAMPLE);
    release_picture(g);
    release_picture(h);
    expect_store_back_to_start();
}

TEST_F(PictureTest, SentinelCodeExceedsEveryEdge) {
    EXPECT_EQ(edge_code(SENTINEL_REF), 65535);
}

TEST_F(PictureTest, LineEdgesLandWhereTheSegmentCrossesRowMiddles) {
    NodeRef h = new_picture();
    current_picture = h;
    // Upward from (0,0) to (4,2): rows 0 and 1, crossing their middles at x = 1 and 3.
    add_line_edges(0, 0, 4 * ONE, 2 * ONE);
    EXPECT_EQ(row_lo(h), 4096);
    EXPECT_EQ(row_hi(h), 4097);
    EXPECT_EQ(col_lo(h), 4096);
    EXPECT_EQ(col_hi(h), 4100);
    NodeRef r0 = first_row(h), r1 = row_up(r0);
    EXPECT_EQ(r1, last_row(h));
    EXPECT_EQ(codes(r0, false), std::vector<int>({code(1, -1)}));
    EXPECT_EQ(codes(r1, false), std::vector<int>({code(3, -1)}));
    EXPECT_EQ(sorted_edges(r0), SENTINEL_REF);
    // Rows made by extending start unchanged: the edge was pushed onto that mark.
    EXPECT_EQ(edge_next(new_edges(r0)), ROW_UNCHANGED);
    EXPECT_EQ(cursor_row(h), r1);
    EXPECT_EQ(cursor_pos(h), 4097);
    // Downward back along the same line with weight 2: +2 at the same columns.
    current_weight = 2;
    add_line_edges(4 * ONE, 2 * ONE, 0, 0);
    EXPECT_EQ(codes(r0, false), std::vector<int>({code(1, 2), code(1, -1)}));
    EXPECT_EQ(codes(r1, false), std::vector<int>({code(3, 2), code(3, -1)}));
    EXPECT_EQ(cursor_row(h), r0);
    EXPECT_EQ(cursor_pos(h), 4096);
    release_picture(h);
    expect_store_back_to_start();
}

TEST_F(PictureTest, LineEdgeColumnsUseTheFlooredCrossing) {
    NodeRef h = new_picture();
    current_picture = h;
    // From (0,0) to (1,3): the middles are crossed at x = 1/6, 1/2 and 5/6; a half rounds
    // up.
    add_line_edges(0, 0, ONE, 3 * ONE);
    NodeRef r = first_row(h);
    std::vector<int> got;
    for (; r != h; r = row_up(r)) got.push_back(codes(r, false).at(0));
    EXPECT_EQ(got, std::vector<int>({code(0, -1), code(1, -1), code(1, -1)}));
    release_picture(h);
    // Starting at x = 21845/65536 the first crossing is at 32767.67/65536, just below a
    // half: the quotient-then-product estimate 10923 must be brought down to 10922.
    h = new_picture();
    current_picture = h;
    add_line_edges(21845, 0, 21845 + ONE, 3 * ONE);
    EXPECT_EQ(codes(first_row(h), false), std::vector<int>({code(0, -1)}));
    release_picture(h);
    // Downward along the same line the offset is rounded up: at row 0's middle the exact
    // x is 87381 - 54613.33 = 32767.67, and the estimate 54613 must become 54614.
    h = new_picture();
    current_picture = h;
    add_line_edges(21845 + ONE, 3 * ONE, 21845, 0);
    EXPECT_EQ(codes(first_row(h), false), std::vector<int>({code(0, 1)}));
    release_picture(h);
    expect_store_back_to_start();
}

TEST_F(PictureTest, HorizontalSegmentAddsNothing) {
    NodeRef h = new_picture();
    current_picture = h;
    // Both ends round to row 1.
    add_line_edges(0, ONE / 2 + 100, 5 * ONE, ONE + ONE / 2 - 1);
    EXPECT_EQ(first_row(h), h);
    EXPECT_EQ(col_lo(h), 8191);
    release_picture(h);
    expect_store_back_to_start();
}

TEST_F(PictureTest, PixelsBuiltFromSquaresGiveTheirWeights) {
    NodeRef h = make_picture(SAMPLE);
    EXPECT_EQ(weights_of(h), SAMPLE);
    int total = 0;
    for (auto& [at, w] : SAMPLE) total += w;
    EXPECT_EQ(picture_total_weight(h), total);
    release_picture(h);
    expect_store_back_to_start();
}

TEST_F(PictureTest, TotalWeightOfOnePixelIgnoresTheColumnShift) {
    for (int shift : {4096, 100, 8000, 4096 - 4095}) {
        NodeRef h = new_picture();
        current_picture = h;
        extend_picture(0, 1, 7, 8);
        set_col_shift(h, shift);
        NodeRef r = first_row(h);
        NodeRef a = take_word(), b = take_word();
        set_edge_code(a, 8 * (0 + shift) + 5);
        set_edge_code(b, 8 * (1 + shift) + 3);
        set_edge_next(a, b);
        set_edge_next(b, SENTINEL_REF);
        set_sorted_edges(r, a);
        EXPECT_EQ(picture_total_weight(h), 1) << shift;
        EXPECT_EQ(weights_of(h), Weights({{{0, 7}, 1}})) << shift;
        release_picture(h);
    }
    expect_store_back_to_start();
}

TEST_F(PictureTest, ExtendGrowsEveryWayAndKeepsTheCursorAtAnEnd) {
    NodeRef h = new_picture();
    current_picture = h;
    extend_picture(2, 3, 0, 1);
    EXPECT_EQ(row_lo(h), 4096);
    EXPECT_EQ(row_hi(h), 4096);
    EXPECT_EQ(cursor_pos(h), 4095);
    extend_picture(-5, 1, -3, 1);  // down only
    EXPECT_EQ(row_lo(h), 4093);
    EXPECT_EQ(row_hi(h), 4096);
    EXPECT_EQ(col_lo(h), 4091);
    EXPECT_EQ(col_hi(h), 4099);
    EXPECT_EQ(cursor_pos(h), 4092);
    extend_picture(0, 9, 0, 6);  // up only
    EXPECT_EQ(row_hi(h), 4101);
    EXPECT_EQ(col_hi(h), 4105);
    EXPECT_EQ(cursor_pos(h), 4102);
    int rows = 0;
    for (NodeRef r = first_row(h); r != h; r = row_up(r)) {
        EXPECT_EQ(sorted_edges(r), SENTINEL_REF);
        EXPECT_EQ(new_edges(r), ROW_UNCHANGED);
        ++rows;
    }
    EXPECT_EQ(rows, 9);
    // The cursor (the header, standing above the top) leads to the right rows.
    add_pixel(4, -3, 1);
    add_pixel(4, 5, 2);
    EXPECT_EQ(weights_of(h), Weights({{{4, -3}, 1}, {{4, 5}, 2}}));
    EXPECT_EQ(row_lo(h), 4093);
    EXPECT_EQ(row_hi(h), 4101);
    release_picture(h);
    expect_store_back_to_start();
}

TEST_F(PictureTest, ExtendRenormalisesDriftedColumns) {
    NodeRef h = make_picture({{{0, 0}, 1}, {{2, 1}, -2}});
    // A shift by 3000 columns to the right done the way a shift is done: col_shift down,
    // bounds up.
    set_col_shift(h, col_shift(h) - 3000);
    set_col_lo(h, col_lo(h) + 3000);
    set_col_hi(h, col_hi(h) + 3000);
    Weights shifted = {{{3000, 0}, 1}, {{3002, 1}, -2}};
    EXPECT_EQ(weights_of(h), shifted);
    // Within reach nothing moves.
    extend_picture(3000, 3002, 0, 1);
    EXPECT_EQ(col_shift(h), 1096);
    // At column -1096 the stored columns have drifted 4096 below the middle of their
    // range: the codes go back to shift 4096 first. One column less is still within
    // reach.
    extend_picture(-1095, 3002, 0, 1);
    EXPECT_EQ(col_shift(h), 1096);
    extend_picture(-1096, 3002, 0, 1);
    EXPECT_EQ(col_shift(h), 4096);
    EXPECT_EQ(weights_of(h), shifted);
    std::vector<int> row0 = codes(first_row(h), false);
    ASSERT_EQ(row0.size(), 2u);
    EXPECT_EQ(*std::max_element(row0.begin(), row0.end()), code(3001, -1));
    EXPECT_EQ(*std::min_element(row0.begin(), row0.end()), code(3000, 1));
    release_picture(h);
    expect_store_back_to_start();
}

TEST_F(PictureTest, CopyIsDeepAndKeepsBothLists) {
    NodeRef h = make_picture(SAMPLE);
    sort_row(first_row(h));  // one row with sorted edges, the others with new ones
    NodeRef g = copy_picture(h);
    EXPECT_EQ(weights_of(g), SAMPLE);
    EXPECT_EQ(cursor_row(g), g);
    EXPECT_EQ(cursor_pos(g), row_hi(g) + 1);
    EXPECT_EQ(row_lo(g), row_lo(h));
    EXPECT_EQ(col_hi(g), col_hi(h));
    for (NodeRef r = first_row(h), q = first_row(g); r != h; r = row_up(r), q = row_up(q)) {
        EXPECT_EQ(codes(q, true), codes(r, true));
        EXPECT_EQ(codes(q, false), codes(r, false));
        // The same terminator ends the copied new list.
        NodeRef a = new_edges(r), b = new_edges(q);
        while (a > ROW_UNCHANGED) a = edge_next(a), b = edge_next(b);
        EXPECT_EQ(a, b);
    }
    current_picture = h;
    negate_picture(h);
    EXPECT_EQ(weights_of(g), SAMPLE);
    release_picture(h);
    release_picture(g);
    expect_store_back_to_start();
}

TEST_F(PictureTest, NegatingReversesEveryWeightAndKeepsOrder) {
    NodeRef h = make_picture(SAMPLE);
    for (NodeRef r = first_row(h); r != h; r = row_up(r))
        if (r != last_row(h)) sort_row(r);  // the top row keeps its new list
    set_shown_time(h, 77);
    negate_picture(h);
    Weights neg;
    for (auto& [at, w] : SAMPLE) neg[at] = -w;
    EXPECT_EQ(weights_of(h), neg);
    EXPECT_EQ(shown_time(h), 0);
    negate_picture(h);
    EXPECT_EQ(weights_of(h), SAMPLE);
    release_picture(h);
    expect_store_back_to_start();
}

TEST_F(PictureTest, SortRowMergesNewEdgesInOrder) {
    NodeRef h = new_picture();
    current_picture = h;
    extend_picture(-3, 6, 0, 1);
    NodeRef r = first_row(h);
    // Sorted: 0+ 4-; new (pushed in this order): 2+, -3+, 6-, 0+, 2-.
    auto push = [&](int m, int w) {
        NodeRef e = take_word();
        set_edge_code(e, code(m, w));
        set_edge_next(e, new_edges(r));
        set_new_edges(r, e);
    };
    NodeRef a = take_word(), b = take_word();
    set_edge_code(a, code(0, 1));
    set_edge_code(b, code(4, -1));
    set_edge_next(a, b);
    set_edge_next(b, SENTINEL_REF);
    set_sorted_edges(r, a);
    push(2, 1);
    push(-3, 1);
    push(6, -1);
    push(0, 1);
    push(2, -1);
    sort_row(r);
    EXPECT_EQ(new_edges(r), 0);
    EXPECT_EQ(codes(r, true), std::vector<int>({code(-3, 1), code(0, 1), code(0, 1), code(2, -1),
                                                code(2, 1), code(4, -1), code(6, -1)}));
    // The sentinel ends it.
    NodeRef p = sorted_edges(r);
    for (int k = 0; k < 6; ++k) p = edge_next(p);
    EXPECT_EQ(edge_next(p), SENTINEL_REF);
    release_picture(h);
    expect_store_back_to_start();
}

TEST_F(PictureTest, FlipsReflectWeightsAndUndoThemselves) {
    NodeRef h = make_picture(SAMPLE);
    current_picture = h;
    sort_row(first_row(h));
    flip_rows();
    EXPECT_EQ(weights_of(h), mapped(SAMPLE, [](int c, int n) { return std::pair{c, -n - 1}; }));
    flip_rows();
    EXPECT_EQ(weights_of(h), SAMPLE);
    flip_columns();
    Weights reflected = mapped(SAMPLE, [](int c, int n) { return std::pair{-c - 1, n}; });
    EXPECT_EQ(weights_of(h), reflected);
    EXPECT_EQ(col_shift(h), 4096);
    flip_columns();
    EXPECT_EQ(weights_of(h), SAMPLE);
    // The cursor still leads to the right rows after a flip.
    flip_rows();
    add_pixel(7, -3, 1);
    Weights expected = mapped(SAMPLE, [](int c, int n) { return std::pair{c, -n - 1}; });
    expected[{7, -3}] += 1;
    EXPECT_EQ(weights_of(h), expected);
    release_picture(h);
    expect_store_back_to_start();
}

TEST_F(PictureTest, FlipColumnsWorksOnShiftedCodes) {
    NodeRef h = make_picture(SAMPLE);
    current_picture = h;
    set_col_shift(h, col_shift(h) + 50);  // everything 50 columns to the left
    set_col_lo(h, col_lo(h) - 50);
    set_col_hi(h, col_hi(h) - 50);
    Weights moved = mapped(SAMPLE, [](int c, int n) { return std::pair{c - 50, n}; });
    ASSERT_EQ(weights_of(h), moved);
    flip_columns();
    EXPECT_EQ(weights_of(h), mapped(moved, [](int c, int n) { return std::pair{-c - 1, n}; }));
    release_picture(h);
    expect_store_back_to_start();
}

TEST_F(PictureTest, ShiftingMovesEveryPixelAndTheCursorWithIt) {
    NodeRef h = make_picture(SAMPLE);
    current_picture = h;
    ASSERT_TRUE(shift_picture(5, -3));
    Weights moved = mapped(SAMPLE, [](int c, int n) { return std::pair{c + 5, n - 3}; });
    EXPECT_EQ(weights_of(h), moved);
    EXPECT_EQ(shown_time(h), 0);
    // New edges land where the shifted picture has its rows and columns.
    add_pixel(0, 0, 2);
    moved[{0, 0}] += 2;
    EXPECT_EQ(weights_of(h), moved);
    // Back again, then far to the left and back: the column shift is kept readable.
    ASSERT_TRUE(shift_picture(-5, 3));
    moved = SAMPLE;
    moved[{-5, 3}] += 2;
    EXPECT_EQ(weights_of(h), moved);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(shift_picture(-1300, 0));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(shift_picture(1300, 0));
    EXPECT_EQ(weights_of(h), moved);
    release_picture(h);
    expect_store_back_to_start();
}

TEST_F(PictureTest, ShiftingBeyondTheRangeChangesNothing) {
    NodeRef h = make_picture(SAMPLE);  // columns -2..3, rows -2..3
    current_picture = h;
    struct Case {
        int dx, dy;
        bool fits;
    } cases[] = {
        {4091, 0, true},      {4092, 0, false},   // the right bound (column 4) below 8192
        {-4093, 0, true},     {-4094, 0, false},  // the left bound (column -2) above 0
        {0, 4091, true},      {0, 4092, false},   // the top row (3) below 8191
        {0, -4093, true},     {0, -4094, false},  // the bottom row (-2) above 0
        {4096, -4096, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shift_picture(c.dx, c.dy), c.fits) << c.dx << "," << c.dy;
        if (c.fits) {
            ASSERT_TRUE(shift_picture(-c.dx, -c.dy));
        }
        EXPECT_EQ(weights_of(h), SAMPLE) << c.dx << "," << c.dy;
    }
    // An empty picture moves freely: its bounds are the empty marks.
    NodeRef e = new_picture();
    current_picture = e;
    EXPECT_TRUE(shift_picture(4095, -4095));
    current_picture = h;
    empty_picture(h);
    EXPECT_TRUE(weights_of(h).empty());
    EXPECT_EQ(first_row(h), h);
    release_picture(h);
    release_picture(e);
    expect_store_back_to_start();
}

TEST_F(PictureTest, StretchingRepeatsRowsAndColumns) {
    for (int s : {1, 2, 3}) {
        NodeRef h = make_picture(SAMPLE);
        current_picture = h;
        sort_row(last_row(h));
        stretch_columns(s);
        stretch_rows(s);
        Weights expected;
        for (auto& [at, w] : SAMPLE)
            for (int i = 0; i < s; ++i)
                for (int j = 0; j < s; ++j) expected[{s * at.first + i, s * at.second + j}] = w;
        EXPECT_EQ(weights_of(h), expected) << s;
        EXPECT_EQ(col_shift(h), 4096);
        // The bounds scale with the picture.
        EXPECT_EQ(row_lo(h), 4096 - 2 * s);
        EXPECT_EQ(row_hi(h), 4096 + 4 * s - 1);
        // New pixels still go to the right rows through the cursor.
        add_pixel(0, 0, 1);
        expected[{0, 0}] += 1;
        EXPECT_EQ(weights_of(h), expected) << s;
        release_picture(h);
    }
    expect_store_back_to_start();
}

TEST_F(PictureTest, StretchingTooFarIsAnErrorAndChangesNothing) {
    interaction_mode = SCROLLING;
    NodeRef h = make_picture({{{1000, 3}, 1}, {{-5, 2000}, 2}});
    current_picture = h;
    Weights before = weights_of(h);
    std::vector<std::pair<bool, int>> cases = {{false, 5}, {true, 3}};
    for (auto [rows, s] : cases) {
        error_count = 0;
        take_output();
        if (rows)
            stretch_rows(s);  // row 2000 would reach 6002
        else
            stretch_columns(s);  // column 1001 (the right edge) would reach 5005
        std::string o = take_output();
        EXPECT_EQ(error_count, 1);
        EXPECT_NE(o.find("! " + text(S_PICTURE_TOO_BIG)), std::string::npos) << o;
        // Without interaction the help goes to the transcript only; the lines are kept.
        StringId first_help = rows ? S_HELP_PICTURE_TOO_BIG_ROWS : S_HELP_PICTURE_TOO_BIG_COLUMNS;
        EXPECT_NE(std::find(help_texts, help_texts + 3, first_help), help_texts + 3);
        EXPECT_EQ(weights_of(h), before);
    }
    // Just inside: column 1001 times 4 is 4004.
    error_count = 0;
    stretch_columns(4);
    EXPECT_EQ(error_count, 0);
    EXPECT_EQ(col_hi(h), 4096 + 4004);
    release_picture(h);
    expect_store_back_to_start();
}

TEST_F(PictureTest, StretchingAnEmptyPictureKeepsItEmpty) {
    NodeRef h = new_picture();
    current_picture = h;
    stretch_rows(30);
    stretch_columns(30);
    EXPECT_EQ(first_row(h), h);
    EXPECT_EQ(error_count, 0);
    add_pixel(-2, 4, 1);
    EXPECT_EQ(weights_of(h), Weights({{{-2, 4}, 1}}));
    release_picture(h);
    expect_store_back_to_start();
}

TEST_F(PictureTest, TransposingThePixelOfWeightFive) {
    NodeRef h = make_picture({{{2, 5}, 5}});
    current_picture = h;
    transpose_picture();
    ASSERT_NE(first_row(h), h);
    EXPECT_EQ(first_row(h), last_row(h));
    EXPECT_EQ(row_lo(h), 4096 + 2);
    EXPECT_EQ(row_hi(h), 4096 + 2);
    EXPECT_EQ(col_shift(h), 4096);
    EXPECT_EQ(col_lo(h), 4096 + 5);
    EXPECT_EQ(col_hi(h), 4096 + 6);
    EXPECT_EQ(codes(first_row(h), true),
              std::vector<int>({code(5, 2), code(5, 3), code(6, -2), code(6, -3)}));
    EXPECT_EQ(new_edges(first_row(h)), 0);
    release_picture(h);
    expect_store_back_to_start();
}

TEST_F(PictureTest, TransposingExchangesRowsAndColumns) {
    NodeRef h = make_picture(SAMPLE);
    current_picture = h;
    sort_row(first_row(h));
    set_shown_time(h, 5);
    strict_order = false;
    transpose_picture();
    EXPECT_EQ(weights_of(h), mapped(SAMPLE, [](int c, int n) { return std::pair{n, c}; }));
    EXPECT_EQ(shown_time(h), 0);
    EXPECT_EQ(cursor_row(h), h);
    transpose_picture();
    EXPECT_EQ(weights_of(h), SAMPLE);
    // Rows added afterwards land correctly.
    add_pixel(-4, -4, 1);
    Weights expected = SAMPLE;
    expected[{-4, -4}] = 1;
    EXPECT_EQ(weights_of(h), expected);
    release_picture(h);
    expect_store_back_to_start();
}

TEST_F(PictureTest, TransposingEdgelessRowsLeavesTheEmptyPicture) {
    NodeRef h = new_picture();
    current_picture = h;
    extend_picture(-2, 5, -1, 3);
    transpose_picture();
    EXPECT_EQ(first_row(h), h);
    EXPECT_EQ(row_lo(h), 8191);
    EXPECT_EQ(col_hi(h), 1);
    // Edges that cancel leave nothing either.
    add_pixel(1, 1, 1);
    add_pixel(1, 1, -1);
    transpose_picture();
    EXPECT_EQ(first_row(h), h);
    release_picture(h);
    expect_store_back_to_start();
}

TEST_F(PictureTest, CullingKeepsOrDropsWeightRanges) {
    struct Case {
        int lo, hi, w_out, w_in;
    };
    for (Case k : {Case{1, 2, 0, 1}, Case{2, 10, 0, 3}, Case{-1, 1, 1, 0}, Case{-10, -1, 0, -2},
                   Case{5, 5, 0, 2}}) {
        NodeRef h = make_picture(SAMPLE);
        current_picture = h;
        sort_row(first_row(h));
        cull_picture(k.lo, k.hi, k.w_out, k.w_in);
        Weights expected;
        for (auto& [at, w] : SAMPLE) {
            int v = k.lo <= w && w <= k.hi ? k.w_in : k.w_out;
            if (v != 0) expected[at] = v;
        }
        EXPECT_EQ(weights_of(h), expected) << k.lo << ".." << k.hi;
        EXPECT_EQ(shown_time(h), 0);
        // The bounds are drawn in to the edges that are left.
        int lo_n = 1000, hi_n = -1000, lo_m = 1000, hi_m = -1000;
        for (auto& [at, w] : expected) {
            lo_n = std::min(lo_n, at.second);
            hi_n = std::max(hi_n, at.second);
            lo_m = std::min(lo_m, at.first);
            hi_m = std::max(hi_m, at.first + 1);
        }
        EXPECT_EQ(row_lo(h), lo_n + 4096);
        EXPECT_EQ(row_hi(h), hi_n + 4096);
        EXPECT_EQ(col_lo(h), lo_m + 4096);
        EXPECT_EQ(col_hi(h), hi_m + 4096);
        EXPECT_EQ(cursor_row(h), h);
        EXPECT_EQ(cursor_pos(h), row_hi(h) + 1);
        release_picture(h);
    }
    expect_store_back_to_start();
}

TEST_F(PictureTest, CullingEverythingAwayLeavesTheEmptyHeader) {
    NodeRef h = make_picture(SAMPLE);
    current_picture = h;
    cull_picture(100, 200, 0, 1);
    EXPECT_EQ(first_row(h), h);
    EXPECT_EQ(row_lo(h), 8191);
    EXPECT_EQ(col_lo(h), 8191);
    EXPECT_EQ(picture_total_weight(h), 0);
    release_picture(h);
    expect_store_back_to_start();
}

TEST_F(PictureTest, MergingAddsWeightsAndEmptiesTheSource) {
    Weights other = {{{-6, 0}, 2}, {{1, 0}, -2}, {{3, 2}, -5}, {{0, 9}, 1}};
    NodeRef g = make_picture(SAMPLE);
    NodeRef h = make_picture(other);
    // Different column shifts: h holds the same weights with codes 20 columns higher.
    set_col_shift(h, col_shift(h) + 20);
    for (NodeRef r = first_row(h); r != h; r = row_up(r)) {
        for (NodeRef p = new_edges(r); p > ROW_UNCHANGED; p = edge_next(p))
            set_edge_code(p, edge_code(p) + 8 * 20);
    }
    sort_row(first_row(h));
    Weights expected = SAMPLE;
    for (auto& [at, w] : other) {
        expected[at] += w;
        if (expected[at] == 0) expected.erase(at);
    }
    current_picture = g;
    // Mark g's rows as shown, to see which of them become changed.
    for (NodeRef r = first_row(g); r != g; r = row_up(r)) sort_row(r);
    for (NodeRef r = first_row(g); r != g; r = row_up(r)) set_new_edges(r, ROW_UNCHANGED);
    merge_into_current(h);
    EXPECT_EQ(weights_of(g), expected);
    EXPECT_EQ(row_hi(g), 4096 + 9);
    EXPECT_EQ(picture_total_weight(h), 0);
    EXPECT_NE(first_row(h), h);
    for (NodeRef r = first_row(h); r != h; r = row_up(r)) {
        EXPECT_EQ(sorted_edges(r), SENTINEL_REF);
        EXPECT_EQ(new_edges(r), 0);
    }
    // Row 1 got nothing from h and stays unchanged; row 0 did and does not.
    NodeRef r0 = first_row(g);
    for (int n = row_lo(g) - 4096; n < 0; ++n) r0 = row_up(r0);
    EXPECT_NE(new_edges(r0), ROW_UNCHANGED);
    EXPECT_EQ(new_edges(row_up(r0)), ROW_UNCHANGED);
    release_picture(h);
    release_picture(g);
    expect_store_back_to_start();
}

TEST_F(PictureTest, MoveEdgesFollowTheOctant) {
    // A run of octant 1 from (2, 0) to (5, 3): one edge per row, shifted by the moves.
    NodeRef h = new_picture();
    current_picture = h;
    current_octant = 1;
    move_table[0] = 0;
    move_table[1] = 2;
    move_table[2] = 1;
    add_move_edges(2, 0, 5, 3);
    std::vector<int> got;
    for (NodeRef r = first_row(h); r != h; r = row_up(r)) got.push_back(codes(r, false).at(0));
    EXPECT_EQ(got, std::vector<int>({code(2, -1), code(4, -1), code(5, -1)}));
    EXPECT_EQ(cursor_pos(h), 4096 + 2);
    release_picture(h);
    // Octant 5 swaps the axes: the run's rows are picture columns 1..3 and entry k says
    // how many picture rows, from row 0 up, have their edge in the k-th column.
    h = new_picture();
    current_picture = h;
    current_octant = 5;
    move_table[0] = 1;
    move_table[1] = 0;
    move_table[2] = 2;
    add_move_edges(0, 1, 3, 3);
    got.clear();
    for (NodeRef r = first_row(h); r != h; r = row_up(r)) got.push_back(codes(r, false).at(0));
    EXPECT_EQ(got, std::vector<int>({code(1, -1), code(3, -1), code(3, -1)}));
    EXPECT_EQ(row_lo(h), 4096);
    EXPECT_EQ(row_hi(h), 4098);
    release_picture(h);
    // Octant 4 goes down with the columns reflected: rows -1, -2, -3 get +1 at columns
    // -2, -3, -5.
    h = new_picture();
    current_picture = h;
    current_octant = 4;
    move_table[0] = 0;
    move_table[1] = 1;
    move_table[2] = 2;
    add_move_edges(2, 0, 5, 3);
    got.clear();
    for (NodeRef r = last_row(h); r != h; r = row_down(r)) got.push_back(codes(r, false).at(0));
    EXPECT_EQ(got, std::vector<int>({code(-2, 1), code(-3, 1), code(-5, 1)}));
    EXPECT_EQ(row_hi(h), 4096 - 1);
    EXPECT_EQ(row_lo(h), 4096 - 3);
    EXPECT_EQ(cursor_pos(h), 4096 - 3);
    release_picture(h);
    expect_store_back_to_start();
}

TEST_F(PictureTest, ShowPictureListsRowsFromTheTop) {
    NodeRef h = make_picture({{{0, 0}, 1}, {{1, 0}, 2}, {{3, 2}, -1}});
    current_picture = h;
    sort_row(first_row(h));
    take_output();
    show_picture(S_EMPTY, false, 10, -1);
    std::string row = text(S_PICTURE_ROW), bar = text(S_PICTURE_SORTED);
    // Row 2 has new edges only (pushed: +1 at 4, then -1 at 3, listed latest first);
    // row 1 is empty and passed over; row 0 is sorted: +1 at 0, -1 and +2 at 1, -2 at 2.
    std::string expected = text(S_PICTURE_HEAD) + text(S_EDIT_NOTICE_LINE) + "0:\n" + row +
                           "1: 13- 14+" + bar + "\n" + row + "-1:" + bar + " 10+ 11- 11++ 12--\n\n";
    EXPECT_EQ(take_output(), expected);
    release_picture(h);
    expect_store_back_to_start();
}

TEST_F(PictureTest, TracingDrawsTheOutlineCorners) {
    iq_value[IQ_TRACE_EDGES] = ONE;
    NodeRef h = new_picture();
    current_picture = h;
    take_output();
    trace_edges_begin();
    add_pixel(0, 0, 1);
    trace_edges_end();
    std::string head = text(S_EDGE_TRACE_HEAD) + text(S_EDIT_NOTICE_LINE) +
                       "0:" + text(S_EDGE_TRACE_WEIGHT) + "1)\n";
    EXPECT_EQ(take_output(), head + "(1,0)(1,1)(0,1)(0,0).\n\n");
    // A two-row column: the corner between the two edges of one column is not printed.
    current_weight = 2;
    trace_edges_begin();
    add_line_edges(3 * ONE, 0, 3 * ONE, 2 * ONE);
    trace_edges_end();
    std::string head2 = text(S_EDGE_TRACE_HEAD) + text(S_EDIT_NOTICE_LINE) +
                        "0:" + text(S_EDGE_TRACE_WEIGHT) + "2)\n";
    EXPECT_EQ(take_output(), head2 + "(3,0)(3,2).\n\n");
    trace_edges_begin();
    trace_edges_end();
    EXPECT_EQ(take_output(), head2 + text(S_EDGE_TRACE_NONE) + "\n\n");
    release_picture(h);
    expect_store_back_to_start();
}

// Random pictures through chains of operations, against the same operations done on
// the model of weights.
TEST_F(PictureTest, ChainsOfOperationsAgreeWithTheModel) {
    uint32_t seed = 12345;
    auto next = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<uint32_t>(n));
    };
    auto random_weights = [&]() {
        Weights w;
        for (int k = next(12); k > 0; --k) {
            int v = next(9) - 4;
            if (v != 0) w[{next(15) - 7, next(15) - 7}] = v;
        }
        return w;
    };
    strict_order = false;
    for (int round = 0; round < 40; ++round) {
        Weights model = random_weights();
        NodeRef h = make_picture(model);
        current_picture = h;
        for (int step = 0; step < 6; ++step) {
            int op = next(8);
            Weights out;
            switch (op) {
                case 0:
                    flip_rows();
                    out = mapped(model, [](int c, int n) { return std::pair{c, -n - 1}; });
                    break;
                case 1:
                    flip_columns();
                    out = mapped(model, [](int c, int n) { return std::pair{-c - 1, n}; });
                    break;
                case 2:
                    transpose_picture();
                    out = mapped(model, [](int c, int n) { return std::pair{n, c}; });
                    break;
                case 3:
                    negate_picture(h);
                    for (auto& [at, w] : model) out[at] = -w;
                    break;
                case 4: {
                    stretch_columns(2);
                    for (auto& [at, w] : model)
                        for (int i = 0; i < 2; ++i) out[{2 * at.first + i, at.second}] = w;
                    break;
                }
                case 5: {
                    Weights extra = random_weights();
                    NodeRef g = make_picture(extra);
                    current_picture = h;
                    merge_into_current(g);
                    release_picture(g);
                    out = model;
                    for (auto& [at, w] : extra)
                        if ((out[at] += w) == 0) out.erase(at);
                    break;
                }
                case 6:
                    cull_picture(1, 100, 0, 1);
                    for (auto& [at, w] : model)
                        if (w >= 1) out[at] = 1;
                    break;
                default: {
                    // Drawing after the other operations goes through the cursor they left.
                    int c = next(9) - 4, n = next(9) - 4;
                    add_pixel(c, n, 2);
                    out = model;
                    if ((out[{c, n}] += 2) == 0) out.erase({c, n});
                    break;
                }
            }
            model = out;
            ASSERT_EQ(weights_of(h), model) << "round " << round << " step " << step;
            EXPECT_EQ(picture_total_weight(h), [&] {
                int t = 0;
                for (auto& [at, w] : model) t += w;
                return t;
            }());
        }
        release_picture(h);
    }
    expect_store_back_to_start();
}

using PictureDeathTest = PictureTest;

TEST_F(PictureDeathTest, TransposingMoreThan5000ColumnsIsACapacityOverflow) {
    NodeRef h = make_picture({{{-2600, 0}, 1}, {{2500, 0}, 1}});
    current_picture = h;
    EXPECT_EXIT(
        {
            terminal_to_stderr();
            transpose_picture();
        },
        ::testing::ExitedWithCode(FATAL), text(S_CAP_MOVE_TABLE) + "=5000");
}

}  // namespace
}  // namespace ql::test
