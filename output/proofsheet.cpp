// Composing a proof sheet (see proofsheet.h) and writing it as a PNG file.
//
// Every glyph gets a cell of the same size, and every cell shows the same stretch of
// the pixel grid: the union of what all glyphs need (their boxes, reference points,
// escapements and marked points) and one pixel more on every side. So the reference
// points of all cells line up, and glyphs can be compared by eye.
#include "output/proofsheet.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "dos/png.h"
#include "pool_ids.h"

namespace ql {

const uint8_t SHEET_PALETTE[SHEET_COLOUR_COUNT][3] = {
    {255, 255, 255},  // PAPER
    {214, 214, 214},  // GRID_LINE
    {40, 40, 40},     // INK
    {40, 90, 220},    // BOX_LINE
    {220, 30, 30},    // ORIGIN_MARK
    {20, 150, 60},    // ESCAPEMENT_MARK
    {0, 0, 0},        // LABEL_TEXT
    {200, 0, 200},    // POINT_MARK
    {150, 150, 150},  // CELL_FRAME
    {170, 170, 235},  // BASELINE
};

// Sets the size and paints every pixel PAPER; the count is multiplied in size_t so a large sheet
// does not overflow 32 bits.
void Canvas::reset(int32_t w, int32_t h) {
    width = w;
    height = h;
    pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), PAPER);
}

// Fills the half-open rectangle [x0,x1) by [y0,y1), first clipped to the canvas, so parts lying
// off the sheet are dropped. The column check stops std::fill from getting a reversed range. An
// empty row range needs no check, because the loop simply does not run.
void Canvas::fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, width);
    y1 = std::min(y1, height);
    if (x0 >= x1) return;
    for (int32_t y = y0; y < y1; ++y)
        std::fill(pixels.begin() + static_cast<ptrdiff_t>(y) * width + x0,
                  pixels.begin() + static_cast<ptrdiff_t>(y) * width + x1, colour);
}

// Example: v = 98304 (1.5 pixels) gives (9830400 + 32768) / 65536 = 150, which is "1.5". Because
// the division truncates toward zero, the ±32768 rounds halves away from zero, and -98304 gives
// "-1.5".
std::string decimal_text(Fixed16 v) {
    // Hundredths, rounded half away from zero.
    int64_t h = (int64_t{v} * 100 + (v < 0 ? -32768 : 32768)) / 65536;
    // The sign is split off so that h / 100 and h % 100 are both non-negative. A value that rounds
    // to zero prints as "0", never "-0".
    bool negative = h < 0;
    if (negative) h = -h;
    std::string s = (negative ? "-" : "") + std::to_string(h / 100);
    int64_t f = h % 100;
    if (f != 0)
        s += f % 10 == 0 ? "." + std::to_string(f / 10) : (f < 10 ? ".0" : ".") + std::to_string(f);
    return s;
}

namespace {

constexpr int32_t MARGIN = 8;          // around the sheet
constexpr int32_t CELL_PAD = 6;        // inside a cell
// A cell is never narrower than this many label advances, however small the glyphs are.
constexpr int32_t MIN_CELL_TEXT = 20;  // characters a cell has room for at least
constexpr int32_t SHEET_TARGET_WIDTH = 1200;
constexpr int32_t MIN_SHEET_WIDTH = 360;
// The automatic scale aims for a grid stretch about this many sheet pixels tall, and never goes
// above AUTO_SCALE_LIMIT.
constexpr int32_t TARGET_GLYPH_HEIGHT = 120;
constexpr int32_t AUTO_SCALE_LIMIT = 32;
constexpr int32_t GRID_FROM_SCALE = 4;  // finer scales show no grid lines
constexpr size_t REMARK_LINES = 4;      // remark lines shown under a glyph at most

// C++ division truncates toward zero, so the quotient is lowered by one when there is a remainder
// and the signs differ. For example, floor_div(-3, 2) gives q = -1 with remainder -1, so the
// result is -2. b must not be zero.
int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}
// ceil_div(3, 2) = -floor_div(-3, 2) = 2.
int64_t ceil_div(int64_t a, int64_t b) {
    return -floor_div(-a, b);
}
// a / 65536 rounded, halves up.
int64_t round_unity(int64_t a) {
    // 98304 (1.5) becomes floor(131072 / 65536) = 2, while -98304 becomes floor(-65536 / 65536) =
    // -1, so halves go toward plus infinity.
    return floor_div(a + 32768, 65536);
}

