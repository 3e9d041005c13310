// ql_fontdecode FILE: lists a raster font file (".qrf") or a font metric file (".qfm")
// command by command, for the program tests to compare, and names every structural
// fault it finds on a line starting "error: ".
//
// It is written from the description of the two formats alone and links nothing of the
// interpreter: a mistake in the writers must not be repeated here and so hidden.
// Exit code: 0 for a sound file, 1 if an error line was printed, 2 for bad usage or an
// unreadable file.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// The whole input file, read once by main; every reader below indexes into it by byte position.
std::vector<uint8_t> bytes;  // the whole file
// Set by every fault call; the decoders return it as exit code 1 once they reach their normal end.
bool found_fault = false;

// Error lines go to stdout, like the listing, so each fault appears in order next to the command
// it concerns.
void fault(const std::string& text) {
    std::printf("error: %s\n", text.c_str());
    found_fault = true;
}

std::string num(int64_t v) {
    return std::to_string(v);
}

// Big-endian unsigned value of n bytes at p; the caller has checked that they exist.
uint32_t unsigned_at(size_t p, int n) {
    // Each byte shifts the value left by eight bits, so bytes 0x01 0x02 with n = 2 give 258; n
    // must be at most 4 to fit in 32 bits.
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | bytes[p + i];
    return v;
}

int32_t signed_at(size_t p) {
    // The four bytes are reinterpreted as two's complement, so FF FF FF FE reads as -2.
    return static_cast<int32_t>(unsigned_at(p, 4));
}

// Printable ASCII as it is, every other byte as \xHH.
std::string shown_text(size_t p, size_t len) {
    std::string s;
    for (size_t i = 0; i < len; ++i) {
        uint8_t c = bytes[p + i];
        if (c >= 32 && c <= 126) {
            s += static_cast<char>(c);
        } else {
            char hex[8];
            // The buffer holds the four characters of the escape and the terminating NUL; byte 10,
            // for example, is shown as \x0A.
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            s += hex;
        }
    }
    return s;
}

// ---------------------------------------------------------------- raster font file

const int FORMAT_ID = 131;
// Every byte after post_post must equal this; read_postamble counts them and requires between 4
// and 7.
const uint8_t FILLER = 223;
// Pictures whose listing would be longer than this many characters are not drawn (a
// sound file from a test never comes near it).
const int64_t MOST_CHARACTERS = int64_t(1) << 22;

// The glyph being read: its box, where painting stands, and the black runs so far.
struct Glyph {
    // The full code as read; only its low byte indexes the per-code tables below.
    int64_t cc = 0;
    int64_t min_m = 0, max_m = 0, min_n = 0, max_n = 0;
    int64_t m = 0, n = 0;  // the next pixel to paint
    bool black = false;    // the colour of the next paint run
    // Only black runs are recorded, including runs that stray outside the box; show_picture clips
    // those to the box.
    std::map<int64_t, std::vector<std::pair<int64_t, int64_t>>> runs;  // row -> (column, length)
};

// True between a glyph's beginning and its end (opcode 69); paint and row commands change nothing
// while it is false.
bool in_glyph = false;
Glyph glyph;
// begin_glyph records this as the start of the glyph it opens, so specials and numbers placed
// between two glyphs count as part of the later glyph.
int64_t glyph_start = 0;  // just after the previous end of glyph, or after the preamble
// decode_raster sets all entries to -1 before reading; begin_glyph compares the glyph's back
// pointer with the entry, then overwrites it.
int64_t last_start[256];  // per code mod 256: the start of its last glyph, -1 when none
// Marks each code that had a glyph; at post_post, every marked code must also have a locator.
bool emitted[256];

int low_byte(int64_t cc) {
    // Code 300 maps to 44, and -1 maps to 255 because the mask works on the two's complement bits.
    return static_cast<int>(cc & 255);
}

// True if the command at p with len bytes in all lies within the file; else says so.
bool command_fits(size_t p, size_t len) {
    // On failure the caller reads nothing of the command; the raster loop then stops, and so does
    // the postamble reader.
    if (p + len <= bytes.size()) return true;
    fault("the file ends inside the command at " + num(static_cast<int64_t>(p)));
    return false;
}

