// The emulated graphics card and the screen settings.
//
// The model holds what the screen routines can see or change: the BIOS answers that
// tell the cards apart, the current mode, the cursor, the CRT controller registers, the
// sequencer's map mask, the Hercules control ports, the vertical retrace bit, and the
// memory from A000h:0 to BFFFh:F. Setting a graphics mode without bit 7 clears the
// graphics memory, as the BIOS does; with bit 7 the memory is kept.
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "dos/screen_device.h"

namespace ql::dos {

// The defaults used until read_screen_settings runs: a VGA card, nothing shown, no unknown value,
// and frames in the current directory. read_screen_settings starts again from these same values on
// every call.
ScreenSettings screen_settings = {ADAPTER_VGA, SHOW_NONE, false, "."};
bool screen_settings_read = false;
// These three counters go back to zero in reset_video_card. video_writes counts only the bytes
// that land inside the graphics page.
uint32_t video_writes = 0;
uint32_t stray_writes = 0;
uint32_t mode_sets = 0;

namespace {

// memory[k] stands for physical address MEMORY_BASE + k. For example, B800h:0 is physical B8000h,
// which is memory offset 18000h.
constexpr uint32_t MEMORY_BASE = 0xA0000;  // physical address of memory[0]
constexpr uint32_t MEMORY_SIZE = 0x20000;  // up to BFFFFh
// The two Hercules pages as memory offsets: page 0 at 10000h and page 1 at 18000h, 8000h bytes
// each.
constexpr uint32_t HERCULES_PAGE_0 = 0xB0000 - MEMORY_BASE;
constexpr uint32_t HERCULES_PAGE_1 = 0xB8000 - MEMORY_BASE;
constexpr uint32_t HERCULES_PAGE_SIZE = 0x8000;
constexpr uint16_t MONO_CRTC = 0x3B4;
constexpr uint16_t COLOUR_CRTC = 0x3D4;

// Stays ADAPTER_NONE until reset_video_card chooses a card.
uint8_t card = ADAPTER_NONE;
uint8_t memory[MEMORY_SIZE];
uint8_t mode = 3;
// Every index into crtc is masked to 31, both on write and in hercules_register, so any index byte
// stays inside the array.
uint8_t crtc[32];
uint8_t crtc_index = 0;
uint8_t sequencer[8];
uint8_t sequencer_index = 0;
uint8_t herc_control = 0, herc_config = 0;
uint16_t cursor = 0;
uint32_t status_reads = 0;
// Offset in memory of the graphics page the monitor shows, or showed last.
uint32_t shown_base = 0;

// Mono cards put their CRTC at 3B4h, start in mode 7 after a reset, and report MONO_CRTC through
// the BIOS data word at 63h.
bool mono_card() {
    return card == ADAPTER_EGA_MONO || card == ADAPTER_HERCULES || card == ADAPTER_MDA;
}

// Callers strip bit 7 (keep memory) from the mode before asking this.
bool graphics_mode_number(uint8_t m) {
    return m >= 0x0D && m <= 0x13;
}

bool in_graphics_now() {
    // On a Hercules card, graphics is bit 1 of the last byte written to port 3B8h; the BIOS mode
    // plays no part.
    if (card == ADAPTER_HERCULES) return (herc_control & 2) != 0;
    return graphics_mode_number(mode);
}

// The part of memory that the graphics page of this card covers: [first, first + size).
void graphics_page(uint32_t& first, uint32_t& size) {
    // Every case except the default covers 80 bytes per row times the shown rows. For example, VGA
    // takes 80 × 480 = 38400 bytes from offset 4000h (A400h:0). Unlisted cards get size 0, so
    // every write on them is counted as stray.
    switch (card) {
        case ADAPTER_VGA:
            first = 0x4000;
            size = 80u * 480u;
            break;
        case ADAPTER_EGA:
        case ADAPTER_EGA_MONO:
            first = 0x4000;
            size = 80u * 350u;
            break;
        case ADAPTER_MCGA:
            first = 0;
            size = 80u * 480u;
            break;
        case ADAPTER_HERCULES:
            first = HERCULES_PAGE_1;
            size = HERCULES_PAGE_SIZE;
            break;
        default:
            first = 0;
            size = 0;
            break;
    }
}

// The offset in memory of segment:offset, or MEMORY_SIZE when it lies outside.
uint32_t memory_offset(uint16_t segment, uint32_t offset) {
    // The sum is taken in 64 bits because the offset is 32-bit. For example, A000h:FFFFh gives
    // AFFFFh, which is inside; FFFFh:0010h gives 100000h, which lies past the end.
    uint64_t physical = static_cast<uint64_t>(segment) * 16u + offset;
    if (physical < MEMORY_BASE || physical >= MEMORY_BASE + MEMORY_SIZE) return MEMORY_SIZE;
    return static_cast<uint32_t>(physical - MEMORY_BASE);
}

void crtc_write(uint8_t value) {
    crtc[crtc_index & 31] = value;
    // While in graphics on EGA, VGA or MCGA, a write to the start address high (0Ch) or low (0Dh)
    // register moves the shown page at once, using the current pair of registers. On Hercules,
    // shown_base follows port 3B8h instead.
    if ((crtc_index == 0x0C || crtc_index == 0x0D) && in_graphics_now() && card != ADAPTER_HERCULES)
        shown_base = display_start();
}

bool same_name(const char* a, const char* b) {
    return strcasecmp(a, b) == 0;
}

bool has_text(const char* v) {
    return v != nullptr && *v != 0;
}

}  // namespace

void read_screen_settings() {
    ScreenSettings s = {ADAPTER_VGA, SHOW_NONE, false, "."};
    const char* a = std::getenv("QL_SCREEN");
    if (has_text(a)) {
        static const struct {
            const char* name;
            uint8_t kind;
        } cards[] = {{"vga", ADAPTER_VGA},           {"mcga", ADAPTER_MCGA},
                     {"ega", ADAPTER_EGA},           {"ega-mono", ADAPTER_EGA_MONO},
                     {"hercules", ADAPTER_HERCULES}, {"none", ADAPTER_NONE}};
        bool known = false;
        // The comparison ignores case, so "VGA" also matches. There is no break, but the names are
        // distinct, so at most one entry matches.
        for (const auto& c : cards)
            if (same_name(a, c.name)) {
                s.adapter = c.kind;
                known = true;
            }
        // An unknown card name leaves the adapter at VGA and only raises the flag.
        if (!known) s.unknown_value = true;
    }
    const char* p = std::getenv("QL_SHOW");
    if (has_text(p)) {
        if (same_name(p, "window"))
            s.presenter = SHOW_WINDOW;
        else if (same_name(p, "png"))
            s.presenter = SHOW_PNG;
        else if (same_name(p, "none"))
            s.presenter = SHOW_NONE;
        else
            s.unknown_value = true;
    } else if (has_text(std::getenv("DISPLAY")) || has_text(std::getenv("WAYLAND_DISPLAY"))) {
        // When QL_SHOW is absent or empty, a named X11 or Wayland display chooses the live window;
        // without one, SHOW_NONE stays.
        s.presenter = SHOW_WINDOW;
    }
    const char* d = std::getenv("QL_SHOW_DIR");
    // An empty QL_SHOW_DIR keeps the current directory.
    if (has_text(d)) s.frame_dir = d;
    screen_settings = s;
    screen_settings_read = true;
}

void reset_video_card(uint8_t adapter) {
    card = adapter;
    // Memory that nobody has cleared holds whatever it holds.
    uint32_t x = 0x2545F491u;
    // The seed is fixed, so every reset fills the memory with the same bytes and runs can be
    // compared bit for bit. Each byte takes bits 16 to 23 of the generator state.
    for (uint32_t k = 0; k < MEMORY_SIZE; ++k) {
        x = x * 1103515245u + 12345u;
        memory[k] = static_cast<uint8_t>(x >> 16);
    }
    // Mono cards come up in mode 7, the others in mode 3.
    mode = mono_card() ? 7 : 3;
    std::memset(crtc, 0, sizeof crtc);
    crtc_index = 0;
    std::memset(sequencer, 0, sizeof sequencer);
    // Every mode set restores this map mask as well.
    sequencer[2] = 0x0F;
    sequencer_index = 0;
    // Bit 1 is clear in both values, so a Hercules card reports text mode right after a reset.
    herc_control = mono_card() ? 0x28 : 0;
    herc_config = 0;
    cursor = 0x1800;
    status_reads = 0;
    // A Hercules card starts out showing page 1; the others show from offset 0.
    shown_base = card == ADAPTER_HERCULES ? HERCULES_PAGE_1 : 0;
    video_writes = 0;
    stray_writes = 0;
    mode_sets = 0;
}

uint8_t video_card() {
    return card;
}

void video_bios(VideoRegs& r) {
    uint8_t ah = static_cast<uint8_t>(r.ax >> 8);
    uint8_t al = static_cast<uint8_t>(r.ax);
    switch (ah) {
        case 0x00: {  // set mode; bit 7 of AL keeps the memory
            // With no graphics card, a graphics mode request changes nothing: not the mode, not
            // mode_sets, not the memory. A later 0Fh call therefore still reports the old mode.
            if (card == ADAPTER_NONE && graphics_mode_number(al & 0x7F)) break;
            ++mode_sets;
            mode = al & 0x7F;
            // A mode set returns the display start to 0.
            crtc[0x0C] = crtc[0x0D] = 0;
            sequencer[2] = 0x0F;
            if (graphics_mode_number(mode)) {
                shown_base = 0;
                // Only the first 64 KiB (A000h:0 to AFFFh:F) is cleared. The Hercules pages at
                // B000h and B800h keep whatever they held.
                if ((al & 0x80) == 0) std::memset(memory, 0, 0x10000);
            }
            break;
        }
        case 0x02:
            cursor = r.dx;
            break;
        case 0x03:
            r.dx = cursor;
            r.cx = 0x0607;
            break;
        case 0x0F:
            // The reply gives AH = 80 columns and AL = the mode without bit 7; BH is set to page 0
            // and BL is kept.
            r.ax = static_cast<uint16_t>((80u << 8) | mode);
            r.bx = static_cast<uint16_t>(r.bx & 0x00FF);  // page 0
            break;
        case 0x12:
            // Only EGA and VGA answer, with BH = 1 for a mono monitor and 0 otherwise. Other cards
            // leave BX untouched, so BL still reads 10h after the call.
            if ((r.bx & 0xFF) == 0x10 &&
                (card == ADAPTER_EGA || card == ADAPTER_EGA_MONO || card == ADAPTER_VGA)) {
                r.bx = static_cast<uint16_t>(((card == ADAPTER_EGA_MONO ? 1u : 0u) << 8) | 3u);
                r.cx = 0x0009;
            }
            break;
        case 0x1A:
            // Only VGA and MCGA answer, with AL = 1Ah. Other cards leave AX at 1A00h.
            if (al == 0 && (card == ADAPTER_VGA || card == ADAPTER_MCGA)) {
                r.ax = 0x001A;
                r.bx = card == ADAPTER_VGA ? 0x0008 : 0x000C;
            }
            break;
        default:
            break;
    }
}

uint16_t bios_data_word(uint16_t offset) {
    // Offset 63h gives the CRTC base port; every other offset reads 0.
    if (offset == 0x63) return mono_card() ? MONO_CRTC : COLOUR_CRTC;
    return 0;
}

uint8_t port_in(uint16_t port) {
    if (port == 0x3BA) {
        // Bit 7 follows the vertical retrace on a Hercules card and stands still on a
        // plain monochrome card.
        if (card == ADAPTER_HERCULES) return ((++status_reads / 4) & 1) ? 0x80 : 0x00;
        if (card == ADAPTER_MDA || card == ADAPTER_EGA_MONO) return 0x00;
    }
    // Any other port, and 3BAh on the other cards, reads FFh.
    return 0xFF;
}

void port_out(uint16_t port, uint8_t value) {
    // Only the CRTC ports of the card's own family respond; writes to the other family's ports are
    // ignored.
    bool crtc_index_port =
        (port == MONO_CRTC && mono_card()) || (port == COLOUR_CRTC && !mono_card());
    bool crtc_data_port =
        (port == MONO_CRTC + 1 && mono_card()) || (port == COLOUR_CRTC + 1 && !mono_card());
    if (crtc_index_port) {
        crtc_index = value;
    } else if (crtc_data_port) {
        crtc_write(value);
    } else if (port == 0x3C4 && card != ADAPTER_HERCULES && card != ADAPTER_MDA) {
        sequencer_index = value & 7;
    } else if (port == 0x3C5 && card != ADAPTER_HERCULES && card != ADAPTER_MDA) {
        sequencer[sequencer_index] = value;
    } else if (port == 0x3B8 && card == ADAPTER_HERCULES) {
        herc_control = value;
        // Page 1 is shown only if bit 1 of the config port 3BFh was set earlier, so 3BFh must be
        // written before 3B8h. When bit 1 of the value is clear, the shown page is left as it was.
        if (value & 2)
            shown_base = (value & 0x80) && (herc_config & 2) ? HERCULES_PAGE_1 : HERCULES_PAGE_0;
    } else if (port == 0x3BF && card == ADAPTER_HERCULES) {
        herc_config = value;
    }
}

// For example, port_out_word(3D4h, 400Ch) selects register 0Ch and then writes 40h to it through
// 3D5h.
void port_out_word(uint16_t port, uint16_t value) {
    port_out(port, static_cast<uint8_t>(value));
    port_out(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

uint8_t read_video_byte(uint16_t segment, uint32_t offset) {
    uint32_t k = memory_offset(segment, offset);
    // Addresses outside the model read as FFh.
    return k < MEMORY_SIZE ? memory[k] : 0xFF;
}

void write_video_byte(uint16_t segment, uint32_t offset, uint8_t value) {
    uint32_t k = memory_offset(segment, offset);
    uint32_t first, size;
    graphics_page(first, size);
    // Writing the test as k - first >= size avoids overflow, and it drops every write when size is
    // 0.
    if (k >= MEMORY_SIZE || k < first || k - first >= size) {
        ++stray_writes;
        return;
    }
    ++video_writes;
    memory[k] = value;
}

uint16_t read_video_word(uint16_t segment, uint32_t offset) {
    return static_cast<uint16_t>(read_video_byte(segment, offset) |
                                 (read_video_byte(segment, offset + 1) << 8));
}

void write_video_word(uint16_t segment, uint32_t offset, uint16_t value) {
    write_video_byte(segment, offset, static_cast<uint8_t>(value));
    write_video_byte(segment, offset + 1, static_cast<uint8_t>(value >> 8));
}

uint8_t current_video_mode() {
    return mode;
}

uint16_t display_start() {
    // Register 0Ch supplies the high byte and 0Dh the low byte. For example, 40h and 00h give
    // 4000h.
    return static_cast<uint16_t>((crtc[0x0C] << 8) | crtc[0x0D]);
}

uint8_t map_mask() {
    return sequencer[2];
}

uint8_t hercules_control() {
    return herc_control;
}

uint8_t hercules_register(uint8_t k) {
    return crtc[k & 31];
}

uint16_t cursor_position() {
    return cursor;
}

uint16_t shown_width() {
    switch (card) {
        case ADAPTER_VGA:
        case ADAPTER_MCGA:
        case ADAPTER_EGA:
        case ADAPTER_EGA_MONO:
            return 640;
        case ADAPTER_HERCULES:
            return 720;
        default:
            return 0;
    }
}

uint16_t shown_depth() {
    switch (card) {
        case ADAPTER_VGA:
        case ADAPTER_MCGA:
            return 480;
        case ADAPTER_EGA:
        case ADAPTER_EGA_MONO:
            return 350;
        case ADAPTER_HERCULES:
            return 348;
        default:
            return 0;
    }
}

const uint8_t* shown_row(uint16_t r) {
    uint32_t at;
    if (card == ADAPTER_HERCULES)
        at = shown_base + 90u * (r / 4u) + 0x2000u * (r % 4u);
    else
        at = shown_base + static_cast<uint32_t>(shown_width() / 8u) * r;
    // A display start near the end of the plane still reads inside the model.
    uint32_t bytes = shown_width() / 8u;
    // The clamp keeps the whole row inside memory. When there is no card, bytes is 0 and the
    // address is used unchanged.
    if (at + bytes > MEMORY_SIZE) at = MEMORY_SIZE - bytes;
    return memory + at;
}

bool shown_pixel(uint16_t r, uint16_t c) {
    // The leftmost pixel sits in bit 7. For example, c = 9 reads byte 1, bit 6.
    return (shown_row(r)[c / 8u] >> (7u - c % 8u)) & 1u;
}

}  // namespace ql::dos
