// Readers of the raster font file and the font metric file (see fontread.h). Both work
// on the whole file in memory through a cursor that refuses to read past the end, so a
// damaged file ends in a fault sentence, never in a read out of bounds.
#include "output/fontread.h"

#include <cstdarg>
#include <cstdio>

#include "dos/host.h"
#include "pool_ids.h"

namespace ql {

namespace {

// Commands of the raster font file.
enum RasterCommand : uint8_t {
    // Commands 0 to 63 carry the run length in the command byte itself; 64 and 65 take it from one
    // or two bytes that follow.
    PAINT_SHORT_LAST = 63,  // 0..63: a run of that many pixels
    PAINT_1B = 64,
    PAINT_2B = 65,
    // The long begin takes 24 bytes of operands (code, back pointer and four bounds, four bytes
    // each); the short begin takes five single bytes.
    BEGIN_LONG = 67,
    BEGIN_SHORT = 68,
    END_GLYPH = 69,
    // 70 to 72 move down by one row plus a count held in 0, 1 or 2 following bytes (the width is
    // op - SKIP_0), and restart in white at min_m.
    SKIP_0 = 70,
    SKIP_1B = 71,
    SKIP_2B = 72,
    NEW_ROW_FIRST = 74,  // + d: next row, d white pixels, then black
    // 238 - 74 = 164 is the largest number of white pixels a new-row command can give.
    NEW_ROW_LAST = 238,
    // The three specials hold a text length in 1 or 3 bytes, or a four-byte number; 240 and 242
    // are not listed and are faulted as unknown commands.
    SPECIAL_1B = 239,
    SPECIAL_3B = 241,
    SPECIAL_NUM = 243,
    // A long locator takes 17 bytes of operands (code, dx, dy, width, pointer); a short one takes
    // 10, with dx as a single byte in whole pixels.
    LOCATOR_LONG = 245,
    LOCATOR_SHORT = 246,
    PREAMBLE = 247,
    POSTAMBLE = 248,
    POST_POST = 249,
};
// Expected as the second byte of the file and again just after the post-post back pointer.
constexpr uint8_t FORMAT_ID = 131;
// Pads the end of the file; read_postamble wants four to seven of them and a length that is a
// multiple of four.
constexpr uint8_t FILLER = 223;

// Files beyond this size are not fonts a run can have written.
constexpr long FILE_SIZE_LIMIT = 256L << 20;

// Longer sentences are cut to fit the 300-byte buffer by vsnprintf, which always ends the text
// with a zero byte.
std::string format_fault(const char* form, ...) {
    char line[300];
    va_list args;
    va_start(args, form);
    std::vsnprintf(line, sizeof line, form, args);
    va_end(args);
    return line;
}

// A read position in a byte string; each take_ checks that the bytes are there.
struct Cursor {
    // Held by reference: the vector must outlive the cursor.
    const std::vector<uint8_t>& bytes;
    size_t pos = 0;

