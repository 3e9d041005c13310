// Basic types shared by every subsystem of the interpreter.
#pragma once
#include <cstdint>

namespace ql {

using StringId = uint16_t;  // 0..255 one-character strings, 256 and up pool strings
using NodeRef = uint16_t;   // index of a word of the node store
using Fixed16 = int32_t;    // unity 65536
using Frac28 = int32_t;     // one = 2^28
using Angle20 = int32_t;    // 2^20 per degree

constexpr NodeRef NULL_REF = 0;

enum RunOutcome : uint8_t { CLEAN = 0, WARNED = 1, ERRORS = 2, FATAL = 3 };

enum InteractionMode : uint8_t { SILENT = 0, NO_STOP = 1, SCROLLING = 2, STOP_ON_ERROR = 3 };

enum OutputTarget : uint8_t {
    TO_NOWHERE = 0,
    TO_TERMINAL = 1,
    TO_LOG = 2,
    TO_BOTH = 3,
    TO_CONTEXT_BUFFER = 4,
    TO_POOL = 5,
};

// Exit code of a run that never started.
constexpr int EXIT_STARTUP_FAILURE = 4;

}  // namespace ql