// All three strings are always passed, and form may use fewer %s than that. Output longer than 299
// characters is cut off by snprintf.
std::string format_text(const char* form, const std::string& a, const std::string& b = "",
                        const std::string& c = "") {
    char line[300];
    std::snprintf(line, sizeof line, form, a.c_str(), b.c_str(), c.c_str());
    return line;
}

struct MarkedPoint {
    std::string label;
    Fixed16 x, y;
};

// What a cell shows besides the pixels.
struct CellNotes {
    // code_line is the cell's first label line, and title is its optional second line.
    std::string code_line, title;
    std::vector<std::string> lines;
    std::vector<MarkedPoint> points;
    // This is the escapement. It stays zero when no locator names the glyph, so the escapement
    // mark is then drawn at the origin.
    Fixed16 dx = 0, dy = 0;
};

// When s is shorter than prefix, compare sees different lengths and returns nonzero.
bool starts_with(const std::string& s, const char* prefix) {
    return s.compare(0, std::string(prefix).size(), prefix) == 0;
}

// The proof information among the specials before a glyph: titles, the offsets by which
// the glyph was shifted, labelled points (a text and two numbers) and other remarks.
void read_proof_specials(const std::vector<RasterSpecial>& specials, CellNotes& notes) {
    Fixed16 x_off = 0, y_off = 0;
    std::vector<std::string> remarks;
    for (size_t k = 0; k < specials.size(); ++k) {
        const RasterSpecial& s = specials[k];
        // The next one or two specials are looked at ahead, so a text can take the numbers that
        // follow it as arguments.
        bool one_number = k + 1 < specials.size() && specials[k + 1].numeric;
        bool two_numbers = one_number && k + 2 < specials.size() && specials[k + 2].numeric;
        // A number that no preceding text took as an argument becomes a remark of its own.
        if (s.numeric) {
            remarks.push_back(decimal_text(s.number));
        } else if (starts_with(s.text, T_PROOF_TITLE_KEY)) {
            std::string t = s.text.substr(std::string(T_PROOF_TITLE_KEY).size());
            // Several titles are joined with "; ".
            notes.title = notes.title.empty() ? t : notes.title + "; " + t;
        } else if ((s.text == T_PROOF_X_OFFSET_KEY || s.text == T_PROOF_Y_OFFSET_KEY) &&
                   one_number) {
            (s.text == T_PROOF_X_OFFSET_KEY ? x_off : y_off) = specials[k + 1].number;
            // The offset's number is consumed. A later offset with the same key replaces an
            // earlier one.
            ++k;
        } else if (two_numbers) {
            notes.points.push_back({s.text, specials[k + 1].number, specials[k + 2].number});
            k += 2;
        } else {
            remarks.push_back(s.text);
        }
    }
    // The points were given where the program drew; the glyph was shifted after that.
    for (MarkedPoint& p : notes.points) {
        // The sum is formed in 64 bits and clamped to ±INT32_MAX, so shifting a point cannot
        // overflow Fixed16.
        p.x =
            static_cast<Fixed16>(std::clamp<int64_t>(int64_t{p.x} + x_off, -INT32_MAX, INT32_MAX));
        p.y =
            static_cast<Fixed16>(std::clamp<int64_t>(int64_t{p.y} + y_off, -INT32_MAX, INT32_MAX));
    }
    // Only the first REMARK_LINES remarks are kept. They follow the escapement and dimension lines
    // that notes_of has already added.
    for (size_t k = 0; k < remarks.size() && k < REMARK_LINES; ++k)
        notes.lines.push_back(remarks[k]);
}

