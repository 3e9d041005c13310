// The control-point choice checked word for word against a plain model of it, on many
// random paths of every shape the expression parser can build.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "core/alloc.h"
#include "core/arith.h"
#include "core/errors.h"
#include "geometry/paths.h"
#include "tests/geometry/paths_reference.h"
#include "tests/support/fixture.h"

namespace ql::test {
namespace {

using pathref::RefKnot;
using pathref::RefPath;
using pathref::RefWork;

constexpr Fixed16 ONE = 65536;

// A deterministic source of choices (the raw engine output is fixed by the standard).
class Dice {
   public:
    explicit Dice(uint32_t seed) : engine_(seed) {}
    uint32_t bits() { return static_cast<uint32_t>(engine_()); }
    // A value in [lo, hi].
    int32_t range(int32_t lo, int32_t hi) {
        uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
        uint64_t r = (static_cast<uint64_t>(bits()) << 32 | bits()) % span;
        return static_cast<int32_t>(lo + static_cast<int64_t>(r));
    }
    // True with probability percent / 100.
    bool chance(int percent) { return range(0, 99) < percent; }

   private:
    std::mt19937 engine_;
};

// How the generator treats one path.
struct Shape {
    int count;
    bool cyclic;
    int32_t spread;        // largest coordinate magnitude
    int explicit_percent;  // chance that a segment has given control points
    int coincide_percent;  // chance that a knot repeats its predecessor
};

int32_t random_tension(Dice& d) {
    int32_t t;
    switch (d.range(0, 9)) {
        case 0:
        case 1:
        case 2:
            t = ONE;
            break;
        case 3:
            t = 3 * ONE / 4;  // the smallest tension the language allows
            break;
        case 4:
            t = d.range(3 * ONE / 4, 4 * ONE);
            break;
        case 5:
            t = d.range(ONE + 1, 20 * ONE);
            break;
        case 6:
            t = 2 * ONE;
            break;
        case 7:
            t = d.chance(70) ? d.range(3 * ONE / 4, 2 * ONE) : 0x0FFFFFFF;  // "infinite"
            break;
        default:
            t = d.range(ONE - 2, ONE + 2);  // just around one
            if (t < 3 * ONE / 4) t = ONE;
            break;
    }
    return d.chance(30) ? -t : t;
}

int32_t random_curl(Dice& d) {
    switch (d.range(0, 7)) {
        case 0:
        case 1:
        case 2:
            return ONE;
        case 3:
            return 0;
        case 4:
            return d.range(0, 4 * ONE);
        case 5:
            return d.range(0, 50 * ONE);
        case 6:
            return d.chance(80) ? 2 * ONE : 0x0FFFFFFF;
        default:
            return d.range(ONE / 2, 3 * ONE / 2);
    }
}

Angle20 random_direction(Dice& d) {
    switch (d.range(0, 5)) {
        case 0:
            return d.range(-3, 4) * ANGLE_45;  // the axes and diagonals, 180 included
        case 1:
            return ANGLE_180;
        default:
            return d.range(-ANGLE_180 + 1, ANGLE_180);
    }
}

// One given side of a knot: its kind and the value stored with it.
void give_side(Dice& d, uint8_t kind, int32_t value, uint8_t* kind_field, int32_t* x_field) {
    *kind_field = kind;
    *x_field = kind == SIDE_DIRECTION ? value
               : kind == SIDE_CURL    ? value
                                      : d.range(INT32_MIN, INT32_MAX);
}

// A random well-formed path: both sides of an explicit segment are controls, an open
// path has ends whose other sides are curls or directions, and a direction or curl
// written on one side of a knot whose other side is open also governs that side.
void random_path(Dice& d, const Shape& sh, RefPath& P) {
    const int n = sh.count;
    P.count = n;
    int32_t lastdx = d.range(-sh.spread / 4, sh.spread / 4),
            lastdy = d.range(-sh.spread / 4, sh.spread / 4);
    for (int i = 0; i < n; ++i) {
        RefKnot& k = P.k[i];
        k.in_x = d.range(INT32_MIN, INT32_MAX);
        k.in_y = d.range(INT32_MIN, INT32_MAX);
        k.out_x = d.range(INT32_MIN, INT32_MAX);
        k.out_y = d.range(INT32_MIN, INT32_MAX);
        if (i > 0 && d.chance(sh.coincide_percent)) {
            k.x = P.k[i - 1].x;
            k.y = P.k[i - 1].y;
        } else if (i > 1 && d.chance(10)) {  // on the line of the last two knots
            int32_t px = P.k[i - 1].x, py = P.k[i - 1].y;
            lastdx = px - P.k[i - 2].x;
            lastdy = py - P.k[i - 2].y;
            int64_t nx = static_cast<int64_t>(px) + lastdx, ny = static_cast<int64_t>(py) + lastdy;
            if (nx > sh.spread || nx < -sh.spread || ny > sh.spread || ny < -sh.spread) {
                nx = d.range(-sh.spread, sh.spread);
                ny = d.range(-sh.spread, sh.spread);
            }
            k.x = static_cast<int32_t>(nx);
            k.y = static_cast<int32_t>(ny);
        } else {
            k.x = d.range(-sh.spread, sh.spread);
            k.y = d.range(-sh.spread, sh.spread);
            if (d.chance(20)) {  // whole units
                k.x = k.x / ONE * ONE;
                k.y = k.y / ONE * ONE;
            }
        }
    }
    if (sh.cyclic && n > 1 && d.chance(sh.coincide_percent)) {
        P.k[n - 1].x = P.k[0].x;
        P.k[n - 1].y = P.k[0].y;
    }
    const int segments = sh.cyclic ? n : n - 1;
    bool given[pathref::REF_MAX_KNOTS] = {};
    for (int j = 0; j < segments; ++j) given[j] = d.chance(sh.explicit_percent);
    // Explicit segments, and the tensions of the others.
    for (int j = 0; j < segments; ++j) {
        RefKnot& a = P.k[j];
        RefKnot& b = P.k[(j + 1) % n];
        if (given[j]) {
            int32_t reach = sh.spread / 2 + 1;
            if (d.chance(10)) {
                a.out_x = a.x;
                a.out_y = a.y;
            } else {
                a.out_x = a.x / 2 + d.range(-reach, reach);
                a.out_y = a.y / 2 + d.range(-reach, reach);
            }
            if (d.chance(10)) {
                b.in_x = b.x;
                b.in_y = b.y;
            } else {
                b.in_x = b.x / 2 + d.range(-reach, reach);
                b.in_y = b.y / 2 + d.range(-reach, reach);
            }
        } else if (d.chance(40)) {
            a.out_y = ONE;
            b.in_y = ONE;
        } else {
            a.out_y = random_tension(d);
            b.in_y = d.chance(30) ? a.out_y : random_tension(d);
        }
    }
    // The kinds of the sides.
    for (int i = 0; i < n; ++i) {
        RefKnot& k = P.k[i];
        bool has_in = sh.cyclic || i > 0, has_out = sh.cyclic || i < n - 1;
        bool in_given = has_in && given[(i + n - 1) % n];
        bool out_given = has_out && given[i];
        bool in_open = has_in && !in_given, out_open = has_out && !out_given;
        k.in_kind = !has_in ? SIDE_END : in_given ? SIDE_CONTROLS : SIDE_FREE;
        k.out_kind = !has_out ? SIDE_END : out_given ? SIDE_CONTROLS : SIDE_FREE;
        if (in_open && out_open) {
            int pick = d.range(0, 19);
            if (pick < 11) {
                // both free
            } else if (pick < 14) {
                Angle20 a = random_direction(d);
                give_side(d, SIDE_DIRECTION, a, &k.in_kind, &k.in_x);
                give_side(d, SIDE_DIRECTION, a, &k.out_kind, &k.out_x);
            } else if (pick < 15) {
                give_side(d, SIDE_DIRECTION, random_direction(d), &k.in_kind, &k.in_x);
                give_side(d, SIDE_DIRECTION, random_direction(d), &k.out_kind, &k.out_x);
            } else if (pick < 17) {
                int32_t c = random_curl(d);
                give_side(d, SIDE_CURL, c, &k.in_kind, &k.in_x);
                give_side(d, SIDE_CURL, d.chance(70) ? c : random_curl(d), &k.out_kind, &k.out_x);
            } else if (pick < 18) {
                give_side(d, SIDE_CURL, random_curl(d), &k.in_kind, &k.in_x);
                give_side(d, SIDE_DIRECTION, random_direction(d), &k.out_kind, &k.out_x);
            } else if (pick < 19) {
                give_side(d, SIDE_DIRECTION, random_direction(d), &k.in_kind, &k.in_x);
                give_side(d, SIDE_CURL, random_curl(d), &k.out_kind, &k.out_x);
            } else {
                // one side written, the other governed by it
                Angle20 a = random_direction(d);
                give_side(d, SIDE_DIRECTION, a, &k.in_kind, &k.in_x);
                give_side(d, SIDE_DIRECTION, a, &k.out_kind, &k.out_x);
            }
        } else if (in_open || out_open) {
            uint8_t* kind = in_open ? &k.in_kind : &k.out_kind;
            int32_t* field = in_open ? &k.in_x : &k.out_x;
            bool at_end = !has_in || !has_out;
            int pick = d.range(0, 9);
            if (at_end) pick = pick < 5 ? 9 : 6;  // an end is never free
            if (pick < 5) {
                // free next to given controls
            } else if (pick < 8) {
                give_side(d, SIDE_DIRECTION, random_direction(d), kind, field);
            } else {
                give_side(d, SIDE_CURL, random_curl(d), kind, field);
            }
        }
    }
}

// Puts the model path into the node store; the first knot is returned, all knots in
// order in refs.
NodeRef store_path(const RefPath& P, NodeRef* refs) {
    for (int i = 0; i < P.count; ++i) refs[i] = take_node(KNOT_SIZE);
    for (int i = 0; i < P.count; ++i) {
        NodeRef k = refs[i];
        const RefKnot& m = P.k[i];
        set_knot_next(k, refs[(i + 1) % P.count]);
        set_in_kind(k, m.in_kind);
        set_out_kind(k, m.out_kind);
        set_knot_x(k, m.x);
        set_knot_y(k, m.y);
        set_knot_in_x(k, m.in_x);
        set_knot_in_y(k, m.in_y);
        set_knot_out_x(k, m.out_x);
        set_knot_out_y(k, m.out_y);
    }
    return refs[0];
}

std::string describe(const RefPath& P) {
    std::string s;
    char buf[200];
    for (int i = 0; i < P.count; ++i) {
        const RefKnot& k = P.k[i];
        std::snprintf(buf, sizeof buf,
                      "  [%d] in=%d out=%d x=%d y=%d in_x=%d in_y=%d out_x=%d out_y=%d\n", i,
                      k.in_kind, k.out_kind, k.x, k.y, k.in_x, k.in_y, k.out_x, k.out_y);
        s += buf;
    }
    return s;
}

class PathReferenceTest : public Fixture {
   protected:
    RefPath input_, model_;
    RefWork work_;
    NodeRef refs_[pathref::REF_MAX_KNOTS];
    int failures_ = 0;
    int overflow_paths_ = 0;

