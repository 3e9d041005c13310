// The graphics screen: up to 16 windows in which pictures are shown while a program
// runs. The routines below work on a PC graphics adapter's video memory, one bit per
// pixel (1 white, 0 black); on this host the adapter is emulated (dos/screen_device.h)
// and its memory is shown in a live window, written as PNG frames, or not shown at all.
//
// Nothing happens until the first window is opened: then the adapter is looked for and
// graphics mode is entered. Before every prompt the interpreter goes back to text mode;
// the next window opening or picture display enters graphics mode again.
#pragma once
#include <cstdint>

#include "core/types.h"

namespace ql {

constexpr uint8_t WINDOW_COUNT = 16;

// A box of the screen: columns left <= c < right, rows top <= r < bottom.
struct ScreenBox {
    uint16_t left, right, top, bottom;
};

// --- screen state ---
extern bool screen_started;  // the first window has been opened in this run
extern bool screen_ok;       // an adapter was found: windows are drawn
extern uint16_t screen_width, screen_depth, bytes_per_row;
extern uint16_t video_segment;            // segment of the first pixel row
extern bool hercules;                     // rows interleaved in four banks
extern uint8_t text_mode, graphics_mode;  // BIOS modes to set (bit 7: keep memory)
extern uint8_t video_page;
extern uint16_t saved_cursor;
extern bool graphics_used;  // graphics mode has been entered in this run
extern bool in_graphics;
// The smallest box holding every box filled so far (empty: left > right).
extern ScreenBox screen_union;
// group_masks[k]: the last k pixels of a 16-pixel group, as the little-endian word of
// the group's two bytes.
extern const uint16_t group_masks[17];
extern uint16_t row_transitions[1025];

// --- windows ---
extern bool window_open[WINDOW_COUNT];
// Advanced at each opening of a window and after each picture shown in it; a picture
// whose shown_window and shown_time match is still on the screen.
extern uint32_t window_time[WINDOW_COUNT];
extern uint16_t window_left[WINDOW_COUNT], window_right[WINDOW_COUNT];
extern uint16_t window_top[WINDOW_COUNT], window_bottom[WINDOW_COUNT];
// Screen column = picture column + m offset; screen row = n offset - picture row.
extern int32_t window_m_offset[WINDOW_COUNT], window_n_offset[WINDOW_COUNT];

// The start of every run: no window, text mode, the settings read again.
void init_screen();

// Opens window k (0..15) over screen rows r0..r1 and columns c0..c1 (clamped to the
// screen), with the picture point (x, y) at its top left corner, and paints it white.
void open_window(uint8_t k, Fixed16 r0, Fixed16 c0, Fixed16 r1, Fixed16 c1, Fixed16 x, Fixed16 y);
// Paints current_picture into window k: pixels of positive weight black, the others
// white. Only the rows that changed are painted when the window still shows it.
void show_picture_in_window(uint8_t k);

// Back to text mode before a prompt, if graphics have been used.
void return_to_text_mode();
// The end of the run: back to text mode, the last frame presented, the display closed.
void end_screen_use();

// --- the steps below them ---
bool start_screen();
bool detect_display();
void set_screen_mode(bool graphics);
void ensure_graphics_mode();
void fill_screen_rect(uint16_t left, uint16_t right, uint16_t top, uint16_t bottom);
void invert_rect_and_wait(uint16_t left, uint16_t right, uint16_t top, uint16_t bottom);
// Paints runs of screen row r: run i (1..n) ends before transitions[i] and starts where
// the run before it ended (run 1 at transitions[0]); run 1 has the colour (0 white,
// 1 black), the next the other one, and so on.
void paint_screen_row(uint16_t r, uint8_t colour, const uint16_t* transitions, uint16_t n);

}  // namespace ql
