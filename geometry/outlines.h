// Outlines kept beside pictures: the exact curves that built a picture, as closed
// contours of cubic and straight segments in pixel coordinates (y up), each with the
// weight it was filled with. The weight of a point is the sum, over the contours, of
// weight times winding number, exactly as the picture's pixels sum the edges' weights.
//
// Outlines live outside the node store and never go into bases. They are kept per picture
// header. Since headers are reused and some routines reach pictures without telling us,
// every entry carries a fingerprint of the picture's pixel weights as they were when the
// outline was last brought up to date; an entry whose fingerprint no longer matches is
// not trusted. A picture that no outline can follow is exported as the outline of its
// black pixels instead ("traced").
#pragma once
#include <cstdint>
#include <vector>

#include "core/nodestore.h"
#include "core/types.h"

namespace ql {

struct OutlinePoint {
    Fixed16 x, y;
};

// A segment from the end of the previous one: a straight line to `to`, or a cubic with
// the controls c1, c2.
struct OutlineSegment {
    bool straight;
    OutlinePoint c1, c2, to;
};

struct OutlineContour {
    OutlinePoint start;
    int32_t weight;
    std::vector<OutlineSegment> segments;
};

using OutlineList = std::vector<OutlineContour>;

// How far an entry describes its picture.
constexpr uint8_t OUTLINE_EXACT = 0;  // contour weights sum to the pixel weights
constexpr uint8_t OUTLINE_SHAPE = 1;  // only the black pixels (weight > 0) are described
constexpr uint8_t OUTLINE_LOST = 2;   // nothing: the picture must be traced

// --- bookkeeping, called around every picture operation the language performs ---

// Outlines are kept only while this is set (an export was asked for): the bookkeeping
// reads the whole picture at every operation.
extern bool keep_outlines;

// Forgets every outline (start of a run, fresh tables in tests).
void reset_outlines();
// Makes h's entry trustworthy before an operation: its own if the fingerprint matches,
// else the outline of a picture with the same pixels (a copy), else a new one (exact when
// h is empty, lost otherwise). The routines below act on entries opened so, and the
// caller closes them when the pixels have changed too.
void outline_open(NodeRef h);
// Records h's pixels as they are after an operation.
void outline_close(NodeRef h);

// A cyclic path with explicit controls (consumed) filled with `weight`.
void outline_add_contour(NodeRef h, NodeRef path, int32_t weight);
// The envelope of `pen` moved along the cyclic path (consumed) filled with `weight`;
// `reversed` as the drawing commands set reverse_turns.
void outline_add_envelope(NodeRef h, NodeRef path, NodeRef pen, int32_t weight, bool reversed);
// The outline of `from` is added to the one of `into` (call before the pictures merge).
void outline_merge(NodeRef into, NodeRef from);
void outline_negate(NodeRef h);
// The picture operations of a transformation, in the order the picture undergoes them.
void outline_transpose(NodeRef h);
void outline_scale(NodeRef h, int32_t sx, int32_t sy);  // signed whole factors
void outline_shift(NodeRef h, int32_t dx, int32_t dy);
void outline_clear(NodeRef h);
// Before culling h with these arguments: the outline survives only where culling leaves
// the black pixels as the outline shows them.
void outline_cull(NodeRef h, int32_t lo, int32_t hi, int32_t w_out, int32_t w_in);
// The outline can no longer follow h.
void outline_lose(NodeRef h);

// The state of h's entry (after outline_open) and its contours.
uint8_t outline_state(NodeRef h);
const OutlineList& outline_contours(NodeRef h);

// --- building contours ---

// Builds a contour piece by piece, leaving out pieces of no length.
struct ContourBuilder {
    OutlineContour c{};
    bool started = false;
    OutlinePoint at{};

    void move_to(OutlinePoint p) {
        c.start = p;
        at = p;
        started = true;
    }
    void line_to(OutlinePoint p) {
        if (!started) {
            move_to(p);
            return;
        }
        if (p.x == at.x && p.y == at.y) return;
        c.segments.push_back({true, at, p, p});
        at = p;
    }
    // After move_to: a curve starts where the contour stands.
    void curve_to(OutlinePoint c1, OutlinePoint c2, OutlinePoint p) {
        if (c1.x == at.x && c1.y == at.y && c2.x == at.x && c2.y == at.y && p.x == at.x &&
            p.y == at.y)
            return;
        c.segments.push_back({false, c1, c2, p});
        at = p;
    }
    void close() {
        if (started && (at.x != c.start.x || at.y != c.start.y)) line_to(c.start);
    }
};

// --- reading pictures ---

// One row's weight changes, by column, and the fingerprint of a whole picture.
struct PixelRow {
    int32_t row;
    std::vector<int32_t> columns;  // ascending
    std::vector<int32_t> changes;  // the weight change at each column (never 0)
};
std::vector<PixelRow> picture_pixel_rows(NodeRef h);
uint64_t picture_fingerprint(NodeRef h);
uint64_t fingerprint_of(const std::vector<PixelRow>& rows);

// The outline of the black pixels (weight > 0) of h: counterclockwise contours around
// black, clockwise around holes, straight segments on pixel boundaries, weight 1.
OutlineList trace_black_pixels(NodeRef h);

// The glyph outline of h for export, for the nonzero rule: its own when it can be
// trusted and shows the black pixels, else the traced one (and traced is set).
// Degenerate contours are left out, and weights become orientation: a contour of weight
// w appears |w| times, reversed when w < 0, each with weight 1.
OutlineList glyph_outline(NodeRef h, bool& traced);

// The contour with its direction reversed.
OutlineContour reversed_contour(const OutlineContour& c);
// True when the contour encloses no area (all its points on one line).
bool degenerate_contour(const OutlineContour& c);

}  // namespace ql
