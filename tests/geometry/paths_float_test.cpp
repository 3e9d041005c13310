// The control points chosen in fixed point, checked against a plain double-precision
// solution of the same smoothness conditions. The model below states the conditions
// from the geometry of a cubic (its approximate curvature at both ends), collects them
// into one dense linear system per run of free knots and solves that with ordinary
// Gaussian elimination; it shares nothing with the interpreter but the inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/arith.h"
#include "core/errors.h"
#include "geometry/paths.h"
#include "tests/support/fixture.h"

namespace ql::test {
namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double DEG = PI / 180.0;

// --- the description of a path, shared by both sides ---

enum Kind { END, DIR, CURL, FREE };

struct Side {
    Kind kind;
    double value;    // a direction in degrees, or a curl
    double tension;  // negative: at least that much
};

struct KnotCase {
    double x, y;
    Side in, out;
};

struct PathCase {
    const char* name;
    bool cyclic;
    std::vector<KnotCase> knots;
    bool limit_expected;  // an at-least tension must shorten some arm
};

// Free sides with tension t on both sides.
Side free_side(double t = 1) {
    return {FREE, 0, t};
}
Side curl(double g, double t = 1) {
    return {CURL, g, t};
}
Side dir(double degrees, double t = 1) {
    return {DIR, degrees, t};
}
Side end() {
    return {END, 0, 1};
}

// Inputs are rounded to what the interpreter stores, and the model works from the
// rounded values, so that only the method differs.
Fixed16 to_fixed(double v) {
    return static_cast<Fixed16>(std::lround(v * 65536.0));
}
Angle20 to_angle(double degrees) {
    return static_cast<Angle20>(std::lround(degrees * 1048576.0));
}
double stored_value(const Side& s) {
    return s.kind == DIR ? to_angle(s.value) / 1048576.0 : to_fixed(s.value) / 65536.0;
}
double stored_tension(const Side& s) {
    return to_fixed(s.tension) / 65536.0;
}

// --- the model ---

struct Pt {
    double x, y;
};

// The control points of every segment: out[k] leaves knot k, in[k + 1] arrives at the
// next knot (indices of a cycle wrap).
struct Controls {
    std::vector<Pt> out, in;
    int limited = 0;  // arms shortened by an at-least tension
};

// An angle brought into (-180, 180].
double reduce_degrees(double a) {
    while (a > 180) a -= 360;
    while (a <= -180) a += 360;
    return a;
}

// The arm length of a segment, as a multiple of its chord, for the angle t between the
// chord and the arm at this end, the angle f at the other end and tension tau: the
// velocity (2 + sqrt2 a) / (3 tau (1 + c1 cos t + c2 cos f)), at most 4.
double velocity(double st, double ct, double sf, double cf, double tau) {
    const double a = (st - sf / 16) * (sf - st / 16) * (ct - cf);
    const double c1 = (std::sqrt(5.0) - 1) / 2, c2 = (3 - std::sqrt(5.0)) / 2;
    const double v = (2 + std::sqrt(2.0) * a) / (3 * tau * (1 + c1 * ct + c2 * cf));
    return std::min(v, 4.0);
}

// A linear form in the unknown angles (radians) plus a constant.
struct Form {
    std::vector<double> c;
    double k = 0;
    explicit Form(size_t n) : c(n, 0.0) {}
};
Form operator+(Form a, const Form& b) {
    for (size_t i = 0; i < a.c.size(); ++i) a.c[i] += b.c[i];
    a.k += b.k;
    return a;
}
Form operator*(double s, Form a) {
    for (double& v : a.c) v *= s;
    a.k *= s;
    return a;
}

// Solves sum_j m[i][j] x[j] = r[i] by elimination with partial pivoting.
std::vector<double> solve(std::vector<std::vector<double>> m, std::vector<double> r) {
    const size_t n = r.size();
    for (size_t col = 0; col < n; ++col) {
        size_t piv = col;
        for (size_t i = col + 1; i < n; ++i)
            if (std::fabs(m[i][col]) > std::fabs(m[piv][col])) piv = i;
        std::swap(m[col], m[piv]);
        std::swap(r[col], r[piv]);
        for (size_t i = col + 1; i < n; ++i) {
            const double f = m[i][col] / m[col][col];
            for (size_t j = col; j < n; ++j) m[i][j] -= f * m[col][j];
            r[i] -= f * r[col];
        }
    }
    std::vector<double> x(n);
    for (size_t i = n; i-- > 0;) {
        double s = r[i];
        for (size_t j = i + 1; j < n; ++j) s -= m[i][j] * x[j];
        x[i] = s / m[i][i];
    }
    return x;
}

class Model {
   public:
    explicit Model(const PathCase& p) : p_(p), n_(static_cast<int>(p.knots.size())) {
        segs_ = p.cyclic ? n_ : n_ - 1;
        for (int k = 0; k < segs_; ++k) {
            const KnotCase &a = p.knots[k], &b = p.knots[(k + 1) % n_];
            const double dx = b.x - a.x, dy = b.y - a.y;
            chord_.push_back({dx, dy});
            len_.push_back(std::hypot(dx, dy));
            ang_.push_back(std::atan2(dy, dx) / DEG);
        }
        out_.out.assign(n_, {0, 0});
        out_.in.assign(n_, {0, 0});
    }

