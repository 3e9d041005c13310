// Loading a base file at start-up. Every word that could lead a later step outside the
// tables (or round in circles) is checked as it arrives; the first that does not fit ends
// the load, and the driver stops before anything loaded is used.
#include <cstring>
#include <initializer_list>

#include "core/alloc.h"
#include "core/driver.h"
#include "core/errors.h"
#include "core/print.h"
#include "core/strings.h"
#include "dos/config.h"
#include "eval/deps.h"
#include "eval/opcodes.h"
#include "eval/values.h"
#include "eval/internals.h"
#include "eval/statements.h"
#include "frontend/commands.h"
#include "frontend/input.h"
#include "frontend/scanner.h"
#include "frontend/symbols.h"
#include "output/basecheck.h"
#include "output/basefile.h"
#include "pool_ids.h"

namespace ql {

namespace {

// The first string that the program does not know by number.
constexpr uint32_t FIXED_STRING_END = POOL_FIRST_STRING + POOL_STRING_TOTAL;

// Reads a word and keeps it in v if lo <= v <= hi; false otherwise.
bool get_in_range(int32_t& v, int32_t lo, int32_t hi) {
    v = base_get_int();
    return !base_read_failed && v >= lo && v <= hi;
}

void get_byte_table(uint8_t* table) {
    for (uint32_t k = 0; k < 256; k += 4) {
        MemoryWord w = base_get_word();
        for (uint32_t j = 0; j < 4; ++j) table[k + j] = w.bytes[j];
    }
}

void must_increase(const char* what) {
    terminal_text("---! Must increase the ");
    terminal_text(what);
    terminal_line_end();
}

// Words 1-6 say whether the file was written by this build for these capacities.
bool load_header() {
    const int32_t expected[] = {static_cast<int32_t>(POOL_CHECK_VALUE),
                                0,
                                NODE_STORE_TOP,
                                static_cast<int32_t>(HASHED_SLOTS),
                                static_cast<int32_t>(HASH_PRIME),
                                MAX_OPEN_FILES};
    for (int32_t e : expected)
        if (base_get_int() != e || base_read_failed) return false;
    return true;
}

bool load_char_tables() {
    uint8_t name[BASE_CODE_PAGE_BYTES];
    for (uint32_t k = 0; k < BASE_CODE_PAGE_BYTES; k += 4) {
        MemoryWord w = base_get_word();
        for (uint32_t j = 0; j < 4; ++j) name[k + j] = w.bytes[j];
    }
    uint32_t n = name[0];
    if (n > BASE_CODE_PAGE_BYTES - 1) n = BASE_CODE_PAGE_BYTES - 1;
    std::memcpy(run_options.code_page, name + 1, n);
    run_options.code_page[n] = '\0';
    get_byte_table(input_code);
    get_byte_table(output_char);
    uint8_t escaped[256];
    get_byte_table(escaped);
    for (int c = 0; c < 256; ++c) shown_escaped[c] = escaped[c] != 0;
    get_byte_table(char_category);
    // The scanner finds the end of every line by the category of the end mark, and
    // dispatches on the categories it knows.
    for (int c = 0; c < 256; ++c)
        if (char_category[c] > CC_PAGE_BREAK) return false;
    return char_category['%'] == CC_END_MARK && !base_read_failed;
}

bool load_pool() {
    int32_t v;
    if (!get_in_range(v, 0, POOL_SIZE)) {
        if (!base_read_failed && v > static_cast<int32_t>(POOL_SIZE))
            must_increase("string pool size");
        return false;
    }
    pool_end = static_cast<uint16_t>(v);
    if (!get_in_range(v, 0, MAX_STRINGS)) {
        if (!base_read_failed && v > static_cast<int32_t>(MAX_STRINGS))
            must_increase("max strings");
        return false;
    }
    // Every string this program names by number must be there.
    if (v < static_cast<int32_t>(FIXED_STRING_END)) return false;
    string_count = static_cast<uint16_t>(v);
    // A string ends where the next begins, so the starts may not go backwards.
    int32_t previous = 0;
    for (uint32_t s = 0; s <= string_count; ++s) {
        if (!get_in_range(v, previous, pool_end)) return false;
        string_starts[s] = static_cast<uint16_t>(v);
        previous = v;
    }
    base_get_pool_chars();
    for (uint32_t s = 0; s < string_count; ++s) string_refs[s] = PERMANENT_REF;
    initial_pool_end = max_pool_end = pool_end;
    initial_string_count = max_string_count = string_count;
    return !base_read_failed;
}

void get_node_words(uint32_t from, uint32_t to) {
    for (uint32_t p = from; p <= to; ++p) node_word(static_cast<NodeRef>(p)) = base_get_word();
}

// The low area comes in runs, each ending with the header of a free block; the ring of
// free blocks must run upward through the area and back to its start, with its back
// links matching, no two blocks touching and no block reaching past the boundary word.
bool load_low_area() {
    int32_t v;
    if (!get_in_range(v, INITIAL_LOW_AREA_END - 1, 65531)) return false;
    low_area_end = static_cast<NodeRef>(v);
    if (!get_in_range(v, LOW_AREA_BASE, low_area_end)) return false;
    free_ring_start = static_cast<NodeRef>(v);
    uint32_t p = 0;
    uint32_t q = free_ring_start;
    uint32_t previous_block = 0;
    for (;;) {
        // The two header words must lie below the boundary word.
        if (q < p || q + 1 >= low_area_end) return false;
        get_node_words(p, q + 1);
        if (base_read_failed) return false;
        NodeRef block = static_cast<NodeRef>(q);
        uint32_t size = free_block_size(block);
        if (!is_free_block(block) || size < 2) return false;
        if (previous_block != 0 && free_ring_prev(block) != previous_block) return false;
        p = q + size;
        if (p > low_area_end) return false;
        NodeRef next = free_ring_next(block);
        previous_block = q;
        if (next == free_ring_start) break;
        if (next <= q) return false;
        q = next;
    }
    if (free_ring_prev(free_ring_start) != previous_block) return false;
    get_node_words(p, low_area_end);
    if (base_read_failed) return false;
    // After the merging before the dump no free block follows another directly, and the
    // boundary word is clear.
    for (NodeRef b = free_ring_start;;) {
        NodeRef after = static_cast<NodeRef>(b + free_block_size(b));
        if (after < low_area_end && is_free_block(after)) return false;
        b = free_ring_next(b);
        if (b == free_ring_start) break;
    }
    return node_word(low_area_end).whole() == 0;
}

bool load_high_area() {
    int32_t v;
    if (!get_in_range(v, low_area_end + 1, HIGH_STATIC_BASE)) return false;
    high_area_start = static_cast<NodeRef>(v);
    if (!get_in_range(v, 0, NODE_STORE_TOP)) return false;
    single_free_head = static_cast<NodeRef>(v);
    get_node_words(high_area_start, NODE_STORE_TOP);
    if (base_read_failed) return false;
    // The one-word free list stays inside the high area and ends.
    uint32_t room = HIGH_STATIC_BASE - high_area_start;
    uint32_t count = 0;
    for (NodeRef f = single_free_head; f != NULL_REF; f = node_word(f).lo_half()) {
        if (f < high_area_start || f >= HIGH_STATIC_BASE || ++count > room) return false;
    }
    words_in_low_use = base_get_int();
    words_in_high_use = base_get_int();
    return !base_read_failed;
}

// Symbols get their meanings from the primitives (directly or through alias), from
// definitions and declarations: a modifier is one that some primitive of the command has,
// or the node, symbol or internal quantity of the meanings that carry one. Many modifiers
// are used as codes later (parameter codes, types, operations, modes).
bool modifier_sound(uint16_t cmd, uint16_t mod) {
    auto in = [mod](uint32_t low, uint32_t high) { return mod >= low && mod <= high; };
    auto one_of = [mod](std::initializer_list<uint16_t> allowed) {
        for (uint16_t a : allowed)
            if (mod == a) return true;
        return false;
    };
    switch (cmd) {
        case CMD_MACRO:
        case CMD_MACRO_OP2:
        case CMD_MACRO_OP3:
        case CMD_MACRO_OP4:
        case CMD_VARIABLE:
            return true;  // a node, walked with the structures
        case CMD_INTERNAL:
            return in(1, IQ_MAX);
        case CMD_OPEN_DELIM:
        case CMD_CLOSE_DELIM:
            return mod <= SYM_LAST;
        case CMD_CAPSULE:
        case CMD_STRING_LIT:
        case CMD_NUMBER_LIT:
            return false;  // tokens that are never symbols
        case CMD_COND_OPEN:
            return mod == COND_IF;
        case CMD_COND_NEXT:
            return in(COND_END, COND_ELSE_IF);
        case CMD_FILE_INPUT:
        case CMD_PROTECT:
        case CMD_CULL_MODE:
        case CMD_STOP_RUN:
            return in(0, 1);
        case CMD_MESSAGE:
        case CMD_ADD_MODE:
            return in(0, 2);
        case CMD_SET_INTERACTION:
        case CMD_MACRO_MARK:
            return in(0, 3);
        case CMD_METRIC:
        case CMD_SHOW:
            return in(0, 4);
        case CMD_LOOP_OPEN:
            return one_of({0, 1, EXPR_PARAM_BASE, SUFFIX_PARAM_BASE});
        case CMD_DEFINE:
            return one_of({0, 1, 2, CMD_MACRO_OP2, CMD_MACRO_OP3, CMD_MACRO_OP4});
        case CMD_PARAM_KIND:
            return one_of({1, 2, 3, EXPR_PARAM_BASE, SUFFIX_PARAM_BASE, TEXT_PARAM_BASE});
        case CMD_SPECIAL_OUT:
            return one_of({VT_STRING, VT_KNOWN_NUMERIC});
        case CMD_WITH_CLAUSE:
            return one_of({VT_PEN, VT_KNOWN_NUMERIC});
        case CMD_TYPE:
            return one_of({VT_BOOLEAN, VT_STRING, VT_PEN, VT_PATH, VT_PICTURE, VT_TRANSFORM,
                           VT_PAIR, VT_NUMERIC_NEW});
        case CMD_LIGKERN_OP:
            return one_of({0, 1, 2, 3, 5, 6, 7, 11, 128});
        case CMD_OP_NULLARY:
            return in(OP_TRUE, OP_GAUSS_RANDOM);
        case CMD_OP_UNARY:
            return in(OP_IS_ODD, OP_ANGLE);
        case CMD_CYCLE_MARK:
            return mod == OP_IS_CYCLE;
        case CMD_OP_OF:
            return in(OP_SUBSTRING, OP_PEN_OFFSET);
        case CMD_PLUS_MINUS:
            return in(OP_ADD, OP_SUB);
        case CMD_OP_TERTIARY:
            return one_of({OP_PYTH_ADD, OP_PYTH_SUB, OP_OR, OP_INTERSECT_TIMES});
        case CMD_CONCAT:
            return mod == OP_CONCAT;
        case CMD_RELATION:
            return in(OP_LT, OP_GE) || mod == OP_NE;
        case CMD_EQUAL_SIGN:
            return mod == OP_EQ;
        case CMD_CONJUNCTION:
            return mod == OP_AND;
        case CMD_DIVIDE_SIGN:
            return mod == OP_DIV;
        case CMD_OP_SECONDARY:
            return mod == OP_MUL || in(OP_ROTATE, OP_SCALE_Z);
        default:
            return mod == 0;  // the commands whose primitives have no modifier
    }
}

bool symbol_entry_sound(SymbolId p) {
    const NameEntry& n = symbol_name[p];
    if (n.name >= string_count) return false;
    if (n.chain != 0 && (n.chain < HASHED_FIRST || n.chain >= SYM_PLACEHOLDER)) return false;
    uint16_t cmd = symbol_meaning[p].command;
    uint16_t mod = symbol_meaning[p].operand;
    if (cmd > GUARDED_OFFSET) cmd = static_cast<uint16_t>(cmd - GUARDED_OFFSET);
    if (cmd < 1 || cmd > CMD_STOP_RUN) return false;
    return modifier_sound(cmd, mod);
}

void get_symbol_words(SymbolId p) {
    MemoryWord name = base_get_word();
    MemoryWord meaning = base_get_word();
    symbol_name[p] = NameEntry{name.lo_half(), name.hi_half()};
    symbol_meaning[p] = Meaning{meaning.lo_half(), meaning.hi_half()};
}

// The hash chains must end: each slot is met at most once along all of them.
bool hash_chains_end() {
    static uint8_t seen[SYM_LAST + 1];
    std::memset(seen, 0, sizeof seen);
    for (SymbolId h = HASHED_FIRST; h < SYM_PLACEHOLDER; ++h) {
        if (seen[h]) continue;
        // Walk until a slot already known to end, marking the walk as the current one.
        SymbolId p = h;
        while (p != 0 && !seen[p]) {
            seen[p] = 2;
            p = symbol_name[p].chain;
        }
        if (p != 0 && seen[p] == 2) return false;
        for (p = h; p != 0 && seen[p] == 2; p = symbol_name[p].chain) seen[p] = 1;
    }
    return true;
}

bool load_symbols() {
    int32_t v;
    // Collision slots are searched downward from here and must stay in the hashed region.
    if (!get_in_range(v, HASHED_FIRST, SYM_PLACEHOLDER)) return false;
    spill_cursor = static_cast<SymbolId>(v);
    int32_t previous = 0;
    for (;;) {
        if (!get_in_range(v, previous + 1, spill_cursor)) return false;
        get_symbol_words(static_cast<SymbolId>(v));
        previous = v;
        if (v == spill_cursor) break;
    }
    for (uint32_t p = spill_cursor + 1u; p <= SYM_LAST; ++p)
        get_symbol_words(static_cast<SymbolId>(p));
    names_created = base_get_int();
    if (base_read_failed) return false;
    for (SymbolId p = 1; p <= SYM_LAST; ++p)
        if (!symbol_entry_sound(p)) return false;
    return hash_chains_end();
}

bool load_settings() {
    int32_t v;
    if (!get_in_range(v, IQ_PREDEFINED, IQ_MAX)) return false;
    iq_count = static_cast<uint8_t>(v);
    for (uint32_t k = 1; k <= iq_count; ++k) {
        iq_value[k] = base_get_int();
        if (!get_in_range(v, 0, string_count - 1)) return false;
        iq_name[k] = static_cast<StringId>(v);
    }
    // Internal quantities beyond the count are nobody's.
    for (uint32_t k = iq_count + 1u; k <= IQ_MAX; ++k) {
        iq_value[k] = 0;
        iq_name[k] = 0;
    }
    if (!get_in_range(v, 0, SYM_PLACEHOLDER)) return false;
    each_job_symbol = static_cast<uint16_t>(v);
    if (!get_in_range(v, SILENT, STOP_ON_ERROR)) return false;
    interaction_mode = static_cast<uint8_t>(v);
    if (!get_in_range(v, 0, string_count - 1)) return false;
    base_banner = static_cast<StringId>(v);
    if (!get_in_range(v, 1, SYM_LAST)) return false;
    group_open_sym = static_cast<SymbolId>(v);
    if (!get_in_range(v, 1, SYM_LAST)) return false;
    group_close_sym = static_cast<SymbolId>(v);
    // Serial numbers keep their lists in order only while they stay positive.
    if (!get_in_range(v, 0, SERIAL_LIMIT)) return false;
    serial_counter = v;
    return base_get_int() == BASE_TRAILER && !base_read_failed;
}

// Internal quantities named by symbols must exist once the count is known.
bool internal_symbols_exist() {
    for (SymbolId p = 1; p <= SYM_LAST; ++p) {
        uint16_t cmd = symbol_meaning[p].command;
        if (cmd > GUARDED_OFFSET) cmd = static_cast<uint16_t>(cmd - GUARDED_OFFSET);
        if (cmd == CMD_INTERNAL && symbol_meaning[p].operand > iq_count) return false;
    }
    return true;
}

}  // namespace

void base_get_pool_chars() {
    auto take_word_of_chars = [](int32_t from) {
        MemoryWord w = base_get_word();
        for (int32_t j = 0; j < 4; ++j)
            if (from + j >= 0) pool_chars[from + j] = w.bytes[(from + j) & 3];
    };
    int32_t k = 0;
    while (k + 4 < pool_end) {
        take_word_of_chars(k);
        k += 4;
    }
    if (pool_end > 0) take_word_of_chars(pool_end - 4);
}

bool load_base() {
    start_base_reading();
    bool ok = load_header() && load_char_tables() && load_pool() && load_low_area() &&
              load_high_area() && load_symbols() && load_settings() && internal_symbols_exist() &&
              base_structures_sound();
    if (!ok) {
        terminal_text("(Fatal base file error; I'm stymied)");
        terminal_line_end();
    }
    return ok;
}

}  // namespace ql
