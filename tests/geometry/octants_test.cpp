// Cutting closed paths into octant specs: the crossing finder, the coordinate changes,
// the cubic splitter, the spec builder with its turn counting, and the displays.
#include "geometry/octants.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <climits>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/arith.h"
#include "eval/internals.h"
#include "frontend/input.h"
#include "pool_ids.h"
#include "tests/support/fixture.h"
#include "tests/support/knots.h"

namespace ql::test {
namespace {

constexpr Fixed16 ONE = 65536;
constexpr Frac28 F_ONE = 1 << 28;
constexpr double PI = std::numbers::pi;

using Pt = std::pair<int32_t, int32_t>;

// What check_spec finds in a spec.
struct SpecShape {
    std::vector<uint8_t> run_codes;  // in order from current_spec
    int knots = 0;
    int turns = 0;              // counted from the boundaries: +1 from octant 8 to 1, -1 back
    std::vector<int> segments;  // in_kind - 1 of every knot that ends a cubic
};

class OctantTest : public Fixture {
   protected:
    int32_t low_at_start = 0, high_at_start = 0;

    void SetUp() override {
        Fixture::SetUp();
        interaction_mode = SCROLLING;
        reverse_turns = false;
        low_at_start = words_in_low_use;
        high_at_start = words_in_high_use;
    }

    // A cycle of knots with explicit handles: each entry is the knot's point, its
    // outgoing handle and the incoming handle of the next knot.
    NodeRef cycle(const std::vector<std::array<int32_t, 6>>& ks) {
        std::vector<NodeRef> k;
        for (size_t i = 0; i < ks.size(); ++i) k.push_back(take_node(KNOT_SIZE));
        for (size_t i = 0; i < ks.size(); ++i) {
            NodeRef p = k[i], q = k[(i + 1) % ks.size()];
            set_knot_next(p, q);
            set_in_kind(p, SIDE_CONTROLS);
            set_out_kind(p, SIDE_CONTROLS);
            set_knot_x(p, ks[i][0]);
            set_knot_y(p, ks[i][1]);
            set_knot_out_x(p, ks[i][2]);
            set_knot_out_y(p, ks[i][3]);
            set_knot_in_x(q, ks[i][4]);
            set_knot_in_y(q, ks[i][5]);
        }
        return k[0];
    }

    // A polygon: straight sides with handles at the thirds (exact when the coordinates
    // are multiples of 3).
    NodeRef polygon(const std::vector<Pt>& pts) {
        std::vector<std::array<int32_t, 6>> ks;
        for (size_t i = 0; i < pts.size(); ++i) {
            auto [x0, y0] = pts[i];
            auto [x1, y1] = pts[(i + 1) % pts.size()];
            ks.push_back({x0, y0, x0 + (x1 - x0) / 3, y0 + (y1 - y0) / 3, x0 + 2 * (x1 - x0) / 3,
                          y0 + 2 * (y1 - y0) / 3});
        }
        return cycle(ks);
    }

    // A smooth cycle through the points, its handles chosen.
    NodeRef smooth_cycle(const std::vector<Pt>& pts) {
        NodeRef first = test::ring_of_knots(pts, SIDE_FREE);
        choose_controls(first);
        return first;
    }

    static double bezier(double a, double b, double c, double d, double t) {
        double s = 1 - t;
        return s * s * s * a + 3 * s * s * t * b + 3 * s * t * t * c + t * t * t * d;
    }

