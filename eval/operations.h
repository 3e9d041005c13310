// Operations on values: nullary operations produce a value, unary ones transform the
// accumulator, binary ones combine a stashed left operand with the accumulator.
#pragma once
#include <cstdint>

#include "core/types.h"

namespace ql {

// The coefficients of the last fully known transform set up for a transformation.
extern Fixed16 t_xx, t_xy, t_yx, t_yy, t_x, t_y;

void apply_nullary(uint8_t op);
void apply_unary(uint8_t op);
// p is the capsule of the left operand; it is released afterwards.
void apply_binary(NodeRef p, uint8_t op);

// Numeric helpers, also used by the statements and the parser. A node argument of 0
// stands for the accumulator.
void add_or_subtract(NodeRef x, NodeRef y, uint8_t op);
void scale_numeric(NodeRef p, int32_t v, bool v_is_fixed);
void divide_numeric(NodeRef p, Fixed16 v);
void finish_numeric(NodeRef list, NodeRef q, uint8_t t);
void negate_list(NodeRef list);
bool has_independent_part(NodeRef p);
bool is_known_pair(int32_t value, uint8_t type);
// The accumulator, a pair, becomes a one-knot path (unknown coordinates are reported).
void pair_to_path();
// The part op (OP_PART_X .. OP_PART_YY) of the pair or transform in the accumulator
// replaces it.
void take_component(uint8_t op);
// The accumulator, a string, becomes the known number it spells in octal (OP_FROM_OCTAL)
// or hexadecimal (OP_FROM_HEX).
void string_to_number(uint8_t op);
// Time t on the path (first knot p) brought into the path's range: cyclic paths wrap
// around, others are clamped to their ends.
Fixed16 normalize_path_time(NodeRef p, Fixed16 t);
// Replaces the argument of transformation op in the accumulator by the transform it
// stands for; true if all six parts are known, which are then in t_xx .. t_y.
bool transform_setup(uint8_t op);

void report_bad_unary(uint8_t op);
void report_bad_binary(NodeRef p, uint8_t op);

}  // namespace ql
