// Direction times and crossing times on hand-made paths with explicit handles: the
// rules at segment starts, at corners, inside a segment and at path ends, and the order
// in which the crossing search reports the first meeting of two paths.
#include "geometry/times.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/arith.h"
#include "geometry/paths.h"
#include "tests/support/fixture.h"

namespace ql::test {
namespace {

constexpr Fixed16 ONE = 65536;

struct Pt {
    double x, y;
};

Fixed16 fx(double v) {
    return static_cast<Fixed16>(std::lround(v * 65536.0));
}

class TimesTest : public Fixture {
   protected:
    int32_t low_at_start = 0, high_at_start = 0;

    void SetUp() override {
        Fixture::SetUp();
        low_at_start = words_in_low_use;
        high_at_start = words_in_high_use;
    }

    void expect_store_back() {
        EXPECT_EQ(words_in_low_use, low_at_start);
        EXPECT_EQ(words_in_high_use, high_at_start);
    }
};

// A path from its Bezier points: point, handle, handle, point, handle, handle, point ...
// (3m + 1 points for m segments); a cyclic path leaves out the final return to the first
// point (3m points).
NodeRef bezier_path(const std::vector<Pt>& pts, bool cyclic) {
    const size_t segments = cyclic ? pts.size() / 3 : (pts.size() - 1) / 3;
    const size_t knots = cyclic ? segments : segments + 1;
    std::vector<NodeRef> k(knots);
    for (size_t i = 0; i < knots; ++i) {
        k[i] = take_node(KNOT_SIZE);
        set_in_kind(k[i], SIDE_CONTROLS);
        set_out_kind(k[i], SIDE_CONTROLS);
        const Pt& p = pts[3 * i];
        set_knot_x(k[i], fx(p.x));
        set_knot_y(k[i], fx(p.y));
        // The outer sides of an open path's ends show the point itself.
        set_knot_in_x(k[i], fx(p.x));
        set_knot_in_y(k[i], fx(p.y));
        set_knot_out_x(k[i], fx(p.x));
        set_knot_out_y(k[i], fx(p.y));
    }
    for (size_t i = 0; i < knots; ++i) set_knot_next(k[i], k[(i + 1) % knots]);
    for (size_t s = 0; s < segments; ++s) {
        NodeRef p = k[s], q = k[(s + 1) % knots];
        set_knot_out_x(p, fx(pts[3 * s + 1].x));
        set_knot_out_y(p, fx(pts[3 * s + 1].y));
        set_knot_in_x(q, fx(pts[3 * s + 2].x));
        set_knot_in_y(q, fx(pts[3 * s + 2].y));
    }
    if (!cyclic) {
        set_in_kind(k[0], SIDE_END);
        set_out_kind(k[knots - 1], SIDE_END);
    }
    return k[0];
}

// The Bezier points of straight segments through the corners (handles at a third and two
// thirds).
std::vector<Pt> polyline_points(const std::vector<Pt>& corners, bool cyclic) {
    std::vector<Pt> pts;
    const size_t n = corners.size();
    const size_t segments = cyclic ? n : n - 1;
    for (size_t s = 0; s < segments; ++s) {
        const Pt a = corners[s], b = corners[(s + 1) % n];
        pts.push_back(a);
        pts.push_back({a.x + (b.x - a.x) / 3, a.y + (b.y - a.y) / 3});
        pts.push_back({a.x + 2 * (b.x - a.x) / 3, a.y + 2 * (b.y - a.y) / 3});
    }
    if (!cyclic) pts.push_back(corners[n - 1]);
    return pts;
}

// The figure eight (sin 2u, 2 sin u), u from 0 to 2 pi, through four knots with handles
// along the exact derivative: it heads due west at its top and at its bottom and never
// due east.
std::vector<Pt> figure_eight() {
    const double pi = 3.14159265358979323846, step = pi / 2;
    std::vector<Pt> pts;
    for (int k = 0; k < 4; ++k) {
        const double u = k * step, v = u + step;
        const Pt a{std::sin(2 * u), 2 * std::sin(u)}, b{std::sin(2 * v), 2 * std::sin(v)};
        const Pt da{2 * std::cos(2 * u), 2 * std::cos(u)}, db{2 * std::cos(2 * v), 2 * std::cos(v)};
        pts.push_back(a);
        pts.push_back({a.x + da.x * step / 3, a.y + da.y * step / 3});
        pts.push_back({b.x - db.x * step / 3, b.y - db.y * step / 3});
    }
    return pts;
}

// --- direction times ---

struct DirectionCase {
    const char* name;
    std::vector<Pt> pts;  // Bezier points as for bezier_path
    bool cyclic;
    Fixed16 dx, dy;     // the direction, in raw Fixed16 units
    Fixed16 expected;   // -ONE: never
    int32_t tolerance;  // in units of 1/65536
};

const Pt sq[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

std::vector<Pt> square_points() {
    std::vector<Pt> pts;
    for (int s = 0; s < 4; ++s) {
        const Pt a = sq[s], b = sq[(s + 1) % 4];
        pts.push_back(a);
        pts.push_back({a.x + (b.x - a.x) / 4, a.y + (b.y - a.y) / 4});
        pts.push_back({a.x + 3 * (b.x - a.x) / 4, a.y + 3 * (b.y - a.y) / 4});
    }
    return pts;
}

const std::vector<Pt> east_line = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};

std::vector<DirectionCase> direction_cases() {
    const double r = std::sqrt(10.0);
    return {
        {"line heading east, east", east_line, false, ONE, 0, 0, 0},
        {"line heading east, longer east vector", east_line, false, 7 * ONE + 3, 0, 0, 0},
        {"line heading east, north", east_line, false, 0, ONE, -ONE, 0},
        {"line heading east, west", east_line, false, -ONE, 0, -ONE, 0},
        // One unit north of east is not east.
        {"line heading east, a hair north of east", east_line, false, ONE, 1, -ONE, 0},
        {"line heading west, west", {{3, 0}, {2, 0}, {1, 0}, {0, 0}}, false, -2 * ONE, 0, 0, 0},
        // A counterclockwise square: its sides start heading east, north, west, south.
        {"square, north (second side)", square_points(), true, 0, 5 * ONE, ONE, 0},
        {"square, northeast (first corner)", square_points(), true, ONE, ONE, ONE, 0},
        {"square, southwest (third corner)", square_points(), true, -3 * ONE, -3 * ONE, 3 * ONE, 0},
        // The turn from south to east happens at the first knot, reached again after the
        // whole cycle; it is tested before the search gives up.
        {"square, southeast (closing corner)", square_points(), true, ONE, -ONE, 4 * ONE, 0},
        {"figure eight, east (never)", figure_eight(), true, ONE, 0, -ONE, 0},
        {"figure eight, west (its top)", figure_eight(), true, -ONE, 0, ONE, 0},
        {"quarter arc east to north, south (never)",
         {{0, 0}, {0.55, 0}, {1, 0.45}, {1, 1}},
         false,
         0,
         -ONE,
         -ONE,
         0},
        // The y-derivative (1 - 2t)^2 touches 0 at t = 1/2, where x' = 1: exactly 0.5.
        {"double root heading east", {{0, 0}, {1, 1}, {2, 0}, {3, 1}}, false, ONE, 0, ONE / 2, 0},
        // The same touch, but with x' = -1/2 there: the path heads west, never east.
        {"double root heading west", {{0, 0}, {1, 1}, {-1, 0}, {0, 1}}, false, ONE, 0, -ONE, 0},
        // No vertical motion: heading west at first, east from the root of 6t^2 - 8t + 1.
        {"level, west then east",
         {{0, 0}, {-1, 0}, {2, 0}, {3, 0}},
         false,
         ONE,
         0,
         fx((4 - r) / 6),
         1},
        // No vertical motion, x' = -(1 - 2t)^2: at rest for an instant at t = 1/2, which
        // counts as heading east, although x' never becomes positive.
        {"level, stopping once", {{0, 0}, {-1, 0}, {0, 0}, {-1, 0}}, false, ONE, 0, ONE / 2, 0},
        // y' = 3t^2 is zero only at the start, where the path heads west; the x-derivative
        // turns positive later, but then the path also climbs: it never heads due east.
        {"level start then climbing", {{0, 0}, {-1, 0}, {2, 0}, {3, 1}}, false, ONE, 0, -ONE, 0},
        // y' = 2(1-t)^2 - 2t(1-t) + 2t^2 stays positive: no root, not even at the end,
        // where x' = 1.
        {"climbing all the way", {{0, 0}, {1, 2}, {2, 1}, {3, 3}}, false, ONE, 0, -ONE, 0},
        // y' = (1 - t)^2 vanishes only at the end, where the path heads east.
        {"ends heading east", {{0, 0}, {0, 1}, {0, 1}, {1, 1}}, false, ONE, 0, ONE, 0},
        // y' = 2 - 10t + 10t^2 has roots (5 -+ sqrt 5)/10, x' = 2t - 1: west at the first,
        // east at the second.
        {"east at the second root",
         {{0, 0}, {-1, 2}, {-1, -1}, {0, 1}},
         false,
         ONE,
         0,
         fx((5 + std::sqrt(5.0)) / 10),
         1},
        {"east at the first root",
         {{0, 0}, {1, 2}, {1, -1}, {0, 1}},
         false,
         ONE,
         0,
         fx((5 - std::sqrt(5.0)) / 10),
         1},
        // The first segment arrives heading north, the second leaves southwest: the turn
        // at the knot passes west and northwest, not east.
        {"corner turning away from east",
         {{0, 0}, {0, 0.5}, {0, 1.5}, {0, 2}, {-1, 1}, {-2, 0}, {-3, -1}},
         false,
         ONE,
         0,
         -ONE,
         0},
        {"corner turning through northwest",
         {{0, 0}, {0, 0.5}, {0, 1.5}, {0, 2}, {-1, 1}, {-2, 0}, {-3, -1}},
         false,
         -ONE,
         ONE,
         ONE,
         0},
        // A cubic whose last handle lies on its end stops there, with zero speed: the
        // test at its end (y' = 0, x' = 0) takes it as heading every way.
        {"stopping at the end",
         {{0, 0}, {0, 1}, {0, 2}, {0, 2}, {-1, 1}, {-2, 0}, {-3, -1}},
         false,
         ONE,
         0,
         ONE,
         0},
        // A segment that is a single point answers at its start.
        {"point segment",
         {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 3}, {0, 3}, {0, 3}},
         false,
         ONE,
         0,
         ONE,
         0},
        {"single knot", {{2, 5}}, false, ONE, 0, -ONE, 0},
    };
}

TEST_F(TimesTest, DirectionTimesFollowTheRules) {
    for (const DirectionCase& c : direction_cases()) {
        SCOPED_TRACE(c.name);
        NodeRef h = bezier_path(c.pts, c.cyclic);
        Fixed16 t = direction_time(c.dx, c.dy, h);
        EXPECT_LE(std::abs(t - c.expected), c.tolerance) << t << " vs " << c.expected;
        release_path(h);
    }
    EXPECT_EQ(take_output(), "");  // no error is raised, whatever the path
    expect_store_back();
}

TEST_F(TimesTest, ZeroDirectionHasTimeZeroOnAnyPath) {
    for (const DirectionCase& c : direction_cases()) {
        SCOPED_TRACE(c.name);
        NodeRef h = bezier_path(c.pts, c.cyclic);
        EXPECT_EQ(direction_time(0, 0, h), 0);
        release_path(h);
    }
    expect_store_back();
}

// The direction is only a direction: any positive multiple gives the same time, even
// one of the most negative word.
TEST_F(TimesTest, DirectionScaleDoesNotMatter) {
    NodeRef h = bezier_path({{0, 0}, {1, 2}, {1, -1}, {0, 1}}, false);
    const Fixed16 t = direction_time(ONE, -ONE / 4, h);
    EXPECT_GT(t, 0);
    EXPECT_LT(t, ONE);
    EXPECT_EQ(direction_time(4 * ONE, -ONE, h), t);
    EXPECT_EQ(direction_time(0x7FFFFFFC, -0x1FFFFFFF, h), t);
    const Fixed16 down = direction_time(1, -4, h);
    EXPECT_EQ(direction_time(-(INT32_MIN / 4), INT32_MIN, h), down);
    EXPECT_NE(down, t);
    release_path(h);
}

// A path whose handles lie far beyond the drawing range still answers sensibly.
TEST_F(TimesTest, HugeCoordinatesDoNotOverflow) {
    const double b = 30000;
    NodeRef h = bezier_path({{-b, -b}, {b, -b}, {b, b}, {-b, b}}, false);
    // It starts heading east, ends heading west, and is heading north at its middle.
    EXPECT_EQ(direction_time(ONE, 0, h), 0);
    EXPECT_EQ(direction_time(-ONE, 0, h), ONE);
    EXPECT_LE(std::abs(direction_time(0, ONE, h) - ONE / 2), 1);
    release_path(h);
}

// --- crossing times ---

struct CrossingCase {
    const char* name;
    std::vector<Pt> first, second;  // Bezier points
    bool first_cyclic, second_cyclic;
    double t, tt;       // -1: no crossing
    int32_t tolerance;  // in units of 1/65536
};

std::vector<CrossingCase> crossing_cases() {
    const std::vector<Pt> rising = {{0, 0}, {2.0 / 3, 2.0 / 3}, {4.0 / 3, 4.0 / 3}, {2, 2}};
    const std::vector<Pt> falling = {{0, 2}, {2.0 / 3, 4.0 / 3}, {4.0 / 3, 2.0 / 3}, {2, 0}};
    // Crosses the line y = 0 from x = 0 to 4 first at x = 3 (its segment 0), then at x = 1
    // (its segment 2).
    const std::vector<Pt> hook = {{3, -1}, {3, 0}, {3, 0}, {3, 1}, {2, 1},
                                  {2, 1},  {1, 1}, {1, 0}, {1, 0}, {1, -1}};
    const std::vector<Pt> base = {{0, 0}, {4.0 / 3, 0}, {8.0 / 3, 0}, {4, 0}};
    return {
        {"two diagonals", rising, falling, false, false, 0.5, 0.5, 2},
        {"diagonals the other way", falling, rising, false, false, 0.5, 0.5, 2},
        {"touching at the first knots",
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}},
         {{0, 0}, {0, 1}, {0, 2}, {0, 3}},
         false,
         false,
         0,
         0,
         0},
        {"parallel lines",
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}},
         {{0, 1}, {1, 1}, {2, 1}, {3, 1}},
         false,
         false,
         -1,
         -1,
         0},
        {"lines that would meet beyond their ends",
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}},
         {{4, -1}, {4, 0}, {4, 1}, {4, 2}},
         false,
         false,
         -1,
         -1,
         0},
        // Within the first path's first segment the second path's segment 0 is searched
        // before its segment 2, although the latter meets earlier along the first path.
        {"earliest segment of the second path", base, hook, false, false, 0.75, 0.5, 2},
        {"earliest segment of the first path", hook, base, false, false, 0.5, 0.75, 2},
        {"single knot on a line", {{1, 1}}, rising, false, false, 0, 0.5, 2},
        {"line through a single knot", rising, {{1, 1}}, false, false, 0.5, 0, 2},
        {"single knot off a line", {{1, 1.1}}, rising, false, false, -1, -1, 0},
        {"two equal single knots", {{3, 4}}, {{3, 4}}, false, false, 0, 0, 0},
        // A counterclockwise square of side 2 crossed by a vertical line through x = 1,
        // and by a horizontal line reaching only its closing side.
        {"square and vertical line",
         polyline_points({{0, 0}, {2, 0}, {2, 2}, {0, 2}}, true),
         {{1, -1}, {1, 1.0 / 3}, {1, 5.0 / 3}, {1, 3}},
         true,
         false,
         0.5,
         0.25,
         2},
        {"square and a line to its closing side",
         polyline_points({{0, 0}, {2, 0}, {2, 2}, {0, 2}}, true),
         {{-1, 1}, {-1.0 / 3, 1}, {1.0 / 3, 1}, {1, 1}},
         true,
         false,
         3.5,
         0.5,
         2},
    };
}

