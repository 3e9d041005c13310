// Fixed-point arithmetic: exact rounding of products and quotients, saturation, the
// elementary functions against the mathematical ones, and the random generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "core/arith.h"
#include "core/errors.h"
#include "core/print.h"
#include "tests/support/fixture.h"

namespace ql::test {
namespace {

using Real = long double;

constexpr int32_t MIN_WORD = -2147483647 - 1;
constexpr Real PI = std::numbers::pi_v<Real>;

// --- helpers ---

// n / d rounded to the nearest integer, halves away from zero (d > 0).
__int128 round_half_away(__int128 n, __int128 d) {
    __int128 q = n / d;
    __int128 r = n % d;
    if (2 * (r < 0 ? -r : r) >= d) q += n < 0 ? -1 : 1;
    return q;
}

// What a saturating routine must give for an exact result e: e itself if it fits the
// 31-bit magnitude, else +-INFINITY_VALUE with the overflow flag.
struct Saturated {
    int32_t value;
    bool overflow;
};
Saturated saturate(__int128 e) {
    if (e > INFINITY_VALUE) return {INFINITY_VALUE, true};
    if (e < -INFINITY_VALUE) return {-INFINITY_VALUE, true};
    return {static_cast<int32_t>(e), false};
}

// Words of every size: a random bit length first, so that small magnitudes are as
// common as large ones, then a random sign.
class WordSource {
   public:
    explicit WordSource(uint64_t seed) : gen_(seed) {}
    int32_t magnitude_below_bits(int bits) {
        return static_cast<int32_t>(gen_() & ((uint64_t{1} << bits) - 1));
    }
    int32_t nonnegative() { return magnitude_below_bits(1 + static_cast<int>(gen_() % 31)); }
    int32_t any() {
        uint64_t pick = gen_() % 64;
        if (pick == 0) return MIN_WORD;
        if (pick == 1) return INFINITY_VALUE;
        int32_t m = nonnegative();
        return gen_() & 1 ? -m : m;
    }
    int32_t in_range(int32_t lo, int32_t hi) {
        return static_cast<int32_t>(lo + static_cast<int64_t>(gen_() % (uint64_t(hi - lo) + 1)));
    }
    uint64_t raw() { return gen_(); }

