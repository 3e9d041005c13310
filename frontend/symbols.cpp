// The symbol table: hashing names of two or more characters into a fixed region, with
// collisions placed in free slots taken from its top.
#include "frontend/symbols.h"

#include "core/errors.h"
#include "core/strings.h"
#include "frontend/commands.h"
#include "frontend/input.h"
#include "pool_ids.h"

namespace ql {

NameEntry symbol_name[SYM_LAST + 1];
Meaning symbol_meaning[SYM_LAST + 1];
SymbolId spill_cursor;
int32_t names_created;
SymbolId group_open_sym;
SymbolId group_close_sym;

void clear_symbol_table() {
    for (SymbolId s = 0; s <= SYM_LAST; ++s) {
        symbol_name[s] = NameEntry{0, 0};
        symbol_meaning[s] = Meaning{0, CMD_VARIABLE};
    }
    spill_cursor = SYM_PLACEHOLDER;
    names_created = 0;
}

SymbolId lookup_symbol(uint32_t start, uint32_t length) {
    if (length == 1) {
        // One-character names occupy the fixed slot code + 1 (for example 'a', 97, goes to 98),
        // with the character code as their name.
        SymbolId p = static_cast<SymbolId>(line_buf[start] + 1);
        symbol_name[p].name = line_buf[start];
        return p;
    }
    uint32_t h = line_buf[start];
    for (uint32_t k = start + 1; k < start + length; ++k) {
        // For "ab", h = 2*97 + 98 = 292, reduced below HASH_PRIME.
        h = 2 * h + line_buf[k];
        while (h >= HASH_PRIME) h -= HASH_PRIME;
    }
    SymbolId p = static_cast<SymbolId>(h + HASHED_FIRST);
    for (;;) {
        StringId n = symbol_name[p].name;
        if (n != 0 && string_length(n) == length && string_equals_buffer(n, start)) return p;
        if (symbol_name[p].chain == 0) break;
        p = symbol_name[p].chain;
    }
    // The chain ended on an occupied slot, so the next free slot below spill_cursor is linked on.
    // Running down to HASHED_FIRST is a capacity overflow.
    if (symbol_name[p].name != 0) {
        do {
            if (spill_cursor == HASHED_FIRST)
                capacity_overflow(S_CAP_HASH_SIZE, static_cast<int32_t>(HASHED_SLOTS));
            --spill_cursor;
        } while (symbol_name[spill_cursor].name != 0);
        symbol_name[p].chain = spill_cursor;
        p = spill_cursor;
    }
    reserve_pool(length);
    for (uint32_t k = start; k < start + length; ++k) append_pool_char(line_buf[k]);
    StringId s = finish_string();
    // Each new name is made permanent and counted in names_created.
    string_refs[s] = PERMANENT_REF;
    symbol_name[p].name = s;
    ++names_created;
    return p;
}

}  // namespace ql