TEST_F(TimesTest, CrossingTimesFollowTheSearchOrder) {
    for (const CrossingCase& c : crossing_cases()) {
        SCOPED_TRACE(c.name);
        NodeRef h = bezier_path(c.first, c.first_cyclic);
        NodeRef hh = bezier_path(c.second, c.second_cyclic);
        path_crossing_times(h, hh);
        // Nothing is found before the second pass, with its wider tolerance, has run.
        if (c.t < 0) {
            EXPECT_EQ(tolerance_step, 3);
        }
        EXPECT_LE(std::abs(crossing_t - fx(c.t)), c.tolerance) << crossing_t / 65536.0;
        EXPECT_LE(std::abs(crossing_tt - fx(c.tt)), c.tolerance) << crossing_tt / 65536.0;
        release_path(h);
        release_path(hh);
    }
    EXPECT_EQ(take_output(), "");
    expect_store_back();
}

// A one-knot path is turned in place into a cubic whose four points coincide.
TEST_F(TimesTest, SingleKnotBecomesAPointCubic) {
    NodeRef h = bezier_path({{1, 1}}, false);
    set_knot_in_x(h, 111);  // the sides of an end hold nothing useful
    set_knot_out_y(h, -222);
    NodeRef hh = bezier_path({{0, 0}, {0.5, 0.5}, {1.5, 1.5}, {2, 2}}, false);
    path_crossing_times(h, hh);
    EXPECT_EQ(knot_next(h), h);
    EXPECT_EQ(out_kind(h), SIDE_CONTROLS);
    EXPECT_EQ(in_kind(h), SIDE_END);
    for (int w = 3; w < KNOT_SIZE; ++w) EXPECT_EQ(knot_field(h, w), ONE) << w;
    EXPECT_EQ(crossing_t, 0);
    EXPECT_LE(std::abs(crossing_tt - ONE / 2), 2);
    release_path(h);
    release_path(hh);
    expect_store_back();
}