    Controls run() {
        std::vector<int> breaks;
        for (int k = 0; k < n_; ++k)
            if (p_.knots[k].in.kind != FREE || p_.knots[k].out.kind != FREE) breaks.push_back(k);
        if (breaks.empty()) {
            cycle();
        } else {
            for (size_t i = 0; i < breaks.size(); ++i) {
                const int from = breaks[i];
                if (!p_.cyclic && from == n_ - 1) break;
                const int to = i + 1 < breaks.size() ? breaks[i + 1] : breaks[0] + n_;
                open_run(from, to - from);
            }
        }
        return out_;
    }

   private:
    const PathCase& p_;
    int n_, segs_;
    std::vector<Pt> chord_;
    std::vector<double> len_, ang_;
    Controls out_;

    int seg(int k) const { return ((k % n_) + n_) % n_; }
    const KnotCase& knot(int k) const { return p_.knots[seg(k)]; }

    // The turn at knot k from chord k-1 to chord k, in radians.
    double turn(int k) const { return reduce_degrees(ang_[seg(k)] - ang_[seg(k - 1)]) * DEG; }

    // The approximate curvature of a cubic at its start and at its end, times its chord
    // length / 2, for arm angles t (start, turning left of the chord) and f (end,
    // turning right of it) and the tensions a (start) and b (end). For small angles the
    // arms are chord/(3a) and chord/(3b) long along the directions, and the curvature of
    // the cubic, cross(B', B'') / |B'|^3, becomes linear in t and f.
    static Form start_curvature(const Form& t, const Form& f, double a, double b) {
        return (a * a) * ((1 / b) * (t + f) + (-3.0) * t);
    }
    static Form end_curvature(const Form& t, const Form& f, double a, double b) {
        return (b * b) * ((1 / a) * (t + f) + (-3.0) * f);
    }

    void place(int k, double theta, double phi) {
        const KnotCase &a = knot(k), &b = knot(k + 1);
        const double ta = stored_tension(a.out), tb = stored_tension(b.in);
        const double st = std::sin(theta), ct = std::cos(theta), sf = std::sin(phi),
                     cf = std::cos(phi);
        double rr = velocity(st, ct, sf, cf, std::fabs(ta));
        double ss = velocity(sf, cf, st, ct, std::fabs(tb));
        // An at-least tension keeps each control point on its own side of the other
        // end's tangent, with a margin of one part in 4096.
        if ((ta < 0 || tb < 0) && ((st >= 0 && sf >= 0) || (st <= 0 && sf <= 0))) {
            double sine = std::fabs(st) * cf + std::fabs(sf) * ct;
            if (sine > 0) {
                sine *= 1 + 1.0 / 4096;
                if (ta < 0 && std::fabs(sf) < rr * sine) {
                    rr = std::fabs(sf) / sine;
                    ++out_.limited;
                }
                if (tb < 0 && std::fabs(st) < ss * sine) {
                    ss = std::fabs(st) / sine;
                    ++out_.limited;
                }
            }
        }
        const Pt d = chord_[seg(k)];
        out_.out[seg(k)] = {a.x + rr * (d.x * ct - d.y * st), a.y + rr * (d.y * ct + d.x * st)};
        out_.in[seg(k + 1)] = {b.x - ss * (d.x * cf + d.y * sf), b.y - ss * (d.y * cf - d.x * sf)};
    }

