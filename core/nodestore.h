// The node store and the ligature/kern store: flat arrays of 4-byte words as the
// program sees them, held in 1024-byte pages of which only as many stay in conventional
// memory as it has room for; the others wait in extended memory, expanded memory or a
// swap file. Every word of either store is reached through node_word or ligkern_word.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/types.h"
#include "dos/host.h"

namespace ql {

// A word of either store. The bytes are little-endian whatever the host: base files
// hold words as they are, so every view is defined by byte position.
struct MemoryWord {
    uint8_t bytes[4];

    uint16_t lo_half() const { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }
    uint16_t hi_half() const { return static_cast<uint16_t>(bytes[2] | bytes[3] << 8); }
    uint8_t subtag_byte() const { return bytes[2]; }
    uint8_t tag_byte() const { return bytes[3]; }
    int32_t whole() const {
        uint32_t u = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                     static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
        return static_cast<int32_t>(u);  // two's complement, modulo 2^32
    }
    uint8_t quarter0() const { return bytes[0]; }
    uint8_t quarter1() const { return bytes[1]; }
    uint8_t quarter2() const { return bytes[2]; }
    uint8_t quarter3() const { return bytes[3]; }

    void set_lo_half(uint16_t v) {
        bytes[0] = static_cast<uint8_t>(v);
        bytes[1] = static_cast<uint8_t>(v >> 8);
    }
    void set_hi_half(uint16_t v) {
        bytes[2] = static_cast<uint8_t>(v);
        bytes[3] = static_cast<uint8_t>(v >> 8);
    }
    void set_subtag_byte(uint8_t v) { bytes[2] = v; }
    void set_tag_byte(uint8_t v) { bytes[3] = v; }
    void set_whole(int32_t v) {
        uint32_t u = static_cast<uint32_t>(v);
        bytes[0] = static_cast<uint8_t>(u);
        bytes[1] = static_cast<uint8_t>(u >> 8);
        bytes[2] = static_cast<uint8_t>(u >> 16);
        bytes[3] = static_cast<uint8_t>(u >> 24);
    }
    void set_quarter0(uint8_t v) { bytes[0] = v; }
    void set_quarter1(uint8_t v) { bytes[1] = v; }
    void set_quarter2(uint8_t v) { bytes[2] = v; }
    void set_quarter3(uint8_t v) { bytes[3] = v; }
};
static_assert(sizeof(MemoryWord) == 4);

// Highest index of a node; 65535 is never a node.
constexpr NodeRef NODE_STORE_TOP = 65534;

constexpr uint32_t PAGE_WORDS = 256;
constexpr uint32_t PAGE_BYTES = 1024;
constexpr uint16_t LIGKERN_WORDS = 5120;
constexpr uint16_t MAX_FRAMES = 512;
constexpr uint16_t NO_SLOT = 0xFFFF;

// Store indices.
constexpr uint8_t STORE_NODE = 0;
constexpr uint8_t STORE_LIGKERN = 1;
constexpr uint8_t STORE_COUNT = 2;

// Back stores, in the order they are tried.
constexpr uint8_t BACK_NONE = 0;
constexpr uint8_t BACK_XMS = 1;
constexpr uint8_t BACK_EMS = 2;
constexpr uint8_t BACK_DISK = 3;

struct PageTableEntry {
    uint16_t frame;  // segment of the frame holding the page; 0 = not resident
    uint16_t slot;   // back-store slot of the page's copy; NO_SLOT = never written out
};

// One resident page. The data come first, so the frame's address is that of word 0.
struct PageFrame {
    MemoryWord words[PAGE_WORDS];
    PageTableEntry* entry;  // the entry of the page held
    uint32_t stamp;         // switch count at the last access that reached this page
    uint16_t next;          // segment of the next frame in the ring of all frames
    uint8_t page;
    uint8_t store;
};
static_assert(sizeof(PageFrame) <= 1040, "a frame must fit in 65 paragraphs");

struct PagedArray {
    char name[7];  // as the statistics show it
    uint8_t last_page;
    PageTableEntry* table;
    // Pages now resident. Wider than a byte: the node store alone may have all 256 of
    // its pages resident when frames are short for the ligature/kern store.
    uint16_t resident;
    uint16_t touched;  // pages ever used
    // The accessor's cache: the page last reached and the frame holding it.
    uint8_t cached_page;
    PageFrame* cached_frame;
};

// --- paging layer state ---
extern PageTableEntry node_page_table[256];
extern PageTableEntry ligkern_page_table[20];
extern PagedArray paged_stores[STORE_COUNT];
extern uint32_t switch_count;    // page changes by the accessors; the clock of the stamps
extern uint32_t swap_out_count;  // pages written to the back store
extern uint16_t frames_allocated;
extern bool frames_may_grow;
extern uint16_t ring_cursor;  // segment of the frame most recently allocated or chosen
extern uint16_t slots_used;
extern uint16_t total_pages;
extern uint8_t back_store;   // BACK_NONE until the first eviction
extern uint16_t xms_handle;  // 0 = not in use
extern uint16_t ems_handle;  // 0 = not in use
extern dos::FileHandle swap_file;
// The swap file's host name, empty while there is none. A fixed array rather than a
// string: the exit handler may have to remove the file from inside a signal handler,
// where nothing may be allocated.
constexpr size_t SWAP_NAME_BYTES = 4096;
extern char swap_file_name[SWAP_NAME_BYTES];
// What the configuration step found: an extended-memory driver of version 3.00 or
// later, an expanded-memory manager of version 4.0 or later.
extern bool xms_found;
extern bool ems_found;

// Configuration step: looks for the extended-memory driver unless -x was given and for
// the expanded-memory manager unless -e was given.
void detect_back_stores();

// Start-up: empty page tables, no frames, no back store; then page 0 of each store is
// brought in. Conventional memory has the room the platform setting gives.
void init_paging();
// The same with room for `frame_room` frames. A store, back store or frame pool held from
// an earlier start is given up first. Fewer than two frames end the program.
void init_paging_with_room(uint16_t frame_room);

// A miss of an accessor: makes `page` of `store` resident and returns its frame.
PageFrame* load_page(uint8_t store, uint8_t page);
// The accessors' path for a page change.
MemoryWord& switch_page(uint8_t store, uint16_t index);
// node_word's path for a page change.
MemoryWord& switch_node_page(NodeRef p);

// The word at `p` of the node store. The reference holds only until the next call of
// either accessor.
inline MemoryWord& node_word(NodeRef p) {
    const PagedArray& a = paged_stores[STORE_NODE];
    if ((p >> 8) == a.cached_page) return a.cached_frame->words[p & 0xFF];
    return switch_node_page(p);
}

// The word at `k` (below LIGKERN_WORDS) of the ligature/kern store; the same rule holds.
inline MemoryWord& ligkern_word(uint16_t k) {
    const PagedArray& a = paged_stores[STORE_LIGKERN];
    if ((k >> 8) == a.cached_page) return a.cached_frame->words[k & 0xFF];
    return switch_page(STORE_LIGKERN, k);
}

// The statistics as report_paging writes them.
std::string paging_report_text();
// Writes the statistics into a text file (the transcript at the end of the run).
void report_paging(dos::FileHandle file);

// Exit handler: gives the back store back to the system. When a fatal signal is ending
// the process only the swap file is closed and removed: the emulated extended and
// expanded memory go with the process, and freeing them is not async-signal-safe.
void release_backing_store();

}  // namespace ql
