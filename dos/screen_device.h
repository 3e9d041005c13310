// The display device behind the screen windows on this host.
//
// The screen routines are written for a PC graphics adapter: they ask the video BIOS
// what card there is, program its ports and write its video memory. Here the card is
// emulated: a small model of the BIOS answers, the ports and the memory from A000h:0 to
// BFFFh:F of the card chosen by a setting, so that the routines run unchanged and their
// work can be checked bit for bit. What the card would put on the monitor is then
// presented: in a live window, as PNG frames, or not at all.
#pragma once
#include <cstdint>
#include <string>

namespace ql::dos {

// --- settings ---
enum AdapterKind : uint8_t {
    ADAPTER_NONE = 0,  // a colour text card: no graphics mode the windows can use
    ADAPTER_VGA = 1,
    ADAPTER_MCGA = 2,
    ADAPTER_EGA = 3,       // with a colour monitor
    ADAPTER_EGA_MONO = 4,  // with a monochrome monitor
    ADAPTER_HERCULES = 5,
    ADAPTER_MDA = 6,  // a monochrome text card: the Hercules test finds no retrace
};
enum PresenterKind : uint8_t {
    SHOW_NONE = 0,    // windows are recorded, nothing is drawn
    SHOW_WINDOW = 1,  // a live window on the desktop
    SHOW_PNG = 2,     // PNG frames in a directory
    SHOW_BUFFER = 3,  // drawn into the card's memory only (for tests)
};
struct ScreenSettings {
    uint8_t adapter;     // an AdapterKind
    uint8_t presenter;   // a PresenterKind
    bool unknown_value;  // a setting held a value that is not known: nothing is shown
    std::string frame_dir;
};
extern ScreenSettings screen_settings;
extern bool screen_settings_read;
// QL_SCREEN (the card: vga, mcga, ega, ega-mono, hercules, none), QL_SHOW (window, png
// or none; without it, window when there is a display and none otherwise) and
// QL_SHOW_DIR (the directory of the PNG frames, the current one by default).
void read_screen_settings();

// --- the emulated card ---
// Its state right after power-on; the memory holds stray bits until someone clears it.
void reset_video_card(uint8_t adapter);
uint8_t video_card();
struct VideoRegs {
    uint16_t ax, bx, cx, dx;
};
// Interrupt 10h: 00h set mode, 02h/03h cursor, 0Fh current mode, 12h (BL = 10h) EGA
// information, 1A00h display combination.
void video_bios(VideoRegs& r);
// The word at 0040h:offset of the BIOS data area.
uint16_t bios_data_word(uint16_t offset);
uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);
// A 16-bit write: the low byte to port, the high byte to port + 1.
void port_out_word(uint16_t port, uint16_t value);

// Video memory at segment:offset. Writes that would fall outside the card's graphics
// page are dropped and counted (the screen routines never make one).
uint8_t read_video_byte(uint16_t segment, uint32_t offset);
void write_video_byte(uint16_t segment, uint32_t offset, uint8_t value);
// The little-endian word of two bytes.
uint16_t read_video_word(uint16_t segment, uint32_t offset);
void write_video_word(uint16_t segment, uint32_t offset, uint16_t value);
extern uint32_t video_writes;  // every byte written by the routines
extern uint32_t stray_writes;  // writes dropped as outside the graphics page
extern uint32_t mode_sets;     // modes set through the BIOS

// What the card's state tells about the monitor.
uint8_t current_video_mode();  // the last mode set through the BIOS (without bit 7)
uint16_t display_start();      // EGA/VGA CRT controller start address
uint8_t map_mask();            // EGA/VGA sequencer map mask
uint8_t hercules_control();    // the last value written to port 3B8h
uint8_t hercules_register(uint8_t k);
uint16_t cursor_position();
// The graphics picture as the monitor shows it (or last showed it, while text is up):
// its size in pixels and the bytes of pixel row r (leftmost pixel in the top bit, 1 white).
uint16_t shown_width();
uint16_t shown_depth();
const uint8_t* shown_row(uint16_t r);
// Pixel (r, c) of that picture: true for white.
bool shown_pixel(uint16_t r, uint16_t c);

// --- presenting ---
// One line on the terminal (and in the transcript) about the display.
void screen_notice(const char* text);
// False, after saying so on the terminal, when the chosen presenter cannot work.
bool present_start();
// The memory changed: a live window is brought up to date.
void present_changed();
// The screen went back to text mode (the windows inverted in memory): a PNG frame.
void present_text_mode();
// The end of the run: the last frame; a live window waits for a key when wait is set.
void present_end(bool wait);
// Closes what present_start opened.
void present_stop();
// The number of PNG frames written in this run.
uint32_t frames_written();

// The live window (dos/screen_window.cpp).
bool live_window_start(uint16_t width, uint16_t depth);
void live_window_draw();
void live_window_wait();
// Input is waiting at the terminal, or it has ended: nobody needs to be waited for.
bool terminal_input_ready();
void live_window_stop();
bool live_window_is_open();
// The PNG frames (dos/screen_png.cpp).
bool png_frames_start(const std::string& dir);
// Writes the next numbered frame; false if it could not be written.
bool png_write_frame();
uint32_t png_frame_count();
// Writes the current picture as a PNG file (also used by the tests).
bool write_png(const std::string& path);

}  // namespace ql::dos
