// Strokes checked pixel by pixel against an independent model: the set swept by the
// pen polygon moved along the path (the Minkowski sum of a finely flattened copy of the
// same cubics and the pen's vertices), computed in double precision. A stroke inks with
// weight 1 exactly the pixels whose centres lie in that set; centres within a hair of
// its outline, where the fixed-point digitising may fall to either side, are left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/alloc.h"
#include "core/arith.h"
#include "eval/internals.h"
#include "eval/statements.h"
#include "geometry/fill.h"
#include "geometry/octants.h"
#include "geometry/paths.h"
#include "geometry/pens.h"
#include "geometry/pictures.h"
#include "tests/support/fixture.h"

namespace ql::test {
namespace {

constexpr double HAIR = 0.01;
constexpr double FLATNESS = 1e-4;

struct P2 {
    double x, y;
};

Fixed16 to_fixed(double v) {
    return static_cast<Fixed16>(std::lround(v * 65536.0));
}
double px(Fixed16 v) {
    return v / 65536.0;
}

// A path of cubics in the node store's numbers: knots[i] to knots[i + 1] with the two
// controls; closed paths end where they begin.
struct FixedCubic {
    Fixed16 x0, y0, c1x, c1y, c2x, c2y, x3, y3;
};
struct Stroke {
    std::vector<FixedCubic> cubics;
    bool closed;
};

// --- building strokes ---

class StrokeBuilder {
   public:
    explicit StrokeBuilder(P2 start) : at_(start) {}
    StrokeBuilder& line_to(P2 q) {
        P2 p = at_;
        return curve_to({p.x + (q.x - p.x) / 3, p.y + (q.y - p.y) / 3},
                        {p.x + 2 * (q.x - p.x) / 3, p.y + 2 * (q.y - p.y) / 3}, q);
    }
    StrokeBuilder& curve_to(P2 c1, P2 c2, P2 q) {
        cubics_.push_back({at_, c1, c2, q});
        at_ = q;
        return *this;
    }
    // A circular arc about c from angle a0 to a1 (degrees), in pieces of at most 45.
    StrokeBuilder& arc(P2 c, double r, double a0, double a1) {
        int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(a1 - a0) / 45 - 1e-9)));
        double step = (a1 - a0) / pieces * std::numbers::pi / 180;
        double a = a0 * std::numbers::pi / 180;
        double k = 4.0 / 3 * std::tan(step / 4);
        for (int i = 0; i < pieces; ++i, a += step) {
            P2 p{c.x + r * std::cos(a), c.y + r * std::sin(a)};
            P2 q{c.x + r * std::cos(a + step), c.y + r * std::sin(a + step)};
            curve_to({p.x - k * r * std::sin(a), p.y + k * r * std::cos(a)},
                     {q.x + k * r * std::sin(a + step), q.y - k * r * std::cos(a + step)}, q);
        }
        return *this;
    }
    Stroke finish(bool closed, double dx, double dy) const {
        Stroke s{{}, closed};
        auto f = [&](P2 p) { return std::pair{to_fixed(p.x + dx), to_fixed(p.y + dy)}; };
        for (const auto& c : cubics_) {
            auto [x0, y0] = f(c.p0);
            auto [c1x, c1y] = f(c.c1);
            auto [c2x, c2y] = f(c.c2);
            auto [x3, y3] = f(c.p3);
            s.cubics.push_back({x0, y0, c1x, c1y, c2x, c2y, x3, y3});
        }
        if (closed) {
            // The last end is exactly the first start.
            s.cubics.back().x3 = s.cubics.front().x0;
            s.cubics.back().y3 = s.cubics.front().y0;
        }
        return s;
    }

   private:
    struct Cubic {
        P2 p0, c1, c2, p3;
    };
    P2 at_;
    std::vector<Cubic> cubics_;
};

// --- the model ---

