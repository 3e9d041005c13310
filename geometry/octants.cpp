#include "geometry/octants.h"

#include <bit>

#include "core/alloc.h"
#include "core/arith.h"
#include "core/errors.h"
#include "eval/internals.h"
#include "geometry/autoround.h"
#include "pool_ids.h"

namespace ql {

const uint8_t octant_code_of[9] = {0, 1, 5, 6, 2, 4, 8, 7, 3};
const uint8_t octant_rank_of[9] = {0, 1, 4, 8, 5, 2, 3, 7, 6};
const int8_t corr_x[9] = {0, 0, 1, -1, 0, 0, -1, 1, 0};
const int8_t corr_y[9] = {0, 0, 0, 1, 1, 0, 1, 0, 1};
const int8_t corr_xy[9] = {0, 0, 1, 0, 1, 1, 0, 1, 0};
const int8_t corr_z[9] = {0, 0, 0, 1, 1, 1, 1, 0, 0};

NodeRef current_spec = NULL_REF;
int32_t turning_count = 0;
bool reverse_turns = false;
int32_t spec_limit = 0;
int32_t skew_x = 0, skew_y = 0;

namespace {

// Coordinates within the limit never overflow in these sums; beyond it (the turning
// number allows any coordinate) the results wrap instead of being undefined.
int32_t wrap_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t wrap_sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
int32_t wrap_neg(int32_t a) {
    return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
}

// a - (a - b) t: the point at time t between a and b.
int32_t mix(int32_t a, int32_t b, Frac28 t) {
    return wrap_sub(a, frac_product(wrap_sub(a, b), t));
}

// The code with one of its flags switched.
uint8_t toggled(uint8_t code, uint8_t flag) {
    return static_cast<uint8_t>(((code - 1) ^ flag) + 1);
}

// --- the spec while it is being cut ---
//
// The path's knots are copied out of the node store once, cut in a plain array and
// written back once, so that cutting costs no accessor calls. Every knot keeps the node
// it will be written to: the nodes of new knots are taken, and those of dropped knots
// given back, at the moment the cutting makes or drops them, so that the node store
// hands out the same nodes in the same order as when the knots are cut in place. A
// dropped knot's words are written before its node goes back, so that even the words a
// free block keeps are those of the knot it last held.

using Knot = uint32_t;  // index into cut_knots

struct CutKnot {
    int32_t field[7];  // field[w] is word w of the knot (w = 1..6); field[0] is unused
    NodeRef node;      // where the knot is written back
    Knot next;
    uint8_t out;  // out_kind
    uint8_t in;   // in_kind
};

// No more knots are live at once than the node store holds, and the only knots dropped
// (dead cubics) are dropped before the boundaries add knots of their own: twice the
// store's knots is room for any path.
constexpr uint32_t MAX_CUT_KNOTS = 2 * ((NODE_STORE_TOP + 1) / KNOT_SIZE) + 2;
CutKnot cut_knots[MAX_CUT_KNOTS];
uint32_t cut_count;
Knot cut_head;  // the knot that current_spec stands for

CutKnot& K(Knot k) {
    return cut_knots[k];
}

uint8_t run_end_code_of(Knot k) {
    return static_cast<uint8_t>(K(k).field[5]);
}
uint8_t run_start_code_of(Knot k) {
    return static_cast<uint8_t>(K(k).field[3]);
}

// A knot's seven words, reached with one call of node_word when they lie on one page
// (the words of a page are consecutive in its frame), as most knots do; nullptr when
// they cross into the next page. The pointer holds only until the next accessor call.
MemoryWord* knot_words(NodeRef p) {
    if ((p & 0xFFu) + KNOT_SIZE > PAGE_WORDS) return nullptr;
    return &node_word(p);
}

// Copies the cycle that starts at current_spec into the array.
void load_cut_knots() {
    cut_count = 0;
    NodeRef p = current_spec;
    do {
        CutKnot& k = cut_knots[cut_count];
        MemoryWord w0;
        if (const MemoryWord* words = knot_words(p)) {
            w0 = words[0];
            for (int w = 1; w < KNOT_SIZE; ++w) k.field[w] = words[w].whole();
        } else {
            w0 = node_word(p);
            for (int w = 1; w < KNOT_SIZE; ++w) k.field[w] = knot_field(p, w);
        }
        k.field[0] = 0;
        k.node = p;
        k.out = w0.subtag_byte();
        k.in = w0.tag_byte();
        k.next = cut_count + 1;
        ++cut_count;
        p = w0.lo_half();
    } while (p != current_spec);
    cut_knots[cut_count - 1].next = 0;
    cut_head = 0;
}

void store_knot(Knot k) {
    const CutKnot& c = K(k);
    NodeRef next = K(c.next).node;
    if (MemoryWord* words = knot_words(c.node)) {
        words[0].set_lo_half(next);
        words[0].set_subtag_byte(c.out);
        words[0].set_tag_byte(c.in);
        for (int w = 1; w < KNOT_SIZE; ++w) words[w].set_whole(c.field[w]);
        return;
    }
    MemoryWord& w0 = node_word(c.node);
    w0.set_lo_half(next);
    w0.set_subtag_byte(c.out);
    w0.set_tag_byte(c.in);
    for (int w = 1; w < KNOT_SIZE; ++w) set_knot_field(c.node, w, c.field[w]);
}

// Writes every knot of the cycle back; current_spec becomes the head's node.
void store_cut_knots() {
    Knot k = cut_head;
    do {
        store_knot(k);
        k = K(k).next;
    } while (k != cut_head);
    current_spec = K(cut_head).node;
}

// A new knot with a node of its own (its words are set by the caller).
Knot new_knot() {
    NodeRef n = take_node(KNOT_SIZE);
    CutKnot& k = cut_knots[cut_count];
    k.node = n;
    k.field[0] = 0;
    return cut_count++;
}

void drop_knot(Knot k) {
    store_knot(k);
    give_node(K(k).node, KNOT_SIZE);
}

// The octant a knot's own point is written in: a run end keeps its run's code in word 5.
uint8_t point_code(Knot k) {
    return K(k).out != 0 ? K(k).out : run_end_code_of(k);
}

// Where the cubic from p ends, written in p's coordinates: next(p)'s point may belong to
// another piece. While the path is being cut into quadrants the coordinates differ only
// by signs; afterwards they are the skewed ones.
int32_t target_x, target_y;

void set_run_target(Knot p, Knot q, bool skewed) {
    if (skewed) {
        unskew_point(K(q).field[1], K(q).field[2], point_code(q));
        skew_point(skew_x, skew_y, K(p).out);
        target_x = skew_x;
        target_y = skew_y;
        return;
    }
    uint8_t differ = static_cast<uint8_t>((K(p).out - 1) ^ (K(q).out - 1));
    target_x = differ & NEG_X ? wrap_neg(K(q).field[1]) : K(q).field[1];
    target_y = differ & NEG_Y ? wrap_neg(K(q).field[2]) : K(q).field[2];
}

// Doubles the derivative coefficients until the largest is at least 2^27 in magnitude,
// so that the crossing is found to full precision. They are not all zero.
void scale_up(int32_t& d1, int32_t& d2, int32_t& d3) {
    uint32_t m = magnitude(d1);
    if (magnitude(d2) > m) m = magnitude(d2);
    if (magnitude(d3) > m) m = magnitude(d3);
    // The number of doublings that bring the top bit of m to bit 27 at least; none of
    // the products reaches 2^28 in magnitude.
    int k = std::countl_zero(m) - 4;
    if (k <= 0) return;
    d1 *= int32_t{1} << k;
    d2 *= int32_t{1} << k;
    d3 *= int32_t{1} << k;
}

// The sign of the first non-zero coefficient.
bool starts_negative(int32_t d1, int32_t d2, int32_t d3) {
    if (d1 != 0) return d1 < 0;
    if (d2 != 0) return d2 < 0;
    return d3 < 0;
}

// A new knot between p and its successor q, entered as q was.
Knot knot_after(Knot p) {
    Knot q = K(p).next;
    Knot r = new_knot();
    K(p).next = r;
    K(r).next = q;
    K(r).in = K(q).in;
    return r;
}

// split_cubic_at on the array: the new knot follows p.
void cut_split(Knot p, Frac28 t, Fixed16 xq, Fixed16 yq) {
    Knot q = K(p).next;
    Knot r = knot_after(p);
    CutKnot& kp = K(p);
    CutKnot& kq = K(q);
    CutKnot& kr = K(r);
    kr.out = kp.out;
    for (int w = 0; w < 2; ++w) {
        int32_t pw = kp.field[1 + w], pout = kp.field[5 + w];
        int32_t qin = kq.field[3 + w], target = w == 0 ? xq : yq;
        int32_t v = mix(pout, qin, t);
        pout = mix(pw, pout, t);
        qin = mix(qin, target, t);
        int32_t rin = mix(pout, v, t);
        int32_t rout = mix(v, qin, t);
        kp.field[5 + w] = pout;
        kq.field[3 + w] = qin;
        kr.field[3 + w] = rin;
        kr.field[5 + w] = rout;
        kr.field[1 + w] = mix(rin, rout, t);
    }
}

// drop_cubic on the array.
void cut_drop_cubic(Knot p) {
    Knot q = K(p).next;
    CutKnot& kp = K(p);
    const CutKnot& kq = K(q);
    kp.out = kq.out;
    kp.field[1] = kq.field[1];
    kp.field[2] = kq.field[2];
    kp.field[5] = kq.field[5];
    kp.field[6] = kq.field[6];
    kp.next = kq.next;
    drop_knot(q);
}

// insert_octant_boundary on the array.
void cut_insert_boundary(Knot p, uint8_t code) {
    Knot q = K(p).next;
    Knot r = knot_after(p);
    CutKnot& kq = K(q);
    CutKnot& kr = K(r);
    kr.field[3] = kq.field[3];
    kr.field[4] = kq.field[4];
    kr.out = 0;
    kq.in = 0;
    kr.field[5] = code;
    kq.field[3] = kq.out;
    unskew_point(kq.field[1], kq.field[2], kq.out);
    skew_point(skew_x, skew_y, code);
    kr.field[1] = skew_x;
    kr.field[2] = skew_y;
}

// --- cutting into quadrants and octants ---

// The three passes that cut the path: where x turns back, where y turns back (both in
// plain coordinates, a piece's sign convention flipping at every cut), and where the
// skewed x turns back (the piece then flipping between the two halves of its quadrant).
enum class Cut { X, Y, SKEWED };

uint8_t cut_flag(Cut cut) {
    return cut == Cut::X ? NEG_X : cut == Cut::Y ? NEG_Y : SWAP_XY;
}

// Negates coordinate w (0: x, 1: y) of the piece that starts at p and ends at q.
void negate_piece(Knot p, Knot q, int w) {
    K(p).field[1 + w] = wrap_neg(K(p).field[1 + w]);
    K(p).field[5 + w] = wrap_neg(K(p).field[5 + w]);
    K(q).field[3 + w] = wrap_neg(K(q).field[3 + w]);
    int32_t& t = w == 0 ? target_x : target_y;
    t = wrap_neg(t);
}

// Exchanges the two halves of a quadrant in skewed coordinates: (x', y') becomes
// (-x', x' + y'). Applying it twice gives the original.
void complement(int32_t& x, int32_t& y) {
    int32_t nx = wrap_neg(x);
    y = wrap_add(x, y);
    x = nx;
}

void complement_piece(Knot p, Knot q) {
    complement(K(p).field[1], K(p).field[2]);
    complement(K(p).field[5], K(p).field[6]);
    complement(K(q).field[3], K(q).field[4]);
    complement(target_x, target_y);
}

// Brings the piece from p to q (and the target) into the other convention of the pass.
void flip_piece(Knot p, Knot q, Cut cut) {
    if (cut == Cut::SKEWED)
        complement_piece(p, q);
    else
        negate_piece(p, q, cut == Cut::X ? 0 : 1);
}

int32_t clamped(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// A point made by a cut is rounded, and may then lie a unit outside the order the
// pieces promise (which digitising relies on): the coordinate being cut must reach at
// least `lower` (the piece's start, and its end too when no second cut follows), and
// the coordinates already in order must stay between the piece's start p and the
// target. In skewed coordinates those are y' and x' + y'; such a point always exists,
// as x' = lower, y' = y'(p) shows.
void keep_in_order(Knot r, Knot p, Cut cut, int32_t lower) {
    int32_t& rx = K(r).field[1];
    int32_t& ry = K(r).field[2];
    const int32_t px = K(p).field[1], py = K(p).field[2];
    if (cut == Cut::X) {
        if (rx < lower) rx = lower;
        return;
    }
    if (cut == Cut::Y) {
        if (ry < lower) ry = lower;
        if (px <= target_x) rx = clamped(rx, px, target_x);
        return;
    }
    if (py > target_y) return;  // out of range: nothing sensible to keep
    int64_t a = rx < lower ? lower : rx;
    int64_t b = clamped(ry, py, target_y);
    int64_t top = int64_t{target_x} + target_y;
    if (a + b > top) {
        if (top - a >= py) {
            b = top - a;
        } else {
            b = py;
            a = top - b;
        }
    }
    rx = static_cast<int32_t>(a);
    ry = static_cast<int32_t>(b);
}

// One pass round the path: every piece is cut where the pass's coordinate turns back
// (at most twice, its derivative being quadratic), and each piece is written in the
// convention that makes that coordinate non-decreasing, its code carrying the pass's
// flag when that convention is the flipped one.
void cut_pass(Cut cut) {
    int w = cut == Cut::Y ? 1 : 0;
    uint8_t flag = cut_flag(cut);
    Knot p = cut_head;
    do {
        Knot q = K(p).next;
        set_run_target(p, q, cut == Cut::SKEWED);
        const int32_t& target = w == 0 ? target_x : target_y;
        int32_t d1 = wrap_sub(K(p).field[5 + w], K(p).field[1 + w]);
        int32_t d2 = wrap_sub(K(q).field[3 + w], K(p).field[5 + w]);
        int32_t d3 = wrap_sub(target, K(q).field[3 + w]);
        if (d1 != 0 || d2 != 0 || d3 != 0) {
            scale_up(d1, d2, d3);
            if (starts_negative(d1, d2, d3)) {
                flip_piece(p, q, cut);
                K(p).out = toggled(K(p).out, flag);
                d1 = wrap_neg(d1);
                d2 = wrap_neg(d2);
                d3 = wrap_neg(d3);
            }
            Frac28 t = first_crossing(d1, d2, d3);
            if (t < FRAC_ONE) {
                cut_split(p, t, target_x, target_y);
                Knot r = K(p).next;
                // The derivative of the remaining piece, seen in the flipped convention
                // it is about to get; it starts at zero.
                d2 = mix(d2, d3, t);
                Frac28 t2 = first_crossing(0, wrap_neg(d2), wrap_neg(d3));
                int32_t lower = K(p).field[1 + w];
                if (t2 >= FRAC_ONE && target > lower) lower = target;
                keep_in_order(r, p, cut, lower);
                K(r).out = toggled(K(r).out, flag);
                flip_piece(r, q, cut);
                if (t2 < FRAC_ONE) {
                    cut_split(r, t2, target_x, target_y);
                    Knot s = K(r).next;
                    lower = K(r).field[1 + w];
                    if (target > lower) lower = target;
                    keep_in_order(s, r, cut, lower);
                    K(s).out = toggled(K(s).out, flag);
                    flip_piece(s, q, cut);
                }
            }
        }
        p = q;
    } while (p != cut_head);
}

void split_at_quadrants() {
    cut_pass(Cut::X);
    cut_pass(Cut::Y);
}

void split_at_octants() {
    // Every knot goes into skewed coordinates first; all codes are still quadrant codes,
    // for which skewing is x' = x - y whatever the signs.
    Knot p = cut_head;
    do {
        CutKnot& k = K(p);
        k.field[1] = wrap_sub(k.field[1], k.field[2]);
        k.field[3] = wrap_sub(k.field[3], k.field[4]);
        k.field[5] = wrap_sub(k.field[5], k.field[6]);
        p = k.next;
    } while (p != cut_head);
    cut_pass(Cut::SKEWED);
}

// --- the finishing steps ---

// Stamps every knot with the number of the segment that ends there (the first knot
// last, numbers wrapping from 255 to 1) and pulls every coordinate within spec_limit.
void number_and_clamp() {
    bool clamped = false;
    uint8_t n = 1;
    Knot p = cut_head;
    do {
        for (int w = 1; w <= 6; ++w) {
            int32_t& v = K(p).field[w];
            if (v > spec_limit) {
                v = spec_limit;
                clamped = true;
            } else if (v < -spec_limit) {
                v = -spec_limit;
                clamped = true;
            }
        }
        p = K(p).next;
        K(p).in = n;
        n = n == 255 ? 1 : static_cast<uint8_t>(n + 1);
    } while (p != cut_head);
    if (clamped) {
        // The path is in the node store as it stands while the error is shown.
        store_cut_knots();
        start_error_message(S_OCTANT_OUT_OF_RANGE);
        set_help({S_HELP_OCTANT_OUT_OF_RANGE_1, S_HELP_OCTANT_OUT_OF_RANGE_2,
                  S_HELP_OCTANT_OUT_OF_RANGE_3, S_HELP_OCTANT_OUT_OF_RANGE_4});
        report_error();
    }
}

// Removes every cubic that has shrunk to a single point.
void drop_dead_cubics() {
    Knot p = cut_head;
    for (;;) {
        Knot q = K(p).next;
        const CutKnot& kp = K(p);
        const CutKnot& kq = K(q);
        if (p != q && kp.field[1] == kp.field[5] && kp.field[2] == kp.field[6] &&
            kp.field[1] == kq.field[3] && kp.field[2] == kq.field[4]) {
            unskew_point(kq.field[1], kq.field[2], kq.out);
            skew_point(skew_x, skew_y, kp.out);
            if (skew_x == kp.field[1] && skew_y == kp.field[2]) {
                cut_drop_cubic(p);
                if (q == cut_head) {
                    cut_head = p;
                    break;
                }
                continue;  // p now carries q's cubic
            }
        }
        p = q;
        if (p == cut_head) break;
    }
}

// Doubles (dx, dy) until a component reaches 2^28, brings it out of the skewed
// coordinates of `code` and makes it a unit vector (each component a Frac28).
void unit_direction(int32_t& dx, int32_t& dy, uint8_t code) {
    if (dx == 0 && dy == 0) return;
    while (magnitude(dx) < (1u << 28) && magnitude(dy) < (1u << 28)) {
        dx *= 2;
        dy *= 2;
    }
    unskew_point(dx, dy, code);
    int32_t len = hypot_add(skew_x, skew_y);
    dx = frac_quotient(skew_x, len);
    dy = frac_quotient(skew_y, len);
}

// Whether the turn at the boundary s (which ends p's run where q's begins; r follows q)
// goes clockwise, when the two octants lie three to five steps apart.
bool turn_is_clockwise(Knot p, Knot s, Knot q, Knot r) {
    const CutKnot& kp = K(p);
    const CutKnot& ks = K(s);
    const CutKnot& kq = K(q);
    const CutKnot& kr = K(r);
    int32_t dx1 = wrap_sub(ks.field[1], ks.field[3]);
    int32_t dy1 = wrap_sub(ks.field[2], ks.field[4]);
    if (dx1 == 0 && dy1 == 0) {
        dx1 = wrap_sub(ks.field[1], kp.field[5]);
        dy1 = wrap_sub(ks.field[2], kp.field[6]);
        if (dx1 == 0 && dy1 == 0) {
            dx1 = wrap_sub(ks.field[1], kp.field[1]);
            dy1 = wrap_sub(ks.field[2], kp.field[2]);
        }
    }
    int32_t dx2 = wrap_sub(kq.field[5], kq.field[1]);
    int32_t dy2 = wrap_sub(kq.field[6], kq.field[2]);
    if (dx2 == 0 && dy2 == 0) {
        dx2 = wrap_sub(kr.field[3], kq.field[1]);
        dy2 = wrap_sub(kr.field[4], kq.field[2]);
        if (dx2 == 0 && dy2 == 0) {
            unskew_point(kr.field[1], kr.field[2], point_code(r));
            skew_point(skew_x, skew_y, kq.out);
            dx2 = wrap_sub(skew_x, kq.field[1]);
            dy2 = wrap_sub(skew_y, kq.field[2]);
        }
    }
    unit_direction(dx1, dy1, kp.out);
    unit_direction(dx2, dy2, kq.out);
    int32_t d = frac_product(dx1, dy2) - frac_product(dx2, dy1);
    if (d > SIN_ONE_DEGREE) return false;
    if (d < -SIN_ONE_DEGREE) return true;
    return reverse_turns;
}

// Sets the transition kinds of the n boundaries that follow end knot e, and counts the
// turns across the direction 0 degrees.
void set_transitions(Knot e, int n) {
    for (; n > 0; --n) {
        Knot s = K(e).next;
        int o1 = octant_rank_of[run_end_code_of(e)];
        int o2 = octant_rank_of[run_start_code_of(s)];
        uint8_t kind;
        if (o1 - o2 == 1 || o2 - o1 == 1) {
            kind = (o1 > o2 ? o1 : o2) % 2 == 1 ? AXIS_TRANSITION : DIAGONAL_TRANSITION;
        } else {
            turning_count += o1 == 8 ? 1 : -1;
            kind = AXIS_TRANSITION;
        }
        K(e).field[6] = kind;
        K(s).field[4] = kind;
        e = s;
    }
}

// Puts the boundaries between the run of p and that of q = next(p) (r = next(q)),
// one for every octant the direction passes through. With q = r the cycle is a single
// knot, whose cubic is a point: it is replaced by boundaries all the way round.
void insert_boundaries(Knot p, Knot q, Knot r) {
    cut_insert_boundary(p, K(p).out);
    Knot s = K(p).next;
    int o1 = octant_rank_of[K(p).out];
    int o2 = octant_rank_of[K(q).out];
    bool clockwise = false;
    switch (o2 - o1) {
        case 1:
        case -1:
        case 7:
        case -7:
            set_transitions(s, 1);
            return;
        case 2:
        case -6:
            clockwise = false;
            break;
        case 6:
        case -2:
            clockwise = true;
            break;
        case 0:
            clockwise = reverse_turns;
            break;
        default:
            clockwise = turn_is_clockwise(p, s, q, r);
            break;
    }
    int made = 1;
    Knot last = s;
    for (;;) {
        if (clockwise)
            o1 = o1 == 1 ? 8 : o1 - 1;
        else
            o1 = o1 == 8 ? 1 : o1 + 1;
        if (o1 == o2) break;
        cut_insert_boundary(last, octant_code_of[o1]);
        last = K(last).next;
        // An octant passed through is an empty run: its end knot starts it as well.
        K(last).field[3] = run_end_code_of(last);
        ++made;
    }
    if (q == r) {
        K(last).next = s;
        K(s).in = 0;
        K(s).field[3] = run_end_code_of(s);
        drop_knot(q);
        cut_head = s;
    }
    set_transitions(s, made);
}

void insert_all_boundaries() {
    Knot p = cut_head;
    Knot q = K(p).next;
    bool any = false;
    do {
        Knot r = K(q).next;
        if (K(p).out != K(q).out || q == r) {
            any = true;
            insert_boundaries(p, q, r);
            if (q == r) return;
        }
        p = q;
        q = r;
    } while (p != cut_head);
    // A ring of pieces all in one octant can only be a rounding remnant of a curve that
    // is a point; it is treated like a single knot (a full turn), keeping its pieces.
    if (!any) {
        while (K(p).next != cut_head) p = K(p).next;
        insert_boundaries(p, cut_head, K(cut_head).next);
    }
}

// Rounding to the grid works on the spec in the node store: the cut so far is written
// back for it, and read again afterwards.
void round_in_store(void (*round)()) {
    store_cut_knots();
    round();
    load_cut_knots();
}

}  // namespace

void skew_point(int32_t x, int32_t y, uint8_t code) {
    switch (code) {
        case 1:
            skew_x = wrap_sub(x, y);
            skew_y = y;
            break;
        case 5:
            skew_x = wrap_sub(y, x);
            skew_y = x;
            break;
        case 6:
            skew_x = wrap_add(x, y);
            skew_y = wrap_neg(x);
            break;
        case 2:
            skew_x = wrap_sub(wrap_neg(x), y);
            skew_y = y;
            break;
        case 4:
            skew_x = wrap_sub(y, x);
            skew_y = wrap_neg(y);
            break;
        case 8:
            skew_x = wrap_sub(x, y);
            skew_y = wrap_neg(x);
            break;
        case 7:
            skew_x = wrap_sub(wrap_neg(x), y);
            skew_y = x;
            break;
        case 3:
            skew_x = wrap_add(x, y);
            skew_y = wrap_neg(y);
            break;
        default:
            internal_confusion(S_WHERE_OCTANT_CODE);
    }
}

void unskew_point(int32_t x, int32_t y, uint8_t code) {
    switch (code) {
        case 1:
            skew_x = wrap_add(x, y);
            skew_y = y;
            break;
        case 5:
            skew_x = y;
            skew_y = wrap_add(x, y);
            break;
        case 6:
            skew_x = wrap_neg(y);
            skew_y = wrap_add(x, y);
            break;
        case 2:
            skew_x = wrap_sub(wrap_neg(x), y);
            skew_y = y;
            break;
        case 4:
            skew_x = wrap_sub(wrap_neg(x), y);
            skew_y = wrap_neg(y);
            break;
        case 8:
            skew_x = wrap_neg(y);
            skew_y = wrap_sub(wrap_neg(x), y);
            break;
        case 7:
            skew_x = y;
            skew_y = wrap_sub(wrap_neg(x), y);
            break;
        case 3:
            skew_x = wrap_add(x, y);
            skew_y = wrap_neg(y);
            break;
        default:
            internal_confusion(S_WHERE_OCTANT_CODE);
    }
}

Frac28 first_crossing(int32_t a, int32_t b, int32_t c) {
    if (a < 0) return 0;
    if (c >= 0) {
        if (b >= 0) {
            if (c > 0 || (a == 0 && b == 0)) return FRAC_ONE + 1;
            return FRAC_ONE;
        }
        if (a == 0) return 0;
    } else if (a == 0 && b <= 0) {
        return 0;
    }
    // Bisection on the control values of the quadratic, kept as differences scaled up by
    // the depth reached; 64 bits keep the sums exact for any input.
    int64_t d = 1;
    int64_t x0 = a, x1 = int64_t{a} - b, x2 = int64_t{b} - c;
    do {
        int64_t x = (x1 + x2) / 2;
        if (x1 - x0 > x0) {
            x2 = x;
            x0 += x0;
            d += d;
        } else {
            int64_t xx = x1 + x - x0;
            if (xx > x0) {
                x2 = x;
                x0 += x0;
                d += d;
            } else {
                x0 -= xx;
                if (x <= x0 && x + x2 <= x0) return FRAC_ONE;
                x1 = x;
                d = d + d + 1;
            }
        }
    } while (d < FRAC_ONE);
    return static_cast<Frac28>(d - FRAC_ONE);
}

void split_cubic_at(NodeRef p, Frac28 t, Fixed16 xq, Fixed16 yq) {
    NodeRef q = knot_next(p);
    NodeRef r = take_node(KNOT_SIZE);
    set_knot_next(p, r);
    set_knot_next(r, q);
    set_in_kind(r, in_kind(q));
    set_out_kind(r, out_kind(p));
    for (int w = 0; w < 2; ++w) {
        int32_t pw = knot_field(p, 1 + w), pout = knot_field(p, 5 + w);
        int32_t qin = knot_field(q, 3 + w), target = w == 0 ? xq : yq;
        int32_t v = mix(pout, qin, t);
        pout = mix(pw, pout, t);
        qin = mix(qin, target, t);
        int32_t rin = mix(pout, v, t);
        int32_t rout = mix(v, qin, t);
        set_knot_field(p, 5 + w, pout);
        set_knot_field(q, 3 + w, qin);
        set_knot_field(r, 3 + w, rin);
        set_knot_field(r, 5 + w, rout);
        set_knot_field(r, 1 + w, mix(rin, rout, t));
    }
}

void drop_cubic(NodeRef p) {
    NodeRef q = knot_next(p);
    set_out_kind(p, out_kind(q));
    set_knot_x(p, knot_x(q));
    set_knot_y(p, knot_y(q));
    set_knot_out_x(p, knot_out_x(q));
    set_knot_out_y(p, knot_out_y(q));
    set_knot_next(p, knot_next(q));
    give_node(q, KNOT_SIZE);
}

void insert_octant_boundary(NodeRef p, uint8_t code) {
    NodeRef q = knot_next(p);
    NodeRef r = take_node(KNOT_SIZE);
    set_knot_next(p, r);
    set_knot_next(r, q);
    set_in_kind(r, in_kind(q));
    set_knot_in_x(r, knot_in_x(q));
    set_knot_in_y(r, knot_in_y(q));
    set_out_kind(r, 0);
    set_in_kind(q, 0);
    set_knot_field(r, 5, code);
    set_knot_field(q, 3, out_kind(q));
    unskew_point(knot_x(q), knot_y(q), out_kind(q));
    skew_point(skew_x, skew_y, code);
    set_knot_x(r, skew_x);
    set_knot_y(r, skew_y);
}

NodeRef make_octant_spec(NodeRef path, Fixed16 safety, int32_t trace) {
    current_spec = path;
    if (trace > 0) show_path(current_spec, S_OCTANT_TITLE_BEFORE, true);
    // A negative result would turn the clamping inside out; a very negative margin (the
    // turning number passes one) lifts the limit to the largest word.
    int64_t limit = int64_t{0x0FFF7FFF} - safety;
    if (limit > INFINITY_VALUE) limit = INFINITY_VALUE;
    if (limit < 0) limit = 0;
    spec_limit = static_cast<int32_t>(limit);
    turning_count = 0;
    load_cut_knots();
    number_and_clamp();

    split_at_quadrants();
    if (iq_value[IQ_AUTO_ROUNDING] > 0) round_in_store(round_axis_points);
    split_at_octants();
    if (iq_value[IQ_AUTO_ROUNDING] > FIXED_ONE) round_in_store(round_diagonal_points);

    drop_dead_cubics();
    insert_all_boundaries();

    while (K(cut_head).in != 0) cut_head = K(cut_head).next;
    store_cut_knots();
    if (trace > 0) {
        StringId title = S_OCTANT_TITLE_CUT;
        if (iq_value[IQ_AUTO_ROUNDING] > FIXED_ONE)
            title = S_OCTANT_TITLE_DOUBLY_ROUNDED;
        else if (iq_value[IQ_AUTO_ROUNDING] > 0)
            title = S_OCTANT_TITLE_ROUNDED;
        show_octant_spec(title);
    }
    return current_spec;
}

}  // namespace ql
