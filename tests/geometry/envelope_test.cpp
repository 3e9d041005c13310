// The pen envelope: the offsets given to the cubics of a run, the splitter that keeps
// new knots inside the cubic's box, the capacity of a run, the tracing, and the node
// store after strokes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/arith.h"
#include "eval/internals.h"
#include "eval/statements.h"
#include "geometry/octants.h"
#include "geometry/paths.h"
#include "geometry/pens.h"
#include "geometry/pictures.h"
#include "tests/support/fixture.h"

namespace ql::test {
namespace {

constexpr Fixed16 ONE = 65536;

Fixed16 fx(double v) {
    return static_cast<Fixed16>(std::lround(v * ONE));
}

struct Cubic {
    double x0, y0, x1, y1, x2, y2, x3, y3;
    double x(double t) const {
        double s = 1 - t;
        return s * s * s * x0 + 3 * s * s * t * x1 + 3 * s * t * t * x2 + t * t * t * x3;
    }
    double y(double t) const {
        double s = 1 - t;
        return s * s * s * y0 + 3 * s * s * t * y1 + 3 * s * t * t * y2 + t * t * t * y3;
    }
};

class EnvelopeTest : public Fixture {
   protected:
    int32_t low_start = 0, high_start = 0;

    void SetUp() override {
        Fixture::SetUp();
        interaction_mode = SCROLLING;
        iq_value[IQ_FILL_IN] = 0;
        iq_value[IQ_AUTO_ROUNDING] = 0;
        iq_value[IQ_SMOOTHING] = 0;
        low_start = words_in_low_use;
        high_start = words_in_high_use;
    }

    static NodeRef pen_from(const std::vector<std::pair<double, double>>& pts) {
        std::vector<NodeRef> k;
        for (size_t i = 0; i < pts.size(); ++i) k.push_back(take_node(KNOT_SIZE));
        for (size_t i = 0; i < pts.size(); ++i) {
            set_knot_next(k[i], k[(i + 1) % k.size()]);
            set_knot_x(k[i], fx(pts[i].first));
            set_knot_y(k[i], fx(pts[i].second));
            set_in_kind(k[i], SIDE_CONTROLS);
            set_out_kind(k[i], SIDE_CONTROLS);
        }
        NodeRef pen = make_polygon_pen(k[0]);
        release_path(k[0]);
        return pen;
    }
    static NodeRef elliptic(double major, double minor, double degrees) {
        NodeRef k = make_elliptic_pen(fx(major), fx(minor),
                                      static_cast<Angle20>(std::lround(degrees * (1 << 20))));
        NodeRef pen = make_polygon_pen(k);
        release_path(k);
        return pen;
    }

    // A run of one cubic in skewed coordinates: a start knot, the end knot after it.
    static NodeRef one_cubic_run(const Cubic& c, uint8_t code) {
        NodeRef s = take_node(KNOT_SIZE), e = take_node(KNOT_SIZE);
        set_knot_next(s, e);
        set_knot_next(e, s);
        set_in_kind(s, 0);
        set_out_kind(s, code);
        set_knot_field(s, 3, code);
        set_knot_field(s, 4, AXIS_TRANSITION);
        set_knot_x(s, fx(c.x0));
        set_knot_y(s, fx(c.y0));
        set_knot_out_x(s, fx(c.x1));
        set_knot_out_y(s, fx(c.y1));
        set_in_kind(e, 1);
        set_out_kind(e, 0);
        set_knot_in_x(e, fx(c.x2));
        set_knot_in_y(e, fx(c.y2));
        set_knot_x(e, fx(c.x3));
        set_knot_y(e, fx(c.y3));
        set_knot_field(e, 5, code);
        set_knot_field(e, 6, AXIS_TRANSITION);
        return s;
    }