void flatten(P2 p0, P2 p1, P2 p2, P2 p3, std::vector<P2>& out, int depth) {
    auto off_chord = [&](P2 c) {
        double dx = p3.x - p0.x, dy = p3.y - p0.y;
        double len = std::hypot(dx, dy);
        if (len < 1e-12) return std::hypot(c.x - p0.x, c.y - p0.y);
        double t = std::clamp(((c.x - p0.x) * dx + (c.y - p0.y) * dy) / (len * len), 0.0, 1.0);
        return std::hypot(c.x - p0.x - t * dx, c.y - p0.y - t * dy);
    };
    if (depth >= 24 || std::max(off_chord(p1), off_chord(p2)) <= FLATNESS) {
        out.push_back(p3);
        return;
    }
    auto mid = [](P2 a, P2 b) { return P2{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
    P2 a = mid(p0, p1), b = mid(p1, p2), c = mid(p2, p3);
    P2 d = mid(a, b), e = mid(b, c), m = mid(d, e);
    flatten(p0, a, d, m, out, depth + 1);
    flatten(m, e, c, p3, out, depth + 1);
}

double cross(P2 o, P2 a, P2 b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The convex hull, counterclockwise, of a set of points.
std::vector<P2> hull_of(std::vector<P2> pts) {
    std::sort(pts.begin(), pts.end(),
              [](P2 a, P2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<P2> h(2 * pts.size());
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], pts[i]) <= 0) --k;
        h[k++] = pts[i];
    }
    for (size_t i = pts.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && cross(h[k - 2], h[k - 1], pts[i]) <= 0) --k;
        h[k++] = pts[i];
    }
    h.resize(k > 1 ? k - 1 : k);
    return h;
}

double segment_distance(P2 c, P2 a, P2 b) {
    double dx = b.x - a.x, dy = b.y - a.y;
    double l2 = dx * dx + dy * dy;
    double t = l2 == 0 ? 0 : std::clamp(((c.x - a.x) * dx + (c.y - a.y) * dy) / l2, 0.0, 1.0);
    return std::hypot(c.x - a.x - t * dx, c.y - a.y - t * dy);
}

// Signed distance from c to a convex polygon (counterclockwise): the depth inside as a
// positive number, the distance outside as a negative one.
double signed_distance(const std::vector<P2>& h, P2 c) {
    if (h.size() == 1) return -std::hypot(c.x - h[0].x, c.y - h[0].y);
    if (h.size() == 2) return -segment_distance(c, h[0], h[1]);
    double depth = 1e18, out = 1e18;
    bool inside = true;
    for (size_t i = 0; i < h.size(); ++i) {
        P2 a = h[i], b = h[(i + 1) % h.size()];
        double len = std::hypot(b.x - a.x, b.y - a.y);
        double d = cross(a, b, c) / len;
        if (d < 0) inside = false;
        depth = std::min(depth, d);
        out = std::min(out, segment_distance(c, a, b));
    }
    return inside ? depth : -out;
}

using Weights = std::map<std::pair<int, int>, int>;

struct Model {
    std::map<std::pair<int, int>, bool> inked, near;
    int lo_col = 0, hi_col = 0, lo_row = 0, hi_row = 0;
};

// The pixels whose centres the pen sweeps: each piece of the flattened path, moved over
// the pen, covers the convex hull of the pen at its two ends.
Model model_of(const Stroke& s, const std::vector<P2>& pen) {
    std::vector<P2> line;
    line.push_back({px(s.cubics[0].x0), px(s.cubics[0].y0)});
    for (const FixedCubic& c : s.cubics)
        flatten({px(c.x0), px(c.y0)}, {px(c.c1x), px(c.c1y)}, {px(c.c2x), px(c.c2y)},
                {px(c.x3), px(c.y3)}, line, 0);
    struct Piece {
        std::vector<P2> hull;
        double xlo, xhi, ylo, yhi;
    };
    std::vector<Piece> pieces;
    double xmin = 1e18, xmax = -1e18, ymin = 1e18, ymax = -1e18;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        P2 a = line[i], b = line[i + 1];
        std::vector<P2> pts;
        for (P2 v : pen) {
            pts.push_back({a.x + v.x, a.y + v.y});
            pts.push_back({b.x + v.x, b.y + v.y});
        }
        Piece p{hull_of(pts), 1e18, -1e18, 1e18, -1e18};
        for (P2 q : p.hull) {
            p.xlo = std::min(p.xlo, q.x);
            p.xhi = std::max(p.xhi, q.x);
            p.ylo = std::min(p.ylo, q.y);
            p.yhi = std::max(p.yhi, q.y);
        }
        xmin = std::min(xmin, p.xlo);
        xmax = std::max(xmax, p.xhi);
        ymin = std::min(ymin, p.ylo);
        ymax = std::max(ymax, p.yhi);
        pieces.push_back(p);
    }
    Model m;
    m.lo_col = static_cast<int>(std::floor(xmin)) - 2;
    m.hi_col = static_cast<int>(std::floor(xmax)) + 2;
    m.lo_row = static_cast<int>(std::floor(ymin)) - 2;
    m.hi_row = static_cast<int>(std::floor(ymax)) + 2;
    // The depth of a point in the deepest piece holding it, or minus its distance from
    // the nearest piece.
    auto deepest = [&](P2 q) {
        double best = -1e18;
        for (const Piece& p : pieces) {
            if (q.x < p.xlo - 1 || q.x > p.xhi + 1 || q.y < p.ylo - 1 || q.y > p.yhi + 1) continue;
            best = std::max(best, signed_distance(p.hull, q));
        }
        return best;
    };
    for (int n = m.lo_row; n <= m.hi_row; ++n)
        for (int c = m.lo_col; c <= m.hi_col; ++c) {
            P2 centre{c + 0.5, n + 0.5};
            double best = deepest(centre);
            bool near = best > -HAIR && best < HAIR;
            if (best > 0 && best < HAIR) {
                // Shallow in every piece, yet perhaps deep in their union (the pieces of a
                // thin nib are slivers): near only if a point a hair away lies outside.
                near = false;
                for (int k = 0; k < 16 && !near; ++k) {
                    double a = k * std::numbers::pi / 8;
                    near = deepest(
                               {centre.x + HAIR * std::cos(a), centre.y + HAIR * std::sin(a)}) <= 0;
                }
            }
            if (near)
                m.near[{c, n}] = true;
            else if (best > 0)
                m.inked[{c, n}] = true;
        }
    return m;
}

