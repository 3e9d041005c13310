// Compares the exported outlines with the raster font, pixel by pixel:
//
//   ql_outline_check FONT.qrf FONT.ttf SVG_DIR
//
// FONT.ttf is the UFO compiled by a font compiler; FreeType renders each of its glyphs,
// unhinted, at the pixel size of the raster font (design size times pixels per point).
// SVG_DIR holds CODE.svg and CODE.png (the SVG rendered one unit per pixel). Every pixel
// of the raster glyph must agree with both renderings, except pixels whose centre lies
// within a hair of the outline, where rounding to font units, the compiler's quadratic
// curves and anti-aliasing may decide either way. Prints one line per glyph and a
// summary; exit code 0 when everything agrees, 1 when something does not, 2 when a file
// cannot be read.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <png.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <pugixml.hpp>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "output/fontread.h"

namespace {

constexpr double HAIR = 1.0 / 16;  // pixels

struct Pt {
    double x, y;
};
using Polyline = std::vector<Pt>;  // closed: last point equals the first

// Distance from p to the nearest of the polylines.
double distance_to(const std::vector<Polyline>& lines, Pt p) {
    double best = 1e9;
    for (const Polyline& l : lines)
        for (size_t i = 0; i + 1 < l.size(); ++i) {
            const Pt a = l[i], b = l[i + 1];
            const double dx = b.x - a.x, dy = b.y - a.y, len = dx * dx + dy * dy;
            double t = len == 0 ? 0 : ((p.x - a.x) * dx + (p.y - a.y) * dy) / len;
            t = t < 0 ? 0 : (t > 1 ? 1 : t);
            best = std::min(best, std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y));
        }
    return best;
}

void add_cubic(Polyline& l, Pt p0, Pt p1, Pt p2, Pt p3) {
    for (int k = 1; k <= 32; ++k) {
        const double t = k / 32.0, u = 1 - t;
        l.push_back(
            {u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
             u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y});
    }
}

// --- the FreeType outline as polylines ---

struct Decomposer {
    std::vector<Polyline> lines;
    Pt at{};
};

Pt ft_point(const FT_Vector* v) {
    return {v->x / 64.0, v->y / 64.0};
}

int ft_move(const FT_Vector* to, void* user) {
    auto* d = static_cast<Decomposer*>(user);
    d->at = ft_point(to);
    d->lines.push_back({d->at});
    return 0;
}
int ft_line(const FT_Vector* to, void* user) {
    auto* d = static_cast<Decomposer*>(user);
    d->at = ft_point(to);
    d->lines.back().push_back(d->at);
    return 0;
}
int ft_conic(const FT_Vector* c, const FT_Vector* to, void* user) {
    auto* d = static_cast<Decomposer*>(user);
    const Pt p0 = d->at, q = ft_point(c), p3 = ft_point(to);
    add_cubic(d->lines.back(), p0, {p0.x + 2 * (q.x - p0.x) / 3, p0.y + 2 * (q.y - p0.y) / 3},
              {p3.x + 2 * (q.x - p3.x) / 3, p3.y + 2 * (q.y - p3.y) / 3}, p3);
    d->at = p3;
    return 0;
}
int ft_cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* d = static_cast<Decomposer*>(user);
    const Pt p3 = ft_point(to);
    add_cubic(d->lines.back(), d->at, ft_point(c1), ft_point(c2), p3);
    d->at = p3;
    return 0;
}

// --- the SVG path (as the exporter writes it: M, L, C and Z with y down) ---

