// Pieces of paths between two times, checked against the Bezier formula evaluated in
// double precision, and the node store left as it was found.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/alloc.h"
#include "core/arith.h"
#include "core/errors.h"
#include "eval/opcodes.h"
#include "eval/operations.h"
#include "eval/operations_private.h"
#include "eval/values.h"
#include "geometry/paths.h"
#include "tests/eval/value_support.h"
#include "tests/support/fixture.h"

namespace ql::test {
namespace {

struct Pt {
    double x, y;
};

// One knot of a path with explicit control points, in plain numbers.
struct Knot {
    Pt at, in, out;
};

// A segment of a path: its four Bezier points.
struct Cubic {
    Pt p[4];
};

Fixed16 fixed(double v) {
    return static_cast<Fixed16>(std::lround(v * 65536.0));
}

Pt lerp(Pt a, Pt b, double t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// The polar form of the cubic: with u = v = w it is the point at that time, and the
// four points of the piece between times u and v are f(u,u,u), f(u,u,v), f(u,v,v),
// f(v,v,v).
Pt blossom(const Cubic& c, double u, double v, double w) {
    Pt a = lerp(c.p[0], c.p[1], u), b = lerp(c.p[1], c.p[2], u), d = lerp(c.p[2], c.p[3], u);
    return lerp(lerp(a, b, v), lerp(b, d, v), w);
}

class SubpathTest : public ValueFixture {
   protected:
    void SetUp() override {
        ValueFixture::SetUp();
        interaction_mode = SCROLLING;
        error_count = 0;
        arith_overflowed = false;
    }

    NodeRef build(const std::vector<Knot>& ks, bool cyclic) {
        NodeRef first = NULL_REF, last = NULL_REF;
        for (const Knot& k : ks) {
            NodeRef q = take_node(KNOT_SIZE);
            set_in_kind(q, SIDE_CONTROLS);
            set_out_kind(q, SIDE_CONTROLS);
            set_knot_x(q, fixed(k.at.x));
            set_knot_y(q, fixed(k.at.y));
            set_knot_in_x(q, fixed(k.in.x));
            set_knot_in_y(q, fixed(k.in.y));
            set_knot_out_x(q, fixed(k.out.x));
            set_knot_out_y(q, fixed(k.out.y));
            if (first == NULL_REF)
                first = q;
            else
                set_knot_next(last, q);
            last = q;
        }
        set_knot_next(last, first);
        if (!cyclic) {
            set_in_kind(first, SIDE_END);
            set_out_kind(last, SIDE_END);
        }
        return first;
    }

    // The accumulator becomes the piece (a, b) of the path built from ks.
    void take_piece(const std::vector<Knot>& ks, bool cyclic, Fixed16 a, Fixed16 b) {
        acc_type = VT_PAIR;
        acc_value = new_known_pair(a, b);
        NodeRef pair = stash_value();
        acc_type = VT_PATH;
        acc_value = build(ks, cyclic);
        apply_binary(pair, OP_SUBPATH);
    }

    void drop_piece() {
        ASSERT_EQ(acc_type, VT_PATH);
        release_path(static_cast<NodeRef>(acc_value));
        acc_type = VT_VOID;
        acc_value = 0;
    }
};

// Segment i of the path ks, going round a cycle.
Cubic segment_of(const std::vector<Knot>& ks, int64_t i) {
    const Knot& a = ks[static_cast<size_t>(i % static_cast<int64_t>(ks.size()))];
    const Knot& b = ks[static_cast<size_t>((i + 1) % static_cast<int64_t>(ks.size()))];
    return {{a.at, a.out, b.in, b.at}};
}

// The expected piece from time a to time b (a <= b, already brought into the path's
// range) as its Bezier segments, from the formula alone.
std::vector<Cubic> expected_piece(const std::vector<Knot>& ks, double a, double b) {
    std::vector<Cubic> out;
    double t = a;
    while (t < b) {
        const double i = std::floor(t);
        const double end = std::min(b, i + 1);
        const Cubic c = segment_of(ks, static_cast<int64_t>(i));
        const double u = t - i, v = end - i;
        out.push_back(
            {{blossom(c, u, u, u), blossom(c, u, u, v), blossom(c, u, v, v), blossom(c, v, v, v)}});
        t = end;
    }
    return out;
}

// Each coordinate of the piece within `tol` units of 2^-16 of the formula's value.
void expect_piece(NodeRef h, const std::vector<Cubic>& want, bool reversed, int32_t tol,
                  const char* what) {
    std::vector<Cubic> w = want;
    if (reversed) {
        std::vector<Cubic> r;
        for (auto it = w.rbegin(); it != w.rend(); ++it)
            r.push_back({{it->p[3], it->p[2], it->p[1], it->p[0]}});
        w = r;
    }
    auto near = [&](int32_t got, double exact, const char* part, size_t k) {
        EXPECT_LE(std::fabs(got - exact * 65536.0), tol)
            << what << ": segment " << k << " " << part << " is " << got / 65536.0
            << ", the formula gives " << exact;
    };
    EXPECT_EQ(in_kind(h), SIDE_END) << what;
    NodeRef p = h;
    for (size_t k = 0; k < w.size(); ++k) {
        NodeRef q = knot_next(p);
        ASSERT_NE(q, h) << what << ": the piece has too few knots";
        EXPECT_EQ(out_kind(p), SIDE_CONTROLS) << what;
        EXPECT_EQ(in_kind(q), SIDE_CONTROLS) << what;
        near(knot_x(p), w[k].p[0].x, "start x", k);
        near(knot_y(p), w[k].p[0].y, "start y", k);
        near(knot_out_x(p), w[k].p[1].x, "first control x", k);
        near(knot_out_y(p), w[k].p[1].y, "first control y", k);
        near(knot_in_x(q), w[k].p[2].x, "second control x", k);
        near(knot_in_y(q), w[k].p[2].y, "second control y", k);
        near(knot_x(q), w[k].p[3].x, "end x", k);
        near(knot_y(q), w[k].p[3].y, "end y", k);
        p = q;
    }
    EXPECT_EQ(out_kind(p), SIDE_END) << what;
    EXPECT_EQ(knot_next(p), h) << what << ": the piece has too many knots";
}

// An open path of three segments with uneven control points.
const std::vector<Knot> WAVE = {
    {{0, 0}, {0, 0}, {1.3, 2.7}},
    {{3.1, 1.9}, {4.2, -0.6}, {5.9, -3.3}},
    {{7.7, -1.1}, {8.4, 2.2}, {9.6, 0.4}},
    {{12.5, 0.8}, {11.3, -1.7}, {12.5, 0.8}},
};

// A closed path of three segments.
const std::vector<Knot> LOOP = {
    {{10, 0}, {10.6, -5.1}, {10.6, 5.7}},
    {{-4.3, 8.2}, {1.9, 9.4}, {-9.8, 6.1}},
    {{-5.5, -7.9}, {-11.2, -3.6}, {-0.7, -10.9}},
};

TEST_F(SubpathTest, PiecesFollowTheBezierFormula) {
    struct Case {
        bool cyclic;
        double a, b;      // the operand
        double from, to;  // the same piece in the path's range, from <= to
        bool reversed;
    };
    const Case cases[] = {
        {false, 0.3, 0.7, 0.3, 0.7, false},  // one segment: the second time is rescaled
        {false, 1.1, 1.9, 1.1, 1.9, false},
        {false, 2.9, 2.2, 2.2, 2.9, true},
        {false, 0.1, 2.9, 0.1, 2.9, false},
        {false, 2.6, 0.35, 0.35, 2.6, true},
        {false, -5, 1.45, 0, 1.45, false},
        {false, 1.45, 40, 1.45, 3, false},
        {true, 0.3, 0.7, 0.3, 0.7, false},
        {true, -0.4, 0.35, 2.6, 3.35, false},  // wraps past the first knot
        {true, 2.75, 3.2, 2.75, 3.2, false},
        {true, 0.6, 9.2, 0.6, 9.2, false},  // nearly three laps
        {true, 7.3, 7.9, 1.3, 1.9, false},  // two laps beyond the end
        {true, 5.7, -0.8, 2.2, 8.7, true},
        {true, 2.9, 3.1, 2.9, 3.1, false},
    };
    for (const Case& c : cases) {
        const std::vector<Knot>& ks = c.cyclic ? LOOP : WAVE;
        take_piece(ks, c.cyclic, fixed(c.a), fixed(c.b));
        ASSERT_EQ(acc_type, VT_PATH);
        // The formula is evaluated at the times the interpreter was given, which are
        // whole multiples of 2^-16.
        const double from = fixed(c.from) / 65536.0, to = fixed(c.to) / 65536.0;
        // Each split rounds every new point to 2^-16 a few times over (three levels of
        // mixing, each within half a unit, and the mixing never enlarges an earlier
        // error); a second split of the same segment adds that again, plus the effect of
        // rounding the rescaled time to 2^-28 (below 0.1 unit for coordinates under 20).
        expect_piece(static_cast<NodeRef>(acc_value), expected_piece(ks, from, to), c.reversed, 4,
                     c.cyclic ? "cycle" : "open path");
        drop_piece();
    }
    EXPECT_EQ(error_count, 0);
    expect_store_at_start("after the pieces");
}

TEST_F(SubpathTest, WholeTimesGiveTheKnotsThemselves) {
    // No split happens, so every word is copied exactly.
    take_piece(WAVE, false, 65536, 3 * 65536);
    NodeRef h = static_cast<NodeRef>(acc_value);
    NodeRef k = knot_next(h), l = knot_next(k);
    EXPECT_EQ(knot_x(h), fixed(3.1));
    EXPECT_EQ(knot_out_x(h), fixed(5.9));
    EXPECT_EQ(knot_in_y(k), fixed(2.2));
    EXPECT_EQ(knot_out_y(k), fixed(0.4));
    EXPECT_EQ(knot_in_x(l), fixed(11.3));
    EXPECT_EQ(knot_y(l), fixed(0.8));
    EXPECT_EQ(knot_next(l), h);
    // The outer sides are ends whose control point is the knot itself.
    EXPECT_EQ(knot_in_x(h), knot_x(h));
    EXPECT_EQ(knot_in_y(h), knot_y(h));
    EXPECT_EQ(knot_out_x(l), knot_x(l));
    EXPECT_EQ(knot_out_y(l), knot_y(l));
    drop_piece();
    // A whole lap of a cycle, started at its second knot, ends where it began.
    take_piece(LOOP, true, 4 * 65536, 7 * 65536);
    h = static_cast<NodeRef>(acc_value);
    EXPECT_EQ(path_length(h), 3);
    EXPECT_FALSE(is_cyclic_path(h));
    EXPECT_EQ(knot_x(h), fixed(-4.3));
    NodeRef last = knot_next(knot_next(knot_next(h)));
    EXPECT_EQ(knot_x(last), fixed(-4.3));
    EXPECT_EQ(knot_y(last), fixed(8.2));
    EXPECT_EQ(knot_in_x(last), fixed(1.9));
    drop_piece();
    EXPECT_EQ(error_count, 0);
    expect_store_at_start("after the whole pieces");
}

TEST_F(SubpathTest, EqualTimesGiveOnePoint) {
    const std::vector<Knot>* shapes[] = {&WAVE, &LOOP};
    for (bool cyclic : {false, true}) {
        const std::vector<Knot>& ks = *shapes[cyclic];
        for (double t : {0.0, 0.55, 2.0, 2.3, -1.5, 7.0}) {
            take_piece(ks, cyclic, fixed(t), fixed(t));
            NodeRef h = static_cast<NodeRef>(acc_value);
            EXPECT_EQ(knot_next(h), h) << t;
            EXPECT_EQ(in_kind(h), SIDE_END) << t;
            EXPECT_EQ(out_kind(h), SIDE_END) << t;
            const double n = 3;             // both paths have three segments
            double u = fixed(t) / 65536.0;  // the time the interpreter was given
            if (cyclic) {
                while (u < 0) u += n;
                while (u >= n) u -= n;
            } else {
                u = std::min(std::max(u, 0.0), n);
            }
            const double i = std::min(std::floor(u), n - 1);
            const Cubic c = segment_of(ks, static_cast<int64_t>(i));
            const Pt want = blossom(c, u - i, u - i, u - i);
            EXPECT_LE(std::fabs(knot_x(h) - want.x * 65536.0), 2) << t;
            EXPECT_LE(std::fabs(knot_y(h) - want.y * 65536.0), 2) << t;
            EXPECT_EQ(knot_in_x(h), knot_x(h));
            EXPECT_EQ(knot_out_y(h), knot_y(h));
            drop_piece();
        }
    }
    EXPECT_EQ(error_count, 0);
    expect_store_at_start("after the points");
}

TEST_F(SubpathTest, BadOperandsLeaveThePath) {
    acc_type = VT_KNOWN_NUMERIC;
    acc_value = 65536;
    NodeRef number = stash_value();
    acc_type = VT_PATH;
    acc_value = build(WAVE, false);
    NodeRef before = static_cast<NodeRef>(acc_value);
    apply_binary(number, OP_SUBPATH);
    EXPECT_EQ(error_count, 1);
    ASSERT_EQ(acc_type, VT_PATH);
    EXPECT_EQ(acc_value, before);
    EXPECT_EQ(path_length(before), 3);
    drop_piece();
    take_output();
    expect_store_at_start("after the error");
}

}  // namespace
}  // namespace ql::test
