// String pool operations and the character translation tables.
#include "core/strings.h"

#include "core/errors.h"
#include "frontend/input.h"
#include "pool_ids.h"

namespace ql {

// String s occupies pool_chars from string_starts[s] up to, but not including, string_starts[s +
// 1], so a string's end is the next one's start.
uint8_t pool_chars[POOL_SIZE];
uint16_t string_starts[MAX_STRINGS + 1];
// Reference counts: PERMANENT_REF is never changed, and 0 marks a string below the top that was
// dropped but whose characters are still held.
uint8_t string_refs[MAX_STRINGS];
uint16_t pool_end;
uint16_t string_count;
uint16_t initial_pool_end, initial_string_count;
// High-water marks for the usage report; they only grow until record_pool_baseline resets them.
uint16_t max_pool_end, max_string_count;

uint8_t input_code[256];
uint8_t output_char[256];
bool shown_escaped[256];

void init_char_tables() {
    for (int c = 0; c < 256; ++c) {
        // Tab, form feed and printable ASCII print as themselves; every other code prints as a
        // space and is flagged as shown escaped.
        bool plain = c == 9 || c == 12 || (c >= 32 && c <= 126);
        output_char[c] = plain ? static_cast<uint8_t>(c) : 32;
        shown_escaped[c] = c < 32 || c > 126;
        input_code[c] = INVALID_CODE;
    }
    // Codes 128..255 first, then 0..126, so that the space byte maps back to 32
    // rather than to one of the codes that print as a space.
    for (int c = 128; c < 256; ++c) input_code[output_char[c]] = static_cast<uint8_t>(c);
    for (int c = 0; c <= 126; ++c) input_code[output_char[c]] = static_cast<uint8_t>(c);
}

void init_string_pool() {
    pool_end = 0;
    string_count = 0;
    max_pool_end = 0;
    max_string_count = 0;
    initial_pool_end = 0;
    initial_string_count = 0;
    string_starts[0] = 0;
}

void reserve_pool(uint32_t n) {
    // Only checks room and raises the high-water mark; the caller then appends up to n characters
    // with append_pool_char. For example, pool_end 39990 with n = 20 gives 40010, which is over
    // POOL_SIZE and overflows.
    if (pool_end + n > max_pool_end) {
        if (pool_end + n > POOL_SIZE)
            capacity_overflow(S_CAP_POOL_SIZE, static_cast<int32_t>(POOL_SIZE - initial_pool_end));
        max_pool_end = static_cast<uint16_t>(pool_end + n);
    }
}

StringId finish_string() {
    if (string_count == max_string_count) {
        if (string_count == MAX_STRINGS)
            capacity_overflow(S_CAP_STRING_COUNT,
                              static_cast<int32_t>(MAX_STRINGS - initial_string_count));
        ++max_string_count;
    }
    // The new string holds every character appended since the previous string ended.
    string_refs[string_count] = 1;
    ++string_count;
    string_starts[string_count] = pool_end;
    return static_cast<StringId>(string_count - 1);
}

void add_string_ref(StringId s) {
    // A count raised from 126 reaches PERMANENT_REF and stays there.
    if (string_refs[s] != PERMANENT_REF) ++string_refs[s];
}

void release_string_ref(StringId s) {
    if (string_refs[s] == PERMANENT_REF) return;
    if (string_refs[s] > 1)
        --string_refs[s];
    else
        drop_string(s);
}

void drop_string(StringId s) {
    if (s + 1 < string_count) {
        // Not the newest: its characters stay until everything above is gone too.
        string_refs[s] = 0;
        return;
    }
    // Pops the top string and any dropped strings directly below it. For example, with 302 on top
    // and 301 at 0 references, both go, and pool_end falls back to string_starts[301].
    do {
        --string_count;
    } while (string_count > 0 && string_refs[string_count - 1] == 0);
    pool_end = string_starts[string_count];
}

bool string_equals_buffer(StringId s, uint32_t k) {
    for (uint32_t j = string_starts[s]; j < string_starts[s + 1]; ++j, ++k)
        if (k > BUFFER_SIZE || pool_chars[j] != line_buf[k]) return false;
    return true;
}

int32_t compare_strings(StringId s, StringId t) {
    uint32_t j = string_starts[s], je = string_starts[s + 1];
    uint32_t k = string_starts[t], ke = string_starts[t + 1];
    for (; j < je && k < ke; ++j, ++k)
        if (pool_chars[j] != pool_chars[k])
            return static_cast<int32_t>(pool_chars[j]) - static_cast<int32_t>(pool_chars[k]);
    // With a common prefix the shorter string sorts first: "ab" against "abc" gives 2 - 3 = -1.
    return static_cast<int32_t>(je - string_starts[s]) -
           static_cast<int32_t>(ke - string_starts[t]);
}

void record_pool_baseline() {
    initial_string_count = max_string_count = string_count;
    initial_pool_end = max_pool_end = pool_end;
}

}  // namespace ql