bool svg_lines(const std::string& d, std::vector<Polyline>& lines) {
    // Words are separated by blanks; a command letter stands before its first number.
    std::vector<char> commands;
    std::vector<std::vector<double>> numbers;
    std::istringstream in(d);
    std::string word;
    while (in >> word) {
        size_t i = 0;
        if (std::isalpha(static_cast<unsigned char>(word[0]))) {
            commands.push_back(word[0]);
            numbers.emplace_back();
            i = 1;
        }
        if (i < word.size()) {
            if (numbers.empty()) return false;
            numbers.back().push_back(std::atof(word.c_str() + i));
        }
    }
    Pt at{}, start{};
    for (size_t k = 0; k < commands.size(); ++k) {
        const std::vector<double>& v = numbers[k];
        auto point = [&](size_t j) { return Pt{v[2 * j], -v[2 * j + 1]}; };
        switch (commands[k]) {
            case 'M':
                if (v.size() != 2) return false;
                at = start = point(0);
                lines.push_back({at});
                break;
            case 'L':
                if (v.size() != 2 || lines.empty()) return false;
                at = point(0);
                lines.back().push_back(at);
                break;
            case 'C':
                if (v.size() != 6 || lines.empty()) return false;
                add_cubic(lines.back(), at, point(0), point(1), point(2));
                at = point(2);
                break;
            case 'Z':
                if (!v.empty() || lines.empty()) return false;
                lines.back().push_back(start);
                at = start;
                break;
            default:
                return false;
        }
    }
    return true;
}

// --- comparing ---

struct Tally {
    int compared = 0, near = 0, wrong = 0;
};