CellNotes notes_of(const RasterFont& raster, const MetricFont* metric, const RasterGlyph& g) {
    CellNotes notes;
    // The low byte is the character and the floored quotient is the extension. Code 321 gives
    // character 65 and extension 1, and code -1 gives 255 and -1.
    int ch = static_cast<int>(static_cast<uint32_t>(g.code) & 255);
    int64_t ext = floor_div(g.code, 256);
    notes.code_line = std::to_string(ch);
    // Only printable ASCII characters from 33 to 126 are shown as characters beside the number.
    if (ch > 32 && ch < 127) notes.code_line += std::string(" ") + static_cast<char>(ch);
    if (ext != 0) notes.code_line += format_text(T_PROOF_CELL_EXT, std::to_string(ext));
    // The locator is chosen by the low byte alone, so glyphs of different extensions share it. The
    // pointer check below keeps only the one it points at.
    const RasterLocator& loc = raster.locators[ch];
    // Only the glyph the locator names has the locator's escapement.
    bool located = loc.present && loc.pointer == static_cast<int32_t>(g.start);
    if (located) {
        notes.dx = loc.dx;
        notes.dy = loc.dy;
        notes.lines.push_back(loc.dy == 0 ? format_text(T_PROOF_CELL_DX, decimal_text(loc.dx))
                                          : format_text(T_PROOF_CELL_DX_DY, decimal_text(loc.dx),
                                                        decimal_text(loc.dy)));
    }
    // Metric dimensions are shown only for extension 0, since the metric table is indexed by
    // character alone.
    const MetricGlyph* m = metric != nullptr && ext == 0 ? &metric->glyphs[ch] : nullptr;
    if (m != nullptr && m->exists) {
        auto points = [&](const std::vector<int32_t>& table, uint8_t index) {
            // An index past the end of its table reads as 0, which is printed as 0 points instead
            // of being read out of range.
            return decimal_text(fixword_points(raster, index < table.size() ? table[index] : 0));
        };
        notes.lines.push_back(format_text(
            T_PROOF_CELL_DIMENSIONS, points(metric->width, m->width_index),
            points(metric->height, m->height_index), points(metric->depth, m->depth_index)));
        // The italic correction line appears only when the glyph has a nonzero italic index.
        if (m->italic_index != 0)
            notes.lines.push_back(
                format_text(T_PROOF_CELL_ITALIC, points(metric->italic, m->italic_index)));
    } else if (located) {
        // The locator's width is in units of 2^-24 of the design size.
        notes.lines.push_back(
            format_text(T_PROOF_CELL_WIDTH, decimal_text(fixword_points(raster, loc.width / 16))));
    }
    // The specials are read last, so their remarks come after the escapement and dimension lines.
    read_proof_specials(g.specials, notes);
    return notes;
}

// A stretch of the pixel grid in grid-line coordinates: columns lo_m..hi_m, rows lo_n..hi_n.
struct Frame {
    // Every bound starts at 0, so the grid lines through the origin are always inside the frame.
    int64_t lo_m = 0, hi_m = 0, lo_n = 0, hi_n = 0;
    // The point is rounded outward to whole grid lines. For example, x = 1.5 pixels widens the
    // frame to include columns 1 and 2.
    void take_point(Fixed16 x, Fixed16 y) {
        lo_m = std::min(lo_m, floor_div(x, 65536));
        hi_m = std::max(hi_m, ceil_div(x, 65536));
        lo_n = std::min(lo_n, floor_div(y, 65536));
        hi_n = std::max(hi_n, ceil_div(y, 65536));
    }
};

