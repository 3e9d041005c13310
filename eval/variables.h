// Values, variables and capsules: the accumulator, finding and creating variables,
// moving values between the accumulator and capsules, releasing values, and printing
// names and values.
#pragma once
#include <cstdint>

#include "core/types.h"
#include "eval/values.h"
#include "frontend/symbols.h"

namespace ql {

// --- the accumulator: the value of the current expression ---
// For node-valued types (is_node_valued) acc_value is the NodeRef of the capsule or
// variable node carrying the value; otherwise it is the value itself.
extern uint8_t acc_type;
extern int32_t acc_value;

// The fixed nodes of start-up that belong to values and dependencies (words 0..2, the
// dependent ring head, the attribute end and the two clustering values), and a zero
// serial counter. The initialising variant calls it; the other gets them from its base.
void init_value_nodes();

// The type a declaration of type t leaves in a fresh variable.
uint8_t unknown_type_of(uint8_t t);

// The value node of the variable named by symbol s and the suffix list (numeric token
// nodes for subscripts, one-word symbol tokens for attributes), created as needed;
// 0 if s is not a variable name or a prefix of the name is a macro.
NodeRef find_variable(SymbolId s, NodeRef suffixes);
// A fresh root (type 0) for symbol s, which becomes s's equivalent.
NodeRef new_var_root(SymbolId s);
// Replaces variable node p (root, subscript or attribute) by a compound node.
NodeRef make_compound(NodeRef p);
// Gives the pair or transform p its parts block, every part a fresh independent variable.
void new_parts(NodeRef p);
// A transform capsule whose parts are those of the identity.
NodeRef new_identity_transform();
// The accumulator's value as a detached capsule (or the node carrying it); acc_type
// becomes void.
NodeRef stash_value();
// Takes capsule p back into the accumulator.
void unstash_value(NodeRef p);
// Releases what p's value owns and sets its type to 0; p itself stays.
void free_value(NodeRef p);
// Releases the accumulator's value and leaves the known number v in it.
void drop_acc(Fixed16 v);
// Frees everything below variable node p; p stays with type 0.
void drop_variable_tree(NodeRef p);
// Forgets the values of the variables below root p that match the suffix list (a
// collective subscript, symbol 0, matches every subscript).
void clear_variable(NodeRef p, NodeRef suffixes, bool drop_suffixes);
// Clears symbol s's meaning: it becomes an ordinary variable name without a value. In
// saving mode (a group save keeps the old meaning) nothing the meaning owns is released.
void clear_symbol(SymbolId s, bool saving);

// Printing for traces and error messages.
void put_variable_name(NodeRef p);
// The value of node p, or of the accumulator when p is 0.
void put_value(NodeRef p, int32_t verbosity);
// A dependency list of the given kind, or a placeholder for a long one at verbosity 0.
void put_linear_form(uint8_t kind, NodeRef list, int32_t verbosity);
// On a new line: a prefix and the value of p (0: the accumulator); then, unless text is
// the empty string, starts an error message with text.
void show_bad_value(NodeRef p, StringId text);

}  // namespace ql