// The raw search on one pair of cubics: times are reported plus 1.0, and 0 means apart.
TEST_F(TimesTest, CubicCrossingReportsTimesPlusOne) {
    NodeRef h = bezier_path({{0, 0}, {1, 1}, {2, 2}, {3, 3}}, false);
    NodeRef hh = bezier_path({{0, 1.5}, {1, 1.5}, {2, 1.5}, {3, 1.5}}, false);
    NodeRef far = bezier_path({{0, 5}, {1, 5}, {2, 5}, {3, 5}}, false);
    tolerance_step = 0;
    cubic_crossing(h, hh);
    EXPECT_LE(std::abs(crossing_t - (ONE + ONE / 2)), 2);
    EXPECT_LE(std::abs(crossing_tt - (ONE + ONE / 2)), 2);
    cubic_crossing(h, far);
    EXPECT_EQ(crossing_t, 0);
    EXPECT_EQ(crossing_tt, 0);
    // The first level's boxes do not even meet: one failed test, then the search is over.
    EXPECT_EQ(crossing_patience, CROSSING_PATIENCE - 1);
    release_path(h);
    release_path(hh);
    release_path(far);
}

// A line and an arch that crosses it twice, at equal distances from the middle: the
// search reports the crossing at the smaller time on the line.
TEST_F(TimesTest, TheEarlierOfTwoCrossingsInOneCubic) {
    // The arch: x = 0.5 + 3s, y(s) = -(1-s)^3 + 6(1-s)^2 s + 6(1-s)s^2 - s^3.
    auto arch_y = [](double s) {
        const double r = 1 - s;
        return -r * r * r + 6 * r * r * s + 6 * r * s * s - s * s * s;
    };
    double lo = 0, hi = 0.5;  // y(0) < 0 < y(1/2)
    for (int k = 0; k < 60; ++k) ((arch_y((lo + hi) / 2) < 0) ? lo : hi) = (lo + hi) / 2;
    const double s = lo, x = 0.5 + 3 * s;
    NodeRef line = bezier_path({{0, 0}, {4.0 / 3, 0}, {8.0 / 3, 0}, {4, 0}}, false);
    NodeRef arch = bezier_path({{0.5, -1}, {1.5, 2}, {2.5, 2}, {3.5, -1}}, false);
    path_crossing_times(line, arch);
    EXPECT_LE(std::abs(crossing_t - fx(x / 4)), 3) << crossing_t / 65536.0;
    EXPECT_LE(std::abs(crossing_tt - fx(s)), 3) << crossing_tt / 65536.0;
    path_crossing_times(arch, line);
    EXPECT_LE(std::abs(crossing_t - fx(s)), 3);
    EXPECT_LE(std::abs(crossing_tt - fx(x / 4)), 3);
    release_path(line);
    release_path(arch);
}

