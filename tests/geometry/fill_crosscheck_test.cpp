// Filling whole contours, checked pixel by pixel against an independent model: the
// winding number of every pixel centre, found in double precision on a finely flattened
// copy of the very same cubics. Filling inks exactly the pixels whose centres the
// contour winds around, each with the winding number times the weight; only centres
// that lie within a hair of the outline, where the fixed-point cutting of the curve may
// legitimately fall to either side, are left out of the comparison.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/outlines.h"
#include "core/alloc.h"
#include "core/arith.h"
#include "eval/internals.h"
#include "geometry/fill.h"
#include "geometry/octants.h"
#include "geometry/paths.h"
#include "geometry/pictures.h"
#include "tests/support/fixture.h"

namespace ql::test {
namespace {

using outlines::ContourBuilder;
using outlines::Outline;
using outlines::Point;

constexpr Fixed16 ONE = 65536;
// Centres closer than this (in pixels) to the outline are not compared.
constexpr double HAIR = 0.01;
// How far the flattened copy may stray from the true curve, in pixels.
constexpr double FLATNESS = 1e-4;

// One cubic of a contour in the node store's own numbers: start point and controls.
struct FixedSegment {
    Fixed16 x, y, c1x, c1y, c2x, c2y;
};
using FixedContour = std::vector<FixedSegment>;

double px(Fixed16 v) {
    return v / 65536.0;
}
Fixed16 to_fixed(double v) {
    return static_cast<Fixed16>(std::lround(v * 65536.0));
}

// Weights by (column, row) of the pixels whose weight is not zero.
using Weights = std::map<std::pair<int, int>, int>;

// --- the model: winding numbers of pixel centres ---

struct Edge {
    double x0, y0, x1, y1;
};

void flatten(Point p0, Point p1, Point p2, Point p3, std::vector<Edge>& out, int depth) {
    // The curve stays within the hull of its controls: once both inner controls are this
    // close to the chord, the chord is as good as the curve.
    auto off_chord = [&](Point c) {
        double dx = p3.x - p0.x, dy = p3.y - p0.y;
        double len = std::hypot(dx, dy);
        if (len < 1e-12) return std::hypot(c.x - p0.x, c.y - p0.y);
        double t = ((c.x - p0.x) * dx + (c.y - p0.y) * dy) / (len * len);
        t = std::clamp(t, 0.0, 1.0);
        return std::hypot(c.x - p0.x - t * dx, c.y - p0.y - t * dy);
    };
    if (depth >= 24 || std::max(off_chord(p1), off_chord(p2)) <= FLATNESS) {
        out.push_back({p0.x, p0.y, p3.x, p3.y});
        return;
    }
    auto mid = [](Point a, Point b) { return Point{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
    Point a = mid(p0, p1), b = mid(p1, p2), c = mid(p2, p3);
    Point d = mid(a, b), e = mid(b, c), m = mid(d, e);
    flatten(p0, a, d, m, out, depth + 1);
    flatten(m, e, c, p3, out, depth + 1);
}

std::vector<Edge> flattened(const std::vector<FixedContour>& contours) {
    std::vector<Edge> edges;
    for (const FixedContour& c : contours) {
        for (size_t i = 0; i < c.size(); ++i) {
            const FixedSegment& s = c[i];
            const FixedSegment& t = c[(i + 1) % c.size()];
            flatten({px(s.x), px(s.y)}, {px(s.c1x), px(s.c1y)}, {px(s.c2x), px(s.c2y)},
                    {px(t.x), px(t.y)}, edges, 0);
        }
    }
    return edges;
}

struct Model {
    Weights weights;                        // expected, non-zero only
    std::vector<std::pair<int, int>> near;  // centres too close to the outline to judge
    int lo_col = 0, hi_col = 0, lo_row = 0, hi_row = 0;  // the pixels examined
};

// Winding numbers (counterclockwise counts +1) of every pixel centre (m + 1/2, n + 1/2)
// around the outline, times `weight`, row by row: a horizontal line through the centres
// meets the edges in crossings that each add the edge's direction to every centre on
// its left. The sign follows the edges a picture gets: a boundary going down a row adds
// the weight to the pixels on its right, one going up takes it away, so a
// counterclockwise contour (down on its left side, up on its right) is inked with the
// weight itself.
Model model_of(const std::vector<FixedContour>& contours, int weight) {
    std::vector<Edge> edges = flattened(contours);
    double xmin = 1e9, xmax = -1e9, ymin = 1e9, ymax = -1e9;
    for (const Edge& e : edges) {
        xmin = std::min({xmin, e.x0, e.x1});
        xmax = std::max({xmax, e.x0, e.x1});
        ymin = std::min({ymin, e.y0, e.y1});
        ymax = std::max({ymax, e.y0, e.y1});
    }
    Model m;
    m.lo_col = static_cast<int>(std::floor(xmin)) - 2;
    m.hi_col = static_cast<int>(std::floor(xmax)) + 2;
    m.lo_row = static_cast<int>(std::floor(ymin)) - 2;
    m.hi_row = static_cast<int>(std::floor(ymax)) + 2;
    for (int n = m.lo_row; n <= m.hi_row; ++n) {
        double yc = n + 0.5;
        std::vector<std::pair<double, int>> crossings;
        std::vector<std::pair<double, double>> close;  // x ranges near the outline
        for (const Edge& e : edges) {
            double lo = std::min(e.y0, e.y1), hi = std::max(e.y0, e.y1);
            if ((e.y0 <= yc) != (e.y1 <= yc)) {
                double x = e.x0 + (yc - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0);
                crossings.push_back({x, e.y1 > e.y0 ? 1 : -1});
            }
            if (hi < yc - HAIR || lo > yc + HAIR) continue;
            // The part of the edge inside the band yc +- HAIR, widened by HAIR: every
            // centre of this row within HAIR of the edge lies in it.
            double xa = e.x0, xb = e.x1;
            if (hi - lo > 1e-15) {
                double ta = std::clamp((yc - HAIR - e.y0) / (e.y1 - e.y0), 0.0, 1.0);
                double tb = std::clamp((yc + HAIR - e.y0) / (e.y1 - e.y0), 0.0, 1.0);
                xa = e.x0 + ta * (e.x1 - e.x0);
                xb = e.x0 + tb * (e.x1 - e.x0);
            }
            close.push_back({std::min(xa, xb) - HAIR, std::max(xa, xb) + HAIR});
        }
        for (int c = m.lo_col; c <= m.hi_col; ++c) {
            double xc = c + 0.5;
            bool is_near = false;
            for (auto& [a, b] : close)
                if (xc >= a && xc <= b) is_near = true;
            if (is_near) {
                m.near.push_back({c, n});
                continue;
            }
            int w = 0;
            for (auto& [x, dir] : crossings)
                if (x > xc) w += dir;
            if (w != 0) m.weights[{c, n}] = w * weight;
        }
    }
    return m;
}

class FillCrossCheck : public Fixture {
   protected:
    int32_t low_start = 0, high_start = 0;

    void SetUp() override {
        Fixture::SetUp();
        // The plain rule: no rounding of the outline to the grid, no evening out of jags.
        iq_value[IQ_AUTO_ROUNDING] = 0;
        iq_value[IQ_SMOOTHING] = 0;
        iq_value[IQ_TRACE_EDGES] = 0;
        reverse_turns = false;
        low_start = words_in_low_use;
        high_start = words_in_high_use;
    }

    // A cyclic path with explicit controls.
    static NodeRef path_of(const FixedContour& c) {
        std::vector<NodeRef> k;
        for (size_t i = 0; i < c.size(); ++i) k.push_back(take_node(KNOT_SIZE));
        for (size_t i = 0; i < c.size(); ++i) {
            NodeRef p = k[i], q = k[(i + 1) % c.size()];
            set_knot_next(p, q);
            set_out_kind(p, SIDE_CONTROLS);
            set_in_kind(q, SIDE_CONTROLS);
            set_knot_x(p, c[i].x);
            set_knot_y(p, c[i].y);
            set_knot_out_x(p, c[i].c1x);
            set_knot_out_y(p, c[i].c1y);
            set_knot_in_x(q, c[i].c2x);
            set_knot_in_y(q, c[i].c2y);
        }
        return k[0];
    }

    // The controls of an explicit path, read back.
    static FixedContour contour_of(NodeRef h) {
        FixedContour c;
        NodeRef p = h;
        do {
            NodeRef q = knot_next(p);
            c.push_back(
                {knot_x(p), knot_y(p), knot_out_x(p), knot_out_y(p), knot_in_x(q), knot_in_y(q)});
            p = q;
        } while (p != h);
        return c;
    }

    static std::vector<FixedContour> fixed_outline(const Outline& o) {
        std::vector<FixedContour> out;
        for (const auto& contour : o) {
            FixedContour c;
            for (const auto& s : contour)
                c.push_back({to_fixed(s.p.x), to_fixed(s.p.y), to_fixed(s.c1.x), to_fixed(s.c1.y),
                             to_fixed(s.c2.x), to_fixed(s.c2.y)});
            out.push_back(c);
        }
        return out;
    }

    // Every contour filled in turn into one fresh picture.
    static NodeRef fill_all(const std::vector<FixedContour>& contours, int weight) {
        NodeRef h = take_node(EDGE_HEADER_SIZE);
        init_picture(h);
        current_picture = h;
        for (const FixedContour& c : contours) {
            current_weight = weight;
            reverse_turns = false;
            NodeRef spec = make_octant_spec(path_of(c), 0, 0);
            fill_octant_spec(spec);
        }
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

    struct Result {
        int compared = 0, skipped = 0, inked = 0, mismatches = 0;
        std::string first_mismatches;
    };

    // Fills the contours and compares every pixel with the model.
    Result check(const std::vector<FixedContour>& contours, int weight) {
        Model m = model_of(contours, weight);
        NodeRef h = fill_all(contours, weight);
        Weights got = weights_of(h);
        release_picture(h);
        EXPECT_EQ(words_in_low_use, low_start);
        EXPECT_EQ(words_in_high_use, high_start);

        Result r;
        std::map<std::pair<int, int>, bool> skip;
        for (auto& at : m.near) skip[at] = true;
        r.skipped = static_cast<int>(m.near.size());
        auto note = [&](std::pair<int, int> at, int want, int have) {
            if (++r.mismatches <= 8) {
                std::ostringstream s;
                s << " (" << at.first << "," << at.second << "): want " << want << " got " << have
                  << ";";
                r.first_mismatches += s.str();
            }
        };
        for (int n = m.lo_row; n <= m.hi_row; ++n)
            for (int c = m.lo_col; c <= m.hi_col; ++c) {
                if (skip.count({c, n})) continue;
                ++r.compared;
                auto w = m.weights.find({c, n});
                int want = w == m.weights.end() ? 0 : w->second;
                auto g = got.find({c, n});
                int have = g == got.end() ? 0 : g->second;
                if (want != 0) ++r.inked;
                if (want != have) note({c, n}, want, have);
            }
        // Nothing may be inked outside the examined box.
        for (auto& [at, w] : got)
            if (at.first < m.lo_col || at.first > m.hi_col || at.second < m.lo_row ||
                at.second > m.hi_row)
                note(at, 0, w);
        return r;
    }

    void expect_matches(const std::string& name, const std::vector<FixedContour>& contours,
                        int weight, int min_inked) {
        SCOPED_TRACE(name);
        Result r = check(contours, weight);
        EXPECT_EQ(r.mismatches, 0) << r.first_mismatches;
        // The comparison must have had something to judge.
        EXPECT_GE(r.inked, min_inked);
        EXPECT_LE(r.skipped * 20, r.compared + 20) << "too many centres on the outline";
    }
};

// --- the shapes ---

Outline square(double side, bool counterclockwise) {
    std::vector<Point> pts{{0, 0}, {side, 0}, {side, side}, {0, side}};
    if (!counterclockwise) std::reverse(pts.begin(), pts.end());
    return {outlines::polygon(pts)};
}

// A star of `points` tips; with step 1 its outline goes round the centre once (a
// concave polygon), with step 2 the pentagram crosses itself and winds twice round the
// middle.
Outline star(int points, double r_out, double r_in, int step) {
    std::vector<Point> pts;
    const double pi = std::numbers::pi;
    if (step == 1) {
        for (int k = 0; k < 2 * points; ++k) {
            double a = pi / 2 + k * pi / points;
            double r = k % 2 == 0 ? r_out : r_in;
            pts.push_back({r * std::cos(a), r * std::sin(a)});
        }
    } else {
        for (int k = 0; k < points; ++k) {
            double a = pi / 2 + k * step * 2 * pi / points;
            pts.push_back({r_out * std::cos(a), r_out * std::sin(a)});
        }
    }
    return {outlines::polygon(pts)};
}

// A figure eight through the origin: the right lobe runs counterclockwise and the left
// one clockwise, so they are inked with opposite signs.
Outline figure_eight(double s) {
    return {ContourBuilder({0, 0})
                .curve_to({0.5 * s, -0.5 * s}, {s, -0.5 * s}, {s, 0})
                .curve_to({s, 0.5 * s}, {0.5 * s, 0.5 * s}, {0, 0})
                .curve_to({-0.5 * s, -0.5 * s}, {-s, -0.5 * s}, {-s, 0})
                .curve_to({-s, 0.5 * s}, {-0.5 * s, 0.5 * s}, {0, 0})
                .close()};
}

// A "c"-like shape: a thick arc with flat ends, one contour with a deep bay.
Outline letter_c() {
    const double a = 40 * std::numbers::pi / 180;
    return {ContourBuilder({0.45 + 0.45 * std::cos(a), 0.5 + 0.5 * std::sin(a)})
                .arc({0.45, 0.5}, 0.45, 0.5, 40, 320)
                .line_to({0.45 + 0.28 * std::cos(a), 0.5 - 0.34 * std::sin(a)})
                .arc({0.45, 0.5}, 0.28, 0.34, 320, 40)
                .close()};
}

struct Shape {
    std::string name;
    Outline outline;
    double scale, dx, dy;
    int weight;
    int min_inked;  // a lower bound on the pixels the model inks
};

std::vector<Shape> shapes() {
    using namespace outlines;
    return {
        {"tiny square", square(1, true), 3.1, 0.27, 0.41, 1, 6},
        {"square", square(1, true), 17.3, -5.37, 2.21, 1, 250},
        {"clockwise square", square(1, false), 17.3, 3.63, -8.79, 1, 250},
        {"heavy square", square(1, true), 9.6, 0.13, 0.29, 3, 70},
        {"negative square", square(1, false), 9.6, 0.13, 0.29, -2, 70},
        {"triangle", {polygon({{0, 0}, {1, 0.13}, {0.31, 0.87}})}, 23.7, 1.19, -3.33, 1, 180},
        {"thin triangle", {polygon({{0, 0}, {1, 0.03}, {0.6, 0.2}})}, 61.3, -20.4, 5.06, 1, 80},
        {"clockwise triangle",
         {polygon({{0, 0}, {0.31, 0.87}, {1, 0.13}})},
         41.1,
         0.77,
         0.35,
         1,
         600},
        {"star", star(5, 1, 0.4, 1), 30.2, 0.31, 0.17, 1, 900},
        {"pentagram", star(5, 1, 0, 2), 44.6, -0.42, 0.23, 1, 2000},
        {"seven-point star", star(7, 1, 0.55, 1), 97.3, 0.11, -0.37, 1, 9000},
        {"small circle", {ellipse({0, 0}, 1, 1, true)}, 2.03, 0.21, 0.33, 1, 9},
        {"circle r 6", {ellipse({0, 0}, 1, 1, true)}, 6.07, 10.19, 20.43, 1, 100},
        {"clockwise circle r 25", {ellipse({0, 0}, 1, 1, false)}, 25.3, -0.19, 0.07, 1, 1900},
        {"circle r 100", {ellipse({0, 0}, 1, 1, true)}, 99.7, 0.33, -0.29, 1, 30000},
        {"ellipse", {ellipse({0, 0}, 1, 0.3, true)}, 80.9, 0.13, 0.47, 1, 6000},
        {"o", letter_o(), 12.2, 0.37, 0.11, 1, 40},
        {"o large", letter_o(), 197.7, -41.3, 3.21, 1, 12000},
        {"D", letter_D(), 31.7, 0.23, 0.19, 1, 250},
        {"D large", letter_D(), 183.1, 7.7, -90.1, 1, 10000},
        {"B", letter_B(), 57.3, 0.41, 0.13, 1, 800},
        {"B large", letter_B(), 201.3, -100.4, -100.8, 1, 10000},
        {"c", letter_c(), 88.8, 0.31, 0.29, 1, 1500},
        {"reversed o",
         {reversed(letter_o()[0]), reversed(letter_o()[1])},
         47.1,
         0.29,
         0.41,
         1,
         500},
        {"figure eight", figure_eight(1), 38.3, 0.13, 0.31, 1, 700},
        {"reversed figure eight", {reversed(figure_eight(1)[0])}, 12.9, 40.17, -0.31, 1, 70},
    };
}

TEST_F(FillCrossCheck, ShapesInkTheCentresTheyWindAround) {
    for (const Shape& s : shapes()) {
        Outline o = outlines::placed(s.outline, s.scale, s.dx, s.dy);
        expect_matches(s.name, fixed_outline(o), s.weight, s.min_inked);
    }
}

// The model itself, on shapes whose areas are known: if it were wrong, the comparison
// above could agree with a wrong filling.
TEST_F(FillCrossCheck, ModelAgreesWithKnownAreas) {
    const double pi = std::numbers::pi;
    auto count = [](const Model& m, int w) {
        int k = 0;
        for (auto& [at, v] : m.weights) k += v == w;
        return k;
    };
    // A circle of radius 50: pi r^2 centres, give or take the perimeter's pixels.
    Model c = model_of(
        fixed_outline(outlines::placed({outlines::ellipse({0, 0}, 1, 1, true)}, 50, 0.3, 0.1)), 1);
    EXPECT_NEAR(count(c, 1), pi * 2500, 2 * pi * 50 * 0.5);
    EXPECT_EQ(static_cast<int>(c.weights.size()), count(c, 1));
    // Clockwise: the same centres, winding -1.
    Model cw = model_of(
        fixed_outline(outlines::placed({outlines::ellipse({0, 0}, 1, 1, false)}, 50, 0.3, 0.1)), 1);
    EXPECT_EQ(count(cw, -1), count(c, 1));
    // The pentagram's inner pentagon winds twice.
    Model p = model_of(fixed_outline(outlines::placed(star(5, 1, 0, 2), 40, 0.3, 0.2)), 1);
    double inner_r = 40 * std::cos(2 * pi / 5) / std::cos(pi / 5);
    double pentagon = 2.5 * inner_r * inner_r * std::sin(2 * pi / 5);
    EXPECT_NEAR(count(p, 2), pentagon, 4 * inner_r);
    // The figure eight: two lobes of equal size and opposite sign.
    Model e = model_of(fixed_outline(outlines::placed(figure_eight(1), 30, 0.3, 0.2)), 1);
    EXPECT_GT(count(e, 1), 300);
    EXPECT_NEAR(count(e, -1), count(e, 1), 60);
}

// Contours whose controls the path chooser places: circles through four (or more) free
// knots, and shapes with curls, given directions and tensions at their knots.
TEST_F(FillCrossCheck, ChosenControlsInkTheCentresTheyWindAround) {
    struct Knot {
        double x, y;
        uint8_t in, out;
        double in_arg = 0, out_arg = 0;  // direction (degrees) or curl
        double tension = 1;
    };
    struct Case {
        std::string name;
        std::vector<Knot> knots;
        double scale, dx, dy;
        int min_inked;
    };
    auto circle = [](int n, bool ccw) {
        std::vector<Knot> k;
        for (int i = 0; i < n; ++i) {
            double a = (ccw ? 1 : -1) * 2 * std::numbers::pi * i / n;
            k.push_back({std::cos(a), std::sin(a), SIDE_FREE, SIDE_FREE});
        }
        return k;
    };
    const std::vector<Case> cases = {
        {"four free knots, r 3", circle(4, true), 3.21, 0.17, 0.39, 20},
        {"four free knots, r 12", circle(4, true), 12.3, -0.33, 0.27, 400},
        {"four free knots, r 60", circle(4, false), 60.7, 0.29, -0.13, 10000},
        {"eight free knots, r 150", circle(8, true), 150.2, 0.07, 0.41, 65000},
        {"teardrop with a curled corner",
         {{0, 1, SIDE_CURL, SIDE_CURL, 1, 1},
          {-0.6, -0.2, SIDE_FREE, SIDE_FREE},
          {0, -0.8, SIDE_FREE, SIDE_FREE},
          {0.6, -0.2, SIDE_FREE, SIDE_FREE}},
         70.3,
         0.21,
         0.33,
         5000},
        {"given directions",
         {{1, 0, SIDE_DIRECTION, SIDE_DIRECTION, 90, 90},
          {0, 1, SIDE_DIRECTION, SIDE_DIRECTION, 180, 180},
          {-1, 0, SIDE_FREE, SIDE_FREE},
          {0, -1, SIDE_DIRECTION, SIDE_DIRECTION, 0, 0}},
         45.1,
         0.31,
         0.09,
         4000},
        {"high tension",
         {{1, 0, SIDE_FREE, SIDE_FREE, 0, 0, 3},
          {0, 1, SIDE_FREE, SIDE_FREE, 0, 0, 3},
          {-1, 0, SIDE_FREE, SIDE_FREE, 0, 0, 3},
          {0, -1, SIDE_FREE, SIDE_FREE, 0, 0, 3}},
         33.3,
         0.23,
         0.11,
         2000},
        {"loose, wide loop",
         {{1, 0, SIDE_FREE, SIDE_FREE, 0, 0, 0.8},
          {0, 0.5, SIDE_FREE, SIDE_FREE},
          {-1, 0, SIDE_FREE, SIDE_FREE, 0, 0, 0.8},
          {0, -0.5, SIDE_FREE, SIDE_FREE}},
         88.1,
         0.37,
         0.23,
         6000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<NodeRef> k;
        for (size_t i = 0; i < c.knots.size(); ++i) k.push_back(take_node(KNOT_SIZE));
        for (size_t i = 0; i < c.knots.size(); ++i) {
            const Knot& d = c.knots[i];
            NodeRef p = k[i];
            set_knot_next(p, k[(i + 1) % k.size()]);
            set_knot_x(p, to_fixed(d.x * c.scale + c.dx));
            set_knot_y(p, to_fixed(d.y * c.scale + c.dy));
            set_in_kind(p, d.in);
            set_out_kind(p, d.out);
            Fixed16 t = to_fixed(d.tension);
            auto arg = [](uint8_t kind, double v) {
                return kind == SIDE_DIRECTION ? static_cast<int32_t>(std::lround(v * (1 << 20)))
                                              : to_fixed(v);
            };
            set_knot_in_x(p, arg(d.in, d.in_arg));
            set_knot_out_x(p, arg(d.out, d.out_arg));
            set_knot_in_y(p, t);
            set_knot_out_y(p, t);
        }
        choose_controls(k[0]);
        FixedContour fc = contour_of(k[0]);
        release_path(k[0]);
        ASSERT_EQ(fc.size(), c.knots.size());
        expect_matches(c.name, {fc}, 1, c.min_inked);
    }
}

// Shapes of every size from a few pixels up, at many offsets inside a pixel: each
// placement moves the outline relative to the centres and so exercises other roundings.
TEST_F(FillCrossCheck, SizesAndOffsetsSweep) {
    std::vector<std::pair<std::string, Outline>> family = {
        {"o", outlines::letter_o()},
        {"D", outlines::letter_D()},
        {"B", outlines::letter_B()},
        {"circle", {outlines::ellipse({0, 0}, 0.5, 0.5, true)}},
    };
    const double sizes[] = {4.3, 7.9, 15.1, 26.6, 53.3, 111.1};
    int k = 0;
    for (auto& [name, o] : family) {
        for (double size : sizes) {
            for (int j = 0; j < 3; ++j, ++k) {
                double dx = std::fmod(0.137 * k + 0.05, 1.0) - 7;
                double dy = std::fmod(0.291 * k + 0.08, 1.0) + 3;
                std::ostringstream s;
                s << name << " size " << size << " at (" << dx << ", " << dy << ")";
                expect_matches(s.str(), fixed_outline(outlines::placed(o, size, dx, dy)), 1, 0);
            }
        }
    }
}

}  // namespace
}  // namespace ql::test