// --- the program's strokes ---

class StrokeCrossCheck : public Fixture {
   protected:
    int32_t low_start = 0, high_start = 0;

    void SetUp() override {
        Fixture::SetUp();
        interaction_mode = SCROLLING;
        iq_value[IQ_AUTO_ROUNDING] = 0;
        iq_value[IQ_SMOOTHING] = 0;
        iq_value[IQ_TRACE_EDGES] = 0;
        iq_value[IQ_FILL_IN] = 0;
        low_start = words_in_low_use;
        high_start = words_in_high_use;
    }

    struct Seg {
        Fixed16 x, y, c1x, c1y, c2x, c2y;
    };

    static NodeRef cycle_of(const std::vector<Seg>& segs) {
        std::vector<NodeRef> k;
        for (size_t i = 0; i < segs.size(); ++i) k.push_back(take_node(KNOT_SIZE));
        for (size_t i = 0; i < segs.size(); ++i) {
            NodeRef p = k[i], q = k[(i + 1) % segs.size()];
            set_knot_next(p, q);
            set_out_kind(p, SIDE_CONTROLS);
            set_in_kind(q, SIDE_CONTROLS);
            set_knot_x(p, segs[i].x);
            set_knot_y(p, segs[i].y);
            set_knot_out_x(p, segs[i].c1x);
            set_knot_out_y(p, segs[i].c1y);
            set_knot_in_x(q, segs[i].c2x);
            set_knot_in_y(q, segs[i].c2y);
        }
        return k[0];
    }

    static std::vector<Seg> forward(const Stroke& s) {
        std::vector<Seg> v;
        for (const FixedCubic& c : s.cubics) v.push_back({c.x0, c.y0, c.c1x, c.c1y, c.c2x, c.c2y});
        return v;
    }
    static std::vector<Seg> backward(const Stroke& s) {
        std::vector<Seg> v;
        for (auto it = s.cubics.rbegin(); it != s.cubics.rend(); ++it)
            v.push_back({it->x3, it->y3, it->c2x, it->c2y, it->c1x, it->c1y});
        return v;
    }

    static void fill_cycle(NodeRef path, NodeRef pen, bool reversed) {
        current_pen = pen;
        draw_mode = 0;
        current_weight = 1;
        reverse_turns = reversed;
        NodeRef spec = make_octant_spec(path, pen_reach(pen), 0);
        if (pen_reach(pen) == 0)
            fill_octant_spec(spec);
        else
            fill_pen_envelope(spec);
        reverse_turns = false;
    }

