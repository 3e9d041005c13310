// Pictures read as pixels, their black pixels traced into an exact outline, and the
// small geometry of contours (reversal, degeneracy) that the bookkeeping and the
// export share.
#include <map>
#include <utility>

#include "core/arith.h"
#include "geometry/outlines.h"
#include "geometry/pictures.h"

namespace ql {

namespace {

// Folds the eight bytes of v into hash, lowest byte first, xoring each one in and then
// multiplying; a negative v folds as its two's-complement bit pattern through the cast, so -1 and
// 1 give different results.
uint64_t mix_hash(uint64_t hash, int64_t v) {
    uint64_t u = static_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i) {
        hash ^= (u >> (8 * i)) & 0xFF;
        hash *= 1099511628211ull;
    }
    return hash;
}

}  // namespace

// Rows are visited from first_row upward until the walk comes back to the header h, with n
// counting rows from row_lo(h) - COORD_BIAS. Both edge lists of a row are summed into one map
// keyed by column less col_shift, so edges on the same column in either list merge and come out in
// ascending column order.
std::vector<PixelRow> picture_pixel_rows(NodeRef h) {
    std::vector<PixelRow> rows;
    const int32_t shift = col_shift(h);
    int32_t n = row_lo(h) - COORD_BIAS;
    std::map<int32_t, int32_t> sum;
    for (NodeRef r = first_row(h); r != h; r = row_up(r), ++n) {
        // The map is reused for every row; clearing it keeps one row's columns from leaking into
        // the next.
        sum.clear();
        for (NodeRef p = sorted_edges(r); p != SENTINEL_REF; p = edge_next(p))
            sum[code_column(edge_code(p)) - shift] += code_weight(edge_code(p));
        // The list of new edges ends at the first link not greater than ROW_UNCHANGED, unlike the
        // sorted list, which ends at SENTINEL_REF.
        for (NodeRef p = new_edges(r); p > ROW_UNCHANGED; p = edge_next(p))
            sum[code_column(edge_code(p)) - shift] += code_weight(edge_code(p));
        PixelRow row{n, {}, {}};
        for (const auto& [m, d] : sum) {
            // Cancelling edges, say +1 and -1 on column 5, leave nothing, so the never-0 rule of
            // PixelRow holds and the fingerprint does not depend on how the edges are split.
            if (d == 0) continue;
            row.columns.push_back(m);
            row.changes.push_back(d);
        }
        // Rows without any change are left out, so a picture with no weights at all yields an
        // empty vector; outline_open reads that as the empty picture.
        if (!row.columns.empty()) rows.push_back(std::move(row));
    }
    return rows;
}

uint64_t picture_fingerprint(NodeRef h) {
    return fingerprint_of(picture_pixel_rows(h));
}

// Mixes each row number and then each (column, change) pair, in order, into a fixed starting
// value; an empty list returns that starting value. Since row numbers go in, the same pixels one
// row higher give a different fingerprint.
uint64_t fingerprint_of(const std::vector<PixelRow>& rows) {
    uint64_t hash = 14695981039346656037ull;
    for (const PixelRow& r : rows) {
        hash = mix_hash(hash, r.row);
        for (size_t i = 0; i < r.columns.size(); ++i) {
            hash = mix_hash(hash, r.columns[i]);
            hash = mix_hash(hash, r.changes[i]);
        }
    }
    return hash;
}