    // Walks the spec from current_spec and checks everything a spec promises: runs
    // start and end with matching codes and transitions, the places of a boundary's
    // two knots agree, neighbouring runs are neighbouring octants, and inside a run
    // both skewed coordinates never decrease (at the knots exactly, along the cubics
    // up to rounding).
    SpecShape check_spec() {
        SpecShape shape;
        NodeRef h = current_spec;
        EXPECT_EQ(in_kind(h), 0);
        NodeRef p = h;
        int guard = 0;
        for (;;) {
            uint8_t code = run_start_code(p);
            EXPECT_GE(code, 1);
            EXPECT_LE(code, 8);
            if (code < 1 || code > 8) return shape;
            shape.run_codes.push_back(code);
            while (out_kind(p) != 0) {
                EXPECT_EQ(out_kind(p), code);
                NodeRef q = knot_next(p);
                EXPECT_NE(in_kind(q), 0);
                shape.segments.push_back(in_kind(q) - 1);
                EXPECT_GE(knot_x(q), knot_x(p));
                EXPECT_GE(knot_y(q), knot_y(p));
                for (int k = 1; k <= 32; ++k) {
                    double t0 = (k - 1) / 32.0, t1 = k / 32.0;
                    for (int w = 0; w < 2; ++w) {
                        double a = knot_field(p, 1 + w), b = knot_field(p, 5 + w);
                        double c = knot_field(q, 3 + w), d = knot_field(q, 1 + w);
                        EXPECT_GE(bezier(a, b, c, d, t1) - bezier(a, b, c, d, t0), -4.0)
                            << "coordinate " << w << " decreases in a run of code " << int(code);
                    }
                }
                p = q;
                ++shape.knots;
                if (++guard > 2000) {
                    ADD_FAILURE() << "runaway spec";
                    return shape;
                }
            }
            // p ends the run; the next knot starts another at the same place.
            EXPECT_EQ(run_end_code(p), code);
            NodeRef s = knot_next(p);
            EXPECT_EQ(in_kind(s), 0);
            uint8_t next_code = run_start_code(s);
            unskew_point(knot_x(p), knot_y(p), code);
            int32_t ex = skew_x, ey = skew_y;
            unskew_point(knot_x(s), knot_y(s), next_code);
            EXPECT_EQ(ex, skew_x);
            EXPECT_EQ(ey, skew_y);
            int o1 = octant_rank_of[code], o2 = octant_rank_of[next_code];
            EXPECT_EQ(run_end_transition(p), run_start_transition(s));
            if (o1 == 8 && o2 == 1) {
                ++shape.turns;
                EXPECT_EQ(run_end_transition(p), AXIS_TRANSITION);
            } else if (o1 == 1 && o2 == 8) {
                --shape.turns;
                EXPECT_EQ(run_end_transition(p), AXIS_TRANSITION);
            } else {
                EXPECT_EQ(std::abs(o1 - o2), 1) << "from octant " << o1 << " to " << o2;
                // Octants 1|2, 3|4 ... meet at a diagonal, 2|3, 4|5 ... at an axis.
                int hi = std::max(o1, o2);
                EXPECT_EQ(run_end_transition(p),
                          hi % 2 == 0 ? DIAGONAL_TRANSITION : AXIS_TRANSITION);
            }
            ++shape.knots;
            p = s;
            if (p == h) break;
            if (++guard > 2000) {
                ADD_FAILURE() << "runaway spec";
                return shape;
            }
        }
        EXPECT_EQ(shape.turns, turning_count);
        return shape;
    }

    // The runs must go round the compass one octant at a time in one sense.
    static std::vector<int> ranks(const SpecShape& s) {
        std::vector<int> r;
        for (uint8_t c : s.run_codes) r.push_back(octant_rank_of[c]);
        return r;
    }

    void release_and_check_store() {
        release_path(current_spec);
        EXPECT_EQ(words_in_low_use, low_at_start);
        EXPECT_EQ(words_in_high_use, high_at_start);
    }

