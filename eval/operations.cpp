// Operations on values: the common frame of the three entry points, the nullary and
// unary operations, the operations on strings and booleans, and the error reports for
// operands that an operation does not accept.
#include "eval/operations.h"

#include <utility>

#include "core/alloc.h"
#include "core/arith.h"
#include "core/errors.h"
#include "core/lineinput.h"
#include "core/print.h"
#include "core/strings.h"
#include "dos/screen.h"
#include "eval/deps.h"
#include "eval/internals.h"
#include "eval/opcodes.h"
#include "eval/operations_private.h"
#include "eval/parser.h"
#include "eval/statements.h"
#include "eval/typenames.h"
#include "eval/values.h"
#include "eval/variables.h"
#include "frontend/commands.h"
#include "frontend/filenames.h"
#include "geometry/pictures.h"
#include "frontend/input.h"
#include "geometry/octants.h"
#include "geometry/paths.h"
#include "geometry/pens.h"
#include "pool_ids.h"

namespace ql {

Fixed16 t_xx, t_xy, t_yx, t_yy, t_x, t_y;

namespace {

constexpr Fixed16 TRACE_THRESHOLD = 2 * FIXED_ONE;

// The setting must exceed 2.0, so a value of exactly 2 does not trace operations.
bool tracing_operations() {
    return iq_value[IQ_TRACE_COMMANDS] > TRACE_THRESHOLD;
}

// How often a cyclic path turns round counterclockwise, as a Fixed16, counted on an
// octant-coded copy; the margin makes every coordinate acceptable.
Fixed16 turning_number(NodeRef path) {
    // A path that is not cyclic has turning number 0.
    if (!is_cyclic_path(path)) return 0;
    current_pen = NULL_PEN;
    draw_mode = 1;
    // A clone is coded, so the accumulator's path is left as it was; the octant spec is released
    // once turning_count is read.
    NodeRef spec = make_octant_spec(clone_path(path), static_cast<int32_t>(0x8FFF8000u), 0);
    release_path(spec);
    // The whole count becomes a Fixed16, e.g. 1 gives 0x10000.
    return static_cast<int32_t>(static_cast<uint32_t>(turning_count) << 16);
}

// The characters pool_chars[start .. pool_end-1] just appended, as a string: a single
// character and the empty text are the permanent strings that already exist.
StringId string_from_pool_tail(uint32_t start) {
    uint32_t n = pool_end - start;
    // Nothing appended gives the empty string.
    if (n == 0) return S_EMPTY;
    if (n == 1) {
        // A single character needs no new string: the pool tail is discarded and the character
        // code itself is returned as the id, e.g. "a" gives 97.
        pool_end = static_cast<uint16_t>(start);
        return pool_chars[start];
    }
    return finish_string();
}

// The accumulator's value is released and the string s (one reference) put in its place.
void set_acc_string(StringId s) {
    drop_acc(0);
    acc_type = VT_STRING;
    acc_value = s;
}

// --- nullary operations ---

void read_line_operation() {
    // At NO_STOP or a lower mode there is no terminal to read from, so the run stops.
    if (interaction_mode <= NO_STOP) fatal_stop(S_HELP_NO_MORE_INPUT);
    push_line_level();
    cur_level.origin = SRC_TERMINAL_READ;
    return_to_text_mode();
    put_string(S_EMPTY);
    read_terminal_line();
    // The level's cursor and bound span the line just read, and that line is copied into the pool
    // as the result.
    cur_level.cursor = static_cast<uint16_t>(buf_first);
    cur_level.bound = static_cast<uint16_t>(buf_last);
    reserve_pool(buf_last - buf_first);
    uint32_t start = pool_end;
    for (uint32_t k = buf_first; k < buf_last; ++k) append_pool_char(line_buf[k]);
    StringId s = string_from_pool_tail(start);
    pop_line_level();
    acc_type = VT_STRING;
    acc_value = s;
}

void do_nullary(uint8_t op) {
    switch (op) {
        case OP_TRUE:
        case OP_FALSE:
            acc_type = VT_BOOLEAN;
            // The boolean is stored as the operation code itself.
            acc_value = op;
            break;
        case OP_EMPTY_PICTURE: {
            NodeRef h = take_node(EDGE_HEADER_SIZE);
            init_picture(h);
            acc_type = VT_PICTURE;
            acc_value = h;
            break;
        }
        case OP_EMPTY_PEN:
            acc_type = VT_PEN;
            acc_value = NULL_PEN;
            break;
        case OP_JOB_NAME:
            // A job stem of 0 has not been set yet; opening the transcript sets it.
            if (job_stem == 0) open_transcript();
            // The accumulator holds one more reference to the job stem string.
            add_string_ref(job_stem);
            acc_type = VT_STRING;
            acc_value = job_stem;
            break;
        case OP_READ_LINE:
            read_line_operation();
            break;
        case OP_UNIT_CIRCLE_PEN: {
            // The pen starts as one knot whose in fields hold (1,0) and out fields (0,1), and it
            // stays a pending pen until a pen is made from it.
            NodeRef k = new_point_knot(0, 0);
            set_in_kind(k, SIDE_FREE);
            set_out_kind(k, SIDE_FREE);
            set_knot_in_x(k, FIXED_ONE);
            set_knot_in_y(k, 0);
            set_knot_out_x(k, 0);
            set_knot_out_y(k, FIXED_ONE);
            acc_type = VT_PEN_PENDING;
            acc_value = k;
            break;
        }
        case OP_GAUSS_RANDOM:
            acc_type = VT_KNOWN_NUMERIC;
            acc_value = normal_random();
            break;
        default:
            internal_confusion(S_OPS_NOT_IMPLEMENTED);
    }
}

// --- unary operations ---

bool is_known_value() {
    switch (acc_type) {
        case VT_VOID:
        case VT_BOOLEAN:
        case VT_STRING:
        case VT_PEN:
        case VT_PEN_PENDING:
        case VT_PATH:
        case VT_PICTURE:
        case VT_KNOWN_NUMERIC:
            return true;
        case VT_TRANSFORM:
        case VT_PAIR:
            // A pair or transform is known only when every part is a known number.
            return all_parts_known(acc_value);
        default:
            return false;
    }
}

bool passes_type_test(uint8_t test) {
    switch (test) {
        case VT_BOOLEAN:
        case VT_STRING:
        case VT_PATH:
        case VT_PICTURE:
            // Each unknown variant is the type code plus one, so the test accepts both.
            return acc_type == test || acc_type == test + 1;
        case VT_PEN:
            // Every code from pen to pending pen counts as a pen.
            return acc_type >= VT_PEN && acc_type <= VT_PEN_PENDING;
        case VT_TRANSFORM:
        case VT_PAIR:
            return acc_type == test;
        case VT_NUMERIC_NEW:
            return is_numeric_type(acc_type);
        default:
            return false;
    }
}

// Negation; the accumulator is a copy that no variable shares.
void negate_acc(uint8_t op) {
    switch (acc_type) {
        case VT_KNOWN_NUMERIC:
            // The subtraction is done unsigned, so INT32_MIN wraps instead of overflowing.
            acc_value = static_cast<int32_t>(0u - static_cast<uint32_t>(acc_value));
            break;
        case VT_LINEAR_DEP:
        case VT_SCALED_DEP:
            negate_list(dep_list(acc_value));
            break;
        case VT_PAIR: {
            NodeRef q = value_node(acc_value);
            // The two parts of a pair sit at offsets 0 and 2; each is negated as a number or a
            // list.
            for (NodeRef r = q; r <= q + 2; r = static_cast<NodeRef>(r + 2)) {
                if (value_type(r) == VT_KNOWN_NUMERIC)
                    set_value_field(
                        r, static_cast<int32_t>(0u - static_cast<uint32_t>(value_field(r))));
                else
                    negate_list(dep_list(r));
            }
            break;
        }
        case VT_PICTURE:
            negate_picture(static_cast<NodeRef>(acc_value));
            break;
        default:
            report_bad_unary(op);
    }
}

void length_operation(uint8_t op) {
    switch (acc_type) {
        case VT_STRING: {
            int32_t n = static_cast<int32_t>(string_length(static_cast<StringId>(acc_value)));
            // drop_acc releases the string and leaves the count as a number, e.g. "abc" gives
            // 3*FIXED_ONE.
            drop_acc(n * FIXED_ONE);
            break;
        }
        case VT_PATH:
            drop_acc(path_length(static_cast<NodeRef>(acc_value)) * FIXED_ONE);
            break;
        case VT_KNOWN_NUMERIC:
            // The absolute value, with INT32_MIN mapped to INFINITY_VALUE, since its negation does
            // not fit.
            if (acc_value < 0) acc_value = acc_value == INT32_MIN ? INFINITY_VALUE : -acc_value;
            break;
        default:
            // A known pair's length is the hypotenuse of its two parts.
            if (is_known_pair(acc_value, acc_type)) {
                NodeRef q = value_node(acc_value);
                drop_acc(hypot_add(value_field(q), value_field(static_cast<NodeRef>(q + 2))));
            } else {
                report_bad_unary(op);
            }
    }
}

// The operations that need a known number.
void known_unary(uint8_t op) {
    Fixed16 v = acc_value;
    switch (op) {
        case OP_IS_ODD:
            set_acc_boolean((rounded_int(v) & 1) != 0);
            break;
        case OP_TO_DECIMAL: {
            // The number is printed into the pool: output is sent there and the old target
            // restored afterwards.
            reserve_pool(12);
            uint32_t start = pool_end;
            uint8_t saved = output_target;
            output_target = TO_POOL;
            put_fixed(v);
            output_target = saved;
            set_acc_string(string_from_pool_tail(start));
            break;
        }
        case OP_CODE_TO_CHAR:
            // The code is rounded and taken modulo 256, then used as a one-character string id,
            // e.g. 321 gives 65.
            set_acc_string(static_cast<StringId>(rounded_int(v) & 0xFF));
            break;
        case OP_SQRT:
            acc_value = fixed_sqrt(v);
            break;
        case OP_EXP:
            acc_value = fixed_exp(v);
            break;
        case OP_LOG:
            acc_value = fixed_log(v);
            break;
        case OP_SIN_DEG:
        case OP_COS_DEG: {
            Fixed16 s, c;
            sin_cos_degrees(v, s, c);
            acc_value = op == OP_SIN_DEG ? s : c;
            break;
        }
        case OP_FLOOR:
            // Clearing the fraction bits rounds down for negative values too: −1.5 (0xFFFE8000)
            // becomes −2 (0xFFFE0000).
            acc_value = static_cast<int32_t>(static_cast<uint32_t>(v) & 0xFFFF0000u);
            break;
        case OP_UNIFORM_RANDOM:
            acc_value = uniform_random(v);
            break;
        case OP_CHAR_DEFINED:
            // The character code is rounded and taken modulo 256 before indexing char_made.
            set_acc_boolean(char_made[rounded_int(v) & 0xFF]);
            break;
        default:
            internal_confusion(S_OPS_NOT_IMPLEMENTED);
    }
}

void path_unary(uint8_t op) {
    // A pair is first turned into its one-knot path.
    if (acc_type == VT_PAIR) pair_to_path();
    if (acc_type != VT_PATH) {
        report_bad_unary(op);
        return;
    }
    if (op == OP_PATH_TO_PEN) {
        // Only the type changes; the knots stay as they are until a pen is made.
        acc_type = VT_PEN_PENDING;
        return;
    }
    // A path that is not a cycle starts, reversed, at its old last knot.
    NodeRef p = static_cast<NodeRef>(acc_value);
    NodeRef r = reversed_path(p);
    if (out_kind(r) == SIDE_END) r = knot_next(r);
    // The old path is released once its reversed copy exists.
    release_path(p);
    acc_value = r;
}

void do_unary(uint8_t op) {
    // Codes up to VT_NUMERIC_NEW are type tests.
    if (op <= VT_NUMERIC_NEW) {
        set_acc_boolean(passes_type_test(op));
        return;
    }
    switch (op) {
        case OP_ADD:
            // Unary plus leaves the value unchanged; only its type check can fail.
            if (acc_type < VT_PAIR && acc_type != VT_PICTURE) report_bad_unary(op);
            return;
        case OP_SUB:
            // A pair or independent number may share variables, so it is copied into the
            // accumulator, the copy negated and the old node freed.
            if (acc_type == VT_PAIR || acc_type == VT_INDEP_VAR) {
                NodeRef old = static_cast<NodeRef>(acc_value);
                copy_value_to_acc(old);
                negate_acc(op);
                free_value(old);
                give_node(old, VALUE_NODE_SIZE);
            } else {
                negate_acc(op);
            }
            return;
        case OP_NOT:
            if (acc_type == VT_BOOLEAN)
                acc_value = TRUE_CODE + FALSE_CODE - acc_value;
            else
                report_bad_unary(op);
            return;
        case OP_IS_KNOWN:
        case OP_IS_UNKNOWN:
            set_acc_boolean(is_known_value() == (op == OP_IS_KNOWN));
            return;
        case OP_IS_CYCLE:
            set_acc_boolean(acc_type == VT_PATH && is_cyclic_path(static_cast<NodeRef>(acc_value)));
            return;
        case OP_IS_ODD:
        case OP_TO_DECIMAL:
        case OP_CODE_TO_CHAR:
        case OP_SQRT:
        case OP_EXP:
        case OP_LOG:
        case OP_SIN_DEG:
        case OP_COS_DEG:
        case OP_FLOOR:
        case OP_UNIFORM_RANDOM:
        case OP_CHAR_DEFINED:
            if (acc_type == VT_KNOWN_NUMERIC)
                known_unary(op);
            else
                report_bad_unary(op);
            return;
        case OP_REVERSE_PATH:
        case OP_PATH_TO_PEN:
            path_unary(op);
            return;
        case OP_PEN_TO_PATH:
            // A pending pen is made into a pen first.
            if (acc_type == VT_PEN_PENDING) make_pen_from_pending();
            if (acc_type == VT_PEN) {
                NodeRef pen = static_cast<NodeRef>(acc_value);
                acc_value = pen_outline_path(pen);
                acc_type = VT_PATH;
                // The pen's reference is dropped only after its outline path has been built.
                drop_pen_reference(pen);
            } else {
                report_bad_unary(op);
            }
            return;
        case OP_PICTURE_WEIGHT:
            if (acc_type == VT_PICTURE) {
                // The weight is a whole number of pixels; too many for a number is an
                // overflow like any other.
                int64_t w = picture_total_weight(static_cast<NodeRef>(acc_value));
                // The product is taken in 64 bits, and anything beyond ±INFINITY_VALUE is clamped
                // and flagged as an overflow.
                int64_t v = w * FIXED_ONE;
                if (v > INFINITY_VALUE || v < -INFINITY_VALUE) {
                    arith_overflowed = true;
                    v = v > 0 ? INFINITY_VALUE : -INFINITY_VALUE;
                }
                drop_acc(static_cast<Fixed16>(v));
            } else {
                report_bad_unary(op);
            }
            return;
        case OP_FROM_OCTAL:
        case OP_FROM_HEX:
            if (acc_type == VT_STRING)
                string_to_number(op);
            else
                report_bad_unary(op);
            return;
        case OP_CHAR_CODE:
            if (acc_type == VT_STRING) {
                StringId s = static_cast<StringId>(acc_value);
                // An empty string gives −1; otherwise the code of its first character.
                drop_acc(string_length(s) == 0 ? -FIXED_ONE
                                               : pool_chars[string_starts[s]] * FIXED_ONE);
            } else {
                report_bad_unary(op);
            }
            return;
        case OP_LENGTH:
            length_operation(op);
            return;
        case OP_TURNING:
            if (acc_type == VT_PAIR) {
                // A pair, a one-knot path, has turning number 0.
                drop_acc(0);
            } else if (acc_type == VT_PATH) {
                drop_acc(turning_number(static_cast<NodeRef>(acc_value)));
            } else {
                report_bad_unary(op);
            }
            return;
        case OP_PART_X:
        case OP_PART_Y:
            if (acc_type == VT_PAIR || acc_type == VT_TRANSFORM)
                take_component(op);
            else
                report_bad_unary(op);
            return;
        case OP_PART_XX:
        case OP_PART_XY:
        case OP_PART_YX:
        case OP_PART_YY:
            if (acc_type == VT_TRANSFORM)
                take_component(op);
            else
                report_bad_unary(op);
            return;
        case OP_ANGLE:
            if (is_known_pair(acc_value, acc_type)) {
                NodeRef q = value_node(acc_value);
                Angle20 a = vector_angle(value_field(q), value_field(static_cast<NodeRef>(q + 2)));
                // An Angle20 has 16 units per Fixed16 unit; this divides, rounding half away from
                // zero on both signs, e.g. 24 gives 2 and −24 gives −2.
                drop_acc(a >= 0 ? (a + 8) / 16 : -((-a + 8) / 16));
            } else {
                report_bad_unary(op);
            }
            return;
        default:
            report_bad_unary(op);
    }
}

// --- binary operations on strings and booleans ---

bool string_or_boolean_binary(NodeRef p, uint8_t op) {
    uint8_t tp = value_type(p);
    switch (op) {
        case OP_OR:
        case OP_AND:
            if (tp != VT_BOOLEAN || acc_type != VT_BOOLEAN) {
                report_bad_binary(p, op);
            } else if (op == OP_OR ? value_field(p) == TRUE_CODE : value_field(p) == FALSE_CODE) {
                acc_value = value_field(p);
            }
            return false;
        case OP_CONCAT:
            if (tp != VT_STRING || acc_type != VT_STRING) {
                report_bad_binary(p, op);
            } else {
                StringId a = static_cast<StringId>(value_field(p));
                StringId b = static_cast<StringId>(acc_value);
                reserve_pool(string_length(a) + string_length(b));
                uint32_t start = pool_end;
                // Both strings are appended to the pool; a result of one character or none becomes
                // a permanent id.
                for (uint32_t k = string_starts[a]; k < string_starts[a + 1]; ++k)
                    append_pool_char(pool_chars[k]);
                for (uint32_t k = string_starts[b]; k < string_starts[b + 1]; ++k)
                    append_pool_char(pool_chars[k]);
                set_acc_string(string_from_pool_tail(start));
            }
            return false;
        default: {  // OP_SUBSTRING
            if (!is_known_pair(p, tp) || acc_type != VT_STRING) {
                report_bad_binary(p, op);
                return false;
            }
            NodeRef q = value_node(p);
            int32_t a = rounded_int(value_field(q));
            int32_t b = rounded_int(value_field(static_cast<NodeRef>(q + 2)));
            // A reversed pair takes the characters backwards: (3,1) of "abcde" swaps to a=1, b=3
            // and appends indices 2 and 1, giving "cb".
            bool reversed = a > b;
            if (reversed) std::swap(a, b);
            StringId s = static_cast<StringId>(acc_value);
            int32_t l = static_cast<int32_t>(string_length(s));
            // Both ends are clamped into 0..l, e.g. (−2,10) on a string of length 5 gives a=0,
            // b=5.
            if (a < 0) {
                a = 0;
                if (b < 0) b = 0;
            }
            if (b > l) {
                b = l;
                if (a > l) a = l;
            }
            reserve_pool(static_cast<uint32_t>(b - a));
            uint32_t start = pool_end;
            uint32_t base = string_starts[s];
            if (reversed)
                for (int32_t k = b - 1; k >= a; --k) append_pool_char(pool_chars[base + k]);
            else
                for (int32_t k = a; k < b; ++k) append_pool_char(pool_chars[base + k]);
            set_acc_string(string_from_pool_tail(start));
            return false;
        }
    }
}

// Each handler returns true when it keeps p; on false, apply_binary frees p.
bool do_binary(NodeRef p, uint8_t op) {
    switch (op) {
        case OP_ADD:
        case OP_SUB:
        case OP_MUL:
        case OP_DIV:
        case OP_PYTH_ADD:
        case OP_PYTH_SUB:
            return apply_arithmetic(p, op);
        case OP_LT:
        case OP_LE:
        case OP_GT:
        case OP_GE:
        case OP_EQ:
        case OP_NE:
            return apply_comparison(p, op);
        case OP_OR:
        case OP_AND:
        case OP_CONCAT:
        case OP_SUBSTRING:
            return string_or_boolean_binary(p, op);
        case OP_ROTATE:
        case OP_SLANT:
        case OP_SCALE:
        case OP_SHIFT:
        case OP_TRANSFORM:
        case OP_SCALE_X:
        case OP_SCALE_Y:
        case OP_SCALE_Z:
            return apply_transformation(p, op);
        case OP_INTERSECT_TIMES:
        case OP_SUBPATH:
        case OP_DIRECTION_TIME:
        case OP_POINT:
        case OP_PRECONTROL:
        case OP_POSTCONTROL:
        case OP_PEN_OFFSET:
            return apply_path_operation(p, op);
        default:
            report_bad_binary(p, op);
            return false;
    }
}

// An operand that shares independent variables with a variable (a pair or transform
// with an independent part, or an independent number) is replaced by a copy in which
// they are dependencies, so that the operation cannot change the variable itself.
bool needs_copy(uint8_t type, int32_t value) {
    if (type == VT_INDEP_VAR) return true;
    if (type == VT_PAIR || type == VT_TRANSFORM)
        return has_independent_part(static_cast<NodeRef>(value));
    return false;
}

}  // namespace

// --- shared pieces ---

NodeRef new_point_knot(Fixed16 x, Fixed16 y) {
    return point_knot_of_kind(x, y, SIDE_END);
}

int32_t path_length(NodeRef p) {
    // A cycle has as many steps as knots; an open path has one fewer, e.g. three open knots give
    // 2.
    int32_t n = is_cyclic_path(p) ? 0 : -1;
    NodeRef q = p;
    do {
        ++n;
        q = knot_next(q);
    } while (q != p);
    return n;
}

void sin_cos_degrees(Fixed16 x, Fixed16& s, Fixed16& c) {
    // The angle is reduced first so that the Angle20 fits; the last bit shifted out of
    // each Frac28 result rounds it.
    sin_cos((x % (360 * FIXED_ONE)) * 16);
    // Bit 11 is the last bit shifted out, so adding it rounds the result.
    s = (unit_sin >> 12) + ((unit_sin >> 11) & 1);
    c = (unit_cos >> 12) + ((unit_cos >> 11) & 1);
}

void set_acc_boolean(bool b) {
    // The old accumulator is released before the boolean replaces it.
    drop_acc(0);
    acc_type = VT_BOOLEAN;
    acc_value = b ? TRUE_CODE : FALSE_CODE;
}

NodeRef new_known_pair(Fixed16 x, Fixed16 y) {
    NodeRef c = take_node(VALUE_NODE_SIZE);
    set_node_link(c, NULL_REF);
    set_name_kind(c, NK_CAPSULE);
    set_value_type(c, VT_PAIR);
    NodeRef q = take_node(PAIR_NODE_SIZE);
    NodeRef qy = static_cast<NodeRef>(q + 2);
    // The x part links to the capsule that holds the block; this is the link is_traced_var follows
    // from a part to its container.
    set_node_link(q, c);
    set_name_kind(q, NK_PART_X);
    set_value_type(q, VT_KNOWN_NUMERIC);
    set_value_field(q, x);
    set_node_link(qy, NULL_REF);
    set_name_kind(qy, NK_PART_Y);
    set_value_type(qy, VT_KNOWN_NUMERIC);
    set_value_field(qy, y);
    set_value_field(c, q);
    return c;
}

void set_acc_known_pair(Fixed16 x, Fixed16 y) {
    drop_acc(0);
    acc_value = new_known_pair(x, y);
    acc_type = VT_PAIR;
}

bool all_parts_known(NodeRef p) {
    NodeRef q = value_node(p);
    // A value without a parts block has no known parts.
    if (q == NULL_REF) return false;
    NodeRef end = static_cast<NodeRef>(q + parts_size(value_type(p)));
    for (NodeRef r = q; r < end; r = static_cast<NodeRef>(r + 2))
        if (value_type(r) != VT_KNOWN_NUMERIC) return false;
    return true;
}

void put_type_description(NodeRef p) {
    uint8_t t = p == NULL_REF ? acc_type : value_type(p);
    NodeRef v = p == NULL_REF ? static_cast<NodeRef>(acc_value) : p;
    if (is_numeric_type(t)) {
        put_type_name(VT_NUMERIC_NEW);
        return;
    }
    // An unknown pair or transform is described with an extra prefix.
    if ((t == VT_PAIR || t == VT_TRANSFORM) && !all_parts_known(v))
        put_string(S_OPS_UNKNOWN_PREFIX);
    put_type_name(t);
}

// --- entry points ---

void apply_nullary(uint8_t op) {
    // A pending arithmetic error is reported before the operation, so it is not blamed on it, and
    // again afterwards.
    check_arith_error();
    if (tracing_operations()) {
        show_command(CMD_OP_NULLARY, op);
    }
    do_nullary(op);
    check_arith_error();
}

void apply_unary(uint8_t op) {
    check_arith_error();
    if (tracing_operations()) {
        begin_trace();
        put_fresh_string('{');
        put_op_name(op);
        put_char('(');
        put_value(NULL_REF, 0);
        put_string(S_OPS_TRACE_CLOSE);
        end_trace(false);
    }
    do_unary(op);
    check_arith_error();
}

void apply_binary(NodeRef p, uint8_t op) {
    check_arith_error();
    if (tracing_operations()) {
        begin_trace();
        put_fresh_string(S_OPS_TRACE_BINARY_OPEN);
        put_value(p, 0);
        put_char(')');
        put_op_name(op);
        put_char('(');
        put_value(NULL_REF, 0);
        put_string(S_OPS_TRACE_CLOSE);
        end_trace(false);
    }
    NodeRef old_p = NULL_REF;
    // p is copied through the accumulator: the current value is stashed as q, old p copied into
    // the accumulator and stashed as the new p, then q restored.
    if (needs_copy(value_type(p), p)) {
        NodeRef q = stash_value();
        old_p = p;
        copy_value_to_acc(old_p);
        p = stash_value();
        unstash_value(q);
    }
    NodeRef old_acc = NULL_REF;
    // The accumulator is replaced by its copy; the original node is kept until the operation ends.
    if (needs_copy(acc_type, acc_value)) {
        old_acc = static_cast<NodeRef>(acc_value);
        copy_value_to_acc(old_acc);
    }
    if (!do_binary(p, op)) {
        free_value(p);
        give_node(p, VALUE_NODE_SIZE);
    }
    check_arith_error();
    // The originals are freed only after the operation, since the copies were made from them.
    if (old_p != NULL_REF) {
        free_value(old_p);
        give_node(old_p, VALUE_NODE_SIZE);
    }
    if (old_acc != NULL_REF) {
        free_value(old_acc);
        give_node(old_acc, VALUE_NODE_SIZE);
    }
}

// --- helpers named by the interface ---

bool has_independent_part(NodeRef p) {
    NodeRef q = value_node(p);
    // A value with no parts block has no independent part.
    if (q == NULL_REF) return false;
    NodeRef end = static_cast<NodeRef>(q + parts_size(value_type(p)));
    for (NodeRef r = q; r < end; r = static_cast<NodeRef>(r + 2))
        if (value_type(r) == VT_INDEP_VAR) return true;
    return false;
}

bool is_known_pair(int32_t value, uint8_t type) {
    return type == VT_PAIR && all_parts_known(static_cast<NodeRef>(value));
}

void pair_to_path() {
    // require_known_pair leaves the coordinates in pair_x and pair_y.
    require_known_pair();
    acc_value = new_point_knot(pair_x, pair_y);
    acc_type = VT_PATH;
}

void take_component(uint8_t op) {
    // The parts block is read before the accumulator's node is returned.
    NodeRef block = value_node(acc_value);
    // ATTR_END is borrowed as the owner of the block so that one part can be copied and then the
    // whole block freed through it; its fields are saved here and restored at the end.
    int32_t saved_value = value_field(ATTR_END);
    uint8_t saved_type = value_type(ATTR_END);
    set_value_field(ATTR_END, block);
    set_value_type(ATTR_END, acc_type);
    set_node_link(block, ATTR_END);
    give_node(static_cast<NodeRef>(acc_value), VALUE_NODE_SIZE);
    // Parts sit two words apart, so OP_PART_Y copies the part at offset 2.
    copy_value_to_acc(static_cast<NodeRef>(block + 2 * (op - OP_PART_X)));
    free_value(ATTR_END);
    set_value_field(ATTR_END, saved_value);
    set_value_type(ATTR_END, saved_type);
}

void string_to_number(uint8_t op) {
    const int32_t m = op == OP_FROM_OCTAL ? 8 : 16;
    StringId s = static_cast<StringId>(acc_value);
    int32_t n = 0;
    bool bad = false;
    for (uint32_t k = string_starts[s]; k < string_starts[s + 1]; ++k) {
        uint8_t c = pool_chars[k];
        int32_t d;
        // A character that is not a digit gets the value m, which the test below marks as bad and
        // counts as 0.
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else
            d = m;
        if (d >= m) {
            d = 0;
            bad = true;
        }
        // Once n*m could reach 32768, n stays at 32767, e.g. "FFFF" in hex: after 4095 it
        // saturates.
        n = n < 32768 / m ? n * m + d : 32767;
    }
    if (bad) {
        show_bad_value(NULL_REF, S_OPS_ILLEGAL_DIGITS);
        set_help({m == 8 ? S_HELP_OCTAL_DIGITS : S_HELP_HEX_DIGITS});
        report_error();
    }
    // Results above 4095 are reported, but the value is still returned.
    if (n > 4095) {
        start_error_message(S_OPS_NUMBER_TOO_LARGE_1);
        put_int(n);
        put_string(S_OPS_NUMBER_TOO_LARGE_2);
        set_help({S_HELP_NUMBER_TOO_LARGE});
        report_error();
    }
    drop_acc(n * FIXED_ONE);
}

void report_bad_unary(uint8_t op) {
    show_bad_value(NULL_REF, S_OPS_NOT_IMPLEMENTED);
    put_op_name(op);
    put_char('(');
    put_type_description(NULL_REF);
    put_char(')');
    set_help({S_HELP_BAD_OP_1, S_HELP_BAD_OP_2, S_HELP_BAD_OP_3});
    report_error();
}

void report_bad_binary(NodeRef p, uint8_t op) {
    show_bad_value(p, S_EMPTY);
    show_bad_value(NULL_REF, S_OPS_NOT_IMPLEMENTED);
    // Operations written with the of-word (codes from OP_SUBSTRING up) print as "name(type) of
    // (type)"; the others print as "(type)op(type)".
    if (op >= OP_SUBSTRING) put_op_name(op);
    put_char('(');
    put_type_description(p);
    put_char(')');
    if (op >= OP_SUBSTRING)
        put_string(S_WORD_OF);
    else
        put_op_name(op);
    put_char('(');
    put_type_description(NULL_REF);
    put_char(')');
    set_help({S_HELP_BAD_OP_1, S_HELP_BAD_OP_2, S_HELP_BAD_OP_3});
    report_error();
}

}  // namespace ql
