// The raster font file: each emitted glyph as run-length coded rows of black pixels,
// specials, and a postamble that locates every glyph. Opened at the first output.
#pragma once
#include <cstdint>

#include "core/types.h"

namespace ql {

// File position just after the last glyph (or the preamble); 0 while nothing is open.
extern int32_t rf_char_start;
// For each code, where the last glyph with that code began; -1 when none.
extern int32_t char_back_ptr[256];
extern int32_t rf_min_col, rf_max_col, rf_min_row, rf_max_row;
extern int32_t chars_shipped;
// The name under which the file was opened; 0 while it is closed.
extern StringId rf_file_name;

// Start of every run: nothing written, no file.
void init_raster_file();

void rf_open();
// Writes current_picture as glyph ch (0..255), with its progress marks on the terminal.
void ship_char(uint8_t ch);
// A text special: s's bytes after a header counting s and t, then t's (t = 0: none).
// With s = 0 only t's bytes are written.
void rf_special_text(StringId s, StringId t);
// A numeric special.
void rf_special_number(Fixed16 v);
// End of run: the postamble, the filler and the report line.
void rf_finish();

}  // namespace ql
