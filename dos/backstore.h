// Memory services of the platform for the paged node store: conventional memory for
// the page frames, the extended-memory driver, the expanded-memory manager and the swap
// file. This host has neither an extended-memory driver nor an expanded-memory manager,
// so both are provided here in process memory, with the calls, move structures and
// status codes of the real interfaces; the paging layer cannot tell the difference.
#pragma once
#include <cstdint>
#include <string>

#include "dos/host.h"

namespace ql::dos {

// ---- conventional memory ----
// Page frames are the only blocks taken after start-up, so the conventional memory left
// for them is a host setting: room for QL_FRAMES frames (default 512, at least 2, at
// most 512). Memory is addressed by paragraphs (16 bytes) as in real mode, so a block
// is known by its segment; segment 0 is never handed out.
constexpr uint16_t FRAME_PARAGRAPHS = 65;  // one page frame: 1040 bytes
constexpr uint16_t MAX_FRAME_ROOM = 512;
constexpr uint16_t DEFAULT_FRAME_ROOM = 512;
constexpr uint16_t MIN_FRAME_ROOM = 2;
constexpr uint16_t CONVENTIONAL_FIRST_SEGMENT = 0x1000;

// The number of page frames conventional memory holds (environment variable QL_FRAMES).
uint16_t frame_room_setting();
// Conventional memory with room for `paragraphs` paragraphs, all free and zero-filled;
// blocks handed out before are gone. Too little host memory leaves less room (or none).
void setup_conventional_memory(uint32_t paragraphs);
// DOS function 48h: a block of `count` paragraphs; its segment, or 0 when too little
// memory is left.
uint16_t allocate_paragraphs(uint16_t count);

namespace detail {
extern uint8_t* conventional_base;  // host address of CONVENTIONAL_FIRST_SEGMENT
extern uint32_t conventional_paragraphs;
}  // namespace detail

// Host address of a segment handed out by allocate_paragraphs.
inline uint8_t* paragraph_address(uint16_t segment) {
    return detail::conventional_base +
           static_cast<uint32_t>(segment - CONVENTIONAL_FIRST_SEGMENT) * 16u;
}
// Host address of `length` bytes at a real-mode linear address, or nullptr when they do
// not lie wholly inside conventional memory.
uint8_t* conventional_bytes(uint32_t linear, uint32_t length);

// ---- extended memory: the driver (XMS 3.0) ----
constexpr uint16_t XMS_TOTAL_KB = 4096;  // extended memory the driver manages
constexpr uint16_t XMS_HANDLE_COUNT = 32;
constexpr uint16_t XMS_VERSION = 0x0300;  // BCD

// Error codes returned in BL.
constexpr uint8_t XMS_OUT_OF_MEMORY = 0xA0;
constexpr uint8_t XMS_OUT_OF_HANDLES = 0xA1;
constexpr uint8_t XMS_BAD_HANDLE = 0xA2;
constexpr uint8_t XMS_BAD_SOURCE_HANDLE = 0xA3;
constexpr uint8_t XMS_BAD_SOURCE_OFFSET = 0xA4;
constexpr uint8_t XMS_BAD_DEST_HANDLE = 0xA5;
constexpr uint8_t XMS_BAD_DEST_OFFSET = 0xA6;
constexpr uint8_t XMS_BAD_LENGTH = 0xA7;

// Move structure of function 0Bh. Handle 0 is conventional memory; its offset is then a
// real-mode address, segment in the high word and offset in the low word.
struct XmsMove {
    uint32_t length;
    uint16_t source_handle;
    uint32_t source_offset;
    uint16_t dest_handle;
    uint32_t dest_offset;
};

// INT 2Fh AX=4300h: AL = 80h when a driver is installed.
uint8_t xms_installation_check();
// Driver function 00h: the XMS version the driver implements, in BCD.
uint16_t xms_version();
// Driver function 09h: allocates an extended-memory block of `kilobytes` KB. Returns AX:
// 1 with the handle in *handle, or 0 with the error code in *error.
uint16_t xms_allocate(uint16_t kilobytes, uint16_t* handle, uint8_t* error);
// Driver function 0Ah: frees a block. Returns AX as above.
uint16_t xms_free(uint16_t handle, uint8_t* error);
// Driver function 0Bh: moves a region. Returns AX as above.
uint16_t xms_move(const XmsMove& move, uint8_t* error);

// Test hooks: the version the driver reports (XMS_VERSION until changed), and the bytes
// of a block in use (nullptr for any other handle) with its size in *bytes.
void xms_set_reported_version(uint16_t bcd);
const uint8_t* xms_block_bytes(uint16_t handle, uint32_t* bytes);

// ---- expanded memory: the manager (EMS 4.0) ----
constexpr uint16_t EMS_TOTAL_PAGES = 256;  // logical pages of 16 KB
constexpr uint16_t EMS_PAGE_BYTES = 16384;
constexpr uint16_t EMS_HANDLE_COUNT = 64;
constexpr uint8_t EMS_VERSION = 0x40;  // BCD 4.0

// Status codes returned in AH.
constexpr uint8_t EMS_OK = 0x00;
constexpr uint8_t EMS_BAD_HANDLE = 0x83;
constexpr uint8_t EMS_OUT_OF_HANDLES = 0x85;
constexpr uint8_t EMS_MORE_THAN_EXIST = 0x87;
constexpr uint8_t EMS_MORE_THAN_FREE = 0x88;
constexpr uint8_t EMS_ZERO_PAGES = 0x89;
constexpr uint8_t EMS_PAGE_OUT_OF_RANGE = 0x8A;
constexpr uint8_t EMS_REGION_TOO_LONG_FOR_HANDLE = 0x93;
constexpr uint8_t EMS_OFFSET_OUTSIDE_PAGE = 0x95;
constexpr uint8_t EMS_REGION_OVER_1MB = 0x96;
constexpr uint8_t EMS_BAD_MEMORY_TYPE = 0x98;
constexpr uint8_t EMS_WRAPS_1MB = 0xA2;

constexpr uint8_t EMS_CONVENTIONAL = 0;
constexpr uint8_t EMS_EXPANDED = 1;

// One side of a region move: for conventional memory the handle is unused and the
// last field is a segment; for expanded memory it is a logical page of the handle.
struct EmsRegionSide {
    uint8_t memory_type;
    uint16_t handle;
    uint16_t offset;
    uint16_t segment_or_page;
};
struct EmsMoveRegion {
    uint32_t length;
    EmsRegionSide source;
    EmsRegionSide dest;
};

// The device name found at offset 10 of the segment of interrupt vector 67h.
std::string ems_device_name();
// INT 67h AH=46h: returns the status, and the version in BCD in *version.
uint8_t ems_version(uint8_t* version);
// INT 67h AH=43h: allocates `pages` logical pages; returns the status, the handle in
// *handle.
uint8_t ems_allocate(uint16_t pages, uint16_t* handle);
// INT 67h AH=45h: releases a handle and its pages; returns the status.
uint8_t ems_release(uint16_t handle);
// INT 67h AX=5700h: moves a memory region; returns the status.
uint8_t ems_move(const EmsMoveRegion& region);

// Test hooks: the version the manager reports (EMS_VERSION until changed), and the
// EMS_PAGE_BYTES bytes of logical page `page` of a handle in use (nullptr when the handle
// is not in use or has no such page).
void ems_set_reported_version(uint8_t bcd);
const uint8_t* ems_page_bytes(uint16_t handle, uint16_t page);

// ---- the swap file ----
// Creates an empty file with a unique name in the configured temporary directory (before
// any configuration TMPDIR, else /tmp) and closes it. Returns 0 with the file's host name in
// *host_name, or the host error number.
int create_unique_file(std::string* host_name);
// Opens an existing file for reading and writing records; NO_FILE with *err set on
// failure.
FileHandle open_record_file(const std::string& host_name, int* err);
// Record `record` of `size` bytes. A failing transfer is an I/O error of the platform
// and ends the process.
void write_record(FileHandle f, uint32_t record, const void* data, uint32_t size);
void read_record(FileHandle f, uint32_t record, void* data, uint32_t size);
// Removes the file; allocates nothing, so it may be called from a signal handler.
bool remove_swap_file(const char* host_name);

}  // namespace ql::dos
