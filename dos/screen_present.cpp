// Presenting the emulated card's picture: the setting chooses a live window, PNG frames
// or nothing. A presenter that cannot start, or fails later, is reported once; the run
// goes on and the windows are still painted into the card's memory.
#include "core/print.h"
#include "dos/screen_device.h"
#include "pool_ids.h"

namespace ql::dos {

namespace {

// The presenter at work; SHOW_BUFFER once it has stopped working.
uint8_t presenter = SHOW_NONE;

void frame_or_stop() {
    if (presenter != SHOW_PNG) return;
    if (!png_write_frame()) {
        screen_notice(T_SCREEN_FRAME_FAILED);
        presenter = SHOW_BUFFER;
    }
}

void draw_or_stop() {
    if (presenter != SHOW_WINDOW) return;
    live_window_draw();
    // A window closed by its user ends the showing, not the run.
    if (!live_window_is_open()) presenter = SHOW_BUFFER;
}

}  // namespace

void screen_notice(const char* text) {
    bool on_terminal = output_target == TO_TERMINAL || output_target == TO_BOTH;
    bool on_log = output_target == TO_LOG || output_target == TO_BOTH;
    if ((on_terminal && terminal_column > 0) || (on_log && log_column > 0)) put_newline();
    put_text(text);
    put_newline();
}

bool present_start() {
    presenter = screen_settings.presenter;
    bool ok = true;
    if (presenter == SHOW_WINDOW) {
        ok = live_window_start(shown_width(), shown_depth());
        if (!ok) screen_notice(T_SCREEN_NO_DISPLAY);
    } else if (presenter == SHOW_PNG) {
        ok = png_frames_start(screen_settings.frame_dir);
        if (!ok) screen_notice(T_SCREEN_NO_FRAME_DIR);
    } else if (presenter != SHOW_BUFFER) {
        ok = false;
    }
    if (!ok) presenter = SHOW_NONE;
    return ok;
}

void present_changed() {
    draw_or_stop();
}

void present_text_mode() {
    draw_or_stop();
    frame_or_stop();
}

void present_end(bool wait) {
    draw_or_stop();
    frame_or_stop();
    if (presenter == SHOW_WINDOW && wait && !terminal_input_ready()) {
        // Only the terminal hears this: the transcript has no use for it.
        uint8_t saved = output_target;
        output_target = TO_TERMINAL;
        screen_notice(T_SCREEN_PRESS_KEY);
        flush_output();
        output_target = saved;
        live_window_wait();
    }
}

void present_stop() {
    if (presenter == SHOW_WINDOW || live_window_is_open()) live_window_stop();
    presenter = SHOW_NONE;
}

uint32_t frames_written() {
    return png_frame_count();
}

}  // namespace ql::dos
