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

// One picture's outline, found by its header.
struct OutlineEntry {
    NodeRef header;
    // The pixel fingerprint when the entry was last opened or closed; outline_open keeps the entry
    // only while it matches.
    uint64_t fingerprint;
    // One of OUTLINE_EXACT, OUTLINE_SHAPE or OUTLINE_LOST.
    uint8_t state;
    uint32_t stamp;  // the last time it was brought up to date
    OutlineList contours;
};

// Copies of pictures leave old entries behind under headers that may be gone: the
// least recently used ones are forgotten beyond this many.
constexpr size_t ENTRY_LIMIT = 128;

// Searched linearly by header and never longer than ENTRY_LIMIT; pointers and references into it
// go stale when entry_for appends or erases.
std::vector<OutlineEntry> entries;
// Raised by every open and close; a larger stamp is more recent.
uint32_t clock_now = 0;
// What outline_contours returns for a header without an entry, so the reference it hands out
// refers to a live list.
const OutlineList no_contours;

// Coordinates beyond this magnitude (2^30) are not followed: scaling them could overflow.
constexpr int64_t COORD_LIMIT = int64_t{1} << 30;

OutlineEntry* find_entry(NodeRef h) {
    for (OutlineEntry& e : entries)
        if (e.header == h) return &e;
    return nullptr;
}

// Makes a lost entry with stamp 0 when none exists. At the limit the entry with the smallest stamp
// is erased first (the first one when stamps tie), so entries made but never opened or closed go
// before any stamped one.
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

// --- building contours ---

void add_contour(OutlineEntry& e, OutlineContour&& c) {
    // A contour enclosing no area changes no pixel weight.
    if (degenerate_contour(c)) return;
    e.contours.push_back(std::move(c));
}

OutlinePoint unskewed(int32_t x, int32_t y, uint8_t code) {
    // unskew_point leaves its result in skew_x and skew_y, read at once before another call
    // overwrites them.
    unskew_point(x, y, code);
    return {skew_x, skew_y};
}

// The envelope's walk through one run, as fill_pen_envelope walks it, with the pen's
// edges and the moved cubics entered into the contour instead of the rows.
struct EnvelopeWalk {
    ContourBuilder& b;
    // code picks the octant for unskewing; k is the index of the pen offset the walk stands on,
    // and w is that offset's node.
    uint8_t code;
    int32_t k;
    NodeRef w;

    // line false starts the contour; line true adds a straight piece to the point.
    void point_at(NodeRef r, NodeRef off, bool line) {
        OutlinePoint p = unskewed(knot_x(r) + offset_x(off), knot_y(r) + offset_y(off), code);
        if (line)
            b.line_to(p);
        else
            b.move_to(p);
    }
    // At each knot, out_kind(r) is the offset index the walk must stand on there; the walk steps
    // one offset at a time toward it, adding a corner per step, which traces the pen's straight
    // edges. Then the cubic from r to the next knot, moved by the current offset, is added. It
    // stops after the offset steps at q.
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

// Fields 1 to 6 of every knot of the cyclic path must lie within plus or minus limit; the first
// one outside returns false.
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

// Computed in 64 bits: swap, then whole-factor scaling, then the shift turned into Fixed16. x = 3
// FIXED_ONE with sx = 2 and dx = 1 becomes 7 FIXED_ONE. A result past COORD_LIMIT sets overflow
// and leaves p as it was.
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
    // A lost entry is left as it is; entry_for makes a lost one for an unknown header.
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
        // Every point is still visited after an overflow; the entry is then lost as a whole rather
        // than left partly moved.
        if (overflow) {
            e.state = OUTLINE_LOST;
            e.contours.clear();
        }
    }
}

// The weights that occur in h's pixels (0 included when some pixel is blank).
std::vector<int32_t> weights_present(NodeRef h) {
    // The list starts with 0 and gains each running weight across each row the first time it is
    // seen, in no sorted order.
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

// The own entry is kept only when its fingerprint matches and the picture is not empty; its stamp
// is not advanced then. Otherwise the new entry is built in fresh before entry_for is called,
// because entry_for may erase or append and so invalidate source, which points into entries.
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
        // Only other headers count here: a mismatched own entry was not kept above.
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
    // source is not used past this point, since entry_for may evict the oldest entry.
    OutlineEntry& mine = entry_for(h);
    mine = std::move(fresh);
}

// Records the pixels as they are now, so the next outline_open keeps this entry; an unknown header
// gets a lost entry carrying the new fingerprint.
void outline_close(NodeRef h) {
    OutlineEntry& e = entry_for(h);
    e.fingerprint = picture_fingerprint(h);
    e.stamp = ++clock_now;
}

