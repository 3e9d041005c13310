/*
 * Holds the values and names of the internal quantities and how many are in use, and resets all of
 * them to zero.
 */
#include "eval/internals.h"

namespace ql {

Fixed16 iq_value[IQ_MAX + 1];
StringId iq_name[IQ_MAX + 1];
uint8_t iq_count;

void init_internals() {
    // The arrays have IQ_MAX+1 entries, so the bound is inclusive.
    for (int k = 0; k <= IQ_MAX; ++k) {
        iq_value[k] = 0;
        iq_name[k] = 0;
    }
    iq_count = 0;
}

}  // namespace ql