void take_glyph(Frame& f, const RasterGlyph& g, const CellNotes* notes) {
    if (!g.runs.empty()) {
        f.lo_m = std::min<int64_t>(f.lo_m, g.min_m);
        f.hi_m = std::max<int64_t>(f.hi_m, g.max_m);
        f.lo_n = std::min<int64_t>(f.lo_n, g.min_n);
        // max_n is an inclusive pixel row, and the grid line above it is max_n + 1.
        f.hi_n = std::max<int64_t>(f.hi_n, int64_t{g.max_n} + 1);
        // The right bound is also widened to each run's end, col + length, so every black pixel
        // lies inside the frame.
        for (const BlackRun& r : g.runs) f.hi_m = std::max(f.hi_m, int64_t{r.col} + r.length);
    }
    if (notes != nullptr) {
        f.take_point(notes->dx, notes->dy);
        for (const MarkedPoint& p : notes->points) f.take_point(p.x, p.y);
    }
}

// Sizes of everything on the sheet at one scale.
struct Layout {
    int64_t scale = 0, sample_scale = 0;
    int64_t frame_w = 0, frame_h = 0;  // the grid stretch in sheet pixels
    int64_t cell_w = 0, cell_h = 0, top_lines = 0, bottom_lines = 0;
    int64_t columns = 0, rows = 0;
    int64_t width = 0, height = 0;
    int64_t sample_top = 0, sample_line_h = 0;
    std::vector<size_t> line_starts;  // first glyph of each sample line
};

int64_t text_width(const std::string& s) {
    // Labels use a fixed advance per character.
    return static_cast<int64_t>(s.size()) * LABEL_ADVANCE;
}

void lay_out(Layout& L, int64_t scale, const Frame& f, size_t glyph_count, int64_t top_lines,
             int64_t bottom_lines, int64_t heading_w, const SampleLine& sample) {
    L.scale = scale;
    L.sample_scale = std::max<int64_t>(1, scale / 3);
    // The +1 makes room for the closing grid line. With lo_m = -1, hi_m = 6 and scale 4, the
    // result is 7 × 4 + 1 = 29 sheet pixels.
    L.frame_w = (f.hi_m - f.lo_m) * scale + 1;
    L.frame_h = (f.hi_n - f.lo_n) * scale + 1;
    L.top_lines = top_lines;
    L.bottom_lines = bottom_lines;
    // The cell takes the wider of the frame and the minimum text width, plus padding on both
    // sides.
    L.cell_w = std::max(L.frame_w, int64_t{MIN_CELL_TEXT} * LABEL_ADVANCE) + 2 * CELL_PAD;
    L.cell_h = CELL_PAD + top_lines * LABEL_LINE + 2 + L.frame_h + 4 + bottom_lines * LABEL_LINE +
               CELL_PAD;
    // This is as many cells as fit in the target width, but at least 1 and at most one per glyph.
    // With cell_w = 200, it is (1200 - 16) / 200 = 5 columns, so 12 glyphs take 3 rows.
    L.columns = glyph_count == 0 ? 0
                                 : std::clamp<int64_t>((SHEET_TARGET_WIDTH - 2 * MARGIN) / L.cell_w,
                                                       1, static_cast<int64_t>(glyph_count));
    L.rows = L.columns == 0 ? 0 : (static_cast<int64_t>(glyph_count) + L.columns - 1) / L.columns;
    // The sheet is as wide as the widest of the cell rows, the heading and the minimum width.
    L.width = std::max(
        {2 * MARGIN + L.columns * L.cell_w, 2 * MARGIN + heading_w, int64_t{MIN_SHEET_WIDTH}});
    // This must match the cell layout in compose_proof_sheet: two heading lines, a 6 pixel gap,
    // the cell rows, then a 10 pixel gap.
    L.sample_top = MARGIN + 2 * LABEL_LINE + 6 + L.rows * L.cell_h + 10;
    int64_t s2 = L.sample_scale;
    // Each sample line is the frame's height at the sample scale plus 6 pixels.
    L.sample_line_h = (f.hi_n - f.lo_n) * s2 + 6;
    // Sample lines break before a glyph that would reach beyond the right margin.
    L.line_starts.assign(1, 0);
    int64_t start_x = sample.glyphs.empty() ? 0 : sample.glyphs[0].x;
    int64_t origin = MARGIN - f.lo_m * s2;
    // The scan starts at the second glyph, so every line holds at least one glyph even if that
    // glyph alone passes the margin.
    for (size_t k = 1; k < sample.glyphs.size(); ++k) {
        // Positions are measured from the first glyph of the current line. The glyph's right edge
        // is taken as its origin plus the frame's right bound.
        int64_t right = origin + round_unity((sample.glyphs[k].x - start_x) * s2) + f.hi_m * s2;
        if (right > L.width - MARGIN) {
            L.line_starts.push_back(k);
            start_x = sample.glyphs[k].x;
        }
    }
    L.height = L.sample_top + LABEL_LINE + 4 +
               static_cast<int64_t>(L.line_starts.size()) * L.sample_line_h + MARGIN;
}

