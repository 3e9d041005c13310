// The expression parser: recursive descent over primaries, secondaries, tertiaries and
// expressions, leaving each result in the accumulator.
#pragma once
#include <cstdint>

#include "core/types.h"

namespace ql {

// A statement sets it before an expression: a variable followed by a token of this
// command is returned as its name (a token list) instead of its value.
extern uint8_t var_stop_cmd;
// Set by require_known_pair.
extern Fixed16 pair_x, pair_y;

// Each is entered with the first token of its construct as the current token and
// returns with the token after it.
void parse_primary();
void parse_secondary();
void parse_tertiary();
void parse_expression();
void parse_suffix();
// Reads the next token and an expression that must be boolean.
void parse_boolean();
// Reads a brace-enclosed direction; returns its side kind (geometry/paths.h) and leaves
// the angle or curl in the accumulator.
uint8_t parse_direction();
// From a pair accumulator with two known parts sets pair_x and pair_y (reporting unknown
// parts, which count as 0) and drops the accumulator.
void require_known_pair();
// The error for a token that cannot start an expression of the level named by s.
void report_bad_start(StringId level);
// Moves the accumulator into part node p of a parts block.
void stash_into_part(NodeRef p);
// Puts the accumulator back into the input as a capsule token, to be read again.
void push_back_value();
// Multiplies the accumulator by the exact fraction n/d.
void fraction_times(Fixed16 n, Fixed16 d);
// The value of variable (or part, or capsule) node p, copied into the accumulator: what
// reading the variable in an expression gives.
void copy_value_to_acc(NodeRef p);

// --- path syntax ---
// The accumulator, which should be a known pair, becomes a one-knot path (both sides
// ends) and is dropped; returns the knot. Unknown coordinates are reported and taken as 0.
NodeRef pair_to_knot();
// Called with a path-join, direction or concatenation token as the current token and
// the left operand in the accumulator: reads the rest of the path and leaves the path,
// its control points chosen, in the accumulator. Returns false, touching nothing, if the
// left operand is neither a pair nor a path.
bool parse_path_construction();

}  // namespace ql
