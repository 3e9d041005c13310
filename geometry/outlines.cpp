// Outlines kept beside pictures; see outlines.h for what they mean and how they are
// trusted.
#include "geometry/outlines.h"

#include <algorithm>
#include <map>
#include <utility>

#include "core/arith.h"
#include "eval/internals.h"
#include "geometry/octants.h"
#include "geometry/paths.h"
#include "geometry/pens.h"
#include "geometry/pictures.h"

namespace ql {

bool keep_outlines = false;

namespace {

struct OutlineEntry {
    NodeRef header;
    uint64_t fingerprint;
    uint8_t state;
    uint32_t stamp;  // the last time it was brought up to date
    OutlineList contours;
};

// Copies of pictures leave old entries behind under headers that may be gone: the
// least recently used ones are forgotten beyond this many.
constexpr size_t ENTRY_LIMIT = 128;

std::vector<OutlineEntry> entries;
uint32_t clock_now = 0;
const OutlineList no_contours;

// Coordinates beyond this magnitude (2^30) are not followed: scaling them could overflow.
constexpr int64_t COORD_LIMIT = int64_t{1} << 30;

OutlineEntry* find_entry(NodeRef h) {
    for (OutlineEntry& e : entries)
        if (e.header == h) return &e;
    return nullptr;
}

OutlineEntry& entry_for(NodeRef h) {
    OutlineEntry* e = find_entry(h);
    if (e != nullptr) return *e;
    if (entries.size() >= ENTRY_LIMIT) {
        auto oldest = std::min_element(
            entries.begin(), entries.end(),
            [](const OutlineEntry& a, const OutlineEntry& b) { return a.stamp < b.stamp; });
        entries.erase(oldest);
    }
    entries.push_back(OutlineEntry{h, 0, OUTLINE_LOST, 0, {}});
    return entries.back();
}

uint64_t mix_hash(uint64_t hash, int64_t v) {
    uint64_t u = static_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i) {
        hash ^= (u >> (8 * i)) & 0xFF;
        hash *= 1099511628211ull;
    }
    return hash;
}

// --- building contours ---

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

void add_contour(OutlineEntry& e, OutlineContour&& c) {
    if (degenerate_contour(c)) return;
    e.contours.push_back(std::move(c));
}

OutlinePoint unskewed(int32_t x, int32_t y, uint8_t code) {
    unskew_point(x, y, code);
    return {skew_x, skew_y};
}

// The envelope's walk through one run, as fill_pen_envelope walks it, with the pen's
// edges and the moved cubics entered into the contour instead of the rows.
struct EnvelopeWalk {
    ContourBuilder& b;
    uint8_t code;
    int32_t k;
    NodeRef w;

    void point_at(NodeRef r, NodeRef off, bool line) {
        OutlinePoint p = unskewed(knot_x(r) + offset_x(off), knot_y(r) + offset_y(off), code);
        if (line)
            b.line_to(p);
        else
            b.move_to(p);
    }
    void walk(NodeRef p, NodeRef q) {
        NodeRef r = p;
        for (;;) {
            while (out_kind(r) != k) {
                if (out_kind(r) > k) {
                    ++k;
                    w = offset_next(w);
                } else {
                    --k;
                    w = offset_back(w);
                }
                point_at(r, w, true);
            }
            if (r == q) return;
            NodeRef s = knot_next(r);
            const Fixed16 wx = offset_x(w), wy = offset_y(w);
            OutlinePoint c1 = unskewed(knot_out_x(r) + wx, knot_out_y(r) + wy, code);
            OutlinePoint c2 = unskewed(knot_in_x(s) + wx, knot_in_y(s) + wy, code);
            OutlinePoint to = unskewed(knot_x(s) + wx, knot_y(s) + wy, code);
            b.curve_to(c1, c2, to);
            r = s;
        }
    }
};

bool path_within(NodeRef path, int64_t limit) {
    NodeRef p = path;
    do {
        for (int w = 1; w <= 6; ++w) {
            int64_t v = knot_field(p, w);
            if (v > limit || v < -limit) return false;
        }
        p = knot_next(p);
    } while (p != path);
    return true;
}

void transform_point(OutlinePoint& p, bool swap, int32_t sx, int32_t sy, int32_t dx, int32_t dy,
                     bool& overflow) {
    int64_t x = p.x, y = p.y;
    if (swap) std::swap(x, y);
    x = x * sx + int64_t{dx} * FIXED_ONE;
    y = y * sy + int64_t{dy} * FIXED_ONE;
    if (x > COORD_LIMIT || x < -COORD_LIMIT || y > COORD_LIMIT || y < -COORD_LIMIT) {
        overflow = true;
        return;
    }
    p.x = static_cast<Fixed16>(x);
    p.y = static_cast<Fixed16>(y);
}

void transform_entry(NodeRef h, bool swap, int32_t sx, int32_t sy, int32_t dx, int32_t dy) {
    OutlineEntry& e = entry_for(h);
    if (e.state != OUTLINE_LOST) {
        bool overflow = false;
        // A reflection turns every contour around; the weights keep the pixels' values.
        bool flips = swap != ((sx < 0) != (sy < 0));
        for (OutlineContour& c : e.contours) {
            transform_point(c.start, swap, sx, sy, dx, dy, overflow);
            for (OutlineSegment& s : c.segments) {
                transform_point(s.c1, swap, sx, sy, dx, dy, overflow);
                transform_point(s.c2, swap, sx, sy, dx, dy, overflow);
                transform_point(s.to, swap, sx, sy, dx, dy, overflow);
            }
            if (flips) c.weight = -c.weight;
        }
        if (overflow) {
            e.state = OUTLINE_LOST;
            e.contours.clear();
        }
    }
}

// The weights that occur in h's pixels (0 included when some pixel is blank).
std::vector<int32_t> weights_present(NodeRef h) {
    std::vector<int32_t> found{0};
    for (const PixelRow& r : picture_pixel_rows(h)) {
        int32_t w = 0;
        for (int32_t d : r.changes) {
            w += d;
            if (std::find(found.begin(), found.end(), w) == found.end()) found.push_back(w);
        }
    }
    return found;
}

}  // namespace

