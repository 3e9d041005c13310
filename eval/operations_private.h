// Shared pieces of the operation routines, split over several files by subject.
#pragma once
#include <cstdint>

#include "core/types.h"

namespace ql {

// The binary operations of each file; each returns true when it has consumed the left
// operand p (given it back or taken it into the accumulator), false when the caller
// must still release it.
bool apply_arithmetic(NodeRef p, uint8_t op);
bool apply_comparison(NodeRef p, uint8_t op);
bool apply_transformation(NodeRef p, uint8_t op);
bool apply_path_operation(NodeRef p, uint8_t op);

// Rounded to the nearest integer, halves upward (integer part plus the half bit).
inline int32_t rounded_int(Fixed16 v) {
    return (v >> 16) + ((v >> 15) & 1);
}

// The sine and cosine of x degrees, as Fixed16.
void sin_cos_degrees(Fixed16 x, Fixed16& s, Fixed16& c);

// The accumulator's value is released and the truth value b put in its place.
void set_acc_boolean(bool b);
// The accumulator's value is released and the known pair (x, y) put in its place.
void set_acc_known_pair(Fixed16 x, Fixed16 y);
// A capsule of type pair whose parts are the known numbers x and y.
NodeRef new_known_pair(Fixed16 x, Fixed16 y);
// True when every part of the pair or transform held by node p is known.
bool all_parts_known(NodeRef p);
// The type of node p (0: the accumulator) as error messages describe it.
void put_type_description(NodeRef p);

// A new detached capsule with the numeric value of node p (known or dependent, or an
// independent variable expressed as a dependency).
NodeRef numeric_copy(NodeRef p);
// Node to takes over the dependency list and ring position of node from, which is left
// known so that releasing it frees nothing.
void move_dependency(NodeRef from, NodeRef to);
// The numeric value node dst (not the accumulator) becomes dst + u * src.
void add_scaled(NodeRef dst, Fixed16 u, NodeRef src);
// The constant term of dependency list p.
NodeRef constant_term(NodeRef p);
// The number of segments of the path whose first knot is p.
int32_t path_length(NodeRef p);
// A one-knot path at (x, y) whose sides are ends.
NodeRef new_point_knot(Fixed16 x, Fixed16 y);

}  // namespace ql
