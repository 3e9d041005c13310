// Exporting outlines: SVG files per glyph and a UFO font, written with pugixml. All
// coordinates are computed in integers: pixels are Fixed16, font units are printed to
// hundredths, rounded.
#include "output/outline_export.h"

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <map>
#include <pugixml.hpp>
#include <sstream>

#include "core/arith.h"
#include "core/print.h"
#include "core/strings.h"
#include "dos/config.h"
#include "dos/host.h"
#include "eval/internals.h"
#include "eval/statements.h"
#include "frontend/filenames.h"
#include "geometry/pictures.h"
#include "output/metricfile.h"
#include "pool_ids.h"

namespace ql {

// Bit set of EXPORT_SVG and EXPORT_UFO. While it is zero, prepare_outline_export and
// export_outlines do nothing.
uint8_t outline_formats = 0;

namespace {

// Outlines keyed by glyph code. A later record for the same code replaces the earlier one, and
// ordered iteration gives every output (SVG files, glyph order, contents) ascending code order.
std::map<uint8_t, GlyphOutline> glyphs;

// Font units per em of the UFO.
constexpr int64_t UNITS_PER_EM = 1000;
// The namespace of the glyph attributes in the SVG files.
constexpr const char SVG_NS[] = "http://www.w3.org/2000/svg";
// Bound to the ql prefix on the svg element. Every ql: attribute that glyph_svg writes lies in
// this namespace.
constexpr const char QL_NS[] = "urn:x-quillant:glyph";
// The doctype text that start_plist places before each plist root.
constexpr const char PLIST_DOCTYPE[] =
    "plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\"";

// The ligatures and kerns, read from the program before the metric file rewrites its
// starts.
struct LigatureStep {
    // The left and right glyph codes of the pair, the step's operation byte (always below 128
    // here), and the glyph named by the step's remainder byte.
    uint8_t left, right, op, result;
};
// Filled by read_program, in order of left glyph code and then program order. reset_glyph_outlines
// empties both lists.
std::vector<KernPair> kerns_found;
std::vector<LigatureStep> ligatures_found;
// True once the two lists reflect the program. kern_pairs and ligature_features read the program
// only if this is still false.
bool program_read = false;

// --- small texts ---

std::string int_text(int64_t v) {
    return std::to_string(v);
}

// Two Fixed16 values joined by a space. For example, 65536 and -32768 give "1 -0.5".
std::string pair_text(Fixed16 x, Fixed16 y) {
    return fixed_text(x) + " " + fixed_text(y);
}

// In an SVG, y runs down.
std::string svg_point(const OutlinePoint& p) {
    // A point at (2.0, 3.0) becomes "2 -3".
    return pair_text(p.x, -p.y);
}

// Each contour starts with M, takes L for a straight segment or C with both control points for a
// curve, and closes with Z. An empty list gives an empty string, and glyph_svg then writes no
// path.
std::string path_data(const OutlineList& contours) {
    std::string d;
    for (const OutlineContour& c : contours) {
        if (!d.empty()) d += ' ';
        d += "M" + svg_point(c.start);
        for (const OutlineSegment& s : c.segments) {
            if (s.straight)
                d += " L" + svg_point(s.to);
            else
                d += " C" + svg_point(s.c1) + " " + svg_point(s.c2) + " " + svg_point(s.to);
        }
        d += " Z";
    }
    return d;
}

std::string document_text(const pugi::xml_document& doc) {
    std::ostringstream out;
    // Indents with two spaces. The declaration node that callers append first is written out as
    // part of the document.
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

// Prints a line on the terminal and into the transcript, as the run's end does.
void notice(const std::string& text) {
    const bool on_terminal = output_target == TO_TERMINAL || output_target == TO_BOTH;
    const bool on_log = output_target == TO_LOG || output_target == TO_BOTH;
    // A new line starts only on a destination being written whose current line is not empty, so
    // the message always begins at column 0.
    if ((on_terminal && terminal_column > 0) || (on_log && log_column > 0)) put_newline();
    put_text(text.c_str());
    put_newline();
}

std::string job_text() {
    std::string s;
    // A pool string runs from its own start up to the start of the next string.
    for (uint32_t k = string_starts[job_stem]; k < string_starts[job_stem + 1]; ++k)
        s.push_back(static_cast<char>(pool_chars[k]));
    return s;
}

// The host path of an output name (the output directory unless it has one of its own).
std::string output_path(const std::string& name) {
    // The name is resolved as an output file and then turned into a path on the host.
    return dos::host_path(resolve_file_name(SEARCH_OUTPUT, name));
}

// --- plists ---

pugi::xml_node start_plist(pugi::xml_document& doc) {
    // Declaration, doctype and plist root come in that order. The root is returned so the caller
    // can add its dict or array.
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    doc.append_child(pugi::node_doctype).set_value(PLIST_DOCTYPE);
    pugi::xml_node plist = doc.append_child("plist");
    plist.append_attribute("version") = "1.0";
    return plist;
}

void plist_entry(pugi::xml_node dict, const std::string& key, const char* type,
                 const std::string& value) {
    // A plist dict pairs each key with the element that follows it, so the two children must be
    // appended together and in this order.
    dict.append_child("key").text().set(key.c_str());
    dict.append_child(type).text().set(value.c_str());
}

// --- font units ---

// Pixels (Fixed16) to font units, in hundredths; ppp and the design size are Fixed16.
std::string units_of_pixels(Fixed16 px, Fixed16 ppp, Fixed16 design) {
    // Units are px·65536·1000 / (ppp·design). The product is taken in 128 bits before the shift so
    // it cannot overflow. For example, 5 pixels at ppp 1.0 with a 10pt design size gives
    // 327680·65536·1000 / (655360·65536) = 500.
    return hundredths_text(int64_t{px} * 65536 * UNITS_PER_EM,
                           static_cast<int64_t>(static_cast<__int128>(ppp) * design >> 16) * 65536);
}

// Points (Fixed16) to font units.
std::string units_of_points(Fixed16 pt, Fixed16 design) {
    // Points × 1000 / design size. For example, 5pt at a 10pt design size gives 500 units.
    return hundredths_text(int64_t{pt} * UNITS_PER_EM, design);
}

// Walks each ligkern-tagged glyph's steps from glyph_rem, which must still hold the plain program
// start. settle_program_offset later adds the prefix count to those starts.
void read_program() {
    kerns_found.clear();
    ligatures_found.clear();
    for (int32_t g = 0; g < 256; ++g) {
        if (glyph_tag[g] != TAG_LIGKERN) continue;
        // Tracks which right glyphs this left glyph has already met in its program.
        bool seen[256] = {};
        for (int32_t i = glyph_rem[g]; i < lk_count;) {
            const uint8_t skip = step_skip(i);
            // A skip byte above STOP_MARK marks a word that is not a step, so the walk ends there.
            if (skip > STOP_MARK) break;  // not an instruction
            const uint8_t next = step_next(i);
            if (!seen[next]) {
                // Only the first step for a glyph pair applies.
                seen[next] = true;
                const uint8_t op = step_op(i);
                if (op >= 128) {
                    // This reverses exec_ligkern_program's split. For example, op 129 with
                    // remainder 3 gives kern index 256 + 3 = 259.
                    const int32_t k = 256 * (op - 128) + step_rem(i);
                    if (k < kern_count)
                        kerns_found.push_back({static_cast<uint8_t>(g), next, kern_table[k]});
                } else {
                    ligatures_found.push_back({static_cast<uint8_t>(g), next, op, step_rem(i)});
                }
            }
            // A step whose skip equals STOP_MARK is the last one. Otherwise the walk passes over
            // skip further steps.
            if (skip >= STOP_MARK) break;
            i += skip + 1;
        }
    }
    program_read = true;
}

// Kern and ligature pairs are kept only when every glyph they name has a recorded outline.
bool glyph_recorded(uint8_t g) {
    return glyphs.count(g) != 0;
}

// --- one glyph in the UFO ---

std::string glif_document(const GlyphOutline& g, Fixed16 design) {
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node glyph = doc.append_child("glyph");
    // The same name is used as the key in contents.plist and for the file name.
    const std::string name = ufo_glyph_name(g.code);
    glyph.append_attribute("name") = name.c_str();
    glyph.append_attribute("format") = "2";
    pugi::xml_node adv = glyph.append_child("advance");
    // The advance is the width after clustering, converted from points to units.
    adv.append_attribute("width") = units_of_points(clustered_width(g.code), design).c_str();
    // Codes below 32, code 127 and codes 128–159 get no unicode element. Code 65, for example,
    // gets hex "0041".
    if (g.code >= 32 && g.code != 127 && (g.code < 128 || g.code >= 160)) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", g.code);
        glyph.append_child("unicode").append_attribute("hex") = hex;
    }
    pugi::xml_node outline = glyph.append_child("outline");
    // Without a positive resolution a pixel counts as a point.
    const Fixed16 hppp = iq_value[IQ_H_PPP] > 0 ? iq_value[IQ_H_PPP] : FIXED_ONE;
    const Fixed16 vppp = iq_value[IQ_V_PPP] > 0 ? iq_value[IQ_V_PPP] : FIXED_ONE;
    // UFO points keep y as computed, unlike svg_point. Off-curve points get a null type, so no
    // type attribute is written.
    auto add_point = [&](pugi::xml_node contour, const OutlinePoint& p, const char* type) {
        pugi::xml_node pt = contour.append_child("point");
        pt.append_attribute("x") = units_of_pixels(p.x, hppp, design).c_str();
        pt.append_attribute("y") = units_of_pixels(p.y, vppp, design).c_str();
        if (type != nullptr) pt.append_attribute("type") = type;
    };
    for (const OutlineContour& c : g.contours) {
        pugi::xml_node contour = outline.append_child("contour");
        // A closed contour lists its points from the end of its first segment on; the
        // start comes last, as the end of the last segment.
        for (const OutlineSegment& s : c.segments) {
            if (s.straight) {
                add_point(contour, s.to, "line");
            } else {
                // A curve contributes its two control points before its on-curve end.
                add_point(contour, s.c1, nullptr);
                add_point(contour, s.c2, nullptr);
                add_point(contour, s.to, "curve");
            }
        }
    }
    if (g.traced) {
        // Readers learn that this outline follows the pixels, not the designer's curves.
        pugi::xml_node lib = glyph.append_child("lib").append_child("dict");
        // The key and its true element are siblings inside the lib dict.
        lib.append_child("key").text().set("org.quillant.traced");
        lib.append_child("true");
    }
    return document_text(doc);
}

}  // namespace

// --- formats ---

bool parse_outline_formats(const std::string& text, uint8_t* formats, std::string* bad) {
    uint8_t f = 0;
    size_t i = 0;
    // Using <= makes the word after a final comma get checked too. Empty text yields one empty
    // word and a result of zero.
    while (i <= text.size()) {
        size_t j = text.find(',', i);
        if (j == std::string::npos) j = text.size();
        std::string word = text.substr(i, j - i);
        // Only ASCII capitals are folded, so "SVG" and "svg" match.
        for (char& c : word)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (word == "svg") {
            f |= EXPORT_SVG;
        } else if (word == "ufo") {
            f |= EXPORT_UFO;
        } else if (word != "none" && !word.empty()) {
            *bad = word;
            // The first unknown word is reported, and *formats is left untouched.
            return false;
        }
        i = j + 1;
    }
    *formats = f;
    return true;
}

void set_outline_formats(uint8_t formats) {
    outline_formats = formats;
    // Picture outlines are kept whenever at least one format is selected.
    keep_outlines = formats != 0;
}

// --- recording ---

void reset_glyph_outlines() {
    glyphs.clear();
    kerns_found.clear();
    ligatures_found.clear();
    program_read = false;
}

// The outline and its traced flag come from the current picture, and glyph_outline sets the flag
// through the reference.
void record_glyph_outline(uint8_t g) {
    GlyphOutline out{};
    out.code = g;
    out.extension = round_to_integer(iq_value[IQ_CHAR_EXT]);
    out.contours = glyph_outline(current_picture, out.traced);
    // The raster file moves the glyph by the offsets; so does its outline.
    const int32_t x_off = round_to_integer(iq_value[IQ_X_OFFSET]);
    const int32_t y_off = round_to_integer(iq_value[IQ_Y_OFFSET]);
    // The shift and the sum are done unsigned so they stay defined for negative offsets. For
    // example, x_off -2 gives sx -131072.
    const int32_t sx = static_cast<int32_t>(static_cast<uint32_t>(x_off) << 16);
    const int32_t sy = static_cast<int32_t>(static_cast<uint32_t>(y_off) << 16);
    auto move = [&](OutlinePoint& p) {
        p.x = static_cast<int32_t>(static_cast<uint32_t>(p.x) + static_cast<uint32_t>(sx));
        p.y = static_cast<int32_t>(static_cast<uint32_t>(p.y) + static_cast<uint32_t>(sy));
    };
    for (OutlineContour& c : out.contours) {
        move(c.start);
        for (OutlineSegment& s : c.segments) {
            move(s.c1);
            move(s.c2);
            move(s.to);
        }
    }
    out.has_ink = false;
    // Per row, w is the running total of changes across the listed columns. A move from at most 0
    // to above 0 starts black, and a move back ends it. With columns {3, 7} and changes {+1, -1},
    // the ink spans columns 3 to 6.
    for (const PixelRow& r : picture_pixel_rows(current_picture)) {
        int32_t w = 0;
        for (size_t i = 0; i < r.columns.size(); ++i) {
            const int32_t before = w;
            w += r.changes[i];
            // Black from column m on, or up to the column before m.
            const int32_t m = r.columns[i];
            int32_t col;
            if (before <= 0 && w > 0)
                col = m;
            else if (before > 0 && w <= 0)
                col = m - 1;
            else
                continue;
            col += x_off;
            const int32_t row = r.row + y_off;
            // The first black edge starts the box, and later edges only widen it. A blank picture
            // leaves has_ink false.
            if (!out.has_ink) {
                out.min_col = out.max_col = col;
                out.min_row = out.max_row = row;
                out.has_ink = true;
            }
            out.min_col = std::min(out.min_col, col);
            out.max_col = std::max(out.max_col, col);
            out.min_row = std::min(out.min_row, row);
            out.max_row = std::max(out.max_row, row);
        }
    }
    // The escapement is stored unrounded, as Fixed16.
    out.dx = iq_value[IQ_CHAR_DX];
    out.dy = iq_value[IQ_CHAR_DY];
    glyphs[g] = std::move(out);
}

std::vector<GlyphOutline> recorded_glyphs() {
    std::vector<GlyphOutline> out;
    // The copies come out in ascending code order, as the map iterates.
    for (const auto& [code, g] : glyphs) out.push_back(g);
    return out;
}

// --- texts ---

std::string fixed_text(Fixed16 v) {
    std::string s;
    int64_t x = v;
    if (x < 0) {
        s += '-';
        x = -x;
    }
    s += int_text(x >> 16);
    // The fraction: digits until the value is fixed to within half a unit of 1/65536.
    int64_t f = 10 * (x & 0xFFFF) + 5;
    // f is exactly 5 only when the fraction is zero, so 2.0 prints as "2" with no point.
    if (f != 5) {
        s += '.';
        int64_t delta = 10;
        // For 1.5, f = 327685 gives digit 5. Then f = 50 is not above delta 100, so the loop stops
        // and the result is "1.5".
        do {
            if (delta > 0x10000) f += 0x8000 - 50000;  // round the last digit
            s += static_cast<char>('0' + f / 0x10000);
            f = 10 * (f % 0x10000);
            delta *= 10;
        } while (f > delta);
    }
    return s;
}

std::string hundredths_text(int64_t numerator, int64_t denominator) {
    // A zero denominator prints "0". A negative one moves its sign to the numerator.
    if (denominator == 0) return "0";
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    const bool negative = numerator < 0;
    // Taken in 128 bits so multiplying by 100 cannot overflow.
    const __int128 n = static_cast<__int128>(negative ? -numerator : numerator) * 100;
    // Rounds half up in magnitude. For example, 1234/1000 gives (123400 + 500) / 1000 = 123, which
    // prints "1.23". A value of -1/1000 rounds to 0 and prints "0" with no minus sign.
    const int64_t h = static_cast<int64_t>((n + denominator / 2) / denominator);
    std::string s = negative && h != 0 ? "-" : "";
    s += int_text(h / 100);
    const int64_t frac = h % 100;
    if (frac != 0) {
        s += '.';
        s += static_cast<char>('0' + frac / 10);
        // A trailing zero is dropped, so 150 hundredths prints "1.5".
        if (frac % 10 != 0) s += static_cast<char>('0' + frac % 10);
    }
    return s;
}

std::string glyph_svg(const GlyphOutline& g) {
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node svg = doc.append_child("svg");
    svg.append_attribute("xmlns") = SVG_NS;
    svg.append_attribute("xmlns:ql") = QL_NS;
    svg.append_attribute("version") = "1.1";
    // The picture is the ink box, one unit per pixel; without ink, one blank pixel at the
    // reference point.
    int32_t x0 = 0, y0 = 0, w = 1, h = 1;
    // Box edges here are inclusive, so the width counts both end columns.
    if (g.has_ink) {
        x0 = g.min_col;
        y0 = g.min_row;
        w = g.max_col - g.min_col + 1;
        h = g.max_row - g.min_row + 1;
    }
    svg.append_attribute("width") = int_text(w).c_str();
    svg.append_attribute("height") = int_text(h).c_str();
    // The y range runs from -(min_row + h) to -min_row, matching the flip in svg_point. Rows 2 to
    // 5, for example, give y -6 and height 4.
    svg.append_attribute("viewBox") =
        (int_text(x0) + " " + int_text(-(y0 + h)) + " " + int_text(w) + " " + int_text(h)).c_str();
    svg.append_attribute("ql:code") = int_text(g.code).c_str();
    if (g.extension != 0) svg.append_attribute("ql:extension") = int_text(g.extension).c_str();
    // The box's right and top ends are exclusive (max + 1). Without ink the attribute is empty.
    svg.append_attribute("ql:box") = g.has_ink
                                         ? (int_text(g.min_col) + " " + int_text(g.min_row) + " " +
                                            int_text(g.max_col + 1) + " " + int_text(g.max_row + 1))
                                               .c_str()
                                         : "";
    svg.append_attribute("ql:reference") = "0 0";
    svg.append_attribute("ql:escapement") = pair_text(g.dx, g.dy).c_str();
    // Tells readers whether the contours follow the pixels or the picture's own curves.
    svg.append_attribute("ql:outline") = g.traced ? "traced" : "exact";
    if (!g.contours.empty()) {
        pugi::xml_node path = svg.append_child("path");
        path.append_attribute("fill") = "black";
        path.append_attribute("fill-rule") = "nonzero";
        path.append_attribute("d") = path_data(g.contours).c_str();
    }
    return document_text(doc);
}

std::string ufo_glyph_name(uint8_t code) {
    // A letter is its own name. The character names used elsewhere give, for example, 48 →
    // "uni0030" and 10 → "glyph010".
    if ((code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z'))
        return std::string(1, static_cast<char>(code));
    char name[16];
    // Codes that stand for characters get the name of their character (Latin-1); the
    // control codes have none.
    if ((code >= 32 && code < 127) || code >= 160)
        std::snprintf(name, sizeof name, "uni%04X", code);
    else
        std::snprintf(name, sizeof name, "glyph%03u", code);
    return name;
}

std::string ufo_file_name(const std::string& glyph_name) {
    std::string f;
    for (char c : glyph_name) {
        f += c;
        // Puts an underscore after each capital. "A" and "a" thus get "A_.glif" and "a.glif",
        // which stay distinct even where file names ignore case.
        if (c >= 'A' && c <= 'Z') f += '_';
    }
    return f + ".glif";
}

std::vector<KernPair> kern_pairs() {
    // Reads the program only if no read has happened since the last reset.
    if (!program_read) read_program();
    std::vector<KernPair> out;
    for (const KernPair& k : kerns_found)
        if (glyph_recorded(k.left) && glyph_recorded(k.right)) out.push_back(k);
    return out;
}

std::string ligature_features() {
    if (!program_read) read_program();
    std::string rules;
    for (const LigatureStep& l : ligatures_found) {
        if (!glyph_recorded(l.left) || !glyph_recorded(l.right) || !glyph_recorded(l.result))
            continue;
        const std::string a = ufo_glyph_name(l.left), b = ufo_glyph_name(l.right),
                          c = ufo_glyph_name(l.result);
        // The kinds that replace one or both glyphs; those that insert the ligature
        // between the two have no substitution of this form and are left out.
        if (l.op == 0)
            rules += "  sub " + a + " " + b + " by " + c + ";\n";
        else if (l.op == 1 || l.op == 5)
            rules += "  sub " + a + "' " + b + " by " + c + ";\n";
        else if (l.op == 2 || l.op == 6)
            rules += "  sub " + a + " " + b + "' by " + c + ";\n";
    }
    // The languagesystem line is always written. The feature block is added only when at least one
    // rule survived.
    std::string text = "languagesystem DFLT dflt;\n";
    if (!rules.empty()) text += "\nfeature liga {\n" + rules + "} liga;\n";
    return text;
}

bool write_ufo(const std::string& dir, const std::string& family, std::string* failed) {
    Fixed16 design = iq_value[IQ_DESIGN_SIZE];
    // A design size that is not positive becomes 128pt.
    if (design <= 0) design = 128 * FIXED_ONE;
    const std::string glyph_dir = dir + "/glyphs";
    for (const std::string& d : {dir, glyph_dir})
        if (!dos::make_host_directory(d)) {
            *failed = d;
            return false;
        }
    // Glyph files of an earlier run that this one does not write would linger.
    dos::remove_files_ending(glyph_dir, ".glif");
    // Every write goes through this lambda. The first path that fails is stored in *failed, and
    // the caller stops there, keeping files already written.
    auto put = [&](const std::string& path, const std::string& text) {
        if (dos::write_whole_file(path, text)) return true;
        *failed = path;
        return false;
    };

    pugi::xml_document meta;
    pugi::xml_node dict = start_plist(meta).append_child("dict");
    plist_entry(dict, "creator", "string", "org.quillant");
    plist_entry(dict, "formatVersion", "integer", "3");
    if (!put(dir + "/metainfo.plist", document_text(meta))) return false;

    // Ascender and descender from the tallest and deepest glyph.
    Fixed16 tallest = 0, deepest = 0;
    // Only recorded glyphs count. Both values start at 0, so the ascender is never negative and
    // the descender never positive.
    for (const auto& [code, g] : glyphs) {
        tallest = std::max(tallest, glyph_ht[code]);
        deepest = std::max(deepest, glyph_dp[code]);
    }
    pugi::xml_document info;
    dict = start_plist(info).append_child("dict");
    plist_entry(dict, "familyName", "string", family);
    plist_entry(dict, "styleName", "string", "Regular");
    plist_entry(dict, "unitsPerEm", "integer", int_text(UNITS_PER_EM));
    plist_entry(dict, "ascender", "real", units_of_points(tallest, design));
    plist_entry(dict, "descender", "real", units_of_points(-deepest, design));
    plist_entry(dict, "postscriptFontName", "string", family);
    plist_entry(dict, "note", "string",
                "design size " + fixed_text(design) + "pt, made by QUILLANT");
    if (!put(dir + "/fontinfo.plist", document_text(info))) return false;

    pugi::xml_document layers;
    pugi::xml_node array = start_plist(layers).append_child("array");
    pugi::xml_node layer = array.append_child("array");
    layer.append_child("string").text().set("public.default");
    layer.append_child("string").text().set("glyphs");
    if (!put(dir + "/layercontents.plist", document_text(layers))) return false;

    pugi::xml_document contents;
    dict = start_plist(contents).append_child("dict");
    pugi::xml_document lib;
    pugi::xml_node lib_dict = start_plist(lib).append_child("dict");
    lib_dict.append_child("key").text().set("public.glyphOrder");
    pugi::xml_node order = lib_dict.append_child("array");
    // Each glyph adds its contents entry and its glyph-order entry, then writes its .glif. The
    // contents and lib plists are written only after every glyph file has been written.
    for (const auto& [code, g] : glyphs) {
        const std::string name = ufo_glyph_name(code);
        plist_entry(dict, name, "string", ufo_file_name(name));
        order.append_child("string").text().set(name.c_str());
        if (!put(glyph_dir + "/" + ufo_file_name(name), glif_document(g, design))) return false;
    }
    plist_entry(lib_dict, "org.quillant.designSize", "real", fixed_text(design));
    if (!put(glyph_dir + "/contents.plist", document_text(contents))) return false;
    if (!put(dir + "/lib.plist", document_text(lib))) return false;

    pugi::xml_document kerning;
    dict = start_plist(kerning).append_child("dict");
    // Groups the kern pairs by left glyph in ascending code order. Each left name maps to a nested
    // dict of right names and their amounts in units.
    std::map<uint8_t, std::vector<KernPair>> by_left;
    for (const KernPair& k : kern_pairs()) by_left[k.left].push_back(k);
    for (const auto& [left, pairs] : by_left) {
        dict.append_child("key").text().set(ufo_glyph_name(left).c_str());
        pugi::xml_node inner = dict.append_child("dict");
        for (const KernPair& k : pairs)
            plist_entry(inner, ufo_glyph_name(k.right), "real", units_of_points(k.amount, design));
    }
    if (!put(dir + "/kerning.plist", document_text(kerning))) return false;
    // The features file comes last, and its write decides the result.
    return put(dir + "/features.fea", ligature_features());
}

void prepare_outline_export() {
    // Reads the program now while the glyph starts are still unshifted. Later kern_pairs and
    // ligature_features calls reuse this reading.
    if (outline_formats != 0) read_program();
}

void export_outlines() {
    // Without formats or recorded glyphs nothing is written and no notice is printed.
    if (outline_formats == 0 || glyphs.empty()) return;
    const std::string job = job_text();
    std::vector<std::string> written;
    if (outline_formats & EXPORT_SVG) {
        const std::string dir = output_path(job + "-svg");
        bool ok = dos::make_host_directory(dir);
        // Starts as the directory, so if the directory cannot be made, the directory is the path
        // reported.
        std::string failed = dir;
        for (const auto& [code, g] : glyphs) {
            if (!ok) break;
            // SVG files are named by decimal code, for example "65.svg". The first file that fails
            // to write ends the loop.
            const std::string file = dir + "/" + int_text(code) + ".svg";
            ok = dos::write_whole_file(file, glyph_svg(g));
            if (!ok) failed = file;
        }
        if (ok) {
            written.push_back(dir);
        } else {
            char line[4200];
            std::snprintf(line, sizeof line, T_OUTLINE_CANNOT_WRITE, "SVG", failed.c_str());
            notice(line);
        }
    }
    if (outline_formats & EXPORT_UFO) {
        std::string failed;
        const std::string dir = output_path(job + ".ufo");
        if (write_ufo(dir, job, &failed)) {
            // On failure the notice names the kind and the path given back by write_ufo.
            written.push_back(dir);
        } else {
            char line[4200];
            std::snprintf(line, sizeof line, T_OUTLINE_CANNOT_WRITE, "UFO", failed.c_str());
            notice(line);
        }
    }
    if (written.empty()) return;
    // Like the font files' own reports: where they went, how many glyphs, and how many
    // of those lost their curves and were traced from the pixels.
    size_t traced = 0;
    for (const auto& [code, g] : glyphs) traced += g.traced ? 1 : 0;
    std::string where = written[0];
    if (written.size() > 1) where += " and " + written[1];
    std::string count = std::to_string(glyphs.size()) + (glyphs.size() == 1 ? " glyph" : " glyphs");
    // For example, three glyphs of which one was traced give "3 glyphs, 1 traced from pixels".
    if (traced > 0) count += ", " + std::to_string(traced) + " traced from pixels";
    char line[8500];
    std::snprintf(line, sizeof line, T_OUTLINE_WRITTEN, where.c_str(), count.c_str());
    notice(line);
}

}  // namespace ql