void paint(int64_t d) {
    // White runs only move the pen. A black run of d pixels covers columns m through m + d - 1 of
    // row n.
    if (glyph.black && d > 0) {
        int64_t last = glyph.m + d - 1;
        if (glyph.n < glyph.min_n || glyph.n > glyph.max_n) {
            fault("black outside the box at row " + num(glyph.n) + " column " + num(glyph.m));
        } else if (last > glyph.max_m) {
            // If the run starts inside the box, the first column beyond max_m is reported: m = 2,
            // d = 3 and max_m = 3 report column 4. If it already starts past the box, m itself is
            // reported.
            int64_t first_out = glyph.m > glyph.max_m ? glyph.m : glyph.max_m + 1;
            fault("black outside the box at row " + num(glyph.n) + " column " + num(first_out));
        }
        // The run is kept even after a fault, so the picture still shows the part that lies in the
        // box.
        glyph.runs[glyph.n].push_back({glyph.m, d});
    }
    glyph.m += d;
    // The colour flips after every call, so a paint of length 0 just swaps the colour of the next
    // run.
    glyph.black = !glyph.black;
}

void next_row(int64_t down, int64_t white, bool black, size_t p) {
    // Rows are numbered upwards, so moving down lowers n. Only the lower edge is checked, because
    // n never rises within a glyph.
    glyph.n -= down;
    glyph.m = glyph.min_m + white;
    glyph.black = black;
    if (glyph.n < glyph.min_n)
        fault("row " + num(glyph.n) + " at " + num(static_cast<int64_t>(p)) +
              " lies below the box");
}

// One line per row of the box, top row first.
void show_picture() {
    int64_t width = glyph.max_m - glyph.min_m + 1;
    int64_t height = glyph.max_n - glyph.min_n + 1;
    // A box whose max lies below its min has no rows or columns, and no picture is drawn.
    if (width <= 0 || height <= 0) return;
    // Each row line costs its pixels and a little more for its number.
    if (width + 16 > MOST_CHARACTERS / height) {
        fault("the box of glyph " + num(glyph.cc) + " is too large to show");
        return;
    }
    // Row numbers are padded to the longer of the two printed ends, so with rows 10 down to -3
    // both "10" and "-3" take two characters.
    size_t label = std::max(num(glyph.max_n).size(), num(glyph.min_n).size());
    for (int64_t n = glyph.max_n; n >= glyph.min_n; --n) {
        std::string row(static_cast<size_t>(width), '.');
        auto it = glyph.runs.find(n);
        if (it != glyph.runs.end()) {
            for (auto [m, d] : it->second) {
                // The start is raised to min_m and the end capped at max_m, so strays already
                // reported by paint draw nothing outside the row.
                for (int64_t c = std::max(m, glyph.min_m); c < m + d && c <= glyph.max_m; ++c)
                    row[static_cast<size_t>(c - glyph.min_m)] = '*';
            }
        }
        std::string number = num(n);
        std::printf("  %s%s |%s|\n", std::string(label - number.size(), ' ').c_str(),
                    number.c_str(), row.c_str());
    }
}

void begin_glyph(size_t p, int64_t cc, int64_t back, bool short_form, int64_t min_m, int64_t max_m,
                 int64_t min_n, int64_t max_n) {
    if (in_glyph) {
        fault("glyph " + num(cc) + " at " + num(static_cast<int64_t>(p)) + " begins before glyph " +
              num(glyph.cc) + " has ended");
        // The unfinished glyph is still drawn before the new one replaces it, so its runs appear
        // in the listing.
        show_picture();
    }
    std::printf("glyph %lld at %lld back %lld %s cols %lld..%lld rows %lld..%lld\n",
                static_cast<long long>(cc), static_cast<long long>(p), static_cast<long long>(back),
                short_form ? "short" : "long", static_cast<long long>(min_m),
                static_cast<long long>(max_m), static_cast<long long>(min_n),
                static_cast<long long>(max_n));
    // Back pointers are matched per code modulo 256. A short-form glyph passes -1, so it matches
    // only when no earlier glyph shares its code.
    int code = low_byte(cc);
    if (back != last_start[code]) {
        if (last_start[code] < 0)
            fault("back pointer " + num(back) + " of glyph " + num(cc) +
                  " but no earlier glyph has its code");
        else
            fault("back pointer " + num(back) + " of glyph " + num(cc) + " is not " +
                  num(last_start[code]) + ", the start of the last glyph with its code");
    }
    // Recorded after the check, so the next glyph with this code must point back here.
    last_start[code] = glyph_start;
    emitted[code] = true;
    glyph = Glyph();
    glyph.cc = cc;
    glyph.min_m = min_m;
    glyph.max_m = max_m;
    glyph.min_n = min_n;
    glyph.max_n = max_n;
    // Painting starts at the top-left corner of the box, in white.
    glyph.m = min_m;
    glyph.n = max_n;
    glyph.black = false;
    in_glyph = true;
}