OutlineList trace_black_pixels(NodeRef h) {
    // The black pixels' unit edges, directed with black on their left.
    struct Edge {
        int32_t x0, y0, x1, y1;
        bool used;
    };
    std::vector<Edge> edges;
    std::map<int32_t, std::vector<std::pair<int32_t, int32_t>>> black;  // row: runs [a, b)
    for (const PixelRow& r : picture_pixel_rows(h)) {
        // w is the running weight left of column r.columns[i]; it starts at 0 at the far left of
        // every row.
        int32_t w = 0;
        auto& runs = black[r.row];
        for (size_t i = 0; i < r.columns.size(); ++i) {
            const int32_t before = w;
            w += r.changes[i];
            // A run opens where the weight becomes positive and closes where it falls back to 0 or
            // below: changes +2 at 3, -1 at 5 and -1 at 7 give weights 2, 1, 0 and so the single
            // run [3, 7).
            if (before <= 0 && w > 0) runs.push_back({r.columns[i], 0});
            if (before > 0 && w <= 0) runs.back().second = r.columns[i];
        }
    }
    // A row with no entry in black holds no black pixel.
    auto is_black = [&](int32_t m, int32_t n) {
        auto it = black.find(n);
        if (it == black.end()) return false;
        for (const auto& [a, b] : it->second)
            if (a <= m && m < b) return true;
        return false;
    };
    // Edges indexed by their start corner; where two black pixels meet only at a corner, that
    // corner starts two edges.
    std::multimap<std::pair<int32_t, int32_t>, size_t> from;
    for (const auto& [n, runs] : black)
        for (const auto& [a, b] : runs)
            for (int32_t m = a; m < b; ++m) {
                auto add = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
                    from.insert({{x0, y0}, edges.size()});
                    edges.push_back({x0, y0, x1, y1, false});
                };
                // The four sides in turn: bottom (towards +x), right (towards +y), top (towards
                // -x), left (towards -y), each only where the neighbour across it is white, so
                // sides shared by two black pixels never appear.
                if (!is_black(m, n - 1)) add(m, n, m + 1, n);
                if (!is_black(m + 1, n)) add(m + 1, n, m + 1, n + 1);
                if (!is_black(m, n + 1)) add(m + 1, n + 1, m, n + 1);
                if (!is_black(m - 1, n)) add(m, n + 1, m, n);
            }
    OutlineList out;
    // Every edge not yet used starts a new contour, followed edge by edge until one ends where
    // edge s began.
    for (size_t s = 0; s < edges.size(); ++s) {
        if (edges[s].used) continue;
        std::vector<std::pair<int32_t, int32_t>> corners;
        size_t k = s;
        for (;;) {
            Edge& e = edges[k];
            e.used = true;
            corners.push_back({e.x0, e.y0});
            if (e.x1 == edges[s].x0 && e.y1 == edges[s].y0) break;
            // Where two black pixels touch only at a corner, turn left: each keeps its
            // own contour.
            size_t next = edges.size();
            auto range = from.equal_range({e.x1, e.y1});
            for (auto it = range.first; it != range.second; ++it) {
                const Edge& f = edges[it->second];
                if (f.used) continue;
                // turn is the cross product of e's direction and f's: for e towards +x, f towards
                // +y gives 1 (a left turn) and f towards -y gives -1. The first candidate is
                // taken, and a later one replaces it only when it turns left.
                const int64_t turn =
                    int64_t{e.x1 - e.x0} * (f.y1 - f.y0) - int64_t{e.y1 - e.y0} * (f.x1 - f.x0);
                if (next == edges.size() || turn > 0) next = it->second;
            }
            if (next == edges.size()) break;  // cannot happen: every corner is balanced
            k = next;
        }
        // Only the corners where the direction changes remain.
        ContourBuilder b;
        const size_t c = corners.size();
        for (size_t i = 0; i < c; ++i) {
            // The indices wrap around, so the first and last corners are judged against each
            // other; adding c before subtracting 1 avoids unsigned underflow at i = 0.
            const auto& prev = corners[(i + c - 1) % c];
            const auto& here = corners[i];
            const auto& next = corners[(i + 1) % c];
            // A zero cross product means the incoming and outgoing edges are collinear: along a
            // side (0,0), (1,0), (2,0) the middle corner is dropped.
            const int64_t cross = int64_t{here.first - prev.first} * (next.second - here.second) -
                                  int64_t{here.second - prev.second} * (next.first - here.first);
            if (cross == 0) continue;
            // Pixel corners become Fixed16 through FIXED_ONE; the first line_to on a fresh builder
            // acts as move_to, so the first kept corner becomes the start.
            OutlinePoint p{here.first * FIXED_ONE, here.second * FIXED_ONE};
            b.line_to(p);
        }
        b.close();
        b.c.weight = 1;
        // Contours that enclose no area are dropped.
        if (!degenerate_contour(b.c)) out.push_back(std::move(b.c));
    }
    return out;
}

// The first pass records where each segment starts; the last end point becomes the new start, and
// the segments are then emitted last to first, each ending where the original began, with cubic
// controls swapped. Start A with segments to B and C becomes start C with segments to B and A. The
// weight is kept as it was.
OutlineContour reversed_contour(const OutlineContour& c) {
    OutlineContour r{c.start, c.weight, {}};
    OutlinePoint at = c.start;
    std::vector<OutlinePoint> starts;
    for (const OutlineSegment& s : c.segments) {
        starts.push_back(at);
        at = s.to;
    }
    r.start = at;
    for (size_t i = c.segments.size(); i-- > 0;) {
        const OutlineSegment& s = c.segments[i];
        // Only `to` matters for a straight segment, so its controls are filled with the same
        // point.
        if (s.straight)
            r.segments.push_back({true, starts[i], starts[i], starts[i]});
        else
            r.segments.push_back({false, s.c2, s.c1, starts[i]});
    }
    return r;
}

bool degenerate_contour(const OutlineContour& c) {
    if (c.segments.empty()) return true;
    // All points on one line: find a second point, then any point off the line.
    const OutlinePoint a = c.start;
    std::vector<OutlinePoint> pts;
    for (const OutlineSegment& s : c.segments) {
        if (!s.straight) {
            pts.push_back(s.c1);
            pts.push_back(s.c2);
        }
        pts.push_back(s.to);
    }
    const OutlinePoint* b = nullptr;
    for (const OutlinePoint& p : pts)
        if (p.x != a.x || p.y != a.y) {
            b = &p;
            break;
        }
    // Every point equals the start.
    if (b == nullptr) return true;
    for (const OutlinePoint& p : pts) {
        // The 64-bit products keep differences of Fixed16 coordinates from overflowing.
        const int64_t cross = (int64_t{b->x} - a.x) * (int64_t{p.y} - a.y) -
                              (int64_t{b->y} - a.y) * (int64_t{p.x} - a.x);
        if (cross != 0) return false;
    }
    return true;
}

}  // namespace ql
