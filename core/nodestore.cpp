// Paging of the node store and the ligature/kern store: frames in conventional memory,
// least-recently-used replacement, and the back store the evicted pages go to.
#include "core/nodestore.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/driver.h"
#include "core/print.h"
#include "dos/backstore.h"

namespace ql {

PageTableEntry node_page_table[256];
PageTableEntry ligkern_page_table[20];
PagedArray paged_stores[STORE_COUNT] = {
    {"mem", 255, node_page_table, 0, 0, 255, nullptr},
    {"lig", 19, ligkern_page_table, 0, 0, 19, nullptr},
};
uint32_t switch_count;
uint32_t swap_out_count;
uint16_t frames_allocated;
bool frames_may_grow;
uint16_t ring_cursor;
uint16_t slots_used;
uint16_t total_pages;
uint8_t back_store = BACK_NONE;
uint16_t xms_handle;
uint16_t ems_handle;
dos::FileHandle swap_file = dos::NO_FILE;
char swap_file_name[SWAP_NAME_BYTES];
bool xms_found;
bool ems_found;

namespace {

// The host address of the frame holding each resident page, nullptr for the others: the
// page tables name frames by segment, and this spares the page change the conversion.
PageFrame* node_frames[256];
PageFrame* ligkern_frames[20];
PageFrame** const store_frames[STORE_COUNT] = {node_frames, ligkern_frames};

// How much of the swap file the exit handler may touch: its name once complete, its
// handle as well once open. Raised only after what it covers has been written, so a
// signal arriving at any moment never finds either half-written.
enum : int { SWAP_NONE, SWAP_NAMED, SWAP_OPEN };
std::atomic<int> swap_state{SWAP_NONE};
static_assert(std::atomic<int>::is_always_lock_free, "read inside a signal handler");

PageFrame* frame_at(uint16_t segment) {
    return std::launder(reinterpret_cast<PageFrame*>(dos::paragraph_address(segment)));
}

// The fatal reports of the paging layer: a line of their own on the terminal, then
// exit code 4 (the exit handlers still give the back store back).
[[noreturn]] void paging_failure(const char* message) {
    flush_output();
    if (terminal_column > 0) terminal_line_end();
    terminal_text(message);
    terminal_line_end();
    dos::exit_process(EXIT_STARTUP_FAILURE);
}

[[noreturn]] void paging_failure_with_code(const char* lead, unsigned code, const char* tail) {
    char text[64];
    std::snprintf(text, sizeof text, "%s%u%s", lead, code, tail);
    paging_failure(text);
}

// Closes and removes the swap file, if there is one; only async-signal-safe calls.
void release_swap_file() {
    int state = swap_state.load(std::memory_order_acquire);
    if (state == SWAP_NONE) return;
    // Removed before it is marked gone: should a signal come in between, its handler
    // repeats a close and an unlink that fail harmlessly, where the other order could
    // leave the file behind. Errors are of no interest any more.
    if (state == SWAP_OPEN) dos::close_file(swap_file);
    dos::remove_swap_file(swap_file_name);
    swap_state.store(SWAP_NONE, std::memory_order_release);
}

// Gives the back store back, if one was opened: on the way out of the process, and
// before the paging layer starts afresh.
void release_back_store() {
    release_swap_file();
    // Inside a signal handler nothing more may be done; what is left dies with the process.
    if (dos::exiting_on_signal()) return;
    swap_file = dos::NO_FILE;
    swap_file_name[0] = '\0';
    if (xms_handle != 0) {
        uint8_t error;
        dos::xms_free(xms_handle, &error);
        xms_handle = 0;
    }
    if (ems_handle != 0) {
        dos::ems_release(ems_handle);
        ems_handle = 0;
    }
}

// A swap file of our own, open for records; 0 or the host error number.
int open_swap_file() {
    std::string name;
    int err = dos::create_unique_file(&name);
    if (err != 0) return err;
    if (name.size() >= SWAP_NAME_BYTES) {  // longer than any path the host accepts
        dos::remove_file(name);
        return ENAMETOOLONG;
    }
    std::memcpy(swap_file_name, name.c_str(), name.size() + 1);
    swap_state.store(SWAP_NAMED, std::memory_order_release);
    swap_file = dos::open_record_file(name, &err);
    if (swap_file == dos::NO_FILE) {
        release_swap_file();
        return err;
    }
    swap_state.store(SWAP_OPEN, std::memory_order_release);
    return 0;
}

// Chosen once, at the first eviction of the run: extended memory, expanded memory or a
// swap file, whichever is allowed and can be had first.
void choose_back_store() {
    if (!run_options.no_xms && xms_found) {
        uint16_t handle;
        uint8_t error;
        if (dos::xms_allocate(total_pages, &handle, &error) == 1) {
            xms_handle = handle;
            back_store = BACK_XMS;
            return;
        }
    }
    if (!run_options.no_ems && ems_found) {
        uint16_t handle;
        uint16_t pages = static_cast<uint16_t>((total_pages + 15) / 16);
        if (dos::ems_allocate(pages, &handle) == dos::EMS_OK) {
            ems_handle = handle;
            back_store = BACK_EMS;
            return;
        }
    }
    int err = open_swap_file();
    if (err != 0)
        paging_failure_with_code("Error ", static_cast<unsigned>(err), " creating temp file");
    back_store = BACK_DISK;
}

void xms_transfer(const dos::XmsMove& move) {
    uint8_t error;
    if ((dos::xms_move(move, &error) & 0xFF) == 0) paging_failure("!XMS error");
}

void ems_transfer(const dos::EmsMoveRegion& region) {
    uint8_t status = dos::ems_move(region);
    if (status != dos::EMS_OK) paging_failure_with_code("!EMS error ", status, "");
}

// Conventional memory in a move: the frame's paragraph, offset 0.
dos::EmsRegionSide ems_frame_side(uint16_t segment) {
    return {dos::EMS_CONVENTIONAL, 0, 0, segment};
}

dos::EmsRegionSide ems_slot_side(uint16_t slot) {
    return {dos::EMS_EXPANDED, ems_handle, static_cast<uint16_t>(slot % 16 * PAGE_BYTES),
            static_cast<uint16_t>(slot / 16)};
}

void write_out(uint16_t segment, uint16_t slot) {
    switch (back_store) {
        case BACK_XMS:
            xms_transfer({PAGE_BYTES, 0, static_cast<uint32_t>(segment) << 16, xms_handle,
                          static_cast<uint32_t>(slot) * PAGE_BYTES});
            break;
        case BACK_EMS:
            ems_transfer({PAGE_BYTES, ems_frame_side(segment), ems_slot_side(slot)});
            break;
        default:
            dos::write_record(swap_file, slot, frame_at(segment)->words, PAGE_BYTES);
            break;
    }
}

void read_in(uint16_t segment, uint16_t slot) {
    switch (back_store) {
        case BACK_XMS:
            xms_transfer({PAGE_BYTES, xms_handle, static_cast<uint32_t>(slot) * PAGE_BYTES, 0,
                          static_cast<uint32_t>(segment) << 16});
            break;
        case BACK_EMS:
            ems_transfer({PAGE_BYTES, ems_slot_side(slot), ems_frame_side(segment)});
            break;
        default:
            dos::read_record(swap_file, slot, frame_at(segment)->words, PAGE_BYTES);
            break;
    }
}

// A new frame joins the ring right after the cursor and becomes the cursor; its segment,
// or 0 when conventional memory has no room left.
uint16_t add_frame() {
    uint16_t segment = dos::allocate_paragraphs(dos::FRAME_PARAGRAPHS);
    if (segment == 0) return 0;
    PageFrame* f = new (dos::paragraph_address(segment)) PageFrame{};
    if (frames_allocated == 0) {
        f->next = segment;
    } else {
        PageFrame* cursor = frame_at(ring_cursor);
        f->next = cursor->next;
        cursor->next = segment;
    }
    ring_cursor = segment;
    ++frames_allocated;
    return segment;
}

// May the frame go when `store` asks? Only if its store keeps another resident page, or
// it belongs to the store asking. The other store's cached page carries that store's
// newest stamp, so it is never the oldest eligible frame; the explicit test keeps it so
// even after the switch count has wrapped around.
bool may_go(const PageFrame* f, uint8_t store) {
    if (f->store == store) return true;
    const PagedArray& owner = paged_stores[f->store];
    return owner.resident > 1 && owner.cached_frame != f;
}

// Once around the ring from the cursor: the least recently stamped frame that may go.
// Ages are measured back from the switch count, so the choice stays right when the
// count wraps around; before that, the oldest age is the smallest stamp. Returns false
// when no frame may go (fewer than two frames).
bool choose_victim(uint8_t store) {
    if (frames_allocated == 0) return false;
    uint16_t start = ring_cursor;
    uint16_t segment = start;
    uint32_t best_age = 0;
    bool found = false;
    do {
        PageFrame* f = frame_at(segment);
        uint32_t age = switch_count - f->stamp;
        if ((!found || age > best_age) && may_go(f, store)) {
            found = true;
            best_age = age;
            ring_cursor = segment;
        }
        segment = f->next;
    } while (segment != start);
    return found;
}

void evict(uint16_t segment) {
    PageFrame* f = frame_at(segment);
    ++swap_out_count;
    PageTableEntry* entry = f->entry;
    if (entry->slot == NO_SLOT) {
        if (slots_used == 0) choose_back_store();
        entry->slot = slots_used++;
    }
    write_out(segment, entry->slot);
    --paged_stores[f->store].resident;
    entry->frame = 0;
    store_frames[f->store][f->page] = nullptr;
}

}  // namespace

void detect_back_stores() {
    xms_found = false;
    ems_found = false;
    if (!run_options.no_xms && dos::xms_installation_check() == 0x80)
        xms_found = dos::xms_version() >= 0x0300;
    if (!run_options.no_ems && dos::ems_device_name() == "EMMXXXX0") {
        uint8_t version;
        ems_found = dos::ems_version(&version) == dos::EMS_OK && version >= 0x40;
    }
}

void init_paging() {
    init_paging_with_room(dos::frame_room_setting());
}

void init_paging_with_room(uint16_t frame_room) {
    release_back_store();
    dos::setup_conventional_memory(static_cast<uint32_t>(frame_room) * dos::FRAME_PARAGRAPHS);
    frames_allocated = 0;
    frames_may_grow = true;
    ring_cursor = 0;
    switch_count = 0;
    swap_out_count = 0;
    slots_used = 0;
    back_store = BACK_NONE;
    xms_handle = 0;
    ems_handle = 0;
    swap_file = dos::NO_FILE;
    total_pages = 0;
    for (PagedArray& a : paged_stores) {
        a.resident = 0;
        a.touched = 0;
        for (uint32_t page = 0; page <= a.last_page; ++page) {
            a.table[page] = PageTableEntry{0, NO_SLOT};
            store_frames[&a - paged_stores][page] = nullptr;
            ++total_pages;
        }
        a.cached_page = a.last_page;
        a.cached_frame = nullptr;
    }
    node_word(0);
    ligkern_word(0);
}

PageFrame* load_page(uint8_t store, uint8_t page) {
    uint16_t segment = 0;
    if (frames_may_grow) {
        if (frames_allocated == MAX_FRAMES) {
            frames_may_grow = false;
        } else {
            segment = add_frame();
            if (segment == 0) frames_may_grow = false;
        }
    }
    if (segment == 0) {
        // Two frames are the least the replacement rule works with, one per store.
        if (!choose_victim(store)) paging_failure("Not enough memory for QUILLANT");
        segment = ring_cursor;
        evict(segment);
    }
    if (store >= STORE_COUNT || page > paged_stores[store].last_page)
        paging_failure("!paging error");
    PagedArray& a = paged_stores[store];
    PageTableEntry* entry = &a.table[page];
    PageFrame* f = frame_at(segment);
    entry->frame = segment;
    store_frames[store][page] = f;
    f->entry = entry;
    f->page = page;
    f->store = store;
    ++a.resident;
    if (entry->slot != NO_SLOT)
        read_in(segment, entry->slot);
    else
        ++a.touched;  // first use: whatever the frame held stays there
    return f;
}

// The node store's page change when the page is resident, as it nearly always is: the
// steps of switch_page with nothing called on the way, so that this slow path of the
// accessor, taken millions of times a second, stays a few instructions long.
MemoryWord& switch_node_page(NodeRef p) {
    uint8_t page = static_cast<uint8_t>(p >> 8);
    PageFrame* f = node_frames[page];
    if (f == nullptr) [[unlikely]]
        return switch_page(STORE_NODE, p);
    uint32_t count = ++switch_count;
    PagedArray& a = paged_stores[STORE_NODE];
    a.cached_page = page;
    f->stamp = count;
    a.cached_frame = f;
    return f->words[p & 0xFF];
}

MemoryWord& switch_page(uint8_t store, uint16_t index) {
    PagedArray& a = paged_stores[store];
    uint8_t page = static_cast<uint8_t>(index >> 8);
    ++switch_count;
    a.cached_page = page;
    PageFrame* f = page <= a.last_page ? store_frames[store][page] : nullptr;
    if (f == nullptr) f = load_page(store, page);
    f->stamp = switch_count;
    a.cached_frame = f;
    return f->words[index & 0xFF];
}

std::string paging_report_text() {
    static const char* const kind[] = {"", " XMS", " EMS", " disk"};
    std::string text = "There were";
    if (swap_out_count != 0) {
        text += ' ' + std::to_string(swap_out_count) + kind[back_store] + " swappings between " +
                std::to_string(frames_allocated) + " real and " + std::to_string(slots_used) +
                " external pages for\n";
    }
    text += ' ' + std::to_string(switch_count) + " accesses to";
    for (uint8_t s = 0; s < STORE_COUNT; ++s) {
        text += ' ' + std::to_string(paged_stores[s].touched) + ' ' + paged_stores[s].name;
        if (s + 2 == STORE_COUNT)
            text += " and";
        else if (s + 2 < STORE_COUNT)
            text += ',';
    }
    text += " pages\n";
    return text;
}

void report_paging(dos::FileHandle file) {
    // The transcript's own buffered text comes first.
    flush_output();
    std::string text = paging_report_text();
    dos::write_bytes(file, text.data(), text.size());
}

void release_backing_store() {
    // The handler installed before this one runs when this one returns: the platform
    // calls exit handlers newest first, so the chain needs no step of its own here.
    release_back_store();
}

}  // namespace ql
