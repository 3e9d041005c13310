// The live window: the emulated screen shown on the desktop, scaled by a whole number
// to a comfortable size, redrawn whenever the screen routines change it. At the end of
// an interactive run it stays until a key is pressed in it, it is closed, or a line
// (or the end of input) arrives at the terminal.
//
// SDL is loaded only when a window is first wanted: linking it at start would bring in
// the desktop's and the sound system's libraries for every run, and their loading was
// the largest single cost of a short run.
#include <SDL.h>
#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "core/driver.h"
#include "dos/screen_device.h"

namespace ql::dos {

namespace {

constexpr const char* WINDOW_TITLE = "QUILLANT screen";
constexpr uint32_t WHITE_PIXEL = 0xFFFFFFFF;
constexpr uint32_t BLACK_PIXEL = 0xFF000000;

// The SDL routines used here, found in the library when the first window opens.
struct SdlRoutines {
    decltype(&SDL_SetHint) SetHint;
    decltype(&SDL_InitSubSystem) InitSubSystem;
    decltype(&SDL_QuitSubSystem) QuitSubSystem;
    decltype(&SDL_Quit) Quit;
    decltype(&SDL_GetDesktopDisplayMode) GetDesktopDisplayMode;
    decltype(&SDL_CreateWindow) CreateWindow;
    decltype(&SDL_DestroyWindow) DestroyWindow;
    decltype(&SDL_GetWindowSurface) GetWindowSurface;
    decltype(&SDL_UpdateWindowSurface) UpdateWindowSurface;
    decltype(&SDL_CreateRGBSurfaceWithFormat) CreateRGBSurfaceWithFormat;
    decltype(&SDL_FreeSurface) FreeSurface;
    decltype(&SDL_UpperBlit) UpperBlit;
    decltype(&SDL_PollEvent) PollEvent;
    decltype(&SDL_WaitEventTimeout) WaitEventTimeout;
};
SdlRoutines sdl;
void* sdl_library = nullptr;

template <typename F>
bool find_routine(F& f, const char* name) {
    f = reinterpret_cast<F>(::dlsym(sdl_library, name));
    return f != nullptr;
}

// Loads SDL once; false when it is not installed or lacks a routine.
bool load_sdl() {
    if (sdl_library != nullptr) return true;
    for (const char* name : {"libSDL2-2.0.so.0", "libSDL2.so"}) {
        sdl_library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (sdl_library != nullptr) break;
    }
    if (sdl_library == nullptr) return false;
    bool ok = find_routine(sdl.SetHint, "SDL_SetHint") &&
              find_routine(sdl.InitSubSystem, "SDL_InitSubSystem") &&
              find_routine(sdl.QuitSubSystem, "SDL_QuitSubSystem") &&
              find_routine(sdl.Quit, "SDL_Quit") &&
              find_routine(sdl.GetDesktopDisplayMode, "SDL_GetDesktopDisplayMode") &&
              find_routine(sdl.CreateWindow, "SDL_CreateWindow") &&
              find_routine(sdl.DestroyWindow, "SDL_DestroyWindow") &&
              find_routine(sdl.GetWindowSurface, "SDL_GetWindowSurface") &&
              find_routine(sdl.UpdateWindowSurface, "SDL_UpdateWindowSurface") &&
              find_routine(sdl.CreateRGBSurfaceWithFormat, "SDL_CreateRGBSurfaceWithFormat") &&
              find_routine(sdl.FreeSurface, "SDL_FreeSurface") &&
              find_routine(sdl.UpperBlit, "SDL_UpperBlit") &&
              find_routine(sdl.PollEvent, "SDL_PollEvent") &&
              find_routine(sdl.WaitEventTimeout, "SDL_WaitEventTimeout");
    if (!ok) {
        ::dlclose(sdl_library);
        sdl_library = nullptr;
    }
    return ok;
}

SDL_Window* window = nullptr;
SDL_Surface* canvas = nullptr;  // the scaled picture, 32 bits a pixel
bool video_started = false;
uint16_t picture_width = 0, picture_depth = 0;
int32_t scale = 1;

bool display_named() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x != nullptr && *x != 0) || (w != nullptr && *w != 0);
}

