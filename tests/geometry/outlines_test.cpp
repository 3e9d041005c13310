// Outlines kept beside pictures: after every picture operation of the language the
// outline, filled by the nonzero rule with its weights, gives each pixel centre the
// weight the pixel has (or, after culling, the same black pixels), except for centres
// within a hair of the outline. Also the traced fallback, degenerate contours and the
// bookkeeping's own pieces.
#include "geometry/outlines.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/errors.h"
#include "eval/parser.h"
#include "eval/savestack.h"
#include "eval/statements.h"
#include "eval/values.h"
#include "eval/variables.h"
#include "frontend/commands.h"
#include "frontend/expander.h"
#include "geometry/pictures.h"
#include "output/outline_export.h"
#include "tests/support/fixture.h"
#include "tests/support/source_input.h"

namespace ql::test {
namespace {

// Pixel centres closer than this to the outline are not compared.
constexpr double HAIR = 0.02;  // pixels

struct Pt {
    double x, y;
};

// The contour as a fine polygon (a cubic into 64 chords).
std::vector<Pt> flatten(const OutlineContour& c) {
    std::vector<Pt> poly;
    Pt at{c.start.x / 65536.0, c.start.y / 65536.0};
    poly.push_back(at);
    for (const OutlineSegment& s : c.segments) {
        Pt to{s.to.x / 65536.0, s.to.y / 65536.0};
        if (s.straight) {
            poly.push_back(to);
        } else {
            Pt c1{s.c1.x / 65536.0, s.c1.y / 65536.0}, c2{s.c2.x / 65536.0, s.c2.y / 65536.0};
            for (int k = 1; k <= 64; ++k) {
                double t = k / 64.0, u = 1 - t;
                poly.push_back({u * u * u * at.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x +
                                    t * t * t * to.x,
                                u * u * u * at.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y +
                                    t * t * t * to.y});
            }
        }
        at = to;
    }
    return poly;
}

int winding(const std::vector<Pt>& poly, Pt p) {
    int w = 0;
    for (size_t i = 0; i + 1 < poly.size(); ++i) {
        const Pt a = poly[i], b = poly[i + 1];
        const double cross = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
        if (a.y <= p.y && b.y > p.y && cross > 0) ++w;
        if (a.y > p.y && b.y <= p.y && cross < 0) --w;
    }
    return w;
}

double distance(const std::vector<Pt>& poly, Pt p) {
    double best = 1e9;
    for (size_t i = 0; i + 1 < poly.size(); ++i) {
        const Pt a = poly[i], b = poly[i + 1];
        const double dx = b.x - a.x, dy = b.y - a.y, len = dx * dx + dy * dy;
        double t = len == 0 ? 0 : ((p.x - a.x) * dx + (p.y - a.y) * dy) / len;
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        best = std::min(best, std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y));
    }
    return best;
}

// Pixel weights of a picture by (column, row).
std::map<std::pair<int, int>, int> pixel_weights(NodeRef h, int& lo_m, int& hi_m, int& lo_n,
                                                 int& hi_n) {
    std::map<std::pair<int, int>, int> w;
    lo_m = lo_n = 1 << 20;
    hi_m = hi_n = -(1 << 20);
    for (const PixelRow& r : picture_pixel_rows(h)) {
        int sum = 0;
        for (size_t i = 0; i + 1 < r.columns.size(); ++i) {
            sum += r.changes[i];
            for (int m = r.columns[i]; m < r.columns[i + 1]; ++m) w[{m, r.row}] = sum;
        }
        lo_m = std::min(lo_m, r.columns.front());
        hi_m = std::max(hi_m, r.columns.back());
        lo_n = std::min(lo_n, r.row);
        hi_n = std::max(hi_n, r.row);
    }
    return w;
}

class OutlinesTest : public Fixture {
   protected:
    void SetUp() override {
        Fixture::SetUp();
        prepare_expansion();
        save_stack_top = NULL_REF;
        var_stop_cmd = 0;
        help_message = 0;
        init_glyph_data();
        set_outline_formats(EXPORT_SVG);
        feed_source(
            "brackets ( ); macro line = {bend 1} join {bend 1} end_macro;"
            "image V, W; V := empty_image; W := empty_image; finish");
        exec_program();
        out.clear();
    }
    void TearDown() override {
        set_outline_formats(0);
        reset_outlines();
        Fixture::TearDown();
    }

