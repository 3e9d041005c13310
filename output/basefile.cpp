// Finding base files, and the block buffer through which their words pass.
#include "output/basefile.h"

#include <string>

#include "core/driver.h"
#include "core/print.h"
#include "dos/config.h"
#include "dos/host.h"
#include "frontend/filenames.h"
#include "frontend/input.h"

namespace ql {

MemoryWord base_block[BASE_BLOCK_WORDS];
uint8_t base_index;
dos::FileHandle base_file = dos::NO_FILE;
bool base_read_failed;

namespace {

bool try_open_base() {
    std::string full = resolve_file_name(SEARCH_BASES, packed_name);
    if (full.empty()) return false;
    base_file = dos::open_read(full);
    return base_file != dos::NO_FILE;
}

constexpr uint8_t BEFORE_FIRST_WORD = 255;
constexpr uint8_t LAST_POSITION = BASE_BLOCK_WORDS - 1;

}  // namespace

bool open_base_file() {
    uint32_t loc = cur_level.cursor;
    if (line_buf[loc] == '&') {
        ++loc;
        uint32_t j = loc;
        while (j < cur_level.bound && line_buf[j] != ' ') ++j;
        if (j > loc) {
            pack_base_name(loc, j - 1);
            if (try_open_base()) {
                cur_level.cursor = static_cast<uint16_t>(j);
                return true;
            }
        }
        terminal_text("Sorry, I can't find that base;");
        terminal_text(" will try ");
        terminal_text(run_options.base_name);
        terminal_text(".");
        terminal_line_end();
    }
    packed_name = std::string(run_options.base_name) + ".bas";
    if (try_open_base()) return true;
    terminal_text("I can't find the default (");
    terminal_text(run_options.base_name);
    terminal_text(") base file!");
    terminal_line_end();
    return false;
}

void close_base_file() {
    dos::close_file(base_file);
    base_file = dos::NO_FILE;
}

void start_base_writing() {
    base_index = BEFORE_FIRST_WORD;
}

void base_put_word(MemoryWord w) {
    if (base_index == LAST_POSITION) {
        dos::write_bytes(base_file, base_block, sizeof base_block);
        base_index = 0;
    } else {
        ++base_index;  // from the start value 255 this wraps to 0
    }
    base_block[base_index] = w;
}

void base_put_int(int32_t v) {
    MemoryWord w;
    w.set_whole(v);
    base_put_word(w);
}

void finish_base_writing() {
    // The unused tail of a partly filled block goes out with whatever the buffer holds.
    if (base_index != BEFORE_FIRST_WORD) dos::write_bytes(base_file, base_block, sizeof base_block);
    base_index = BEFORE_FIRST_WORD;
}

void start_base_reading() {
    base_index = LAST_POSITION;
    base_read_failed = false;
}

MemoryWord base_get_word() {
    if (base_index == LAST_POSITION) {
        base_index = 0;
        // A file cut short ends in a partial block, or in none: the words that did not
        // arrive read as zero, and the load fails whatever they would have been.
        size_t got =
            base_read_failed ? 0 : dos::read_bytes(base_file, base_block, sizeof base_block);
        if (got < sizeof base_block) {
            base_read_failed = true;
            for (MemoryWord& w : base_block) w.set_whole(0);
        }
    } else {
        ++base_index;
    }
    return base_block[base_index];
}

int32_t base_get_int() {
    return base_get_word().whole();
}

}  // namespace ql