// Reads the postamble at p up to the end of the file.
void read_postamble(size_t p) {
    if (in_glyph) {
        fault("the postamble at " + num(static_cast<int64_t>(p)) + " comes before glyph " +
              num(glyph.cc) + " has ended");
        // The open glyph is closed without a picture or an end line.
        in_glyph = false;
    }
    if (!command_fits(p, 1 + 4 * 10)) return;
    // The field after the opcode must equal glyph_start, the position just after the last end of
    // glyph (or after the preamble if no glyph ended).
    int64_t last = signed_at(p + 1);
    std::printf("postamble at %zu last %lld\n", p, static_cast<long long>(last));
    if (last != glyph_start)
        fault("the postamble's last " + num(last) + " is not " + num(glyph_start) +
              ", the position after the last glyph");
    std::printf("  design_size %d checksum %d %d %d %d hppp %d vppp %d\n", signed_at(p + 5),
                bytes[p + 9], bytes[p + 10], bytes[p + 11], bytes[p + 12], signed_at(p + 13),
                signed_at(p + 17));
    std::printf("  cols %d..%d rows %d..%d\n", signed_at(p + 21), signed_at(p + 25),
                signed_at(p + 29), signed_at(p + 33));
    size_t postamble = p;
    // The fixed fields end at offset 37: last, design size, four checksum bytes, hppp, vppp and
    // the four box limits. Locators start there.
    p += 37;
    // Tracks per code whether a locator was seen, so a second locator for the same code is
    // faulted.
    bool located[256] = {};
    for (;;) {
        if (p >= bytes.size()) {
            fault("the file ends in the postamble, without post_post");
            return;
        }
        uint8_t op = bytes[p];
        if (op == 245 || op == 246) {
            bool short_form = op == 246;
            // The short form is opcode, code, a one-byte dx in whole units, width and back (11
            // bytes). The long form has 4-byte dx and dy in place of that dx (18 bytes).
            size_t len = short_form ? 11 : 18;
            if (!command_fits(p, len)) return;
            int ch = bytes[p + 1];
            int64_t dx, dy;
            size_t rest;
            if (short_form) {
                // A whole unit is 65536, so a dx byte of 5 lists as 327680.
                dx = int64_t(bytes[p + 2]) * 65536;
                dy = 0;
                rest = p + 3;
            } else {
                dx = signed_at(p + 2);
                dy = signed_at(p + 6);
                rest = p + 10;
            }
            int64_t w = signed_at(rest), back = signed_at(rest + 4);
            std::printf("  locator %d dx %lld dy %lld width %lld at %lld %s\n", ch,
                        static_cast<long long>(dx), static_cast<long long>(dy),
                        static_cast<long long>(w), static_cast<long long>(back),
                        short_form ? "short" : "long");
            if (located[ch]) fault("a second locator for code " + num(ch));
            located[ch] = true;
            // A locator must point to the last glyph with its code; -1 from the table means no
            // glyph had that code.
            if (back != last_start[ch]) {
                if (last_start[ch] < 0)
                    fault("the locator of code " + num(ch) + " points to " + num(back) +
                          " but no glyph has this code");
                else
                    fault("the locator of code " + num(ch) + " points to " + num(back) +
                          ", not to " + num(last_start[ch]) +
                          ", the start of the last glyph with this code");
            }
            p += len;
        } else if (op == 249) {
            // Codes are checked here, at post_post, because only now are all locators known.
            for (int c = 0; c < 256; ++c)
                if (emitted[c] && !located[c]) fault("code " + num(c) + " has no locator");
            if (!command_fits(p, 6)) return;
            int64_t q = signed_at(p + 1);
            int id = bytes[p + 5];
            size_t k = p + 6;
            while (k < bytes.size() && bytes[k] == FILLER) ++k;
            size_t fillers = k - (p + 6);
            std::printf("post_post at %zu id %d filler %zu\n", p, id, fillers);
            if (q != static_cast<int64_t>(postamble))
                fault("post_post points to " + num(q) + ", not to the postamble at " +
                      num(static_cast<int64_t>(postamble)));
            if (id != FORMAT_ID) fault("the id " + num(id) + " is not " + num(FORMAT_ID));
            if (k < bytes.size())
                fault("byte " + num(bytes[k]) + " at " + num(static_cast<int64_t>(k)) +
                      " after post_post is not filler");
            // A sound file pads with 4 to 7 filler bytes, which makes its length a multiple of 4.
            if (fillers < 4 || fillers > 7) fault("the filler count is not between 4 and 7");
            if (bytes.size() % 4 != 0) fault("the file length is not a multiple of 4");
            return;
        } else {
            fault("opcode " + num(op) + " at " + num(static_cast<int64_t>(p)) +
                  " does not belong in the postamble");
            return;
        }
    }
}

