// The elementary functions of the fixed-point arithmetic: square root, Pythagorean sum
// and difference, logarithm and exponential, the angle of a vector, sine and cosine,
// and the arm-length factor of curve control points. Each works by shifts, additions
// and table steps only, so that its result is the same on every machine.
#include <utility>

#include "core/arith.h"
#include "core/errors.h"
#include "core/print.h"
#include "pool_ids.h"

namespace ql {

namespace {

constexpr int32_t FRAC_TWO = 1 << 29;

// A value's report when a function has no result for it: the message around the value,
// the function's own help line and the help line all four reports share.
void report_undefined_for(StringId message, Fixed16 value, StringId help) {
    start_error_message(message);
    put_fixed(value);
    put_string(S_ARITH_UNDEFINED);
    set_help({help, S_HELP_ARITH_GOES_ON});
    report_error();
}

// A magnitude as put_fixed shows it; 2^31, the magnitude of the most negative word, is
// exactly 32768 but has no positive Fixed16.
void put_magnitude(uint32_t m) {
    if (m <= static_cast<uint32_t>(INFINITY_VALUE))
        put_fixed(static_cast<Fixed16>(m));
    else
        put_int(static_cast<int32_t>(m / 65536));
}

}  // namespace

Fixed16 fixed_sqrt(Fixed16 x) {
    if (x <= 0) {
        if (x < 0) report_undefined_for(S_ARITH_SQRT_OF, x, S_HELP_ARITH_NEGATIVE);
        return 0;
    }
    // Normalise x into [2^29, 2^31), counting in k the result bits still to find.
    int32_t k = 23;
    int32_t q = 2;
    while (x < (1 << 29)) {
        --k;
        x *= 4;
    }
    int32_t y = 0;
    if (x >= FRAC_FOUR) {
        x -= FRAC_FOUR;
        y = 1;
    }
    // Two bits of x per step enter the remainder y; q holds twice the root found so far,
    // and y is kept within (0, q] by trying q + 1 as the next odd subtrahend.
    do {
        x *= 2;
        y *= 2;
        if (x >= FRAC_FOUR) {
            x -= FRAC_FOUR;
            ++y;
        }
        x *= 2;
        y = 2 * y - q;
        q *= 2;
        if (x >= FRAC_FOUR) {
            x -= FRAC_FOUR;
            ++y;
        }
        if (y > q) {
            y -= q;
            q += 2;
        } else if (y <= 0) {
            q -= 2;
            y += q;
        }
        --k;
    } while (k != 0);
    return q / 2;
}

int32_t hypot_add(int32_t a, int32_t b) {
    uint32_t big = magnitude(a);
    uint32_t small = magnitude(b);
    if (big < small) std::swap(big, small);
    if (big == 0) return 0;
    // Keep the growing sum inside 31 bits.
    bool large = big >= (1u << 29);
    if (large) {
        big >>= 2;
        small >>= 2;
    }
    int32_t bb = static_cast<int32_t>(big);
    int32_t aa = static_cast<int32_t>(small);
    // Each step moves part of aa^2 into bb^2, leaving the sum of squares as it was,
    // until aa is too small to matter.
    for (;;) {
        int32_t r = frac_quotient(aa, bb);
        r = frac_product(r, r);
        if (r == 0) break;
        r = frac_quotient(r, FRAC_FOUR + r);
        bb += frac_product(2 * bb, r);
        aa = frac_product(aa, r);
    }
    if (!large) return bb;
    if (bb < (1 << 29)) return 4 * bb;
    arith_overflowed = true;
    return INFINITY_VALUE;
}

int32_t hypot_sub(int32_t a, int32_t b) {
    // Unsigned magnitudes keep the most negative word exact: its 2^31 halves to 2^30.
    uint32_t ua = magnitude(a);
    uint32_t ub = magnitude(b);
    if (ua <= ub) {
        if (ua < ub) {
            // The operator is named by its own spelling, between the two values.
            start_error_message(S_ARITH_DIFF_OF);
            put_fixed(static_cast<Fixed16>(ua));  // below ub, so within 31 bits
            put_char(' ');
            put_string(S_WORD_OP_PYTH_SUB);
            put_char(' ');
            put_magnitude(ub);
            put_string(S_ARITH_UNDEFINED);
            set_help({S_HELP_ARITH_NEGATIVE, S_HELP_ARITH_GOES_ON});
            report_error();
        }
        return 0;
    }
    bool large = ua >= static_cast<uint32_t>(FRAC_FOUR);
    if (large) {
        ua /= 2;
        ub /= 2;
    }
    int32_t aa = static_cast<int32_t>(ua);  // at most 2^30
    int32_t bb = static_cast<int32_t>(ub);
    // The mirror image of hypot_add: bb^2 is taken out of aa^2 step by step. Here r is
    // at most 1/3, so aa * 2r is the same exact product as 2aa * r without 2aa's 2^31.
    for (;;) {
        int32_t r = frac_quotient(bb, aa);
        r = frac_product(r, r);
        if (r == 0) break;
        r = frac_quotient(r, FRAC_FOUR - r);
        aa -= frac_product(aa, 2 * r);
        bb = frac_product(bb, r);
    }
    if (!large) return aa;
    // Only a halved 2^31 that nothing was taken from doubles past the largest word.
    if (aa < FRAC_FOUR) return 2 * aa;
    arith_overflowed = true;
    return INFINITY_VALUE;
}

int32_t fixed_log(Fixed16 x) {
    if (x <= 0) {
        report_undefined_for(S_ARITH_LOG_OF, x, S_HELP_ARITH_LOG);
        return 0;
    }
    // y carries 8 times the result. Its start value is 8 * 2^24 * ln(2^14) plus a small
    // bias, and every doubling of x takes 8 * 2^24 * ln 2 off again; z gathers the
    // fraction that the integer constants drop.
    int32_t y = 1302456860;
    int32_t z = 6581195;
    while (x < FRAC_FOUR) {
        x *= 2;
        y -= 93032639;
        z -= 48782;
    }
    y += z >> 16;
    // Now 2^30 <= x < 2^31: divide x by factors (1 - 2^-k) until it is 2^30, adding
    // each factor's logarithm from log_steps.
    int k = 2;
    while (x > FRAC_FOUR + 4) {
        z = ((x - 1) >> k) + 1;
        while (x < FRAC_FOUR + z) {
            z = (z + 1) / 2;
            ++k;
        }
        y += log_steps[k];
        x -= z;
    }
    return y / 8;
}

Fixed16 fixed_exp(int32_t x) {
    if (x > 174436200) {
        arith_overflowed = true;
        return INFINITY_VALUE;
    }
    if (x < -197694359) return 0;
    // z is the logarithm still to be taken off y (8 times the scale of x); y starts at
    // 16 times the result for x <= 0, and at the largest word for x > 0, where z is what
    // separates the wanted result from that word.
    int32_t y;
    int32_t z;
    if (x <= 0) {
        z = -8 * x;
        y = 1 << 20;
    } else {
        z = x <= 127919879 ? 1023359037 - 8 * x : 8 * (174436200 - x);
        y = INFINITY_VALUE;
    }
    // Every step multiplies y by (1 - 2^-k); log_steps[28] = 1 uses up what is left.
    int k = 1;
    while (z > 0) {
        while (z >= log_steps[k]) {
            z -= log_steps[k];
            y = y - 1 - ((y - two_power[k - 1]) >> k);
        }
        ++k;
    }
    if (x <= 127919879) return (y + 8) >> 4;
    return y;
}

Angle20 vector_angle(int32_t x, int32_t y) {
    // Fold (x, y) into the first octant, remembering in c how to unfold the angle.
    int c = 1;
    uint32_t ux = magnitude(x);
    uint32_t uy = magnitude(y);
    if (x < 0) c += 1;
    if (y < 0) c += 2;
    if (ux < uy) {
        std::swap(ux, uy);
        c += 4;
    }
    if (ux == 0) {
        start_error_message(S_ARITH_ZERO_ANGLE);
        set_help({S_HELP_ARITH_ANGLE, S_HELP_ARITH_GOES_ON});
        report_error();
        return 0;
    }
    while (ux >= (1u << 29)) {
        ux /= 2;
        uy /= 2;
    }
    int32_t xx = static_cast<int32_t>(ux);
    int32_t yy = static_cast<int32_t>(uy);
    int32_t z = 0;
    if (yy > 0) {
        while (xx < FRAC_ONE) {
            xx *= 2;
            yy *= 2;
        }
        // Rotate (xx, yy) towards the axis by arctan(2^-k) whenever yy is still above
        // it; yy is doubled each step instead of shifting xx, so xx only needs the small
        // correction of the rotation's length, which vanishes after step 15.
        for (int k = 1; k <= 15; ++k) {
            yy *= 2;
            if (yy > xx) {
                z += atan_steps[k];
                int32_t t = xx;
                xx += yy >> (2 * k);
                yy -= t;
            }
        }
        for (int k = 16; k <= ATAN_STEP_COUNT; ++k) {
            yy *= 2;
            if (yy > xx) {
                z += atan_steps[k];
                yy -= xx;
            }
        }
    }
    switch (c) {
        case 1:
            return z;
        case 2:
            return ANGLE_180 - z;
        case 3:
            return -z;
        case 4:
            return z - ANGLE_180;
        case 5:
            return ANGLE_90 - z;
        case 6:
            return ANGLE_90 + z;
        case 7:
            return z - ANGLE_90;
        default:
            return -z - ANGLE_90;
    }
}

void sin_cos(Angle20 z) {
    while (z < 0) z += ANGLE_360;
    z %= ANGLE_360;
    int q = z / ANGLE_45;
    z %= ANGLE_45;
    // Rotate (1, 1) by the angle left within the octant; in even octants that angle is
    // measured back from 45 degrees.
    int32_t x = FRAC_ONE;
    int32_t y = FRAC_ONE;
    if (q % 2 == 0) z = ANGLE_45 - z;
    // Each atan_steps entry is at most 1 more than the sum of those after it, so the
    // greedy subtraction brings z to 0 by the last entry.
    int k = 1;
    while (z > 0) {
        if (z >= atan_steps[k]) {
            z -= atan_steps[k];
            int32_t t = x;
            x += y >> k;
            y -= t >> k;
        }
        ++k;
    }
    if (y < 0) y = 0;
    switch (q) {
        case 0:
            break;
        case 1:
            std::swap(x, y);
            break;
        case 2: {
            int32_t t = x;
            x = -y;
            y = t;
            break;
        }
        case 3:
            x = -x;
            break;
        case 4:
            x = -x;
            y = -y;
            break;
        case 5: {
            int32_t t = x;
            x = -y;
            y = -t;
            break;
        }
        case 6: {
            int32_t t = x;
            x = y;
            y = -t;
            break;
        }
        default:
            y = -y;
            break;
    }
    // The rotations lengthened the vector; dividing by its length gives unit size.
    int32_t r = hypot_add(x, y);
    unit_cos = frac_quotient(x, r);
    unit_sin = frac_quotient(y, r);
}

Frac28 velocity(Frac28 st, Frac28 ct, Frac28 sf, Frac28 cf, Fixed16 t) {
    int32_t a = frac_product(frac_product(st - sf / 16, sf - st / 16), ct - cf);
    int32_t num = FRAC_TWO + frac_product(a, 379625062);      // sqrt 2
    int32_t den = 3 * FRAC_ONE + frac_product(ct, 497706707)  // 1.5 (sqrt 5 - 1)
                  + frac_product(cf, 307599661);              // 1.5 (3 - sqrt 5)
    if (t != FIXED_ONE) num = fixed_quotient(num, t);
    if ((num >> 2) >= den) return FRAC_FOUR;
    return frac_quotient(num, den);
}

}  // namespace ql
