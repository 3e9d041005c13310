// Print routines: columns, 79-character wrapping per destination, the visible notation
// for unprintable codes, and exact decimal output of integers and Fixed16 values.
#include "core/print.h"

#include <cstring>

#include "core/driver.h"
#include "core/strings.h"
#include "dos/host.h"
#include "eval/internals.h"
#include "frontend/filenames.h"
#include "frontend/input.h"
#include "pool_ids.h"

namespace ql {

// Chooses where put_raw_char sends each character; put_newline acts only for the terminal, log and
// both targets and does nothing for the others.
uint8_t output_target;
// Characters written since the last line end, one count per destination; reaching MAX_LINE forces
// a line end.
uint8_t terminal_column;
uint8_t log_column;
// Grows by one for every character passed to put_raw_char, whatever the target, even TO_NOWHERE.
int32_t output_tally;
int32_t context_limit;
uint8_t context_chars[CONTEXT_SIZE];
// Holds decimal digits lowest first; put_digits prints them from index k-1 down to 0.
uint8_t digit_buffer[23];
// Set by begin_trace and restored by end_trace, so a trace can redirect output for its own span
// only.
uint8_t saved_target;

namespace {
// Host-side buffers: the terminal is flushed at every line end and before input is
// read; the transcript when its buffer fills and when it is closed.
char term_buf[512];
size_t term_len = 0;
char log_buf[4096];
size_t log_len = 0;

void flush_terminal() {
    if (term_len) dos::term_write(term_buf, term_len);
    term_len = 0;
}

void flush_log() {
    // With no transcript open the buffered bytes are dropped; the length is reset either way.
    if (log_len && log_file != dos::NO_FILE) dos::write_bytes(log_file, log_buf, log_len);
    log_len = 0;
}

inline void term_byte(char b) {
    if (term_len == sizeof term_buf) flush_terminal();
    term_buf[term_len++] = b;
}

inline void log_byte(char b) {
    if (log_len == sizeof log_buf) flush_log();
    log_buf[log_len++] = b;
}

void term_newline() {
    term_byte('\n');
    flush_terminal();
    terminal_column = 0;
}

void log_newline() {
    log_byte('\n');
    log_column = 0;
}
}  // namespace

void flush_output() {
    flush_terminal();
    flush_log();
}

void init_print_state() {
    output_target = TO_TERMINAL;
    terminal_column = 0;
    log_column = 0;
    output_tally = 0;
    context_limit = 0;
    saved_target = TO_TERMINAL;
    term_len = 0;
    log_len = 0;
}

void put_raw_char(uint8_t c) {
    switch (output_target) {
        case TO_BOTH:
            term_byte(static_cast<char>(output_char[c]));
            log_byte(static_cast<char>(output_char[c]));
            // Each destination wraps on its own column through its own line end, since the two
            // columns can differ.
            if (++terminal_column == MAX_LINE) term_newline();
            if (++log_column == MAX_LINE) log_newline();
            break;
        case TO_LOG:
            log_byte(static_cast<char>(output_char[c]));
            if (++log_column == MAX_LINE) put_newline();
            break;
        case TO_TERMINAL:
            term_byte(static_cast<char>(output_char[c]));
            if (++terminal_column == MAX_LINE) put_newline();
            break;
        case TO_NOWHERE:
            break;
        case TO_CONTEXT_BUFFER:
            // The context buffer is used as a ring indexed by tally modulo CONTEXT_SIZE, and is
            // filled only while the tally is below context_limit.
            if (output_tally < context_limit)
                context_chars[static_cast<uint32_t>(output_tally) % CONTEXT_SIZE] = c;
            break;
        case TO_POOL:
            if (pool_end < POOL_SIZE) append_pool_char(c);
            break;
        default:
            break;
    }
    ++output_tally;
}

void put_char(uint8_t c) {
    // Text going into the pool keeps its raw codes; the visible notation is only for what the user
    // sees.
    if (!shown_escaped[c] || output_target == TO_POOL) {
        put_raw_char(c);
        return;
    }
    put_raw_char('^');
    put_raw_char('^');
    // For example 10 prints as ^^J, 127 as ^^? and 200 as ^^c8.
    if (c < 64) {
        put_raw_char(static_cast<uint8_t>(c + 64));
    } else if (c < 128) {
        put_raw_char(static_cast<uint8_t>(c - 64));
    } else {
        static const char hex[] = "0123456789abcdef";
        put_raw_char(static_cast<uint8_t>(hex[c >> 4]));
        put_raw_char(static_cast<uint8_t>(hex[c & 15]));
    }
}

void put_string(int32_t s) {
    // An id that is out of range prints as S_INVALID_STRING. Ids below 256 are the one-character
    // strings and print as that character.
    if (s < 0 || s >= string_count) s = S_INVALID_STRING;
    if (s < 256) {
        put_char(static_cast<uint8_t>(s));
        return;
    }
    for (uint32_t j = string_starts[s]; j < string_starts[s + 1]; ++j) put_char(pool_chars[j]);
}

void put_text(const char* text) {
    for (; *text; ++text) put_char(static_cast<uint8_t>(*text));
}

void put_newline() {
    switch (output_target) {
        case TO_BOTH:
            term_newline();
            log_newline();
            break;
        case TO_LOG:
            log_newline();
            break;
        case TO_TERMINAL:
            term_newline();
            break;
        default:
            break;
    }
}

void put_fresh_string(int32_t s) {
    // A new line is started only if a destination now written to already holds part of a line.
    bool term = terminal_column > 0 && (output_target == TO_TERMINAL || output_target == TO_BOTH);
    bool log = log_column > 0 && (output_target == TO_LOG || output_target == TO_BOTH);
    if (term || log) put_newline();
    put_string(s);
}

void put_digits(uint32_t k) {
    while (k > 0) {
        --k;
        put_char(static_cast<uint8_t>('0' + digit_buffer[k]));
    }
}

void put_int(int32_t n) {
    uint32_t k = 0;
    if (n < 0) {
        put_char('-');
        // Above -100000000 negation cannot overflow. Below it, for -2147483648, m=2147483647, so
        // n=214748364 and the low digit is 7+1=8, giving 2147483648. For -100000000, m%10+1
        // reaches 10, so the digit is 0 and n is carried up to 10000000.
        if (n > -100000000) {
            n = -n;
        } else {
            // Peel off the lowest digit first so that -2147483648 stays in range.
            int32_t m = -1 - n;
            n = m / 10;
            m = m % 10 + 1;
            if (m < 10) {
                digit_buffer[0] = static_cast<uint8_t>(m);
            } else {
                digit_buffer[0] = 0;
                ++n;
            }
            k = 1;
        }
    }
    do {
        digit_buffer[k++] = static_cast<uint8_t>(n % 10);
        n /= 10;
    } while (n != 0);
    put_digits(k);
}

void put_fixed(Fixed16 s) {
    // Unsigned from here on, so that even the most negative word prints without overflow.
    uint32_t u = static_cast<uint32_t>(s);
    if (s < 0) {
        put_char('-');
        u = 0u - u;
    }
    // The integer part is at most 32768, so it fits put_int.
    put_int(static_cast<int32_t>(u / 65536));
    // t is ten times the fraction plus 5 in units of 1/65536. Digits are printed until the
    // remaining error falls within delta, which gives the shortest decimal that reads back to the
    // same value. For 32768, t=327685 prints 5, then t=50 is not above delta=100, so the output is
    // 0.5. A zero fraction gives t=5, so no point is printed.
    int32_t t = static_cast<int32_t>(10 * (u % 65536) + 5);
    if (t != 5) {
        int32_t delta = 10;
        put_char('.');
        do {
            if (delta > 65536) t = t - (delta - 65536) / 2;  // rounds the fifth digit
            put_char(static_cast<uint8_t>('0' + t / 65536));
            t = 10 * (t % 65536);
            delta *= 10;
        } while (t > delta);
    }
}

void put_pair(Fixed16 x, Fixed16 y) {
    put_char('(');
    put_fixed(x);
    put_char(',');
    put_fixed(y);
    put_char(')');
}

// Prints the last two digits of the absolute value: -7 gives 07 and 123 gives 23.
void put_two_digits(int32_t n) {
    uint32_t m = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    m %= 100;
    put_char(static_cast<uint8_t>('0' + m / 10));
    put_char(static_cast<uint8_t>('0' + m % 10));
}

namespace {
// Names keep "\" as their separator inside; the user sees the host's own.
void put_name_part(StringId s) {
    // Only real pool strings are rewritten. Single-character ids and invalid ids go through
    // put_string unchanged.
    if (s >= 256 && s < string_count) {
        for (uint32_t j = string_starts[s]; j < string_starts[s + 1]; ++j)
            put_char(pool_chars[j] == '\\' ? '/' : pool_chars[j]);
    } else {
        put_string(s);
    }
}
}  // namespace

void put_file_name(StringId name, StringId area, StringId ext) {
    put_name_part(area);
    put_name_part(name);
    put_name_part(ext);
}

void begin_trace() {
    saved_target = output_target;
    // Unless tracing online is enabled, a trace meant for both destinations is sent to the
    // transcript only. Any trace also turns a clean run into a warned one.
    if (iq_value[IQ_TRACE_ONLINE] <= 0 && output_target == TO_BOTH) output_target = TO_LOG;
    if (run_outcome == CLEAN) run_outcome = WARNED;
}

void end_trace(bool blank_line) {
    // Printing the empty string with a fresh line ends any partial line the trace left.
    put_fresh_string(S_EMPTY);
    if (blank_line) put_newline();
    output_target = saved_target;
}

void put_trace_head(int32_t s, int32_t t, bool fresh_line) {
    begin_trace();
    if (fresh_line)
        put_fresh_string(s);
    else
        put_string(s);
    put_string(S_EDIT_NOTICE_LINE);
    put_int(line_no);
    put_string(t);
    put_char(':');
}

void terminal_text(const char* text) {
    size_t n = std::strlen(text);
    for (size_t i = 0; i < n; ++i) term_byte(text[i]);
    // Bypasses put_char: there is no output_char mapping, no escaping and no wrapping. The column
    // simply adds n, modulo 256.
    terminal_column = static_cast<uint8_t>(terminal_column + n);
    flush_terminal();
}

void terminal_line_end() {
    term_newline();
}

// Unlike put_char, this leaves log_column unchanged.
void log_text_raw(const char* text) {
    for (; *text; ++text) log_byte(*text);
}

}  // namespace ql