    void run(const std::string& text) {
        init_input_stack();
        feed_source(text + " finish");
        exec_program();
        EXPECT_EQ(tok_cmd, CMD_STOP_RUN) << text;
    }

    NodeRef picture(const std::string& name) {
        NodeRef p = find_variable(symbol_at(505 - 64, name), NULL_REF);
        EXPECT_NE(p, NULL_REF);
        EXPECT_EQ(value_type(p), VT_PICTURE);
        return static_cast<NodeRef>(value_field(p));
    }

    // Every pixel centre away from the outline has, under the nonzero rule with the
    // contours' weights, the pixel's weight (exact) or its blackness (shape).
    // A picture scaled by s is compared within s/2 pixels (its pixels are blown up, the
    // outline is not), an autorounded one within a pixel.
    void expect_outline_matches(const std::string& name, uint8_t state, double hair = HAIR) {
        NodeRef h = picture(name);
        outline_open(h);
        ASSERT_EQ(outline_state(h), state) << name;
        int lo_m, hi_m, lo_n, hi_n;
        auto weights = pixel_weights(h, lo_m, hi_m, lo_n, hi_n);
        std::vector<std::vector<Pt>> polys;
        std::vector<int> contour_weights;
        for (const OutlineContour& c : outline_contours(h)) {
            polys.push_back(flatten(c));
            contour_weights.push_back(c.weight);
        }
        int compared = 0;
        for (int n = lo_n - 3; n <= hi_n + 3; ++n)
            for (int m = lo_m - 3; m <= hi_m + 3; ++m) {
                Pt centre{m + 0.5, n + 0.5};
                int sum = 0;
                bool near = false;
                for (size_t i = 0; i < polys.size(); ++i) {
                    sum += contour_weights[i] * winding(polys[i], centre);
                    if (distance(polys[i], centre) < hair) near = true;
                }
                if (near) continue;
                ++compared;
                auto it = weights.find({m, n});
                const int w = it == weights.end() ? 0 : it->second;
                if (state == OUTLINE_EXACT)
                    EXPECT_EQ(sum, w) << name << " pixel " << m << "," << n;
                else
                    EXPECT_EQ(sum != 0, w > 0) << name << " pixel " << m << "," << n;
            }
        EXPECT_GT(compared, 0);
    }

