// Fixed-point arithmetic: the state and tables of the arithmetic, and the products,
// quotients and sums that the equation solver and the geometry use in their innermost
// loops. The elementary functions are in arith_functions.cpp, the random generator in
// random.cpp.
#include "core/arith.h"

#include "core/errors.h"
#include "core/print.h"

namespace ql {

// --- tables (fixed contents) ---
const int32_t two_power[31] = {
    1 << 0,  1 << 1,  1 << 2,  1 << 3,  1 << 4,  1 << 5,  1 << 6,  1 << 7,
    1 << 8,  1 << 9,  1 << 10, 1 << 11, 1 << 12, 1 << 13, 1 << 14, 1 << 15,
    1 << 16, 1 << 17, 1 << 18, 1 << 19, 1 << 20, 1 << 21, 1 << 22, 1 << 23,
    1 << 24, 1 << 25, 1 << 26, 1 << 27, 1 << 28, 1 << 29, 1 << 30,
};

// From k = 14 on, ln(2^k / (2^k - 1)) is 2^-k to within the rounding, so the entries
// halve; the last one is kept at 1 so that fixed_exp always uses up its argument.
const int32_t log_steps[LOG_STEP_COUNT + 1] = {
    0,      93032640, 38612034, 17922280, 8662214, 4261238, 2113709, 1052693, 525315, 262400,
    131136, 65552,    32772,    16385,    8192,    4096,    2048,    1024,    512,    256,
    128,    64,       32,       16,       8,       4,       2,       1,       1,
};

const int32_t atan_steps[ATAN_STEP_COUNT + 1] = {
    0,      27855475, 14718068, 7471121, 3750058, 1876857, 938658, 469357, 234682,
    117342, 58671,    29335,    14668,   7334,    3667,    1833,   917,    458,
    229,    115,      57,       29,      14,      7,       4,      2,      1,
};

// --- arithmetic state ---
Frac28 random_table[RANDOM_TABLE_SIZE];
uint8_t random_index;
Frac28 unit_cos, unit_sin;

namespace {

// A magnitude with the sign of the exact result, or the overflow value if it does
// not fit into 31 bits.
int32_t with_sign(uint64_t r, bool negative) {
    if (r > static_cast<uint64_t>(INFINITY_VALUE)) {
        arith_overflowed = true;
        r = INFINITY_VALUE;
    }
    int32_t v = static_cast<int32_t>(r);
    return negative ? -v : v;
}

// round(|q| |f| / 2^shift), halves rounded up. The exact 64-bit product makes this the
// same number as the schoolbook 16-bit partial products would.
uint64_t scaled_product(int32_t q, int32_t f, int shift) {
    uint64_t p = static_cast<uint64_t>(magnitude(q)) * magnitude(f);
    return (p + (uint64_t{1} << (shift - 1))) >> shift;
}

// floor((|p| 2^(shift+1) + |q|) / (2 |q|)) = round(|p| 2^shift / |q|), halves up; q != 0.
uint64_t scaled_quotient(int32_t p, int32_t q, int shift) {
    uint64_t d = magnitude(q);
    return ((static_cast<uint64_t>(magnitude(p)) << (shift + 1)) + d) / (2 * d);
}

}  // namespace

int32_t frac_product(int32_t q, int32_t f) {
    return with_sign(scaled_product(q, f, 28), (q < 0) != (f < 0));
}

int32_t fixed_product(int32_t q, int32_t f) {
    return with_sign(scaled_product(q, f, 16), (q < 0) != (f < 0));
}

Frac28 frac_quotient(int32_t p, int32_t q) {
    if (q == 0) return with_sign(uint64_t{1} << 31, p < 0);
    return with_sign(scaled_quotient(p, q, 28), (p < 0) != (q < 0));
}

Fixed16 fixed_quotient(int32_t p, int32_t q) {
    if (q == 0) return with_sign(uint64_t{1} << 31, p < 0);
    return with_sign(scaled_quotient(p, q, 16), (p < 0) != (q < 0));
}

int compare_products(int32_t a, int32_t b, int32_t c, int32_t d) {
    // Both products are exact in 64 bits, even for the most negative words.
    int64_t ab = static_cast<int64_t>(a) * b;
    int64_t cd = static_cast<int64_t>(c) * d;
    return (ab > cd) - (ab < cd);
}

int32_t checked_add(int32_t x, int32_t y) {
    // The bound is tested on the side the sum can leave: upward for x >= 0, downward
    // otherwise (so 0 + y gives y for every y).
    int64_t sum = static_cast<int64_t>(x) + y;
    if (x >= 0 && sum > INFINITY_VALUE) {
        arith_overflowed = true;
        return INFINITY_VALUE;
    }
    if (x < 0 && sum < -INFINITY_VALUE) {
        arith_overflowed = true;
        return -INFINITY_VALUE;
    }
    return static_cast<int32_t>(sum);
}

Fixed16 decimal_fraction(uint32_t k) {
    // Working from the last digit towards the point keeps every step exact: a never
    // exceeds 2^17, and digits past the 17th cannot change the rounded result.
    uint32_t a = 0;
    for (uint32_t i = k; i > 0; --i) a = (a + digit_buffer[i - 1] * 131072u) / 10;
    return static_cast<Fixed16>((a + 1) / 2);
}

void check_arith_error() {
    if (arith_overflowed) report_arith_overflow();
}

}  // namespace ql