   private:
    std::mt19937_64 gen_;
};

Real to_real(int32_t v, Real unit) {
    return static_cast<Real>(v) / unit;
}
Real degrees_of(Angle20 a) {
    return static_cast<Real>(a) / 1048576.0L;
}
Real radians_of(Angle20 a) {
    return degrees_of(a) * PI / 180.0L;
}

class ArithTest : public ::testing::Test {
   protected:
    void SetUp() override { arith_overflowed = false; }
};

// --- tables ---

TEST_F(ArithTest, TablesHoldTheirDefiningValues) {
    for (int k = 0; k <= 30; ++k) EXPECT_EQ(two_power[k], int64_t{1} << k) << k;
    for (int k = 1; k <= 13; ++k) {
        Real exact = 134217728.0L * std::log(std::ldexp(1.0L, k) / (std::ldexp(1.0L, k) - 1));
        EXPECT_EQ(log_steps[k], std::llround(exact)) << k;
    }
    for (int k = 14; k <= 27; ++k) EXPECT_EQ(log_steps[k], 1 << (27 - k)) << k;
    EXPECT_EQ(log_steps[28], 1);
    for (int k = 1; k <= ATAN_STEP_COUNT; ++k) {
        Real exact = 1048576.0L * std::atan(std::ldexp(1.0L, -k)) * 180.0L / PI;
        EXPECT_EQ(atan_steps[k], std::llround(exact)) << k;
    }
}

TEST_F(ArithTest, ArctangentStepsCanSpellEveryOctantAngle) {
    // sin_cos subtracts the steps greedily from an angle of at most 45 degrees; that ends
    // at 0 within the table only if each step exceeds the sum of the later ones by at
    // most 1 and all of them together reach 45 degrees.
    int64_t tail = 0;
    for (int k = ATAN_STEP_COUNT; k >= 1; --k) {
        EXPECT_LE(atan_steps[k], tail + 1) << k;
        tail += atan_steps[k];
    }
    EXPECT_GE(tail, ANGLE_45);
}

// --- products and quotients ---

TEST_F(ArithTest, ProductAndQuotientExamples) {
    for (int32_t x : {0, 1, -1, 12345, -98765432, 268435456, INFINITY_VALUE, -INFINITY_VALUE}) {
        EXPECT_EQ(frac_product(FRAC_ONE, x), x);
        EXPECT_EQ(frac_product(x, FRAC_ONE), x);
        EXPECT_EQ(fixed_product(FIXED_ONE, x), x);
        if (x != 0) {
            EXPECT_EQ(frac_quotient(x, x), FRAC_ONE) << x;
        }
    }
    struct Case {
        int32_t p, q, quotient;
    } cases[] = {
        {1, 3, 21845},    {2, 3, 2 * 21845 + 1}, {-1, 2, -32768}, {1, 2, 32768},
        {1, 131072, 1},   {-1, 131072, -1},      {1, 131073, 0},  {-1, -131072, 1},
        {-7, 2, -229376}, {1, -3, -21845},       {3, 196608, 1},  {5, 131072 * 5, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fixed_quotient(c.p, c.q), c.quotient) << c.p << "/" << c.q;
    // Products round the same way: 3 * 0.5 / 2^16 is 1.5 units, 3 * -0.5 / 2^16 is -1.5.
    EXPECT_EQ(fixed_product(3, 32768), 2);
    EXPECT_EQ(fixed_product(-3, 32768), -2);
    EXPECT_EQ(fixed_product(1, 32767), 0);
    EXPECT_EQ(frac_product(3, FRAC_HALF), 2);
    EXPECT_EQ(frac_product(3, -FRAC_HALF), -2);
    EXPECT_FALSE(arith_overflowed);
}

TEST_F(ArithTest, OverflowGivesTheLargestWordWithTheSignOfTheResult) {
    // Each call starts with the flag clear, so a routine that forgets to set it (or sets
    // it without cause) shows up on its own.
    struct Case {
        const char* what;
        int32_t (*call)();
        int32_t expected;
        bool overflow;
    } cases[] = {
        // Division by zero: the sign of the dividend, and 0 counts as positive.
        {"frac_quotient(5, 0)", [] { return frac_quotient(5, 0); }, INFINITY_VALUE, true},
        {"frac_quotient(-5, 0)", [] { return frac_quotient(-5, 0); }, -INFINITY_VALUE, true},
        {"frac_quotient(0, 0)", [] { return frac_quotient(0, 0); }, INFINITY_VALUE, true},
        {"frac_quotient(min, 0)", [] { return frac_quotient(MIN_WORD, 0); }, -INFINITY_VALUE, true},
        {"fixed_quotient(1, 0)", [] { return fixed_quotient(1, 0); }, INFINITY_VALUE, true},
        {"fixed_quotient(-1, 0)", [] { return fixed_quotient(-1, 0); }, -INFINITY_VALUE, true},
        {"fixed_quotient(0, 0)", [] { return fixed_quotient(0, 0); }, INFINITY_VALUE, true},
        {"fixed_quotient(max, 0)", [] { return fixed_quotient(INFINITY_VALUE, 0); }, INFINITY_VALUE,
         true},
        // Quotients and products too large for 31 bits.
        {"frac_quotient(2^28, 1)", [] { return frac_quotient(FRAC_ONE, 1); }, INFINITY_VALUE, true},
        {"frac_quotient(-8, 1)", [] { return frac_quotient(-8, 1); }, -INFINITY_VALUE, true},
        {"frac_quotient(8, -1)", [] { return frac_quotient(8, -1); }, -INFINITY_VALUE, true},
        {"fixed_quotient(2^15, -1)", [] { return fixed_quotient(32768, -1); }, -INFINITY_VALUE,
         true},
        {"fixed_quotient(min, -2^16)", [] { return fixed_quotient(MIN_WORD, -FIXED_ONE); },
         INFINITY_VALUE, true},
        {"fixed_product(2^24, 2^23)", [] { return fixed_product(1 << 24, 1 << 23); },
         INFINITY_VALUE, true},
        {"fixed_product(-2^24, 2^23)", [] { return fixed_product(-(1 << 24), 1 << 23); },
         -INFINITY_VALUE, true},
        {"frac_product(max, max)", [] { return frac_product(INFINITY_VALUE, INFINITY_VALUE); },
         INFINITY_VALUE, true},
        {"frac_product(min, 2^28)", [] { return frac_product(MIN_WORD, FRAC_ONE); },
         -INFINITY_VALUE, true},
        {"frac_product(min, -2^28)", [] { return frac_product(MIN_WORD, -FRAC_ONE); },
         INFINITY_VALUE, true},
        {"checked_add(max, 1)", [] { return checked_add(INFINITY_VALUE, 1); }, INFINITY_VALUE,
         true},
        {"checked_add(-max, -1)", [] { return checked_add(-INFINITY_VALUE, -1); }, -INFINITY_VALUE,
         true},
        // Elementary functions whose true result is 2^31 or more.
        {"fixed_exp(174436201)", [] { return fixed_exp(174436201); }, INFINITY_VALUE, true},
        {"hypot_add(max, max)", [] { return hypot_add(INFINITY_VALUE, INFINITY_VALUE); },
         INFINITY_VALUE, true},
        {"hypot_add(min, 0)", [] { return hypot_add(MIN_WORD, 0); }, INFINITY_VALUE, true},
        {"hypot_sub(min, 0)", [] { return hypot_sub(MIN_WORD, 0); }, INFINITY_VALUE, true},
        {"hypot_sub(min, -1)", [] { return hypot_sub(MIN_WORD, -1); }, INFINITY_VALUE, true},
        // Halved to 2^30 and 80265: the one step's factor rounds to 0, so 2^30 stays as it
        // is and doubles to 2^31.
        {"hypot_sub(min, 160531)", [] { return hypot_sub(MIN_WORD, 160531); }, INFINITY_VALUE,
         true},
        // The largest word itself, and the results next to the overflows, are no overflow.
        {"fixed_product(max, 2^16)", [] { return fixed_product(INFINITY_VALUE, FIXED_ONE); },
         INFINITY_VALUE, false},
        {"frac_quotient(max, 2^28)", [] { return frac_quotient(INFINITY_VALUE, FRAC_ONE); },
         INFINITY_VALUE, false},
        {"fixed_quotient(-max, 2^16)", [] { return fixed_quotient(-INFINITY_VALUE, FIXED_ONE); },
         -INFINITY_VALUE, false},
        {"frac_quotient(-8, 2)", [] { return frac_quotient(-8, 2); }, -FRAC_FOUR, false},
        {"checked_add(max - 1, 1)", [] { return checked_add(INFINITY_VALUE - 1, 1); },
         INFINITY_VALUE, false},
        {"fixed_exp(174436200)", [] { return fixed_exp(174436200); }, INFINITY_VALUE, false},
        {"hypot_add(2^31 - 4, 0)", [] { return hypot_add(INFINITY_VALUE - 3, 0); },
         INFINITY_VALUE - 3, false},
        {"hypot_sub(max, 0)", [] { return hypot_sub(INFINITY_VALUE, 0); }, INFINITY_VALUE - 1,
         false},
        {"hypot_sub(min, 160532)", [] { return hypot_sub(MIN_WORD, 160532); }, 2147483632, false},
        {"hypot_sub(min, min)", [] { return hypot_sub(MIN_WORD, MIN_WORD); }, 0, false},
    };
    for (const Case& c : cases) {
        arith_overflowed = false;
        EXPECT_EQ(c.call(), c.expected) << c.what;
        EXPECT_EQ(arith_overflowed, c.overflow) << c.what;
    }
}

// The exact quotient or product scaled by 2^shift, rounded as the products promise.
Saturated exact_product(int32_t q, int32_t f, int shift) {
    return saturate(round_half_away(static_cast<__int128>(q) * f, __int128{1} << shift));
}
Saturated exact_quotient(int32_t p, int32_t q, int shift) {
    __int128 n = static_cast<__int128>(p) * (__int128{1} << shift);
    __int128 d = q;
    if (d < 0) {
        n = -n;
        d = -d;
    }
    return saturate(round_half_away(n, d));
}

TEST_F(ArithTest, ProductsAndQuotientsRoundTheExactValue) {
    WordSource words(0x5eed0001);
    auto check = [](const char* name, int32_t a, int32_t b, int32_t (*op)(int32_t, int32_t),
                    Saturated want) {
        arith_overflowed = false;
        int32_t got = op(a, b);
        EXPECT_EQ(got, want.value) << name << "(" << a << ", " << b << ")";
        EXPECT_EQ(arith_overflowed, want.overflow) << name << "(" << a << ", " << b << ")";
        return got == want.value && arith_overflowed == want.overflow;
    };
    for (int i = 0; i < 200000; ++i) {
        int32_t a = words.any();
        int32_t b = words.any();
        bool ok = check("frac_product", a, b, frac_product, exact_product(a, b, 28)) &&
                  check("fixed_product", a, b, fixed_product, exact_product(a, b, 16));
        if (ok && b != 0)
            ok = check("frac_quotient", a, b, frac_quotient, exact_quotient(a, b, 28)) &&
                 check("fixed_quotient", a, b, fixed_quotient, exact_quotient(a, b, 16));
        ASSERT_TRUE(ok);
    }
}

TEST_F(ArithTest, CompareProductsIsExact) {
    struct Case {
        int32_t a, b, c, d;
        int sign;
    } cases[] = {
        {0, 5, 0, -7, 0},
        {2, 3, 3, 2, 0},
        {-2, 3, 2, -3, 0},
        {1, -1, 0, 9, -1},
        {-1, -1, 0, 9, 1},
        {MIN_WORD, MIN_WORD, INFINITY_VALUE, INFINITY_VALUE, 1},
        {MIN_WORD, INFINITY_VALUE, MIN_WORD, INFINITY_VALUE, 0},
        {INFINITY_VALUE, INFINITY_VALUE - 1, INFINITY_VALUE - 2, INFINITY_VALUE + 0, 1},
        // 2^60 against 2^60 - 1.
        {1 << 30, 1 << 30, (1 << 30) - 1, (1 << 30) + 1, 1},
        {-(1 << 30), 1 << 30, (1 << 30) - 1, -(1 << 30) - 1, -1},
    };
    for (const Case& k : cases)
        EXPECT_EQ(compare_products(k.a, k.b, k.c, k.d), k.sign)
            << k.a << "*" << k.b << " vs " << k.c << "*" << k.d;

    WordSource words(0x5eed0002);
    for (int i = 0; i < 100000; ++i) {
        int32_t a = words.any(), b = words.any(), c = words.any(), d = words.any();
        if (i % 4 == 0) {  // equal or nearly equal products
            c = a;
            d = i % 8 == 0 && b < INFINITY_VALUE ? b + 1 : b;
        }
        __int128 diff = static_cast<__int128>(a) * b - static_cast<__int128>(c) * d;
        int want = diff > 0 ? 1 : diff < 0 ? -1 : 0;
        ASSERT_EQ(compare_products(a, b, c, d), want) << a << " " << b << " " << c << " " << d;
    }
    EXPECT_FALSE(arith_overflowed);
}

TEST_F(ArithTest, CheckedAddSaturatesOnTheSideTheSumLeaves) {
    struct Case {
        int32_t x, y, sum;
        bool overflow;
    } cases[] = {
        {1, 2, 3, false},
        {INFINITY_VALUE - 5, 5, INFINITY_VALUE, false},
        {INFINITY_VALUE - 5, 6, INFINITY_VALUE, true},
        {-INFINITY_VALUE + 5, -5, -INFINITY_VALUE, false},
        {-INFINITY_VALUE + 5, -6, -INFINITY_VALUE, true},
        {INFINITY_VALUE, MIN_WORD, -1, false},
        {MIN_WORD, INFINITY_VALUE, -1, false},
        // x >= 0 tests only the upper bound, x < 0 only the lower one.
        {0, MIN_WORD, MIN_WORD, false},
        {MIN_WORD, 0, -INFINITY_VALUE, true},
        {-1, MIN_WORD, -INFINITY_VALUE, true},
    };
    for (const Case& c : cases) {
        arith_overflowed = false;
        EXPECT_EQ(checked_add(c.x, c.y), c.sum) << c.x << " + " << c.y;
        EXPECT_EQ(arith_overflowed, c.overflow) << c.x << " + " << c.y;
    }
}

// --- decimal fractions ---

// Puts the digits after a decimal point into digit_buffer, first digit first.
uint32_t store_digits(const std::string& digits) {
    for (size_t i = 0; i < digits.size(); ++i)
        digit_buffer[i] = static_cast<uint8_t>(digits[i] - '0');
    return static_cast<uint32_t>(digits.size());
}

TEST_F(ArithTest, DecimalFractionRoundsToTheNearestFixed16) {
    struct Case {
        const char* digits;
        Fixed16 value;
    } cases[] = {
        {"5", 32768},
        {"1", 6554},  // 6553.6
        {"25", 16384},
        {"00001", 1},   // 0.65536 units
        {"000007", 0},  // 0.459 units
        // Exactly half a unit (2^-17) rounds up; the next smaller 17-digit value does not.
        {"00000762939453125", 1},
        {"00000762939453124", 0},
        {"99999", 65535},
        {"999999", 65536},  // the scanner carries this into the integer part
        {"99999999999999999", 65536},
        {"0", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decimal_fraction(store_digits(c.digits)), c.value) << c.digits;
}

TEST_F(ArithTest, DecimalFractionMatchesExactRounding) {
    WordSource words(0x5eed0003);
    for (int i = 0; i < 50000; ++i) {
        std::string digits(1 + words.raw() % 17, '0');
        for (char& d : digits) d = static_cast<char>('0' + words.raw() % 10);
        __int128 num = 0, den = 1;
        for (char d : digits) num = num * 10 + (d - '0'), den *= 10;
        // floor(num / den * 2^16 + 1/2)
        __int128 want = (num * 65536 * 2 + den) / (2 * den);
        ASSERT_EQ(decimal_fraction(store_digits(digits)), static_cast<Fixed16>(want)) << digits;

        // Digits past the 17th never change the result.
        std::string longer = digits + std::string(17 - digits.size(), '0');
        Fixed16 base = decimal_fraction(store_digits(longer));
        for (size_t extra = 1; extra <= 23 - 17; ++extra)
            longer.push_back(static_cast<char>('0' + words.raw() % 10));
        ASSERT_EQ(decimal_fraction(store_digits(longer)), base) << longer;
    }
}

// --- square root and Pythagorean sum and difference ---

TEST_F(ArithTest, SquareRootExamples) {
    struct Case {
        Fixed16 x, root;
    } cases[] = {
        {0, 0},
        {65536, 65536},
        {4 * 65536, 131072},
        {9 * 65536, 3 * 65536},
        {16384, 32768},              // sqrt(0.25)
        {1, 256},                    // sqrt(2^-16) = 2^-8
        {2 * 65536, 92682},          // 1.41421 * 65536 = 92681.9
        {INFINITY_VALUE, 11863283},  // sqrt(32768) * 65536 = 11863283.2
    };
    for (const Case& c : cases) EXPECT_EQ(fixed_sqrt(c.x), c.root) << c.x;
}

TEST_F(ArithTest, SquareRootIsRoundedToNearest) {
    WordSource words(0x5eed0004);
    for (int i = 0; i < 200000; ++i) {
        Fixed16 x = words.nonnegative();
        Real exact = std::sqrt(static_cast<Real>(x) * 65536.0L);
        ASSERT_LE(std::fabs(exact - fixed_sqrt(x)), 0.5L) << x;
    }
}

TEST_F(ArithTest, PythagoreanExamples) {
    struct Case {
        const char* op;
        int32_t got, expected;
    } cases[] = {
        {"3 ++ 4", hypot_add(3 * 65536, 4 * 65536), 5 * 65536},
        {"-3 ++ 4", hypot_add(-3 * 65536, 4 * 65536), 5 * 65536},
        {"4 ++ -3", hypot_add(4 * 65536, -3 * 65536), 5 * 65536},
        {"0 ++ 0", hypot_add(0, 0), 0},
        {"0 ++ -7", hypot_add(0, -7), 7},
        {"big ++ 0", hypot_add(INFINITY_VALUE, 0), INFINITY_VALUE & ~3},  // shifted by 2 bits
        {"5 +-+ 4", hypot_sub(5 * 65536, 4 * 65536), 3 * 65536},
        {"-5 +-+ 4", hypot_sub(-5 * 65536, 4 * 65536), 3 * 65536},
        {"7 +-+ 0", hypot_sub(7, 0), 7},
        {"x +-+ x", hypot_sub(123456789, 123456789), 0},
        {"x +-+ -x", hypot_sub(-4242, 4242), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.op;
    EXPECT_FALSE(arith_overflowed);

    // Both sides large: the sum does not fit.
    EXPECT_EQ(hypot_add(INFINITY_VALUE, INFINITY_VALUE), INFINITY_VALUE);
    EXPECT_TRUE(arith_overflowed);
}

TEST_F(ArithTest, PythagoreanSumIsAccurate) {
    // The ratio of the smaller to the larger side has 28 bits, so the error may grow
    // with the result by 2^-26 on top of two units of rounding.
    WordSource words(0x5eed0005);
    for (int i = 0; i < 200000; ++i) {
        int32_t a = words.any();
        int32_t near = words.magnitude_below_bits(12);
        int32_t b = i % 2 ? words.any() : a >= 0 ? a - near : a + near;
        Real exact = std::hypot(static_cast<Real>(a), static_cast<Real>(b));
        Real tolerance = 2 * (1 + std::ldexp(exact, -26));
        arith_overflowed = false;
        int32_t got = hypot_add(a, b);
        if (arith_overflowed) {
            ASSERT_EQ(got, INFINITY_VALUE);
            ASSERT_GE(exact, INFINITY_VALUE - tolerance) << a << " " << b;
        } else {
            ASSERT_LE(std::fabs(exact - got), tolerance) << a << " " << b;
        }
    }
}

TEST_F(ArithTest, PythagoreanDifferenceIsExactForANearbyArgument) {
    // sqrt(a^2 - b^2) is badly conditioned when b is close to a, so the check is on the
    // squares: the result is exact for an a moved by a few units at most (more above
    // 2^30, where both arguments are halved first).
    WordSource words(0x5eed0006);
    for (int i = 0; i < 200000; ++i) {
        int32_t a = words.nonnegative();
        int32_t b = i % 2 ? words.nonnegative() : a - words.magnitude_below_bits(12);
        if (b < 0) b = -b;  // a is at least 0 here, so a - near did not overflow
        if (a < b) std::swap(a, b);
        if (a == b) continue;
        Real ra = a, rb = b;
        Real r = hypot_sub(i % 3 ? a : -a, i % 5 ? b : -b);
        Real moved = std::fabs(r * r - (ra * ra - rb * rb)) / (2 * ra);
        ASSERT_LE(moved, 4 * (1 + std::ldexp(ra, -26))) << a << " " << b << " -> " << r;
    }
    EXPECT_FALSE(arith_overflowed);
}

// --- logarithm and exponential ---

TEST_F(ArithTest, LogarithmAndExponentialExamples) {
    struct Case {
        const char* what;
        int32_t got, expected;
    } cases[] = {
        {"log 1", fixed_log(65536), 0},
        {"log 2", fixed_log(131072), 11629080},  // 2^24 ln 2 = 11629079.98
        // Traced through the steps: these need no correction loop, and the final
        // division by 8 truncates towards zero.
        {"log 1/2", fixed_log(32768), -11629079},
        {"log 2^-16", fixed_log(1), -186065279},  // exactly -186065279.7
        {"exp 0", fixed_exp(0), 65536},
        {"exp below range", fixed_exp(-197694360), 0},
        {"exp far below range", fixed_exp(MIN_WORD), 0},
        // z = 0 leaves y at the largest word: no overflow yet.
        {"exp at the top", fixed_exp(174436200), INFINITY_VALUE},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
    EXPECT_FALSE(arith_overflowed);

    EXPECT_EQ(fixed_exp(174436201), INFINITY_VALUE);
    EXPECT_TRUE(arith_overflowed);
}

TEST_F(ArithTest, LogarithmIsWithinTwoUnits) {
    WordSource words(0x5eed0007);
    for (int i = 0; i < 200000; ++i) {
        Fixed16 x = words.nonnegative();
        if (x == 0) continue;
        Real exact = 16777216.0L * std::log(static_cast<Real>(x) / 65536.0L);
        ASSERT_LE(std::fabs(exact - fixed_log(x)), 2.0L) << x;
    }
}

TEST_F(ArithTest, ExponentialIsAccurate) {
    // One unit of rounding, and above that a relative error of 2^-24.
    WordSource words(0x5eed0008);
    for (int i = 0; i < 200000; ++i) {
        int32_t x = words.in_range(-197694359, 174436200);
        Real exact = 65536.0L * std::exp(static_cast<Real>(x) / 16777216.0L);
        ASSERT_LE(std::fabs(exact - fixed_exp(x)), 1 + std::ldexp(exact, -24)) << x;
    }
    EXPECT_FALSE(arith_overflowed);
}

// --- angles, sines and cosines ---

TEST_F(ArithTest, VectorAngleExamples) {
    struct Case {
        int32_t x, y;
        Angle20 angle;
    } cases[] = {
        {1, 0, 0},
        {0, 1, ANGLE_90},
        {-1, 0, ANGLE_180},
        {0, -1, -ANGLE_90},
        {1, 1, 47185919},  // the summed steps fall one unit short of 45 degrees
        {-1, 1, ANGLE_180 - 47185919},
        {-1, -1, 47185919 - ANGLE_180},
        {1, -1, -47185919},
        {INFINITY_VALUE, 0, 0},
        {0, MIN_WORD, -ANGLE_90},
        {MIN_WORD, 0, ANGLE_180},
        // Just below the negative x axis, closer than the smallest step can tell: the
        // folded angle is 0 and unfolds to -180 degrees, not +180.
        {-1000000000, -1, -ANGLE_180},
    };
    for (const Case& c : cases) EXPECT_EQ(vector_angle(c.x, c.y), c.angle) << c.x << "," << c.y;
}

TEST_F(ArithTest, VectorAngleIsWithinTenUnits) {
    // The rounding errors of all arctangent steps add up to 7.1 units at most; one more
    // unit each for the last step and the truncated shifts.
    WordSource words(0x5eed0009);
    for (int i = 0; i < 200000; ++i) {
        int32_t x = words.any();
        int32_t y = words.any();
        if (x == 0 && y == 0) continue;
        Real exact =
            std::atan2(static_cast<Real>(y), static_cast<Real>(x)) * 180.0L / PI * 1048576.0L;
        Angle20 got = vector_angle(x, y);
        Real diff = exact - got;
        if (diff > ANGLE_180) diff -= ANGLE_360;  // +180 and -180 degrees are one direction
        if (diff < -ANGLE_180) diff += ANGLE_360;
        ASSERT_LE(std::fabs(diff), 10.0L) << x << "," << y;
        ASSERT_GE(got, -ANGLE_180) << x << "," << y;
        ASSERT_LE(got, ANGLE_180) << x << "," << y;
    }
}

TEST_F(ArithTest, SineAndCosineAreExactOnTheAxes) {
    struct Case {
        Angle20 z;
        Frac28 cos, sin;
    } cases[] = {
        {0, FRAC_ONE, 0},
        {ANGLE_90, 0, FRAC_ONE},
        {ANGLE_180, -FRAC_ONE, 0},
        {3 * ANGLE_90, 0, -FRAC_ONE},
        {ANGLE_360, FRAC_ONE, 0},
        {-ANGLE_90, 0, -FRAC_ONE},
        {-ANGLE_360 - ANGLE_180, -FRAC_ONE, 0},
        {5 * ANGLE_360 + ANGLE_90, 0, FRAC_ONE},
    };
    for (const Case& c : cases) {
        sin_cos(c.z);
        EXPECT_EQ(unit_cos, c.cos) << degrees_of(c.z);
        EXPECT_EQ(unit_sin, c.sin) << degrees_of(c.z);
    }
    // The octant boundaries give equal magnitudes by symmetry.
    for (int octant = 1; octant < 8; octant += 2) {
        sin_cos(octant * ANGLE_45);
        EXPECT_EQ(std::abs(unit_cos), std::abs(unit_sin)) << octant;
    }
}

TEST_F(ArithTest, SineAndCosineAreAccurate) {
    // The arctangent steps' rounding (7.1 Angle20 units at most, 32 units here) and the
    // truncated shifts of the rotations, shrunk by the final division by the length.
    WordSource words(0x5eed000a);
    for (int i = 0; i < 100000; ++i) {
        Angle20 z = words.any();
        sin_cos(z);
        Real r = radians_of(z);
        ASSERT_LE(std::fabs(std::cos(r) * FRAC_ONE - unit_cos), 48.0L) << z;
        ASSERT_LE(std::fabs(std::sin(r) * FRAC_ONE - unit_sin), 48.0L) << z;
    }
}

TEST_F(ArithTest, AngleOfTheSineAndCosineIsTheAngle) {
    WordSource words(0x5eed000b);
    for (int i = 0; i < 20000; ++i) {
        Angle20 z = words.in_range(-ANGLE_180 + 64, ANGLE_180);
        sin_cos(z);
        // The two bounds above: 48 Frac28 units are 11 Angle20 units, and 10 more.
        ASSERT_NEAR(vector_angle(unit_cos, unit_sin), z, 21) << z;
    }
}

// --- control-point arms ---

TEST_F(ArithTest, VelocityExamples) {
    struct Case {
        const char* what;
        Frac28 st, ct, sf, cf;
        Fixed16 t;
        Frac28 v;
    } cases[] = {
        {"straight", 0, FRAC_ONE, 0, FRAC_ONE, 65536, 89478485},
        {"straight, tension 2", 0, FRAC_ONE, 0, FRAC_ONE, 131072, 44739243},
        // den = 3 - 2 * (0.5 halves rounded away from zero) = 402653183.
        {"both cosines -1/2", 0, -FRAC_HALF, 0, -FRAC_HALF, 65536, 357913942},
        // a = 1/16, num = 2 + round(sqrt 2 / 16), den = 3 + 1.5 (3 - sqrt 5).
        {"sines 1 and 0", FRAC_ONE, 0, 0, FRAC_ONE, 65536, 135217382},
        // den = 0: the arm is as long as it may be.
        {"both cosines -1", 0, -FRAC_ONE, 0, -FRAC_ONE, 65536, FRAC_FOUR},
        // den = 3 - 2.8125 (within rounding) is below num / 4.
        {"both cosines -15/16", 0, -15 << 24, 0, -15 << 24, 65536, FRAC_FOUR},
        // num shifted right by 2 equals den, where the quotient would round to 4.0 plus
        // two units.
        {"num = 4 den", 0, -237467467, 94987051, -201326592, 65536, FRAC_FOUR},
        // num = 2 / (21845 / 65536) = 6.0002 and den = 1.5: just over 4.
        {"tension 1/3", 0, -FRAC_HALF, 0, -FRAC_HALF, 21845, FRAC_FOUR},
    };
    for (const Case& c : cases) EXPECT_EQ(velocity(c.st, c.ct, c.sf, c.cf, c.t), c.v) << c.what;
    EXPECT_FALSE(arith_overflowed);

    // Far below the smallest tension of the language, 2 / t no longer fits: it saturates
    // (flagged), and the arm is that largest word over den = 6.
    EXPECT_EQ(velocity(0, FRAC_ONE, 0, FRAC_ONE, 8192), 357913941);
    EXPECT_TRUE(arith_overflowed);
}

TEST_F(ArithTest, VelocityFollowsItsFormula) {
    const Real root2 = std::sqrt(2.0L), root5 = std::sqrt(5.0L);
    WordSource words(0x5eed000c);
    for (int i = 0; i < 50000; ++i) {
        sin_cos(words.any());
        Frac28 st = unit_sin, ct = unit_cos;
        sin_cos(words.any());
        Frac28 sf = unit_sin, cf = unit_cos;
        Fixed16 t = words.in_range(49152, 4 * 65536);  // tensions 3/4 to 4
        Real s0 = to_real(st, FRAC_ONE), c0 = to_real(ct, FRAC_ONE);
        Real s1 = to_real(sf, FRAC_ONE), c1 = to_real(cf, FRAC_ONE);
        Real a = (s0 - s1 / 16) * (s1 - s0 / 16) * (c0 - c1);
        Real den = 3 * (1 + (root5 - 1) / 2 * c0 + (3 - root5) / 2 * c1) * to_real(t, 65536);
        Real num = 2 + root2 * a;
        Frac28 got = velocity(st, ct, sf, cf, t);
        ASSERT_LE(got, FRAC_FOUR);
        if (num >= 4 * den * (1 + 1e-6L)) {
            ASSERT_EQ(got, FRAC_FOUR) << i;
        } else if (num < 4 * den * (1 - 1e-6L)) {
            Real exact = num / den * FRAC_ONE;
            ASSERT_LE(std::fabs(exact - got), 1 + std::ldexp(exact, -24)) << i;
        }
    }
    EXPECT_FALSE(arith_overflowed);
}

// --- random numbers ---

TEST_F(ArithTest, RefillSubtractsWithLags24And55) {
    // With table[k] = k: the first 24 entries become k - (k + 31) + 2^28; entries 24 to
    // 47 subtract those new values and wrap back to k + 31; entries 48 to 54 subtract the
    // new entries 24 to 30, which are 7 larger.
    for (int k = 0; k < RANDOM_TABLE_SIZE; ++k) random_table[k] = k;
    refill_random_table();
    EXPECT_EQ(random_index, 54);
    for (int k = 0; k < RANDOM_TABLE_SIZE; ++k) {
        Frac28 want = k < 24 ? FRAC_ONE - 31 : k < 48 ? k + 31 : FRAC_ONE - 7;
        EXPECT_EQ(random_table[k], want) << k;
    }
}

TEST_F(ArithTest, ValuesAreTakenFromTheTopDownAndRefilledAtTheBottom) {
    for (int k = 0; k < RANDOM_TABLE_SIZE; ++k) random_table[k] = k;
    random_index = 2;
    EXPECT_EQ(next_random_value(), 1);
    EXPECT_EQ(next_random_value(), 0);
    EXPECT_EQ(next_random_value(), FRAC_ONE - 7);  // refilled, as above, then entry 54
    EXPECT_EQ(next_random_value(), FRAC_ONE - 7);  // entry 53
    EXPECT_EQ(random_index, 53);
}

std::vector<Frac28> draw(int32_t seed, int n) {
    seed_random(seed);
    std::vector<Frac28> values;
    for (int i = 0; i < n; ++i) values.push_back(next_random_value());
    return values;
}

TEST_F(ArithTest, SeedsAreReducedBeforeUse) {
    // Only the magnitude counts, and it is halved until it is below 2^28.
    EXPECT_EQ(draw(-271828, 120), draw(271828, 120));
    EXPECT_EQ(draw(FRAC_ONE + 5, 120), draw(FRAC_HALF + 2, 120));
    EXPECT_EQ(draw(INFINITY_VALUE, 120), draw(FRAC_ONE - 1, 120));
    EXPECT_EQ(draw(MIN_WORD, 120), draw(FRAC_HALF, 120));
    EXPECT_NE(draw(FRAC_ONE - 1, 120), draw(FRAC_ONE - 2, 120));
}

TEST_F(ArithTest, TheSameSeedGivesTheSameSequence) {
    // Worked out by hand-following the generator's steps independently of this code.
    struct Case {
        int32_t seed;
        std::vector<Frac28> first;
    } cases[] = {
        {0, {64623688, 194354278, 94363675, 145979044, 148527891, 154091621, 17720667, 86194970}},
        {314159,
         {136215435, 197133337, 209440845, 216922682, 95409297, 126340130, 120316062, 38306087}},
        {-271828,
         {80673420, 180130282, 115374387, 134137324, 35305531, 203873825, 243252127, 148443798}},
    };
    for (const Case& c : cases) EXPECT_EQ(draw(c.seed, 8), c.first) << c.seed;

    WordSource words(0x5eed000d);
    for (int i = 0; i < 20; ++i) {
        int32_t seed = words.any();
        std::vector<Frac28> once = draw(seed, 500);
        EXPECT_EQ(draw(seed, 500), once) << seed;
        for (Frac28 v : once) {
            ASSERT_GE(v, 0);
            ASSERT_LT(v, FRAC_ONE);
        }
    }
}

TEST_F(ArithTest, UniformRandomScalesOneDrawnFraction) {
    // Entry 53 is drawn first after a refill set random_index to 54.
    struct Case {
        Frac28 drawn;
        int32_t x, result;
    } cases[] = {
        {FRAC_HALF, 10 * 65536, 5 * 65536},
        {FRAC_HALF, -10 * 65536, -5 * 65536},
        {FRAC_ONE / 4, 3, 1},  // 0.75 rounds up
        {FRAC_ONE / 4, -3, -1},
        {0, 12345, 0},
        {FRAC_ONE - 1, 1000, 0},  // rounds to x itself, which is not drawn: 0 instead
        {FRAC_ONE - 1, -1000, 0},
        {FRAC_ONE - 1, INFINITY_VALUE, INFINITY_VALUE - 8},
        // |x| = 2^31 is scaled exactly: 8 times the drawn value, never x itself. (With
        // 2^31 - 1 instead, drawn values above 2^27 would come out one unit smaller.)
        {1, MIN_WORD, -8},
        {FRAC_HALF - 1, MIN_WORD, -1073741816},
        {FRAC_HALF, MIN_WORD, -1073741824},
        {FRAC_HALF + 1, MIN_WORD, -1073741832},
        {200000000, MIN_WORD, -1600000000},
        {FRAC_ONE - 1, MIN_WORD, MIN_WORD + 8},
        {FRAC_ONE - 1, -INFINITY_VALUE, -INFINITY_VALUE + 8},
        {0, MIN_WORD, 0},
    };
    for (const Case& c : cases) {
        random_table[53] = c.drawn;
        random_index = 54;
        EXPECT_EQ(uniform_random(c.x), c.result) << c.drawn << " " << c.x;
    }
    EXPECT_FALSE(arith_overflowed);

    seed_random(2718);
    std::vector<int32_t> got;
    for (int i = 0; i < 5; ++i) got.push_back(uniform_random(100 * 65536));
    for (int i = 0; i < 3; ++i) got.push_back(uniform_random(-3 * 65536));
    EXPECT_EQ(got, (std::vector<int32_t>{1448513, 2157994, 3925125, 5920152, 4533491, -144248,
                                         -63494, -122497}));
}

TEST_F(ArithTest, UniformRandomStaysBetweenZeroAndTheBound) {
    seed_random(99);
    const int n = 100000;
    const int32_t bound = -7 * 65536;
    int64_t sum = 0;
    for (int i = 0; i < n; ++i) {
        int32_t v = uniform_random(bound);
        ASSERT_LE(v, 0);
        ASSERT_GT(v, bound);
        sum += v;
    }
    // Mean -3.5; the standard error of the mean is 7 / sqrt(12 n) = 0.0064.
    EXPECT_NEAR(static_cast<Real>(sum) / n / 65536, -3.5L, 0.04L);
}

TEST_F(ArithTest, NormalRandomAcceptsTheCentre) {
    // Drawn fractions 1/2 and 1/2: x = 0 lies in every acceptance region.
    random_table[53] = FRAC_HALF;
    random_table[52] = FRAC_HALF;
    random_index = 54;
    EXPECT_EQ(normal_random(), 0);
    EXPECT_EQ(random_index, 52);
    // A first pair with |x| >= u is thrown away: 1.7155 * 0.5 > 2^-28.
    random_table[53] = FRAC_ONE - 1;
    random_table[52] = 1;
    random_table[51] = FRAC_HALF;
    random_table[50] = FRAC_HALF;
    random_index = 54;
    EXPECT_EQ(normal_random(), 0);
    EXPECT_EQ(random_index, 50);
}

TEST_F(ArithTest, NormalRandomHasTheStandardDistribution) {
    seed_random(4711);
    const int n = 40000;
    Real sum = 0, squares = 0;
    int within_one = 0;
    for (int i = 0; i < n; ++i) {
        Real v = to_real(normal_random(), 65536);
        sum += v;
        squares += v * v;
        if (std::fabs(v) < 1) ++within_one;
    }
    // Standard errors: mean 0.005, variance 0.007, share within one deviation 0.0023.
    EXPECT_NEAR(sum / n, 0.0L, 0.03L);
    EXPECT_NEAR(squares / n, 1.0L, 0.04L);
    EXPECT_NEAR(static_cast<Real>(within_one) / n, 0.6827L, 0.012L);
    EXPECT_FALSE(arith_overflowed);
}

// --- bit-for-bit results ---
//
// Results on any machine must be identical, so beyond the accuracy checks above the
// exact words are pinned here. They were worked out by following the algorithms' steps
// in a separate transcription, not taken from this program.

TEST_F(ArithTest, ExactResultsOfTheElementaryFunctions) {
    const int32_t xs[] = {1,         2,          3,          7,          100,
                          4095,      65535,      65537,      99999,      123456,
                          1000000,   16777217,   33554431,   87654321,   536870911,
                          536870915, 1234567890, 1073741825, 2147483646, 2147483647};
    const int32_t roots[] = {256,     362,     443,     677,     2560,     16382,   65535,
                             65536,   80954,   89949,   256000,  1048576,  1482910, 2396771,
                             5931642, 5931642, 8994923, 8388608, 11863283, 11863283};
    const int32_t logs[] = {-186065279, -174436199, -167633623, -153418324, -108803344,
                            -46520416,  -255,       256,        7089390,    10624763,
                            45720525,   93032641,   104661719,  120771738,  151178039,
                            151178040,  165148740,  162807120,  174436199,  174436199};
    for (size_t i = 0; i < std::size(xs); ++i) {
        EXPECT_EQ(fixed_sqrt(xs[i]), roots[i]) << xs[i];
        EXPECT_EQ(fixed_log(xs[i]), logs[i]) << xs[i];
    }

    const int32_t es[] = {-197694359, -150000000, -99999999, -11629080, -1000000,  -65536,
                          -1,         1,          65536,     1000000,   11629080,  50000000,
                          100000000,  127919879,  127919880, 150000000, 170000000, 174436199};
    const int32_t exps[] = {1,        9,         169,       32768,     61744,      65280,
                            65536,    65536,     65792,     69561,     131072,     1290560,
                            25414219, 134217723, 134217727, 500466681, 1648521187, 2147483519};
    for (size_t i = 0; i < std::size(es); ++i) EXPECT_EQ(fixed_exp(es[i]), exps[i]) << es[i];

    struct Pair {
        int32_t a, b, result;
    };
    const Pair sums[] = {
        {1, 2, 2},
        {3, -5, 6},
        {65536, 65535, 92681},
        {-1000000, 999999, 1414212},
        {123456789, 987654321, 995340468},
        {1 << 29, 1 << 29, 759250124},
        {-(1 << 30), 12345, 1073741824},
        {536870911, 3, 536870911},
        {7, 7000000, 7000000},
    };
    for (const Pair& p : sums) EXPECT_EQ(hypot_add(p.a, p.b), p.result) << p.a << " " << p.b;
    const Pair differences[] = {
        {2, 1, 2},
        {5, -3, 4},
        {65536, 65535, 361},
        {1000000, 999999, 1415},
        {987654321, 123456789, 979907889},
        {(1 << 30) + 1, 1 << 30, 48846},  // halving made both equal: true value 46341
        {INFINITY_VALUE, INFINITY_VALUE - 1, 96068},
        {536870912, 3, 536870912},
        {INFINITY_VALUE, 12345, INFINITY_VALUE - 1},
        {7000000, 7, 7000000},
        // The most negative word has the magnitude 2^31, which halves to 2^30 exactly.
        {MIN_WORD, INFINITY_VALUE, 96068},
        {MIN_WORD, -INFINITY_VALUE, 96068},
        {MIN_WORD, 1 << 30, 1859775398},
        {MIN_WORD, -(1 << 30), 1859775398},
        {MIN_WORD, -123456789, 2143932000},
        {MIN_WORD, 987654321, 1906888810},
        {MIN_WORD, MIN_WORD, 0},
    };
    for (const Pair& p : differences) EXPECT_EQ(hypot_sub(p.a, p.b), p.result) << p.a << " " << p.b;
    const Pair angles[] = {
        {2, 1, 27855472},
        {-3, 5, 126839691},
        {65536, -65535, -47185461},
        {-1000000, -999999, -141557792},
        {123456789, 987654321, 86900720},
        {-(1 << 30), 12345, 188742990},
        {536870911, 3, 0},
        {1, -INFINITY_VALUE, -ANGLE_90},
        {7, 7000000, 94371780},
        {-7000000, -7, -188743620},
    };
    for (const Pair& p : angles) EXPECT_EQ(vector_angle(p.a, p.b), p.result) << p.a << " " << p.b;
    EXPECT_FALSE(arith_overflowed);

    struct SinCos {
        Angle20 z;
        Frac28 cos, sin;
    } sines[] = {
        {1, 268435456, 4},
        {-1, 268435456, -4},
        {12345678, 262787830, 54773632},
        {ANGLE_45 - 1, 189812535, 189812529},
        {ANGLE_45 + 1, 189812529, 189812535},
        {100000000, -25110095, 267258445},
        {-100000000, -25110095, -267258445},
        {200000000, -263737737, -49999994},
        {300000000, 74451410, -257904211},
        {ANGLE_360 - 1, 268435456, -4},
        {INFINITY_VALUE, -100557696, -248889019},
        {MIN_WORD, -100557692, 248889021},
    };
    for (const SinCos& c : sines) {
        sin_cos(c.z);
        EXPECT_EQ(unit_cos, c.cos) << c.z;
        EXPECT_EQ(unit_sin, c.sin) << c.z;
    }

    struct Velocity {
        Frac28 st, ct, sf, cf;
        Fixed16 t;
        Frac28 v;
    } arms[] = {
        {0, FRAC_ONE, 0, FRAC_ONE, 49152, 119304647},
        {FRAC_ONE, 0, 0, FRAC_ONE, 65536, 135217382},
        {185000000, 194000000, -185000000, 194000000, 65536, 103881299},
        {-185000000, 194000000, 185000000, 194000000, 98304, 69254199},
        {FRAC_HALF, 232471924, FRAC_HALF, -232471924, 70000, 176540334},
        {-200000000, -179000000, 100000000, -250000000, 65536, 724459567},
        {0, -FRAC_ONE, FRAC_ONE, 0, 262144, 122305271},
    };
    for (const Velocity& c : arms)
        EXPECT_EQ(velocity(c.st, c.ct, c.sf, c.cf, c.t), c.v) << c.st << " " << c.ct;
}

// A fixed sweep of arguments, the same one the separate transcription used: a 64-bit
// linear congruential sequence, with words of every size.
class Sweep {
   public:
    uint32_t next() {
        state_ = state_ * 6364136223846793005u + 1442695040888963407u;
        return static_cast<uint32_t>(state_ >> 32);
    }
    int32_t magnitude() {
        uint32_t bits = next() % 31 + 1;
        return static_cast<int32_t>(next() & ((uint32_t{1} << bits) - 1));
    }
    int32_t any() {
        int32_t m = magnitude();
        return next() & 1 ? -m : m;
    }
    int32_t word() { return static_cast<int32_t>(next()); }
    int32_t in_range(int32_t lo, int32_t hi) {
        return static_cast<int32_t>(lo + next() % (static_cast<uint32_t>(hi - lo) + 1));
    }

   private:
    uint64_t state_ = 12345;
};

// Folds the results of n rounds of `round` into one 64-bit fingerprint.
template <typename Round>
uint64_t fingerprint(int n, Round round) {
    Sweep sweep;
    uint64_t h = 14695981039346656037u;
    auto fold = [&h](int32_t r) { h = h * 1099511628211u + static_cast<uint32_t>(r); };
    for (int i = 0; i < n; ++i) round(sweep, fold);
    return h;
}

TEST_F(ArithTest, ExactResultsOverALongSweep) {
    using Fold = std::function<void(int32_t)>;
    struct Case {
        const char* name;
        int rounds;
        std::function<void(Sweep&, const Fold&)> round;
        uint64_t expected;
    } cases[] = {
        {"fixed_sqrt", 20000, [](Sweep& s, const Fold& f) { f(fixed_sqrt(s.magnitude())); },
         0xa1d547cfb36bb914},
        {"fixed_log", 20000,
         [](Sweep& s, const Fold& f) { f(fixed_log(std::max(1, s.magnitude()))); },
         0x7a2db8b18f9456e5},
        {"fixed_exp", 20000,
         [](Sweep& s, const Fold& f) { f(fixed_exp(s.in_range(-197694359, 174436200))); },
         0xe84c89b06b0ce4a0},
        {"hypot_add", 20000,
         [](Sweep& s, const Fold& f) {
             int32_t a = s.any();
             f(hypot_add(a, s.any()));
         },
         0x49a0ddbae72333c2},
        {"hypot_sub", 20000,
         [](Sweep& s, const Fold& f) {
             int32_t a = s.magnitude();
             int32_t b = s.magnitude();
             f(a < b ? hypot_sub(b, a) : hypot_sub(a, b));
         },
         0xf34a1579d87dab77},
        {"hypot_sub of the most negative word", 20000,
         [](Sweep& s, const Fold& f) {
             int32_t b = s.any();
             arith_overflowed = false;
             f(hypot_sub(MIN_WORD, b));
             f(arith_overflowed ? 1 : 0);  // for small b the doubled result overflows
         },
         0xfe0a6a49bda98d13},
        {"vector_angle", 20000,
         [](Sweep& s, const Fold& f) {
             int32_t x = s.any();
             int32_t y = s.any();
             f(vector_angle(x == 0 && y == 0 ? 1 : x, y));
         },
         0xef31136aa2c23ba1},
        {"sin_cos", 20000,
         [](Sweep& s, const Fold& f) {
             sin_cos(s.word());
             f(unit_cos);
             f(unit_sin);
         },
         0x8bfeb9f94137ee89},
        {"velocity", 20000,
         [](Sweep& s, const Fold& f) {
             sin_cos(s.word());
             Frac28 st = unit_sin, ct = unit_cos;
             sin_cos(s.word());
             Frac28 sf = unit_sin, cf = unit_cos;
             f(velocity(st, ct, sf, cf, s.in_range(49152, 4 * 65536)));
         },
         0x4eff2ad887a176e7},
        {"random", 2000,
         [](Sweep& s, const Fold& f) {
             seed_random(s.any());
             for (int i = 0; i < 3; ++i) f(next_random_value());
             f(uniform_random(s.any()));
             f(normal_random());
         },
         0x587adf14da697c84},
        {"uniform_random of the most negative word", 2000,
         [](Sweep& s, const Fold& f) {
             seed_random(s.any());
             for (int i = 0; i < 5; ++i) f(uniform_random(MIN_WORD));
         },
         0xd12f0853f10f4765},
    };
    for (const Case& c : cases) {
        uint64_t got = fingerprint(c.rounds, [&c](Sweep& s, auto fold) { c.round(s, fold); });
        EXPECT_EQ(got, c.expected) << c.name << std::hex << " got 0x" << got;
    }
}

// --- error reports ---

class ArithErrorTest : public Fixture {
   protected:
    void SetUp() override {
        Fixture::SetUp();
        arith_overflowed = false;
    }
};

TEST_F(ArithErrorTest, InvalidArgumentsAreReportedAndGiveZero) {
    struct Case {
        const char* message;
        int32_t (*call)();
        const char* help;
    } cases[] = {
        {"! The square root of -2 is undefined; 0 is used.", [] { return fixed_sqrt(-2 * 65536); },
         "A negative number has no real square root."},
        {"! The Pythagorean difference 3 pyth_minus 5.5 is undefined; 0 is used.",
         [] { return hypot_sub(-3 * 65536, 5 * 65536 + 32768); },
         "A negative number has no real square root."},
        // The magnitude of the most negative word is shown as it is, 2^31 = 32768.0.
        {"! The Pythagorean difference 3 pyth_minus 32768 is undefined; 0 is used.",
         [] { return hypot_sub(3 * 65536, MIN_WORD); },
         "A negative number has no real square root."},
        {"! The logarithm of 0 is undefined; 0 is used.", [] { return fixed_log(0); },
         "Only numbers greater than zero have a logarithm."},
        {"! The logarithm of -0.5 is undefined; 0 is used.", [] { return fixed_log(-32768); },
         "Only numbers greater than zero have a logarithm."},
        {"! The angle of a zero vector is undefined; 0 is used.", [] { return vector_angle(0, 0); },
         "A vector of length zero points in no direction."},
    };
    for (const Case& c : cases) {
        // Ask for help at the error prompt, then go on.
        interaction_mode = STOP_ON_ERROR;
        in = "H\n\n";
        dos::term_capture(&out, &in);
        EXPECT_EQ(c.call(), 0) << c.message;
        std::string shown = take_output();
        EXPECT_NE(shown.find(c.message), std::string::npos) << shown;
        size_t help = shown.find(c.help);
        size_t common = shown.find("the run goes on meanwhile.");
        EXPECT_NE(help, std::string::npos) << shown;
        EXPECT_NE(common, std::string::npos) << shown;
        EXPECT_LT(help, common) << shown;
        EXPECT_EQ(run_outcome, ERRORS);
    }
    EXPECT_FALSE(arith_overflowed);
}

TEST_F(ArithErrorTest, BoundaryArgumentsAreNotErrors) {
    interaction_mode = NO_STOP;
    EXPECT_EQ(fixed_sqrt(0), 0);
    EXPECT_EQ(hypot_sub(-77, 77), 0);
    EXPECT_EQ(vector_angle(0, 5), ANGLE_90);
    EXPECT_EQ(take_output(), "");
    EXPECT_EQ(run_outcome, CLEAN);
}

TEST_F(ArithErrorTest, TheArithmeticCheckReportsAnOverflowOnce) {
    interaction_mode = NO_STOP;
    check_arith_error();
    EXPECT_EQ(take_output(), "");

    fixed_quotient(1, 0);
    check_arith_error();
    EXPECT_NE(take_output().find("! Arithmetic overflow."), std::string::npos);
    EXPECT_FALSE(arith_overflowed);
    check_arith_error();
    EXPECT_EQ(take_output(), "");
}

}  // namespace
}  // namespace ql::test