    // Written as pos <= size - n so nothing can overflow: with 10 bytes and pos 8, has(2) is true
    // and has(3) is false.
    bool has(size_t n) const { return n <= bytes.size() && pos <= bytes.size() - n; }
    // Big-endian and unchecked, so callers call has first; the bytes 01 02 give 258.
    uint32_t take_unsigned(int n) {
        uint32_t v = 0;
        for (int k = 0; k < n; ++k) v = v << 8 | bytes[pos++];
        return v;
    }
    uint8_t take_byte() { return bytes[pos++]; }
    // The four bytes read as a signed value, so FF FF FF FF gives -1.
    int32_t take_four() { return static_cast<int32_t>(take_unsigned(4)); }
};

bool is_special(uint8_t op) {
    return op == SPECIAL_1B || op == SPECIAL_3B || op == SPECIAL_NUM;
}
// Commands legal only between a begin and an end; read_raster_font uses this to choose a sharper
// fault when one turns up outside a glyph.
bool is_glyph_body_command(uint8_t op) {
    return op <= PAINT_2B || (op >= END_GLYPH && op <= SKIP_2B) ||
           (op >= NEW_ROW_FIRST && op <= NEW_ROW_LAST);
}

// The special at the cursor (whose command byte is a special's).
bool read_special(Cursor& c, RasterSpecial& s, std::string& fault) {
    // The fault names where the special starts, before its command byte is taken.
    size_t at = c.pos;
    uint8_t op = c.take_byte();
    int width = op == SPECIAL_1B ? 1 : op == SPECIAL_3B ? 3 : 4;
    if (!c.has(static_cast<size_t>(width))) {
        fault = format_fault(T_PROOF_RF_ENDS_IN_SPECIAL, static_cast<unsigned>(at));
        return false;
    }
    // A numeric special has no text, only its four-byte number.
    if (op == SPECIAL_NUM) {
        s.numeric = true;
        s.number = c.take_four();
        return true;
    }
    // For example SPECIAL_1B followed by 5 takes the next five bytes as the text.
    uint32_t length = c.take_unsigned(width);
    if (!c.has(length)) {
        fault = format_fault(T_PROOF_RF_ENDS_IN_SPECIAL, static_cast<unsigned>(at));
        return false;
    }
    s.text.assign(reinterpret_cast<const char*>(&c.bytes[c.pos]), length);
    c.pos += length;
    return true;
}

// The rows of a glyph, from just after its begin command up to and including its end.
bool read_glyph_rows(Cursor& c, RasterGlyph& g, std::string& fault) {
    // Positions are kept in 64 bits: a damaged file may move them anywhere.
    int64_t m = g.min_m, n = g.max_n;
    // Every row begins in white, and each paint toggles the colour, so runs alternate white,
    // black, white.
    bool black = false;
    for (;;) {
        if (!c.has(1)) {
            fault = format_fault(T_PROOF_RF_ENDS_IN_GLYPH, static_cast<unsigned>(g.begin));
            return false;
        }
        size_t at = c.pos;
        uint8_t op = c.take_byte();
        // Stays -1 for commands that move without painting; these skip the bounds check and the
        // toggle.
        int64_t d = -1;
        if (op <= PAINT_SHORT_LAST) {
            d = op;
        } else if (op == PAINT_1B || op == PAINT_2B) {
            int width = op == PAINT_1B ? 1 : 2;
            if (!c.has(static_cast<size_t>(width))) {
                fault = format_fault(T_PROOF_RF_ENDS_IN_GLYPH, static_cast<unsigned>(g.begin));
                return false;
            }
            d = c.take_unsigned(width);
        } else if (op == END_GLYPH) {
            return true;
        } else if (op >= SKIP_0 && op <= SKIP_2B) {
            int width = op - SKIP_0;
            if (!c.has(static_cast<size_t>(width))) {
                fault = format_fault(T_PROOF_RF_ENDS_IN_GLYPH, static_cast<unsigned>(g.begin));
                return false;
            }
            // SKIP_0 moves to the next row, while SKIP_1B followed by 2 moves three rows down.
            n -= static_cast<int64_t>(c.take_unsigned(width)) + 1;
            m = g.min_m;
            black = false;
        } else if (op >= NEW_ROW_FIRST && op <= NEW_ROW_LAST) {
            n -= 1;
            // Opcode 80, for instance, leaves 6 white columns; black is set so the next paint is
            // black.
            m = g.min_m + (op - NEW_ROW_FIRST);
            black = true;
        } else if (is_special(op) || op == PREAMBLE || op == POSTAMBLE || op == BEGIN_LONG ||
                   op == BEGIN_SHORT) {
            fault = format_fault(T_PROOF_RF_NOT_IN_GLYPH, static_cast<unsigned>(at),
                                 static_cast<unsigned>(op));
            return false;
        } else {
            fault = format_fault(T_PROOF_RF_UNKNOWN_COMMAND, static_cast<unsigned>(at),
                                 static_cast<unsigned>(op));
            return false;
        }
        if (d < 0) continue;
        // White runs and empty black runs are not stored; they only move m.
        if (black && d > 0) {
            // Black must lie within the bounds of the begin command; a run may reach the
            // column max_m itself, since writers differ in whether that bound is the last
            // black column or the grid line after it.
            if (n < g.min_n || n > g.max_n || m < g.min_m || m + d > int64_t{g.max_m} + 1) {
                // For example with max_m 9, a black run at m 7 may be 3 long (7 + 3 = 10) but not
                // 4.
                fault = format_fault(T_PROOF_RF_OUTSIDE, static_cast<unsigned>(at));
                return false;
            }
            // Each run is kept as row, first column and length.
            g.runs.push_back(
                {static_cast<int32_t>(n), static_cast<int32_t>(m), static_cast<int32_t>(d)});
        }
        m += d;
        black = !black;
    }
}

// The begin command at the cursor and the glyph's rows.
bool read_glyph(Cursor& c, RasterGlyph& g, std::string& fault) {
    // The position of the begin byte, named by every fault about this glyph.
    g.begin = static_cast<uint32_t>(c.pos);
    uint8_t op = c.take_byte();
    if (op == BEGIN_SHORT) {
        if (!c.has(5)) {
            fault = format_fault(T_PROOF_RF_ENDS_IN_GLYPH, static_cast<unsigned>(g.begin));
            return false;
        }
        g.code = c.take_byte();
        // The short form has no back pointer, so it counts as -1; read_raster_font then accepts it
        // only as the first glyph of its code.
        g.back_pointer = -1;
        int32_t dm = c.take_byte();
        g.max_m = c.take_byte();
        int32_t dn = c.take_byte();
        g.max_n = c.take_byte();
        // The bounds come from the maxima less the deltas, so they cannot cross: dm 5 with max_m
        // 10 gives min_m 5.
        g.min_m = g.max_m - dm;
        g.min_n = g.max_n - dn;
    } else {
        if (!c.has(24)) {
            fault = format_fault(T_PROOF_RF_ENDS_IN_GLYPH, static_cast<unsigned>(g.begin));
            return false;
        }
        g.code = c.take_four();
        g.back_pointer = c.take_four();
        g.min_m = c.take_four();
        g.max_m = c.take_four();
        g.min_n = c.take_four();
        g.max_n = c.take_four();
        // The long form states its bounds outright, so they are checked here.
        if (g.max_m < g.min_m || g.max_n < g.min_n) {
            fault = format_fault(T_PROOF_RF_BAD_BOUNDS, static_cast<unsigned>(g.begin));
            return false;
        }
    }
    return read_glyph_rows(c, g, fault);
}

uint32_t glyph_slot(int32_t code) {
    // The low byte of the code, through unsigned: 300 gives 44 and -1 gives 255.
    return static_cast<uint32_t>(code) & 255;
}

bool read_postamble(Cursor& c, RasterFont& font, uint32_t after_last_glyph,
                    const std::array<int32_t, 256>& last_start, std::string& fault) {
    // The postamble's own position, which the post-post back pointer must name.
    size_t post = c.pos;
    c.take_byte();
    // Pointer, design size, check sum, two pixel ratios and four bounds: 36 bytes.
    if (!c.has(4 + 4 + 4 + 8 + 16)) {
        fault = T_PROOF_RF_ENDS_IN_POSTAMBLE;
        return false;
    }
    int32_t pointer = c.take_four();
    // The pointer must name where a glyph would have begun after the last one, which places it at
    // any specials before the postamble, or just after the comment when there are no glyphs.
    if (pointer < 0 || static_cast<uint32_t>(pointer) != after_last_glyph) {
        fault = format_fault(T_PROOF_RF_BAD_POST_POINTER, static_cast<int>(pointer),
                             static_cast<unsigned>(after_last_glyph));
        return false;
    }
    font.design_size = c.take_four();
    for (auto& b : font.check_sum) b = c.take_byte();
    font.h_ppp = c.take_four();
    font.v_ppp = c.take_four();
    font.min_m = c.take_four();
    font.max_m = c.take_four();
    font.min_n = c.take_four();
    font.max_n = c.take_four();
    for (;;) {
        if (!c.has(1)) {
            fault = T_PROOF_RF_ENDS_IN_POSTAMBLE;
            return false;
        }
        size_t at = c.pos;
        uint8_t op = c.take_byte();
        if (op == POST_POST) break;
        if (op != LOCATOR_LONG && op != LOCATOR_SHORT) {
            fault = format_fault(T_PROOF_RF_NOT_IN_POSTAMBLE, static_cast<unsigned>(at),
                                 static_cast<unsigned>(op));
            return false;
        }
        if (!c.has(op == LOCATOR_LONG ? 17 : 10)) {
            fault = T_PROOF_RF_ENDS_IN_POSTAMBLE;
            return false;
        }
        uint8_t ch = c.take_byte();
        RasterLocator& loc = font.locators[ch];
        // Each code may have one locator at most.
        if (loc.present) {
            fault = format_fault(T_PROOF_RF_LOCATOR_TWICE, static_cast<unsigned>(at),
                                 static_cast<unsigned>(ch));
            return false;
        }
        loc.present = true;
        if (op == LOCATOR_LONG) {
            loc.dx = c.take_four();
            loc.dy = c.take_four();
        } else {
            // The short dx is whole pixels, scaled by 65536 to the long form's units.
            loc.dx = static_cast<int32_t>(c.take_byte()) * 65536;
            loc.dy = 0;
        }
        loc.width = c.take_four();
        loc.pointer = c.take_four();
        // The pointer must name the start of the last glyph of this code's slot, or be -1 when the
        // slot has none.
        if (loc.pointer != last_start[ch]) {
            fault = format_fault(T_PROOF_RF_BAD_LOCATOR, static_cast<unsigned>(at),
                                 static_cast<unsigned>(ch), static_cast<int>(loc.pointer));
            return false;
        }
    }
    // Four bytes of back pointer and the format byte.
    if (!c.has(5)) {
        fault = T_PROOF_RF_ENDS_IN_POSTAMBLE;
        return false;
    }
    int32_t back = c.take_four();
    if (back < 0 || static_cast<size_t>(back) != post) {
        fault = format_fault(T_PROOF_RF_BAD_POST_POST, static_cast<int>(back),
                             static_cast<unsigned>(post));
        return false;
    }
    // The format's identification and four to seven fillers that round the length up to
    // a multiple of four.
    size_t fillers = c.bytes.size() - c.pos - 1;
    bool ending_ok =
        c.take_byte() == FORMAT_ID && fillers >= 4 && fillers <= 7 && c.bytes.size() % 4 == 0;
    while (ending_ok && c.has(1)) ending_ok = c.take_byte() == FILLER;
    if (!ending_ok) {
        fault = T_PROOF_RF_BAD_ENDING;
        return false;
    }
    return true;
}

}  // namespace

bool load_font_bytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& fault) {
    // Files beyond 256 MiB are refused before anything is parsed.
    switch (dos::read_whole_file(path, static_cast<size_t>(FILE_SIZE_LIMIT), bytes)) {
        case dos::WHOLE_OK:
            return true;
        case dos::WHOLE_MISSING:
            fault = T_PROOF_NO_SUCH_FILE;
            break;
        case dos::WHOLE_CANNOT_OPEN:
            fault = T_PROOF_CANNOT_OPEN;
            break;
        case dos::WHOLE_TOO_LARGE:
            fault = T_PROOF_TOO_LARGE;
            break;
        case dos::WHOLE_CANNOT_READ:
            fault = T_PROOF_CANNOT_READ;
            break;
    }
    return false;
}