bool fits(const Layout& L) {
    // Both sides and the area must stay within their limits. If they do not, the caller shrinks
    // the scale.
    return L.width <= SHEET_SIDE_LIMIT && L.height <= SHEET_SIDE_LIMIT &&
           L.width * L.height <= SHEET_AREA_LIMIT;
}

// Sheet positions are worked out in 64 bits; whatever lies off the sheet is cut off
// before it meets the canvas.
int32_t on_sheet(int64_t v) {
    // Clamping to one pixel beyond each edge keeps the int32 cast exact. Canvas::fill then clips
    // the rest.
    return static_cast<int32_t>(std::clamp<int64_t>(v, -1, SHEET_SIDE_LIMIT + 1));
}
void block(Canvas& c, int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint8_t colour) {
    c.fill(on_sheet(x0), on_sheet(y0), on_sheet(x1), on_sheet(y1), colour);
}
// hline and vline take inclusive ends and draw one pixel thick. block's right and bottom edges are
// exclusive.
void hline(Canvas& c, int64_t x0, int64_t x1, int64_t y, uint8_t colour) {
    block(c, x0, y, x1 + 1, y + 1, colour);
}
void vline(Canvas& c, int64_t x, int64_t y0, int64_t y1, uint8_t colour) {
    block(c, x, y0, x + 1, y1 + 1, colour);
}