    // The stroke as the paint statement draws it: an open path along and back as one
    // cycle, a closed one as two cycles, the second the reverse of the first.
    static NodeRef draw(const Stroke& s, NodeRef pen) {
        NodeRef h = take_node(EDGE_HEADER_SIZE);
        init_picture(h);
        current_picture = h;
        if (s.closed) {
            fill_cycle(cycle_of(forward(s)), pen, false);
            fill_cycle(cycle_of(backward(s)), pen, true);
        } else {
            std::vector<Seg> all = forward(s);
            for (const Seg& b : backward(s)) all.push_back(b);
            fill_cycle(cycle_of(all), pen, false);
        }
        current_pen = NULL_PEN;
        return h;
    }

    static Weights weights_of(NodeRef h) {
        Weights out;
        int n = row_lo(h) - COORD_BIAS;
        int shift = col_shift(h);
        for (NodeRef r = first_row(h); r != h; r = row_up(r), ++n) {
            std::map<int, int> change;
            for (NodeRef p = sorted_edges(r); p != SENTINEL_REF; p = edge_next(p))
                change[code_column(edge_code(p)) - shift] += code_weight(edge_code(p));
            for (NodeRef p = new_edges(r); p > ROW_UNCHANGED; p = edge_next(p))
                change[code_column(edge_code(p)) - shift] += code_weight(edge_code(p));
            int run = 0;
            for (auto it = change.begin(); it != change.end();) {
                int m = it->first;
                run += it->second;
                ++it;
                int next = it == change.end() ? m : it->first;
                for (int c = m; c < next; ++c)
                    if (run != 0) out[{c, n}] = run;
            }
            EXPECT_EQ(run, 0) << "row " << n << " does not come back to weight 0";
        }
        return out;
    }

    static std::vector<P2> pen_vertices(NodeRef pen) {
        std::vector<P2> v;
        NodeRef path = pen_outline_path(pen);
        NodeRef p = path;
        do {
            v.push_back({px(knot_x(p)), px(knot_y(p))});
            p = knot_next(p);
        } while (p != path);
        release_path(path);
        return v;
    }

    struct Result {
        int compared = 0, skipped = 0, inked = 0, mismatches = 0;
        std::string first;
    };

    Result check(const Stroke& s, NodeRef pen, bool exact) {
        Model m = model_of(s, pen_vertices(pen));
        NodeRef h = draw(s, pen);
        Weights got = weights_of(h);
        release_picture(h);
        Result r;
        auto note = [&](std::pair<int, int> at, int want, int have) {
            if (++r.mismatches <= 8) {
                std::ostringstream o;
                o << " (" << at.first << "," << at.second << "): want " << want << " got " << have
                  << ";";
                r.first += o.str();
            }
        };
        for (int n = m.lo_row; n <= m.hi_row; ++n)
            for (int c = m.lo_col; c <= m.hi_col; ++c) {
                if (m.near.count({c, n})) {
                    ++r.skipped;
                    continue;
                }
                ++r.compared;
                int want = m.inked.count({c, n}) ? 1 : 0;
                auto g = got.find({c, n});
                int have = g == got.end() ? 0 : g->second;
                r.inked += want;
                // Where the band overlaps itself (the stroke doubles back, or the pen is
                // flatter than the curve on its inner side) the outline winds twice.
                bool agrees = exact ? want == have : (want == 0 ? have == 0 : have >= 1);
                if (!agrees) note({c, n}, want, have);
            }
        for (auto& [at, w] : got)
            if (at.first < m.lo_col || at.first > m.hi_col || at.second < m.lo_row ||
                at.second > m.hi_row)
                note(at, 0, w);
        return r;
    }

    // With `exact`, every pixel swept gets weight 1 (the band never overlaps itself);
    // otherwise the swept pixels are inked and no other.
    void expect_matches(const std::string& name, const Stroke& s, NodeRef pen, int min_inked,
                        bool exact) {
        SCOPED_TRACE(name);
        Result r = check(s, pen, exact);
        EXPECT_EQ(r.mismatches, 0) << r.first;
        EXPECT_GE(r.inked, min_inked);
        EXPECT_LE(r.skipped * 20, r.compared + 20) << "too many centres on the outline";
    }