int decode_raster() {
    std::printf("raster font file, %zu bytes\n", bytes.size());
    for (int c = 0; c < 256; ++c) {
        last_start[c] = -1;
        emitted[c] = false;
    }
    size_t p = 0;
    // The preamble is opcode 247, an id byte, a length byte k and k bytes of text. With k = 5 the
    // commands start at byte 8.
    if (!bytes.empty() && bytes[0] == 247) {
        if (!command_fits(0, 3)) return 1;
        size_t k = bytes[2];
        if (!command_fits(0, 3 + k)) return 1;
        std::printf("preamble \"%s\"\n", shown_text(3, k).c_str());
        if (bytes[1] != FORMAT_ID)
            fault("the preamble's id " + num(bytes[1]) + " is not " + num(FORMAT_ID));
        p = 3 + k;
    } else {
        // Without a preamble, decoding continues from byte 0 so that the rest is still listed.
        fault("the file does not begin with a preamble");
    }
    glyph_start = static_cast<int64_t>(p);
    while (p < bytes.size()) {
        uint8_t op = bytes[p];
        size_t len = 1;  // the whole command's length
        // Opcodes 0–65, 70–72 and 74–238 act on the current glyph. Outside a glyph they are
        // faulted, but their length is still skipped.
        bool painting = op <= 65 || (op >= 70 && op <= 72) || (op >= 74 && op <= 238);
        if (painting && !in_glyph) {
            fault("paint or row command " + num(op) + " at " + num(static_cast<int64_t>(p)) +
                  " outside a glyph");
        }
        if (op < 64) {
            // Opcodes below 64 paint their own value in pixels; 64 and 65 take the count from the
            // next one or two bytes.
            if (in_glyph) paint(op);
        } else if (op == 64 || op == 65) {
            len = op == 64 ? 2 : 3;
            if (!command_fits(p, len)) return 1;
            if (in_glyph) paint(unsigned_at(p + 1, op == 64 ? 1 : 2));
        } else if (op == 67) {
            // The long beginning is followed by six signed 4-byte fields: code, back pointer, min
            // and max column, min and max row.
            len = 1 + 6 * 4;
            if (!command_fits(p, len)) return 1;
            begin_glyph(p, signed_at(p + 1), signed_at(p + 5), false, signed_at(p + 9),
                        signed_at(p + 13), signed_at(p + 17), signed_at(p + 21));
        } else if (op == 68) {
            len = 6;
            if (!command_fits(p, len)) return 1;
            // The short beginning has one byte each for code, column spread, max column, row
            // spread and max row; the minimum is max minus spread. Max 10 with spread 3 gives
            // columns 7..10.
            int64_t max_m = bytes[p + 3], max_n = bytes[p + 5];
            begin_glyph(p, bytes[p + 1], -1, true, max_m - bytes[p + 2], max_m,
                        max_n - bytes[p + 4], max_n);
        } else if (op == 69) {
            if (in_glyph) {
                show_picture();
                std::printf("end glyph %lld\n", static_cast<long long>(glyph.cc));
                in_glyph = false;
            } else {
                fault("end of glyph at " + num(static_cast<int64_t>(p)) + " without a beginning");
            }
            // Updated even after an unmatched end, so the next glyph's start is measured from
            // here.
            glyph_start = static_cast<int64_t>(p + 1);
        } else if (op == 70) {
            if (in_glyph) next_row(1, 0, false, p);
        } else if (op == 71 || op == 72) {
            len = op == 71 ? 2 : 3;
            if (!command_fits(p, len)) return 1;
            // Opcodes 71 and 72 move down one row plus the count, so 71 with byte 2 moves three
            // rows.
            if (in_glyph) next_row(1 + unsigned_at(p + 1, op == 71 ? 1 : 2), 0, false, p);
        } else if (op >= 74 && op <= 238) {
            // One row down, skipping op - 74 white pixels, with the next paint in black: opcode 77
            // skips three columns.
            if (in_glyph) next_row(1, op - 74, true, p);
        } else if (op == 239 || op == 241) {
            int width = op == 239 ? 1 : 3;
            if (!command_fits(p, 1 + width)) return 1;
            // The text length takes 1 or 3 bytes and is followed by the text itself; specials are
            // allowed only between glyphs.
            size_t l = unsigned_at(p + 1, width);
            len = 1 + width + l;
            if (!command_fits(p, len)) return 1;
            if (in_glyph)
                fault("special at " + num(static_cast<int64_t>(p)) + " inside glyph " +
                      num(glyph.cc));
            else
                std::printf("special \"%s\" at %zu\n", shown_text(p + 1 + width, l).c_str(), p);
        } else if (op == 243) {
            len = 5;
            if (!command_fits(p, len)) return 1;
            if (in_glyph)
                fault("number at " + num(static_cast<int64_t>(p)) + " inside glyph " +
                      num(glyph.cc));
            else
                std::printf("number %d at %zu\n", signed_at(p + 1), p);
        } else if (op == 245 || op == 246) {
            // The misplaced locator is skipped by its full length, so decoding carries on after
            // it.
            len = op == 245 ? 18 : 11;
            if (!command_fits(p, len)) return 1;
            fault("locator at " + num(static_cast<int64_t>(p)) + " before the postamble");
        } else if (op == 247) {
            if (!command_fits(p, 3)) return 1;
            len = 3 + bytes[p + 2];
            if (!command_fits(p, len)) return 1;
            fault("a second preamble at " + num(static_cast<int64_t>(p)));
        } else if (op == 248) {
            // The postamble reader consumes the rest of the file, so decoding ends here either
            // way.
            read_postamble(p);
            return found_fault ? 1 : 0;
        } else if (op == 249) {
            fault("post_post at " + num(static_cast<int64_t>(p)) + " without a postamble");
            return 1;
        } else {
            fault("unknown opcode " + num(op) + " at " + num(static_cast<int64_t>(p)));
        }
        p += len;
    }
    if (in_glyph) fault("the file ends inside glyph " + num(glyph.cc));
    // Reaching the end of the bytes means opcode 248 never appeared.
    fault("the file ends without a postamble");
    return 1;
}

