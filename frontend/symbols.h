// The symbol table: every symbolic token's spelling and current meaning.
#pragma once
#include <cstdint>

#include "core/types.h"

namespace ql {

using SymbolId = uint16_t;

constexpr SymbolId SYM_LAST = 2369;
constexpr SymbolId HASHED_FIRST = 257;
constexpr uint32_t HASHED_SLOTS = 2100;
constexpr uint32_t HASH_PRIME = 1777;

// Codes above the table, used inside stored macros for parameter k (0..149).
constexpr uint16_t EXPR_PARAM_BASE = 2370;
constexpr uint16_t SUFFIX_PARAM_BASE = 2520;
constexpr uint16_t TEXT_PARAM_BASE = 2670;

struct NameEntry {
    StringId name;   // 0: the slot is empty
    SymbolId chain;  // next slot of the same hash chain, 0 ends it
};

struct Meaning {
    uint16_t operand;
    uint16_t command;
};

extern NameEntry symbol_name[SYM_LAST + 1];
extern Meaning symbol_meaning[SYM_LAST + 1];
extern SymbolId spill_cursor;
extern int32_t names_created;
// The group-open and group-close primitives, which wrap the body of every variable macro.
extern SymbolId group_open_sym;
extern SymbolId group_close_sym;

// Fixed symbols above the hashed region.
constexpr SymbolId SYM_PLACEHOLDER = 2357;
constexpr SymbolId SYM_LOOP_REPEAT = 2358;
constexpr SymbolId SYM_RIGHT_DELIM_COPY = 2359;
constexpr SymbolId SYM_LBRACKET_COPY = 2360;
constexpr SymbolId SYM_SLASH_COPY = 2361;
constexpr SymbolId SYM_COLON_COPY = 2362;
constexpr SymbolId SYM_SEMI_COPY = 2363;
constexpr SymbolId SYM_LOOP_END_COPY = 2364;
constexpr SymbolId SYM_DEF_END_COPY = 2365;
constexpr SymbolId SYM_COND_END_COPY = 2366;
constexpr SymbolId SYM_GROUP_END_COPY = 2367;
constexpr SymbolId SYM_BAD_MACRO_NAME = 2368;
constexpr SymbolId INTERNAL_REF_BASE = 2369;

// Every entry: no name, an ordinary variable without a value.
void clear_symbol_table();
// The symbol spelled by line_buf[start .. start+length-1], entered if it is new.
SymbolId lookup_symbol(uint32_t start, uint32_t length);

inline uint16_t symbol_command(SymbolId s) {
    return symbol_meaning[s].command;
}
inline uint16_t symbol_operand(SymbolId s) {
    return symbol_meaning[s].operand;
}

}  // namespace ql
