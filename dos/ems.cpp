// The expanded-memory manager: logical 16-KB pages of process memory behind EMS
// handles, with the manager's calls and status codes as the paging layer knows them.
#include <cstdlib>
#include <cstring>

#include "dos/backstore.h"

namespace ql::dos {

namespace {

struct ExpandedHandle {
    bool in_use;
    uint16_t pages;
    uint8_t* memory;
};

// Handle 0 belongs to the operating system; the handles given out are 1 and up, handle
// h being handles[h - 1].
ExpandedHandle handles[EMS_HANDLE_COUNT];
uint32_t pages_allocated = 0;
uint8_t reported_version = EMS_VERSION;

ExpandedHandle* handle_of(uint16_t h) {
    if (h == 0 || h > EMS_HANDLE_COUNT || !handles[h - 1].in_use) return nullptr;
    return &handles[h - 1];
}

constexpr uint32_t ONE_MEGABYTE = 1u << 20;

// The bytes one side of a region move names, or a status code explaining why not.
uint8_t region_side(const EmsRegionSide& side, uint32_t length, uint8_t** bytes) {
    if (side.memory_type == EMS_CONVENTIONAL) {
        uint32_t linear = side.segment_or_page * 16u + side.offset;
        if (linear + length > ONE_MEGABYTE) return EMS_WRAPS_1MB;
        *bytes = conventional_bytes(linear, length);
        return *bytes ? EMS_OK : EMS_WRAPS_1MB;
    }
    if (side.memory_type != EMS_EXPANDED) return EMS_BAD_MEMORY_TYPE;
    ExpandedHandle* h = handle_of(side.handle);
    if (h == nullptr) return EMS_BAD_HANDLE;
    if (side.segment_or_page >= h->pages) return EMS_PAGE_OUT_OF_RANGE;
    if (side.offset >= EMS_PAGE_BYTES) return EMS_OFFSET_OUTSIDE_PAGE;
    // A region may run on into the handle's following pages, but not past its last one.
    uint32_t start = static_cast<uint32_t>(side.segment_or_page) * EMS_PAGE_BYTES + side.offset;
    if (static_cast<uint32_t>(h->pages) * EMS_PAGE_BYTES - start < length)
        return EMS_REGION_TOO_LONG_FOR_HANDLE;
    *bytes = h->memory + start;
    return EMS_OK;
}

}  // namespace

std::string ems_device_name() {
    return "EMMXXXX0";
}

uint8_t ems_version(uint8_t* version) {
    *version = reported_version;
    return EMS_OK;
}

uint8_t ems_allocate(uint16_t pages, uint16_t* handle) {
    if (pages == 0) return EMS_ZERO_PAGES;
    if (pages > EMS_TOTAL_PAGES) return EMS_MORE_THAN_EXIST;
    if (pages > EMS_TOTAL_PAGES - pages_allocated) return EMS_MORE_THAN_FREE;
    for (uint16_t h = 1; h <= EMS_HANDLE_COUNT; ++h) {
        ExpandedHandle& e = handles[h - 1];
        if (e.in_use) continue;
        void* memory = std::calloc(pages, EMS_PAGE_BYTES);
        if (memory == nullptr) return EMS_MORE_THAN_FREE;
        e = ExpandedHandle{true, pages, static_cast<uint8_t*>(memory)};
        pages_allocated += pages;
        *handle = h;
        return EMS_OK;
    }
    return EMS_OUT_OF_HANDLES;
}

uint8_t ems_release(uint16_t handle) {
    ExpandedHandle* e = handle_of(handle);
    if (e == nullptr) return EMS_BAD_HANDLE;
    std::free(e->memory);
    pages_allocated -= e->pages;
    *e = ExpandedHandle{false, 0, nullptr};
    return EMS_OK;
}

uint8_t ems_move(const EmsMoveRegion& region) {
    if (region.length > ONE_MEGABYTE) return EMS_REGION_OVER_1MB;
    uint8_t* from = nullptr;
    uint8_t* to = nullptr;
    if (uint8_t status = region_side(region.source, region.length, &from); status != EMS_OK)
        return status;
    if (uint8_t status = region_side(region.dest, region.length, &to); status != EMS_OK)
        return status;
    if (region.length > 0) std::memmove(to, from, region.length);
    return EMS_OK;
}

void ems_set_reported_version(uint8_t bcd) {
    reported_version = bcd;
}

const uint8_t* ems_page_bytes(uint16_t handle, uint16_t page) {
    const ExpandedHandle* h = handle_of(handle);
    if (h == nullptr || page >= h->pages) return nullptr;
    return h->memory + static_cast<uint32_t>(page) * EMS_PAGE_BYTES;
}

}  // namespace ql::dos