// One glyph's cell with its top left corner at (cx, cy).
CellPlace draw_cell(Canvas& canvas, const Layout& L, const Frame& f, const RasterGlyph& g,
                    const CellNotes& notes, int64_t cx, int64_t cy) {
    const int64_t S = L.scale;
    // right and bottom are the inclusive pixels of the cell's frame lines.
    int64_t right = cx + L.cell_w - 1, bottom = cy + L.cell_h - 1;
    hline(canvas, cx, right, cy, CELL_FRAME);
    hline(canvas, cx, right, bottom, CELL_FRAME);
    vline(canvas, cx, cy, bottom, CELL_FRAME);
    vline(canvas, right, cy, bottom, CELL_FRAME);
    int32_t text_limit = static_cast<int32_t>(right - CELL_PAD + 2);
    int64_t ty = cy + CELL_PAD;
    draw_label(canvas, static_cast<int32_t>(cx + CELL_PAD), static_cast<int32_t>(ty),
               notes.code_line, LABEL_TEXT, text_limit);
    if (!notes.title.empty())
        draw_label(canvas, static_cast<int32_t>(cx + CELL_PAD),
                   static_cast<int32_t>(ty + LABEL_LINE), notes.title, LABEL_TEXT, text_limit);

    // The grid stretch is centred across the cell's text width.
    int64_t left = cx + CELL_PAD + (L.cell_w - 2 * CELL_PAD - L.frame_w) / 2;
    // top_lines is the same for all cells, so the frames, and with them the origins, line up from
    // cell to cell.
    int64_t top = cy + CELL_PAD + L.top_lines * LABEL_LINE + 2;
    auto X = [&](int64_t m) { return left + (m - f.lo_m) * S; };
    // Sheet y grows downward, so grid line n is counted down from hi_n.
    auto Y = [&](int64_t n) { return top + (f.hi_n - n) * S; };  // n: a grid line
    // PX and PY place Fixed16 pixel positions at 65536 per pixel. For example, with scale 4 and
    // lo_m = -1, x = 1.5 gives (98304 + 65536) × 4 / 65536 = 10, so it lands at left + 10.
    auto PX = [&](Fixed16 x) { return left + round_unity((x - f.lo_m * 65536) * S); };
    auto PY = [&](Fixed16 y) { return top + round_unity((f.hi_n * 65536 - y) * S); };

    bool grid = S >= GRID_FROM_SCALE;
    if (grid) {
        for (int64_t m = f.lo_m; m <= f.hi_m; ++m)
            vline(canvas, X(m), Y(f.hi_n), Y(f.lo_n), GRID_LINE);
        for (int64_t n = f.lo_n; n <= f.hi_n; ++n)
            hline(canvas, X(f.lo_m), X(f.hi_m), Y(n), GRID_LINE);
    }
    // At grid scales each black pixel is drawn alone and moved in by one pixel, so the grid lines
    // stay visible around it.
    int64_t inset = grid ? 1 : 0;
    for (const BlackRun& r : g.runs) {
        if (grid) {
            for (int64_t m = r.col; m < int64_t{r.col} + r.length; ++m)
                block(canvas, X(m) + inset, Y(r.row + 1) + inset, X(m + 1), Y(r.row), INK);
        } else {
            // Without a grid, a whole run is one block.
            block(canvas, X(r.col), Y(r.row + 1), X(int64_t{r.col} + r.length), Y(r.row), INK);
        }
    }
    if (!g.runs.empty()) {
        int64_t bx0 = X(g.min_m), bx1 = X(g.max_m), by0 = Y(int64_t{g.max_n} + 1), by1 = Y(g.min_n);
        hline(canvas, bx0, bx1, by0, BOX_LINE);
        hline(canvas, bx0, bx1, by1, BOX_LINE);
        vline(canvas, bx0, by0, by1, BOX_LINE);
        vline(canvas, bx1, by0, by1, BOX_LINE);
    }
    // The mark's arm grows with the scale but stays between 3 and 8 pixels.
    int64_t arm = std::clamp<int64_t>(S / 2 + 1, 3, 8);
    int64_t ex = PX(notes.dx), ey = PY(notes.dy);
    // The escapement is shown as a vertical bar with a short stroke to its left.
    vline(canvas, ex, ey - arm, ey + arm, ESCAPEMENT_MARK);
    hline(canvas, ex - arm / 2, ex, ey, ESCAPEMENT_MARK);
    int64_t ox = X(0), oy = Y(0);
    // The origin is a cross centred on grid lines (0, 0).
    hline(canvas, ox - arm, ox + arm, oy, ORIGIN_MARK);
    vline(canvas, ox, oy - arm, oy + arm, ORIGIN_MARK);
    for (const MarkedPoint& p : notes.points) {
        int64_t px = PX(p.x), py = PY(p.y);
        // Two five-pixel diagonals form an X on each marked point.
        for (int64_t k = -2; k <= 2; ++k) {
            block(canvas, px + k, py + k, px + k + 1, py + k + 1, POINT_MARK);
            block(canvas, px + k, py - k, px + k + 1, py - k + 1, POINT_MARK);
        }
        // The label sits just above and to the right of the point, in the point's colour.
        draw_label(canvas, static_cast<int32_t>(px + 4),
                   static_cast<int32_t>(py - LABEL_GLYPH_HEIGHT - 1), p.label, POINT_MARK,
                   text_limit);
    }
    int64_t ly = top + L.frame_h + 4;
    for (const std::string& line : notes.lines) {
        draw_label(canvas, static_cast<int32_t>(cx + CELL_PAD), static_cast<int32_t>(ly), line,
                   LABEL_TEXT, text_limit);
        ly += LABEL_LINE;
    }
    // The cell's origin position on the sheet is returned as a CellPlace.
    return {static_cast<int32_t>(ox), static_cast<int32_t>(oy)};
}

