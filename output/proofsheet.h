// Proof sheets: a picture of a finished font for the designer to check. Every glyph of
// the raster font file is drawn enlarged on its pixel grid with its box, its reference
// point, its escapement, its code, its dimensions from the metric file and the proof
// information that precedes it in the file; below the glyphs a line of sample text is
// set with the escapements, kerns and ligatures of the font. The sheet is a palette
// image written as a PNG file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/types.h"
#include "output/fontread.h"

namespace ql {

// --- the sample line ---

struct PlacedGlyph {
    int code = 0;          // 0..255
    Fixed16 x = 0, y = 0;  // its reference point, in pixels from the start of the line
    bool drawn = true;     // false when the raster font has no such glyph
};

struct SampleLine {
    std::vector<PlacedGlyph> glyphs;
    Fixed16 width = 0;           // where the line ends
    bool stopped = false;        // a ligature/kern program went on too long and was stopped
    bool assumed_ppp = false;    // kerns or spaces were converted at 1 pixel per point
    std::vector<int> left_out;   // characters of the text that are not in the font
    std::vector<int> not_drawn;  // glyphs the ligatures made that the raster font lacks
};

// A fix-word of the metric file (kern, space) in pixels, with the raster font's pixels
// per point (1 when it gives none; then `assumed` is set).
Fixed16 fixword_pixels(const RasterFont& raster, int32_t fix_word, bool* assumed);

// Sets `text` (every byte a glyph code) as the font would. A space that is not a glyph
// of the raster font separates words; it is as wide as font parameter 2, or a third of
// the design size when there is no such parameter. In each word the ligature/kern
// program runs from left to right, with the boundary glyph and the word-start program
// at the word's ends; without a metric file the glyphs just follow their escapements.
SampleLine typeset_sample(const RasterFont& raster, const MetricFont* metric,
                          const std::string& text);
// Every glyph of the raster font in code order, as one word.
std::string every_glyph_text(const RasterFont& raster);

// --- the sheet ---

enum SheetColour : uint8_t {
    PAPER = 0,
    GRID_LINE,
    INK,
    BOX_LINE,
    ORIGIN_MARK,
    ESCAPEMENT_MARK,
    LABEL_TEXT,
    POINT_MARK,
    CELL_FRAME,
    BASELINE,
    SHEET_COLOUR_COUNT
};
extern const uint8_t SHEET_PALETTE[SHEET_COLOUR_COUNT][3];

struct Canvas {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;  // palette indices, row by row from the top

    void reset(int32_t w, int32_t h);
    uint8_t at(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // Pixels outside the canvas are left alone.
    void fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour);  // [x0,x1) x [y0,y1)
};

// --- the label font: 5 by 7 pixels for the characters 32..126 ---
constexpr int32_t LABEL_GLYPH_WIDTH = 5, LABEL_GLYPH_HEIGHT = 7;
constexpr int32_t LABEL_ADVANCE = 6, LABEL_LINE = 10;
// Row r (0 = top) of the character c, bit 4 the leftmost pixel; other characters look
// like '?'.
uint8_t label_row(unsigned char c, int r);
// Writes s with its top left corner at (x, y), cut off at the column x_limit.
void draw_label(Canvas& canvas, int32_t x, int32_t y, const std::string& s, uint8_t colour,
                int32_t x_limit);

struct ProofOptions {
    int32_t scale = 0;        // sheet pixels per glyph pixel; 0 chooses one
    bool text_given = false;  // otherwise the sample line has every glyph in code order
    std::string text;         // the sample line
    std::string heading;      // the first line of the sheet
};

// Where each glyph of the raster font went: the sheet position of its grid point (0, 0).
struct CellPlace {
    int32_t origin_x = 0, origin_y = 0;
};

struct ProofSheet {
    Canvas canvas;
    int32_t scale = 0, sample_scale = 0;
    bool scale_reduced = false;          // the scale asked for made the sheet too large
    std::vector<CellPlace> cells;        // one per glyph of the raster font, in file order
    int32_t sample_x = 0, sample_y = 0;  // the start of the first sample line's baseline
    SampleLine sample;
};

constexpr int32_t SHEET_SIDE_LIMIT = 32000;
constexpr int64_t SHEET_AREA_LIMIT = int64_t{1} << 26;
constexpr int32_t SCALE_LIMIT = 64;

// Composes the sheet; false when it would exceed the limits even at scale 1.
bool compose_proof_sheet(const RasterFont& raster, const MetricFont* metric,
                         const ProofOptions& options, ProofSheet& sheet);
// Writes the canvas as an 8-bit palette PNG; false (and no file left) on failure.
bool write_sheet_png(const Canvas& canvas, const std::string& path);

// A Fixed16 with at most two decimals, trailing zeros dropped: "7.5", "-0.8", "12".
std::string decimal_text(Fixed16 v);

}  // namespace ql
