// The font metric file: glyph dimensions, the ligature and kern program, next-larger
// lists, built-up recipes, header bytes and font parameters, collected during the run
// and written at its end.
#pragma once
#include <cstdint>

#include "core/types.h"

namespace ql {

// Header bytes 1..100; -1 while unset.
extern int16_t hdr_byte[101];

// Start of every run: nothing collected.
void init_metric_data();

// The metric statements (modifier 0 next-larger list, 1 ligature/kern program, 2 built-up
// recipe, 3 header bytes, 4 font parameters), entered with the command word current.
void exec_metric_command(int32_t modifier);

// End of run: clusters the dimensions, computes the check sum and, when fonts are being
// made, writes the file.
void write_metric_file();

// After write_metric_file: glyph g's width as it went into the file (clustered).
Fixed16 clustered_width(uint8_t g);
// A dimension in units of the design size with 20 fraction bits, reduced to what the
// file can hold (and counted) when it is too large.
int32_t fixword_of(Fixed16 x);

}  // namespace ql
