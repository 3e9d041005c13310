// The extended-memory driver: blocks of process memory behind XMS handles, with the
// driver's calls and error codes as the paging layer knows them.
#include <cstdlib>
#include <cstring>

#include "dos/backstore.h"

namespace ql::dos {

namespace {

struct ExtendedBlock {
    bool in_use;
    uint32_t bytes;
    uint8_t* memory;
};

// Handle h is blocks[h - 1]; handle 0 stands for conventional memory in moves.
ExtendedBlock blocks[XMS_HANDLE_COUNT];
uint32_t kilobytes_allocated = 0;
uint16_t reported_version = XMS_VERSION;

ExtendedBlock* block_of(uint16_t handle) {
    if (handle == 0 || handle > XMS_HANDLE_COUNT || !blocks[handle - 1].in_use) return nullptr;
    return &blocks[handle - 1];
}

uint16_t fail(uint8_t code, uint8_t* error) {
    if (error) *error = code;
    return 0;
}

// The bytes one side of a move names, or nullptr when the handle or the range is wrong.
// For conventional memory the offset is a segment:offset pair.
uint8_t* move_side(uint16_t handle, uint32_t offset, uint32_t length, bool* bad_handle) {
    *bad_handle = false;
    if (handle == 0) return conventional_bytes((offset >> 16) * 16u + (offset & 0xFFFFu), length);
    ExtendedBlock* b = block_of(handle);
    if (b == nullptr) {
        *bad_handle = true;
        return nullptr;
    }
    if (offset > b->bytes || b->bytes - offset < length) return nullptr;
    return b->memory + offset;
}

}  // namespace

uint8_t xms_installation_check() {
    return 0x80;
}

uint16_t xms_version() {
    return reported_version;
}

uint16_t xms_allocate(uint16_t kilobytes, uint16_t* handle, uint8_t* error) {
    if (XMS_TOTAL_KB - kilobytes_allocated < kilobytes) return fail(XMS_OUT_OF_MEMORY, error);
    for (uint16_t h = 1; h <= XMS_HANDLE_COUNT; ++h) {
        ExtendedBlock& b = blocks[h - 1];
        if (b.in_use) continue;
        uint32_t bytes = static_cast<uint32_t>(kilobytes) * 1024u;
        uint8_t* memory = nullptr;
        if (bytes > 0) {
            memory = static_cast<uint8_t*>(std::calloc(bytes, 1));
            if (memory == nullptr) return fail(XMS_OUT_OF_MEMORY, error);
        }
        b = ExtendedBlock{true, bytes, memory};
        kilobytes_allocated += kilobytes;
        *handle = h;
        return 1;
    }
    return fail(XMS_OUT_OF_HANDLES, error);
}

uint16_t xms_free(uint16_t handle, uint8_t* error) {
    ExtendedBlock* b = block_of(handle);
    if (b == nullptr) return fail(XMS_BAD_HANDLE, error);
    std::free(b->memory);
    kilobytes_allocated -= b->bytes / 1024u;
    *b = ExtendedBlock{false, 0, nullptr};
    return 1;
}

uint16_t xms_move(const XmsMove& move, uint8_t* error) {
    // The driver moves words: an odd length is refused.
    if (move.length % 2 != 0) return fail(XMS_BAD_LENGTH, error);
    bool bad_handle;
    uint8_t* from = move_side(move.source_handle, move.source_offset, move.length, &bad_handle);
    if (from == nullptr)
        return fail(bad_handle ? XMS_BAD_SOURCE_HANDLE : XMS_BAD_SOURCE_OFFSET, error);
    uint8_t* to = move_side(move.dest_handle, move.dest_offset, move.length, &bad_handle);
    if (to == nullptr) return fail(bad_handle ? XMS_BAD_DEST_HANDLE : XMS_BAD_DEST_OFFSET, error);
    if (move.length > 0) std::memmove(to, from, move.length);
    return 1;
}

void xms_set_reported_version(uint16_t bcd) {
    reported_version = bcd;
}

const uint8_t* xms_block_bytes(uint16_t handle, uint32_t* bytes) {
    const ExtendedBlock* b = block_of(handle);
    if (b == nullptr) return nullptr;
    *bytes = b->bytes;
    return b->memory;
}

}  // namespace ql::dos
