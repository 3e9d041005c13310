// The font metric file: glyph dimensions, the ligature and kern program, next-larger
// lists, built-up recipes, header bytes and font parameters, collected during the run
// and written at its end.
//
// The metric statements fill the tables below while the program runs; the emit statement
// records each glyph's dimensions (eval/statements.h). At the end of the run the
// dimensions are sorted into lists of distinct values in the node store, merged into as
// few values as the file allows, and the file is written big-endian in 4-byte words.
#pragma once
#include <cstdint>

#include "core/nodestore.h"
#include "core/types.h"
#include "dos/host.h"

namespace ql {

// Header bytes 1..100; -1 while unset.
extern int16_t hdr_byte[101];

// Start of every run: nothing collected.
void init_metric_data();

// The metric statements (modifier 0 next-larger list, 1 ligature/kern program, 2 built-up
// recipe, 3 header bytes, 4 font parameters), entered with the command word current.
void exec_metric_command(int32_t modifier);

// End of run: clusters the dimensions, computes the check sum and, when fonts are being
// made, writes the file.
void write_metric_file();

// After write_metric_file: glyph g's width as it went into the file (clustered).
Fixed16 clustered_width(uint8_t g);
// A dimension in units of the design size with 20 fraction bits, reduced to what the
// file can hold (and counted) when it is too large.
int32_t fixword_of(Fixed16 x);

// ---------------------------------------------------------------------------------------
// The writer's own state and routines, shared by the statements (metricprogram.cpp) and
// the clustering and writing (metricwrite.cpp).

// What a glyph's remainder byte means.
enum TagKind : uint8_t {
    TAG_NONE = 0,
    TAG_LIGKERN = 1,      // the remainder is where its ligature/kern program starts
    TAG_NEXT_LARGER = 2,  // the remainder is the next larger glyph
    TAG_EXTENSIBLE = 3,   // the remainder is its built-up recipe
};

// Capacities of the tables.
constexpr int32_t LIGKERN_CAPACITY = 5000;  // steps (one more only for the boundary)
constexpr int32_t KERN_CAPACITY = 500;
constexpr int32_t RECIPE_CAPACITY = 256;
constexpr int32_t HEADER_CAPACITY = 100;
constexpr int32_t PARAM_CAPACITY = 50;
// "No position": no chain waiting for a local label, no boundary program.
constexpr int32_t NO_POS = 5000;
// Skip bytes: 128 ends a glyph's program; above 128 the step is not an instruction.
constexpr uint8_t STOP_MARK = 128;
constexpr uint8_t UNCONDITIONAL_STOP = 129;
// The glyph code that stands for the word boundary in a ligature/kern program.
constexpr int32_t BOUNDARY_GLYPH = 256;
// Largest change of a clustered value that passes without a note: 1/16.
constexpr Fixed16 ROUNDING_NOTE_LIMIT = 4096;

// --- per-glyph data ---
extern uint8_t glyph_tag[256];  // a TagKind
extern uint16_t glyph_rem[256];
// The glyph's node in the sorted list of each dimension, set at the end of the run
// (NULL_REF before; heights, depths and italic corrections of 0 use ZERO_VALUE_NODE).
extern NodeRef wd_node[256], ht_node[256], dp_node[256], ic_node[256];

// --- font parameters and built-up recipes ---
extern Fixed16 fparam[PARAM_CAPACITY + 1];  // 1..fparam_count
extern int32_t fparam_count;
extern uint8_t recipe[RECIPE_CAPACITY][4];  // top, middle, bottom, repeater
extern int32_t recipe_count;

// --- the ligature/kern program (steps in the ligature/kern store) ---
extern int32_t lk_count;
extern Fixed16 kern_table[KERN_CAPACITY];
extern int32_t kern_count;
// Glyphs labelled in the program, in the order the labels were set; label_pos[0] is a
// sentinel of -1 below every position.
extern int32_t label_pos[257];
extern uint8_t label_glyph[257];
extern int32_t label_top;
// For each glyph, the last step of the chain of skips waiting for its local label.
extern int32_t skip_chain[256];
extern int32_t boundary_pos;

// --- clustering ---
extern int32_t next_gap;
extern Fixed16 max_shift;
extern int32_t excess_count;

// --- writing ---
extern int32_t width_count, height_count, depth_count, italic_count;
extern NodeRef width_head, height_head, depth_head, italic_head;
extern Fixed16 dimen_limit;
extern int32_t clamped_count;
extern int32_t lk_prefix;
extern bool boundary_prefix;
// The file goes out through this buffer, written whenever it is full and at the end.
constexpr uint32_t METRIC_BUFFER_SIZE = 1024;
extern uint8_t metric_buffer[METRIC_BUFFER_SIZE];
extern uint32_t metric_buffer_pos;
extern dos::FileHandle metric_file;

// The four bytes of a step: skip (byte 3), next glyph (2), operation (1), remainder (0).
inline uint8_t step_skip(int32_t k) {
    return ligkern_word(static_cast<uint16_t>(k)).quarter3();
}
inline uint8_t step_next(int32_t k) {
    return ligkern_word(static_cast<uint16_t>(k)).quarter2();
}
inline uint8_t step_op(int32_t k) {
    return ligkern_word(static_cast<uint16_t>(k)).quarter1();
}
inline uint8_t step_rem(int32_t k) {
    return ligkern_word(static_cast<uint16_t>(k)).quarter0();
}
inline void set_step_skip(int32_t k, uint8_t b) {
    ligkern_word(static_cast<uint16_t>(k)).set_quarter3(b);
}
inline void set_step(int32_t k, uint8_t skip, uint8_t next, uint8_t op, uint8_t rem) {
    MemoryWord& w = ligkern_word(static_cast<uint16_t>(k));
    w.set_quarter3(skip);
    w.set_quarter2(next);
    w.set_quarter1(op);
    w.set_quarter0(rem);
}

// A node of a sorted value list: link and index in word 0, the value in word 1.
inline NodeRef sorted_next(NodeRef p) {
    return node_word(p).lo_half();
}
inline void set_sorted_next(NodeRef p, NodeRef q) {
    node_word(p).set_lo_half(q);
}
inline uint16_t sorted_index(NodeRef p) {
    return node_word(p).hi_half();
}
inline void set_sorted_index(NodeRef p, uint16_t k) {
    node_word(p).set_hi_half(k);
}
inline Fixed16 sorted_value(NodeRef p) {
    return node_word(static_cast<NodeRef>(p + 1)).whole();
}
inline void set_sorted_value(NodeRef p, Fixed16 v) {
    node_word(static_cast<NodeRef>(p + 1)).set_whole(v);
}
constexpr int32_t SORTED_NODE_SIZE = 2;

// The statements' pieces.
// Reads the next token and an expression giving a glyph code 0..255 (0 after an error).
int32_t read_glyph_code();
// Gives glyph g its tag and remainder unless it has one already (an error then).
void set_glyph_tag(int32_t g, uint8_t tag, int32_t rem);
// Names glyph g in a message: the character, the boundary or its code.
void put_glyph_name(int32_t g);
// Gives every step of the skip chain that ends at step k the stop mark.
void cancel_skips(int32_t k);

// The clustering: the list hangs from SCRATCH_HEAD and ends with BIG_VALUE_NODE.
NodeRef insert_sorted(Fixed16 v);
int32_t cover_count(int32_t d);
int32_t cover_threshold(int32_t m);
int32_t cluster_values(int32_t m);
void report_rounding(uint8_t k);
void check_design_size();
void compute_checksum();

}  // namespace ql
