// Macros: reading definitions and storing their bodies, calling a macro with its
// arguments, and showing stored macros.
#pragma once
#include <cstdint>

#include "core/types.h"
#include "frontend/symbols.h"

namespace ql {

// Kinds of the undelimited parameter, kept in a macro's kind node.
enum UndelimKind : uint8_t {
    UP_NONE = 0,
    UP_PRIMARY,
    UP_SECONDARY,
    UP_TERTIARY,
    UP_EXPR,
    UP_EXPR_OF,
    UP_SUFFIX,
    UP_TEXT,
};

// Reads tokens (unexpanded) until one is an ordinary symbol; anything else is reported
// and replaced by the placeholder symbol.
void read_symbol();
// read_symbol, then the symbol's meaning is cleared.
void read_fresh_symbol();
// Reports a missing equals sign unless the current token is = or :=.
void expect_equals();
// Accepts the right delimiter matching left delimiter l (whose right one is symbol r).
void check_closing_delim(SymbolId l, SymbolId r);
// Collects unexpanded tokens up to the end word of command `terminator` (16 for macro
// bodies, 4 for loop bodies) with parameters substituted; appends tail; frees subst.
NodeRef collect_body(uint16_t terminator, NodeRef subst, NodeRef tail, int32_t marks);
// The variable name of a declaration or variable-macro heading, as one-word tokens
// (the symbol, then suffix symbols or 0 for a collective subscript).
NodeRef scan_declared_name();
void define_macro();           // plain (modifier 1) and variable (modifier 2) macros
void define_operator_macro();  // modifier = the operator's command code
// Calls macro def; args is a list of one-word nodes holding arguments collected already
// (or 0), name the calling symbol or 0 for a variable macro.
void call_macro(NodeRef def, NodeRef args, SymbolId name);
void call_operator_macro(NodeRef left, NodeRef def, SymbolId name);
// Collects a text argument into the accumulator (type tokens).
void scan_text_argument(SymbolId l, SymbolId r);

void put_macro(NodeRef p, NodeRef q, int32_t limit);
void put_macro_name(NodeRef args, SymbolId name);
void put_macro_arg(NodeRef v, int32_t k, int32_t kind);

}  // namespace ql