    // The angles (radians, 0 to pi/2) of the edges of one octant's ring in skewed
    // coordinates, from the first offset on: edge j runs from offset j to offset j + 1.
    static std::vector<double> edge_angles(NodeRef pen, uint8_t code) {
        std::vector<double> a;
        NodeRef w = pen_octant_first(pen, code);
        for (int j = 0; j <= pen_octant_count(pen, code); ++j) {
            NodeRef ww = offset_next(w);
            double du = std::fabs((offset_x(ww) - offset_x(w)) / 65536.0);
            double dv = std::fabs((offset_y(ww) - offset_y(w)) / 65536.0);
            a.push_back(du == 0 && dv == 0 ? (j == 0 ? 0 : std::numbers::pi / 2)
                                           : std::atan2(dv, du));
            w = ww;
        }
        return a;
    }
};

// Every piece gets the offset whose two edges enclose the piece's direction, and the
// pieces together are the cubic: tried on cubics that wiggle within the octant, with
// pens of many edges and of few, in odd and even octants (whose rings run the other way).
TEST_F(EnvelopeTest, OffsetsEncloseTheDirectionOfEveryPiece) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0, 1);
    const std::vector<std::pair<std::string, NodeRef>> pens = {
        {"round 17", elliptic(17, 17, 0)},
        {"ellipse 13 by 4 at 25", elliptic(13, 4, 25)},
        {"square", pen_from({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}})},
        {"hexagon",
         pen_from({{3, 0}, {1.5, 2.6}, {-1.5, 2.6}, {-3, 0}, {-1.5, -2.6}, {1.5, -2.6}})},
    };
    int pieces_seen = 0, splits = 0;
    for (const auto& [name, pen] : pens) {
        for (uint8_t code = 1; code <= 8; ++code) {
            std::vector<double> edges = edge_angles(pen, code);
            const int n = pen_octant_count(pen, code);
            for (int trial = 0; trial < 150; ++trial) {
                // Differences all non-negative: monotone in both skewed coordinates.
                double d[6];
                for (double& v : d) v = u(rng) < 0.15 ? 0 : 12 * u(rng);
                Cubic c{0.3, 0.2, 0, 0, 0, 0, 0, 0};
                c.x1 = c.x0 + d[0];
                c.x2 = c.x1 + d[1];
                c.x3 = c.x2 + d[2];
                c.y1 = c.y0 + d[3];
                c.y2 = c.y1 + d[4];
                c.y3 = c.y2 + d[5];
                SCOPED_TRACE(name + ", code " + std::to_string(code) + ", trial " +
                             std::to_string(trial));
                NodeRef s = one_cubic_run(c, code);
                assign_offsets(s, static_cast<NodeRef>(pen + code));
                NodeRef p = s;
                int count = 0;
                while (out_kind(p) != 0) {
                    NodeRef q = knot_next(p);
                    int k = out_kind(p);
                    ASSERT_GE(k, 1);
                    ASSERT_LE(k, n < 1 ? 1 : n);
                    // The piece's points lie on the cubic, in order.
                    Cubic piece{knot_x(p) / 65536.0,     knot_y(p) / 65536.0,
                                knot_out_x(p) / 65536.0, knot_out_y(p) / 65536.0,
                                knot_in_x(q) / 65536.0,  knot_in_y(q) / 65536.0,
                                knot_x(q) / 65536.0,     knot_y(q) / 65536.0};
                    double chord = std::hypot(piece.x3 - piece.x0, piece.y3 - piece.y0);
                    EXPECT_LE(piece.x0, piece.x3);
                    EXPECT_LE(piece.y0, piece.y3);
                    if (n > 1 && chord > 0.05) {
                        for (double t = 0.2; t < 0.85; t += 0.3) {
                            double h = 1e-4;
                            double dx = piece.x(t + h) - piece.x(t - h);
                            double dy = piece.y(t + h) - piece.y(t - h);
                            if (std::hypot(dx, dy) < 1e-9) continue;
                            double a = std::atan2(dy, dx);
                            EXPECT_GE(a, edges[k - 1] - 0.01) << "piece " << count << " t " << t;
                            EXPECT_LE(a, edges[k] + 0.01) << "piece " << count << " t " << t;
                        }
                    }
                    ++count;
                    p = q;
                }
                ++pieces_seen;
                splits += count - 1;
                EXPECT_NEAR(knot_x(p) / 65536.0, c.x3, 1e-4);
                EXPECT_NEAR(knot_y(p) / 65536.0, c.y3, 1e-4);
                release_path(s);
            }
        }
        release_pen(pen);
    }
    // The cubics were varied enough to be cut often.
    EXPECT_GT(2 * splits, pieces_seen);
    EXPECT_EQ(words_in_low_use, low_start);
    EXPECT_EQ(words_in_high_use, high_start);
}