    void SetUp() override {
        Fixture::SetUp();
        interaction_mode = SCROLLING;
    }

    // Runs both on a copy of input_ and compares every word; false on a difference.
    bool check_one(const std::string& label) {
        model_ = input_;
        work_ = RefWork{};
        arith_overflowed = false;
        bool finished = pathref::ref_choose_controls(model_, work_);
        EXPECT_TRUE(finished) << label;
        bool model_overflow = arith_overflowed;
        arith_overflowed = false;
        if (model_overflow) ++overflow_paths_;

        int32_t low_before = words_in_low_use;
        NodeRef h = store_path(input_, refs_);
        error_count = 0;
        choose_controls(h);
        take_output();
        bool ok = true;
        std::string diff;
        char buf[200];
        for (int i = 0; i < input_.count; ++i) {
            NodeRef k = refs_[i];
            const RefKnot& m = model_.k[i];
            int32_t got[9] = {knot_next(k), in_kind(k),   out_kind(k),   knot_x(k),    knot_y(k),
                              knot_in_x(k), knot_in_y(k), knot_out_x(k), knot_out_y(k)};
            int32_t want[9] = {refs_[(i + 1) % input_.count],
                               m.in_kind,
                               m.out_kind,
                               m.x,
                               m.y,
                               m.in_x,
                               m.in_y,
                               m.out_x,
                               m.out_y};
            static const char* names[9] = {"next", "in_kind", "out_kind", "x",    "y",
                                           "in_x", "in_y",    "out_x",    "out_y"};
            for (int w = 0; w < 9; ++w) {
                if (got[w] != want[w]) {
                    ok = false;
                    std::snprintf(buf, sizeof buf, "  knot %d %s: model %d, production %d\n", i,
                                  names[w], want[w], got[w]);
                    diff += buf;
                }
            }
        }
        // An overflow during the choice is reported once, after it.
        if ((error_count != 0) != model_overflow) {
            ok = false;
            diff += model_overflow ? "  overflow not reported\n" : "  unexpected error\n";
        }
        EXPECT_FALSE(arith_overflowed) << label;
        arith_overflowed = false;
        error_count = 0;
        release_path(h);
        EXPECT_EQ(words_in_low_use, low_before) << label;
        if (!ok) {
            ++failures_;
            if (failures_ <= 8)
                ADD_FAILURE() << label << " differs:\n" << diff << "input:\n" << describe(input_);
            else
                ADD_FAILURE() << label << " differs";
        }
        return ok;
    }

