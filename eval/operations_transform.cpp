// Transformations (rotation, slanting, scaling, shifting and general transforms) of
// pairs, transforms, paths, pens and pictures, and the operations that read points and
// times of paths and the offsets of pens.
#include <cstdint>
#include <utility>

#include "core/alloc.h"
#include "core/arith.h"
#include "core/errors.h"
#include "eval/deps.h"
#include "eval/opcodes.h"
#include "eval/operations.h"
#include "eval/operations_private.h"
#include "eval/values.h"
#include "eval/variables.h"
#include "geometry/octants.h"
#include "geometry/paths.h"
#include "geometry/pens.h"
#include "geometry/outlines.h"
#include "geometry/pictures.h"
#include "geometry/times.h"
#include "pool_ids.h"

namespace ql {

namespace {

// Offsets of the parts in a transform's parts block.
constexpr int32_t PART_X = 0, PART_Y = 2, PART_XX = 4, PART_XY = 6, PART_YX = 8, PART_YY = 10;

inline NodeRef at(NodeRef q, int32_t off) {
    return static_cast<NodeRef>(q + off);
}

// Part dst (a known part of a fresh transform) takes the numeric value of node src.
void install(NodeRef dst, NodeRef src) {
    NodeRef c = numeric_copy(src);
    if (value_type(c) == VT_KNOWN_NUMERIC) {
        set_value_field(dst, value_field(c));
    } else {
        set_value_field(dst, 0);
        move_dependency(c, dst);
    }
    give_node(c, VALUE_NODE_SIZE);
}

void negate_part(NodeRef p) {
    if (value_type(p) == VT_KNOWN_NUMERIC)
        set_value_field(p, static_cast<int32_t>(0u - static_cast<uint32_t>(value_field(p))));
    else
        negate_list(dep_list(p));
}

void use_identity() {
    t_xx = t_yy = FIXED_ONE;
    t_xy = t_yx = t_x = t_y = 0;
}

// The transform in the accumulator is needed fully known and is not: say so, and go on
// with the identity.
void report_unknown_transform() {
    show_bad_value(NULL_REF, S_OPS_TRANSFORM_NOT_KNOWN);
    set_help({S_HELP_TRANSFORM_KNOWN_1, S_HELP_TRANSFORM_KNOWN_2, S_HELP_TRANSFORM_KNOWN_3});
    report_error();
    use_identity();
}

inline Fixed16 map_x(Fixed16 x, Fixed16 y) {
    return checked_add(checked_add(t_x, fixed_product(x, t_xx)), fixed_product(y, t_xy));
}
inline Fixed16 map_y(Fixed16 x, Fixed16 y) {
    return checked_add(checked_add(t_y, fixed_product(x, t_yx)), fixed_product(y, t_yy));
}

// Knot fields w (x) and w + 1 (y) of knot k mapped by the current transform.
void map_knot_point(NodeRef k, int w) {
    Fixed16 x = knot_field(k, w), y = knot_field(k, w + 1);
    set_knot_field(k, w, map_x(x, y));
    set_knot_field(k, w + 1, map_y(x, y));
}

void transform_knots(NodeRef p) {
    NodeRef k = p;
    do {
        if (in_kind(k) != SIDE_END) map_knot_point(k, 3);
        map_knot_point(k, 1);
        if (out_kind(k) != SIDE_END) map_knot_point(k, 5);
        k = knot_next(k);
    } while (k != p);
}

// Known parts a (x-like) and b (y-like) mapped directly; shifted unless they are a
// column of a transform's linear part.
void map_known(NodeRef a, NodeRef b, bool shifted) {
    Fixed16 x = value_field(a), y = value_field(b);
    Fixed16 sx = shifted ? t_x : 0, sy = shifted ? t_y : 0;
    set_value_field(a,
                    checked_add(checked_add(sx, fixed_product(x, t_xx)), fixed_product(y, t_xy)));
    set_value_field(b,
                    checked_add(checked_add(sy, fixed_product(x, t_yx)), fixed_product(y, t_yy)));
}

// Known parts a and b become linear combinations of the transform's parts (held by
// block r), the known coordinates being the coefficients.
void map_known_by_unknown(NodeRef a, NodeRef b, NodeRef r, bool shifted) {
    Fixed16 x = value_field(a), y = value_field(b);
    set_value_field(a, 0);
    set_value_field(b, 0);
    add_scaled(a, x, at(r, PART_XX));
    add_scaled(a, y, at(r, PART_XY));
    if (shifted) add_scaled(a, FIXED_ONE, at(r, PART_X));
    add_scaled(b, x, at(r, PART_YX));
    add_scaled(b, y, at(r, PART_YY));
    if (shifted) add_scaled(b, FIXED_ONE, at(r, PART_Y));
}

// p := p t + q u + delta, for value nodes p and q with known t, u and delta.
void linear_update(NodeRef p, Fixed16 t, NodeRef q, Fixed16 u, Fixed16 delta) {
    if (t != FIXED_ONE) scale_numeric(p, t, true);
    add_scaled(p, u, q);
    if (delta == 0) return;
    if (value_type(p) == VT_KNOWN_NUMERIC) {
        set_value_field(p, checked_add(value_field(p), delta));
    } else {
        NodeRef c = constant_term(dep_list(p));
        set_term_coef(c, checked_add(term_coef(c), delta));
    }
}

// Parts a and b, some of them unknown, mapped by the known current transform.
void map_unknown(NodeRef a, NodeRef b, bool shifted) {
    NodeRef old_a = numeric_copy(a);
    linear_update(a, t_xx, b, t_xy, shifted ? t_x : 0);
    linear_update(b, t_yy, old_a, t_yx, shifted ? t_y : 0);
    free_value(old_a);
    give_node(old_a, VALUE_NODE_SIZE);
}

// The pair or transform p mapped by the transform in the accumulator, which is then
// released; the result is p, taken into the accumulator.
void transform_parts(NodeRef p, bool known) {
    NodeRef q = value_node(p);
    const bool is_transform = value_type(p) == VT_TRANSFORM;
    if (all_parts_known(p)) {
        if (known) {
            map_known(at(q, PART_X), at(q, PART_Y), true);
            if (is_transform) {
                map_known(at(q, PART_XX), at(q, PART_YX), false);
                map_known(at(q, PART_XY), at(q, PART_YY), false);
            }
        } else {
            NodeRef r = value_node(acc_value);
            map_known_by_unknown(at(q, PART_X), at(q, PART_Y), r, true);
            if (is_transform) {
                map_known_by_unknown(at(q, PART_XX), at(q, PART_YX), r, false);
                map_known_by_unknown(at(q, PART_XY), at(q, PART_YY), r, false);
            }
        }
    } else {
        if (!known) report_unknown_transform();
        map_unknown(at(q, PART_X), at(q, PART_Y), true);
        if (is_transform) {
            map_unknown(at(q, PART_XX), at(q, PART_YX), false);
            map_unknown(at(q, PART_XY), at(q, PART_YY), false);
        }
    }
    drop_acc(0);
    unstash_value(p);
}

inline bool is_whole(Fixed16 v) {
    return (v & 0xFFFF) == 0;
}

// A picture can only be mapped onto the raster: whole scalings, reflections, quarter
// turns and whole shifts.
void transform_picture() {
    Fixed16 xx = t_xx, xy = t_xy, yx = t_yx, yy = t_yy;
    bool exchange = false;
    if (xx == 0 && yy == 0 && is_whole(xy) && is_whole(yx)) {
        exchange = true;
        xx = xy;
        yy = yx;
        xy = yx = 0;
    }
    if (xy != 0 || yx != 0 || !is_whole(xx) || !is_whole(yy)) {
        start_error_message(S_OPS_TOO_HARD);
        set_help({S_HELP_TOO_HARD_1, S_HELP_TOO_HARD_2, S_HELP_TOO_HARD_3});
        report_error();
        return;
    }
    const NodeRef saved = current_picture;
    current_picture = static_cast<NodeRef>(acc_value);
    // The outline undergoes the same steps; a step the pixels refuse (with an error) is
    // one it cannot follow.
    const uint8_t errors_before = error_count;
    if (keep_outlines) outline_open(current_picture);
    if (exchange) {
        transpose_picture();
        if (keep_outlines) outline_transpose(current_picture);
    }
    if (xx == 0 || yy == 0) {
        empty_picture(current_picture);
        if (keep_outlines) outline_clear(current_picture);
    } else {
        if (xx < 0) flip_columns();
        if (yy < 0) flip_rows();
        const int32_t sx = rounded_int(xx < 0 ? -xx : xx);
        const int32_t sy = rounded_int(yy < 0 ? -yy : yy);
        if (sx != 1) stretch_columns(sx);
        if (sy != 1) stretch_rows(sy);
        if (keep_outlines) outline_scale(current_picture, xx < 0 ? -sx : sx, yy < 0 ? -sy : sy);
    }
    const int32_t dx = rounded_int(t_x), dy = rounded_int(t_y);
    if ((dx != 0 || dy != 0) && !shift_picture(dx, dy)) {
        start_error_message(S_OPS_TOO_FAR_TO_SHIFT);
        set_help({S_HELP_TOO_FAR_1, S_HELP_TOO_FAR_2, S_HELP_TOO_FAR_3});
        report_error();
    } else if (keep_outlines && (dx != 0 || dy != 0)) {
        outline_shift(current_picture, dx, dy);
    }
    if (keep_outlines) {
        if (error_count != errors_before) outline_lose(current_picture);
        outline_close(current_picture);
    }
    current_picture = saved;
}

// --- points of paths ---

inline int32_t mix(int32_t a, int32_t b, Frac28 t) {
    int32_t d = static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
    return static_cast<int32_t>(static_cast<uint32_t>(a) -
                                static_cast<uint32_t>(frac_product(d, t)));
}

// The point (op OP_POINT), incoming control point (OP_PRECONTROL) or outgoing control
// point (OP_POSTCONTROL) of path p at time t.
void path_point(NodeRef p, Fixed16 t, uint8_t op, Fixed16& x, Fixed16& y) {
    t = normalize_path_time(p, t);
    NodeRef k = p;
    while (t >= FIXED_ONE) {
        k = knot_next(k);
        t -= FIXED_ONE;
    }
    if (t == 0) {
        int w = 1;
        if (op == OP_PRECONTROL && in_kind(k) != SIDE_END) w = 3;
        if (op == OP_POSTCONTROL && out_kind(k) != SIDE_END) w = 5;
        x = knot_field(k, w);
        y = knot_field(k, w + 1);
        return;
    }
    // The segment from k is split at the fraction t, as a new knot between its ends
    // would be; only that knot's three points are needed.
    const NodeRef q = knot_next(k);
    const Frac28 f = t * 4096;
    Fixed16 r[2][3];  // per coordinate: incoming control, point, outgoing control
    for (int c = 0; c < 2; ++c) {
        int32_t v = mix(knot_field(k, 5 + c), knot_field(q, 3 + c), f);
        int32_t out_k = mix(knot_field(k, 1 + c), knot_field(k, 5 + c), f);
        int32_t in_q = mix(knot_field(q, 3 + c), knot_field(q, 1 + c), f);
        r[c][0] = mix(out_k, v, f);
        r[c][2] = mix(v, in_q, f);
        r[c][1] = mix(r[c][0], r[c][2], f);
    }
    int w = op == OP_PRECONTROL ? 0 : op == OP_POSTCONTROL ? 2 : 1;
    x = r[0][w];
    y = r[1][w];
}

bool is_path_like(uint8_t t) {
    return t == VT_PATH || t == VT_PAIR;
}

// --- pieces of paths ---

// The knot k places after p, going round the list.
NodeRef knot_after(NodeRef p, int64_t k) {
    for (; k > 0; --k) p = knot_next(p);
    return p;
}

// The first knot of a piece has no incoming side and the last no outgoing one; the
// control point of such a side is the knot itself, as for a single point.
void make_start(NodeRef k) {
    set_in_kind(k, SIDE_END);
    set_knot_in_x(k, knot_x(k));
    set_knot_in_y(k, knot_y(k));
}
void make_finish(NodeRef k) {
    set_out_kind(k, SIDE_END);
    set_knot_out_x(k, knot_x(k));
    set_knot_out_y(k, knot_y(k));
}

// The piece of path h (of `knots` knots) from time a to time b, Fixed16 times held in
// 64 bits with 0 <= a <= b, as a new path that is not a cycle; h itself is unchanged.
// Times past the last knot of a cycle go on round it from its first knot.
NodeRef path_piece(NodeRef h, int64_t a, int64_t b, int32_t knots) {
    const int64_t ia = a >> 16, ib = b >> 16;
    const int32_t fa = static_cast<int32_t>(a & 0xFFFF), fb = static_cast<int32_t>(b & 0xFFFF);
    // Copies of the knots from the one where a's segment starts to the one where b's
    // segment ends (or to the knot at b itself when b is a whole time).
    const int64_t count = (fb == 0 ? ib : ib + 1) - ia;
    NodeRef s = knot_after(h, ia % knots);
    NodeRef first = clone_knot(s), last = first, before_last = first;
    for (int64_t i = 0; i < count; ++i) {
        s = knot_next(s);
        NodeRef c = clone_knot(s);
        set_knot_next(last, c);
        before_last = last;
        last = c;
    }
    set_knot_next(last, first);
    if (fa > 0) {
        // The front of the first segment goes; the knot made at a starts the piece.
        const NodeRef second = knot_next(first);
        split_cubic_at(first, fa * 4096, knot_x(second), knot_y(second));
        const NodeRef r = knot_next(first);
        if (before_last == first) before_last = r;
        set_knot_next(last, r);
        give_node(first, KNOT_SIZE);
        first = r;
    }
    if (a == b) {
        // A single point: the knot made at a, or the knot at the whole time a.
        if (last != first) {
            give_node(last, KNOT_SIZE);
            last = first;
        }
    } else if (fb > 0) {
        // The back of the last segment goes. When a cut the same segment, what is left
        // of it runs from a to the segment's end, so b is measured on that remainder:
        // (b - a) / (1 - a) of it, as an exactly rounded fraction.
        const Frac28 t = ia == ib ? frac_quotient(fb - fa, FIXED_ONE - fa) : fb * 4096;
        split_cubic_at(before_last, t, knot_x(last), knot_y(last));
        const NodeRef r = knot_next(before_last);
        give_node(last, KNOT_SIZE);
        last = r;
    }
    set_knot_next(last, first);
    make_start(first);
    make_finish(last);
    return first;
}

// The accumulator's path becomes its piece from time a to time b: reversed when a > b,
// clamped to the ends of a path that is not a cycle, and taken round a cycle as often
// as the times ask.
void take_subpath(Fixed16 a, Fixed16 b) {
    const NodeRef h = static_cast<NodeRef>(acc_value);
    const bool reversed = a > b;
    if (reversed) std::swap(a, b);
    // 64 bits: shifting a cycle's times can carry b past the largest Fixed16.
    int64_t ta = a, tb = b;
    const bool cyclic = is_cyclic_path(h);
    const int32_t length = path_length(h);
    const int64_t n = static_cast<int64_t>(length) * FIXED_ONE;
    if (ta < 0) {
        if (!cyclic) {
            ta = 0;
            if (tb < 0) tb = 0;
        } else {
            const int64_t laps = (-ta + n - 1) / n;
            ta += laps * n;
            tb += laps * n;
        }
    }
    if (tb > n) {
        if (!cyclic) {
            tb = n;
            if (ta > n) ta = n;
        } else if (ta >= n) {
            const int64_t laps = ta / n;
            ta -= laps * n;
            tb -= laps * n;
        }
    }
    NodeRef piece = path_piece(h, ta, tb, cyclic ? length : length + 1);
    if (reversed) {
        NodeRef r = reversed_path(piece);
        if (out_kind(r) == SIDE_END) r = knot_next(r);
        release_path(piece);
        piece = r;
    }
    release_path(h);
    acc_value = piece;
}

}  // namespace

bool transform_setup(uint8_t op) {
    if (op != OP_TRANSFORM || acc_type != VT_TRANSFORM) {
        const NodeRef arg = stash_value();
        const uint8_t ta = value_type(arg);
        const NodeRef c = new_identity_transform();
        acc_type = VT_TRANSFORM;
        acc_value = c;
        const NodeRef q = value_node(c);
        const NodeRef a = ta == VT_PAIR ? value_node(arg) : NULL_REF;
        bool proper = true;
        switch (op) {
            case OP_ROTATE:
                if (ta == VT_KNOWN_NUMERIC) {
                    Fixed16 s, co;
                    sin_cos_degrees(value_field(arg), s, co);
                    set_value_field(at(q, PART_XX), co);
                    set_value_field(at(q, PART_YY), co);
                    set_value_field(at(q, PART_YX), s);
                    set_value_field(at(q, PART_XY),
                                    static_cast<int32_t>(0u - static_cast<uint32_t>(s)));
                } else {
                    proper = false;
                }
                break;
            case OP_SLANT:
                if (is_numeric_type(ta))
                    install(at(q, PART_XY), arg);
                else
                    proper = false;
                break;
            case OP_SCALE:
                if (is_numeric_type(ta)) {
                    install(at(q, PART_XX), arg);
                    install(at(q, PART_YY), arg);
                } else {
                    proper = false;
                }
                break;
            case OP_SHIFT:
                if (a != NULL_REF) {
                    install(at(q, PART_X), at(a, 0));
                    install(at(q, PART_Y), at(a, 2));
                } else {
                    proper = false;
                }
                break;
            case OP_SCALE_X:
                if (is_numeric_type(ta))
                    install(at(q, PART_XX), arg);
                else
                    proper = false;
                break;
            case OP_SCALE_Y:
                if (is_numeric_type(ta))
                    install(at(q, PART_YY), arg);
                else
                    proper = false;
                break;
            case OP_SCALE_Z:
                if (a != NULL_REF) {
                    install(at(q, PART_XX), at(a, 0));
                    install(at(q, PART_YY), at(a, 0));
                    install(at(q, PART_YX), at(a, 2));
                    install(at(q, PART_XY), at(a, 2));
                    negate_part(at(q, PART_XY));
                } else {
                    proper = false;
                }
                break;
            default:  // a general transformation by something that is not a transform
                proper = false;
        }
        if (!proper) {
            show_bad_value(arg, S_OPS_IMPROPER_TRANSFORM);
            set_help({S_HELP_IMPROPER_TRANSFORM_1, S_HELP_IMPROPER_TRANSFORM_2,
                      S_HELP_IMPROPER_TRANSFORM_3});
            report_error();
        }
        free_value(arg);
        give_node(arg, VALUE_NODE_SIZE);
    }
    if (!all_parts_known(acc_value)) return false;
    const NodeRef q = value_node(acc_value);
    t_x = value_field(at(q, PART_X));
    t_y = value_field(at(q, PART_Y));
    t_xx = value_field(at(q, PART_XX));
    t_xy = value_field(at(q, PART_XY));
    t_yx = value_field(at(q, PART_YX));
    t_yy = value_field(at(q, PART_YY));
    return true;
}

bool apply_transformation(NodeRef p, uint8_t op) {
    const uint8_t tp = value_type(p);
    switch (tp) {
        case VT_PATH:
        case VT_PEN_PENDING:
        case VT_PEN:
        case VT_PAIR:
        case VT_TRANSFORM:
        case VT_PICTURE:
            break;
        default:
            report_bad_binary(p, op);
            return false;
    }
    const bool known = transform_setup(op);
    if (tp == VT_PAIR || tp == VT_TRANSFORM) {
        transform_parts(p, known);
        return true;
    }
    if (!known) report_unknown_transform();
    drop_acc(0);
    unstash_value(p);
    switch (tp) {
        case VT_PATH:
        case VT_PEN_PENDING:
            transform_knots(static_cast<NodeRef>(acc_value));
            break;
        case VT_PEN: {
            // A pen that is a point at the origin stays as it is under any transform that
            // keeps the origin; any other is taken back to its polygon, which is mapped
            // and becomes a pen again when it is used as one.
            NodeRef pen = static_cast<NodeRef>(acc_value);
            if (pen_reach(pen) != 0 || t_x != 0 || t_y != 0) {
                NodeRef path = pen_outline_path(pen);
                drop_pen_reference(pen);
                acc_type = VT_PEN_PENDING;
                acc_value = path;
                transform_knots(path);
            }
            break;
        }
        default:
            transform_picture();
    }
    return true;
}

Fixed16 normalize_path_time(NodeRef p, Fixed16 t) {
    const Fixed16 n = path_length(p) * FIXED_ONE;
    if (n == 0) return 0;
    const bool cyclic = is_cyclic_path(p);
    if (t < 0) return cyclic ? n - 1 - ((-(t + 1)) % n) : 0;
    if (t > n) return cyclic ? t % n : n;
    return t;
}

bool apply_path_operation(NodeRef p, uint8_t op) {
    const uint8_t tp = value_type(p);
    switch (op) {
        case OP_POINT:
        case OP_PRECONTROL:
        case OP_POSTCONTROL:
            if (tp != VT_KNOWN_NUMERIC || !is_path_like(acc_type)) {
                report_bad_binary(p, op);
            } else {
                if (acc_type == VT_PAIR) pair_to_path();
                Fixed16 x, y;
                path_point(static_cast<NodeRef>(acc_value), value_field(p), op, x, y);
                set_acc_known_pair(x, y);
            }
            return false;
        case OP_SUBPATH:
            if (!is_known_pair(p, tp) || !is_path_like(acc_type)) {
                report_bad_binary(p, op);
            } else {
                if (acc_type == VT_PAIR) pair_to_path();
                const NodeRef q = value_node(p);
                take_subpath(value_field(q), value_field(at(q, 2)));
            }
            return false;
        case OP_DIRECTION_TIME:
            if (!is_known_pair(p, tp) || !is_path_like(acc_type)) {
                report_bad_binary(p, op);
            } else {
                if (acc_type == VT_PAIR) pair_to_path();
                const NodeRef q = value_node(p);
                const Fixed16 t = direction_time(value_field(q), value_field(at(q, 2)),
                                                 static_cast<NodeRef>(acc_value));
                drop_acc(t);
            }
            return false;
        case OP_INTERSECT_TIMES: {
            if (!is_path_like(tp) || !is_path_like(acc_type)) {
                report_bad_binary(p, op);
                return false;
            }
            // A vector on either side is the one-knot path at that point; the left
            // operand is the first path, whose time comes first in the answer.
            const NodeRef right = stash_value();
            unstash_value(p);
            if (acc_type == VT_PAIR) pair_to_path();
            const NodeRef left = stash_value();
            unstash_value(right);
            if (acc_type == VT_PAIR) pair_to_path();
            path_crossing_times(static_cast<NodeRef>(value_field(left)),
                                static_cast<NodeRef>(acc_value));
            free_value(left);
            give_node(left, VALUE_NODE_SIZE);
            set_acc_known_pair(crossing_t, crossing_tt);
            return true;  // p has been taken over
        }
        default:  // the offset of a pen
            if (acc_type == VT_PEN_PENDING) make_pen_from_pending();
            if (!is_known_pair(p, tp) || acc_type != VT_PEN) {
                report_bad_binary(p, op);
            } else {
                const NodeRef q = value_node(p);
                const NodeRef pen = static_cast<NodeRef>(acc_value);
                pen_offset_toward(value_field(q), value_field(at(q, 2)), pen);
                const Fixed16 x = skew_x, y = skew_y;
                drop_pen_reference(pen);
                acc_type = VT_VOID;
                set_acc_known_pair(x, y);
            }
            return false;
    }
}

}  // namespace ql
