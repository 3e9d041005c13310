// PNG images written to host files, for the screen's frames and the proof sheets.
#pragma once
#include <cstdint>
#include <string>

namespace ql::dos {

struct PngImage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t bit_depth = 8;                  // 1 or 8
    const uint8_t (*palette)[3] = nullptr;  // colour table; greyscale when null
    int palette_size = 0;
    int compression = -1;  // zlib level; -1 for the library's choice
    // Row y of the image, packed as the bit depth says.
    const uint8_t* (*row)(const void* context, uint32_t y) = nullptr;
    const void* context = nullptr;
};

// Writes the image to the host file `path`; on any failure nothing is left there and
// false is returned.
bool write_png_file(const std::string& path, const PngImage& image);

}  // namespace ql::dos
