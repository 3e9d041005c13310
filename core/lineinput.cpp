// Reading lines. Input files go through one shared 1024-byte block buffer, followed by
// a fixed carriage return so that the scan for a line end always stops inside it.
#include "core/lineinput.h"

#include "core/driver.h"
#include "core/errors.h"
#include "core/print.h"
#include "core/strings.h"
#include "dos/host.h"
#include "frontend/input.h"
#include "pool_ids.h"

namespace ql {

namespace {

enum FileState : uint8_t { FILE_CLOSED = 0, FILE_OPEN, FILE_AT_END };

struct ReaderFile {
    dos::FileHandle handle;
    uint8_t state;
    uint32_t block_pos;  // file position of the block
    uint16_t index;      // next byte in the block
    uint16_t count;      // bytes in the block
};

ReaderFile files[INPUT_FILE_SLOTS + 1];
uint8_t block[READ_BLOCK_SIZE + 1];
int block_owner = -1;

void fill_block(ReaderFile& f, uint8_t slot) {
    dos::seek_to(f.handle, f.block_pos);
    f.count = static_cast<uint16_t>(dos::read_bytes(f.handle, block, READ_BLOCK_SIZE));
    if (f.count < READ_BLOCK_SIZE) block[f.count] = CTRL_Z;
    block[READ_BLOCK_SIZE] = 13;
    block_owner = slot;
}

// Makes the slot's block current, reading the next one when this one is used up.
void ensure_block(uint8_t slot) {
    ReaderFile& f = files[slot];
    if (block_owner != slot) fill_block(f, slot);
    if (f.index == READ_BLOCK_SIZE) {
        f.block_pos += READ_BLOCK_SIZE;
        f.index = 0;
        fill_block(f, slot);
    }
}

uint8_t peek_byte(uint8_t slot) {
    ensure_block(slot);
    return block[files[slot].index];
}

}  // namespace

int open_input_file(uint8_t slot, const std::string& name) {
    int err = 0;
    dos::FileHandle h = dos::open_read(name, &err);
    if (h == dos::NO_FILE) return err ? err : 2;
    ReaderFile& f = files[slot];
    f.handle = h;
    f.state = FILE_OPEN;
    f.block_pos = 0;
    f.index = 0;
    fill_block(f, slot);
    if (block[0] == CTRL_Z) f.state = FILE_AT_END;
    return 0;
}

bool input_file_at_end(uint8_t slot) {
    return files[slot].state != FILE_OPEN;
}

bool next_line_piece(uint8_t slot, const uint8_t*& piece, uint32_t& length) {
    ReaderFile& f = files[slot];
    ensure_block(slot);
    uint32_t start = f.index, i = start;
    while (block[i] != 13 && block[i] != 10 && block[i] != CTRL_Z) ++i;
    if (i > start) {
        // A run of characters; at the block's end it continues in the next call.
        piece = block + start;
        length = i - start;
        f.index = static_cast<uint16_t>(i);
        return true;
    }
    if (i == READ_BLOCK_SIZE && f.count == READ_BLOCK_SIZE) {
        // Only the sentinel: the line goes on in the next block.
        ensure_block(slot);
        return next_line_piece(slot, piece, length);
    }
    uint8_t c = block[i];
    length = 0;
    if (c == CTRL_Z) {
        f.state = FILE_AT_END;
        return false;
    }
    ++f.index;
    if (c == 13 && peek_byte(slot) == 10) ++f.index;
    if (peek_byte(slot) == CTRL_Z) f.state = FILE_AT_END;
    return false;
}

void close_input_file(uint8_t slot) {
    ReaderFile& f = files[slot];
    if (f.state != FILE_CLOSED) dos::close_file(f.handle);
    f.state = FILE_CLOSED;
    f.handle = dos::NO_FILE;
    if (block_owner == slot) block_owner = -1;
}

void close_all_input_files() {
    for (uint8_t k = 1; k <= INPUT_FILE_SLOTS; ++k) close_input_file(k);
}

namespace {

// Puts one input byte into the buffer at buf_last, watching the buffer's limit.
void store_input_byte(uint8_t byte) {
    if (buf_last >= max_buffer_use) {
        max_buffer_use = buf_last + 1;
        // A line may start as late as position 500, so the limit can be passed by more
        // than one at once.
        if (max_buffer_use >= BUFFER_SIZE) {
            if (base_banner == 0) {
                terminal_text("Buffer size exceeded!");
                terminal_line_end();
                dos::exit_process(EXIT_STARTUP_FAILURE);
            }
            cur_level.cursor = static_cast<uint16_t>(buf_first);
            cur_level.bound = static_cast<uint16_t>(buf_last);
            capacity_overflow(S_CAP_BUFFER, static_cast<int32_t>(BUFFER_SIZE));
        }
    }
    line_buf[buf_last++] = input_code[byte];
}

// Appends input bytes to the line; nonblank_end follows the line's last non-blank, since
// trailing blanks are dropped.
void append_input(const uint8_t* bytes, uint32_t n, uint32_t& nonblank_end) {
    for (uint32_t i = 0; i < n; ++i) {
        store_input_byte(bytes[i]);
        if (line_buf[buf_last - 1] != ' ') nonblank_end = buf_last;
    }
}

}  // namespace

void load_line_from_host(const char* bytes, uint32_t n) {
    buf_last = buf_first;
    uint32_t nonblank_end = buf_first;
    append_input(reinterpret_cast<const uint8_t*>(bytes), n, nonblank_end);
    buf_last = nonblank_end;
}

bool read_line(uint8_t slot) {
    buf_last = buf_first;
    if (slot == TERMINAL_SLOT) {
        flush_output();
        std::string line;
        if (!dos::term_read_line(line)) return false;
        load_line_from_host(line.data(), static_cast<uint32_t>(line.size()));
        return true;
    }
    if (input_file_at_end(slot)) return false;
    uint32_t nonblank_end = buf_first;
    const uint8_t* piece;
    uint32_t n;
    while (next_line_piece(slot, piece, n)) append_input(piece, n, nonblank_end);
    buf_last = nonblank_end;
    return true;
}

void read_terminal_line() {
    if (!read_line(TERMINAL_SLOT)) fatal_stop(S_HELP_END_OF_INPUT);
    terminal_column = 0;
    // The typed line goes into the transcript only.
    if (output_target == TO_TERMINAL || output_target == TO_BOTH) {
        --output_target;
        for (uint32_t k = buf_first; k < buf_last; ++k) put_string(line_buf[k]);
        put_newline();
        ++output_target;
    }
    line_buf[buf_last] = '%';
}

}  // namespace ql
