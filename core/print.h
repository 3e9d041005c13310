// Printing: every text the interpreter produces goes through these routines, to the
// terminal, the transcript, both, nowhere, the context buffer or the string pool.
#pragma once
#include <cstdint>

#include "core/types.h"

namespace ql {

constexpr uint32_t MAX_LINE = 79;
constexpr uint32_t CONTEXT_SIZE = 79;

// --- output state ---
extern uint8_t output_target;  // an OutputTarget
extern uint8_t terminal_column;
extern uint8_t log_column;
extern int32_t output_tally;
extern int32_t context_limit;
extern uint8_t context_chars[CONTEXT_SIZE];
extern uint8_t digit_buffer[23];
extern uint8_t saved_target;

void init_print_state();

void put_raw_char(uint8_t c);
void put_char(uint8_t c);
void put_string(int32_t s);
void put_newline();
void put_fresh_string(int32_t s);
void put_digits(uint32_t k);
void put_int(int32_t n);
void put_fixed(Fixed16 s);
void put_pair(Fixed16 x, Fixed16 y);
void put_two_digits(int32_t n);
void put_file_name(StringId name, StringId area, StringId ext);
// Prints a text that the program itself fixes (not a pool string), character by
// character through put_char. The text is in internal codes (printable ASCII).
void put_text(const char* text);

void begin_trace();
void end_trace(bool blank_line);
void put_trace_head(int32_t s, int32_t t, bool fresh_line);

// Writes text on the terminal directly, whatever output_target is, and keeps the
// terminal column right (used before the output targets exist and for the time line).
void terminal_text(const char* text);
void terminal_line_end();

// Writes text into the transcript without counting it in the log's column.
void log_text_raw(const char* text);

// Sends buffered terminal and transcript bytes to the host.
void flush_output();

}  // namespace ql
