// Fixed-point arithmetic: the three number formats, products and quotients with exact
// rounding, saturating overflow, the elementary functions and the random generator.
// Every result is reproducible bit for bit on any machine: only integer steps are used.
#pragma once
#include <cstdint>

#include "core/types.h"

namespace ql {

// --- number formats ---
constexpr Fixed16 FIXED_ONE = 65536;
constexpr Frac28 FRAC_ONE = 1 << 28;
constexpr Frac28 FRAC_HALF = 1 << 27;
constexpr Frac28 FRAC_FOUR = 1 << 30;
constexpr Angle20 ANGLE_45 = 0x02D00000;
constexpr Angle20 ANGLE_90 = 0x05A00000;
constexpr Angle20 ANGLE_180 = 0x0B400000;
constexpr Angle20 ANGLE_360 = 0x16800000;

// The result of an overflow, given the sign of the true result where that is kept.
constexpr int32_t INFINITY_VALUE = 0x7FFFFFFF;

// |x| as an unsigned word: exact for the most negative word too.
inline uint32_t magnitude(int32_t x) {
    return x < 0 ? 0u - static_cast<uint32_t>(x) : static_cast<uint32_t>(x);
}

// --- fixed tables ---
constexpr int LOG_STEP_COUNT = 28;
constexpr int ATAN_STEP_COUNT = 26;

// two_power[k] = 2^k.
extern const int32_t two_power[31];
// log_steps[k] = 2^27 ln(2^k / (2^k - 1)), rounded, for k = 1..28 (entry 0 unused).
extern const int32_t log_steps[LOG_STEP_COUNT + 1];
// atan_steps[k] = arctan(2^-k) in degrees as an Angle20, rounded, for k = 1..26
// (entry 0 unused).
extern const int32_t atan_steps[ATAN_STEP_COUNT + 1];

// --- arithmetic state ---
constexpr int RANDOM_TABLE_SIZE = 55;
extern Frac28 random_table[RANDOM_TABLE_SIZE];  // each value in [0, 2^28)
extern uint8_t random_index;                    // 0..54
extern Frac28 unit_cos, unit_sin;               // written by sin_cos

// --- products and quotients (rounded to nearest, halves away from zero) ---
// On overflow these set arith_overflowed and give +-INFINITY_VALUE.
int32_t frac_product(int32_t q, int32_t f);    // q f / 2^28
int32_t fixed_product(int32_t q, int32_t f);   // q f / 2^16
Frac28 frac_quotient(int32_t p, int32_t q);    // p / q * 2^28
Fixed16 fixed_quotient(int32_t p, int32_t q);  // p / q * 2^16
// The sign of a b - c d (-1, 0 or 1), exactly.
int compare_products(int32_t a, int32_t b, int32_t c, int32_t d);
// x + y, saturating at +-INFINITY_VALUE (and then setting arith_overflowed).
int32_t checked_add(int32_t x, int32_t y);

// The value of the k fraction digits held in digit_buffer[0..k-1] (first digit after
// the decimal point in entry 0), rounded to a Fixed16; k is at most 23.
Fixed16 decimal_fraction(uint32_t k);

// If arith_overflowed is set, reports the overflow as an error (which clears the flag).
void check_arith_error();

// --- elementary functions ---
// Invalid arguments of fixed_sqrt, hypot_sub, fixed_log and vector_angle are reported
// as errors and give 0.
Fixed16 fixed_sqrt(Fixed16 x);
int32_t hypot_add(int32_t a, int32_t b);  // sqrt(a^2 + b^2), in the unit of a and b
int32_t hypot_sub(int32_t a, int32_t b);  // sqrt(a^2 - b^2), in the unit of a and b
// 2^24 ln(x / 2^16): the logarithm as a Fixed16 times 256.
int32_t fixed_log(Fixed16 x);
// 2^16 exp(x / 2^24), for x on the scale of fixed_log's result.
Fixed16 fixed_exp(int32_t x);
// The direction of (x, y).
Angle20 vector_angle(int32_t x, int32_t y);
// Sets unit_cos and unit_sin to the cosine and sine of z.
void sin_cos(Angle20 z);
// The length factor of a control-point arm, from the sines and cosines (each of
// magnitude at most 1.0) of the two end angles of a segment and its tension; at most
// 4.0.
Frac28 velocity(Frac28 st, Frac28 ct, Frac28 sf, Frac28 cf, Fixed16 t);

// --- random numbers ---
void seed_random(int32_t seed);
void refill_random_table();
Frac28 next_random_value();         // uniform in [0, 2^28)
int32_t uniform_random(int32_t x);  // between 0 and x, in the unit of x
Fixed16 normal_random();            // mean 0, deviation 1

}  // namespace ql
