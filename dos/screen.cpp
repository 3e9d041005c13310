// Screen windows: finding the graphics adapter, switching between text and graphics,
// and painting pictures into windows, 16 pixels at a time.
//
// The routines write the adapter's video memory exactly as on a PC; on this host that
// memory belongs to an emulated card (dos/screen_device.h) and is presented from there.
// Two things are done differently because the terminal is not on the same monitor as
// the pictures: terminal output is not held back while graphics are showing, and going
// back to text does not wait for a key. The inversion that marks the return to text is
// kept in memory while text is up and is inverted back when graphics return, so the
// windows never come back in reverse colours.
#include "dos/screen.h"

#include "core/errors.h"
#include "dos/screen_device.h"
#include "geometry/pictures.h"
#include "pool_ids.h"

namespace ql {

bool screen_started = false;
bool screen_ok = false;
uint16_t screen_width = 640, screen_depth = 480, bytes_per_row = 80;
uint16_t video_segment = 0xA000;
bool hercules = false;
uint8_t text_mode = 3, graphics_mode = 0x91;
uint8_t video_page = 0;
uint16_t saved_cursor = 0;
bool graphics_used = false;
bool in_graphics = false;
ScreenBox screen_union = {1024, 0, 800, 0};
const uint16_t group_masks[17] = {0x0000, 0x0100, 0x0300, 0x0700, 0x0F00, 0x1F00,
                                  0x3F00, 0x7F00, 0xFF00, 0xFF01, 0xFF03, 0xFF07,
                                  0xFF0F, 0xFF1F, 0xFF3F, 0xFF7F, 0xFFFF};
uint16_t row_transitions[1025];

bool window_open[WINDOW_COUNT];
uint32_t window_time[WINDOW_COUNT];
uint16_t window_left[WINDOW_COUNT], window_right[WINDOW_COUNT];
uint16_t window_top[WINDOW_COUNT], window_bottom[WINDOW_COUNT];
int32_t window_m_offset[WINDOW_COUNT], window_n_offset[WINDOW_COUNT];

namespace {

constexpr ScreenBox EMPTY_BOX = {1024, 0, 800, 0};
constexpr uint8_t WHITE = 0;
constexpr uint8_t BLACK = 1;

// The box inverted when the screen last went back to text, while it is inverted.
bool windows_inverted = false;
ScreenBox inverted_box = EMPTY_BOX;

// The Hercules card is programmed port by port: the mode-control byte and CRT
// controller registers 0 to 13, for text (row 0) and graphics (row 1).
struct HerculesMode {
    uint8_t control;
    uint8_t registers[14];
};
constexpr HerculesMode HERCULES_MODES[2] = {
    {0x20, {0x61, 0x50, 0x52, 0x0F, 0x19, 0x06, 0x19, 0x19, 0x02, 0x0D, 0x0B, 0x0C, 0x00, 0x00}},
    {0x82, {0x36, 0x2D, 0x2F, 0x07, 0x5B, 0x02, 0x57, 0x57, 0x02, 0x03, 0x00, 0x00, 0x00, 0x00}},
};

// Fixed16 to the nearest integer, halves upward.
int32_t round_fixed(Fixed16 x) {
    return (x >> 16) + ((x >> 15) & 1);
}

uint8_t high_byte(uint16_t x) {
    return static_cast<uint8_t>(x >> 8);
}
uint8_t low_byte(uint16_t x) {
    return static_cast<uint8_t>(x);
}

// Byte address of the start of screen row r.
uint32_t row_address(uint32_t r) {
    if (hercules) return bytes_per_row * (r / 4u) + 0x2000u * (r % 4u);
    return bytes_per_row * r;
}

void update_word(uint32_t address, uint16_t and_mask, uint16_t or_mask, uint16_t xor_mask) {
    uint16_t w = dos::read_video_word(video_segment, address);
    w = static_cast<uint16_t>(((w & and_mask) | or_mask) ^ xor_mask);
    dos::write_video_word(video_segment, address, w);
}

// Sets (or inverts) every bit of the box, a 16-pixel group at a time.
void change_rect(uint16_t left, uint16_t right, uint16_t top, uint16_t bottom, bool invert) {
    // Callers keep inside the screen; a box reaching past it is cut at its edge.
    if (right > screen_width) right = screen_width;
    if (bottom > screen_depth) bottom = screen_depth;
    if (right <= left) return;
    uint32_t first = (left & 0xFFF0u) / 8u;
    uint16_t first_mask = group_masks[16 - left % 16];
    uint32_t last = (right & 0xFFF0u) / 8u;
    uint16_t last_mask = static_cast<uint16_t>(~group_masks[16 - right % 16]);
    if (last_mask == 0) {
        last -= 2;
        last_mask = 0xFFFF;
    }
    for (uint32_t r = top; r < bottom; ++r) {
        uint32_t base = row_address(r);
        for (uint32_t g = first; g <= last; g += 2) {
            uint16_t mask = g == first ? first_mask : 0xFFFF;
            if (g == last) mask &= last_mask;
            if (invert)
                update_word(base + g, 0xFFFF, 0, mask);
            else
                update_word(base + g, 0xFFFF, mask, 0);
        }
    }
}

void undo_inversion() {
    if (!windows_inverted) return;
    windows_inverted = false;
    change_rect(inverted_box.left, inverted_box.right, inverted_box.top, inverted_box.bottom, true);
}

}  // namespace

void init_screen() {
    if (screen_started) dos::present_stop();
    screen_started = false;
    screen_ok = false;
    graphics_used = false;
    in_graphics = false;
    windows_inverted = false;
    screen_union = EMPTY_BOX;
    for (uint8_t k = 0; k < WINDOW_COUNT; ++k) {
        window_open[k] = false;
        window_time[k] = 0;
    }
    dos::read_screen_settings();
}

bool detect_display() {
    dos::VideoRegs r = {0x0F00, 0, 0, 0};
    dos::video_bios(r);
    text_mode = low_byte(r.ax);
    video_page = high_byte(r.bx);
    screen_width = 640;
    screen_depth = 480;
    hercules = false;
    bool planes_kept = false;  // VGA and EGA: the picture lives 16 KB into video memory
    bool found = false;
    r = {0x1A00, 0, 0, 0};
    dos::video_bios(r);
    if (low_byte(r.ax) == 0x1A) {
        uint8_t bl = low_byte(r.bx);
        if (bl == 7 || bl == 8) {
            graphics_mode = 0x91;
            planes_kept = found = true;
        } else if (bl == 0x0B || bl == 0x0C) {
            video_segment = 0xA000;
            graphics_mode = 0x11;
            found = true;
        }
    }
    if (!found) {
        r = {0x1200, 0xFF10, 0, 0};
        dos::video_bios(r);
        if (high_byte(r.bx) != 0xFF) {
            graphics_mode = static_cast<uint8_t>(0x90 - high_byte(r.bx));
            screen_depth = 350;
            planes_kept = found = true;
        }
    }
    if (!found && text_mode == 7 && dos::bios_data_word(0x63) == 0x3B4) {
        // A Hercules card shows the vertical retrace in bit 7 of its status port.
        uint8_t first = dos::port_in(0x3BA) & 0x80;
        int32_t differing = 0;
        for (int32_t k = 0; k < 32768 && differing < 10; ++k)
            if ((dos::port_in(0x3BA) & 0x80) != first) ++differing;
        if (differing >= 10) {
            screen_width = 720;
            screen_depth = 348;
            video_segment = 0xB800;
            hercules = true;
            found = true;
        }
    }
    if (!found) return false;
    if (planes_kept) {
        video_segment = 0xA400;
        text_mode |= 0x80;
    }
    bytes_per_row = screen_width / 8;
    return true;
}

bool start_screen() {
    screen_union = EMPTY_BOX;
    if (!dos::screen_settings_read) dos::read_screen_settings();
    uint8_t adapter = dos::screen_settings.adapter;
    // With nothing to present, the windows take the path of a machine without graphics.
    if (dos::screen_settings.unknown_value) {
        dos::screen_notice(T_SCREEN_UNKNOWN_SETTING);
        adapter = dos::ADAPTER_NONE;
    } else if (dos::screen_settings.presenter == dos::SHOW_NONE) {
        adapter = dos::ADAPTER_NONE;
    }
    dos::reset_video_card(adapter);
    if (!detect_display() || !dos::present_start()) return false;
    ensure_graphics_mode();
    return true;
}

void set_screen_mode(bool graphics) {
    if (graphics == in_graphics) return;
    in_graphics = graphics;
    if (graphics) {
        dos::VideoRegs r = {0x0300, static_cast<uint16_t>(video_page << 8), 0, 0};
        dos::video_bios(r);
        saved_cursor = r.dx;
        undo_inversion();
    } else {
        invert_rect_and_wait(screen_union.left, screen_union.right, screen_union.top,
                             screen_union.bottom);
        windows_inverted = screen_union.right > screen_union.left;
        inverted_box = screen_union;
    }
    if (hercules) {
        const HerculesMode& m = HERCULES_MODES[graphics ? 1 : 0];
        dos::port_out(0x3BF, 3);
        dos::port_out(0x3B8, m.control);
        for (uint8_t k = 0; k < 14; ++k)
            dos::port_out_word(0x3B4, static_cast<uint16_t>((m.registers[k] << 8) | k));
        dos::port_out(0x3B8, static_cast<uint8_t>(m.control | 8));
        dos::port_out(0x3BF, 3);
        if (graphics && !graphics_used)
            for (uint32_t k = 0; k < 0x7FFF; ++k) dos::write_video_byte(0xB800, k, 0);
    } else {
        uint8_t mode = graphics ? graphics_mode : text_mode;
        dos::VideoRegs r = {mode, 0, 0, 0};
        dos::video_bios(r);
        // Only the graphics page is moved 16 KB up; the text screen keeps its start.
        if (graphics && mode >= 0x80) {
            dos::port_out(0x3C4, 2);
            uint16_t crt = dos::bios_data_word(0x63);
            dos::port_out_word(crt, 0x400C);
            dos::port_out_word(crt, 0x000D);
            dos::port_out(0x3C5, 0x0F);
            if (!graphics_used) {
                uint32_t n = static_cast<uint32_t>(bytes_per_row) * screen_depth;
                for (uint32_t k = 0; k < n; ++k) dos::write_video_byte(video_segment, k, 0);
            }
        }
    }
    if (graphics) {
        graphics_used = true;
    } else {
        dos::VideoRegs r = {0x0200, static_cast<uint16_t>(video_page << 8), 0, saved_cursor};
        dos::video_bios(r);
    }
}

void ensure_graphics_mode() {
    set_screen_mode(true);
}

void return_to_text_mode() {
    if (graphics_used) set_screen_mode(false);
}

void fill_screen_rect(uint16_t left, uint16_t right, uint16_t top, uint16_t bottom) {
    if (left < screen_union.left) screen_union.left = left;
    if (right > screen_union.right) screen_union.right = right;
    if (top < screen_union.top) screen_union.top = top;
    if (bottom > screen_union.bottom) screen_union.bottom = bottom;
    change_rect(left, right, top, bottom, false);
}

void invert_rect_and_wait(uint16_t left, uint16_t right, uint16_t top, uint16_t bottom) {
    change_rect(left, right, top, bottom, true);
    // The terminal has its own place on this host, so nothing waits for a key here; the
    // inverted windows are presented (a PNG frame is written).
    dos::present_text_mode();
}

void paint_screen_row(uint16_t r, uint8_t colour, const uint16_t* transitions, uint16_t n) {
    if (n == 0 || r >= screen_depth) return;
    uint32_t base = row_address(r);
    uint32_t a = transitions[0] < screen_width ? transitions[0] : screen_width;
    uint32_t group = a / 16;
    uint16_t or_mask = 0, and_mask = 0xFFFF;
    bool pending = false;
    for (uint16_t i = 1; i <= n; ++i) {
        uint32_t b = transitions[i] < screen_width ? transitions[i] : screen_width;
        while (a < b) {
            uint32_t g = a / 16;
            if (pending && g != group) {
                update_word(base + 2 * group, and_mask, or_mask, 0);
                or_mask = 0;
                and_mask = 0xFFFF;
            }
            group = g;
            pending = true;
            uint32_t end = b < 16 * (g + 1) ? b : 16 * (g + 1);
            uint16_t bits =
                static_cast<uint16_t>(group_masks[16 - a % 16] & ~group_masks[16 - (end - 16 * g)]);
            if (colour == WHITE)
                or_mask |= bits;
            else
                and_mask &= static_cast<uint16_t>(~bits);
            a = end;
            if (a == 16 * (g + 1)) {
                update_word(base + 2 * group, and_mask, or_mask, 0);
                or_mask = 0;
                and_mask = 0xFFFF;
                pending = false;
            }
        }
        colour ^= 1;
    }
    if (pending) update_word(base + 2 * group, and_mask, or_mask, 0);
}

// The whole rows (or columns) from a up to b, moved onto 0..limit; a span that ends up
// reversed becomes empty at its end nearer the screen.
static void clamp_span(Fixed16 a, Fixed16 b, int32_t limit, int32_t& lo, int32_t& hi) {
    lo = a < 0 ? 0 : round_fixed(a);
    hi = round_fixed(b);
    if (hi > limit) hi = limit;
    if (hi < lo) {
        if (lo > limit)
            lo = hi;
        else
            hi = lo;
    }
}

void open_window(uint8_t k, Fixed16 r0, Fixed16 c0, Fixed16 r1, Fixed16 c1, Fixed16 x, Fixed16 y) {
    if (k >= WINDOW_COUNT) return;
    if (!screen_started) {
        screen_ok = start_screen();
        screen_started = true;
    }
    int32_t top, bottom, left, right;
    clamp_span(r0, r1, screen_depth, top, bottom);
    clamp_span(c0, c1, screen_width, left, right);
    window_open[k] = true;
    ++window_time[k];
    window_left[k] = static_cast<uint16_t>(left);
    window_right[k] = static_cast<uint16_t>(right);
    window_top[k] = static_cast<uint16_t>(top);
    window_bottom[k] = static_cast<uint16_t>(bottom);
    window_m_offset[k] = left - round_fixed(x);
    window_n_offset[k] = top + round_fixed(y) - 1;
    if (screen_ok) {
        ensure_graphics_mode();
        fill_screen_rect(window_left[k], window_right[k], window_top[k], window_bottom[k]);
        dos::present_changed();
    }
}

void show_picture_in_window(uint8_t k) {
    if (k >= WINDOW_COUNT) return;
    if (!screen_ok || window_left[k] >= window_right[k] || window_top[k] >= window_bottom[k])
        return;
    ensure_graphics_mode();
    NodeRef h = current_picture;
    bool already = shown_window(h) == k && static_cast<uint32_t>(shown_time(h)) == window_time[k];
    if (!already)
        fill_screen_rect(window_left[k], window_right[k], window_top[k], window_bottom[k]);
    int32_t delta = window_m_offset[k] - col_shift(h);
    // The edge code of the window's right edge: edges there and beyond end a row.
    int32_t limit = 8 * (window_right[k] - delta);
    int32_t left = window_left[k];
    int32_t s = window_n_offset[k] - (row_lo(h) - COORD_BIAS);
    for (NodeRef row = first_row(h); row != h && s >= window_top[k]; row = row_up(row), --s) {
        if (s >= window_bottom[k]) continue;
        NodeRef fresh = new_edges(row);
        if (fresh > ROW_UNCHANGED)
            sort_row(row);
        else if (fresh == ROW_UNCHANGED && already)
            continue;
        set_new_edges(row, ROW_UNCHANGED);
        // Walk the edges with the weight left of the current column (pw) and at it (ww),
        // recording the columns where black begins or ends.
        int32_t ww = 0, pw = 0, pc = -1;
        uint16_t t = 0;
        uint8_t colour = WHITE;
        row_transitions[0] = static_cast<uint16_t>(left);
        for (NodeRef e = sorted_edges(row);; e = edge_next(e)) {
            int32_t code = e == SENTINEL_REF ? limit : edge_code(e);
            int32_t col = (code >> 3) + delta;
            if (col != pc) {
                bool black_begins = pw <= 0 && ww > 0;
                bool white_begins = pw > 0 && ww <= 0;
                if ((black_begins || white_begins) && pc > left) {
                    if (t == 0 && black_begins && !already) {
                        colour = BLACK;
                        row_transitions[0] = static_cast<uint16_t>(pc);
                    } else if (t == 0) {
                        colour = black_begins ? WHITE : BLACK;
                        t = 1;
                        row_transitions[1] = static_cast<uint16_t>(pc);
                    } else {
                        row_transitions[++t] = static_cast<uint16_t>(pc);
                    }
                }
                pc = col;
                pw = ww;
            }
            if (code >= limit) break;
            ww += (code & 7) - WEIGHT_BIAS;
        }
        if (already || ww > 0) {
            if (t == 0) colour = ww > 0 ? BLACK : WHITE;
            row_transitions[++t] = window_right[k];
            paint_screen_row(static_cast<uint16_t>(s), colour, row_transitions, t);
        } else if (t > 0) {
            paint_screen_row(static_cast<uint16_t>(s), colour, row_transitions, t);
        }
    }
    ++window_time[k];
    set_shown_window(h, k);
    set_shown_time(h, static_cast<int32_t>(window_time[k]));
    dos::present_changed();
}

void end_screen_use() {
    if (graphics_used) {
        set_screen_mode(false);
        // The last frame shows the windows as they were painted.
        undo_inversion();
        dos::present_end(interaction_mode >= SCROLLING);
    }
    if (screen_started) dos::present_stop();
    screen_started = false;
}

}  // namespace ql
