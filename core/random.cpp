// The random generator: a lagged subtractive generator (lags 24 and 55, modulo 2^28)
// whose sequence depends on nothing but the seed, and the uniform and normal
// distributions built on it.
#include "core/arith.h"

namespace ql {

namespace {

constexpr int32_t NORMAL_SCALE = 112429;  // sqrt(8/e) as a Fixed16
// 2^24 * 12 ln 2: fixed_log reads a Frac28 as a Fixed16, 2^12 too large.
constexpr int32_t NORMAL_LOG_BIAS = 139548960;

}  // namespace

void refill_random_table() {
    for (int k = 0; k <= 23; ++k) {
        int32_t x = random_table[k] - random_table[k + 31];
        if (x < 0) x += FRAC_ONE;
        random_table[k] = x;
    }
    for (int k = 24; k <= 54; ++k) {
        int32_t x = random_table[k] - random_table[k - 24];
        if (x < 0) x += FRAC_ONE;
        random_table[k] = x;
    }
    random_index = 54;
}

Frac28 next_random_value() {
    if (random_index == 0)
        refill_random_table();
    else
        --random_index;
    return random_table[random_index];
}

void seed_random(int32_t seed) {
    uint32_t j = magnitude(seed);
    while (j >= static_cast<uint32_t>(FRAC_ONE)) j /= 2;
    // A Fibonacci-like walk modulo 2^28 from (seed, 1) spreads the seed over the table;
    // 21 is prime to 55, so every slot is written once.
    int32_t jj = static_cast<int32_t>(j);
    int32_t k = 1;
    for (int i = 0; i < RANDOM_TABLE_SIZE; ++i) {
        random_table[(21 * i) % RANDOM_TABLE_SIZE] = k;
        int32_t next = jj - k;
        if (next < 0) next += FRAC_ONE;
        jj = k;
        k = next;
    }
    // Stir well before the first value is drawn.
    refill_random_table();
    refill_random_table();
    refill_random_table();
}

int32_t uniform_random(int32_t x) {
    // Scaling x itself keeps the exact magnitude even of the most negative word; the
    // drawn fraction is below 1, so the product rounds to at most |x| and always fits.
    int32_t y = frac_product(x, next_random_value());
    // The end point itself is not drawn: it becomes 0, the other end.
    if (magnitude(y) == magnitude(x)) return 0;
    return y;
}

Fixed16 normal_random() {
    // The ratio-of-uniforms method: (x, u) is uniform in a rectangle around the region
    // x^2 <= -4 u^2 ln u, whose points give x / u with the normal distribution.
    int32_t x;
    int32_t u;
    int32_t l;
    do {
        do {
            x = frac_product(NORMAL_SCALE, next_random_value() - FRAC_HALF);
            u = next_random_value();
        } while (static_cast<int32_t>(magnitude(x)) >= u);
        x = frac_quotient(x, u);
        l = NORMAL_LOG_BIAS - fixed_log(u);
    } while (compare_products(1024, l, x, x) < 0);
    return x;
}

}  // namespace ql