bool read_raster_font(const std::vector<uint8_t>& bytes, RasterFont& font, std::string& fault) {
    font = RasterFont{};
    Cursor c{bytes};
    // The second byte is only checked when present; a one-byte file fails in the preamble test
    // below.
    if (bytes.empty() || bytes[0] != PREAMBLE || (bytes.size() > 1 && bytes[1] != FORMAT_ID)) {
        fault = T_PROOF_RF_NOT_RASTER;
        return false;
    }
    c.pos = 2;
    // The first test guards the read of the length byte, the second the comment it measures.
    if (!c.has(1) || !c.has(1 + static_cast<size_t>(bytes[2]))) {
        fault = T_PROOF_RF_ENDS_IN_PREAMBLE;
        return false;
    }
    // The comment is a length byte and that many bytes.
    size_t k = c.take_byte();
    font.comment.assign(reinterpret_cast<const char*>(&bytes[c.pos]), k);
    c.pos += k;

    // Where the glyph to come starts, and where the last glyph of each code started.
    uint32_t start = static_cast<uint32_t>(c.pos);
    // -1 means no glyph yet, which the first glyph of each slot must give as its back pointer.
    std::array<int32_t, 256> last_start;
    last_start.fill(-1);
    // Specials collect here until the next glyph takes them.
    std::vector<RasterSpecial> pending;
    for (;;) {
        if (!c.has(1)) {
            fault = T_PROOF_RF_NO_POSTAMBLE;
            return false;
        }
        size_t at = c.pos;
        // Only peeked at: read_special and read_glyph take the command byte themselves.
        uint8_t op = bytes[at];
        if (is_special(op)) {
            RasterSpecial s;
            if (!read_special(c, s, fault)) return false;
            pending.push_back(std::move(s));
        } else if (op == BEGIN_LONG || op == BEGIN_SHORT) {
            RasterGlyph g;
            // The start counts from the first special before the glyph, so back pointers and
            // locators name that position, not the begin byte.
            g.start = start;
            if (!read_glyph(c, g, fault)) return false;
            uint32_t slot = glyph_slot(g.code);
            // The back pointer must name the start of the previous glyph whose code has the same
            // low byte.
            if (g.back_pointer != last_start[slot]) {
                fault = format_fault(T_PROOF_RF_BAD_BACK_POINTER, static_cast<unsigned>(at),
                                     static_cast<int>(g.back_pointer));
                return false;
            }
            last_start[slot] = static_cast<int32_t>(start);
            g.specials = std::move(pending);
            pending.clear();
            font.glyphs.push_back(std::move(g));
            start = static_cast<uint32_t>(c.pos);
        } else if (op == POSTAMBLE) {
            font.trailing_specials = std::move(pending);
            return read_postamble(c, font, start, last_start, fault);
        } else {
            // Body commands outside a glyph get their own fault sentence.
            fault = format_fault(
                is_glyph_body_command(op) ? T_PROOF_RF_OUTSIDE_GLYPH : T_PROOF_RF_UNKNOWN_COMMAND,
                static_cast<unsigned>(at), static_cast<unsigned>(op));
            return false;
        }
    }
}

