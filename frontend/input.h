// The input stack: line levels reading from the line buffer and token-list levels
// reading tokens from the node store; the line buffer and the context display.
#pragma once
#include <cstdint>

#include "core/types.h"
#include "dos/host.h"

namespace ql {

constexpr uint32_t BUFFER_SIZE = 500;
constexpr uint32_t INPUT_STACK_SIZE = 200;
constexpr uint8_t MAX_OPEN_FILES = 20;
constexpr uint32_t PARAM_LIMIT = 150;
constexpr uint32_t CONTEXT_HALF = 50;

// Level kinds: 0..20 line levels (the slot among open line levels), 21..26 token lists.
constexpr uint8_t LK_LINE_MAX = 20;
constexpr uint8_t LK_ENDLESS_BODY = 21;
constexpr uint8_t LK_LOOP_BODY = 22;
constexpr uint8_t LK_PARAM_TEXT = 23;
constexpr uint8_t LK_BACKED_UP = 24;
constexpr uint8_t LK_INSERTED = 25;
constexpr uint8_t LK_MACRO = 26;

// Origins of line levels; above SRC_STRING the StringId of the open file's name.
constexpr uint16_t SRC_TERMINAL = 0;
constexpr uint16_t SRC_TERMINAL_READ = 1;
constexpr uint16_t SRC_STRING = 2;

struct InputLevel {
    uint8_t kind;
    uint16_t begin;
    uint16_t cursor;
    uint16_t bound;
    uint16_t origin;
};

// --- input stack state ---
extern InputLevel cur_level;
extern InputLevel input_levels[INPUT_STACK_SIZE + 1];
extern uint8_t level_count;
extern uint8_t level_peak;
extern uint8_t open_file_count;
extern int32_t line_no;
extern int32_t saved_line_no[MAX_OPEN_FILES + 1];
extern uint32_t open_paren_count;
extern NodeRef param_stack[PARAM_LIMIT];
extern uint8_t param_top;
extern int32_t param_peak;
// Positions 0..500, and one more for the sentinel the string scanner puts after the
// end-of-line mark.
extern uint8_t line_buf[BUFFER_SIZE + 2];
extern uint32_t buf_first, buf_last, max_buffer_use;
extern bool end_file_now;
extern uint8_t context_stop_level;

inline bool at_line_level() {
    return cur_level.kind <= LK_LINE_MAX;
}

// The empty stack of start-up: only the terminal level.
void init_input_stack();

// Saves the current level on the stack (the caller then sets up the new one).
void save_current_level();
void push_line_level();
void pop_line_level();
void drain_terminal_levels();
void confirm_line();
void show_input_context();

}  // namespace ql
