// Choosing control points, and the small path utilities.
#include "geometry/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "core/alloc.h"
#include "core/arith.h"
#include "eval/internals.h"
#include "pool_ids.h"
#include "tests/support/fixture.h"
#include "tests/support/knots.h"

namespace ql::test {
namespace {

constexpr Fixed16 ONE = 65536;

class PathTest : public Fixture {
   protected:
    // A path through the given points with every inner side free; the two ends of an
    // open path get curls of 1, a cycle stays free everywhere.
    NodeRef make_path(const std::vector<std::pair<Fixed16, Fixed16>>& pts, bool cyclic) {
        NodeRef first = test::ring_of_knots(pts, SIDE_FREE);
        NodeRef last = first;
        while (knot_next(last) != first) last = knot_next(last);
        if (!cyclic) {
            set_in_kind(first, SIDE_END);
            set_out_kind(first, SIDE_CURL);
            set_knot_out_x(first, ONE);
            set_out_kind(last, SIDE_END);
            set_in_kind(last, SIDE_CURL);
            set_knot_in_x(last, ONE);
        }
        return first;
    }

    void expect_all_explicit(NodeRef h) {
        NodeRef p = h;
        do {
            EXPECT_TRUE(in_kind(p) == SIDE_CONTROLS || in_kind(p) == SIDE_END);
            EXPECT_TRUE(out_kind(p) == SIDE_CONTROLS || out_kind(p) == SIDE_END);
            p = knot_next(p);
        } while (p != h);
    }
};

TEST_F(PathTest, StraightLineUsesThePlusOneThirdRule) {
    // Chord 3.0: (3.0 + 1) div 3 is exactly 1.0.
    NodeRef p = make_path({{0, 0}, {3 * ONE, 0}}, false);
    choose_controls(p);
    NodeRef q = knot_next(p);
    EXPECT_EQ(out_kind(p), SIDE_CONTROLS);
    EXPECT_EQ(in_kind(q), SIDE_CONTROLS);
    EXPECT_EQ(knot_out_x(p), ONE);
    EXPECT_EQ(knot_out_y(p), 0);
    EXPECT_EQ(knot_in_x(q), 2 * ONE);
    EXPECT_EQ(knot_in_y(q), 0);
    // A negative chord rounds the other way: (-10 - 1) div 3 = -3.
    NodeRef r = make_path({{10, 0}, {0, 10}}, false);
    choose_controls(r);
    EXPECT_EQ(knot_out_x(r), 10 - 3);
    EXPECT_EQ(knot_out_y(r), 0 + 3);
    EXPECT_EQ(knot_in_x(knot_next(r)), 0 + 3);
    EXPECT_EQ(knot_in_y(knot_next(r)), 10 - 3);
}

TEST_F(PathTest, StraightLineWithTensionTwo) {
    NodeRef p = make_path({{0, 0}, {6 * ONE, 0}}, false);
    set_knot_out_y(p, 2 * ONE);
    choose_controls(p);
    // f = 1/(3*2) as a Frac28; 6.0 times it is 1.0 after rounding.
    EXPECT_EQ(knot_out_x(p), ONE);
    EXPECT_EQ(knot_in_x(knot_next(p)), 4 * ONE);
}

TEST_F(PathTest, CoincidentKnotsGetAZeroLengthSegmentAndCurls) {
    NodeRef p = make_path({{0, 0}, {ONE, ONE}, {ONE, ONE}, {2 * ONE, 0}}, false);
    NodeRef a = knot_next(p), b = knot_next(a);
    choose_controls(p);
    expect_all_explicit(p);
    EXPECT_EQ(knot_out_x(a), ONE);
    EXPECT_EQ(knot_out_y(a), ONE);
    EXPECT_EQ(knot_in_x(b), ONE);
    EXPECT_EQ(knot_in_y(b), ONE);
    // Each half is now a straight line from its end curl to the curl at the double knot.
    EXPECT_EQ(knot_out_x(p), (ONE + 1) / 3);
    EXPECT_EQ(knot_in_x(a), ONE - (ONE + 1) / 3);
}

TEST_F(PathTest, UnbrokenCycleIsSymmetric) {
    // Through the four points of a diamond: every side is free, so the first knot is an
    // artificial breakpoint; by symmetry each control point sits at the same distance
    // along the tangent, which is perpendicular to the radius.
    NodeRef p = make_path({{ONE, 0}, {0, ONE}, {-ONE, 0}, {0, -ONE}}, true);
    choose_controls(p);
    expect_all_explicit(p);
    NodeRef k = p;
    std::vector<int32_t> arms;
    do {
        EXPECT_NE(in_kind(k), SIDE_CYCLE_START);
        int32_t ox = knot_out_x(k) - knot_x(k), oy = knot_out_y(k) - knot_y(k);
        int32_t ix = knot_x(k) - knot_in_x(k), iy = knot_y(k) - knot_in_y(k);
        // The outgoing and incoming arms are collinear (a smooth knot).
        EXPECT_LE(std::abs(static_cast<int64_t>(ox) * iy - static_cast<int64_t>(oy) * ix),
                  int64_t{4} * ONE);
        arms.push_back(std::abs(ox) + std::abs(oy));
        k = knot_next(k);
    } while (k != p);
    // The arm of a quarter circle of radius 1 is about 0.5523; all agree to a few units.
    for (int32_t a : arms) {
        EXPECT_NEAR(a, arms[0], 4);
        EXPECT_NEAR(a, 36195, 200);
    }
}

TEST_F(PathTest, TwoDirectionsGiveOneThirdArms) {
    NodeRef p = make_path({{0, 0}, {ONE, 0}}, false);
    NodeRef q = knot_next(p);
    set_out_kind(p, SIDE_DIRECTION);
    set_knot_out_x(p, 0);
    set_in_kind(q, SIDE_DIRECTION);
    set_knot_in_x(q, 0);
    choose_controls(p);
    // Both angles 0: the velocity is 1/3, so the arms are a third of the chord.
    EXPECT_NEAR(knot_out_x(p), ONE / 3, 2);
    EXPECT_EQ(knot_out_y(p), 0);
    EXPECT_NEAR(knot_in_x(q), ONE - ONE / 3, 2);
    EXPECT_EQ(knot_in_y(q), 0);
}

TEST_F(PathTest, DirectionsAreReducedIntoHalfTurn) {
    // An outgoing direction of 350 degrees is -10 degrees from the chord, not +350.
    NodeRef p = make_path({{0, 0}, {ONE, 0}, {2 * ONE, 0}}, false);
    set_out_kind(p, SIDE_DIRECTION);
    set_knot_out_x(p, 350 * (1 << 20));
    choose_controls(p);
    EXPECT_GT(knot_out_x(p), 0);
    EXPECT_LT(knot_out_y(p), 0);  // heading slightly downwards
    // Taken as +350 degrees the curve would loop wildly; as -10 it hugs the line.
    NodeRef mid = knot_next(p);
    EXPECT_LT(std::abs(knot_out_y(mid)), ONE / 4);
    EXPECT_LT(std::abs(knot_in_y(mid)), ONE / 4);
}

TEST_F(PathTest, EndCurlFactorNeverExceedsFour) {
    for (Fixed16 gamma : {0, ONE, 100 * ONE, 4000 * ONE})
        for (Fixed16 ta : {ONE * 3 / 4, ONE, 4 * ONE})
            for (Fixed16 tb : {ONE * 3 / 4, ONE, 4 * ONE}) {
                Frac28 f = end_curl_factor(gamma, ta, tb);
                EXPECT_LE(f, FRAC_FOUR);
                EXPECT_GE(f, 0);
            }
    // With tensions 1 it agrees with the shortcut (2g + 1)/(g + 2), here g = 1: 1.
    EXPECT_NEAR(end_curl_factor(ONE, ONE, ONE), FRAC_ONE, 64);
}

TEST_F(PathTest, AtLeastTensionKeepsControlsInsideTheTriangle) {
    // Leaving (0,0) at 10 degrees and arriving at (1,0) at -40 degrees: the incoming arm
    // at (1,0) may reach only to the tangent line y = x tan 10 of the other end. Tension
    // 3/4 would carry it past that line; as an at-least tension it stops there.
    auto arc = [&](Fixed16 tension) {
        NodeRef p = make_path({{0, 0}, {ONE, 0}}, false);
        NodeRef q = knot_next(p);
        set_out_kind(p, SIDE_DIRECTION);
        set_knot_out_x(p, 10 << 20);
        set_in_kind(q, SIDE_DIRECTION);
        set_knot_in_x(q, -(40 << 20));
        set_knot_out_y(p, tension);
        set_knot_in_y(q, tension);
        choose_controls(p);
        return knot_next(p);
    };
    // Signed distance of q's incoming control point above the line through the origin
    // at 10 degrees (sin 10 = 0.173648, cos 10 = 0.984808), in units of 2^-16.
    auto above_tangent = [](NodeRef q) {
        return (static_cast<int64_t>(knot_in_y(q)) * 984808 -
                static_cast<int64_t>(knot_in_x(q)) * 173648) /
               1000000;
    };
    NodeRef floor = arc(-(ONE * 3 / 4));
    EXPECT_LE(above_tangent(floor), 8);
    EXPECT_GE(above_tangent(floor), -64);  // the arm does reach almost to the line
    NodeRef plain = arc(ONE * 3 / 4);
    EXPECT_GT(above_tangent(plain), 1000);
}

TEST_F(PathTest, LongRunsAndTheCapacity) {
    std::vector<std::pair<Fixed16, Fixed16>> pts;
    for (int i = 0; i < 300; ++i) pts.push_back({i * ONE, (i % 2) * ONE});
    NodeRef p = make_path(pts, false);  // 299 segments
    choose_controls(p);
    expect_all_explicit(p);
    std::vector<std::pair<Fixed16, Fixed16>> ring;
    for (int i = 0; i < 298; ++i) ring.push_back({i * ONE, (i % 3) * ONE});
    NodeRef c = make_path(ring, true);  // an unbroken cycle of 298 knots
    choose_controls(c);
    expect_all_explicit(c);
}

using PathDeathTest = PathTest;

TEST_F(PathDeathTest, ThreeHundredSegmentsOverflow) {
    interaction_mode = SCROLLING;
    auto zigzag = [&](int knots, int rows, bool cyclic) {
        std::vector<std::pair<Fixed16, Fixed16>> pts;
        for (int i = 0; i < knots; ++i) pts.push_back({i * ONE, (i % rows) * ONE});
        return make_path(pts, cyclic);
    };
    EXPECT_EXIT(
        {
            terminal_to_stderr();
            choose_controls(zigzag(301, 2, false));
        },
        ::testing::ExitedWithCode(FATAL), "path size=300\\]");
    EXPECT_EXIT(
        {
            terminal_to_stderr();
            choose_controls(zigzag(299, 3, true));
        },
        ::testing::ExitedWithCode(FATAL), "path size=300\\]");
}

TEST_F(PathTest, CloneReverseAndRelease) {
    int32_t low = words_in_low_use;
    NodeRef p = make_path({{0, 0}, {ONE, 0}, {ONE, ONE}}, false);
    choose_controls(p);
    NodeRef c = clone_path(p);
    NodeRef r = reversed_path(p);
    // The reverse starts at the copy of the first knot and runs backwards.
    EXPECT_EQ(knot_x(r), 0);
    EXPECT_EQ(knot_x(knot_next(r)), ONE);
    EXPECT_EQ(knot_y(knot_next(r)), ONE);
    EXPECT_EQ(in_kind(r), out_kind(p));
    EXPECT_EQ(out_kind(r), in_kind(p));
    NodeRef last = knot_next(knot_next(p));
    NodeRef rl = knot_next(r);  // the copy of the last knot
    EXPECT_EQ(knot_in_x(rl), knot_out_x(last));
    EXPECT_EQ(knot_out_x(rl), knot_in_x(last));
    EXPECT_EQ(reversed_tail, last);
    // The clone keeps every word.
    NodeRef a = p, b = c;
    do {
        for (int w = 1; w < KNOT_SIZE; ++w) EXPECT_EQ(knot_field(a, w), knot_field(b, w));
        EXPECT_EQ(in_kind(a), in_kind(b));
        a = knot_next(a);
        b = knot_next(b);
    } while (a != p);
    EXPECT_EQ(b, c);
    release_path(p);
    release_path(c);
    release_path(r);
    EXPECT_EQ(words_in_low_use, low);
}

TEST_F(PathTest, ShowPathTrace) {
    iq_value[IQ_TRACE_ONLINE] = ONE;
    output_target = TO_TERMINAL;
    line_no = 7;
    NodeRef p = make_path({{0, 0}, {3 * ONE, 0}}, false);
    set_knot_out_y(p, -2 * ONE);
    show_path(p, S_PATH_BEFORE_CHOICES, true);
    EXPECT_EQ(take_output(),
              "Path at line 7, before its handles are chosen:\n"
              "(0,0){bend 1} taut minimum 2 and_also 1\n"
              " join {bend 1}(3,0)\n\n");
    choose_controls(p);
    show_path(p, S_PATH_AFTER_CHOICES, true);
    std::string shown = take_output();
    EXPECT_NE(shown.find("(0,0) handles ("), std::string::npos) << shown;
    EXPECT_NE(shown.find("\n join (3,0)\n"), std::string::npos) << shown;
}

}  // namespace
}  // namespace ql::test
