// Conventional memory for the page frames: one zero-filled host block addressed by
// real-mode segments, handed out from the bottom up as DOS function 48h would.
#include <cstdlib>

#include "dos/backstore.h"

namespace ql::dos {

namespace detail {
uint8_t* conventional_base = nullptr;
uint32_t conventional_paragraphs = 0;
}  // namespace detail

namespace {
uint32_t paragraphs_handed_out = 0;
}  // namespace

uint16_t frame_room_setting() {
    const char* text = std::getenv("QL_FRAMES");
    if (text == nullptr || *text == '\0') return DEFAULT_FRAME_ROOM;
    uint32_t n = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return DEFAULT_FRAME_ROOM;
        n = n * 10 + static_cast<uint32_t>(*c - '0');
        if (n > MAX_FRAME_ROOM) n = MAX_FRAME_ROOM;  // more would never be asked for
    }
    return static_cast<uint16_t>(n < MIN_FRAME_ROOM ? MIN_FRAME_ROOM : n);
}

void setup_conventional_memory(uint32_t paragraphs) {
    std::free(detail::conventional_base);
    detail::conventional_base = nullptr;
    detail::conventional_paragraphs = 0;
    paragraphs_handed_out = 0;
    // Real-mode segments end at the top of the first megabyte.
    constexpr uint32_t limit = 0x10000u - CONVENTIONAL_FIRST_SEGMENT;
    if (paragraphs > limit) paragraphs = limit;
    if (paragraphs == 0) return;
    void* block = std::calloc(paragraphs, 16);
    if (block == nullptr) return;
    detail::conventional_base = static_cast<uint8_t*>(block);
    detail::conventional_paragraphs = paragraphs;
}

uint16_t allocate_paragraphs(uint16_t count) {
    if (count == 0 || detail::conventional_paragraphs - paragraphs_handed_out < count) return 0;
    uint32_t segment = CONVENTIONAL_FIRST_SEGMENT + paragraphs_handed_out;
    paragraphs_handed_out += count;
    return static_cast<uint16_t>(segment);
}

uint8_t* conventional_bytes(uint32_t linear, uint32_t length) {
    uint32_t first = CONVENTIONAL_FIRST_SEGMENT * 16u;
    uint32_t size = detail::conventional_paragraphs * 16u;
    if (linear < first || linear - first > size || size - (linear - first) < length) return nullptr;
    return detail::conventional_base + (linear - first);
}

}  // namespace ql::dos