const RasterGlyph* located_glyph(const RasterFont& font, int ch) {
    if (ch < 0 || ch > 255) return nullptr;
    const RasterLocator& loc = font.locators[ch];
    // Searches from the last glyph back: a locator chooses by start position, otherwise the last
    // glyph whose full code equals ch wins.
    for (size_t k = font.glyphs.size(); k-- > 0;) {
        const RasterGlyph& g = font.glyphs[k];
        if (loc.present ? g.start == static_cast<uint32_t>(loc.pointer) && loc.pointer >= 0
                        : g.code == ch)
            return &g;
    }
    return nullptr;
}

Fixed16 fixword_points(const RasterFont& font, int32_t fix_word) {
    // fix_word * design size is in units of 2^-40 point; |product| < 2^62.
    int64_t p = static_cast<int64_t>(fix_word) * font.design_size;
    // Adding 2^23 before the shift rounds halves upward.
    int64_t v = (p + (int64_t{1} << 23)) >> 24;
    // Results out of range are clamped to plus or minus INT32_MAX.
    if (v > INT32_MAX) return INT32_MAX;
    if (v < -INT32_MAX) return -INT32_MAX;
    return static_cast<Fixed16>(v);
}

// --- the font metric file ---

namespace {

bool valid_ligature_op(uint8_t op) {
    // Which glyphs stay (left, right) and how far the scan moves on: 0, 1, 2, 3, 5, 6, 7
    // and 11 are the only combinations that make sense.
    switch (op) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 5:
        case 6:
        case 7:
        case 11:
            return true;
        default:
            return false;
    }
}