    void run_many(uint32_t seed, int paths, int max_knots) {
        Dice d(seed);
        static const int32_t spreads[] = {64, 10 * ONE, 500 * ONE, 1 << 27};
        int counted_cycles = 0, counted_open = 0;
        for (int i = 0; i < paths && failures_ < 40; ++i) {
            Shape sh;
            sh.count = d.range(1, max_knots);
            sh.cyclic = d.chance(45);
            sh.spread = spreads[d.range(0, 3)];
            static const int explicit_choices[] = {0, 0, 10, 25, 60};
            sh.explicit_percent = explicit_choices[d.range(0, 4)];
            sh.coincide_percent = d.chance(70) ? 0 : d.range(5, 40);
            random_path(d, sh, input_);
            (sh.cyclic ? counted_cycles : counted_open)++;
            check_one("seed " + std::to_string(seed) + " path " + std::to_string(i));
        }
        EXPECT_GT(counted_cycles, paths / 4);
        EXPECT_GT(counted_open, paths / 4);
    }
};

// The model must itself agree with values worked out by hand before it is trusted.
TEST_F(PathReferenceTest, ModelAgreesWithHandValues) {
    // A straight two-knot path with curls: controls at one and two thirds, plus-one div 3.
    RefPath& P = input_;
    P.count = 2;
    P.k[0] = RefKnot{SIDE_END, SIDE_CURL, 0, 0, 0, 0, ONE, ONE};
    P.k[1] = RefKnot{SIDE_CURL, SIDE_END, 3 * ONE, -3 * ONE - 2, ONE, ONE, 0, 0};
    model_ = P;
    ASSERT_TRUE(pathref::ref_choose_controls(model_, work_));
    EXPECT_EQ(model_.k[0].out_x, ONE);
    EXPECT_EQ(model_.k[0].out_y, (-3 * ONE - 2 - 1) / 3);
    EXPECT_EQ(model_.k[1].in_x, 3 * ONE - ONE);
    EXPECT_EQ(model_.k[1].in_y, -3 * ONE - 2 - (-3 * ONE - 3) / 3);
    EXPECT_EQ(model_.k[0].out_kind, SIDE_CONTROLS);
    EXPECT_EQ(model_.k[1].in_kind, SIDE_CONTROLS);
    EXPECT_EQ(model_.k[0].in_kind, SIDE_END);

    // Given directions along a straight chord of length 3: both arms are exactly one
    // third (velocity of a straight segment is one third).
    P.k[0] = RefKnot{SIDE_END, SIDE_DIRECTION, 0, 0, 0, 0, 0, ONE};
    P.k[1] = RefKnot{SIDE_DIRECTION, SIDE_END, 3 * ONE, 0, 0, ONE, 0, 0};
    model_ = P;
    ASSERT_TRUE(pathref::ref_choose_controls(model_, work_));
    EXPECT_EQ(model_.k[0].out_x, frac_product(3 * ONE, 89478485));
    EXPECT_EQ(model_.k[0].out_y, 0);
    EXPECT_EQ(model_.k[1].in_x, 3 * ONE - frac_product(3 * ONE, 89478485));

    // A symmetric four-knot cycle, all sides free: the choice is symmetric, every
    // outgoing direction is perpendicular to the radius.
    P.count = 4;
    const int32_t pts[4][2] = {{ONE, 0}, {0, ONE}, {-ONE, 0}, {0, -ONE}};
    for (int i = 0; i < 4; ++i)
        P.k[i] = RefKnot{SIDE_FREE, SIDE_FREE, pts[i][0], pts[i][1], 0, ONE, 0, ONE};
    model_ = P;
    ASSERT_TRUE(pathref::ref_choose_controls(model_, work_));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(model_.k[i].in_kind, SIDE_CONTROLS);
        EXPECT_EQ(model_.k[i].out_kind, SIDE_CONTROLS);
    }
    // Knot 0 at (1,0) leaves straight up, so its outgoing control has x exactly 1.
    EXPECT_NEAR(model_.k[0].out_x, ONE, 2);
    EXPECT_NEAR(model_.k[0].out_y, -model_.k[0].in_y, 2);
    EXPECT_NEAR(model_.k[1].out_y, ONE, 2);
    // The arm of a quarter circle through these points is about 0.5523 of the radius.
    EXPECT_NEAR(model_.k[0].out_y, 36195, 400);
}

TEST_F(PathReferenceTest, ModelEndCurlFactorHandValues) {
    // Unit tensions: (2 gamma + 1) / (gamma + 2) for gamma = 1 is 1.
    EXPECT_NEAR(pathref::ref_end_curl_factor(ONE, ONE, ONE), FRAC_ONE, 64);
    // Curl 0 with unit tensions: 1/2.
    EXPECT_NEAR(pathref::ref_end_curl_factor(0, ONE, ONE), FRAC_HALF, 64);
    // A huge curl between tensions 2 tends to (3 - 1/2) / (1/2) = 5: limited to four.
    EXPECT_EQ(pathref::ref_end_curl_factor(0x0FFFFFFF, 2 * ONE, 2 * ONE), FRAC_FOUR);
    // Next to tension 3/4 the same curl tends to (3 - 4/3) / (4/3) = 1.25.
    EXPECT_NEAR(pathref::ref_end_curl_factor(0x0FFFFFFF, 3 * ONE / 4, 0x0FFFFFFF), FRAC_ONE / 4 * 5,
                1 << 12);
    for (int32_t g : {0, ONE, 7 * ONE, 0x0FFFFFFF})
        for (int32_t a : {3 * ONE / 4, ONE, 2 * ONE, 0x0FFFFFFF})
            for (int32_t b : {3 * ONE / 4, ONE, 2 * ONE, 0x0FFFFFFF})
                EXPECT_LE(pathref::ref_end_curl_factor(g, a, b), FRAC_FOUR);
}

TEST_F(PathReferenceTest, EndCurlFactorMatchesModel) {
    Dice d(7);
    for (int i = 0; i < 20000; ++i) {
        int32_t g = random_curl(d), a = random_tension(d), b = random_tension(d);
        a = a < 0 ? -a : a;
        b = b < 0 ? -b : b;
        ASSERT_EQ(end_curl_factor(g, a, b), pathref::ref_end_curl_factor(g, a, b))
            << "gamma " << g << " tensions " << a << " " << b;
    }
}

TEST_F(PathReferenceTest, SmallRandomPaths) {
    run_many(1, 20000, 4);
    EXPECT_EQ(failures_, 0);
}

TEST_F(PathReferenceTest, RandomPathsUpToTwelveKnots) {
    run_many(2, 20000, 12);
    run_many(3, 10000, 12);
    EXPECT_EQ(failures_, 0);
    // Some of these paths overflow (huge tensions and curls), so the single report after
    // the choice is compared too.
    EXPECT_GT(overflow_paths_, 0);
}

TEST_F(PathReferenceTest, LongerRandomPaths) {
    run_many(4, 1500, 60);
    EXPECT_EQ(failures_, 0);
}

// Directions only at some knots, every other side free, many knots in a cycle: long
// runs with the cyclic elimination and the turning-angle wrap.
TEST_F(PathReferenceTest, UnbrokenCyclesAgree) {
    Dice d(5);
    for (int i = 0; i < 3000 && failures_ < 40; ++i) {
        int n = d.range(2, 40);
        input_.count = n;
        for (int j = 0; j < n; ++j) {
            RefKnot& k = input_.k[j];
            k = RefKnot{SIDE_FREE,
                        SIDE_FREE,
                        d.range(-100 * ONE, 100 * ONE),
                        d.range(-100 * ONE, 100 * ONE),
                        d.range(-ONE, ONE),
                        ONE,
                        d.range(-ONE, ONE),
                        ONE};
            if (d.chance(40)) {
                k.in_y = random_tension(d);
                k.out_y = random_tension(d);
            }
        }
        check_one("cycle " + std::to_string(i));
    }
    EXPECT_EQ(failures_, 0);
}

// The longest runs the working arrays allow: an open path of 299 free segments between
// two curls, and an unbroken cycle of 298 knots (which needs one step more).
TEST_F(PathReferenceTest, LongestRunsAgree) {
    Dice d(6);
    for (bool cyclic : {false, true}) {
        int n = cyclic ? 298 : 300;
        input_.count = n;
        for (int j = 0; j < n; ++j) {
            // Points on a rough spiral, so that every turning angle is small but not zero.
            int32_t r = 50 * ONE + j * ONE / 4;
            sin_cos(j * (ANGLE_360 / n) + d.range(-ANGLE_45 / 8, ANGLE_45 / 8));
            input_.k[j] = RefKnot{
                SIDE_FREE, SIDE_FREE, frac_product(r, unit_cos),    frac_product(r, unit_sin), 0,
                ONE,       0,         d.chance(20) ? -2 * ONE : ONE};
        }
        if (!cyclic) {
            input_.k[0].in_kind = SIDE_END;
            input_.k[0].out_kind = SIDE_CURL;
            input_.k[0].out_x = ONE;
            input_.k[n - 1].out_kind = SIDE_END;
            input_.k[n - 1].in_kind = SIDE_CURL;
            input_.k[n - 1].in_x = 2 * ONE;
        }
        check_one(cyclic ? "long cycle" : "long open path");
    }
    EXPECT_EQ(failures_, 0);
}

TEST_F(PathReferenceTest, GeneratorCoversEveryKindOfSide) {
    // Guards the generator itself: each shape of input the comparison relies on occurs.
    Dice d(1);
    int seen_dir = 0, seen_curl = 0, seen_free = 0, seen_ctrl = 0, seen_atleast = 0, seen_unit = 0,
        seen_coincident = 0, seen_unbroken = 0;
    for (int i = 0; i < 2000; ++i) {
        Shape sh{d.range(1, 12), d.chance(45), 10 * ONE, 25, 20};
        random_path(d, sh, input_);
        bool any_break = false;
        for (int j = 0; j < input_.count; ++j) {
            const RefKnot& k = input_.k[j];
            const RefKnot& nk = input_.k[(j + 1) % input_.count];
            for (uint8_t kind : {k.in_kind, k.out_kind}) {
                seen_dir += kind == SIDE_DIRECTION;
                seen_curl += kind == SIDE_CURL;
                seen_free += kind == SIDE_FREE;
                seen_ctrl += kind == SIDE_CONTROLS;
            }
            if (k.out_kind >= SIDE_DIRECTION) {
                seen_atleast += k.out_y < 0;
                seen_unit += k.out_y == ONE;
            }
            seen_coincident += k.x == nk.x && k.y == nk.y && input_.count > 1;
            any_break = any_break || k.in_kind != SIDE_FREE || k.out_kind != SIDE_FREE;
            if (!sh.cyclic) {
                EXPECT_EQ(input_.k[0].in_kind, SIDE_END);
                EXPECT_EQ(input_.k[input_.count - 1].out_kind, SIDE_END);
                if (input_.count > 1) {
                    EXPECT_NE(input_.k[0].out_kind, SIDE_FREE);
                    EXPECT_NE(input_.k[input_.count - 1].in_kind, SIDE_FREE);
                }
            }
            if (k.out_kind == SIDE_CONTROLS) {
                EXPECT_EQ(nk.in_kind, SIDE_CONTROLS);
            }
        }
        seen_unbroken += !any_break;
    }
    for (int c : {seen_dir, seen_curl, seen_free, seen_ctrl, seen_atleast, seen_unit,
                  seen_coincident, seen_unbroken})
        EXPECT_GT(c, 20);
}

}  // namespace
}  // namespace ql::test
