// Pens: polygons checked for convexity, the rings of offsets kept per octant, the
// outline path, the offset in a direction, the ellipse construction, pending pens, the
// display and the release.
#include "geometry/pens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "core/alloc.h"
#include "core/arith.h"
#include "eval/internals.h"
#include "eval/values.h"
#include "eval/variables.h"
#include "geometry/octants.h"
#include "geometry/paths.h"
#include "pool_ids.h"
#include "tests/support/fixture.h"

namespace ql::test {
namespace {

// Fixed16 values carry 16 fraction bits, so ONE is 1.0 and fx(3) gives 196608.
constexpr Fixed16 ONE = 65536;
constexpr Fixed16 HALF = ONE / 2;

using Pt = std::pair<Fixed16, Fixed16>;

// Rounds to the nearest unit rather than truncating. For example, fx(-4.5) is exactly -294912 and
// fx(2.5) is 163840.
Fixed16 fx(double v) {
    return static_cast<Fixed16>(std::lround(v * ONE));
}
// Angles carry 20 fraction bits per degree, so degrees(27) is 27 * 1048576 = 28311552.
Angle20 degrees(double d) {
    return static_cast<Angle20>(std::lround(d * (1 << 20)));
}

// Each test records the low and high store counters after setup, so it can check that every pen,
// path and error case gives back all the words it took.
class PenTest : public Fixture {
   protected:
    int32_t low_start = 0, high_start = 0;

    // Corner fill is switched off here. Only the corner-fill test turns it on, and it is reset
    // before every test.
    void SetUp() override {
        Fixture::SetUp();
        interaction_mode = SCROLLING;
        iq_value[IQ_FILL_IN] = 0;
        low_start = words_in_low_use;
        high_start = words_in_high_use;
    }

    // Any node left unreleased, or released twice, makes one of the two counters differ from its
    // value at setup.
    void expect_store_as_at_start() {
        EXPECT_EQ(words_in_low_use, low_start);
        EXPECT_EQ(words_in_high_use, high_start);
    }

    // A cycle of knots at the given points.
    static NodeRef cycle(const std::vector<Pt>& pts) {
        // Expects at least one point; the first knot is returned as the head of the cycle.
        std::vector<NodeRef> k;
        for (size_t i = 0; i < pts.size(); ++i)
            k.push_back(make_point_knot(pts[i].first, pts[i].second));
        // The modulo links the last knot back to the first. With one point, the knot becomes its
        // own successor.
        for (size_t i = 0; i < k.size(); ++i) set_knot_next(k[i], k[(i + 1) % k.size()]);
        return k[0];
    }

    // The knot cycle is released as soon as the pen is made, so the pen is read afterwards only
    // through its own nodes. Store checks after release_pen confirm that nothing is left over.
    static NodeRef pen_of(const std::vector<Pt>& pts) {
        NodeRef h = cycle(pts);
        NodeRef pen = make_polygon_pen(h);
        release_path(h);
        return pen;
    }

    // Follows knot_next until it comes back to the head. The path must be a cycle, or this never
    // ends.
    static std::vector<Pt> points_of(NodeRef path) {
        std::vector<Pt> v;
        NodeRef p = path;
        do {
            v.push_back({knot_x(p), knot_y(p)});
            p = knot_next(p);
        } while (p != path);
        return v;
    }

    // Frees the outline path at once, so callers only hold plain points.
    static std::vector<Pt> outline_of(NodeRef pen) {
        NodeRef path = pen_outline_path(pen);
        std::vector<Pt> v = points_of(path);
        release_path(path);
        return v;
    }

    // The same cycle of points, whatever point it starts at.
    static bool same_cycle(std::vector<Pt> a, const std::vector<Pt>& b) {
        // Tries every rotation of a, one step at a time. For a = {p, q, r} and b = {q, r, p}, the
        // match comes after one rotation. A reversed order never matches, so the direction of
        // travel is checked as well.
        if (a.size() != b.size()) return false;
        for (size_t s = 0; s < a.size(); ++s) {
            if (a == b) return true;
            std::rotate(a.begin(), a.begin() + 1, a.end());
        }
        // After size() rotations a is back in its first order. Two empty vectors reach this line
        // directly and count as equal.
        return a == b;
    }

