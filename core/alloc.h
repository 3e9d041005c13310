// Allocation in the node store. The low area holds variable-size nodes, kept as a ring
// of free blocks searched first-fit from where the last search succeeded; the high area
// holds one-word nodes on a single free list and grows down from the top. The two
// areas grow toward each other and never shrink.
#pragma once
#include <cstdint>

#include "core/nodestore.h"
#include "core/types.h"

namespace ql {

constexpr NodeRef EMPTY_MARK = 0xFFFF;       // lo_half of the first word of a free block
constexpr NodeRef SENTINEL_REF = 65534;      // end marker of certain lists
constexpr NodeRef LOW_AREA_BASE = 23;        // first word after the static low nodes
constexpr NodeRef HIGH_STATIC_BASE = 65532;  // first of the static high words
constexpr NodeRef INITIAL_LOW_AREA_END = 1023;
// A take_node request this large only merges neighbouring free blocks.
constexpr int32_t MERGE_ONLY_REQUEST = 1 << 30;

// --- allocation state ---
extern NodeRef free_ring_start;    // free block where the next search begins
extern NodeRef single_free_head;   // head of the one-word free list, NULL_REF if empty
extern NodeRef low_area_end;       // last word of the low area (the boundary word)
extern NodeRef high_area_start;    // first word of the high area
extern int32_t words_in_low_use;   // static words included
extern int32_t words_in_high_use;  // static words included

// A free block at p: word p holds EMPTY_MARK and the size, word p+1 the ring links.
inline bool is_free_block(NodeRef p) {
    return node_word(p).lo_half() == EMPTY_MARK;
}
inline uint16_t free_block_size(NodeRef p) {
    return node_word(p).hi_half();
}
inline void set_free_block_size(NodeRef p, uint16_t s) {
    node_word(p).set_hi_half(s);
}
inline NodeRef free_ring_next(NodeRef p) {
    return node_word(static_cast<NodeRef>(p + 1)).lo_half();
}
inline NodeRef free_ring_prev(NodeRef p) {
    return node_word(static_cast<NodeRef>(p + 1)).hi_half();
}
inline void set_free_ring_next(NodeRef p, NodeRef q) {
    node_word(static_cast<NodeRef>(p + 1)).set_lo_half(q);
}
inline void set_free_ring_prev(NodeRef p, NodeRef q) {
    node_word(static_cast<NodeRef>(p + 1)).set_hi_half(q);
}

// The initialising variant's empty store: one free block of 1000 words at 23, the
// boundary word at 1023, the static high words cleared, the counters at the static words.
void init_node_areas();

// A one-word node, its lo_half NULL_REF.
NodeRef take_word();
// Puts a one-word node back at the head of the free list.
inline void give_word(NodeRef p) {
    node_word(p).set_lo_half(single_free_head);
    single_free_head = p;
    --words_in_high_use;
}
// A node of s words, its first lo_half NULL_REF.
NodeRef take_node(int32_t s);
// Returns the s-word node p to the free ring (merging waits for take_node).
void give_node(NodeRef p, int32_t s);
// Returns a chain of one-word nodes linked through lo_half.
void give_word_list(NodeRef p);
// Returns a chain whose members are one-word nodes or two-word nodes.
void give_mixed_list(NodeRef p);
// Merges neighbouring free blocks and orders the ring by address (before a dump).
void sort_free_ring();
// Abandons every variable-size node: the low area becomes one free block reaching up to
// the high area.
void reset_low_area();

// Words the two areas span together, as the usage report gives them.
inline int32_t memory_words_spanned() {
    return static_cast<int32_t>(low_area_end) + 65534 - high_area_start + 2;
}

}  // namespace ql