    // A cycle without any given side: one unknown angle per knot, one equation per knot
    // (the curvature arriving equals the curvature leaving).
    void cycle() {
        const size_t n = static_cast<size_t>(n_);
        auto theta = [&](int k) {
            Form f(n);
            f.c[seg(k)] = 1;
            return f;
        };
        auto phi = [&](int k) {  // phi_k = -turn_k - theta_k
            Form f = (-1.0) * theta(k);
            f.k -= turn(k);
            return f;
        };
        std::vector<std::vector<double>> m;
        std::vector<double> r;
        for (int k = 0; k < n_; ++k) {
            const double a0 = std::fabs(stored_tension(knot(k - 1).out)),
                         b0 = std::fabs(stored_tension(knot(k).in));
            const double a1 = std::fabs(stored_tension(knot(k).out)),
                         b1 = std::fabs(stored_tension(knot(k + 1).in));
            Form e = (1 / len_[seg(k - 1)]) * end_curvature(theta(k - 1), phi(k), a0, b0) +
                     (-1 / len_[seg(k)]) * start_curvature(theta(k), phi(k + 1), a1, b1);
            m.push_back(e.c);
            r.push_back(-e.k);
        }
        std::vector<double> th = solve(m, r);
        for (int k = 0; k < n_; ++k) place(k, th[k], -turn(k + 1) - th[seg(k + 1)]);
    }