// --- bookkeeping ---

void reset_outlines() {
    entries.clear();
    clock_now = 0;
}

void outline_open(NodeRef h) {
    const std::vector<PixelRow> rows = picture_pixel_rows(h);
    const uint64_t fp = fingerprint_of(rows);
    OutlineEntry* e = find_entry(h);
    if (e != nullptr && e->fingerprint == fp && !rows.empty()) return;
    OutlineEntry fresh{h, fp, OUTLINE_LOST, ++clock_now, {}};
    if (rows.empty()) {
        // An empty picture is described exactly by no contours, whatever came before.
        fresh.state = OUTLINE_EXACT;
    } else {
        // A copy of a picture we know has the same pixels: the most recent such entry.
        const OutlineEntry* source = nullptr;
        for (const OutlineEntry& f : entries)
            if (f.header != h && f.fingerprint == fp &&
                (source == nullptr || f.stamp > source->stamp))
                source = &f;
        if (source != nullptr) {
            fresh.state = source->state;
            fresh.contours = source->contours;
        } else {
            // A picture negated by a routine that does not tell us: the outline of its
            // negation, with every weight negated.
            std::vector<PixelRow> negated = rows;
            for (PixelRow& r : negated)
                for (int32_t& d : r.changes) d = -d;
            const uint64_t nfp = fingerprint_of(negated);
            for (const OutlineEntry& f : entries)
                if (f.fingerprint == nfp && f.state == OUTLINE_EXACT &&
                    (source == nullptr || f.stamp > source->stamp))
                    source = &f;
            if (source != nullptr) {
                fresh.state = OUTLINE_EXACT;
                fresh.contours = source->contours;
                for (OutlineContour& c : fresh.contours) c.weight = -c.weight;
            }
        }
    }
    OutlineEntry& mine = entry_for(h);
    mine = std::move(fresh);
}

void outline_close(NodeRef h) {
    OutlineEntry& e = entry_for(h);
    e.fingerprint = picture_fingerprint(h);
    e.stamp = ++clock_now;
}

void outline_add_contour(NodeRef h, NodeRef path, int32_t weight) {
    OutlineEntry& e = entry_for(h);
    if (e.state == OUTLINE_EXACT) {
        ContourBuilder b;
        b.move_to({knot_x(path), knot_y(path)});
        NodeRef p = path;
        do {
            NodeRef q = knot_next(p);
            b.curve_to({knot_out_x(p), knot_out_y(p)}, {knot_in_x(q), knot_in_y(q)},
                       {knot_x(q), knot_y(q)});
            p = q;
        } while (p != path);
        b.c.weight = weight;
        b.close();
        add_contour(e, std::move(b.c));
    } else {
        e.state = OUTLINE_LOST;
        e.contours.clear();
    }
    release_path(path);
}