    // The rings of every octant: n + 2 offsets linked both ways, the first edge
    // horizontal and the last vertical in skewed coordinates, the slopes rising, and the
    // offsets the pen's vertices skewed into the octant.
    static void expect_sound_rings(NodeRef pen, const std::vector<Pt>& vertices) {
        // Each of the eight octant codes holds its own ring of offsets.
        for (uint8_t code = 1; code <= 8; ++code) {
            SCOPED_TRACE("octant code " + std::to_string(code));
            const NodeRef first = pen_octant_first(pen, code);
            const int32_t n = pen_octant_count(pen, code);
            std::vector<NodeRef> ring;
            NodeRef w = first;
            // Every step checks that the back link of the next offset leads back here, so both
            // directions of the ring agree.
            do {
                ring.push_back(w);
                EXPECT_EQ(offset_back(offset_next(w)), w);
                w = offset_next(w);
                // The cap turns a ring that never closes into a test failure instead of an endless
                // loop.
                ASSERT_LE(ring.size(), 300u);
            } while (w != first);
            // A ring holds n + 2 offsets, where n is the count the pen stores for that octant.
            ASSERT_EQ(static_cast<int32_t>(ring.size()), n + 2);
            EXPECT_EQ(offset_y(ring[0]), offset_y(ring[1])) << "first edge not horizontal";
            EXPECT_EQ(offset_x(ring[n]), offset_x(ring[n + 1])) << "last edge not vertical";
            // The ring has n + 1 edges, and each pass compares edge j with edge j + 1.
            for (int32_t j = 0; j + 2 < n + 2; ++j) {
                // Slope of edge j+1 not below that of edge j, in absolute values.
                int64_t du1 = std::abs(int64_t{offset_x(ring[j + 1])} - offset_x(ring[j]));
                int64_t dv1 = std::abs(int64_t{offset_y(ring[j + 1])} - offset_y(ring[j]));
                int64_t du2 = std::abs(int64_t{offset_x(ring[j + 2])} - offset_x(ring[j + 1]));
                int64_t dv2 = std::abs(int64_t{offset_y(ring[j + 2])} - offset_y(ring[j + 1]));
                EXPECT_GE(dv2 * du1, dv1 * du2) << "edge " << j;
            }
            for (NodeRef r : ring) {
                // unskew_point leaves its result in the globals skew_x and skew_y. These are read
                // back at once as the offset in ordinary coordinates.
                unskew_point(offset_x(r), offset_y(r), code);
                Pt p{skew_x, skew_y};
                EXPECT_NE(std::find(vertices.begin(), vertices.end(), p), vertices.end())
                    << "offset (" << skew_x << "," << skew_y << ") is no vertex";
            }
        }
    }
};

// A one-point pen has no edges in any octant, yet each ring still holds two offsets.
TEST_F(PenTest, ASingleKnotMakesAPenOfOnePoint) {
    NodeRef pen = pen_of({{fx(3), fx(-4.5)}});
    ASSERT_NE(pen, NULL_PEN);
    EXPECT_EQ(pen_many(pen), 0);
    EXPECT_EQ(pen_refs(pen), 0);
    // Here the reach is 4.5: the larger of |3| and |-4.5|, as with the square (1) and the triangle
    // (3) below.
    EXPECT_EQ(pen_reach(pen), fx(4.5));
    for (uint8_t code = 1; code <= 8; ++code) {
        EXPECT_EQ(pen_octant_count(pen, code), 0);
        NodeRef w = pen_octant_first(pen, code);
        // A count of 0 means a ring of 0 + 2 offsets, so two steps lead back to the start.
        EXPECT_EQ(offset_next(offset_next(w)), w);
        unskew_point(offset_x(w), offset_y(w), code);
        EXPECT_EQ(skew_x, fx(3));
        EXPECT_EQ(skew_y, fx(-4.5));
    }
    // Its outline is a single knot, a cycle whose controls are the point.
    NodeRef path = pen_outline_path(pen);
    // The outline of a single point is one knot that is its own successor.
    EXPECT_EQ(knot_next(path), path);
    EXPECT_EQ(knot_x(path), fx(3));
    EXPECT_EQ(knot_y(path), fx(-4.5));
    EXPECT_EQ(in_kind(path), SIDE_CONTROLS);
    EXPECT_EQ(knot_out_x(path), fx(3));
    EXPECT_EQ(knot_in_y(path), fx(-4.5));
    release_path(path);
    release_pen(pen);
    expect_store_as_at_start();
}

// Unlike a one-point pen, each ring of the null pen is a single offset at the origin, linked to
// itself both ways.
TEST_F(PenTest, TheNullPenHoldsTheOriginInEveryOctant) {
    EXPECT_EQ(pen_many(NULL_PEN), 0);
    EXPECT_EQ(pen_reach(NULL_PEN), 0);
    for (uint8_t code = 1; code <= 8; ++code) {
        NodeRef w = pen_octant_first(NULL_PEN, code);
        EXPECT_EQ(pen_octant_count(NULL_PEN, code), 0);
        EXPECT_EQ(offset_x(w), 0);
        EXPECT_EQ(offset_y(w), 0);
        EXPECT_EQ(offset_next(w), w);
        EXPECT_EQ(offset_back(w), w);
    }
    EXPECT_EQ(outline_of(NULL_PEN), (std::vector<Pt>{{0, 0}}));
    // Giving it back does nothing, however often.
    release_pen(NULL_PEN);
    drop_pen_reference(NULL_PEN);
    EXPECT_EQ(pen_octant_first(NULL_PEN, 1), NULL_COORDS);
    expect_store_as_at_start();
}

TEST_F(PenTest, ASquareCounterclockwiseIsAPenAndClockwiseIsNot) {
    const std::vector<Pt> ccw = {{-ONE, -ONE}, {ONE, -ONE}, {ONE, ONE}, {-ONE, ONE}};
    // Counterclockwise corners give a pen of reach 1, whose outline keeps the same order of
    // corners.
    NodeRef pen = pen_of(ccw);
    ASSERT_NE(pen, NULL_PEN);
    EXPECT_EQ(error_count, 0);
    EXPECT_EQ(pen_many(pen), 1);
    EXPECT_EQ(pen_reach(pen), ONE);
    EXPECT_TRUE(same_cycle(outline_of(pen), ccw));
    expect_sound_rings(pen, ccw);
    release_pen(pen);
    expect_store_as_at_start();

    // The same corners reversed run clockwise, which is refused with one error and no store left
    // behind.
    std::vector<Pt> cw(ccw.rbegin(), ccw.rend());
    // Clears earlier output, so the search below sees only what this refusal printed.
    take_output();
    EXPECT_EQ(pen_of(cw), NULL_PEN);
    EXPECT_EQ(error_count, 1);
    std::string shown = take_output();
    EXPECT_NE(shown.find("! A nib must be a convex polygon."), std::string::npos) << shown;
    expect_store_as_at_start();
}

TEST_F(PenTest, BadPolygonsAreRefused) {
    struct Case {
        const char* name;
        std::vector<Pt> pts;
    };
    // A regular pentagon of radius 3. It starts at the top (π/2) and steps 72 degrees
    // counterclockwise, so its vertices are in convex order.
    const std::vector<Pt> pentagon = [] {
        std::vector<Pt> v;
        for (int k = 0; k < 5; ++k) {
            double a = std::numbers::pi / 2 + 2 * std::numbers::pi * k / 5;
            v.push_back({fx(3 * std::cos(a)), fx(3 * std::sin(a))});
        }
        return v;
    }();
    // Each case fails in a different way: a dent at (2,1), a repeated point, a star that visits
    // every second vertex, and a square traced twice. Every one is refused with the same message.
    const std::vector<Case> cases = {
        {"a reflex corner", {{0, 0}, {fx(4), 0}, {fx(2), fx(1)}, {fx(4), fx(4)}, {0, fx(4)}}},
        {"two points in a row", {{0, 0}, {ONE, 0}, {ONE, 0}, {0, ONE}}},
        {"the pentagram, turning twice",
         {pentagon[0], pentagon[2], pentagon[4], pentagon[1], pentagon[3]}},
        {"a square gone round twice",
         {{0, 0}, {ONE, 0}, {ONE, ONE}, {0, ONE}, {0, 0}, {ONE, 0}, {ONE, ONE}, {0, ONE}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The count is reset per case, so each case must raise exactly one error of its own.
        error_count = 0;
        take_output();
        EXPECT_EQ(pen_of(c.pts), NULL_PEN);
        EXPECT_EQ(error_count, 1);
        std::string shown = take_output();
        EXPECT_NE(shown.find("! A nib must be a convex polygon."), std::string::npos) << shown;
    }
    // The pentagon itself, taken in order, is fine.
    NodeRef pen = pen_of(pentagon);
    EXPECT_NE(pen, NULL_PEN);
    expect_sound_rings(pen, pentagon);
    release_pen(pen);
    expect_store_as_at_start();
}

TEST_F(PenTest, AVertexAtTheLimitIsTooLarge) {
    const Fixed16 limit = 0x0FFF8000;
    // The limit is placed once as +x, once as -x and once as +y. Each placement alone is enough
    // for refusal.
    const std::vector<std::vector<Pt>> too_large = {
        {{0, -ONE}, {limit, 0}, {0, ONE}},
        {{-limit, 0}, {0, -ONE}, {0, ONE}},
        {{-ONE, 0}, {ONE, 0}, {0, limit}},
    };
    for (const auto& pts : too_large) {
        error_count = 0;
        take_output();
        EXPECT_EQ(pen_of(pts), NULL_PEN);
        EXPECT_EQ(error_count, 1);
        std::string shown = take_output();
        EXPECT_NE(shown.find("! Nib too large."), std::string::npos) << shown;
    }
    // One unit less is still a pen; so is a single point at the limit's edge.
    NodeRef pen = pen_of({{0, -ONE}, {limit - 1, 0}, {0, ONE}});
    EXPECT_NE(pen, NULL_PEN);
    EXPECT_EQ(pen_reach(pen), limit - 1);
    release_pen(pen);
    error_count = 0;
    // A single point with y at the limit is refused too, with one error.
    EXPECT_EQ(pen_of({{0, limit}}), NULL_PEN);
    EXPECT_EQ(error_count, 1);
    expect_store_as_at_start();
}

// The pens include a triangle that does not contain the origin. The zero direction still gives
// (0,0), whatever the vertices are.
TEST_F(PenTest, TheOffsetTowardNoDirectionIsTheOrigin) {
    std::vector<NodeRef> pens = {
        NULL_PEN,
        pen_of({{fx(5), fx(5)}, {fx(7), fx(5)}, {fx(7), fx(6)}}),
        pen_of({{fx(-2), fx(-1)}, {fx(2), fx(-1)}, {fx(2), fx(1)}, {fx(-2), fx(1)}}),
    };
    for (NodeRef pen : pens) {
        // The globals are preset to a nonzero value, so the test sees that pen_offset_toward
        // really wrote them.
        skew_x = skew_y = 12345;
        pen_offset_toward(0, 0, pen);
        EXPECT_EQ(skew_x, 0);
        EXPECT_EQ(skew_y, 0);
        // The null pen is skipped here; only pens made by pen_of are released.
        if (pen != NULL_PEN) release_pen(pen);
    }
    expect_store_as_at_start();
}

// The offset toward a direction is the vertex farthest to the right of it: where the
// outline, running counterclockwise, turns through the direction.
TEST_F(PenTest, TheOffsetTowardADirectionIsTheVertexFarthestToItsRight) {
    // A 9 by 4 ellipse turned 27 degrees is made into a polygon pen. Its knot path is freed right
    // away.
    NodeRef k = make_elliptic_pen(fx(9), fx(4), degrees(27));
    NodeRef ellipse = make_polygon_pen(k);
    release_path(k);
    std::vector<NodeRef> pens = {
        pen_of({{-ONE, -ONE}, {ONE, -ONE}, {ONE, ONE}, {-ONE, ONE}}),
        pen_of({{fx(1), fx(2)}, {fx(4), fx(2.5)}, {fx(3), fx(5)}}),
        ellipse,
    };
    for (NodeRef pen : pens) {
        std::vector<Pt> vs = outline_of(pen);
        // 72 directions, 5 degrees apart and shifted by 1.3 degrees.
        for (int step = 0; step < 72; ++step) {
            double a = (step * 5 + 1.3) * std::numbers::pi / 180;
            Fixed16 dx = fx(std::cos(a)), dy = fx(std::sin(a));
            // The right normal (dy, -dx): the vertex of the largest product.
            std::vector<std::pair<double, Pt>> score;
            // Each vertex is scored by its product with the right normal (dy, -dx). For the square
            // and a direction of 1.3 degrees, (1,-1) scores dy + dx, the highest, so the lower
            // right corner is expected.
            for (Pt v : vs) score.push_back({double(v.first) * dy - double(v.second) * dx, v});
            std::sort(score.begin(), score.end(),
                      [](auto& l, auto& r) { return l.first > r.first; });
            // When two vertices are tied within 1e-6, an edge is parallel to the direction and
            // either vertex may be chosen, so that direction is skipped.
            if (score.size() > 1 && score[0].first - score[1].first < 1e-6) continue;
            pen_offset_toward(dx, dy, pen);
            EXPECT_EQ(Pt(skew_x, skew_y), score[0].second) << "direction " << step * 5 + 1.3;
        }
        release_pen(pen);
    }
    expect_store_as_at_start();
}

TEST_F(PenTest, TheUnitCircleIsADiamond) {
    NodeRef k = make_elliptic_pen(ONE, ONE, 0);
    // A circle of diameter 1 gives four half-unit points, starting at the bottom and going
    // counterclockwise.
    EXPECT_EQ(points_of(k), (std::vector<Pt>{{0, -HALF}, {HALF, 0}, {0, HALF}, {-HALF, 0}}));
    release_path(k);
    expect_store_as_at_start();
}

TEST_F(PenTest, EqualAxesDoNotDependOnTheAngle) {
    // With equal axes, the points made at angle 0 are the reference for every other angle.
    for (double d : {1.0, 2.5, 7.3, 20.0}) {
        NodeRef k0 = make_elliptic_pen(fx(d), fx(d), 0);
        std::vector<Pt> base = points_of(k0);
        release_path(k0);
        for (double a : {17.0, 45.0, 90.0, -130.0, 179.0}) {
            NodeRef k = make_elliptic_pen(fx(d), fx(d), degrees(a));
            EXPECT_EQ(points_of(k), base) << "diameter " << d << " at " << a;
            release_path(k);
        }
    }
    expect_store_as_at_start();
}

// Ellipses of many shapes: each gives a convex polygon, symmetric through the centre,
// on the half-pixel grid, whose reach in every direction of its edges is within a
// pixel of the ellipse's.
TEST_F(PenTest, EllipsesBecomeCloseSymmetricPolygons) {
    // 8 majors times 5 ratios times 8 angles gives 320 ellipses, all of which must become valid
    // pens without an error.
    for (double major : {1.0, 1.5, 2.0, 3.0, 4.7, 8.0, 13.3, 40.0}) {
        for (double ratio : {1.0, 0.8, 0.5, 0.2, 0.05}) {
            for (double a : {0.0, 12.5, 30.0, 45.0, 60.0, 90.0, 120.0, -75.0}) {
                const double minor = major * ratio;
                SCOPED_TRACE(std::to_string(major) + " by " + std::to_string(minor) + " at " +
                             std::to_string(a));
                NodeRef k = make_elliptic_pen(fx(major), fx(minor), degrees(a));
                std::vector<Pt> v = points_of(k);
                error_count = 0;
                NodeRef pen = make_polygon_pen(k);
                release_path(k);
                ASSERT_NE(pen, NULL_PEN);
                EXPECT_EQ(error_count, 0);
                for (Pt p : v) {
                    // Every coordinate must be a multiple of HALF.
                    EXPECT_EQ(p.first % HALF, 0);
                    EXPECT_EQ(p.second % HALF, 0);
                    // Central symmetry: the negation of every vertex must also be a vertex.
                    EXPECT_NE(std::find(v.begin(), v.end(), Pt(-p.first, -p.second)), v.end());
                }
                const double c = std::cos(a * std::numbers::pi / 180);
                const double s = std::sin(a * std::numbers::pi / 180);
                for (size_t i = 0; i < v.size(); ++i) {
                    Pt p = v[i], q = v[(i + 1) % v.size()];
                    double ex = (q.first - p.first) / 65536.0, ey = (q.second - p.second) / 65536.0;
                    double len = std::hypot(ex, ey);
                    // The outline runs counterclockwise, so (ey, -ex), the right side of each
                    // edge, points outward.
                    double nx = ey / len, ny = -ex / len;  // outward
                    // Reach is the distance from the origin to the edge's line, in units.
                    double reach = (nx * p.first + ny * p.second) / 65536.0;
                    // The normal is turned into the ellipse's own axes. Along the normal, the
                    // ellipse's half-axes major/2 and minor/2 give a support distance of 0.5 *
                    // hypot(major*u, minor*w).
                    double u = nx * c + ny * s, w = -nx * s + ny * c;
                    double ellipse = 0.5 * std::hypot(major * u, minor * w);
                    // For the unit diamond's edge from (0,-0.5) to (0.5,0), reach is 0.354 against
                    // the circle's 0.5: within 0.75.
                    EXPECT_NEAR(reach, ellipse, 0.75) << "edge " << i;
                }
                release_pen(pen);
            }
        }
    }
    expect_store_as_at_start();
}

TEST_F(PenTest, CornerFillCutsTheCornersDeeper) {
    // With corner_fill the cuts at the corners go deeper: the polygon loses area, while
    // the sides of the box (the ellipse's extremes) stay where they were.
    auto area = [](const std::vector<Pt>& v) {
        // Shoelace area in square units, positive for a counterclockwise cycle.
        double a = 0;
        for (size_t i = 0; i < v.size(); ++i) {
            Pt p = v[i], q = v[(i + 1) % v.size()];
            a += (double(p.first) * q.second - double(q.first) * p.second) / 2 / 65536 / 65536;
        }
        return a;
    };
    auto reach = [](const std::vector<Pt>& v) {
        // The largest absolute coordinate; for a circle of diameter 12 this is 6.
        Fixed16 m = 0;
        for (Pt p : v) m = std::max({m, std::abs(p.first), std::abs(p.second)});
        return m;
    };
    NodeRef k = make_elliptic_pen(fx(12), fx(12), 0);
    std::vector<Pt> plain = points_of(k);
    release_path(k);
    // Corner fill is on only for this second construction; setup turns it off again for the next
    // test.
    iq_value[IQ_FILL_IN] = ONE;
    k = make_elliptic_pen(fx(12), fx(12), 0);
    std::vector<Pt> filled = points_of(k);
    NodeRef pen = make_polygon_pen(k);
    release_path(k);
    EXPECT_NE(pen, NULL_PEN);
    release_pen(pen);
    EXPECT_GT(area(plain), area(filled));
    EXPECT_EQ(reach(plain), fx(6));
    EXPECT_EQ(reach(filled), fx(6));
    expect_store_as_at_start();
}

// --- pending pens ---

class PendingPenTest : public PenTest {
   protected:
    // The pending pen of the unit circle, then the points (1, 0) and (0, 1) mapped.
    static void pending_circle(Fixed16 x0, Fixed16 y0, Fixed16 ax, Fixed16 ay, Fixed16 bx,
                               Fixed16 by) {
        // A one-knot cycle with free sides. It holds the centre in its point and the images of
        // (1,0) and (0,1) in its in and out controls. It is left in the accumulator as a pending
        // pen, for make_pen_from_pending to read.
        NodeRef k = take_node(KNOT_SIZE);
        set_knot_next(k, k);
        set_in_kind(k, SIDE_FREE);
        set_out_kind(k, SIDE_FREE);
        set_knot_x(k, x0);
        set_knot_y(k, y0);
        set_knot_in_x(k, ax);
        set_knot_in_y(k, ay);
        set_knot_out_x(k, bx);
        set_knot_out_y(k, by);
        acc_type = VT_PEN_PENDING;
        acc_value = k;
    }
};

TEST_F(PendingPenTest, TheUnitCircleBecomesTheDiamondPen) {
    pending_circle(0, 0, ONE, 0, 0, ONE);
    make_pen_from_pending();
    ASSERT_EQ(acc_type, VT_PEN);
    NodeRef pen = static_cast<NodeRef>(acc_value);
    EXPECT_TRUE(same_cycle(outline_of(pen), {{HALF, 0}, {0, HALF}, {-HALF, 0}, {0, -HALF}}));
    EXPECT_EQ(pen_reach(pen), HALF);
    release_pen(pen);
    expect_store_as_at_start();
}

// A circle shifted and scaled, and one stretched and turned: the ellipse found from the
// images of (1, 0) and (0, 1) is the one made directly, moved to the centre.
TEST_F(PendingPenTest, TransformedCirclesBecomeTheirEllipses) {
    struct Case {
        const char* name;
        double x0, y0, ax, ay, bx, by;  // centre, images of (1,0) and (0,1) less the centre
        double major, minor, angle;
    };
    const double c30 = std::cos(std::numbers::pi / 6), s30 = std::sin(std::numbers::pi / 6);
    // The turned case maps (1,0) to 8(cos 30°, sin 30°) and (0,1) to 3(-sin 30°, cos 30°): the
    // same 8 by 3 ellipse, turned 30 degrees.
    const Case cases[] = {
        {"scaled by 5 and shifted", 10.25, -3.5, 5, 0, 0, 5, 5, 5, 0},
        {"x-scaled by 8, y-scaled by 3", 0, 0, 8, 0, 0, 3, 8, 3, 0},
        {"the same turned by 30 degrees", 0, 0, 8 * c30, 8 * s30, -3 * s30, 3 * c30, 8, 3, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The images are passed as absolute points, so the case's offsets are added to the centre
        // here.
        pending_circle(fx(c.x0), fx(c.y0), fx(c.x0 + c.ax), fx(c.y0 + c.ay), fx(c.x0 + c.bx),
                       fx(c.y0 + c.by));
        make_pen_from_pending();
        ASSERT_EQ(acc_type, VT_PEN);
        NodeRef pen = static_cast<NodeRef>(acc_value);
        NodeRef k = make_elliptic_pen(fx(c.major), fx(c.minor), degrees(c.angle));
        std::vector<Pt> want = points_of(k);
        release_path(k);
        // The ellipse made directly is centred on the origin, so it is moved by the centre before
        // comparing.
        for (Pt& p : want) p = {p.first + fx(c.x0), p.second + fx(c.y0)};
        EXPECT_TRUE(same_cycle(outline_of(pen), want));
        release_pen(pen);
    }
    expect_store_as_at_start();
}

TEST_F(PendingPenTest, APathThatIsNoCycleGivesTheNullPen) {
    // Two knots are linked both ways, but their outer sides are ends, so the path is open.
    NodeRef a = make_point_knot(0, 0), b = make_point_knot(ONE, 0);
    set_knot_next(a, b);
    set_knot_next(b, a);
    set_in_kind(a, SIDE_END);
    set_out_kind(b, SIDE_END);
    acc_type = VT_PEN_PENDING;
    acc_value = a;
    take_output();
    make_pen_from_pending();
    // The result still has pen type: the null pen, one error, and the path given back to the
    // store.
    EXPECT_EQ(acc_type, VT_PEN);
    EXPECT_EQ(acc_value, NULL_PEN);
    EXPECT_EQ(error_count, 1);
    std::string shown = take_output();
    EXPECT_NE(shown.find("! A nib needs a closed curve."), std::string::npos) << shown;
    expect_store_as_at_start();
}

TEST_F(PendingPenTest, ACyclicPathBecomesThePolygonOfItsKnots) {
    const std::vector<Pt> tri = {{0, 0}, {fx(3), 0}, {0, fx(2)}};
    acc_type = VT_PEN_PENDING;
    acc_value = cycle(tri);
    make_pen_from_pending();
    ASSERT_EQ(acc_type, VT_PEN);
    NodeRef pen = static_cast<NodeRef>(acc_value);
    EXPECT_TRUE(same_cycle(outline_of(pen), tri));
    EXPECT_EQ(pen_reach(pen), fx(3));
    // With no references held, dropping the pen releases it, as the store check shows.
    drop_pen_reference(pen);
    expect_store_as_at_start();
}

// Above zero, a drop only lowers the count: after two drops the pen still holds its words. The
// third drop, made at zero, frees it.
TEST_F(PenTest, ReferencesAreCountedBeforeThePenGoes) {
    NodeRef pen = pen_of({{0, 0}, {ONE, 0}, {0, ONE}});
    set_pen_refs(pen, 2);
    drop_pen_reference(pen);
    drop_pen_reference(pen);
    EXPECT_EQ(pen_refs(pen), 0);
    EXPECT_NE(words_in_low_use, low_start);
    drop_pen_reference(pen);
    expect_store_as_at_start();
}

// --- the display ---

TEST_F(PenTest, ShowPenListsTheVerticesCounterclockwise) {
    iq_value[IQ_TRACE_ONLINE] = ONE;
    NodeRef pen = pen_of({{fx(-1), fx(-0.5)}, {fx(2), fx(-0.5)}, {fx(2), fx(1.5)}});
    take_output();
    // The listing starts at (2,-0.5), goes counterclockwise and ends with "join closed". The title
    // string adds ", newly made".
    show_pen(pen, S_PEN_TITLE_NEW, true);
    EXPECT_EQ(take_output(),
              "Nib outline at line 0, newly made:\n"
              "(2,-0.5)\n join (2,1.5)\n join (-1,-0.5)\n join closed\n\n");
    // The null pen is shown as the single point (0,0).
    show_pen(NULL_PEN, S_EMPTY, true);
    EXPECT_EQ(take_output(), "Nib outline at line 0:\n(0,0)\n join closed\n\n");
    release_pen(pen);
}

TEST_F(PenTest, WatchingNibsShowsEachNewPen) {
    iq_value[IQ_TRACE_ONLINE] = ONE;
    // With pen tracing on, pen_of shows every pen as it is made, without a call to show_pen.
    iq_value[IQ_TRACE_PENS] = ONE;
    take_output();
    NodeRef pen = pen_of({{0, 0}, {ONE, 0}, {0, ONE}});
    std::string shown = take_output();
    EXPECT_NE(
        shown.find(
            "Nib outline at line 0, newly made:\n(1,0)\n join (0,1)\n join (0,0)\n join closed"),
        std::string::npos)
        << shown;
    release_pen(pen);
    // A refused path shows the pen used instead.
    pen_of({{0, 0}, {0, ONE}, {ONE, 0}});
    shown = take_output();
    EXPECT_NE(shown.find("Nib outline at line 0, newly made:\n(0,0)\n join closed"),
              std::string::npos)
        << shown;
}

using PenDeathTest = PenTest;

// A polygon with 255 edges in the first octant: more than one octant's ring may hold.
TEST_F(PenDeathTest, TwoHundredFiftyFiveOffsetsInOneOctantExceedTheCapacity) {
    // Starts at (0,0). Each edge goes 256 across and k up, so the slopes strictly rise. Then the
    // shape goes straight up and back to x = 0 to close. For three edges the rising points are
    // (256,1), (512,3) and (768,6).
    auto polygon = [](int edges) {
        std::vector<Pt> v{{0, 0}};
        Fixed16 x = 0, y = 0;
        for (int k = 1; k <= edges; ++k) {
            x += 256;
            y += k;
            v.push_back({x, y});
        }
        v.push_back({x, y + 100000});
        v.push_back({0, y + 100000});
        return v;
    };
    // 253 edges rising from the horizontal: with the duplicated first vertex, 254.
    NodeRef pen = pen_of(polygon(253));
    ASSERT_NE(pen, NULL_PEN);
    // 253 rising edges fill 254 slots in octant 1's ring.
    EXPECT_EQ(pen_octant_count(pen, 1), 254);
    release_pen(pen);
    // One more edge asks for 255 slots, and the run ends with the fatal exit code.
    // terminal_to_stderr sends the message to stderr, where the death test matches it.
    EXPECT_EXIT(
        {
            terminal_to_stderr();
            pen_of(polygon(254));
        },
        ::testing::ExitedWithCode(FATAL), "Capacity exceeded \\[nib corners in one octant=255\\]");
}

}  // namespace
}  // namespace ql::test