// black(col, row) of the raster glyph against shown(col, row) of a rendering, over the
// union of both boxes and a margin.
template <typename Shown>
Tally compare(const std::set<std::pair<int, int>>& black, int lo_m, int hi_m, int lo_n, int hi_n,
              Shown shown, const std::vector<Polyline>& outline, const char* what, int code) {
    Tally t;
    for (int n = lo_n - 2; n <= hi_n + 2; ++n)
        for (int m = lo_m - 2; m <= hi_m + 2; ++m) {
            const bool want = black.count({m, n}) != 0;
            const bool got = shown(m, n);
            if (distance_to(outline, {m + 0.5, n + 0.5}) < HAIR) {
                ++t.near;
                continue;
            }
            ++t.compared;
            if (want != got) {
                ++t.wrong;
                if (t.wrong <= 5)
                    std::printf("  glyph %d, %s: pixel (%d,%d) is %s there, %s in the raster\n",
                                code, what, m, n, got ? "black" : "white",
                                want ? "black" : "white");
            }
        }
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: ql_outline_check FONT.qrf FONT.ttf SVG_DIR\n");
        return 2;
    }
    std::vector<uint8_t> bytes;
    std::string fault;
    ql::RasterFont raster;
    if (!ql::load_font_bytes(argv[1], bytes, fault) ||
        !ql::read_raster_font(bytes, raster, fault)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], fault.c_str());
        return 2;
    }
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, argv[2], 0, &face) != 0) {
        std::fprintf(stderr, "%s: FreeType cannot open it\n", argv[2]);
        return 2;
    }
    // The raster's pixel size: the design size (2^-20 pt) times pixels per point.
    const double design = raster.design_size / 1048576.0;
    const double ppem_x = design * raster.h_ppp / 65536.0;
    const double ppem_y = design * raster.v_ppp / 65536.0;
    FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(std::lround(ppem_x * 64)),
                     static_cast<FT_F26Dot6>(std::lround(ppem_y * 64)), 72, 72);
    std::printf("pixel size %g x %g\n", ppem_x, ppem_y);

    // The last glyph of each code is the one a reader sees.
    std::map<int, const ql::RasterGlyph*> last;
    for (const ql::RasterGlyph& g : raster.glyphs) last[g.code & 255] = &g;
    int failures = 0, glyphs = 0;
    for (const auto& [code, g] : last) {
        ++glyphs;
        std::set<std::pair<int, int>> black;
        int lo_m = g->min_m, hi_m = g->max_m, lo_n = g->min_n, hi_n = g->max_n;
        for (const ql::BlackRun& r : g->runs)
            for (int k = 0; k < r.length; ++k) black.insert({r.col + k, r.row});

        // FreeType.
        const FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(code));
        if (index == 0) {
            std::printf("glyph %d: not in the compiled font\n", code);
            ++failures;
            continue;
        }
        if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0) {
            std::printf("glyph %d: FreeType cannot render it\n", code);
            ++failures;
            continue;
        }
        Decomposer dec;
        FT_Outline_Funcs funcs{ft_move, ft_line, ft_conic, ft_cubic, 0, 0};
        // The outline is gone once rendered into a bitmap: load it again for the hair.
        FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap bm = slot->bitmap;
        const int left = slot->bitmap_left, top = slot->bitmap_top;
        std::vector<uint8_t> bits(bm.buffer, bm.buffer + static_cast<size_t>(bm.rows) * bm.pitch);
        const int rows = static_cast<int>(bm.rows), width = static_cast<int>(bm.width),
                  pitch = bm.pitch;
        FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
        FT_Outline_Decompose(&face->glyph->outline, &funcs, &dec);
        auto ft_shown = [&](int m, int n) {
            const int c = m - left, r = top - 1 - n;
            if (c < 0 || c >= width || r < 0 || r >= rows) return false;
            return (bits[static_cast<size_t>(r) * pitch + c / 8] & (0x80 >> (c % 8))) != 0;
        };
        if (width > 0) {
            lo_m = std::min(lo_m, left);
            hi_m = std::max(hi_m, left + width - 1);
            lo_n = std::min(lo_n, top - rows);
            hi_n = std::max(hi_n, top - 1);
        }
        Tally ft = compare(black, lo_m, hi_m, lo_n, hi_n, ft_shown, dec.lines, "FreeType", code);

        // The SVG and its rendering.
        const std::string base = std::string(argv[3]) + "/" + std::to_string(code);
        pugi::xml_document svg;
        Tally sv;
        bool svg_ok = svg.load_file((base + ".svg").c_str());
        pugi::xml_node root = svg.child("svg");
        std::vector<Polyline> svg_outline;
        if (svg_ok && root)
            svg_ok = svg_lines(root.child("path").attribute("d").as_string(), svg_outline);
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        std::vector<uint8_t> pixels;
        if (svg_ok && png_image_begin_read_from_file(&image, (base + ".png").c_str()) != 0) {
            image.format = PNG_FORMAT_GA;
            pixels.resize(PNG_IMAGE_SIZE(image));
            svg_ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
        } else {
            svg_ok = false;
        }
        if (!svg_ok) {
            std::printf("glyph %d: its SVG file or its rendering cannot be read\n", code);
            ++failures;
            continue;
        }
        // The picture is the glyph's ink box (or one blank pixel at the reference point).
        int box_m = 0, box_top = 0;
        std::istringstream box(root.attribute("ql:box").as_string());
        int bx0, by0, bx1, by1;
        if (box >> bx0 >> by0 >> bx1 >> by1) {
            box_m = bx0;
            box_top = by1 - 1;
        }
        const int pw = static_cast<int>(image.width), ph = static_cast<int>(image.height);
        auto svg_shown = [&](int m, int n) {
            const int i = m - box_m, j = box_top - n;
            if (i < 0 || i >= pw || j < 0 || j >= ph) return false;
            // Grey and coverage: ink where the pixel is more than half covered.
            const uint8_t grey = pixels[2 * (static_cast<size_t>(j) * pw + i)];
            const uint8_t alpha = pixels[2 * (static_cast<size_t>(j) * pw + i) + 1];
            return alpha > 127 && grey < 128;
        };
        sv = compare(black, lo_m, hi_m, lo_n, hi_n, svg_shown, svg_outline, "SVG", code);

        std::printf(
            "glyph %d: FreeType %d pixels compared, %d near the outline, %d differ; "
            "SVG %d compared, %d near, %d differ\n",
            code, ft.compared, ft.near, ft.wrong, sv.compared, sv.near, sv.wrong);
        if (ft.wrong > 0 || sv.wrong > 0) ++failures;
    }
    std::printf("%d glyphs, %d with differences\n", glyphs, failures);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return failures == 0 && glyphs > 0 ? 0 : 1;
}
