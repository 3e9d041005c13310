// Taking and giving back nodes. Every word is reached through node_word, and no
// reference to a word is kept across another access: with few frames any access may
// move the page of an earlier one out of memory.
#include "core/alloc.h"

#include "frontend/tokenlists.h"

#include "core/errors.h"
#include "pool_ids.h"

namespace ql {

NodeRef free_ring_start;
NodeRef single_free_head;
NodeRef low_area_end;
NodeRef high_area_start;
int32_t words_in_low_use;
int32_t words_in_high_use;

namespace {

void clear_word(NodeRef p) {
    node_word(p).set_whole(0);
}

// Takes q out of the ring by joining its neighbours.
void unlink_free_block(NodeRef q) {
    NodeRef prev = free_ring_prev(q);
    NodeRef next = free_ring_next(q);
    set_free_ring_next(prev, next);
    set_free_ring_prev(next, prev);
}

// Puts the block p, which is not in the ring, into it just before free_ring_start. The
// neighbours are written first and p's own words last, so that a caller that writes p's
// other words afterwards stays on p's page.
void insert_before_ring_start(NodeRef p) {
    NodeRef prev = free_ring_prev(free_ring_start);
    set_free_ring_prev(free_ring_start, p);
    set_free_ring_next(prev, p);
    set_free_ring_next(p, free_ring_start);
    set_free_ring_prev(p, prev);
}

// A free block of the given size at p, alone in a ring of its own.
void make_lone_free_block(NodeRef p, uint16_t size) {
    node_word(p).set_lo_half(EMPTY_MARK);
    set_free_block_size(p, size);
    set_free_ring_next(p, p);
    set_free_ring_prev(p, p);
}

// The store is full. The text being absorbed (if any) is shown first, since a runaway
// definition or argument is the usual reason.
[[noreturn]] void main_memory_overflow() {
    put_runaway();
    capacity_overflow(S_CAP_MAIN_MEMORY, 65535);
}

// Moves the boundary word up: by 1000 words while the gap is wide, by half the gap
// (plus one) when it is narrow, so that the last words are reached before giving up.
void grow_low_area() {
    int32_t gap = high_area_start - low_area_end;
    int32_t t = gap >= 1998 ? low_area_end + 1000 : low_area_end + 1 + gap / 2;
    if (t > 65535) t = 65535;
    NodeRef q = low_area_end;
    node_word(q).set_lo_half(EMPTY_MARK);
    set_free_block_size(q, static_cast<uint16_t>(t - q));
    insert_before_ring_start(q);
    low_area_end = static_cast<NodeRef>(t);
    clear_word(low_area_end);
    free_ring_start = q;
}

}  // namespace

void init_node_areas() {
    free_ring_start = LOW_AREA_BASE;
    single_free_head = NULL_REF;
    low_area_end = INITIAL_LOW_AREA_END;
    high_area_start = HIGH_STATIC_BASE;
    words_in_low_use = LOW_AREA_BASE;
    words_in_high_use = NODE_STORE_TOP + 1 - HIGH_STATIC_BASE;
    make_lone_free_block(LOW_AREA_BASE, INITIAL_LOW_AREA_END - LOW_AREA_BASE);
    clear_word(low_area_end);
    for (uint32_t p = HIGH_STATIC_BASE; p <= NODE_STORE_TOP; ++p)
        clear_word(static_cast<NodeRef>(p));
}

NodeRef take_word() {
    NodeRef p = single_free_head;
    if (p != NULL_REF) {
        single_free_head = node_word(p).lo_half();
    } else {
        p = --high_area_start;
        if (high_area_start <= low_area_end) main_memory_overflow();
    }
    node_word(p).set_lo_half(NULL_REF);
    ++words_in_high_use;
    return p;
}

NodeRef take_node(int32_t s) {
    for (;;) {
        NodeRef p = free_ring_start;
        do {
            // Merge the free blocks that follow p into p.
            NodeRef q = static_cast<NodeRef>(p + free_block_size(p));
            for (;;) {
                // Both halves of q's first word are read at once: unlinking q writes only
                // its neighbours' link words.
                const MemoryWord head = node_word(q);
                if (head.lo_half() != EMPTY_MARK) break;
                unlink_free_block(q);
                if (q == free_ring_start) free_ring_start = free_ring_next(q);
                q = static_cast<NodeRef>(q + head.hi_half());
            }
            int32_t r = q - s;
            if (r > p + 1) {
                // The node is the upper part of the block; at least two words stay free.
                // The node's word is written first: it lies by the block's end, where the
                // merging just read, and the block's own word is read again next time.
                node_word(static_cast<NodeRef>(r)).set_lo_half(NULL_REF);
                set_free_block_size(p, static_cast<uint16_t>(r - p));
                free_ring_start = p;
                words_in_low_use += s;
                return static_cast<NodeRef>(r);
            }
            if (r == p && free_ring_next(p) != p) {
                // The whole block is the node; the ring keeps its other members.
                free_ring_start = free_ring_next(p);
                unlink_free_block(p);
                node_word(p).set_lo_half(NULL_REF);
                words_in_low_use += s;
                return p;
            }
            set_free_block_size(p, static_cast<uint16_t>(q - p));
            p = free_ring_next(p);
        } while (p != free_ring_start);
        if (s == MERGE_ONLY_REQUEST) return 65535;
        if (low_area_end + 2 >= high_area_start) main_memory_overflow();
        grow_low_area();
    }
}

void give_node(NodeRef p, int32_t s) {
    insert_before_ring_start(p);
    set_free_block_size(p, static_cast<uint16_t>(s));
    node_word(p).set_lo_half(EMPTY_MARK);
    words_in_low_use -= s;
}

void give_word_list(NodeRef p) {
    if (p < high_area_start || p == SENTINEL_REF) return;
    NodeRef last = p;
    for (;;) {
        --words_in_high_use;
        NodeRef next = node_word(last).lo_half();
        if (next < high_area_start || next == SENTINEL_REF) break;
        last = next;
    }
    node_word(last).set_lo_half(single_free_head);
    single_free_head = p;
}

void give_mixed_list(NodeRef p) {
    while (p != NULL_REF) {
        NodeRef q = p;
        p = node_word(q).lo_half();
        if (q < high_area_start)
            give_node(q, 2);
        else
            give_word(q);
    }
}

void sort_free_ring() {
    take_node(MERGE_ONLY_REQUEST);
    // Cut the ring open after its start and insert the other blocks one by one into the
    // list that grows from the start; 65535 ends that list.
    NodeRef p = free_ring_next(free_ring_start);
    set_free_ring_next(free_ring_start, 65535);
    NodeRef old_start = free_ring_start;
    while (p != old_start) {
        NodeRef following = free_ring_next(p);
        if (p < free_ring_start) {
            set_free_ring_next(p, free_ring_start);
            free_ring_start = p;
        } else {
            NodeRef q = free_ring_start;
            for (NodeRef n = free_ring_next(q); n < p; n = free_ring_next(q)) q = n;
            set_free_ring_next(p, free_ring_next(q));
            set_free_ring_next(q, p);
        }
        p = following;
    }
    // Back links, and the ring closed again.
    p = free_ring_start;
    for (NodeRef n = free_ring_next(p); n != 65535; n = free_ring_next(p)) {
        set_free_ring_prev(n, p);
        p = n;
    }
    set_free_ring_next(p, free_ring_start);
    set_free_ring_prev(free_ring_start, p);
}

void reset_low_area() {
    free_ring_start = LOW_AREA_BASE;
    low_area_end = static_cast<NodeRef>(high_area_start - 1);
    make_lone_free_block(LOW_AREA_BASE, static_cast<uint16_t>(low_area_end - LOW_AREA_BASE));
    clear_word(low_area_end);
}

}  // namespace ql