void outline_add_envelope(NodeRef h, NodeRef path, NodeRef pen, int32_t weight, bool reversed) {
    OutlineEntry& e = entry_for(h);
    // The margin the spec keeps for the pen, as the drawing itself computes it.
    const int64_t limit = int64_t{0x0FFF7FFF} - pen_reach(pen);
    if (e.state != OUTLINE_EXACT || limit <= 0 || !path_within(path, limit)) {
        e.state = OUTLINE_LOST;
        e.contours.clear();
        release_path(path);
        return;
    }
    // The spec is made again, without autorounding (the outline follows the designer's
    // path) and with the drawing's own state left as the drawing left it.
    const NodeRef saved_spec = current_spec;
    const int32_t saved_turning = turning_count, saved_limit = spec_limit;
    const bool saved_reverse = reverse_turns;
    const uint8_t saved_octant = current_octant;
    const Fixed16 saved_rounding = iq_value[IQ_AUTO_ROUNDING];
    iq_value[IQ_AUTO_ROUNDING] = 0;
    reverse_turns = reversed;
    NodeRef spec = make_octant_spec(path, pen_reach(pen), 0);
    iq_value[IQ_AUTO_ROUNDING] = saved_rounding;

    ContourBuilder b;
    NodeRef p = spec;
    do {
        const uint8_t code = run_start_code(p);
        const NodeRef head = static_cast<NodeRef>(pen + code);
        const NodeRef first = pen_octant_first(pen, code);
        const int32_t count = pen_octant_count(pen, code);
        const bool odd = octant_rank_of[code] % 2 == 1;
        NodeRef w = run_start_transition(p) == DIAGONAL_TRANSITION ? offset_back(first) : first;
        NodeRef ww = odd ? first : offset_back(first);
        EnvelopeWalk walk{b, code, 0, w};
        if (p == spec) walk.point_at(p, w, false);
        walk.point_at(p, ww, true);
        assign_offsets(p, head);
        NodeRef q = p;
        while (out_kind(q) != 0) q = knot_next(q);
        if (odd) {
            walk.k = 0;
            walk.w = first;
            set_out_kind(q, static_cast<uint8_t>(count + 1));
            walk.walk(p, q);
            if (run_end_transition(q) == AXIS_TRANSITION) walk.point_at(q, first, true);
        } else {
            walk.k = count + 1;
            walk.w = offset_back(first);
            walk.walk(p, q);
            if (run_end_transition(q) == DIAGONAL_TRANSITION)
                walk.point_at(q, offset_back(first), true);
        }
        set_out_kind(q, 0);
        p = knot_next(q);
    } while (p != spec);
    release_path(spec);
    b.close();
    b.c.weight = weight;
    add_contour(e, std::move(b.c));

    current_spec = saved_spec;
    turning_count = saved_turning;
    spec_limit = saved_limit;
    reverse_turns = saved_reverse;
    current_octant = saved_octant;
}

void outline_merge(NodeRef into, NodeRef from) {
    OutlineEntry& f = entry_for(from);
    const uint8_t from_state = f.state;
    const OutlineList from_contours = f.contours;
    OutlineEntry& e = entry_for(into);
    if (from_state == OUTLINE_EXACT && from_contours.empty()) return;
    if (e.state == OUTLINE_EXACT && e.contours.empty()) {
        e.state = from_state;
        e.contours = from_contours;
    } else if (e.state == OUTLINE_EXACT && from_state == OUTLINE_EXACT) {
        e.contours.insert(e.contours.end(), from_contours.begin(), from_contours.end());
    } else {
        e.state = OUTLINE_LOST;
        e.contours.clear();
    }
}

void outline_negate(NodeRef h) {
    OutlineEntry& e = entry_for(h);
    if (e.state == OUTLINE_SHAPE && !e.contours.empty()) {
        e.state = OUTLINE_LOST;
        e.contours.clear();
    }
    for (OutlineContour& c : e.contours) c.weight = -c.weight;
}

void outline_transpose(NodeRef h) {
    transform_entry(h, true, 1, 1, 0, 0);
}

void outline_scale(NodeRef h, int32_t sx, int32_t sy) {
    transform_entry(h, false, sx, sy, 0, 0);
}

void outline_shift(NodeRef h, int32_t dx, int32_t dy) {
    transform_entry(h, false, 1, 1, dx, dy);
}

void outline_clear(NodeRef h) {
    OutlineEntry& e = entry_for(h);
    e.state = OUTLINE_EXACT;
    e.contours.clear();
}

void outline_cull(NodeRef h, int32_t lo, int32_t hi, int32_t w_out, int32_t w_in) {
    OutlineEntry& e = entry_for(h);
    if (e.state == OUTLINE_LOST) return;
    bool same = true, black_kept = true;
    for (int32_t w : weights_present(h)) {
        const int32_t after = lo <= w && w <= hi ? w_in : w_out;
        if (after != w) same = false;
        // Under the nonzero rule the outline shows black wherever the weight is not 0
        // (exact) or positive (shape): culling must leave exactly those pixels black.
        const bool shown = e.state == OUTLINE_EXACT ? w != 0 : w > 0;
        if ((after > 0) != shown) black_kept = false;
    }
    if (!black_kept) {
        e.state = OUTLINE_LOST;
        e.contours.clear();
    } else if (!same) {
        e.state = OUTLINE_SHAPE;
    }
}

void outline_lose(NodeRef h) {
    OutlineEntry& e = entry_for(h);
    e.state = OUTLINE_LOST;
    e.contours.clear();
}