// A cubic whose direction rises past several edges of a round pen and falls back, and
// one whose direction falls and rises again: the offsets follow the direction there and
// back, turning once.
TEST_F(EnvelopeTest, OffsetsFollowADirectionThatTurnsBack) {
    struct Case {
        const char* name;
        Cubic c;
        bool rises_first;
    };
    const Case cases[] = {
        {"up and down", {0, 0, 10, 1, 11, 41, 21, 42}, true},
        {"down and up", {0, 0, 1, 10, 41, 11, 42, 21}, false},
    };
    NodeRef pen = elliptic(21, 21, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint8_t code : {1, 5}) {
            NodeRef s = one_cubic_run(c.c, code);
            assign_offsets(s, static_cast<NodeRef>(pen + code));
            std::vector<int> marks;
            for (NodeRef p = s; out_kind(p) != 0; p = knot_next(p)) marks.push_back(out_kind(p));
            release_path(s);
            ASSERT_GE(marks.size(), 5u) << "code " << int(code);
            int turns = 0;
            for (size_t i = 1; i + 1 < marks.size(); ++i) {
                EXPECT_EQ(std::abs(marks[i] - marks[i - 1]), 1) << "one offset at a time";
                if ((marks[i] - marks[i - 1]) * (marks[i + 1] - marks[i]) < 0) ++turns;
            }
            EXPECT_EQ(turns, 1) << "code " << int(code);
            EXPECT_EQ(marks[1] > marks[0], c.rises_first) << "code " << int(code);
            EXPECT_EQ(marks.front(), marks.back()) << "code " << int(code);
        }
    }
    release_pen(pen);
    EXPECT_EQ(words_in_low_use, low_start);
}

TEST_F(EnvelopeTest, SplitForOffsetKeepsTheNewKnotInTheBox) {
    // A cubic whose middle control points lie far outside the box of its ends: the
    // split point is pulled back into it.
    Cubic c{0, 0, 0, 30, 30, -30, 1, 1};
    NodeRef s = one_cubic_run(c, 1);
    NodeRef e = knot_next(s);
    split_for_offset(s, 1 << 27);
    NodeRef r = knot_next(s);
    ASSERT_NE(r, e);
    EXPECT_GE(knot_x(r), knot_x(s));
    EXPECT_LE(knot_x(r), knot_x(e));
    EXPECT_GE(knot_y(r), knot_y(s));
    EXPECT_LE(knot_y(r), knot_y(e));
    EXPECT_EQ(knot_next(r), e);
    release_path(s);
}

using EnvelopeDeathTest = EnvelopeTest;

TEST_F(EnvelopeDeathTest, ARunOfFiveThousandRowsExceedsTheMoveTable) {
    EXPECT_EXIT(
        {
            terminal_to_stderr();
            NodeRef pen = elliptic(3, 3, 0);
            NodeRef h = take_node(EDGE_HEADER_SIZE);
            init_picture(h);
            current_picture = h;
            current_pen = pen;
            current_weight = 1;
            // A line rising 5200 rows at less than 45 degrees: one run of the first
            // octant, and its reverse one of the fifth.
            NodeRef a = make_point_knot(fx(-4000), fx(-2600));
            NodeRef b = make_point_knot(fx(4000), fx(2600));
            set_knot_next(a, b);
            set_knot_next(b, a);
            NodeRef spec = make_octant_spec(a, pen_reach(pen), 0);
            fill_pen_envelope(spec);
        },
        ::testing::ExitedWithCode(FATAL), "Capacity exceeded \\[move table size=5000\\]");
}

