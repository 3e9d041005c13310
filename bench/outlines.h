// Closed outlines made of cubic Bezier segments, in plain doubles: the shapes that the
// filling cross-check and the filling benchmark draw. Nothing here touches the node
// store; the users turn the numbers into knots (or into another rasteriser's outline)
// themselves.
//
// Letters are drawn on a body of height 1 (baseline 0, top 1). Outer contours run
// counterclockwise and counters clockwise, so that with the nonzero rule every inked
// pixel has winding number +1.
#pragma once
#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace ql::outlines {

struct Point {
    double x, y;
};

// One cubic: its start and its two controls. Its end is the start of the next segment
// of the contour (the first one's for the last segment).
struct Segment {
    Point p, c1, c2;
};

using Contour = std::vector<Segment>;
using Outline = std::vector<Contour>;

// Builds one closed contour piece by piece.
class ContourBuilder {
   public:
    explicit ContourBuilder(Point start) : at_(start), start_(start) {}

    // A straight side, its controls at a third and two thirds (as the path chooser
    // places them for a straight line).
    ContourBuilder& line_to(Point q) {
        Point p = at_;
        segs_.push_back({p,
                         {p.x + (q.x - p.x) / 3, p.y + (q.y - p.y) / 3},
                         {p.x + 2 * (q.x - p.x) / 3, p.y + 2 * (q.y - p.y) / 3}});
        at_ = q;
        return *this;
    }

    ContourBuilder& curve_to(Point c1, Point c2, Point q) {
        segs_.push_back({at_, c1, c2});
        at_ = q;
        return *this;
    }

    // An elliptic arc about (cx, cy) from angle a0 to a1 (degrees; a1 < a0 runs
    // clockwise), in pieces of at most 90 degrees. The arc starts where the contour
    // stands, which must be the ellipse's point at a0.
    ContourBuilder& arc(Point centre, double rx, double ry, double a0, double a1) {
        int pieces = static_cast<int>(std::ceil(std::fabs(a1 - a0) / 90.0 - 1e-9));
        if (pieces < 1) pieces = 1;
        double step = (a1 - a0) / pieces * std::numbers::pi / 180;
        double a = a0 * std::numbers::pi / 180;
        // Handle length of a unit arc of this angle.
        double k = 4.0 / 3.0 * std::tan(step / 4);
        for (int i = 0; i < pieces; ++i) {
            double b = a + step;
            Point p{centre.x + rx * std::cos(a), centre.y + ry * std::sin(a)};
            Point q{centre.x + rx * std::cos(b), centre.y + ry * std::sin(b)};
            Point c1{p.x - k * rx * std::sin(a), p.y + k * ry * std::cos(a)};
            Point c2{q.x + k * rx * std::sin(b), q.y - k * ry * std::cos(b)};
            segs_.push_back({p, c1, c2});
            a = b;
        }
        at_ = {centre.x + rx * std::cos(a), centre.y + ry * std::sin(a)};
        return *this;
    }

    // Closes the contour with a straight side unless it is back at its start already.
    Contour close() {
        if (std::fabs(at_.x - start_.x) > 1e-12 || std::fabs(at_.y - start_.y) > 1e-12)
            line_to(start_);
        return segs_;
    }

   private:
    Point at_, start_;
    Contour segs_;
};

// The same contour run the other way round.
inline Contour reversed(const Contour& c) {
    Contour out;
    size_t n = c.size();
    for (size_t i = 0; i < n; ++i) {
        const Segment& s = c[n - 1 - i];
        Point end = c[(2 * n - i) % n].p;  // the end of segment n - 1 - i
        out.push_back({end, s.c2, s.c1});
    }
    return out;
}

// Scaled by s about the origin, then moved by (dx, dy).
inline Outline placed(const Outline& o, double s, double dx, double dy) {
    Outline out;
    for (const Contour& c : o) {
        Contour cc;
        for (const Segment& g : c)
            cc.push_back({{g.p.x * s + dx, g.p.y * s + dy},
                          {g.c1.x * s + dx, g.c1.y * s + dy},
                          {g.c2.x * s + dx, g.c2.y * s + dy}});
        out.push_back(cc);
    }
    return out;
}

inline Contour polygon(const std::vector<Point>& pts) {
    ContourBuilder b(pts[0]);
    for (size_t i = 1; i < pts.size(); ++i) b.line_to(pts[i]);
    return b.close();
}

// A full ellipse of four quarter arcs, starting at its rightmost point.
inline Contour ellipse(Point centre, double rx, double ry, bool counterclockwise) {
    ContourBuilder b({centre.x + rx, centre.y});
    if (counterclockwise)
        b.arc(centre, rx, ry, 0, 360);
    else
        b.arc(centre, rx, ry, 360, 0);
    return b.close();
}

// --- letters ---

inline Outline letter_o() {
    return {ellipse({0.45, 0.5}, 0.45, 0.5, true), ellipse({0.45, 0.5}, 0.29, 0.36, false)};
}

// A stem on the left and a bowl of two quarter arcs on the right, with one counter.
inline Outline letter_D() {
    Contour outer = ContourBuilder({0, 0})
                        .line_to({0.38, 0})
                        .arc({0.38, 0.5}, 0.45, 0.5, -90, 90)
                        .line_to({0, 1})
                        .close();
    Contour inner = ContourBuilder({0.16, 0.14})
                        .line_to({0.16, 0.86})
                        .line_to({0.38, 0.86})
                        .arc({0.38, 0.5}, 0.29, 0.36, 90, -90)
                        .close();
    return {outer, inner};
}

// Two bowls of different widths meeting in a notch, two counters.
inline Outline letter_B() {
    Contour outer = ContourBuilder({0, 0})
                        .line_to({0.42, 0})
                        .arc({0.42, 0.27}, 0.38, 0.27, -90, 90)
                        .line_to({0.36, 0.57})  // into the notch
                        .line_to({0.40, 0.56})
                        .arc({0.40, 0.78}, 0.31, 0.22, -90, 90)
                        .line_to({0, 1})
                        .close();
    Contour lower = ContourBuilder({0.15, 0.13})
                        .line_to({0.15, 0.44})
                        .line_to({0.42, 0.44})
                        .arc({0.42, 0.285}, 0.22, 0.155, 90, -90)
                        .close();
    Contour upper = ContourBuilder({0.15, 0.64})
                        .line_to({0.15, 0.88})
                        .line_to({0.40, 0.88})
                        .arc({0.40, 0.76}, 0.16, 0.12, 90, -90)
                        .close();
    return {outer, lower, upper};
}

// The letters the benchmark sets, with their names.
inline std::vector<std::pair<std::string, Outline>> bench_letters() {
    return {{"o", letter_o()}, {"D", letter_D()}, {"B", letter_B()}};
}

}  // namespace ql::outlines
