// The raster font file's byte stream: the buffer, the commands, the preamble when the
// file is opened and the postamble when it is finished. Shipping a picture as a glyph
// is in rastership.cpp.
#include "output/rasterfile.h"

#include "core/print.h"
#include "core/strings.h"
#include "eval/internals.h"
#include "eval/statements.h"
#include "frontend/filenames.h"
#include "output/metricfile.h"
#include "pool_ids.h"

namespace ql {

uint8_t rf_buffer[RF_BUFFER_SIZE];
int32_t rf_pos, rf_limit, rf_offset;
dos::FileHandle rf_file = dos::NO_FILE;
int32_t rf_char_start;
int32_t char_back_ptr[256];
int32_t rf_min_col, rf_max_col, rf_min_row, rf_max_row;
int32_t chars_shipped;
StringId rf_file_name;
int32_t rf_char_code, rf_back_ptr;

namespace {

// The bounds start beyond every picture, so that the first glyph sets them.
constexpr int32_t BOUND_START = 4096;

void reset_bounds_and_pointers() {
    rf_min_col = BOUND_START;
    rf_max_col = -BOUND_START;
    rf_min_row = BOUND_START;
    rf_max_row = -BOUND_START;
    for (int32_t& p : char_back_ptr) p = -1;
}

void put_string_bytes(StringId s) {
    for (uint32_t j = string_starts[s]; j < string_starts[s + 1]; ++j) rf_put_byte(pool_chars[j]);
}

// A text special of l bytes: the command and the length.
void put_special_header(int32_t l) {
    if (l <= 255) {
        rf_put_byte(RF_SPECIAL_1B);
        rf_put_byte(static_cast<uint8_t>(l));
    } else {
        rf_put_byte(RF_SPECIAL_3B);
        rf_put_three(l);
    }
}

}  // namespace

void init_raster_file() {
    // A file left open by an earlier run in the same process was closed (and removed)
    // when that run ended; its handle may belong to another file by now.
    rf_file = dos::NO_FILE;
    rf_pos = 0;
    rf_limit = RF_BUFFER_SIZE;
    rf_offset = 0;
    rf_char_start = 0;
    chars_shipped = 0;
    rf_file_name = 0;
    rf_char_code = 0;
    rf_back_ptr = -1;
    reset_bounds_and_pointers();
}

void rf_put_byte(uint8_t b) {
    rf_buffer[rf_pos++] = b;
    if (rf_pos != rf_limit) return;
    if (rf_limit == RF_BUFFER_SIZE) {
        dos::write_bytes(rf_file, rf_buffer, RF_HALF);
        rf_limit = RF_HALF;
        rf_offset += RF_BUFFER_SIZE;
        rf_pos = 0;
    } else {
        dos::write_bytes(rf_file, rf_buffer + RF_HALF, RF_HALF);
        rf_limit = RF_BUFFER_SIZE;
    }
}

void rf_put_two(int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    rf_put_byte(static_cast<uint8_t>(u >> 8));
    rf_put_byte(static_cast<uint8_t>(u));
}

void rf_put_three(int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    rf_put_byte(static_cast<uint8_t>(u >> 16));
    rf_put_two(v);
}

void rf_put_four(int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    rf_put_byte(static_cast<uint8_t>(u >> 24));
    rf_put_three(v);
}

void rf_paint(int32_t d) {
    if (d < 64) {
        rf_put_byte(static_cast<uint8_t>(d));
    } else if (d < 256) {
        rf_put_byte(RF_PAINT_1B);
        rf_put_byte(static_cast<uint8_t>(d));
    } else {
        rf_put_byte(RF_PAINT_2B);
        rf_put_two(d);
    }
}

void rf_special_text(StringId s, StringId t) {
    if (s != 0) {
        int32_t l = static_cast<int32_t>(string_length(s));
        if (t != 0) l += static_cast<int32_t>(string_length(t));
        put_special_header(l);
        put_string_bytes(s);
    }
    if (t != 0) put_string_bytes(t);
}

void rf_special_string(StringId prefix, StringId s) {
    int32_t l = static_cast<int32_t>(string_length(s));
    if (prefix != 0) l += static_cast<int32_t>(string_length(prefix));
    put_special_header(l);
    if (prefix != 0) put_string_bytes(prefix);
    put_string_bytes(s);
}

void rf_special_number(Fixed16 v) {
    rf_put_byte(RF_SPECIAL_NUM);
    rf_put_four(v);
}

void rf_begin_char(int32_t min_m, int32_t max_m, int32_t min_n, int32_t max_n) {
    if (min_m < rf_min_col) rf_min_col = min_m;
    if (max_n > rf_max_row) rf_max_row = max_n;
    // The differences are taken as the file would hold them: wrapped to 32 bits.
    int32_t dm = static_cast<int32_t>(static_cast<uint32_t>(max_m) - static_cast<uint32_t>(min_m));
    int32_t dn = static_cast<int32_t>(static_cast<uint32_t>(max_n) - static_cast<uint32_t>(min_n));
    if (rf_back_ptr == -1 && rf_char_code >= 0 && rf_char_code < 256 && dm >= 0 && dm < 256 &&
        max_m >= 0 && max_m < 256 && dn >= 0 && dn < 256 && max_n >= 0 && max_n < 256) {
        rf_put_byte(RF_BEGIN_CHAR_SHORT);
        rf_put_byte(static_cast<uint8_t>(rf_char_code));
        rf_put_byte(static_cast<uint8_t>(dm));
        rf_put_byte(static_cast<uint8_t>(max_m));
        rf_put_byte(static_cast<uint8_t>(dn));
        rf_put_byte(static_cast<uint8_t>(max_n));
    } else {
        rf_put_byte(RF_BEGIN_CHAR);
        rf_put_four(rf_char_code);
        rf_put_four(rf_back_ptr);
        rf_put_four(min_m);
        rf_put_four(max_m);
        rf_put_four(min_n);
        rf_put_four(max_n);
    }
}

void rf_open() {
    reset_bounds_and_pointers();
    if (job_stem == 0) open_transcript();
    rf_file = open_job_output(S_RF_EXT, S_RF_KIND, true);
    rf_file_name = opened_name_string();
    rf_put_byte(RF_PREAMBLE);
    rf_put_byte(RF_FORMAT_ID);
    // The comment: the fixed text, then the date and time of the run as
    // year.mm.dd:hhmm, made as a string of its own for as long as it is written.
    uint8_t saved = output_target;
    // The year takes at most six characters, the rest of the stamp eleven.
    reserve_pool(string_length(S_RF_COMMENT) + 17);
    output_target = TO_POOL;
    put_string(S_RF_COMMENT);
    put_int(round_to_integer(iq_value[IQ_YEAR]));
    put_char('.');
    put_two_digits(round_to_integer(iq_value[IQ_MONTH]));
    put_char('.');
    put_two_digits(round_to_integer(iq_value[IQ_DAY]));
    put_char(':');
    int32_t t = round_to_integer(iq_value[IQ_TIME]);
    put_two_digits(t / 60);
    put_two_digits(t % 60);
    output_target = saved;
    StringId comment = finish_string();
    rf_put_byte(static_cast<uint8_t>(string_length(comment)));
    rf_special_text(0, comment);
    drop_string(comment);
    rf_char_start = rf_position();
}

void rf_finish() {
    // A failing write ends the process at once: what the terminal has been given so far
    // goes out first.
    flush_output();
    rf_put_byte(RF_POSTAMBLE);
    rf_put_four(rf_char_start);
    rf_char_start = rf_position() - 5;
    // The design size in units of 2^-20 point (wrapped as the file holds it).
    rf_put_four(static_cast<int32_t>(static_cast<uint32_t>(iq_value[IQ_DESIGN_SIZE]) << 4));
    for (int j = 1; j <= 4; ++j) rf_put_byte(static_cast<uint8_t>(hdr_byte[j]));
    rf_put_four(iq_value[IQ_H_PPP]);
    rf_put_four(iq_value[IQ_V_PPP]);
    rf_put_four(rf_min_col);
    rf_put_four(rf_max_col);
    rf_put_four(rf_min_row);
    rf_put_four(rf_max_row);
    for (int k = 0; k < 256; ++k) {
        if (!char_made[k]) continue;
        Fixed16 dx = glyph_dx[k], dy = glyph_dy[k];
        int32_t x = dx >> 16;  // whole pixels, rounded down
        if (dy == 0 && x >= 0 && x < 256 && (dx & 0xFFFF) == 0) {
            rf_put_byte(RF_CHAR_LOC_SHORT);
            rf_put_byte(static_cast<uint8_t>(k));
            rf_put_byte(static_cast<uint8_t>(x));
        } else {
            rf_put_byte(RF_CHAR_LOC);
            rf_put_byte(static_cast<uint8_t>(k));
            rf_put_four(dx);
            rf_put_four(dy);
        }
        rf_put_four(fixword_of(clustered_width(static_cast<uint8_t>(k))));
        rf_put_four(char_back_ptr[k]);
    }
    rf_put_byte(RF_POST_POST);
    rf_put_four(rf_char_start);
    rf_put_byte(RF_FORMAT_ID);
    // At least four fillers, and as many more as make the length a multiple of four.
    int32_t fillers = 4 + (RF_BUFFER_SIZE - rf_pos) % 4;
    for (int32_t k = 0; k < fillers; ++k) rf_put_byte(RF_FILLER);
    if (rf_limit == RF_HALF) dos::write_bytes(rf_file, rf_buffer + RF_HALF, RF_HALF);
    if (rf_pos > 0) dos::write_bytes(rf_file, rf_buffer, static_cast<size_t>(rf_pos));
    put_fresh_string(S_RF_REPORT_1);
    put_string(rf_file_name);
    put_string(S_RF_REPORT_2);
    put_int(chars_shipped);
    put_string(S_RF_REPORT_GLYPH);
    if (chars_shipped != 1) put_char('s');
    put_string(S_RF_REPORT_3);
    put_int(rf_position());
    put_string(S_RF_REPORT_4);
    dos::finish_output(rf_file);
    // Closed: nothing more can be written or finished.
    rf_file = dos::NO_FILE;
    rf_file_name = 0;
    rf_char_start = 0;
}

}  // namespace ql
