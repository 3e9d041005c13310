// Base files: the whole state of an initialisation run, written by qlini at the end of
// the run and loaded at start-up by both programs.
//
// A base file is a plain sequence of 32-bit words, written and read in the same order
// through a 512-byte block buffer; the reader checks every word that could make a later
// step go astray and gives up at the first one that does not fit.
#pragma once
#include <cstdint>

#include "core/nodestore.h"

namespace ql {

// The last word of every base file: it only confirms that reading ended in step with
// writing (the first word, the pool check value, identifies the build).
constexpr int32_t BASE_TRAILER = 0x53414251;  // its four bytes read "QBAS" in the file

// The block buffer through which the words pass.
constexpr uint32_t BASE_BLOCK_WORDS = 128;
// Bytes of the code page name kept in a base: a length byte and up to 11 characters.
constexpr uint32_t BASE_CODE_PAGE_BYTES = 12;

// Finds and opens the base file named after "&" on the first line, or the default one;
// reports on the terminal and returns false if neither can be opened.
bool open_base_file();
// Reads the opened base file into the tables; false after a reported failure.
bool load_base();
void close_base_file();

// qlini only: makes a new base banner and writes the present state into a new base file
// named after the job.
void dump_base();
// The same without a new banner: the file holds the present state as it stands (loading
// it and writing it again gives the same file).
void write_base_file();

// --- the block buffer, shared by the writer and the reader ---
extern MemoryWord base_block[BASE_BLOCK_WORDS];
extern uint8_t base_index;  // the word last used; 255 (-1) before the first word written
extern dos::FileHandle base_file;
// A short or failed read has happened; a load then fails.
extern bool base_read_failed;

// Writing: the first word goes into position 0 of the buffer.
void start_base_writing();
void base_put_word(MemoryWord w);
void base_put_int(int32_t v);
// Writes the partly filled last block whole, if it holds any word.
void finish_base_writing();
// The characters pool_chars[0 .. pool_end - 1], four to a word (character k in byte
// k mod 4): whole groups while another group still ends before pool_end, then one word
// with the last four characters, which may repeat some of the group before. (qlini only.)
void base_put_pool_chars();
// Reading: the first access reads a block.
void start_base_reading();
MemoryWord base_get_word();
int32_t base_get_int();
// Reads what base_put_pool_chars wrote for the present pool_end.
void base_get_pool_chars();

}  // namespace ql
