// Error reporting: help lines, the interactive error dialogue, the count of errors and
// the fatal reports that end the run.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "core/driver.h"
#include "core/types.h"

namespace ql {

constexpr uint8_t MAX_HELP_LINES = 6;
constexpr uint8_t ERROR_LIMIT = 100;

// --- error state ---
extern uint8_t interaction_mode;  // an InteractionMode
extern bool deletions_allowed;
extern uint8_t error_count;
extern uint8_t help_count;
extern StringId help_texts[MAX_HELP_LINES];
extern bool use_error_help;
extern StringId error_help_text;
extern bool interrupts_allowed;
extern bool arith_overflowed;

void init_error_state();

// Sets the pending help: the lines are given in reading order.
void set_help(std::initializer_list<StringId> lines);

void start_error_message(int32_t s);
void report_error();
[[noreturn]] void fatal_stop(StringId help);
[[noreturn]] void capacity_overflow(StringId name, int32_t size);
[[noreturn]] void stack_overflow();
[[noreturn]] void internal_confusion(StringId where);
void report_missing(StringId token);
void report_arith_overflow();
void handle_interrupt();
void normalize_output();
// After opening a file: true on success; too many open files is a capacity overflow.
bool io_succeeded(int host_error);

// The stack check of every recursive routine.
void check_stack();

// Polling point for the interrupt key.
inline void poll_interrupt() {
    if (interrupt_pending) handle_interrupt();
}

}  // namespace ql