// The step where a program that begins at word i really starts.
bool resolve_start(const MetricFont& f, uint32_t i, int32_t& start, std::string& fault) {
    const LigKernStep& s = f.ligkern[i];
    // Only a skip byte above LK_STOP marks a redirect; anything else starts right here.
    if (s.skip <= LK_STOP) {
        start = static_cast<int32_t>(i);
        return true;
    }
    // Op 1 with remainder 4 redirects to step 260; the step is checked only to be in the table.
    uint32_t j = 256u * s.op + s.remainder;
    if (j >= f.ligkern.size()) {
        fault = format_fault(T_PROOF_MF_BAD_REDIRECT, i, j);
        return false;
    }
    start = static_cast<int32_t>(j);
    return true;
}

// Checks every step of the program from `start` on; `checked` remembers the steps seen.
bool check_program(const MetricFont& f, uint32_t start, std::vector<bool>& checked,
                   std::string& fault) {
    // The walk ends at a step already checked, so shared tails are walked once and a program that
    // loops back cannot run forever.
    for (uint32_t i = start; !checked[i];) {
        checked[i] = true;
        const LigKernStep& s = f.ligkern[i];
        if (s.op >= LK_KERN) {
            // A kern names its amount by 256 * (op - LK_KERN) + remainder.
            uint32_t k = 256u * (s.op - LK_KERN) + s.remainder;
            if (k >= f.kern.size()) {
                fault =
                    format_fault(T_PROOF_MF_BAD_KERN, i, k, static_cast<unsigned>(f.kern.size()));
                return false;
            }
        } else if (!valid_ligature_op(s.op)) {
            fault = format_fault(T_PROOF_MF_BAD_OP, i, static_cast<unsigned>(s.op));
            return false;
        }
        // A skip byte of LK_STOP or more makes this the program's last step.
        if (s.skip >= LK_STOP) break;
        uint32_t from = i;
        // Skip 0 goes on to the next word.
        i += s.skip + 1u;
        if (i >= f.ligkern.size()) {
            fault = format_fault(T_PROOF_MF_BAD_SKIP, from);
            return false;
        }
    }
    return true;
}

