// Readers of the two font files a run writes, for programs that look at a finished font
// (the proof sheet maker). Each reads a whole file held in memory into plain records and
// checks it as it goes: a file that is cut short, has an unknown command, a pointer that
// leads nowhere or tables that do not fit together is refused with a sentence saying
// what is wrong, never read past its end.
//
// Units as in the files: glyph pixels and escapements in pixels (escapements and numeric
// specials as Fixed16), metric dimensions as fix-words (2^20 = the design size), the
// design size in units of 2^-20 point.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/types.h"

namespace ql {

// --- the raster font file ---

// A special record: a text, or a number (a Fixed16 when the interpreter wrote it).
struct RasterSpecial {
    bool numeric = false;
    int32_t number = 0;
    std::string text;
};

// A run of black pixels in one row: the pixels (col, row) .. (col + length - 1, row).
struct BlackRun {
    int32_t row = 0, col = 0, length = 0;
};

struct RasterGlyph {
    int32_t code = 0;           // 256 * extension + glyph code
    int32_t back_pointer = -1;  // start of the previous glyph with the same code, or -1
    int32_t min_m = 0, max_m = 0, min_n = 0, max_n = 0;  // the bounds of its begin command
    uint32_t start = 0;  // file position after the previous glyph (its specials follow)
    uint32_t begin = 0;  // file position of its begin command
    std::vector<RasterSpecial> specials;  // those between the previous glyph and this one
    std::vector<BlackRun> runs;           // rows from the top down, runs left to right
};

// A glyph's entry in the postamble.
struct RasterLocator {
    bool present = false;
    Fixed16 dx = 0, dy = 0;  // escapement in pixels
    int32_t width = 0;       // in units of 2^-24 design size
    int32_t pointer = -1;    // start of the last glyph with this code, or -1
};

struct RasterFont {
    std::string comment;
    std::vector<RasterGlyph> glyphs;               // in file order
    std::vector<RasterSpecial> trailing_specials;  // after the last glyph
    int32_t design_size = 0;                       // 2^-20 point
    std::array<uint8_t, 4> check_sum{};
    Fixed16 h_ppp = 0, v_ppp = 0;  // pixels per point
    int32_t min_m = 0, max_m = 0, min_n = 0, max_n = 0;
    std::array<RasterLocator, 256> locators{};
};

// --- the font metric file ---

struct MetricGlyph {
    bool exists = false;
    uint8_t width_index = 0, height_index = 0, depth_index = 0, italic_index = 0;
    uint8_t tag = 0;  // 0 none, 1 ligature/kern program, 2 next larger, 3 recipe
    uint8_t remainder = 0;
};

struct LigKernStep {
    uint8_t skip = 0, next = 0, op = 0, remainder = 0;
};

constexpr uint8_t MF_TAG_LIGKERN = 1;
constexpr uint8_t MF_TAG_NEXT_LARGER = 2;
constexpr uint8_t MF_TAG_RECIPE = 3;
// A step whose skip byte is at least this ends its glyph's program; as the first word of
// a program, a skip byte above it redirects to the step 256 * op + remainder.
constexpr uint8_t LK_STOP = 128;
constexpr uint8_t LK_KERN = 128;  // operation bytes from here on are kerns

struct MetricFont {
    uint16_t bc = 0, ec = 0;      // the first and last glyph code (bc = ec + 1 when none)
    std::vector<int32_t> header;  // word 0 the check sum, word 1 the design size
    std::array<MetricGlyph, 256> glyphs{};
    std::vector<int32_t> width, height, depth, italic;
    std::vector<LigKernStep> ligkern;
    std::vector<int32_t> kern;
    std::vector<std::array<uint8_t, 4>> recipes;  // top, middle, bottom, repeater
    std::vector<int32_t> params;                  // parameter k at index k - 1
    int boundary_char = -1;                       // the glyph that stands for a word's end
    int32_t boundary_program = -1;                // first step for a word's start, or -1
};

// The whole file as bytes; false with a fault sentence when it cannot be read.
bool load_font_bytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& fault);
bool read_raster_font(const std::vector<uint8_t>& bytes, RasterFont& font, std::string& fault);
bool read_metric_file(const std::vector<uint8_t>& bytes, MetricFont& font, std::string& fault);

// The first step of the ligature/kern program of glyph g (redirection followed), or -1
// when it has none; g = 256 asks for the program of a word's start.
int32_t ligkern_start(const MetricFont& font, int g);

// The last glyph in the file with code ch (0..255, extension ignored), or null.
const RasterGlyph* located_glyph(const RasterFont& font, int ch);

// A fix-word of the metric file in points, and the locator's width in points, as Fixed16.
Fixed16 fixword_points(const RasterFont& font, int32_t fix_word);

}  // namespace ql