// Curves that come within a hair of each other without crossing make the boxes meet for
// many levels; the search then ends when its patience runs out and answers with the
// first pair of pieces it reached at its deepest level: near the point closest to the
// single knot, and at the start of the parallel lines (the leftmost pieces are searched
// first and meet as deep as any).
TEST_F(TimesTest, NearMissesEndByPatience) {
    struct Case {
        const char* name;
        std::vector<Pt> first, second;
        double t, tt;
    };
    const double hair = 16.0 / 65536;
    const std::vector<Case> cases = {
        {"single knot a thousandth off a line",
         {{1, 1.001}},
         {{0, 0}, {2.0 / 3, 2.0 / 3}, {4.0 / 3, 4.0 / 3}, {2, 2}},
         0,
         0.5},
        {"parallel diagonals a hair apart",
         {{0, 0}, {10.0 / 3, 10.0 / 3}, {20.0 / 3, 20.0 / 3}, {10, 10}},
         {{0, hair}, {10.0 / 3, 10.0 / 3 + hair}, {20.0 / 3, 20.0 / 3 + hair}, {10, 10 + hair}},
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NodeRef h = bezier_path(c.first, false);
        NodeRef hh = bezier_path(c.second, false);
        path_crossing_times(h, hh);
        EXPECT_EQ(crossing_patience, 0);
        EXPECT_EQ(tolerance_step, 0);  // the answer came in the first pass
        EXPECT_LE(std::abs(crossing_t - fx(c.t)), ONE / 64) << crossing_t;
        EXPECT_LE(std::abs(crossing_tt - fx(c.tt)), ONE / 64) << crossing_tt;
        release_path(h);
        release_path(hh);
    }
    expect_store_back();
}

// A curve that touches a line: y = 3(1 - 2s)^2 over x = 3s meets y = 0 only at s = 1/2.
TEST_F(TimesTest, TangentTouchIsFound) {
    NodeRef line = bezier_path({{0, 0}, {1, 0}, {2, 0}, {3, 0}}, false);
    NodeRef cup = bezier_path({{0, 3}, {1, -1}, {2, -1}, {3, 3}}, false);
    path_crossing_times(line, cup);
    // Near the touch the two curves stay within the boxes' size of each other over a
    // stretch of about the square root of it, so the times are less sharp.
    EXPECT_LE(std::abs(crossing_t - ONE / 2), ONE / 256) << crossing_t / 65536.0;
    EXPECT_LE(std::abs(crossing_tt - ONE / 2), ONE / 256) << crossing_tt / 65536.0;
    release_path(line);
    release_path(cup);
}

// Two straight lines meeting at times (3/7, 3/7), at every size up to control points
// 60000 pixels apart, far beyond the drawing range: the search must neither overflow nor
// lose the crossing.
TEST_F(TimesTest, CrossingsAtAnySize) {
    for (double s : {1.0, 10.0, 1000.0, 8000.0, 16000.0, 30000.0}) {
        SCOPED_TRACE(s);
        auto line = [](Pt a, Pt b) {
            return std::vector<Pt>{a,
                                   {a.x + (b.x - a.x) / 3, a.y + (b.y - a.y) / 3},
                                   {a.x + 2 * (b.x - a.x) / 3, a.y + 2 * (b.y - a.y) / 3},
                                   b};
        };
        NodeRef h = bezier_path(line({-s, -s}, {s, s}), false);
        NodeRef hh = bezier_path(line({-s, s / 2}, {s, -s}), false);
        path_crossing_times(h, hh);
        EXPECT_LE(std::abs(crossing_t - fx(3.0 / 7)), 3) << crossing_t;
        EXPECT_LE(std::abs(crossing_tt - fx(3.0 / 7)), 3) << crossing_tt;
        release_path(h);
        release_path(hh);
    }
    expect_store_back();
}

}  // namespace
}  // namespace ql::test
