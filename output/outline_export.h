// Exporting the glyphs' outlines: one SVG file per emitted glyph and a UFO font, written
// at the end of the run beside the raster font file. The outlines come from the
// bookkeeping of geometry/outlines.h, taken when each glyph is emitted.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/types.h"
#include "geometry/outlines.h"

namespace ql {

// What is written: a combination of these bits (0: nothing, and no outlines are kept).
constexpr uint8_t EXPORT_SVG = 1;
constexpr uint8_t EXPORT_UFO = 2;
extern uint8_t outline_formats;

// Reads a list like "svg,ufo" (or "none", or empty) into *formats; false, with the
// unknown word in *bad, when a word is not a format.
bool parse_outline_formats(const std::string& text, uint8_t* formats, std::string* bad);
// Sets outline_formats, and with it whether outlines are kept.
void set_outline_formats(uint8_t formats);

// A glyph as it was emitted: its outline in pixels, moved by the offsets the raster file
// applies, its ink box and escapement.
struct GlyphOutline {
    uint8_t code;
    int32_t extension;  // the glyph's extension number (0 for the usual one)
    bool traced;
    OutlineList contours;
    bool has_ink;
    int32_t min_col, min_row, max_col, max_row;  // black pixels, inclusive
    Fixed16 dx, dy;                              // escapement, in pixels
};

// Forgets the glyphs emitted so far (start of a run).
void reset_glyph_outlines();
// Records current_picture as glyph g, just shipped; the last one emitted for a code wins.
void record_glyph_outline(uint8_t g);
// The glyphs recorded, by ascending code.
std::vector<GlyphOutline> recorded_glyphs();

// End of the run, before the metric file is written (which rewrites where the glyphs'
// ligature/kern programs start): reads the ligatures and kerns.
void prepare_outline_export();
// End of the run, after the metric file: writes what outline_formats asks for. A directory or file
// that cannot be written is reported once; the run's files and outcome are not affected otherwise.
void export_outlines();

// --- the pieces, for tests ---

// A Fixed16 as the shortest decimal that reads back as the same value ("-1.5", "0.33333").
std::string fixed_text(Fixed16 v);
// A value v/denominator rounded to hundredths, as a decimal without trailing zeros.
std::string hundredths_text(int64_t numerator, int64_t denominator);
// The SVG document of one glyph.
std::string glyph_svg(const GlyphOutline& g);
// The UFO glyph name of a code.
std::string ufo_glyph_name(uint8_t code);
// The file name the UFO convention gives a glyph name ("A" becomes "A_.glif").
std::string ufo_file_name(const std::string& glyph_name);
// Writes the UFO of the recorded glyphs into directory `dir` (host form, no "/" at the
// end); false with the failing path in *failed.
bool write_ufo(const std::string& dir, const std::string& family, std::string* failed);
// The ligature and kern pairs of the metric file's program, as a feature file text and
// as (left, right, kern in points) triples.
struct KernPair {
    uint8_t left, right;
    Fixed16 amount;
};
std::vector<KernPair> kern_pairs();
std::string ligature_features();

}  // namespace ql