void draw_sample(Canvas& canvas, const RasterFont& raster, const Layout& L, const Frame& f,
                 const SampleLine& sample, ProofSheet& sheet) {
    const int64_t s2 = L.sample_scale;
    for (size_t line = 0; line < L.line_starts.size(); ++line) {
        size_t first = L.line_starts[line];
        // A line runs up to the next line's first glyph, or to the end of the sample.
        size_t last =
            line + 1 < L.line_starts.size() ? L.line_starts[line + 1] : sample.glyphs.size();
        int64_t ox = MARGIN - f.lo_m * s2;
        // Every line has the same origin column. Its baseline is the frame's top bound below the
        // line's top.
        int64_t oy = L.sample_top + LABEL_LINE + 4 + static_cast<int64_t>(line) * L.sample_line_h +
                     f.hi_n * s2;
        // Only the first line's origin is recorded in the sheet.
        if (line == 0) {
            sheet.sample_x = static_cast<int32_t>(ox);
            sheet.sample_y = static_cast<int32_t>(oy);
        }
        hline(canvas, MARGIN, L.width - MARGIN - 1, oy, BASELINE);
        int64_t start_x = first < sample.glyphs.size() ? sample.glyphs[first].x : 0;
        for (size_t k = first; k < last; ++k) {
            const PlacedGlyph& p = sample.glyphs[k];
            // Glyphs that were not drawn, or have no located glyph, leave a gap but keep their
            // positions.
            const RasterGlyph* g = p.drawn ? located_glyph(raster, p.code) : nullptr;
            if (g == nullptr) continue;
            int64_t gx = ox + round_unity((p.x - start_x) * s2);
            // The sample's y grows upward, so it is subtracted from the baseline.
            int64_t gy = oy - round_unity(int64_t{p.y} * s2);
            for (const BlackRun& r : g->runs)
                block(canvas, gx + r.col * s2, gy - (int64_t{r.row} + 1) * s2,
                      gx + (int64_t{r.col} + r.length) * s2, gy - int64_t{r.row} * s2, INK);
        }
    }
}

}  // namespace

