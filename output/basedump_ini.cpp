// Writing a base file: the end of an initialisation run that asked for one.
#include <cstring>
#include <string>

#include "core/alloc.h"
#include "core/driver.h"
#include "core/errors.h"
#include "core/print.h"
#include "core/strings.h"
#include "dos/config.h"
#include "dos/host.h"
#include "eval/deps.h"
#include "eval/internals.h"
#include "eval/statements.h"
#include "frontend/filenames.h"
#include "frontend/input.h"
#include "frontend/scanner.h"
#include "frontend/symbols.h"
#include "output/basefile.h"
#include "pool_ids.h"

namespace ql {

namespace {

// A 256-byte table as 64 words, byte k in byte k mod 4 of word k div 4.
void put_byte_table(const uint8_t* table) {
    for (uint32_t k = 0; k < 256; k += 4) {
        MemoryWord w;
        for (uint32_t j = 0; j < 4; ++j) w.bytes[j] = table[k + j];
        base_put_word(w);
    }
}

// Characters from..from+3 of the pool as one word; positions below 0 (a pool of fewer
// than four characters) are left 0.
void put_pool_word(int32_t from) {
    MemoryWord w;
    w.set_whole(0);
    for (int32_t j = 0; j < 4; ++j)
        if (from + j >= 0) w.bytes[(from + j) & 3] = pool_chars[from + j];
    base_put_word(w);
}

void make_base_banner() {
    output_target = TO_POOL;
    put_string(S_BASE_BANNER_LEAD);
    put_string(job_stem);
    put_char(' ');
    put_int(round_to_integer(iq_value[IQ_YEAR]) % 100);
    put_char('.');
    put_int(round_to_integer(iq_value[IQ_MONTH]));
    put_char('.');
    put_int(round_to_integer(iq_value[IQ_DAY]));
    put_char(')');
    output_target = interaction_mode == SILENT ? TO_LOG : TO_BOTH;
    reserve_pool(1);
    base_banner = finish_string();
    string_refs[base_banner] = PERMANENT_REF;
}

// The base extension string takes the spelling of the default extension when it has
// room for it exactly (the pool may come from a build with another spelling).
void settle_base_extension() {
    static const char ext[] = ".bas";
    if (string_length(S_BASE_EXT) != std::strlen(ext)) return;
    for (uint32_t k = 0; k < std::strlen(ext); ++k)
        pool_chars[string_starts[S_BASE_EXT] + k] = input_code[static_cast<uint8_t>(ext[k])];
}

void dump_header() {
    base_put_int(static_cast<int32_t>(POOL_CHECK_VALUE));
    base_put_int(0);
    base_put_int(NODE_STORE_TOP);
    base_put_int(static_cast<int32_t>(HASHED_SLOTS));
    base_put_int(static_cast<int32_t>(HASH_PRIME));
    base_put_int(MAX_OPEN_FILES);
    uint8_t name[BASE_CODE_PAGE_BYTES] = {};
    size_t n = std::strlen(run_options.code_page);
    if (n > BASE_CODE_PAGE_BYTES - 1) n = BASE_CODE_PAGE_BYTES - 1;
    name[0] = static_cast<uint8_t>(n);
    std::memcpy(name + 1, run_options.code_page, n);
    for (uint32_t k = 0; k < BASE_CODE_PAGE_BYTES; k += 4) {
        MemoryWord w;
        for (uint32_t j = 0; j < 4; ++j) w.bytes[j] = name[k + j];
        base_put_word(w);
    }
    put_byte_table(input_code);
    put_byte_table(output_char);
    uint8_t escaped[256];
    for (int c = 0; c < 256; ++c) escaped[c] = shown_escaped[c] ? 1 : 0;
    put_byte_table(escaped);
    put_byte_table(char_category);
}

void dump_pool() {
    base_put_int(pool_end);
    base_put_int(string_count);
    for (uint32_t s = 0; s <= string_count; ++s) base_put_int(string_starts[s]);
    base_put_pool_chars();
    put_newline();
    put_int(string_count);
    put_string(S_BASE_STRINGS_LABEL);
    put_int(pool_end);
}

}  // namespace

void base_put_pool_chars() {
    // Whole groups of four while another group still ends before the end; then the last
    // four characters, which may repeat some of the last group's.
    int32_t k = 0;
    while (k + 4 < pool_end) {
        put_pool_word(k);
        k += 4;
    }
    if (pool_end > 0) put_pool_word(pool_end - 4);
}

namespace {

void put_node_words(uint32_t from, uint32_t to) {
    for (uint32_t p = from; p <= to; ++p) base_put_word(node_word(static_cast<NodeRef>(p)));
}

void dump_node_store() {
    sort_free_ring();
    base_put_int(low_area_end);
    base_put_int(free_ring_start);
    // The used words between the free blocks go out with the two header words of the
    // block that follows them; the counter of used words is taken from these runs.
    int32_t written = 0;
    words_in_low_use = 0;
    uint32_t p = 0;
    NodeRef q = free_ring_start;
    do {
        put_node_words(p, q + 1u);
        written += static_cast<int32_t>(q + 2 - p);
        words_in_low_use += static_cast<int32_t>(q - p);
        p = q + free_block_size(q);
        q = free_ring_next(q);
    } while (q != free_ring_start);
    put_node_words(p, low_area_end);
    written += static_cast<int32_t>(low_area_end + 1 - p);
    words_in_low_use += static_cast<int32_t>(low_area_end - p);

    base_put_int(high_area_start);
    base_put_int(single_free_head);
    put_node_words(high_area_start, NODE_STORE_TOP);
    written += static_cast<int32_t>(NODE_STORE_TOP + 1 - high_area_start);
    int32_t free_words = 0;
    for (NodeRef f = single_free_head; f != NULL_REF; f = node_word(f).lo_half()) ++free_words;
    words_in_high_use = static_cast<int32_t>(NODE_STORE_TOP + 1 - high_area_start) - free_words;
    base_put_int(words_in_low_use);
    base_put_int(words_in_high_use);
    put_newline();
    put_int(written);
    put_string(S_BASE_MEMORY_LABEL);
    put_int(words_in_low_use);
    put_char('&');
    put_int(words_in_high_use);
}

void put_symbol_words(SymbolId p) {
    MemoryWord name, meaning;
    name.set_lo_half(symbol_name[p].name);
    name.set_hi_half(symbol_name[p].chain);
    meaning.set_lo_half(symbol_meaning[p].operand);
    meaning.set_hi_half(symbol_meaning[p].command);
    base_put_word(name);
    base_put_word(meaning);
}

void dump_symbols() {
    base_put_int(spill_cursor);
    int32_t named = static_cast<int32_t>(SYM_PLACEHOLDER - 1) - spill_cursor;
    for (SymbolId p = 1; p <= spill_cursor; ++p) {
        // The entry of the last collision slot ends the first part for the reader, so it
        // goes out even in the unlikely case that it has no name.
        if (symbol_name[p].name == 0 && p != spill_cursor) continue;
        base_put_int(p);
        put_symbol_words(p);
        if (symbol_name[p].name != 0) ++named;
    }
    for (uint32_t p = spill_cursor + 1u; p <= SYM_LAST; ++p)
        put_symbol_words(static_cast<SymbolId>(p));
    names_created = named;
    base_put_int(names_created);
    put_newline();
    put_int(names_created);
    put_string(S_BASE_SYMBOLS_LABEL);
}

void dump_settings() {
    base_put_int(iq_count);
    for (uint32_t k = 1; k <= iq_count; ++k) {
        base_put_int(iq_value[k]);
        base_put_int(iq_name[k]);
    }
    base_put_int(each_job_symbol);
    base_put_int(interaction_mode);
    base_put_int(base_banner);
    base_put_int(group_open_sym);
    base_put_int(group_close_sym);
    base_put_int(serial_counter);
    base_put_int(BASE_TRAILER);
}

}  // namespace

void dump_base() {
    make_base_banner();
    write_base_file();
}

void write_base_file() {
    settle_base_extension();
    base_file = open_job_output(S_BASE_EXT, S_BASE_FILE_KIND);
    std::string full = opened_full_name;
    put_fresh_string(S_BASE_DUMP_NOTICE);
    StringId shown = name_string_of(full);
    put_string(shown);
    if (shown >= 256 && shown + 1 == string_count) drop_string(shown);
    put_fresh_string(base_banner);

    start_base_writing();
    dump_header();
    dump_pool();
    dump_node_store();
    dump_symbols();
    dump_settings();

    iq_value[IQ_TRACE_STATS] = 0;
    finish_base_writing();
    dos::close_file(base_file);
    base_file = dos::NO_FILE;
}

}  // namespace ql
