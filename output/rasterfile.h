// The raster font file: each emitted glyph as run-length coded rows of black pixels,
// specials, and a postamble that locates every glyph. Opened at the first output.
//
// The file is a stream of one-byte commands with big-endian operands (four-byte ones
// signed). A glyph is a begin command giving its box, then its rows from the top down:
// within a row paint runs alternate white and black, starting white after a begin or
// a skip command and black after a new-row command.
#pragma once
#include <cstdint>

#include "core/types.h"
#include "dos/host.h"

namespace ql {

// --- command codes ---
constexpr uint8_t RF_PAINT_1B = 64;  // 0..63: a run of that many pixels, no operand
constexpr uint8_t RF_PAINT_2B = 65;
constexpr uint8_t RF_BEGIN_CHAR = 67;
constexpr uint8_t RF_BEGIN_CHAR_SHORT = 68;
constexpr uint8_t RF_END_CHAR = 69;
constexpr uint8_t RF_SKIP_0 = 70;
constexpr uint8_t RF_SKIP_1B = 71;
constexpr uint8_t RF_SKIP_2B = 72;
constexpr uint8_t RF_NEW_ROW_BASE = 74;  // + d, d = 0..RF_NEW_ROW_MAX
constexpr int32_t RF_NEW_ROW_MAX = 164;
constexpr uint8_t RF_SPECIAL_1B = 239;
constexpr uint8_t RF_SPECIAL_3B = 241;
constexpr uint8_t RF_SPECIAL_NUM = 243;
constexpr uint8_t RF_CHAR_LOC = 245;
constexpr uint8_t RF_CHAR_LOC_SHORT = 246;
constexpr uint8_t RF_PREAMBLE = 247;
constexpr uint8_t RF_POSTAMBLE = 248;
constexpr uint8_t RF_POST_POST = 249;
constexpr uint8_t RF_FORMAT_ID = 131;
constexpr uint8_t RF_FILLER = 223;

// --- output buffer ---
// Two halves: a half goes to the file only once the writer has filled the other half
// after it, so the last 512 to 1024 bytes written stay in memory until the end.
constexpr int32_t RF_BUFFER_SIZE = 1024;
constexpr int32_t RF_HALF = 512;
extern uint8_t rf_buffer[RF_BUFFER_SIZE];
// Next free index; the index at which a half is flushed (RF_BUFFER_SIZE or RF_HALF);
// the file position of rf_buffer[0].
extern int32_t rf_pos, rf_limit, rf_offset;

// --- file state ---
extern dos::FileHandle rf_file;
// File position just after the last glyph (or the preamble); 0 while no file is open.
extern int32_t rf_char_start;
// For each code, where the last glyph with that code began; -1 when none.
extern int32_t char_back_ptr[256];
// Overall bounds of the glyphs, for the postamble.
extern int32_t rf_min_col, rf_max_col, rf_min_row, rf_max_row;
extern int32_t chars_shipped;
// The name under which the file was opened; 0 while it is closed.
extern StringId rf_file_name;
// The glyph being written: its code word (256 times the extension plus the code) and
// where the previous glyph with the same code began (-1 if none).
extern int32_t rf_char_code, rf_back_ptr;

// Start of every run: nothing written, no file.
void init_raster_file();

// --- writing ---
inline int32_t rf_position() {
    return rf_offset + rf_pos;
}
void rf_put_byte(uint8_t b);
// Big-endian: the low two, three or four bytes of v.
void rf_put_two(int32_t v);
void rf_put_three(int32_t v);
void rf_put_four(int32_t v);
// A run of d >= 0 pixels in the shortest form.
void rf_paint(int32_t d);
// A text special: s's bytes after a header counting s and t, then t's (t = 0: none).
// With s = 0 only t's bytes are written.
void rf_special_text(StringId s, StringId t);
// A text special of the user's string s (any string, the one-character string 0
// included), after prefix unless that is 0.
void rf_special_string(StringId prefix, StringId s);
// A numeric special.
void rf_special_number(Fixed16 v);
// The begin command of the glyph rf_char_code with back pointer rf_back_ptr: the short
// form when everything fits in a byte and no earlier glyph has the code.
void rf_begin_char(int32_t min_m, int32_t max_m, int32_t min_n, int32_t max_n);

// Creates the file in the output directory (asking for other names until one can be
// made) and writes the preamble with its dated comment.
void rf_open();
// Writes current_picture as glyph ch (0..255), with its progress marks on the terminal.
void ship_char(uint8_t ch);
// End of run: the postamble, the filler and the report line; then the file is closed.
void rf_finish();

}  // namespace ql
