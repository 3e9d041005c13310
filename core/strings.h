// The string pool: every text the interpreter handles is a StringId into it.
// Strings 0..255 are the single characters; strings are freed only from the top.
#pragma once
#include <cstdint>

#include "core/types.h"

namespace ql {

constexpr uint32_t POOL_SIZE = 40000;
constexpr uint32_t MAX_STRINGS = 3000;
constexpr uint8_t PERMANENT_REF = 127;
constexpr uint8_t INVALID_CODE = 127;

// --- pool state ---
extern uint8_t pool_chars[POOL_SIZE];
extern uint16_t string_starts[MAX_STRINGS + 1];
extern uint8_t string_refs[MAX_STRINGS];
extern uint16_t pool_end;
extern uint16_t string_count;
extern uint16_t initial_pool_end, initial_string_count;
extern uint16_t max_pool_end, max_string_count;

// --- character tables ---
extern uint8_t input_code[256];
extern uint8_t output_char[256];
extern bool shown_escaped[256];

// The character tables' start values (output_char, input_code derived from it,
// shown_escaped for codes outside 32..126).
void init_char_tables();
// An empty pool: no strings at all (load_pool_file or a base then fills it).
void init_string_pool();

void reserve_pool(uint32_t n);
inline void append_pool_char(uint8_t c) {
    pool_chars[pool_end++] = c;
}
StringId finish_string();
inline uint32_t string_length(StringId s) {
    return string_starts[s + 1] - string_starts[s];
}
void add_string_ref(StringId s);
void release_string_ref(StringId s);
void drop_string(StringId s);
bool string_equals_buffer(StringId s, uint32_t k);
int32_t compare_strings(StringId s, StringId t);

// Counts the present pool as initial for the usage report.
void record_pool_baseline();

}  // namespace ql

namespace ql {
// qlini only: reads the code-page file (if one is named) and the pool file; false after
// a failure has been reported on the terminal.
bool load_pool_file();
}  // namespace ql