    // Pens of the kinds a designer uses.
    static NodeRef elliptic_pen(double major, double minor, double degrees) {
        NodeRef k = make_elliptic_pen(to_fixed(major), to_fixed(minor),
                                      static_cast<Angle20>(std::lround(degrees * (1 << 20))));
        NodeRef pen = make_polygon_pen(k);
        release_path(k);
        return pen;
    }
    static NodeRef polygon_pen(const std::vector<P2>& pts) {
        std::vector<NodeRef> k;
        for (size_t i = 0; i < pts.size(); ++i) k.push_back(take_node(KNOT_SIZE));
        for (size_t i = 0; i < pts.size(); ++i) {
            set_knot_next(k[i], k[(i + 1) % k.size()]);
            set_knot_x(k[i], to_fixed(pts[i].x));
            set_knot_y(k[i], to_fixed(pts[i].y));
            set_in_kind(k[i], SIDE_CONTROLS);
            set_out_kind(k[i], SIDE_CONTROLS);
        }
        NodeRef pen = make_polygon_pen(k[0]);
        release_path(k[0]);
        return pen;
    }
};

TEST_F(StrokeCrossCheck, StraightStrokesInEveryDirection) {
    struct PenCase {
        std::string name;
        NodeRef pen;
        int min_inked;
    };
    const std::vector<PenCase> pens = {
        {"round 3", elliptic_pen(3, 3, 0), 30},
        {"round 7.3", elliptic_pen(7.3, 7.3, 0), 90},
        {"ellipse 9 by 3 at 30", elliptic_pen(9, 3, 30), 40},
        {"slanted square", polygon_pen({{-1.3, -1.1}, {1.6, -1.4}, {1.3, 1.1}, {-1.6, 1.4}}), 20},
        {"thin nib", polygon_pen({{-2.4, -0.7}, {2.4, 0.7}}), 0},
        // A pen of one point sweeps no area: the stroke inks nothing at all.
        {"point off the origin", polygon_pen({{1.3, -0.7}}), 0},
    };
    for (const PenCase& c : pens) {
        ASSERT_NE(c.pen, NULL_PEN) << c.name;
        for (int k = 0; k < 24; ++k) {
            double a = (k * 15 + 7.3) * std::numbers::pi / 180;
            double len = 9 + k % 5;
            Stroke s = StrokeBuilder({0, 0})
                           .line_to({len * std::cos(a), len * std::sin(a)})
                           .finish(false, 0.31 + 0.07 * k, 0.17 - 0.05 * k);
            expect_matches(c.name + ", line at " + std::to_string(k * 15 + 7.3), s, c.pen,
                           c.min_inked, true);
        }
        release_pen(c.pen);
    }
    EXPECT_EQ(words_in_low_use, low_start);
    EXPECT_EQ(words_in_high_use, high_start);
}

TEST_F(StrokeCrossCheck, CurvesAndCorners) {
    struct Case {
        std::string name;
        Stroke stroke;
        int min_inked;
        bool gentle;  // a round pen's band along it never overlaps itself
    };
    const std::vector<Case> cases = {
        {"quarter arc", StrokeBuilder({20, 0}).arc({0, 0}, 20, 0, 90).finish(false, 0.3, 0.2), 60,
         true},
        {"half arc, clockwise",
         StrokeBuilder({-15, 0}).arc({0, 0}, 15, 180, 0).finish(false, 0.13, 0.41), 60, true},
        {"circle", StrokeBuilder({12, 0}).arc({0, 0}, 12, 0, 360).finish(true, 0.21, 0.37), 100,
         true},
        {"clockwise circle",
         StrokeBuilder({25, 0}).arc({0, 0}, 25, 360, 0).finish(true, -0.29, 0.11), 200, true},
        {"s curve",
         StrokeBuilder({0, 0}).curve_to({25, 0}, {-5, 30}, {20, 30}).finish(false, 0.17, 0.23), 60,
         true},
        {"wavy stroke within one octant",
         StrokeBuilder({0, 0})
             .curve_to({14, 1}, {10, 9}, {30, 10})
             .curve_to({44, 11}, {40, 19}, {60, 20})
             .finish(false, 0.11, 0.43),
         100, true},
        {"zigzag",
         StrokeBuilder({0, 0})
             .line_to({10, 12})
             .line_to({20, -3})
             .line_to({28, 15})
             .line_to({29, -9})
             .finish(false, 0.37, 0.19),
         100, false},
        {"hairpin",
         StrokeBuilder({0, 0}).line_to({30, 2}).line_to({0, 5}).finish(false, 0.23, 0.31), 60,
         false},
        {"loop with a cusp",
         StrokeBuilder({0, 0}).curve_to({40, 30}, {-20, 30}, {20, 0}).finish(false, 0.41, 0.07), 60,
         false},
        {"single point", StrokeBuilder({3, 4}).line_to({3, 4}).finish(false, 0.3, 0.2), 1, true},
    };
    struct PenCase {
        std::string name;
        NodeRef pen;
        bool round;
    };
    const std::vector<PenCase> pens = {
        {"round 4.6", elliptic_pen(4.6, 4.6, 0), true},
        {"ellipse 11 by 2.5 at -40", elliptic_pen(11, 2.5, -40), false},
        {"triangle", polygon_pen({{-2, -1.5}, {2.5, -1}, {0.3, 2.2}}), false},
    };
    for (const PenCase& p : pens) {
        for (const Case& c : cases)
            expect_matches(p.name + ", " + c.name, c.stroke, p.pen, c.min_inked,
                           p.round && c.gentle);
        release_pen(p.pen);
    }
    EXPECT_EQ(words_in_low_use, low_start);
    EXPECT_EQ(words_in_high_use, high_start);
}