TEST_F(EnvelopeTest, JustUnderFiveThousandRowsIsFilled) {
    NodeRef pen = elliptic(2, 2, 0);
    NodeRef h = take_node(EDGE_HEADER_SIZE);
    init_picture(h);
    current_picture = h;
    current_pen = pen;
    current_weight = 1;
    const double x0 = -3000, y0 = -2497.3, x1 = 3000, y1 = 2497.3;
    NodeRef a = make_point_knot(fx(x0), fx(y0));
    NodeRef b = make_point_knot(fx(x1), fx(y1));
    set_knot_next(a, b);
    set_knot_next(b, a);
    NodeRef spec = make_octant_spec(a, pen_reach(pen), 0);
    fill_pen_envelope(spec);
    current_pen = NULL_PEN;
    EXPECT_EQ(error_count, 0);
    // About the area swept: the line's length times the pen's width across it, plus the
    // pen itself at the ends.
    const double len = std::hypot(x1 - x0, y1 - y0);
    const double nx = -(y1 - y0) / len, ny = (x1 - x0) / len;
    NodeRef outline = pen_outline_path(pen);
    double lo = 1e9, hi = -1e9, area = 0;
    NodeRef p = outline;
    do {
        NodeRef q = knot_next(p);
        double px = knot_x(p) / 65536.0, py = knot_y(p) / 65536.0;
        lo = std::min(lo, nx * px + ny * py);
        hi = std::max(hi, nx * px + ny * py);
        area += (px * knot_y(q) - knot_x(q) * py) / 65536.0 / 2;
        p = q;
    } while (p != outline);
    release_path(outline);
    const double swept = len * (hi - lo) + area;
    const int32_t w = picture_total_weight(h);
    EXPECT_NEAR(w, swept, 0.01 * swept);
    release_picture(h);
    release_pen(pen);
    EXPECT_EQ(words_in_low_use, low_start);
    EXPECT_EQ(words_in_high_use, high_start);
}

// With the edges traced in detail, every run announces its octant and ends, every step
// from one offset to the next is listed, and the lines across the pen are named.
TEST_F(EnvelopeTest, DetailedTraceNamesOctantsCornersAndCrossings) {
    iq_value[IQ_TRACE_EDGES] = 2 * ONE;
    iq_value[IQ_TRACE_ONLINE] = ONE;
    NodeRef pen = pen_from({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}});
    NodeRef h = take_node(EDGE_HEADER_SIZE);
    init_picture(h);
    current_picture = h;
    current_pen = pen;
    current_weight = 1;
    // Up and to the right, a clockwise corner, down and to the right, and back again.
    NodeRef a = make_point_knot(fx(0.5), fx(0.5));
    NodeRef m = make_point_knot(fx(4.5), fx(3.5));
    NodeRef b = make_point_knot(fx(8.5), fx(0.5));
    NodeRef m2 = make_point_knot(fx(4.5), fx(3.5));
    set_knot_next(a, m);
    set_knot_next(m, b);
    set_knot_next(b, m2);
    set_knot_next(m2, a);
    NodeRef spec = make_octant_spec(a, pen_reach(pen), 0);
    take_output();
    fill_pen_envelope(spec);
    std::string shown = take_output();
    EXPECT_NE(shown.find("Edges added"), std::string::npos) << shown;
    EXPECT_NE(shown.find("% heading east-northeast, nib corners 1, from (-0.5,-0.5) to (5.5,2.5)"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("% nib corner 0, from (-0.5,-0.5) to (1.5,-0.5)"), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("% across the nib from (5.5,2.5) to (3.5,2.5)"), std::string::npos)
        << shown;
    current_pen = NULL_PEN;
    release_picture(h);
    release_pen(pen);
    EXPECT_EQ(words_in_low_use, low_start);
    EXPECT_EQ(words_in_high_use, high_start);
}

}  // namespace
}  // namespace ql::test
