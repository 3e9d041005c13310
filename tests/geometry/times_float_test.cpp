// Crossing times and direction times checked against plain double-precision searches
// of the very same cubics (built from the stored Fixed16 points). The models share
// nothing with the interpreter but the inputs: crossings are found by subdividing both
// cubics with exact midpoint splits until their control boxes are tiny and then
// polishing every candidate with Newton's method; direction times are the roots of the
// quadratic cross product of the direction with the derivative, solved by formula.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/alloc.h"
#include "geometry/paths.h"
#include "geometry/times.h"
#include "tests/support/fixture.h"

namespace ql::test {
namespace {

constexpr double UNIT = 65536.0;

// A cubic in pixels; its points are exact multiples of 1/65536.
struct Bez {
    double x[4], y[4];
};

struct V {
    double x, y;
};

double snap(double v) {
    return std::lround(v * UNIT) / UNIT;
}

Bez snapped(const Bez& b) {
    Bez s;
    for (int i = 0; i < 4; ++i) {
        s.x[i] = snap(b.x[i]);
        s.y[i] = snap(b.y[i]);
    }
    return s;
}

V point_at(const Bez& b, double t) {
    const double r = 1 - t;
    const double w[4] = {r * r * r, 3 * r * r * t, 3 * r * t * t, t * t * t};
    V p{0, 0};
    for (int i = 0; i < 4; ++i) {
        p.x += w[i] * b.x[i];
        p.y += w[i] * b.y[i];
    }
    return p;
}

V velocity_at(const Bez& b, double t) {
    const double r = 1 - t;
    const double w[3] = {3 * r * r, 6 * r * t, 3 * t * t};
    V v{0, 0};
    for (int i = 0; i < 3; ++i) {
        v.x += w[i] * (b.x[i + 1] - b.x[i]);
        v.y += w[i] * (b.y[i + 1] - b.y[i]);
    }
    return v;
}

double cross(V a, V b) {
    return a.x * b.y - a.y * b.x;
}
double length(V a) {
    return std::hypot(a.x, a.y);
}

void halve(const Bez& b, Bez& l, Bez& r) {
    auto one = [](const double* c, double* lo, double* hi) {
        const double m01 = (c[0] + c[1]) / 2, m12 = (c[1] + c[2]) / 2, m23 = (c[2] + c[3]) / 2;
        const double a = (m01 + m12) / 2, b = (m12 + m23) / 2, mid = (a + b) / 2;
        lo[0] = c[0], lo[1] = m01, lo[2] = a, lo[3] = mid;
        hi[0] = mid, hi[1] = b, hi[2] = m23, hi[3] = c[3];
    };
    one(b.x, l.x, r.x);
    one(b.y, l.y, r.y);
}

struct Box {
    double x0, x1, y0, y1;
};
Box box_of(const Bez& b) {
    return {*std::min_element(b.x, b.x + 4), *std::max_element(b.x, b.x + 4),
            *std::min_element(b.y, b.y + 4), *std::max_element(b.y, b.y + 4)};
}

// Collects the parameter pairs (centres of the pieces) where the control boxes of the
// two cubics, widened by `slack` pixels, still meet at depth `depth`.
void near_pairs(const Bez& a, double t0, double t1, const Bez& b, double u0, double u1, int depth,
                double slack, std::vector<std::pair<double, double>>& out) {
    if (out.size() > 20000) return;
    const Box p = box_of(a), q = box_of(b);
    if (p.x0 > q.x1 + slack || q.x0 > p.x1 + slack || p.y0 > q.y1 + slack || q.y0 > p.y1 + slack)
        return;
    if (depth == 0) {
        out.push_back({(t0 + t1) / 2, (u0 + u1) / 2});
        return;
    }
    Bez al, ar, bl, br;
    halve(a, al, ar);
    halve(b, bl, br);
    const double tm = (t0 + t1) / 2, um = (u0 + u1) / 2;
    near_pairs(al, t0, tm, bl, u0, um, depth - 1, slack, out);
    near_pairs(al, t0, tm, br, um, u1, depth - 1, slack, out);
    near_pairs(ar, tm, t1, bl, u0, um, depth - 1, slack, out);
    near_pairs(ar, tm, t1, br, um, u1, depth - 1, slack, out);
}

struct Crossing {
    double t, u;
};

// Every crossing of the two cubics, polished by Newton's method on
// point_at(a, t) - point_at(b, u) = 0; `ok` is false when the search got out of hand.
std::vector<Crossing> crossings(const Bez& a, const Bez& b, bool& ok) {
    std::vector<std::pair<double, double>> cand;
    near_pairs(a, 0, 1, b, 0, 1, 22, 0, cand);
    ok = cand.size() <= 20000;
    std::vector<Crossing> found;
    for (auto [t, u] : cand) {
        bool converged = false;
        for (int it = 0; it < 60; ++it) {
            const V p = point_at(a, t), q = point_at(b, u);
            const V dp = velocity_at(a, t), dq = velocity_at(b, u);
            const double fx = p.x - q.x, fy = p.y - q.y;
            const double det = -dp.x * dq.y + dq.x * dp.y;
            if (det == 0) break;
            const double st = (-fx * dq.y + dq.x * fy) / det;
            const double su = (dp.x * fy - dp.y * fx) / det;
            t -= st;
            u -= su;
            if (std::abs(st) < 1e-15 && std::abs(su) < 1e-15) {
                converged = true;
                break;
            }
        }
        if (!converged || t < -1e-9 || t > 1 + 1e-9 || u < -1e-9 || u > 1 + 1e-9) continue;
        bool seen = false;
        for (const Crossing& c : found)
            if (std::abs(c.t - t) < 1e-7 && std::abs(c.u - u) < 1e-7) seen = true;
        if (!seen) found.push_back({t, u});
    }
    return found;
}

// An open path of one segment with the points of b.
NodeRef segment_path(const Bez& b) {
    NodeRef p = take_node(KNOT_SIZE), q = take_node(KNOT_SIZE);
    set_knot_next(p, q);
    set_knot_next(q, p);
    set_in_kind(p, SIDE_END);
    set_out_kind(p, SIDE_CONTROLS);
    set_in_kind(q, SIDE_CONTROLS);
    set_out_kind(q, SIDE_END);
    auto raw = [](double v) { return static_cast<int32_t>(std::lround(v * UNIT)); };
    set_knot_x(p, raw(b.x[0]));
    set_knot_y(p, raw(b.y[0]));
    set_knot_in_x(p, raw(b.x[0]));
    set_knot_in_y(p, raw(b.y[0]));
    set_knot_out_x(p, raw(b.x[1]));
    set_knot_out_y(p, raw(b.y[1]));
    set_knot_in_x(q, raw(b.x[2]));
    set_knot_in_y(q, raw(b.y[2]));
    set_knot_x(q, raw(b.x[3]));
    set_knot_y(q, raw(b.y[3]));
    set_knot_out_x(q, raw(b.x[3]));
    set_knot_out_y(q, raw(b.y[3]));
    return p;
}

Bez random_cubic(std::mt19937& gen, double size) {
    std::uniform_real_distribution<double> d(0, size);
    Bez b;
    for (int i = 0; i < 4; ++i) {
        b.x[i] = d(gen);
        b.y[i] = d(gen);
    }
    return snapped(b);
}

class TimesFloatTest : public Fixture {};

// --- crossings ---

// A pair with exactly one crossing, well inside both cubics, at an angle whose sine is at
// least 0.2, and no other place where the cubics come within 0.01 pixel of each other;
// only for such a pair is the first crossing the search meets unambiguous.
bool clean_single_crossing(const Bez& a, const Bez& b, Crossing& c) {
    bool ok = false;
    std::vector<Crossing> all = crossings(a, b, ok);
    if (!ok || all.size() != 1) return false;
    c = all[0];
    if (c.t < 0.01 || c.t > 0.99 || c.u < 0.01 || c.u > 0.99) return false;
    const V da = velocity_at(a, c.t), db = velocity_at(b, c.u);
    if (std::abs(cross(da, db)) < 0.2 * length(da) * length(db)) return false;
    std::vector<std::pair<double, double>> near;
    near_pairs(a, 0, 1, b, 0, 1, 14, 0.01, near);
    for (auto [t, u] : near)
        if (std::abs(t - c.t) > 0.02 || std::abs(u - c.u) > 0.02) return false;
    return true;
}

// The search answers with the first pair of pieces, 2^-17 wide in both times, whose
// control boxes meet after 17 halvings. Near a crossing at angle theta with speeds sa and
// sb such boxes lie within about (1 + sb/sa) / (sqrt 2 sin theta) pieces of it along the
// first cubic (and symmetrically along the second); a piece is half a unit of the last
// place, and the final halving with rounding adds one unit. The bound allowed is twice
// that estimate plus two units.
void check_crossing(const Bez& a, const Bez& b, const Crossing& c, const std::string& name) {
    SCOPED_TRACE(name);
    NodeRef h = segment_path(a), hh = segment_path(b);
    path_crossing_times(h, hh);
    release_path(h);
    release_path(hh);
    const V da = velocity_at(a, c.t), db = velocity_at(b, c.u);
    const double sa = length(da), sb = length(db);
    const double sine = std::abs(cross(da, db)) / (sa * sb);
    const double tol_t = 2 + (1 + sb / sa) / (std::sqrt(2.0) * sine);
    const double tol_u = 2 + (1 + sa / sb) / (std::sqrt(2.0) * sine);
    EXPECT_LE(std::abs(crossing_t - c.t * UNIT), tol_t)
        << "t " << crossing_t / UNIT << " vs " << c.t << ", tolerance " << tol_t;
    EXPECT_LE(std::abs(crossing_tt - c.u * UNIT), tol_u)
        << "tt " << crossing_tt / UNIT << " vs " << c.u << ", tolerance " << tol_u;
}

TEST_F(TimesFloatTest, CrossingsOfHandMadeCubics) {
    const double k = 0.5522847498;  // a quarter circle's handle length
    struct Case {
        const char* name;
        Bez a, b;
    };
    const std::vector<Case> cases = {
        {"quarter circle and diagonal",
         {{10, 10, 10 - 10 * k, 0}, {0, 10 * k, 10, 10}},
         {{0, 4, 8, 12}, {0, 4, 8, 12}}},
        {"steep and shallow", {{0, 1, 2, 3}, {0, 20, 40, 60}}, {{-5, 5, 15, 25}, {30, 31, 29, 30}}},
        {"slow and fast",
         {{0, 0.1, 0.2, 0.3}, {0, 0.2, 0.2, 0.5}},
         {{-20, -10, 10, 30}, {0.4, 0, 0.4, 0}}},
        {"s-curve and line", {{0, 30, -10, 20}, {0, 0, 20, 20}}, {{-5, 5, 15, 25}, {12, 11, 9, 8}}},
        {"crossing near the ends",
         {{0, 10, 20, 30}, {0, 10, 20, 30}},
         {{0.3, 0.3, 0.3, 0.3}, {-30, -20, -10, 0.5}}},
        {"far from the origin",
         {{3000, 3010, 3020, 3030}, {-3000, -2990, -2980, -2970}},
         {{3000, 3010, 3020, 3030}, {-2970, -2980, -2990, -3000}}},
    };
    for (const Case& cs : cases) {
        const Bez a = snapped(cs.a), b = snapped(cs.b);
        bool ok = false;
        std::vector<Crossing> all = crossings(a, b, ok);
        ASSERT_TRUE(ok) << cs.name;
        ASSERT_EQ(all.size(), 1u) << cs.name;
        check_crossing(a, b, all[0], cs.name);
    }
}

TEST_F(TimesFloatTest, CrossingsOfRandomCubics) {
    std::mt19937 gen(20240917);
    int checked = 0;
    for (int attempt = 0; attempt < 4000 && checked < 150; ++attempt) {
        const double size = attempt % 3 == 0 ? 5 : 100;
        const Bez a = random_cubic(gen, size), b = random_cubic(gen, size);
        Crossing c;
        if (!clean_single_crossing(a, b, c)) continue;
        ++checked;
        check_crossing(a, b, c, "random pair " + std::to_string(attempt));
    }
    EXPECT_GE(checked, 150);
}

// Pairs that do not come within a pixel of each other are reported as apart.
TEST_F(TimesFloatTest, RandomCubicsThatStayApart) {
    std::mt19937 gen(7);
    int checked = 0;
    for (int attempt = 0; attempt < 4000 && checked < 100; ++attempt) {
        const Bez a = random_cubic(gen, 100), b = random_cubic(gen, 100);
        std::vector<std::pair<double, double>> near;
        near_pairs(a, 0, 1, b, 0, 1, 12, 1.0, near);
        if (!near.empty()) continue;
        ++checked;
        NodeRef h = segment_path(a), hh = segment_path(b);
        path_crossing_times(h, hh);
        EXPECT_EQ(crossing_t, -65536) << attempt;
        EXPECT_EQ(crossing_tt, -65536) << attempt;
        release_path(h);
        release_path(hh);
    }
    EXPECT_GE(checked, 100);
}

// --- direction times ---

// The first time in [0, 1] at which cubic b heads in direction v: a root of
// cross(v, B'(t)), a quadratic, at which dot(v, B'(t)) > 0; -1 if none. `clean` is false
// when some root is too ill-conditioned (a double root, a stop, or a root at an end) for
// the comparison to be meaningful.
double float_direction_time(const Bez& b, V v, bool& clean) {
    clean = true;
    double c[3];
    V d[3];
    for (int i = 0; i < 3; ++i) {
        d[i] = {b.x[i + 1] - b.x[i], b.y[i + 1] - b.y[i]};
        c[i] = cross(v, d[i]);
    }
    // c0 (1-t)^2 + 2 c1 t(1-t) + c2 t^2 = A t^2 + B t + C.
    const double A = c[0] - 2 * c[1] + c[2], B = 2 * (c[1] - c[0]), C = c[0];
    const double scale = std::max({std::abs(c[0]), std::abs(c[1]), std::abs(c[2])});
    std::vector<double> roots;
    if (std::abs(A) < 1e-12 * scale) {
        if (std::abs(B) < 1e-9 * scale) {
            clean = false;
            return 0;
        }
        roots.push_back(-C / B);
    } else {
        const double disc = B * B - 4 * A * C;
        if (std::abs(disc) < 1e-6 * scale * scale) clean = false;
        if (disc > 0) {
            const double q = -(B + std::copysign(std::sqrt(disc), B)) / 2;
            roots.push_back(q / A);
            if (q != 0) roots.push_back(C / q);
        }
    }
    std::sort(roots.begin(), roots.end());
    for (double t : roots) {
        if (t < -1e-3 || t > 1 + 1e-3) continue;
        if (t < 1e-3 || t > 1 - 1e-3) {
            clean = false;
            return 0;
        }
        const V vel = velocity_at(b, t);
        const double along = vel.x * v.x + vel.y * v.y;
        if (std::abs(along) < 0.05 * length(vel) * length(v)) {
            clean = false;
            return 0;
        }
        // The slope of the cross product at the root, against the size of the terms.
        const double slope = 2 * A * t + B;
        if (std::abs(slope) < 0.05 * scale) clean = false;
        if (along > 0) return t;
    }
    return -1;
}

TEST_F(TimesFloatTest, DirectionTimesOfRandomCubics) {
    std::mt19937 gen(4711);
    std::uniform_real_distribution<double> angle(0, 2 * 3.14159265358979323846);
    int checked = 0, found = 0;
    for (int attempt = 0; attempt < 3000 && checked < 300; ++attempt) {
        const Bez b = random_cubic(gen, attempt % 2 ? 100 : 3);
        const double a = angle(gen);
        const double r = attempt % 3 == 0 ? 0.001 : 5;
        const int32_t dx = static_cast<int32_t>(std::lround(r * std::cos(a) * UNIT));
        const int32_t dy = static_cast<int32_t>(std::lround(r * std::sin(a) * UNIT));
        bool clean = false;
        const double expected = float_direction_time(b, {double(dx), double(dy)}, clean);
        if (!clean) continue;
        ++checked;
        if (expected >= 0) ++found;
        NodeRef h = segment_path(b);
        const Fixed16 t = direction_time(dx, dy, h);
        release_path(h);
        // Roots are found to 28 bits and rounded to 16: one unit of the last place.
        if (expected < 0)
            EXPECT_EQ(t, -65536) << attempt;
        else
            EXPECT_LE(std::abs(t - expected * UNIT), 1.0)
                << attempt << ": " << t / UNIT << " vs " << expected;
    }
    EXPECT_GE(checked, 300);
    EXPECT_GE(found, 100);  // both outcomes are well represented
    EXPECT_LE(found, checked - 50);
}

}  // namespace
}  // namespace ql::test