    // The contours, all of weight 1, show exactly the black pixels of h.
    void expect_shows_black(const OutlineList& list, NodeRef h) {
        int lo_m, hi_m, lo_n, hi_n;
        auto weights = pixel_weights(h, lo_m, hi_m, lo_n, hi_n);
        for (int n = lo_n - 1; n <= hi_n + 1; ++n)
            for (int m = lo_m - 1; m <= hi_m + 1; ++m) {
                int sum = 0;
                for (const OutlineContour& k : list) {
                    EXPECT_EQ(k.weight, 1);
                    sum += winding(flatten(k), {m + 0.5, n + 0.5});
                }
                auto it = weights.find({m, n});
                EXPECT_EQ(sum != 0, it != weights.end() && it->second > 0) << m << "," << n;
            }
    }
};

TEST_F(OutlinesTest, FilledAndStrokedPathsMatchTheirPixels) {
    struct Case {
        const char* text;
        double hair;
    } cases[] = {
        // counterclockwise and clockwise contours, weights
        {"paint V filled (0,0) line (10,0) line (10,7) line (0,7) line closed;", HAIR},
        {"paint V filled (0,0) line (0,7) line (10,7) line (10,0) line closed;", HAIR},
        {"paint V filled (0.3,0.2) join (8.6,3.1) join (2.2,9.7) join closed weighted 2;", HAIR},
        // autorounding moves the pixels, not the outline
        {"grid_fit := 2; paint V filled (0.3,0.2) join (8.6,3.1) join (2.2,9.7) join closed;", 1.0},
        {"paint V filled (1,1) line (9,1) line (9,9) line (1,9) line closed;"
         "paint V filled (3,3) line (3,6) line (6,6) line (6,3) line closed;",
         HAIR},
        // pens of every shape along open and closed paths, both ways round
        {"paint V stroked (0.3,0.2) line (10.3,0.2) using round_nib scale_by 3;", HAIR},
        {"paint V stroked (2,1) join (6,10) join (10,1) using round_nib scale_by 2;", HAIR},
        {"paint V stroked (2,1) join (6,10) join (10,1) using round_nib xscale_by 4 "
         "yscale_by 1.5 rotate_by 30;",
         HAIR},
        {"paint V stroked (0,0) join (9,4) join (3,8) join closed using round_nib scale_by 2.5;",
         HAIR},
        {"paint V stroked (0,0) join (3,8) join (9,4) join closed using round_nib scale_by 2.5;",
         HAIR},
        {"paint V filled (0,0) join (9,4) join (3,8) join closed using round_nib scale_by 2;",
         HAIR},
        {"paint V stroked (4,4) using round_nib scale_by 5;", HAIR},
        {"grid_fit := 1; paint V stroked (1.3,1.1) join (7.7,2.2) using round_nib scale_by 3.3;",
         1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        run(std::string("grid_fit := 0; V := empty_image; ") + c.text);
        EXPECT_EQ(error_count, 0) << out;
        expect_outline_matches("V", OUTLINE_EXACT, c.hair);
    }
}

TEST_F(OutlinesTest, PictureOperationsCarryTheOutline) {
    run("paint W filled (0.3,0.2) join (8.6,3.1) join (2.2,9.7) join closed;"
        "paint W stroked (1,8) line (9,8) using round_nib scale_by 2;");
    struct Case {
        const char* text;
        uint8_t state;
        double hair;
    } cases[] = {
        {"V := W;", OUTLINE_EXACT, HAIR},
        {"V := W shift_by (3, -2.4);", OUTLINE_EXACT, HAIR},
        {"V := W xscale_by 2 yscale_by 3;", OUTLINE_EXACT, 1.5},
        {"V := W xscale_by -1;", OUTLINE_EXACT, HAIR},
        {"V := W yscale_by -2;", OUTLINE_EXACT, 1.0},
        {"V := W rotate_by 90;", OUTLINE_EXACT, HAIR},
        {"V := W rotate_by 180 shift_by (5, 5);", OUTLINE_EXACT, HAIR},
        {"V := W rotate_by -90 xscale_by 2;", OUTLINE_EXACT, 1.0},
        {"V := W + (W shift_by (4, 1));", OUTLINE_EXACT, HAIR},
        {"V := W - (W shift_by (4, 1));", OUTLINE_EXACT, HAIR},
        {"V := -W;", OUTLINE_EXACT, HAIR},
        {"V := empty_image; paint V merged W; paint V merged W shift_by (1, 0);", OUTLINE_EXACT,
         HAIR},
        // W's stroke crosses its contour (weight 2 there): wiping 0 makes that 1
        {"V := W; prune V wipe (0, 0);", OUTLINE_SHAPE, HAIR},
        {"V := W; prune V wipe (-3, 0) weighted 1;", OUTLINE_SHAPE, HAIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        run(c.text);
        EXPECT_EQ(error_count, 0) << out;
        expect_outline_matches("V", c.state, c.hair);
    }
}

TEST_F(OutlinesTest, CullingKeepsTheShapeWhenBlackStaysBlack) {
    run("V := empty_image;"
        "paint V filled (0,0) line (10,0) line (10,7) line (0,7) line closed;"
        "paint V filled (5,3) line (14,3) line (14,12) line (5,12) line closed;"
        "prune V retain (1, 3);");
    expect_outline_matches("V", OUTLINE_SHAPE);
    // A shifted copy keeps the shape; adding to it cannot be followed.
    run("W := V shift_by (2, 2);");
    expect_outline_matches("W", OUTLINE_SHAPE);
    run("W := W + V;");
    outline_open(picture("W"));
    EXPECT_EQ(outline_state(picture("W")), OUTLINE_LOST);
    // Keeping only the overlap changes which pixels are black.
    run("V := empty_image;"
        "paint V filled (0,0) line (10,0) line (10,7) line (0,7) line closed;"
        "paint V filled (5,3) line (14,3) line (14,12) line (5,12) line closed;"
        "prune V retain (2, 2);");
    outline_open(picture("V"));
    EXPECT_EQ(outline_state(picture("V")), OUTLINE_LOST);
}

TEST_F(OutlinesTest, GlyphOutlinesFallBackToTracing) {
    struct Case {
        const char* text;
        bool traced;
    } cases[] = {
        {"paint V filled (0,0) line (4,0) line (4,3) line (0,3) line closed;", false},
        // an erasure that leaves no negative pixels stays exact
        {"paint V filled (0,0) line (4,0) line (4,3) line (0,3) line closed;"
         "paint V filled (1,1) line (3,1) line (3,2) line (1,2) line closed weighted -1;",
         false},
        // one that reaches outside leaves negative pixels, which the raster shows white
        {"paint V filled (0,0) line (4,0) line (4,3) line (0,3) line closed;"
         "paint V filled (2,1) line (6,1) line (6,2) line (2,2) line closed weighted -1;",
         true},
        // the overlap kept alone
        {"paint V filled (0,0) line (4,0) line (4,3) line (0,3) line closed;"
         "paint V filled (2,1) line (6,1) line (6,5) line (2,5) line closed;"
         "prune V retain (2, 3);",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        run(std::string("V := empty_image;") + c.text);
        bool traced = false;
        OutlineList list = glyph_outline(picture("V"), traced);
        EXPECT_EQ(traced, c.traced);
        // Either way the contours show exactly the black pixels (these contours have
        // their corners on pixel corners).
        expect_shows_black(list, picture("V"));
    }
}

TEST_F(OutlinesTest, TracingFollowsPixelBoundaries) {
    // Two pixels touching at a corner, and a ring with a hole: each black region gets its
    // own counterclockwise contour, the hole a clockwise one, corners only where the
    // boundary turns.
    run("V := empty_image;"
        "paint V filled (0,0) line (1,0) line (1,1) line (0,1) line closed;"
        "paint V filled (1,1) line (2,1) line (2,2) line (1,2) line closed;"
        "paint V filled (4,0) line (7,0) line (7,3) line (4,3) line closed;"
        "paint V filled (5,1) line (5,2) line (6,2) line (6,1) line closed;");
    OutlineList list = trace_black_pixels(picture("V"));
    ASSERT_EQ(list.size(), 4u);
    int ccw = 0, cw = 0;
    for (const OutlineContour& c : list) {
        EXPECT_EQ(c.segments.size(), 4u);
        for (const OutlineSegment& s : c.segments) EXPECT_TRUE(s.straight);
        double area = 0;
        std::vector<Pt> p = flatten(c);
        for (size_t i = 0; i + 1 < p.size(); ++i) area += p[i].x * p[i + 1].y - p[i + 1].x * p[i].y;
        if (area > 0) ++ccw;
        if (area < 0) ++cw;
    }
    EXPECT_EQ(ccw, 3);
    EXPECT_EQ(cw, 1);
}

TEST_F(OutlinesTest, DegenerateContoursAreLeftOut) {
    // A stroke with the point pen and a filled contour of no area.
    run("V := empty_image; paint V stroked (0,0) join (5,5) using empty_nib;"
        "paint V filled (0,0) line (3,0) line (6,0) line closed;"
        "paint V filled (2,2) line (2,2) line closed;");
    NodeRef v = picture("V");
    outline_open(v);
    EXPECT_EQ(outline_state(v), OUTLINE_EXACT);
    EXPECT_TRUE(outline_contours(v).empty());
    bool traced = true;
    EXPECT_TRUE(glyph_outline(v, traced).empty());
    EXPECT_FALSE(traced);
}

TEST_F(OutlinesTest, AnEmptyPictureForgetsWhatItsHeaderHeldBefore) {
    run("V := empty_image; paint V filled (0,0) line (3,0) line (3,3) line closed;"
        "prune V retain (2, 3);");
    NodeRef v = picture("V");
    outline_open(v);
    EXPECT_EQ(outline_state(v), OUTLINE_EXACT);  // nothing was left, so nothing to follow
    run("V := empty_image; paint V filled (0,0) line (3,0) line (3,3) line closed;");
    expect_outline_matches("V", OUTLINE_EXACT);
}

TEST_F(OutlinesTest, AChangeBehindTheBookkeepingsBackIsNotTrusted) {
    run("V := empty_image; paint V filled (0,0) line (5,0) line (5,5) line (0,5) line closed;");
    NodeRef v = picture("V");
    outline_open(v);
    ASSERT_EQ(outline_state(v), OUTLINE_EXACT);
    // Pixels added without the outline's knowledge: a block beside the square.
    current_picture = v;
    current_weight = 1;
    add_line_edges(9 * 65536, 0, 9 * 65536, 3 * 65536);
    add_line_edges(7 * 65536, 3 * 65536, 7 * 65536, 0);
    bool traced = false;
    OutlineList list = glyph_outline(v, traced);
    EXPECT_TRUE(traced);
    EXPECT_EQ(list.size(), 2u);
    expect_shows_black(list, v);
}

TEST_F(OutlinesTest, ReversingAContourKeepsItsPointsInOppositeOrder) {
    OutlineContour c{{0, 0}, 2, {}};
    c.segments.push_back({true, {}, {}, {65536, 0}});
    c.segments.push_back({false, {65536, 65536}, {32768, 65536}, {0, 65536}});
    c.segments.push_back({true, {}, {}, {0, 0}});
    OutlineContour r = reversed_contour(c);
    EXPECT_EQ(r.weight, 2);
    EXPECT_EQ(r.start.x, 0);
    EXPECT_EQ(r.start.y, 0);
    ASSERT_EQ(r.segments.size(), 3u);
    EXPECT_TRUE(r.segments[0].straight);
    EXPECT_EQ(r.segments[0].to.y, 65536);
    EXPECT_FALSE(r.segments[1].straight);
    EXPECT_EQ(r.segments[1].c1.x, 32768);
    EXPECT_EQ(r.segments[1].c2.x, 65536);
    EXPECT_EQ(r.segments[1].to.x, 65536);
    EXPECT_EQ(r.segments[1].to.y, 0);
    EXPECT_EQ(r.segments[2].to.x, 0);
    EXPECT_FALSE(degenerate_contour(c));
    OutlineContour flat{{0, 0}, 1, {{true, {}, {}, {65536, 65536}}, {true, {}, {}, {0, 0}}}};
    EXPECT_TRUE(degenerate_contour(flat));
}

TEST_F(OutlinesTest, NothingIsKeptWhenNoExportIsAsked) {
    set_outline_formats(0);
    reset_outlines();
    run("V := empty_image; paint V filled (0,0) line (5,0) line (5,5) line (0,5) line closed;");
    EXPECT_EQ(outline_state(picture("V")), OUTLINE_LOST);
}

}  // namespace
}  // namespace ql::test