// ---------------------------------------------------------------- font metric file

// The twelve lengths, in their order in the file.
enum { LF, LH, BC, EC, NW, NH, ND, NI, NL, NK, NE, NP, LENGTHS };
// The names are printed in the order of the lengths in the file.
const char* const length_names[LENGTHS] = {"lf", "lh", "bc", "ec", "nw", "nh",
                                           "nd", "ni", "nl", "nk", "ne", "np"};

// Whole 4-byte words only; a partial last word is not counted, and the lf check reports the odd
// length.
int64_t words_in_file = 0;

// Word w (0-based) of the file, as four bytes; the caller has checked that it exists.
const uint8_t* word(int64_t w) {
    // Word w starts at byte 4w.
    return &bytes[static_cast<size_t>(4 * w)];
}
int32_t word_value(int64_t w) {
    return signed_at(static_cast<size_t>(4 * w));
}

// True if the n words from `first` are in the file; else says which part is cut off.
bool words_fit(int64_t first, int64_t n, const char* part) {
    // The part is cut off when it would reach beyond the last whole word.
    if (first + n <= words_in_file) return true;
    fault(std::string("the file ends inside the ") + part);
    return false;
}

int decode_metric() {
    words_in_file = static_cast<int64_t>(bytes.size() / 4);
    std::printf("font metric file, %lld words\n", static_cast<long long>(words_in_file));
    // The twelve 2-byte lengths fill the first 24 bytes, which are the six words counted as 6 in
    // the sum below.
    if (bytes.size() < 24) {
        fault("the file is too short to hold its lengths");
        return 1;
    }
    int64_t len[LENGTHS];
    std::printf("lengths");
    for (int i = 0; i < LENGTHS; ++i) {
        // Length i is the big-endian unsigned value at bytes 2i and 2i + 1.
        len[i] = unsigned_at(static_cast<size_t>(2 * i), 2);
        std::printf(" %s %lld", length_names[i], static_cast<long long>(len[i]));
    }
    std::printf("\n");
    int64_t lf = len[LF], lh = len[LH], bc = len[BC], ec = len[EC];
    int64_t nw = len[NW], nh = len[NH], nd = len[ND], ni = len[NI];
    int64_t nl = len[NL], nk = len[NK], ne = len[NE], np = len[NP];
    if (static_cast<int64_t>(bytes.size()) != 4 * lf)
        fault("the file has " + num(static_cast<int64_t>(bytes.size())) +
              " bytes, not 4 * lf = " + num(4 * lf));
    // The sum counts the six length words, the header, one word per code from bc to ec, and every
    // table. With lh 2, bc 0, ec 127, nw 10, nh 5, nd 4, ni 1 and the rest 0, it is 6 + 2 + 128 +
    // 20 = 156.
    int64_t sum = 6 + lh + (ec - bc + 1) + nw + nh + nd + ni + nl + nk + ne + np;
    if (lf != sum) fault("lf is not " + num(sum) + ", the sum of the parts");
    if (lh < 2) fault("lh " + num(lh) + " is below 2");
    // bc = ec + 1 is accepted as an empty range of codes.
    if (bc > ec + 1 || ec > 255) fault("bc " + num(bc) + " and ec " + num(ec) + " do not fit");
    struct Limit {
        int index;
        int64_t most;
    };
    // Each dimension table must have at least one entry, because its first entry must be 0.
    for (Limit l : {Limit{NW, 256}, Limit{NH, 16}, Limit{ND, 16}, Limit{NI, 64}}) {
        if (len[l.index] < 1 || len[l.index] > l.most)
            fault(std::string(length_names[l.index]) + " is not between 1 and " + num(l.most));
    }

    // A range with bc above ec + 1 counts as no glyphs, so the offsets below never go backwards.
    int64_t glyphs = ec - bc + 1 > 0 ? ec - bc + 1 : 0;
    // The parts follow one another in the file; each offset is a word index derived from the
    // lengths before it.
    int64_t header_at = 6;
    int64_t glyph_at = header_at + lh;
    int64_t width_at = glyph_at + glyphs;
    int64_t height_at = width_at + nw;
    int64_t depth_at = height_at + nh;
    int64_t italic_at = depth_at + nd;
    int64_t step_at = italic_at + ni;
    int64_t kern_at = step_at + nl;
    int64_t recipe_at = kern_at + nk;
    int64_t param_at = recipe_at + ne;

    if (!words_fit(header_at, lh, "header")) return 1;
    // Header word 1 is the checksum and word 2 the design size; any further words are listed
    // numbered from 3.
    if (lh >= 1) {
        const uint8_t* b = word(header_at);
        std::printf("checksum %d %d %d %d\n", b[0], b[1], b[2], b[3]);
    }
    if (lh >= 2) std::printf("design_size %d\n", word_value(header_at + 1));
    for (int64_t k = 3; k <= lh; ++k) {
        const uint8_t* b = word(header_at + k - 1);
        std::printf("header %lld %d %d %d %d\n", static_cast<long long>(k), b[0], b[1], b[2], b[3]);
    }

    if (!words_fit(glyph_at, glyphs, "glyph words")) return 1;
    // The dimension tables are needed for the glyph lines; what lies beyond the file shows
    // as "?" there and is reported with its table below.
    auto dimension = [&](int64_t at, int64_t count, int64_t index) -> std::string {
        // An index beyond its table, or a table entry beyond the file, shows as "?" instead of
        // reading past the bytes.
        if (index >= count || at + index >= words_in_file) return "?";
        return num(word_value(at + index));
    };
    auto exists = [&](int64_t c) {
        // A code exists if it lies in bc..ec and its glyph word has a nonzero width index.
        return c >= bc && c <= ec && c - bc < glyphs && word(glyph_at + c - bc)[0] != 0;
    };
    auto step_byte = [&](int64_t i, int b) -> int {
        // Steps beyond the file read as 0, so checking a program start never reads past the bytes.
        return step_at + i < words_in_file ? word(step_at + i)[b] : 0;
    };
    for (int64_t c = bc; c < bc + glyphs; ++c) {
        const uint8_t* b = word(glyph_at + c - bc);
        // Glyph word layout: byte 0 is the width index; byte 1 holds height (high 4 bits) and
        // depth (low 4); byte 2 holds italic (high 6) and tag (low 2); byte 3 is the remainder.
        // Byte 1 = 0x53 gives height 5, depth 3.
        int wi = b[0], hi = b[1] >> 4, di = b[1] & 15, ii = b[2] >> 2, tag = b[2] & 3, rem = b[3];
        // Width index 0 marks a code with no glyph, which is skipped without a line.
        if (wi == 0) continue;
        static const char* const tags[4] = {"none", "ligkern", "next", "recipe"};
        std::printf("glyph %lld wd %s ht %s dp %s ic %s %s", static_cast<long long>(c),
                    dimension(width_at, nw, wi).c_str(), dimension(height_at, nh, hi).c_str(),
                    dimension(depth_at, nd, di).c_str(), dimension(italic_at, ni, ii).c_str(),
                    tags[tag]);
        if (tag != 0) std::printf(" %d", rem);
        std::printf("\n");
        std::string who = "glyph " + num(c);
        if (wi >= nw) fault(who + ": width index " + num(wi) + " is beyond the table");
        if (hi >= nh) fault(who + ": height index " + num(hi) + " is beyond the table");
        if (di >= nd) fault(who + ": depth index " + num(di) + " is beyond the table");
        if (ii >= ni) fault(who + ": italic index " + num(ii) + " is beyond the table");
        if (tag == 1) {
            if (rem >= nl) {
                fault(who + ": its ligkern program starts at " + num(rem) + ", not below nl");
            } else if (step_byte(rem, 0) > 128) {
                // A first step beyond 128 sends the program elsewhere.
                int64_t start = 256 * step_byte(rem, 2) + step_byte(rem, 3);
                if (start >= nl)
                    fault(who + ": its ligkern program is sent to " + num(start) +
                          ", not below nl");
            }
        } else if (tag == 2) {
            if (!exists(rem)) {
                fault(who + ": the next larger glyph " + num(rem) + " does not exist");
            } else {
                // A list that comes back to where it started never ends; say so once, at
                // the smallest code of the cycle.
                int64_t g = rem, smallest = c;
                // The chain is followed for at most 256 links and stops when it reaches c, leaves
                // tag 2, or names a missing code. For 70 → 71 → 70, glyph 70 stays the smallest
                // and reports the cycle; glyph 71 sees 70 and stays silent.
                for (int steps = 0; steps < 256 && g != c; ++steps) {
                    const uint8_t* gb = word(glyph_at + g - bc);
                    if ((gb[2] & 3) != 2 || !exists(gb[3])) break;
                    if (g < smallest) smallest = g;
                    g = gb[3];
                }
                if (g == c && smallest == c)
                    fault(who + ": its list of next larger glyphs runs in a circle");
            }
        } else if (tag == 3) {
            if (rem >= ne) fault(who + ": recipe " + num(rem) + " is not below ne");
        }
    }

    struct Table {
        const char* name;
        const char* part;
        int64_t at, count;
    };
    for (Table t :
         {Table{"width", "widths", width_at, nw}, Table{"height", "heights", height_at, nh},
          Table{"depth", "depths", depth_at, nd},
          Table{"italic", "italic corrections", italic_at, ni}}) {
        // The tables are listed after the glyph lines, and a cut-off table stops decoding.
        if (!words_fit(t.at, t.count, t.part)) return 1;
        for (int64_t i = 0; i < t.count; ++i)
            std::printf("%s %lld %d\n", t.name, static_cast<long long>(i), word_value(t.at + i));
        if (t.count > 0 && word_value(t.at) != 0)
            fault(std::string("the first ") + t.name + " is not 0");
    }

    if (!words_fit(step_at, nl, "ligkern program")) return 1;
    for (int64_t i = 0; i < nl; ++i) {
        const uint8_t* b = word(step_at + i);
        std::printf("step %lld skip %d next %d ", static_cast<long long>(i), b[0], b[1]);
        // A skip byte above 128 redirects the program, so its op and remainder are listed raw.
        // Otherwise byte 2 below 128 is a ligature; from 128 up it encodes a kern index, so 129
        // with 4 gives 256 + 4 = 260.
        if (b[0] > 128) {
            std::printf("op %d rem %d\n", b[2], b[3]);
        } else if (b[2] < 128) {
            std::printf("lig %d %d\n", b[2], b[3]);
        } else {
            int64_t k = 256 * (b[2] - 128) + b[3];
            std::printf("kern %lld\n", static_cast<long long>(k));
            if (k >= nk) fault("step " + num(i) + ": kern index " + num(k) + " is not below nk");
        }
    }
    if (!words_fit(kern_at, nk, "kerns")) return 1;
    for (int64_t i = 0; i < nk; ++i)
        std::printf("kern %lld %d\n", static_cast<long long>(i), word_value(kern_at + i));
    if (!words_fit(recipe_at, ne, "recipes")) return 1;
    for (int64_t i = 0; i < ne; ++i) {
        const uint8_t* b = word(recipe_at + i);
        std::printf("recipe %lld top %d mid %d bot %d rep %d\n", static_cast<long long>(i), b[0],
                    b[1], b[2], b[3]);
    }
    if (!words_fit(param_at, np, "parameters")) return 1;
    // Parameters are numbered from 1, so parameter i is word param_at + i - 1.
    for (int64_t i = 1; i <= np; ++i)
        std::printf("param %lld %d\n", static_cast<long long>(i), word_value(param_at + i - 1));
    return found_fault ? 1 : 0;
}

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Anything but exactly one argument leaves the name empty, which matches neither ending and
    // prints the usage.
    std::string name = argc == 2 ? argv[1] : "";
    bool raster = ends_with(name, ".qrf"), metric = ends_with(name, ".qfm");
    if (!raster && !metric) {
        std::fprintf(stderr, "usage: ql_fontdecode FILE.qrf | FILE.qfm\n");
        return 2;
    }
    FILE* f = std::fopen(name.c_str(), "rb");
    if (f == nullptr) {
        std::fprintf(stderr, "ql_fontdecode: cannot open %s\n", name.c_str());
        return 2;
    }
    uint8_t chunk[4096];
    size_t got;
    // The file is read in 4096-byte chunks until fread returns 0; ferror then tells a read error
    // apart from a normal end of file.
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    bool unreadable = std::ferror(f) != 0;
    std::fclose(f);
    if (unreadable) {
        std::fprintf(stderr, "ql_fontdecode: cannot read %s\n", name.c_str());
        return 2;
    }
    int code = raster ? decode_raster() : decode_metric();
    // Stdout is flushed before returning the exit code, so every listed line is written.
    std::fflush(stdout);
    return code;
}
