/*
 * Writes a PNG file through libpng. write_png_file checks the image, opens the file and hands it
 * to write_png_stream, which makes the library structures, turns any library error into a long
 * jump back to its setjmp, writes the header, an optional palette and each row taken from the
 * image's row callback. A failed write or close removes the half-written file.
 */
#include "dos/png.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace ql::dos {

namespace {

// This must not return to the library; it jumps back to the setjmp in write_png_stream. Warnings
// are dropped.
extern "C" void on_png_error(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
extern "C" void on_png_warning(png_structp, png_const_charp) {}

// Only plain data lives in this frame, so the library's long jump on an error leaves
// nothing behind.
bool write_png_stream(FILE* f, const PngImage& image) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_png_error, on_png_warning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // setjmp returns nonzero when on_png_error jumps here, and both structures are then freed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    if (image.compression >= 0) png_set_compression_level(png, image.compression);
    int colour_type = image.palette != nullptr ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_GRAY;
    png_set_IHDR(png, info, image.width, image.height, image.bit_depth, colour_type,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (image.palette != nullptr) {
        png_color palette[256];
        // The table is capped at 256 entries, the most a PNG palette holds.
        int n = image.palette_size < 256 ? image.palette_size : 256;
        for (int k = 0; k < n; ++k)
            palette[k] = {image.palette[k][0], image.palette[k][1], image.palette[k][2]};
        png_set_PLTE(png, info, palette, n);
    }
    png_write_info(png, info);
    for (uint32_t y = 0; y < image.height; ++y)
        png_write_row(png, const_cast<png_bytep>(image.row(image.context, y)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool write_png_file(const std::string& path, const PngImage& image) {
    if (image.width == 0 || image.height == 0 || image.row == nullptr) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = write_png_stream(f, image);
    // Buffered bytes are written out at fclose, so its failure also fails the write.
    if (std::fclose(f) != 0) ok = false;
    if (!ok) std::remove(path.c_str());
    return ok;
}

}  // namespace ql::dos