    // The run of s segments from breakpoint `from`: unknowns theta_0 .. theta_{s-1}
    // (leaving each knot) and phi_s (arriving at the last).
    void open_run(int from, int s) {
        const size_t n = static_cast<size_t>(s + 1);
        auto theta = [&](int j) {
            Form f(n);
            f.c[j] = 1;
            return f;
        };
        auto phi = [&](int j) {
            Form f(n);
            if (j == s) {
                f.c[s] = 1;
            } else {
                f.c[j] = -1;
                f.k = -turn(from + j);
            }
            return f;
        };
        auto tension_out = [&](int j) { return std::fabs(stored_tension(knot(from + j).out)); };
        auto tension_in = [&](int j) { return std::fabs(stored_tension(knot(from + j).in)); };
        std::vector<std::vector<double>> m;
        std::vector<double> r;
        auto add = [&](const Form& e) {
            m.push_back(e.c);
            r.push_back(-e.k);
        };
        const Side& first = knot(from).out;
        const Side& last = knot(from + s).in;
        if (s == 1 && first.kind == CURL && last.kind == CURL) {
            place(from, 0, 0);  // two curls and nothing between: a straight line
            return;
        }
        // The start: a given direction fixes theta_0; a curl makes the curvature at the
        // end knot that many times the curvature at its neighbour.
        if (first.kind == DIR) {
            Form e = theta(0);
            e.k -= reduce_degrees(stored_value(first) - ang_[seg(from)]) * DEG;
            add(e);
        } else {
            add(start_curvature(theta(0), phi(1), tension_out(0), tension_in(1)) +
                (-stored_value(first)) *
                    end_curvature(theta(0), phi(1), tension_out(0), tension_in(1)));
        }
        for (int j = 1; j < s; ++j)
            add((1 / len_[seg(from + j - 1)]) *
                    end_curvature(theta(j - 1), phi(j), tension_out(j - 1), tension_in(j)) +
                (-1 / len_[seg(from + j)]) *
                    start_curvature(theta(j), phi(j + 1), tension_out(j), tension_in(j + 1)));
        if (last.kind == DIR) {
            Form e = phi(s);
            e.k += reduce_degrees(stored_value(last) - ang_[seg(from + s - 1)]) * DEG;
            add(e);
        } else {
            const double a = tension_out(s - 1), b = tension_in(s);
            add(end_curvature(theta(s - 1), phi(s), a, b) +
                (-stored_value(last)) * start_curvature(theta(s - 1), phi(s), a, b));
        }
        std::vector<double> x = solve(m, r);
        for (int j = 0; j < s; ++j)
            place(from + j, x[j], j + 1 == s ? x[s] : -turn(from + j + 1) - x[j + 1]);
    }
};

// --- the table ---

std::vector<PathCase> table() {
    const Side F = free_side();
    std::vector<PathCase> t;
    t.push_back({"circle-like cycle of four knots",
                 true,
                 {{10, 0, F, F}, {0, 10, F, F}, {-10, 0, F, F}, {0, -10, F, F}},
                 false});
    t.push_back({"lopsided cycle of four knots",
                 true,
                 {{12, 1, F, F}, {-1, 9, F, F}, {-8, -2, F, F}, {2, -11, F, F}},
                 false});
    t.push_back({"open path with curls 2 and 0.5",
                 false,
                 {{0, 0, end(), curl(2)}, {5, 8, F, F}, {13, 6, F, F}, {20, -2, curl(0.5), end()}},
                 false});
    t.push_back({"curls with tensions: the general end factor",
                 false,
                 {{0, 0, end(), curl(1, 1.5)},
                  {6, 7, free_side(2), free_side(0.75)},
                  {15, 4, free_side(1.25), free_side(3)},
                  {22, 9, curl(3, 4), end()}},
                 false});
    t.push_back({"given direction in the middle",
                 false,
                 {{0, 0, end(), curl(1)},
                  {6, 5, F, F},
                  {11, 9, dir(-20), dir(-20)},
                  {17, 3, F, F},
                  {24, 6, curl(1), end()}},
                 false});
    t.push_back({"tensions from 0.75 to 4",
                 false,
                 {{0, 0, end(), dir(80, 0.75)},
                  {5, 10, free_side(0.75), free_side(1.5)},
                  {12, 12, free_side(4), free_side(2.5)},
                  {19, 4, free_side(1.1), free_side(0.8)},
                  {27, 0, dir(-45, 3.5), end()}},
                 false});
    t.push_back({"at-least tensions on a lopsided arc",
                 false,
                 {{0, 0, end(), dir(10, -1)}, {30, 0, dir(-80, -1), end()}},
                 true});
    t.push_back({"at-least tension 1.5 through a sharp turn",
                 false,
                 {{0, 0, end(), dir(5, -1.5)},
                  {20, 2, free_side(-1.5), free_side(-1.5)},
                  {22, 18, dir(170, -1.5), end()}},
                 true});
    t.push_back({"at-least tensions on an S-bend: no limit",
                 false,
                 {{0, 0, end(), dir(40, -1)}, {30, 0, dir(40, -1), end()}},
                 false});
    t.push_back({"straight two-knot path",
                 false,
                 {{1, 2, end(), curl(1)}, {11, 7, curl(1), end()}},
                 false});
    t.push_back({"straight two-knot path, tension 3",
                 false,
                 {{-4, 3, end(), curl(1, 3)}, {9, -6, curl(1, 3), end()}},
                 false});
    t.push_back({"cycle with one given direction",
                 true,
                 {{8, 0, dir(100), dir(100)}, {0, 6, F, F}, {-9, 1, F, F}, {-1, -7, F, F}},
                 false});
    t.push_back({"cycle with tensions 1.3 and 0.8",
                 true,
                 {{10, 2, free_side(1.3), free_side(0.8)},
                  {3, 9, free_side(1.3), free_side(0.8)},
                  {-6, 7, free_side(1.3), free_side(0.8)},
                  {-8, -4, free_side(0.8), free_side(1.3)},
                  {4, -8, free_side(0.8), free_side(1.3)}},
                 false});
    t.push_back({"triangle cycle with tension 4",
                 true,
                 {{0, 0, free_side(4), free_side(4)},
                  {20, 0, free_side(4), free_side(4)},
                  {9, 15, free_side(4), free_side(4)}},
                 false});
    t.push_back({"curl in the middle",
                 false,
                 {{0, 0, end(), curl(1)},
                  {7, 9, F, F},
                  {14, 2, curl(3), curl(3)},
                  {21, 10, F, F},
                  {30, 5, curl(0), end()}},
                 false});
    t.push_back({"long open wave",
                 false,
                 {{0, 0, end(), curl(1)},
                  {4, 6, F, F},
                  {9, 8, free_side(1.2), free_side(1.2)},
                  {14, 3, F, F},
                  {18, -4, F, F},
                  {25, -6, free_side(2), free_side(0.9)},
                  {31, 1, F, F},
                  {34, 9, dir(90), end()}},
                 false});
    return t;
}

// --- the interpreter's side ---

NodeRef build(const PathCase& p) {
    NodeRef first = NULL_REF, last = NULL_REF;
    for (const KnotCase& k : p.knots) {
        NodeRef q = take_node(KNOT_SIZE);
        set_knot_x(q, to_fixed(k.x));
        set_knot_y(q, to_fixed(k.y));
        auto kind = [](Kind c) -> uint8_t {
            return c == END    ? SIDE_END
                   : c == DIR  ? SIDE_DIRECTION
                   : c == CURL ? SIDE_CURL
                               : SIDE_FREE;
        };
        auto value = [](const Side& s) {
            return s.kind == DIR ? to_angle(s.value) : to_fixed(s.value);
        };
        set_in_kind(q, kind(k.in.kind));
        set_out_kind(q, kind(k.out.kind));
        set_knot_in_x(q, value(k.in));
        set_knot_out_x(q, value(k.out));
        set_knot_in_y(q, to_fixed(k.in.tension));
        set_knot_out_y(q, to_fixed(k.out.tension));
        if (first == NULL_REF)
            first = q;
        else
            set_knot_next(last, q);
        last = q;
    }
    set_knot_next(last, first);
    return first;
}

class PathFloatTest : public Fixture {};

// True when some curl stands beside a tension other than 1: the factor relating the
// end's angles then comes from the general formula, whose numerator and denominator are
// rounded to 2^-16 (a relative error near 1e-5), where tension 1 has an exact shortcut.
bool uses_general_curl(const PathCase& p) {
    const int n = static_cast<int>(p.knots.size());
    for (int k = 0; k < n; ++k) {
        const KnotCase &a = p.knots[k], &b = p.knots[(k + 1) % n];
        if (!p.cyclic && k == n - 1) break;
        const bool curl_here = a.out.kind == CURL || b.in.kind == CURL;
        if (curl_here && (a.out.tension != 1 || b.in.tension != 1)) return true;
    }
    return false;
}

// Tolerances in units of 2^-16, for coordinates below 100. The interpreter's angles
// carry errors of a few units of 2^-20 degree (2e-8 radian) from its sine, cosine and
// angle routines and the elimination, which move an arm shorter than 100 by a small
// fraction of a unit, and the last products round to the last place: agreement within
// 2 units. The general curl factor's relative error of about 1e-5 turns a computed
// angle by up to some 1e-4 radian, and an arm of length 10 by some 10 units: 16.
constexpr double TOLERANCE = 2;
constexpr double TOLERANCE_GENERAL_CURL = 16;

TEST_F(PathFloatTest, ControlPointsAgreeWithADoublePrecisionSolution) {
    const int32_t low = words_in_low_use, high = words_in_high_use;
    for (const PathCase& pc : table()) {
        const Controls want = Model(pc).run();
        EXPECT_EQ(want.limited > 0, pc.limit_expected)
            << pc.name << ": the at-least limit "
            << (pc.limit_expected ? "does not bite" : "bites");
        const double tol = uses_general_curl(pc) ? TOLERANCE_GENERAL_CURL : TOLERANCE;
        NodeRef h = build(pc);
        choose_controls(h);
        EXPECT_FALSE(arith_overflowed) << pc.name;
        NodeRef k = h;
        const int n = static_cast<int>(pc.knots.size());
        for (int i = 0; i < n; ++i, k = knot_next(k)) {
            auto check = [&](int32_t got, double exact, const char* what) {
                EXPECT_LE(std::fabs(got - exact * 65536.0), tol)
                    << pc.name << ", knot " << i << ", " << what << ": " << got / 65536.0
                    << " against " << exact;
            };
            const bool has_in = pc.cyclic || i > 0, has_out = pc.cyclic || i < n - 1;
            EXPECT_EQ(in_kind(k), has_in ? SIDE_CONTROLS : SIDE_END) << pc.name << " " << i;
            EXPECT_EQ(out_kind(k), has_out ? SIDE_CONTROLS : SIDE_END) << pc.name << " " << i;
            if (has_in) {
                check(knot_in_x(k), want.in[i].x, "incoming x");
                check(knot_in_y(k), want.in[i].y, "incoming y");
            }
            if (has_out) {
                check(knot_out_x(k), want.out[i].x, "outgoing x");
                check(knot_out_y(k), want.out[i].y, "outgoing y");
            }
        }
        release_path(h);
    }
    EXPECT_EQ(error_count, 0);
    // The choice allocates nothing.
    EXPECT_EQ(words_in_low_use, low);
    EXPECT_EQ(words_in_high_use, high);
}

// The model itself: on the circle-like cycle every arm is the classic 0.5523 of the
// radius (the cubic approximation of a quarter circle by tension 1 and equal angles),
// and a straight path's arms are a third of the chord divided by the tension.
TEST_F(PathFloatTest, TheModelReproducesKnownShapes) {
    std::vector<PathCase> t = table();
    const Controls c = Model(t[0]).run();
    for (int k = 0; k < 4; ++k) {
        const double x = t[0].knots[k].x, y = t[0].knots[k].y;
        EXPECT_NEAR(std::hypot(c.out[k].x - x, c.out[k].y - y), 5.5228, 1e-3) << k;
        EXPECT_NEAR(std::hypot(c.in[k].x - x, c.in[k].y - y), 5.5228, 1e-3) << k;
    }
    const Controls s = Model(t[10]).run();
    EXPECT_NEAR(s.out[0].x, -4 + 13.0 / 9, 1e-9);
    EXPECT_NEAR(s.in[1].y, -6 + 9.0 / 9, 1e-9);
}

}  // namespace
}  // namespace ql::test
