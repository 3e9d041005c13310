// Internal quantities: numeric settings of the language, read by many subsystems.
#pragma once
#include <cstdint>

#include "core/types.h"

namespace ql {

enum InternalQuantity : uint8_t {
    IQ_TRACE_TITLES = 1,
    IQ_TRACE_EQUATIONS,
    IQ_TRACE_CAPSULES,
    IQ_TRACE_CHOICES,
    IQ_TRACE_SPECS,
    IQ_TRACE_PENS,
    IQ_TRACE_COMMANDS,
    IQ_TRACE_RESTORES,
    IQ_TRACE_MACROS,
    IQ_TRACE_EDGES,
    IQ_TRACE_OUTPUT,
    IQ_TRACE_STATS,
    IQ_TRACE_ONLINE,
    IQ_YEAR,
    IQ_MONTH,
    IQ_DAY,
    IQ_TIME,
    IQ_CHAR_CODE,
    IQ_CHAR_EXT,
    IQ_CHAR_WD,
    IQ_CHAR_HT,
    IQ_CHAR_DP,
    IQ_CHAR_IC,
    IQ_CHAR_DX,
    IQ_CHAR_DY,
    IQ_DESIGN_SIZE,
    IQ_H_PPP,
    IQ_V_PPP,
    IQ_X_OFFSET,
    IQ_Y_OFFSET,
    IQ_PAUSING,
    IQ_SHOW_STOPPING,
    IQ_FONT_MAKING,
    IQ_PROOFING,
    IQ_SMOOTHING,
    IQ_AUTO_ROUNDING,
    IQ_GRANULARITY,
    IQ_FILL_IN,
    IQ_TURNING_CHECK,
    IQ_WARNING_CHECK,
    IQ_BOUNDARY_CHAR,
};

constexpr uint8_t IQ_PREDEFINED = 41;
constexpr uint8_t IQ_MAX = 200;

extern Fixed16 iq_value[IQ_MAX + 1];
extern StringId iq_name[IQ_MAX + 1];
extern uint8_t iq_count;

// All values 0 (the initialising variant then sets the boundary character).
void init_internals();

}  // namespace ql