// Only an exact entry takes the contour; a shape or lost entry becomes lost. The path is released
// in both cases.
void outline_add_contour(NodeRef h, NodeRef path, int32_t weight) {
    OutlineEntry& e = entry_for(h);
    if (e.state == OUTLINE_EXACT) {
        ContourBuilder b;
        // Every segment becomes a cubic from the knots' explicit controls; a piece whose controls
        // and end all sit on the current point is dropped by the builder.
        b.move_to({knot_x(path), knot_y(path)});
        NodeRef p = path;
        do {
            NodeRef q = knot_next(p);
            b.curve_to({knot_out_x(p), knot_out_y(p)}, {knot_in_x(q), knot_in_y(q)},
                       {knot_x(q), knot_y(q)});
            p = q;
        } while (p != path);
        b.c.weight = weight;
        // close adds a straight piece only when the walk did not end at the start.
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
    // A shape or lost entry, a pen whose reach leaves no margin, or a path outside the margin
    // loses the entry; this happens before any global drawing state is touched, so nothing needs
    // restoring.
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
    // Autorounding is off only while make_octant_spec runs.
    iq_value[IQ_AUTO_ROUNDING] = saved_rounding;

    ContourBuilder b;
    NodeRef p = spec;
    do {
        // Each run of the spec: its octant code picks the pen's offsets for that octant.
        const uint8_t code = run_start_code(p);
        const NodeRef head = static_cast<NodeRef>(pen + code);
        const NodeRef first = pen_octant_first(pen, code);
        const int32_t count = pen_octant_count(pen, code);
        // The parity of the octant's rank decides the direction of the walk through the offsets:
        // odd ranks climb from first, even ranks start from the offset before first.
        const bool odd = octant_rank_of[code] % 2 == 1;
        NodeRef w = run_start_transition(p) == DIAGONAL_TRANSITION ? offset_back(first) : first;
        NodeRef ww = odd ? first : offset_back(first);
        EnvelopeWalk walk{b, code, 0, w};
        // Only the first run starts the contour; later runs continue it from where the previous
        // run ended.
        if (p == spec) walk.point_at(p, w, false);
        walk.point_at(p, ww, true);
        assign_offsets(p, head);
        NodeRef q = p;
        while (out_kind(q) != 0) q = knot_next(q);
        if (odd) {
            walk.k = 0;
            walk.w = first;
            // Marking q with count + 1 makes the walk climb past the octant's last offset at the
            // run's end; the mark is set back to 0 below.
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

    // Restores the globals saved above, so the drawing that follows sees them unchanged by this
    // call.
    current_spec = saved_spec;
    turning_count = saved_turning;
    spec_limit = saved_limit;
    reverse_turns = saved_reverse;
    current_octant = saved_octant;
}

void outline_merge(NodeRef into, NodeRef from) {
    OutlineEntry& f = entry_for(from);
    // State and contours are copied before entry_for(into), which may append or erase and so
    // invalidate f.
    const uint8_t from_state = f.state;
    const OutlineList from_contours = f.contours;
    OutlineEntry& e = entry_for(into);
    // An exact empty outline adds nothing.
    if (from_state == OUTLINE_EXACT && from_contours.empty()) return;
    // An exact empty target takes over from's outline, whatever its state; two exact outlines are
    // joined, since pixel weights add; any other pair loses the entry.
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
    // Negation changes which pixels are black, and a shape entry describes only the current black
    // ones, so it is lost; a shape entry with no contours stays shape. Exact weights are negated
    // to match the negated pixels, and a lost entry has no contours to touch.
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
    // A cleared picture is described exactly by no contours.
    e.state = OUTLINE_EXACT;
    e.contours.clear();
}

void outline_cull(NodeRef h, int32_t lo, int32_t hi, int32_t w_out, int32_t w_in) {
    OutlineEntry& e = entry_for(h);
    if (e.state == OUTLINE_LOST) return;
    bool same = true, black_kept = true;
    for (int32_t w : weights_present(h)) {
        // Weights 0, 1 and 2 culled with lo 1, hi 2, w_out 0 and w_in 1 become 0, 1, 1: the same
        // pixels stay black, so an exact entry becomes shape. A weight -1 in an exact entry is
        // shown black but culls to 0, so that entry is lost.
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
        // The black pixels are unchanged but some weights are not, so the contours now describe
        // only the black pixels.
        e.state = OUTLINE_SHAPE;
    }
}

void outline_lose(NodeRef h) {
    OutlineEntry& e = entry_for(h);
    e.state = OUTLINE_LOST;
    e.contours.clear();
}

uint8_t outline_state(NodeRef h) {
    // No entry is created here; an unknown header reads as lost.
    const OutlineEntry* e = find_entry(h);
    return e == nullptr ? OUTLINE_LOST : e->state;
}

const OutlineList& outline_contours(NodeRef h) {
    // The reference stays valid only until entries next changes.
    const OutlineEntry* e = find_entry(h);
    return e == nullptr ? no_contours : e->contours;
}

// --- the outline of a glyph ---

OutlineList glyph_outline(NodeRef h, bool& traced) {
    // Opening first makes the state read below trustworthy; a lost entry is traced.
    outline_open(h);
    const OutlineEntry& e = entry_for(h);
    traced = e.state == OUTLINE_LOST;
    if (e.state == OUTLINE_EXACT) {
        // The nonzero rule shows negative weights as black; the raster does not.
        for (const PixelRow& r : picture_pixel_rows(h)) {
            int32_t w = 0;
            for (int32_t d : r.changes) {
                w += d;
                // The nonzero rule would show a negative weight black while the raster shows it
                // white, so an exact entry with any negative pixel is traced instead.
                if (w < 0) traced = true;
            }
        }
    }
    if (traced) return trace_black_pixels(h);
    OutlineList out;
    for (const OutlineContour& c : e.contours) {
        if (degenerate_contour(c)) continue;
        // Weights become repetition and direction: weight -2 gives two reversed copies and weight
        // 0 none; each copy gets weight 1.
        const int32_t times = c.weight < 0 ? -c.weight : c.weight;
        for (int32_t i = 0; i < times; ++i) {
            out.push_back(c.weight < 0 ? reversed_contour(c) : c);
            out.back().weight = 1;
        }
    }
    return out;
}

}  // namespace ql