// Unchecked reads: read_metric_file first proves that the file length matches the sum of the table
// sizes.
std::vector<int32_t> take_words(Cursor& c, uint32_t n) {
    std::vector<int32_t> v(n);
    for (auto& w : v) w = c.take_four();
    return v;
}

}  // namespace

bool read_metric_file(const std::vector<uint8_t>& bytes, MetricFont& font, std::string& fault) {
    font = MetricFont{};
    Cursor c{bytes};
    // Twelve lengths of two bytes each.
    if (!c.has(24)) {
        fault = T_PROOF_MF_ENDS_IN_LENGTHS;
        return false;
    }
    uint32_t lf = c.take_unsigned(2), lh = c.take_unsigned(2), bc = c.take_unsigned(2),
             ec = c.take_unsigned(2), nw = c.take_unsigned(2), nh = c.take_unsigned(2),
             nd = c.take_unsigned(2), ni = c.take_unsigned(2), nl = c.take_unsigned(2),
             nk = c.take_unsigned(2), ne = c.take_unsigned(2), np = c.take_unsigned(2);
    // lf counts four-byte words, so the file must be exactly 4 * lf bytes.
    if (bytes.size() != 4 * size_t{lf}) {
        fault = format_fault(bytes.size() < 4 * size_t{lf} ? T_PROOF_MF_SHORTER : T_PROOF_MF_LONGER,
                             static_cast<unsigned>(bytes.size()), 4 * lf);
        return false;
    }
    // bc = ec + 1 is allowed and means no glyphs.
    if (ec > 255 || bc > ec + 1) {
        fault = format_fault(T_PROOF_MF_BAD_RANGE, bc, ec);
        return false;
    }
    const struct {
        const char* name;
        uint32_t count, low, high;
    } sizes[] = {{T_PROOF_MF_HEADER, lh, 2, 65535}, {T_PROOF_MF_WIDTH, nw, 1, 256},
                 {T_PROOF_MF_HEIGHT, nh, 1, 16},    {T_PROOF_MF_DEPTH, nd, 1, 16},
                 {T_PROOF_MF_ITALIC, ni, 1, 64},    {T_PROOF_MF_RECIPE, ne, 0, 256}};
    for (const auto& s : sizes)
        if (s.count < s.low || s.count > s.high) {
            fault = format_fault(T_PROOF_MF_BAD_SIZE, s.name, s.count, s.low, s.high);
            return false;
        }
    // The six words of lengths, one word per glyph, and the tables must make up the whole file;
    // with this and the size test every later take stays within the bytes.
    if (lf != 6 + lh + (ec + 1 - bc) + nw + nh + nd + ni + nl + nk + ne + np) {
        fault = T_PROOF_MF_LENGTHS;
        return false;
    }

    font.bc = static_cast<uint16_t>(bc);
    font.ec = static_cast<uint16_t>(ec);
    font.header = take_words(c, lh);
    for (uint32_t g = bc; g <= ec; ++g) {
        MetricGlyph& m = font.glyphs[g];
        m.width_index = c.take_byte();
        uint8_t hd = c.take_byte(), it = c.take_byte();
        m.remainder = c.take_byte();
        // Height and depth share a byte as two nibbles; italic takes six bits and the tag the
        // other two.
        m.height_index = hd >> 4;
        m.depth_index = hd & 15;
        m.italic_index = it >> 2;
        m.tag = it & 3;
        // A width index of 0 marks a missing glyph, which is why the first width must be zero.
        m.exists = m.width_index != 0;
    }
    font.width = take_words(c, nw);
    font.height = take_words(c, nh);
    font.depth = take_words(c, nd);
    font.italic = take_words(c, ni);
    font.ligkern.resize(nl);
    for (auto& s : font.ligkern) {
        s.skip = c.take_byte();
        s.next = c.take_byte();
        s.op = c.take_byte();
        s.remainder = c.take_byte();
    }
    font.kern = take_words(c, nk);
    font.recipes.resize(ne);
    for (auto& r : font.recipes)
        for (auto& b : r) b = c.take_byte();
    font.params = take_words(c, np);

    const struct {
        const char* name;
        const std::vector<int32_t>& table;
    } tables[] = {{T_PROOF_MF_WIDTH, font.width},
                  {T_PROOF_MF_HEIGHT, font.height},
                  {T_PROOF_MF_DEPTH, font.depth},
                  {T_PROOF_MF_ITALIC, font.italic}};
    for (const auto& t : tables)
        if (t.table[0] != 0) {
            fault = format_fault(T_PROOF_MF_NONZERO_FIRST, t.name);
            return false;
        }

    // The boundary: a first word with skip byte 255 names the glyph for a word's end; a
    // last word with skip byte 255 (after at least one step) says where the program
    // for a word's start begins.
    if (nl >= 1 && font.ligkern[0].skip == 255) font.boundary_char = font.ligkern[0].next;
    if (nl >= 2 && font.ligkern[nl - 1].skip == 255) {
        const LigKernStep& s = font.ligkern[nl - 1];
        uint32_t j = 256u * s.op + s.remainder;
        // The word-start program must begin before the word that names it.
        if (j >= nl - 1) {
            fault = format_fault(T_PROOF_MF_BAD_REDIRECT, nl - 1, j);
            return false;
        }
        font.boundary_program = static_cast<int32_t>(j);
    }

    // Shared by every program, so each step is checked once however many glyphs reach it.
    std::vector<bool> checked(nl, false);
    for (uint32_t g = bc; g <= ec; ++g) {
        const MetricGlyph& m = font.glyphs[g];
        if (!m.exists) continue;
        const struct {
            const char* name;
            uint32_t index, count;
        } indices[] = {{T_PROOF_MF_WIDTH, m.width_index, nw},
                       {T_PROOF_MF_HEIGHT, m.height_index, nh},
                       {T_PROOF_MF_DEPTH, m.depth_index, nd},
                       {T_PROOF_MF_ITALIC, m.italic_index, ni}};
        for (const auto& x : indices)
            if (x.index >= x.count) {
                fault = format_fault(T_PROOF_MF_BAD_INDEX, g, x.name, x.index);
                return false;
            }
        if (m.tag == MF_TAG_LIGKERN) {
            int32_t start;
            // The program's first word must be in the table before any redirect is followed.
            if (m.remainder >= nl) {
                fault = format_fault(T_PROOF_MF_BAD_PROGRAM, g, static_cast<unsigned>(m.remainder));
                return false;
            }
            if (!resolve_start(font, m.remainder, start, fault)) return false;
            if (!check_program(font, static_cast<uint32_t>(start), checked, fault)) return false;
        } else if (m.tag == MF_TAG_RECIPE && m.remainder >= ne) {
            fault = format_fault(T_PROOF_MF_BAD_RECIPE, g, static_cast<unsigned>(m.remainder));
            return false;
        }
    }
    // The word-start program is checked like any glyph's.
    if (font.boundary_program >= 0 &&
        !check_program(font, static_cast<uint32_t>(font.boundary_program), checked, fault))
        return false;
    return true;
}

int32_t ligkern_start(const MetricFont& font, int g) {
    // 256 stands for the word boundary and returns its program start as stored.
    if (g == 256) return font.boundary_program;
    if (g < 0 || g > 255) return -1;
    const MetricGlyph& m = font.glyphs[g];
    if (!m.exists || m.tag != MF_TAG_LIGKERN) return -1;
    int32_t start;
    std::string unused;
    // The redirect was checked at reading time, so the fault text is not kept here.
    return resolve_start(font, m.remainder, start, unused) ? start : -1;
}

}  // namespace ql
