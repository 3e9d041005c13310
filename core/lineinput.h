// Line input: the terminal and the buffered reader of the language's input files.
#pragma once
#include <cstdint>
#include <string>

#include "core/types.h"

namespace ql {

constexpr uint32_t READ_BLOCK_SIZE = 1024;
constexpr uint8_t CTRL_Z = 26;

// Slot 0 is the terminal; slots 1..20 are the input files of the line levels.
constexpr uint8_t TERMINAL_SLOT = 0;
constexpr uint8_t INPUT_FILE_SLOTS = 20;

// Opens a file for the buffered reader; returns the host error number (0 on success).
int open_input_file(uint8_t slot, const std::string& name);
bool input_file_at_end(uint8_t slot);
// The next run of characters of the current line; false at the line's end.
bool next_line_piece(uint8_t slot, const uint8_t*& piece, uint32_t& length);
void close_input_file(uint8_t slot);
void close_all_input_files();

// Reads one line into line_buf from buf_first on and sets buf_last; false at the end.
bool read_line(uint8_t slot);
// Puts a line that came from the host (the command line) into the buffer like a line
// that was read.
void load_line_from_host(const char* bytes, uint32_t n);
// Reads a terminal line (the caller has printed the prompt); the end of terminal input
// is fatal. The line is echoed into the transcript.
void read_terminal_line();

}  // namespace ql