void paint_canvas() {
    int32_t width = picture_width * scale;
    for (uint16_t r = 0; r < picture_depth; ++r) {
        const uint8_t* bits = shown_row(r);
        auto* line = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(canvas->pixels) +
                                                 static_cast<size_t>(r) * scale * canvas->pitch);
        for (uint16_t c = 0; c < picture_width; ++c) {
            uint32_t colour = (bits[c / 8] >> (7 - c % 8)) & 1 ? WHITE_PIXEL : BLACK_PIXEL;
            std::fill(line + c * scale, line + (c + 1) * scale, colour);
        }
        for (int32_t k = 1; k < scale; ++k)
            std::copy(line, line + width,
                      reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(line) +
                                                  static_cast<size_t>(k) * canvas->pitch));
    }
}

void put_on_screen() {
    SDL_Surface* target = sdl.GetWindowSurface(window);
    if (target == nullptr) return;
    sdl.UpperBlit(canvas, nullptr, target, nullptr);
    sdl.UpdateWindowSurface(window);
}

// What the desktop said: 0 nothing to act on, 1 a key, 2 the window was closed.
int32_t take_event(const SDL_Event& e) {
    if (e.type == SDL_QUIT) return 2;
    if (e.type == SDL_WINDOWEVENT) {
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) return 2;
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
            e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            put_on_screen();
        return 0;
    }
    return e.type == SDL_KEYDOWN ? 1 : 0;
}

// Handles what is waiting; keys typed while the program runs mean nothing.
void take_events() {
    SDL_Event e;
    while (window != nullptr && sdl.PollEvent(&e))
        if (take_event(e) == 2) live_window_stop();
}

// A line or the end of input at the terminal, taken.
bool terminal_answered() {
    if (!terminal_input_ready()) return false;
    char buf[256];
    ssize_t got = ::read(0, buf, sizeof buf);
    (void)got;
    return true;
}

}  // namespace

bool terminal_input_ready() {
    pollfd p = {0, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

bool live_window_start(uint16_t width, uint16_t depth) {
    if (!display_named() || width == 0 || depth == 0 || !load_sdl()) return false;
    // The interpreter has its own interrupt and exit handling.
    sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (sdl.InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    video_started = true;
    scale = 2;
    SDL_DisplayMode desk;
    if (sdl.GetDesktopDisplayMode(0, &desk) == 0 && desk.w > 0 && desk.h > 0)
        scale = std::clamp(std::min(desk.w * 9 / 10 / width, desk.h * 9 / 10 / depth), 1, 4);
    picture_width = width;
    picture_depth = depth;
    window = sdl.CreateWindow(WINDOW_TITLE, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              width * scale, depth * scale, SDL_WINDOW_SHOWN);
    if (window != nullptr)
        canvas = sdl.CreateRGBSurfaceWithFormat(0, width * scale, depth * scale, 32,
                                                SDL_PIXELFORMAT_ARGB8888);
    if (window == nullptr || canvas == nullptr) {
        live_window_stop();
        return false;
    }
    take_events();
    return true;
}

void live_window_draw() {
    take_events();
    if (window == nullptr) return;
    paint_canvas();
    put_on_screen();
}

void live_window_wait() {
    while (window != nullptr) {
        SDL_Event e;
        if (sdl.WaitEventTimeout(&e, 100)) {
            do {
                if (take_event(e) != 0) return;
            } while (sdl.PollEvent(&e));
        }
        if (interrupt_pending || terminal_answered()) return;
    }
}

void live_window_stop() {
    if (canvas != nullptr) sdl.FreeSurface(canvas);
    canvas = nullptr;
    if (window != nullptr) sdl.DestroyWindow(window);
    window = nullptr;
    if (video_started) {
        sdl.QuitSubSystem(SDL_INIT_VIDEO);
        sdl.Quit();
    }
    video_started = false;
}

bool live_window_is_open() {
    return window != nullptr;
}

}  // namespace ql::dos
