// PNG frames of the emulated screen: one-bit greyscale images whose rows are the card's
// pixel rows as they are (1 white, 0 black), numbered screen0001.png, screen0002.png, ...
// in the chosen directory.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "dos/png.h"
#include "dos/screen_device.h"

namespace ql::dos {

namespace {

std::string frame_dir;
uint32_t frame_count = 0;

const uint8_t* frame_row(const void*, uint32_t y) {
    return shown_row(static_cast<uint16_t>(y));
}

}  // namespace

bool write_png(const std::string& path) {
    PngImage image;
    image.width = shown_width();
    image.height = shown_depth();
    image.bit_depth = 1;
    image.compression = 9;
    image.row = frame_row;
    return write_png_file(path, image);
}

bool png_frames_start(const std::string& dir) {
    frame_count = 0;
    frame_dir = dir.empty() ? "." : dir;
    struct stat st;
    if (::stat(frame_dir.c_str(), &st) != 0) {
        // A directory that is not there yet is made (its parent must exist).
        if (errno != ENOENT || ::mkdir(frame_dir.c_str(), 0777) != 0) return false;
    } else if (!S_ISDIR(st.st_mode)) {
        return false;
    }
    return ::access(frame_dir.c_str(), W_OK | X_OK) == 0;
}

bool png_write_frame() {
    char name[32];
    std::snprintf(name, sizeof name, "/screen%04u.png", static_cast<unsigned>(frame_count + 1));
    if (!write_png(frame_dir + name)) return false;
    ++frame_count;
    return true;
}

uint32_t png_frame_count() {
    return frame_count;
}

}  // namespace ql::dos
