// Pens: making them from convex polygons and from ellipses, turning the pending pens of
// expressions into pens, reading a pen back as a path or as the vertex farthest out in a
// direction, and giving pens back.
#include "geometry/pens.h"

#include "core/alloc.h"
#include "core/arith.h"
#include "core/errors.h"
#include "eval/internals.h"
#include "eval/values.h"
#include "eval/variables.h"
#include "geometry/octants.h"
#include "geometry/paths.h"
#include "pool_ids.h"

namespace ql {

namespace {

// The largest vertex coordinate a pen may have: one Frac28 less half a pixel, so that a
// pen added to any point of a spec still fits the digitiser's range.
constexpr uint32_t PEN_LIMIT = 0x0FFF8000;
constexpr Fixed16 HALF_UNIT = FIXED_ONE / 2;

inline void set_pen_many(NodeRef p, uint16_t v) {
    node_word(p).set_lo_half(v);
}
inline void set_pen_reach(NodeRef p, Fixed16 v) {
    node_word(static_cast<NodeRef>(p + 9)).set_whole(v);
}
inline void set_octant_head(NodeRef p, uint8_t code, NodeRef first, int32_t n) {
    MemoryWord& h = node_word(static_cast<NodeRef>(p + code));
    h.set_lo_half(first);
    h.set_hi_half(static_cast<uint16_t>(n));
}
inline void set_offset_next(NodeRef w, NodeRef q) {
    node_word(w).set_lo_half(q);
}
inline void set_offset_back(NodeRef w, NodeRef q) {
    node_word(w).set_hi_half(q);
}

NodeRef new_offset(Fixed16 x, Fixed16 y) {
    NodeRef w = take_node(PEN_OFFSET_SIZE);
    node_word(static_cast<NodeRef>(w + 1)).set_whole(x);
    node_word(static_cast<NodeRef>(w + 2)).set_whole(y);
    return w;
}

// The sign of a d - b c, exactly, for differences of coordinates (which need 33 bits).
int cross_sign(int64_t a, int64_t b, int64_t c, int64_t d) {
    __int128 l = static_cast<__int128>(a) * d;
    __int128 r = static_cast<__int128>(b) * c;
    return (l > r) - (l < r);
}

// A 64-bit intermediate brought back to a word, saturating like the checked sums.
int32_t saturated(int64_t v) {
    if (v > INFINITY_VALUE) {
        arith_overflowed = true;
        return INFINITY_VALUE;
    }
    if (v < -INFINITY_VALUE) {
        arith_overflowed = true;
        return -INFINITY_VALUE;
    }
    return static_cast<int32_t>(v);
}

// The octant code of a polygon edge (dx, dy), not both zero. Directions on an octant's
// boundary belong to the octant counterclockwise before it, except that due east starts
// the first octant.
uint8_t edge_octant(int64_t dx, int64_t dy) {
    uint8_t code;
    if (dx > 0 || (dx == 0 && dy > 0)) {
        code = 1;
    } else {
        code = 1 + NEG_X;
        dx = -dx;
    }
    if (dy < 0) {
        code += NEG_Y;
        dy = -dy;
    } else if (dy == 0 && code > 1) {
        code = 1 + NEG_X + NEG_Y;
    }
    if (dx < dy) code += SWAP_XY;
    return code;
}

void report_bad_pen(bool too_large) {
    if (too_large) {
        start_error_message(S_PEN_TOO_LARGE);
        set_help({S_HELP_PEN_TOO_LARGE_1, S_HELP_PEN_TOO_LARGE_2});
    } else {
        start_error_message(S_PEN_NOT_CONVEX);
        set_help({S_HELP_PEN_NOT_CONVEX_1, S_HELP_PEN_NOT_CONVEX_2, S_HELP_PEN_NOT_CONVEX_3});
    }
    report_error();
}

// Stamps every knot of the cycle h with the octant code of the edge leaving it and
// finds the knot hh where the codes, which rise counterclockwise, start again from the
// lowest. False when the polygon has a repeated point, turns clockwise somewhere or
// goes round more than once. mc gets the largest coordinate magnitude.
bool stamp_polygon(NodeRef h, NodeRef& hh, uint32_t& mc) {
    NodeRef q = h, r = knot_next(h);
    mc = magnitude(knot_x(h));
    hh = NULL_REF;
    if (q == r) {
        hh = h;
        set_out_kind(h, 0);
        if (magnitude(knot_y(h)) > mc) mc = magnitude(knot_y(h));
        return true;
    }
    int o = 0;
    for (;;) {
        NodeRef s = knot_next(r);
        if (magnitude(knot_x(r)) > mc) mc = magnitude(knot_x(r));
        if (magnitude(knot_y(r)) > mc) mc = magnitude(knot_y(r));
        int64_t dx = int64_t{knot_x(r)} - knot_x(q);
        int64_t dy = int64_t{knot_y(r)} - knot_y(q);
        if (dx == 0 && dy == 0) return false;
        int64_t ex = int64_t{knot_x(s)} - knot_x(r);
        int64_t ey = int64_t{knot_y(s)} - knot_y(r);
        if (cross_sign(dx, dy, ex, ey) < 0) return false;
        uint8_t code = edge_octant(dx, dy);
        set_out_kind(q, code);
        int oo = octant_rank_of[code];
        if (o > oo) {
            if (hh != NULL_REF) return false;
            hh = q;
        }
        o = oo;
        if (q == h && hh != NULL_REF) return true;
        q = r;
        r = s;
    }
}

// Builds the ring of octant rank k (code c) from the knot q on: one offset for every
// vertex whose leaving edge lies in the octant, and the vertex where the next octant
// begins. Returns the knot where the next octant begins.
NodeRef build_octant(NodeRef pen, int k, NodeRef q) {
    const uint8_t c = octant_code_of[k];
    const bool odd = k % 2 == 1;
    int32_t n = 0;
    NodeRef first = NULL_REF, w = NULL_REF;
    for (;;) {
        skew_point(knot_x(q), knot_y(q), c);
        NodeRef r = new_offset(skew_x, skew_y);
        if (first == NULL_REF) {
            first = r;
        } else if (odd) {
            set_offset_next(w, r);
            set_offset_back(r, w);
        } else {
            set_offset_back(w, r);
            set_offset_next(r, w);
        }
        w = r;
        if (out_kind(q) != c) break;
        q = knot_next(q);
        ++n;
    }
    // Close the ring; in even octants it runs the other way, from the last vertex made.
    NodeRef r = first;
    if (odd) {
        set_offset_next(w, r);
        set_offset_back(r, w);
    } else {
        set_offset_back(w, r);
        set_offset_next(r, w);
        first = w;
        r = w;
    }
    // The ring starts with a horizontal edge and ends with a vertical one (in skewed
    // coordinates), of length zero where the polygon has none.
    if (offset_y(r) != offset_y(offset_next(r)) || n == 0) {
        duplicate_offset(r);
        ++n;
    }
    r = offset_back(r);
    if (offset_x(r) != offset_x(offset_back(r)))
        duplicate_offset(r);
    else
        --n;
    if (n >= MAX_PEN_OFFSETS) capacity_overflow(S_CAP_PEN_POLYGON, MAX_PEN_OFFSETS);
    set_octant_head(pen, c, first, n);
    return q;
}

// --- the ellipse ---

// Knots of the working chain of an ellipse: a vertex, and for the edge leaving it the
// outward normal's u (out_x) and the edge's class (out_y); for the edge arriving, the
// normal's v (in_x) and the edge's length in steps (in_y). Normals and vertices are in
// Fixed16, multiples of one half.
NodeRef chain_knot(Fixed16 x, Fixed16 y) {
    NodeRef k = take_node(KNOT_SIZE);
    set_knot_next(k, NULL_REF);
    set_knot_x(k, x);
    set_knot_y(k, y);
    set_in_kind(k, SIDE_CONTROLS);
    set_out_kind(k, SIDE_CONTROLS);
    return k;
}

inline int32_t edge_length(NodeRef k_end) {
    return knot_in_y(k_end);
}

// x + v e (or x - v e), for a normal component v and a number of steps e; the result
// is a vertex of the polygon and stays in range.
inline Fixed16 moved(Fixed16 x, int32_t v, int32_t e) {
    return static_cast<Fixed16>(int64_t{x} + int64_t{v} * e);
}

}  // namespace

void duplicate_offset(NodeRef w) {
    NodeRef r = new_offset(offset_x(w), offset_y(w));
    NodeRef nx = offset_next(w);
    set_offset_next(r, nx);
    set_offset_back(nx, r);
    set_offset_back(r, w);
    set_offset_next(w, r);
}

NodeRef make_point_knot(Fixed16 x, Fixed16 y) {
    return point_knot_of_kind(x, y, SIDE_CONTROLS);
}

NodeRef make_polygon_pen(NodeRef h) {
    NodeRef hh;
    uint32_t mc;
    bool good = stamp_polygon(h, hh, mc);
    bool too_large = good && mc >= PEN_LIMIT;
    NodeRef p = NULL_PEN;
    if (good && !too_large) {
        p = take_node(PEN_HEADER_SIZE);
        set_pen_reach(p, static_cast<Fixed16>(mc));
        set_pen_refs(p, 0);
        set_pen_many(p, knot_next(hh) != hh ? 1 : 0);
        NodeRef q = hh;
        for (int k = 1; k <= 8; ++k) q = build_octant(p, k, q);
    } else {
        report_bad_pen(too_large);
    }
    if (iq_value[IQ_TRACE_PENS] > 0) show_pen(p, S_PEN_TITLE_NEW, true);
    return p;
}

NodeRef pen_outline_path(NodeRef pen) {
    NodeRef head = NULL_REF, tail = NULL_REF;
    for (int k = 1; k <= 8; ++k) {
        const uint8_t c = octant_code_of[k];
        const bool odd = k % 2 == 1;
        NodeRef w = pen_octant_first(pen, c);
        if (!odd) w = offset_back(w);
        for (int32_t m = pen_octant_count(pen, c); m >= 0; --m) {
            NodeRef ww = odd ? offset_next(w) : offset_back(w);
            if (offset_x(ww) != offset_x(w) || offset_y(ww) != offset_y(w)) {
                unskew_point(offset_x(ww), offset_y(ww), c);
                NodeRef r = make_point_knot(skew_x, skew_y);
                if (head == NULL_REF)
                    head = r;
                else
                    set_knot_next(tail, r);
                tail = r;
            }
            w = ww;
        }
    }
    if (head == NULL_REF) {
        NodeRef w = pen_octant_first(pen, 1);
        return make_point_knot(offset_x(w) + offset_y(w), offset_y(w));
    }
    set_knot_next(tail, head);
    return head;
}

void pen_offset_toward(Fixed16 x0, Fixed16 y0, NodeRef pen) {
    int64_t x = x0, y = y0;
    uint8_t code;
    if (x > 0) {
        code = 1;
    } else if (x == 0) {
        if (y == 0) {
            skew_x = 0;
            skew_y = 0;
            return;
        }
        code = y < 0 ? 1 + NEG_X : 1;
    } else {
        x = -x;
        code = y == 0 ? 1 + NEG_X + NEG_Y : 1 + NEG_X;
    }
    if (y < 0) {
        code += NEG_Y;
        y = -y;
    }
    if (x >= y) {
        x -= y;
    } else {
        code += SWAP_XY;
        int64_t t = x;
        x = y - t;
        y = t;
    }
    // In odd octants the walk goes on while the direction lies counterclockwise of the
    // next edge; the even octants' rings run the other way.
    const int s = octant_rank_of[code] % 2 == 1 ? -1 : 1;
    NodeRef w = offset_next(pen_octant_first(pen, code));
    NodeRef ww = offset_next(w);
    for (int32_t n = pen_octant_count(pen, code); n > 1; --n) {
        int64_t du = int64_t{offset_x(ww)} - offset_x(w);
        int64_t dv = int64_t{offset_y(ww)} - offset_y(w);
        if (cross_sign(x, y, du, dv) != s) break;
        w = ww;
        ww = offset_next(w);
    }
    unskew_point(offset_x(w), offset_y(w), code);
}

NodeRef make_elliptic_pen(Fixed16 major, Fixed16 minor, Angle20 theta) {
    // 1. The bounding box of the ellipse in whole pixels: width gamma, height beta, and
    // the shear alpha of its top and bottom tangent points.
    int32_t alpha = 0, beta, gamma;
    Frac28 sn = 0, cs = FRAC_ONE;
    bool turned;
    bool symmetric = major == minor || theta % ANGLE_90 == 0;
    if (symmetric) {
        if ((theta / ANGLE_90) % 2 != 0) {
            beta = major;
            gamma = minor;
            sn = FRAC_ONE;
            cs = 0;
            turned = true;
        } else {
            beta = minor;
            gamma = major;
            turned = false;
        }
    } else {
        sin_cos(theta);
        sn = unit_sin;
        cs = unit_cos;
        turned = true;
        Fixed16 gp = frac_product(major, sn);
        Fixed16 delta = frac_product(minor, cs);
        beta = hypot_add(gp, delta);
        // A zero height (an ellipse far thinner than a pixel) leaves the shear at zero.
        if (beta != 0)
            alpha = frac_product(frac_product(major, frac_quotient(gp, beta)), cs) -
                    frac_product(frac_product(minor, frac_quotient(delta, beta)), sn);
        alpha = (alpha + HALF_UNIT) / FIXED_ONE;
        gamma = hypot_add(frac_product(major, cs), frac_product(minor, sn));
    }
    beta = (beta + HALF_UNIT) / FIXED_ONE;
    gamma = (gamma + HALF_UNIT) / FIXED_ONE;

    // 2. Degenerate boxes still give a polygon.
    if (beta == 0) beta = 1;
    if (gamma == 0) gamma = 1;
    if (gamma <= (alpha < 0 ? -alpha : alpha)) alpha = alpha > 0 ? gamma - 1 : 1 - gamma;

    // 3. The starting polygon: the bottom, right and top sides of the box (the right
    // half of it when the ellipse is symmetric about both axes).
    NodeRef h;
    if (symmetric) {
        h = chain_knot(0, -beta * HALF_UNIT);
        NodeRef k1 = chain_knot(gamma * HALF_UNIT, -beta * HALF_UNIT);
        NodeRef k2 = chain_knot(gamma * HALF_UNIT, 0);
        set_knot_next(h, k1);
        set_knot_next(k1, k2);
        set_knot_out_x(h, 0);
        set_knot_out_y(h, beta);
        set_knot_in_x(k1, -HALF_UNIT);
        set_knot_in_y(k1, gamma);
        set_knot_out_x(k1, HALF_UNIT);
        set_knot_out_y(k1, gamma);
        set_knot_in_x(k2, 0);
        set_knot_in_y(k2, beta);
    } else {
        h = chain_knot(-alpha * HALF_UNIT, -beta * HALF_UNIT);
        NodeRef k1 = chain_knot(gamma * HALF_UNIT, -beta * HALF_UNIT);
        NodeRef k2 = chain_knot(gamma * HALF_UNIT, beta * HALF_UNIT);
        NodeRef k3 = chain_knot(alpha * HALF_UNIT, beta * HALF_UNIT);
        set_knot_next(h, k1);
        set_knot_next(k1, k2);
        set_knot_next(k2, k3);
        set_knot_out_x(h, 0);
        set_knot_out_y(h, beta);
        set_knot_in_x(k1, -HALF_UNIT);
        set_knot_in_y(k1, gamma + alpha);
        set_knot_out_x(k1, HALF_UNIT);
        set_knot_out_y(k1, gamma);
        set_knot_in_x(k2, 0);
        set_knot_in_y(k2, 2 * beta);
        set_knot_out_x(k2, 0);
        set_knot_out_y(k2, beta);
        set_knot_in_x(k3, HALF_UNIT);
        set_knot_in_y(k3, gamma - alpha);
    }

    // 4. Cut the corners: at each vertex the line with the mediant normal of its two
    // edges is moved in to touch the ellipse, as far as the edges allow.
    const Fixed16 fill_in = iq_value[IQ_FILL_IN];
    NodeRef p = h;
    for (;;) {
        NodeRef q = knot_next(p);
        if (q == NULL_REF) break;
        if (edge_length(q) == 0) {
            set_knot_out_x(p, knot_out_x(q));
            set_knot_out_y(p, knot_out_y(q));
            set_knot_next(p, knot_next(q));
            give_node(q, KNOT_SIZE);
            continue;
        }
        NodeRef r = knot_next(q);
        if (r == NULL_REF) break;
        if (edge_length(r) == 0) {
            set_knot_next(p, r);
            give_node(q, KNOT_SIZE);
            p = r;
            continue;
        }
        const int32_t u1 = knot_out_x(p), v1 = knot_in_x(q);
        const int32_t u2 = knot_out_x(q), v2 = knot_in_x(r);
        const int32_t u = u1 + u2, v = v1 + v2;
        const int64_t c = int64_t{knot_out_y(p)} + knot_out_y(q);
        const int32_t delta = hypot_add(u, v);
        int32_t d;
        if (major == minor) {
            d = major;
        } else {
            int32_t uu = u, vv = v;
            if (turned) {
                uu = frac_product(u, cs) + frac_product(v, sn);
                vv = frac_product(v, cs) - frac_product(u, sn);
            }
            uu = frac_quotient(uu, delta);
            vv = frac_quotient(vv, delta);
            d = hypot_add(frac_product(major, uu), frac_product(minor, vv));
        }
        const int32_t au = u < 0 ? -u : u, av = v < 0 ? -v : v;
        if (fill_in != 0)
            d -= frac_product(
                fill_in,
                frac_quotient(static_cast<int32_t>(2 * int64_t{au < av ? au : av}), delta));
        d = frac_product((d + 4) >> 3, delta);
        const int32_t least = (au > av ? au : av) >> 15;
        if (d < least) d = least;
        int64_t e = c - d;
        if (e <= 0) {
            p = q;
            continue;
        }
        if (e > edge_length(r)) e = edge_length(r);
        const int32_t ee = static_cast<int32_t>(e);
        if (edge_length(q) <= ee) {
            const int32_t whole = edge_length(q);
            set_knot_out_x(p, u);
            set_knot_in_x(q, v);
            set_knot_out_y(p, static_cast<int32_t>(c - whole));
            e = whole;
        } else {
            NodeRef s = chain_knot(moved(knot_x(q), v1, ee), moved(knot_y(q), -u1, ee));
            set_knot_next(p, s);
            set_knot_next(s, q);
            set_knot_in_x(s, v1);
            set_knot_in_y(s, edge_length(q) - ee);
            set_knot_out_x(s, u);
            set_knot_in_x(q, v);
            set_knot_out_y(s, static_cast<int32_t>(c - ee));
            set_knot_in_y(q, ee);
        }
        const int32_t et = static_cast<int32_t>(e);
        set_knot_x(q, moved(knot_x(q), -v2, et));
        set_knot_y(q, moved(knot_y(q), u2, et));
        set_knot_in_y(r, edge_length(r) - et);
    }

    // 5. Complete the polygon by symmetry: first the reflection in the x axis (when the
    // ellipse is symmetric about it), then the reflection through the centre.
    NodeRef q;
    if (symmetric) {
        NodeRef after = knot_next(p);
        NodeRef copies = NULL_REF;
        for (NodeRef k = h; knot_y(k) != 0; k = knot_next(k)) {
            NodeRef c = chain_knot(knot_x(k), -knot_y(k));
            set_knot_next(c, copies);
            copies = c;
            if (k == p) break;
        }
        set_knot_next(p, copies);
        if (after != NULL_REF) give_node(after, KNOT_SIZE);
        const Fixed16 top = -knot_y(h);
        while (knot_y(p) != top) p = knot_next(p);
        q = knot_next(p);
    } else {
        q = knot_next(p);
    }
    if (q != NULL_REF && knot_out_x(h) == 0) {
        NodeRef old = h;
        h = knot_next(h);
        give_node(old, KNOT_SIZE);
        set_knot_x(q, -knot_x(h));
        p = q;
    } else if (q != NULL_REF) {
        p = q;
    } else {
        q = p;
    }
    for (NodeRef r = knot_next(h); r != q; r = knot_next(r)) {
        NodeRef c = chain_knot(-knot_x(r), -knot_y(r));
        set_knot_next(p, c);
        p = c;
    }
    set_knot_next(p, h);
    return h;
}

void make_pen_from_pending() {
    NodeRef p = static_cast<NodeRef>(acc_value);
    if (in_kind(p) == SIDE_END) {
        start_error_message(S_PEN_NOT_A_CYCLE);
        set_help({S_HELP_PEN_NOT_A_CYCLE_1, S_HELP_PEN_NOT_A_CYCLE_2});
        report_error();
        release_path(p);
        acc_type = VT_PEN;
        acc_value = NULL_PEN;
        return;
    }
    if (in_kind(p) == SIDE_FREE) {
        // The knot of a round pen records where the transformations took the points
        // (1, 0) and (0, 1) of the unit circle: the ellipse follows from that.
        const Fixed16 x0 = knot_x(p), y0 = knot_y(p);
        const int32_t a = saturated(int64_t{knot_in_x(p)} - x0);
        const int32_t b = saturated(int64_t{knot_in_y(p)} - y0);
        const int32_t c = saturated(int64_t{knot_out_x(p)} - x0);
        const int32_t d = saturated(int64_t{knot_out_y(p)} - y0);
        const int32_t amd = saturated(int64_t{a} - d), bpc = saturated(int64_t{b} + c);
        const int32_t apd = saturated(int64_t{a} + d), bmc = saturated(int64_t{b} - c);
        const int32_t big_a = hypot_add(amd, bpc);
        const int32_t big_b = hypot_add(apd, bmc);
        const Fixed16 major = saturated(int64_t{big_a} + big_b) / 2;
        const Fixed16 minor = (big_b > big_a ? big_b - big_a : big_a - big_b) / 2;
        Angle20 theta = 0;
        if (major != minor) theta = (vector_angle(apd, bmc) + vector_angle(amd, bpc)) / 2;
        give_node(p, KNOT_SIZE);
        p = make_elliptic_pen(major, minor, theta);
        if (x0 != 0 || y0 != 0) {
            NodeRef k = p;
            do {
                set_knot_x(k, checked_add(knot_x(k), x0));
                set_knot_y(k, checked_add(knot_y(k), y0));
                k = knot_next(k);
            } while (k != p);
        }
    }
    NodeRef pen = make_polygon_pen(p);
    release_path(p);
    acc_type = VT_PEN;
    acc_value = pen;
}

void release_pen(NodeRef pen) {
    if (pen == NULL_PEN) return;
    for (uint8_t c = 1; c <= 8; ++c) {
        const NodeRef first = pen_octant_first(pen, c);
        NodeRef w = first;
        do {
            NodeRef nx = offset_next(w);
            give_node(w, PEN_OFFSET_SIZE);
            w = nx;
        } while (w != first);
    }
    give_node(pen, PEN_HEADER_SIZE);
}

void drop_pen_reference(NodeRef pen) {
    if (pen == NULL_PEN) return;
    uint16_t refs = pen_refs(pen);
    if (refs == 0)
        release_pen(pen);
    else
        set_pen_refs(pen, static_cast<uint16_t>(refs - 1));
}

}  // namespace ql