uint8_t outline_state(NodeRef h) {
    const OutlineEntry* e = find_entry(h);
    return e == nullptr ? OUTLINE_LOST : e->state;
}

const OutlineList& outline_contours(NodeRef h) {
    const OutlineEntry* e = find_entry(h);
    return e == nullptr ? no_contours : e->contours;
}

// --- reading pictures ---

std::vector<PixelRow> picture_pixel_rows(NodeRef h) {
    std::vector<PixelRow> rows;
    const int32_t shift = col_shift(h);
    int32_t n = row_lo(h) - COORD_BIAS;
    std::map<int32_t, int32_t> sum;
    for (NodeRef r = first_row(h); r != h; r = row_up(r), ++n) {
        sum.clear();
        for (NodeRef p = sorted_edges(r); p != SENTINEL_REF; p = edge_next(p))
            sum[code_column(edge_code(p)) - shift] += code_weight(edge_code(p));
        for (NodeRef p = new_edges(r); p > ROW_UNCHANGED; p = edge_next(p))
            sum[code_column(edge_code(p)) - shift] += code_weight(edge_code(p));
        PixelRow row{n, {}, {}};
        for (const auto& [m, d] : sum) {
            if (d == 0) continue;
            row.columns.push_back(m);
            row.changes.push_back(d);
        }
        if (!row.columns.empty()) rows.push_back(std::move(row));
    }
    return rows;
}

uint64_t picture_fingerprint(NodeRef h) {
    return fingerprint_of(picture_pixel_rows(h));
}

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
        int32_t w = 0;
        auto& runs = black[r.row];
        for (size_t i = 0; i < r.columns.size(); ++i) {
            const int32_t before = w;
            w += r.changes[i];
            if (before <= 0 && w > 0) runs.push_back({r.columns[i], 0});
            if (before > 0 && w <= 0) runs.back().second = r.columns[i];
        }
    }
    auto is_black = [&](int32_t m, int32_t n) {
        auto it = black.find(n);
        if (it == black.end()) return false;
        for (const auto& [a, b] : it->second)
            if (a <= m && m < b) return true;
        return false;
    };
    std::multimap<std::pair<int32_t, int32_t>, size_t> from;
    for (const auto& [n, runs] : black)
        for (const auto& [a, b] : runs)
            for (int32_t m = a; m < b; ++m) {
                auto add = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
                    from.insert({{x0, y0}, edges.size()});
                    edges.push_back({x0, y0, x1, y1, false});
                };
                if (!is_black(m, n - 1)) add(m, n, m + 1, n);
                if (!is_black(m + 1, n)) add(m + 1, n, m + 1, n + 1);
                if (!is_black(m, n + 1)) add(m + 1, n + 1, m, n + 1);
                if (!is_black(m - 1, n)) add(m, n + 1, m, n);
            }
    OutlineList out;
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
            const auto& prev = corners[(i + c - 1) % c];
            const auto& here = corners[i];
            const auto& next = corners[(i + 1) % c];
            const int64_t cross = int64_t{here.first - prev.first} * (next.second - here.second) -
                                  int64_t{here.second - prev.second} * (next.first - here.first);
            if (cross == 0) continue;
            OutlinePoint p{here.first * FIXED_ONE, here.second * FIXED_ONE};
            b.line_to(p);
        }
        b.close();
        b.c.weight = 1;
        if (!degenerate_contour(b.c)) out.push_back(std::move(b.c));
    }
    return out;
}

OutlineList glyph_outline(NodeRef h, bool& traced) {
    outline_open(h);
    const OutlineEntry& e = entry_for(h);
    traced = e.state == OUTLINE_LOST;
    if (e.state == OUTLINE_EXACT) {
        // The nonzero rule shows negative weights as black; the raster does not.
        for (const PixelRow& r : picture_pixel_rows(h)) {
            int32_t w = 0;
            for (int32_t d : r.changes) {
                w += d;
                if (w < 0) traced = true;
            }
        }
    }
    if (traced) return trace_black_pixels(h);
    OutlineList out;
    for (const OutlineContour& c : e.contours) {
        if (degenerate_contour(c)) continue;
        const int32_t times = c.weight < 0 ? -c.weight : c.weight;
        for (int32_t i = 0; i < times; ++i) {
            out.push_back(c.weight < 0 ? reversed_contour(c) : c);
            out.back().weight = 1;
        }
    }
    return out;
}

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
    if (b == nullptr) return true;
    for (const OutlinePoint& p : pts) {
        const int64_t cross = (int64_t{b->x} - a.x) * (int64_t{p.y} - a.y) -
                              (int64_t{b->y} - a.y) * (int64_t{p.x} - a.x);
        if (cross != 0) return false;
    }
    return true;
}

}  // namespace ql