    // The printer breaks lines at 79 columns; the expected texts are written unbroken.
    static std::string unbroken(const std::string& s) {
        std::string r;
        int col = 0;
        for (char c : s) {
            if (c == '\n') {
                if (col == static_cast<int>(MAX_LINE)) {
                    col = 0;
                    continue;
                }
                col = 0;
            } else {
                ++col;
            }
            r += c;
        }
        return r;
    }
};

// --- first_crossing ---

TEST_F(OctantTest, FirstCrossingSpecialCases) {
    struct Case {
        int32_t a, b, c;
        Frac28 expected;
    } cases[] = {
        {-1, 5, 5, 0},            // negative from the start
        {-(1 << 27), -5, -5, 0},  // still negative
        {5, 3, 2, F_ONE + 1},     // positive throughout
        {0, 7, 9, F_ONE + 1},     // zero only at the start
        {0, 0, 0, F_ONE + 1},     // zero throughout
        {0, 0, 5, F_ONE + 1},     // zero, then positive
        {5, 3, 0, F_ONE},         // reaches zero exactly at the end
        {0, 5, 0, F_ONE},         // zero at both ends, positive between
        {1 << 27, 0, 0, F_ONE},   // a(1-t)^2 touches zero at the end only
        {0, -3, 5, 0},            // zero, then negative at once
        {0, 0, -5, 0},            // zero, then negative
        {0, -1, -5, 0},           // zero, then negative
    };
    for (const Case& k : cases)
        EXPECT_EQ(first_crossing(k.a, k.b, k.c), k.expected)
            << "(" << k.a << ", " << k.b << ", " << k.c << ")";
}

TEST_F(OctantTest, FirstCrossingFindsTheRoot) {
    // Quadratics in Bernstein form with a known first root where they turn negative;
    // the bisection is exact to the last bit or two.
    constexpr int32_t U = 1 << 24;
    struct Case {
        int32_t a, b, c;
        double root;
    } cases[] = {
        {1 << 27, 0, -(1 << 27), 0.5},                   // 1 - 2t
        {1 << 27, 1 << 27, -(1 << 27), std::sqrt(0.5)},  // 1 - 2t^2
        {3 * U, -5 * U, 3 * U, 0.25},                    // (t - 1/4)(t - 3/4)
        {1 << 27, -(1 << 26), -(1 << 27), 0.0},          // placeholder, replaced below
        {(1 << 28) - 1, (1 << 28) - 1, -1, 0.0},         // placeholder, replaced below
    };
    // B(t) = a(1-t)^2 + 2b(1-t)t + ct^2 = (a - 2b + c)t^2 + 2(b - a)t + a.
    auto root_of = [](double a, double b, double c) {
        double qa = a - 2 * b + c, qb = 2 * (b - a), qc = a;
        if (qa == 0) return -qc / qb;
        double disc = std::sqrt(qb * qb - 4 * qa * qc);
        double r1 = (-qb - disc) / (2 * qa), r2 = (-qb + disc) / (2 * qa);
        double lo = std::min(r1, r2), hi = std::max(r1, r2);
        return lo >= 0 ? lo : hi;
    };
    cases[3].root = root_of(cases[3].a, cases[3].b, cases[3].c);
    cases[4].root = root_of(cases[4].a, cases[4].b, cases[4].c);
    for (const Case& k : cases) {
        EXPECT_NEAR(root_of(k.a, k.b, k.c), k.root, 1e-12);
        double expected = k.root * F_ONE;
        Frac28 t = first_crossing(k.a, k.b, k.c);
        EXPECT_LT(t, F_ONE);
        EXPECT_NEAR(t, expected, 2.0) << "(" << k.a << ", " << k.b << ", " << k.c << ")";
    }
}

// --- skewed coordinates ---

TEST_F(OctantTest, SkewAndUnskewFollowTheTable) {
    struct Row {
        uint8_t code;
        int32_t sx, sy;  // skew of (x, y) = (7, -3)
    } rows[] = {
        {1, 7 - -3, -3}, {5, -3 - 7, 7},  {6, 7 + -3, -7}, {2, -7 - -3, -3},
        {4, -3 - 7, 3},  {8, 7 - -3, -7}, {7, -7 - -3, 7}, {3, 7 + -3, 3},
    };
    for (const Row& r : rows) {
        skew_point(7, -3, r.code);
        EXPECT_EQ(skew_x, r.sx) << int(r.code);
        EXPECT_EQ(skew_y, r.sy) << int(r.code);
        unskew_point(skew_x, skew_y, r.code);
        EXPECT_EQ(skew_x, 7) << int(r.code);
        EXPECT_EQ(skew_y, -3) << int(r.code);
        unskew_point(11, 19, r.code);
        skew_point(skew_x, skew_y, r.code);
        EXPECT_EQ(skew_x, 11) << int(r.code);
        EXPECT_EQ(skew_y, 19) << int(r.code);
    }
}

TEST_F(OctantTest, OctantTablesAgreeWithTheSkew) {
    // A direction in the middle of the k-th octant counterclockwise from east lands in
    // the first octant's cone (both skewed components positive) under its code.
    for (int k = 1; k <= 8; ++k) {
        uint8_t code = octant_code_of[k];
        EXPECT_EQ(octant_rank_of[code], k);
        double angle = (22.5 + 45.0 * (k - 1)) * PI / 180.0;
        auto x = static_cast<int32_t>(std::lround(1000 * std::cos(angle)));
        auto y = static_cast<int32_t>(std::lround(1000 * std::sin(angle)));
        skew_point(x, y, code);
        EXPECT_GT(skew_x, 0) << k;
        EXPECT_GT(skew_y, 0) << k;
    }
    // The correction tables: corr_z = corr_xy - corr_x.
    for (int c = 1; c <= 8; ++c) EXPECT_EQ(corr_z[c], corr_xy[c] - corr_x[c]) << c;
}

// --- splitting, dropping, boundaries ---

TEST_F(OctantTest, SplitCubicAtHalfGivesTheBezierMidpoint) {
    // (0,0) (4,8) (12,8) (16,0): the midpoint is (p + 3c1 + 3c2 + q)/8 = (8,6); the new
    // handles are the de Casteljau points.
    NodeRef p =
        cycle({{0, 0, 4 * ONE, 8 * ONE, 12 * ONE, 8 * ONE}, {99 * ONE, 99 * ONE, 0, 0, 0, 0}});
    NodeRef q = knot_next(p);
    set_in_kind(q, 42);
    set_out_kind(p, 5);
    split_cubic_at(p, F_ONE / 2, 16 * ONE, 0);  // the target stands for q's point
    NodeRef r = knot_next(p);
    EXPECT_NE(r, q);
    EXPECT_EQ(knot_next(r), q);
    EXPECT_EQ(in_kind(r), 42);
    EXPECT_EQ(out_kind(r), 5);
    EXPECT_EQ(knot_x(r), 8 * ONE);
    EXPECT_EQ(knot_y(r), 6 * ONE);
    EXPECT_EQ(knot_out_x(p), 2 * ONE);
    EXPECT_EQ(knot_out_y(p), 4 * ONE);
    EXPECT_EQ(knot_in_x(r), 5 * ONE);
    EXPECT_EQ(knot_in_y(r), 6 * ONE);
    EXPECT_EQ(knot_out_x(r), 11 * ONE);
    EXPECT_EQ(knot_out_y(r), 6 * ONE);
    EXPECT_EQ(knot_in_x(q), 14 * ONE);
    EXPECT_EQ(knot_in_y(q), 4 * ONE);
    EXPECT_EQ(knot_x(q), 99 * ONE);  // q's own point is not touched
    current_spec = p;
    release_and_check_store();
}

TEST_F(OctantTest, InsertBoundaryAndDropCubic) {
    NodeRef p = cycle({{0, 0, 1, 2, 3, 4}, {10, 20, 5, 6, 7, 8}});
    NodeRef q = knot_next(p);
    set_out_kind(p, 1);
    set_out_kind(q, 5);
    set_in_kind(q, 9);
    insert_octant_boundary(p, 1);
    NodeRef r = knot_next(p);
    EXPECT_EQ(knot_next(r), q);
    EXPECT_EQ(out_kind(r), 0);
    EXPECT_EQ(in_kind(r), 9);
    EXPECT_EQ(in_kind(q), 0);
    EXPECT_EQ(run_end_code(r), 1);
    EXPECT_EQ(run_start_code(q), 5);
    EXPECT_EQ(knot_in_x(r), 3);
    EXPECT_EQ(knot_in_y(r), 4);
    // q's point (10,20) in octant code 5 is (x, y) = (20, 30); in code 1 that is (-10, 30).
    EXPECT_EQ(knot_x(r), -10);
    EXPECT_EQ(knot_y(r), 30);

    // Dropping the cubic p -> r: p takes r's place and point.
    drop_cubic(p);
    EXPECT_EQ(knot_next(p), q);
    EXPECT_EQ(out_kind(p), 0);
    EXPECT_EQ(knot_x(p), -10);
    EXPECT_EQ(knot_y(p), 30);
    current_spec = p;
    release_and_check_store();
}

// --- whole specs ---

TEST_F(OctantTest, UnitSquareCounterclockwise) {
    NodeRef h = polygon({{0, 0}, {ONE, 0}, {ONE, ONE}, {0, ONE}});
    EXPECT_EQ(make_octant_spec(h, 0, 0), current_spec);
    EXPECT_EQ(turning_count, 1);
    SpecShape s = check_spec();
    // East side, north side, west side, south side, with the empty runs of the corners.
    EXPECT_EQ(ranks(s), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(s.segments, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(error_count, 0);
    release_and_check_store();
}

TEST_F(OctantTest, UnitSquareClockwise) {
    NodeRef h = polygon({{0, 0}, {0, ONE}, {ONE, ONE}, {ONE, 0}});
    make_octant_spec(h, 0, 0);
    EXPECT_EQ(turning_count, -1);
    SpecShape s = check_spec();
    EXPECT_EQ(s.run_codes.size(), 8u);
    EXPECT_EQ(s.turns, -1);
    release_and_check_store();
}

TEST_F(OctantTest, SmoothCycleThroughFourPointsHasEightRuns) {
    for (bool backwards : {false, true}) {
        std::vector<Pt> pts = {{10 * ONE, 0}, {0, 10 * ONE}, {-10 * ONE, 0}, {0, -10 * ONE}};
        if (backwards) std::swap(pts[1], pts[3]);
        NodeRef h = smooth_cycle(pts);
        make_octant_spec(h, 0, 0);
        EXPECT_EQ(turning_count, backwards ? -1 : 1);
        SpecShape s = check_spec();
        std::vector<int> r = ranks(s);
        ASSERT_EQ(r.size(), 8u);
        for (size_t i = 0; i < r.size(); ++i) {
            int step = (r[(i + 1) % 8] - r[i] + 8) % 8;
            EXPECT_EQ(step, backwards ? 7 : 1);
        }
        // No run is empty: every octant holds a piece of the circle.
        EXPECT_GE(s.segments.size(), 8u);
        release_and_check_store();
    }
}

TEST_F(OctantTest, StraightBackIsDecidedByReverseTurns) {
    // Out along a line at about 27 degrees and straight back: octants 1 and 5, four
    // apart, with a turn of exactly 180 degrees at both ends.
    for (bool rev : {false, true}) {
        reverse_turns = rev;
        NodeRef h = polygon({{0, 0}, {6 * ONE, 3 * ONE}});
        make_octant_spec(h, 0, 0);
        EXPECT_EQ(turning_count, rev ? -1 : 1);
        SpecShape s = check_spec();
        EXPECT_EQ(s.run_codes.size(), 8u);  // both turns sweep half the compass
        release_and_check_store();
    }
}

TEST_F(OctantTest, NearlyStraightBackUsesTheOneDegreeRule) {
    // Up from (0,0) to (0,30), back down to (dx,0) and home: at the top the path turns
    // by 180 degrees less atan(|dx|/30), clockwise for dx > 0 and counterclockwise for
    // dx < 0. Beyond one degree the angle decides (the triangle's own sense, whatever
    // reverse_turns says); within one degree reverse_turns decides, and a turn against
    // the triangle's sense there leaves no net turn.
    struct Case {
        double degrees;
        int side;  // the sign of dx
        bool rev;
        int turns;
    } cases[] = {{2.0, 1, false, -1}, {2.0, 1, true, -1}, {0.5, 1, false, 0},  {0.5, 1, true, -1},
                 {2.0, -1, false, 1}, {2.0, -1, true, 1}, {0.5, -1, false, 1}, {0.5, -1, true, 0}};
    for (const Case& k : cases) {
        reverse_turns = k.rev;
        auto dx = static_cast<int32_t>(
            std::lround(30.0 * std::tan(k.degrees * PI / 180.0) * ONE / 3) * 3 * k.side);
        NodeRef h = polygon({{0, 0}, {0, 30 * ONE}, {dx, 0}});
        make_octant_spec(h, 0, 0);
        EXPECT_EQ(turning_count, k.turns) << k.degrees << " degrees, " << k.side << ", " << k.rev;
        check_spec();
        release_and_check_store();
    }
}

TEST_F(OctantTest, ACubicThatTurnsBackTwiceIsCutTwice) {
    // From (0,0) by handles (9,3) and (-6,6) to (3,9): x grows, shrinks, grows again
    // (derivative coefficients 9, -15, 9); the straight way back closes the loop.
    NodeRef h = cycle({{0, 0, 9 * ONE, 3 * ONE, -6 * ONE, 6 * ONE},
                       {3 * ONE, 9 * ONE, 2 * ONE, 6 * ONE, ONE, 3 * ONE}});
    make_octant_spec(h, 0, 0);
    SpecShape s = check_spec();
    // Segment 0 is cut at both turns of x (and where its direction crosses the
    // diagonals), so it has more than three pieces.
    int pieces = 0;
    for (int v : s.segments) pieces += v == 0;
    EXPECT_GE(pieces, 3);
    release_and_check_store();
}

TEST_F(OctantTest, FigureEightHasNoNetTurn) {
    NodeRef h = smooth_cycle({{0, 0},
                              {3 * ONE, 2 * ONE},
                              {6 * ONE, 0},
                              {3 * ONE, -2 * ONE},
                              {0, 0},
                              {-3 * ONE, 2 * ONE},
                              {-6 * ONE, 0},
                              {-3 * ONE, -2 * ONE}});
    make_octant_spec(h, 0, 0);
    EXPECT_EQ(turning_count, 0);
    check_spec();
    release_and_check_store();
}

TEST_F(OctantTest, CollapsedCubicsAreDropped) {
    // A square with a doubled corner: the cubic between the two copies is a point.
    // It goes whether it lies inside the list or closes the cycle.
    const Pt a{0, 0}, b{3 * ONE, 0}, c{3 * ONE, 3 * ONE}, d{0, 3 * ONE};
    for (int where : {1, 4}) {
        std::vector<Pt> pts =
            where == 1 ? std::vector<Pt>{a, b, b, c, d} : std::vector<Pt>{a, b, c, d, a};
        NodeRef h = polygon(pts);
        make_octant_spec(h, 0, 0);
        EXPECT_EQ(turning_count, 1);
        SpecShape s = check_spec();
        EXPECT_EQ(ranks(s), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
        // Four sides and eight boundaries; the collapsed segment's number is gone.
        EXPECT_EQ(s.knots, 12);
        if (where == 1)
            EXPECT_EQ(s.segments, (std::vector<int>{0, 2, 3, 4}));
        else
            EXPECT_EQ(s.segments, (std::vector<int>{0, 1, 2, 3}));
        release_and_check_store();
    }
}

TEST_F(OctantTest, APointBecomesAFullTurnOfBoundaries) {
    // A single knot with its handles on it, and three coincident knots (their cubics
    // collapse to one knot): both become eight empty runs at one place.
    for (int n : {1, 3}) {
        for (bool rev : {false, true}) {
            reverse_turns = rev;
            std::vector<Pt> pts(n, Pt{5 * ONE, -2 * ONE});
            NodeRef h = polygon(pts);
            make_octant_spec(h, 0, 0);
            EXPECT_EQ(turning_count, rev ? -1 : 1);
            SpecShape s = check_spec();
            EXPECT_EQ(s.run_codes.size(), 8u);
            EXPECT_EQ(s.knots, 8);
            EXPECT_TRUE(s.segments.empty());
            NodeRef p = current_spec;
            do {
                unskew_point(knot_x(p), knot_y(p), run_start_code(p));
                EXPECT_EQ(skew_x, 5 * ONE);
                EXPECT_EQ(skew_y, -2 * ONE);
                p = knot_next(p);
            } while (p != current_spec);
            release_and_check_store();
        }
    }
}

TEST_F(OctantTest, SegmentNumbersWrapAfter255) {
    // A polygon of 300 sides round a circle: segment k ends at knot k+1, and the
    // numbers stored run 1..255 and then start again at 1.
    std::vector<Pt> pts;
    for (int k = 0; k < 300; ++k) {
        double a = 2 * PI * k / 300;
        pts.push_back({static_cast<int32_t>(std::lround(1000 * std::cos(a))) * 3 * ONE / 8,
                       static_cast<int32_t>(std::lround(1000 * std::sin(a))) * 3 * ONE / 8});
    }
    NodeRef h = polygon(pts);
    make_octant_spec(h, 0, 0);
    EXPECT_EQ(turning_count, 1);
    SpecShape s = check_spec();
    // Every number 0..254 appears, in increasing order round the cycle from segment 0,
    // with 0..44 appearing a second time for segments 255..299.
    std::vector<int> seen(255, 0);
    for (int v : s.segments) {
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 255);
        seen[v] = 1;
    }
    for (int v = 0; v < 255; ++v) EXPECT_EQ(seen[v], 1) << v;
    release_and_check_store();
}

TEST_F(OctantTest, RandomCyclesGiveSoundSpecs) {
    // Cycles of one to five knots with handles anywhere on a coarse grid, so that
    // coincident points, straight stretches, cusps and loops all turn up.
    std::mt19937 gen(20261213);
    std::uniform_int_distribution<int> count(1, 5), coord(-3, 3);
    for (int round = 0; round < 3000; ++round) {
        int n = count(gen);
        int scale = round % 2 == 0 ? ONE : 7;
        std::vector<std::array<int32_t, 6>> ks(n);
        for (auto& k : ks)
            for (int32_t& v : k) v = coord(gen) * scale;
        reverse_turns = round % 3 == 0;
        make_octant_spec(cycle(ks), 0, 0);
        SpecShape s = check_spec();
        // Steps forward and back differ by a multiple of eight, so their sum is even.
        EXPECT_EQ(s.run_codes.size() % 2, 0u) << round;
        if (HasFailure()) {
            std::string knots;
            for (auto& k : ks)
                for (int32_t v : k) knots += std::to_string(v) + " ";
            ADD_FAILURE() << "round " << round << ", reverse_turns " << reverse_turns
                          << ", knots (point, out, next in): " << knots;
            break;
        }
        release_and_check_store();
    }
}

TEST_F(OctantTest, HugeCoordinatesUnderTheTurningMarginStaySafe) {
    // The turning number lifts the limit to the largest word, so differences of
    // coordinates may wrap; the result is then meaningless, but the spec is still a
    // ring that starts a run and gives all its words back.
    std::mt19937 gen(77);
    std::uniform_int_distribution<int32_t> coord(INT32_MIN, INT32_MAX);
    for (int round = 0; round < 300; ++round) {
        std::vector<std::array<int32_t, 6>> ks(1 + round % 4);
        for (auto& k : ks)
            for (int32_t& v : k) v = coord(gen);
        make_octant_spec(cycle(ks), -1879080960, 0);
        EXPECT_EQ(in_kind(current_spec), 0);
        release_and_check_store();
        if (HasFailure()) break;
    }
}

TEST_F(OctantTest, CoordinatesBeyondTheLimitAreClamped) {
    const int32_t far = 5000 * ONE;  // beyond 4095.5
    NodeRef h = polygon({{0, 0}, {far / 3 * 3, 0}, {far / 3 * 3, 3 * ONE}, {0, 3 * ONE}});
    make_octant_spec(h, 0, 0);
    EXPECT_EQ(spec_limit, 0x0FFF7FFF);
    EXPECT_EQ(error_count, 1);
    std::string shown = take_output();
    EXPECT_NE(shown.find("! Curve out of range."), std::string::npos) << shown;
    EXPECT_EQ(turning_count, 1);
    check_spec();
    int32_t right = 0;
    NodeRef p = current_spec;
    do {
        uint8_t code = out_kind(p) != 0 ? out_kind(p) : run_end_code(p);
        unskew_point(knot_x(p), knot_y(p), code);
        right = std::max(right, skew_x);
        p = knot_next(p);
    } while (p != current_spec);
    EXPECT_EQ(right, 0x0FFF7FFF);
    release_and_check_store();

    // The caller's safety margin lowers the limit.
    h = polygon({{0, 0}, {far / 3 * 3, 0}, {0, 3 * ONE}});
    make_octant_spec(h, 10 * ONE, 0);
    EXPECT_EQ(spec_limit, 0x0FFF7FFF - 10 * ONE);
    EXPECT_EQ(error_count, 2);
    release_and_check_store();

    // A margin as negative as the turning number passes leaves every word in range.
    h = polygon({{0, 0}, {far / 3 * 3, 0}, {0, 3 * ONE}});
    make_octant_spec(h, -1879080960, 0);
    EXPECT_EQ(spec_limit, 0x7FFFFFFF);
    EXPECT_EQ(error_count, 2);
    EXPECT_EQ(turning_count, 1);
    release_and_check_store();
}

TEST_F(OctantTest, OutOfRangeHelpHasFourLines) {
    interaction_mode = STOP_ON_ERROR;
    in = "h\n\n";
    NodeRef h = polygon({{0, 0}, {-5000 * ONE / 3 * 3, 0}, {0, 3 * ONE}});
    make_octant_spec(h, 0, 0);
    std::string shown = unbroken(take_output());
    EXPECT_NE(shown.find("! Curve out of range."), std::string::npos) << shown;
    for (const char* line :
         {"A point or handle of this curve lies too far from the origin (about 4095",
          "units, less the reach of the pen) to be filled. Each such coordinate",
          "has been pulled back to the limit, so the shape may be distorted there.",
          "Move, shrink or cut up the curve so that all of it lies within range."})
        EXPECT_NE(shown.find(line), std::string::npos) << line << "\n" << shown;
    release_and_check_store();
}

TEST_F(OctantTest, ShowOctantSpecOfASquare) {
    iq_value[IQ_TRACE_ONLINE] = ONE;
    line_no = 12;
    NodeRef h = polygon({{0, 0}, {3 * ONE, 0}, {3 * ONE, 3 * ONE}, {0, 3 * ONE}});
    make_octant_spec(h, 0, 1);
    std::string shown = take_output();
    size_t at = shown.find("Contour at line");
    ASSERT_NE(at, std::string::npos) << shown;
    EXPECT_EQ(shown.find("Path at line 12, before it is cut into octants:\n"), 0u) << shown;
    EXPECT_EQ(shown.substr(at),
              "Contour at line 12, cut into octants:\n"
              "(0,0) % starts heading `east-northeast'\n"
              "   handles (1,0) and_also (2,0) join (3,0) % segment 0\n"
              "% now heading north-northeast\n"
              "   handles (3,1) and_also (3,2) join (3,3) % segment 1\n"
              "% now heading north-northwest\n"
              "% now heading west-northwest\n"
              "   handles (2,3) and_also (1,3) join (0,3) % segment 2\n"
              "% now heading west-southwest\n"
              "% now heading south-southwest\n"
              "% now heading south-southeast\n"
              "   handles (0,2) and_also (0,1) join (0,0) % segment 3\n"
              "% now heading east-southeast\n"
              " join closed\n\n");
    release_and_check_store();
}

TEST_F(OctantTest, TitlesTellOfAutorounding) {
    iq_value[IQ_TRACE_ONLINE] = ONE;
    line_no = 0;
    struct Case {
        Fixed16 rounding;
        const char* title;
    } cases[] = {{0, "Contour at line 0, cut into octants:\n"},
                 {ONE, "Contour at line 0, cut into octants and autorounded:\n"},
                 {ONE + 1, "Contour at line 0, cut into octants and doubly autorounded:\n"}};
    for (const Case& k : cases) {
        iq_value[IQ_AUTO_ROUNDING] = k.rounding;
        NodeRef h = polygon({{0, 0}, {3 * ONE, 0}, {0, 3 * ONE}});
        make_octant_spec(h, 0, 1);
        std::string shown = take_output();
        EXPECT_NE(shown.find(k.title), std::string::npos) << shown;
        release_and_check_store();
    }
}

TEST_F(OctantTest, NoTraceWithoutTracing) {
    NodeRef h = polygon({{0, 0}, {3 * ONE, 0}, {0, 3 * ONE}});
    make_octant_spec(h, 0, 0);
    EXPECT_EQ(take_output(), "");
    release_and_check_store();
}

TEST_F(OctantTest, StrangePathSummary) {
    NodeRef h = polygon({{0, 0}, {3 * ONE, 0}, {3 * ONE, 3 * ONE}, {0, 3 * ONE}});
    make_octant_spec(h, 0, 0);
    take_output();
    report_strange_path(str("Test message"));
    // From segment 0 round the square; where the direction sweeps over whole octants
    // at a corner, those are listed before the one it settles in.
    EXPECT_EQ(unbroken(take_output()),
              "> 0 north-northeast 1 (through north-northwest) west-northwest 2 (through "
              "west-southwest south-southwest) south-southeast 3 (through east-southeast) "
              "east-northeast\n! Test message");
    release_and_check_store();
}

TEST_F(OctantTest, StrangePathStartsAtTheLowestSegment) {
    // The figure eight's spec starts somewhere in its first segment; the summary
    // still begins with segment 0, and each number appears once.
    NodeRef h = smooth_cycle({{0, 0},
                              {3 * ONE, 2 * ONE},
                              {6 * ONE, 0},
                              {3 * ONE, -2 * ONE},
                              {0, 0},
                              {-3 * ONE, 2 * ONE},
                              {-6 * ONE, 0},
                              {-3 * ONE, -2 * ONE}});
    make_octant_spec(h, 0, 0);
    take_output();
    report_strange_path(str("Strange"));
    std::string shown = unbroken(take_output());
    ASSERT_EQ(shown.rfind("> 0 ", 0), 0u) << shown;
    std::vector<int> numbers;
    size_t i = 1;
    while (i < shown.size() && shown[i] != '\n') {
        if (shown[i] == ' ' && i + 1 < shown.size() && isdigit(shown[i + 1])) {
            numbers.push_back(std::stoi(shown.substr(i + 1)));
        }
        ++i;
    }
    EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7})) << shown;
    EXPECT_NE(shown.find("\n! Strange"), std::string::npos);
    release_and_check_store();
}

}  // namespace
}  // namespace ql::test