bool compose_proof_sheet(const RasterFont& raster, const MetricFont* metric,
                         const ProofOptions& options, ProofSheet& sheet) {
    // Everything from an earlier composition is discarded.
    sheet = ProofSheet{};
    std::vector<CellNotes> notes;
    Frame f;
    int64_t top_lines = 1, bottom_lines = 0;
    for (const RasterGlyph& g : raster.glyphs) {
        notes.push_back(notes_of(raster, metric, g));
        take_glyph(f, g, &notes.back());
        // One titled glyph gives every cell a second top line. The bottom line count likewise
        // follows the glyph with the most lines.
        if (!notes.back().title.empty()) top_lines = 2;
        bottom_lines = std::max(bottom_lines, static_cast<int64_t>(notes.back().lines.size()));
    }
    std::string text = options.text_given ? options.text : every_glyph_text(raster);
    sheet.sample = typeset_sample(raster, metric, text);
    // The sample's glyphs also widen the frame, since the sample lines use the same frame.
    for (const PlacedGlyph& p : sheet.sample.glyphs) {
        const RasterGlyph* g = p.drawn ? located_glyph(raster, p.code) : nullptr;
        if (g != nullptr) take_glyph(f, *g, nullptr);
    }
    // One grid line more on every side.
    f.lo_m -= 1;
    f.hi_m += 1;
    f.lo_n -= 1;
    f.hi_n += 1;

    char counts[200];
    std::snprintf(counts, sizeof counts, T_PROOF_SHEET_COUNTS,
                  static_cast<unsigned>(raster.glyphs.size()), raster.glyphs.size() == 1 ? "" : "s",
                  decimal_text(fixword_points(raster, 1 << 20)).c_str());
    std::string sample_heading = options.text_given
                                     ? format_text(T_PROOF_SHEET_SAMPLE, options.text)
                                     : std::string(T_PROOF_SHEET_EVERY);
    int64_t heading_w = std::max(text_width(options.heading), text_width(counts));

    int64_t rows_needed = f.hi_n - f.lo_n;
    // With no scale given, 120 sheet pixels are spread over the frame's rows. For example, 12 rows
    // give scale 10.
    int64_t scale = options.scale > 0 ? options.scale
                                      : std::clamp<int64_t>(
                                            TARGET_GLYPH_HEIGHT / std::max<int64_t>(rows_needed, 1),
                                            1, AUTO_SCALE_LIMIT);
    Layout L;
    // The scale is shrunk by a quarter until the sheet fits, for example 10, 7, 5, 3, 2, 1. If
    // even scale 1 does not fit, no sheet is made.
    for (;;) {
        lay_out(L, scale, f, raster.glyphs.size(), top_lines, bottom_lines, heading_w,
                sheet.sample);
        if (fits(L)) break;
        if (scale == 1) return false;
        scale = std::max<int64_t>(1, scale * 3 / 4);
        // Only a scale that was asked for counts as reduced.
        sheet.scale_reduced = options.scale > 0;
    }
    sheet.scale = static_cast<int32_t>(L.scale);
    sheet.sample_scale = static_cast<int32_t>(L.sample_scale);

    Canvas& canvas = sheet.canvas;
    canvas.reset(static_cast<int32_t>(L.width), static_cast<int32_t>(L.height));
    int32_t text_limit = static_cast<int32_t>(L.width - MARGIN);
    draw_label(canvas, MARGIN, MARGIN, options.heading, LABEL_TEXT, text_limit);
    draw_label(canvas, MARGIN, MARGIN + LABEL_LINE, counts, LABEL_TEXT, text_limit);
    // This uses the same top as the cell rows in lay_out's sample_top.
    int64_t grid_top = MARGIN + 2 * LABEL_LINE + 6;
    for (size_t k = 0; k < raster.glyphs.size(); ++k) {
        // L.columns is nonzero whenever there is at least one glyph, and with no glyphs the loop
        // does not run.
        int64_t col = static_cast<int64_t>(k) % L.columns,
                row = static_cast<int64_t>(k) / L.columns;
        sheet.cells.push_back(draw_cell(canvas, L, f, raster.glyphs[k], notes[k],
                                        MARGIN + col * L.cell_w, grid_top + row * L.cell_h));
    }
    draw_label(canvas, MARGIN, static_cast<int32_t>(L.sample_top), sample_heading, LABEL_TEXT,
               text_limit);
    draw_sample(canvas, raster, L, f, sheet.sample, sheet);
    return true;
}

namespace {

// This gives the PNG writer row y of the canvas, which is passed in as the context pointer.
const uint8_t* canvas_row(const void* context, uint32_t y) {
    const Canvas* canvas = static_cast<const Canvas*>(context);
    return &canvas->pixels[static_cast<size_t>(y) * canvas->width];
}

}  // namespace

bool write_sheet_png(const Canvas& canvas, const std::string& path) {
    // A canvas with no pixels is not written.
    if (canvas.width <= 0 || canvas.height <= 0) return false;
    dos::PngImage image;
    image.width = static_cast<uint32_t>(canvas.width);
    image.height = static_cast<uint32_t>(canvas.height);
    image.palette = SHEET_PALETTE;
    image.palette_size = SHEET_COLOUR_COUNT;
    image.row = canvas_row;
    image.context = &canvas;
    return dos::write_png_file(path, image);
}

}  // namespace ql