// Round pens of every size from a pixel up, along one curve at several placements
// within a pixel: the envelope must follow each polygon the ellipse construction makes.
TEST_F(StrokeCrossCheck, PenSizesSweep) {
    for (double d = 1; d <= 24; d += 2.9) {
        NodeRef pen = elliptic_pen(d, d * 0.7, 17 * d);
        for (int k = 0; k < 2; ++k) {
            Stroke s = StrokeBuilder({0, 0})
                           .curve_to({20, -10}, {30, 25}, {50, 15})
                           .finish(false, 0.13 + 0.29 * k, 0.07 + 0.31 * k);
            expect_matches("size " + std::to_string(d) + " placement " + std::to_string(k), s, pen,
                           40, false);
        }
        release_pen(pen);
    }
}

// Random strokes with random pens: chains of cubics that may wind and cross anywhere,
// drawn with ellipses and with convex polygons of a few corners.
TEST_F(StrokeCrossCheck, RandomStrokes) {
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int trial = 0; trial < 60; ++trial) {
        NodeRef pen;
        if (trial % 2 == 0) {
            double major = 1 + 14 * unit(rng);
            pen = elliptic_pen(major, major * (0.2 + 0.8 * unit(rng)), 360 * unit(rng) - 180);
        } else {
            std::vector<P2> pts;
            int corners = 1 + static_cast<int>(6 * unit(rng));
            for (int i = 0; i < corners; ++i) pts.push_back({8 * unit(rng) - 4, 8 * unit(rng) - 4});
            pen = polygon_pen(hull_of(pts));
        }
        ASSERT_NE(pen, NULL_PEN);
        auto at = [&] { return P2{60 * unit(rng), 60 * unit(rng)}; };
        StrokeBuilder b(at());
        int cubics = 1 + trial % 3;
        for (int i = 0; i < cubics; ++i) b.curve_to(at(), at(), at());
        Stroke s = b.finish(false, 0, 0);
        expect_matches("random stroke " + std::to_string(trial), s, pen, 0, false);
        release_pen(pen);
    }
    EXPECT_EQ(words_in_low_use, low_start);
    EXPECT_EQ(words_in_high_use, high_start);
}

// The model itself on strokes whose areas are known, so that a wrong model cannot make a
// wrong stroke pass.
TEST_F(StrokeCrossCheck, ModelAgreesWithKnownAreas) {
    // A square pen of side 4 along a horizontal line of length 20: a 24 by 4 rectangle.
    std::vector<P2> square{{-2, -2}, {2, -2}, {2, 2}, {-2, 2}};
    Stroke line = StrokeBuilder({0, 0}).line_to({20, 0}).finish(false, 0.25, 0.25);
    Model m = model_of(line, square);
    EXPECT_EQ(m.inked.size() + m.near.size(), 24u * 4u);
    // A round 10-gon of radius 5 swept along a circle of radius 30: an annulus.
    std::vector<P2> decagon;
    for (int k = 0; k < 10; ++k)
        decagon.push_back(
            {5 * std::cos(k * std::numbers::pi / 5), 5 * std::sin(k * std::numbers::pi / 5)});
    Stroke ring = StrokeBuilder({30, 0}).arc({0, 0}, 30, 0, 360).finish(true, 0.3, 0.1);
    Model a = model_of(ring, decagon);
    double area = std::numbers::pi * (35.0 * 35 - 25.0 * 25);
    EXPECT_NEAR(static_cast<double>(a.inked.size()), area, 0.06 * area);
}

}  // namespace
}  // namespace ql::test
