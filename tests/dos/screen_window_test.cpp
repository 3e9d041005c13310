// The live window's picture against the frame buffer. The test needs a screenshot of
// the window and a PNG frame of the same program, which tests/dos/screen_xvfb_test.sh
// makes under a virtual X server; it then runs this test (disabled otherwise) with
// QL_TEST_SHOT naming the screenshot (xwd format) and QL_TEST_FRAME the PNG frame.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ql::test {
namespace {

struct Image {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> white;  // 1 for a white pixel, row by row
};

uint32_t big_endian(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

bool fail(std::string& why, const char* text) {
    why = text;
    return false;
}

// An X window dump: a header of 25 big-endian words, the window's name, the colour map,
// then the pixels. Only true-colour dumps of 24 or 32 bits a pixel are read.
bool read_xwd(const std::string& path, Image& out, std::string& why) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (d.size() < 100) return fail(why, "too short for a window dump");
    uint32_t h[25];
    for (int k = 0; k < 25; ++k) h[k] = big_endian(&d[4 * k]);
    uint32_t header_size = h[0], version = h[1], format = h[2];
    uint32_t width = h[4], height = h[5], byte_order = h[7];
    uint32_t bits_per_pixel = h[11], bytes_per_line = h[12];
    uint32_t red_mask = h[14], green_mask = h[15], blue_mask = h[16], colours = h[19];
    if (version != 7 || format != 2) return fail(why, "not a ZPixmap dump of version 7");
    if (bits_per_pixel != 32 && bits_per_pixel != 24) return fail(why, "not 24 or 32 bits a pixel");
    size_t start = header_size + 12u * colours;
    if (d.size() < start + static_cast<size_t>(bytes_per_line) * height)
        return fail(why, "pixel data cut short");
    out.width = width;
    out.height = height;
    out.white.assign(static_cast<size_t>(width) * height, 0);
    uint32_t bytes = bits_per_pixel / 8;
    uint32_t all = red_mask | green_mask | blue_mask;
    for (uint32_t r = 0; r < height; ++r)
        for (uint32_t c = 0; c < width; ++c) {
            const uint8_t* p = &d[start + static_cast<size_t>(r) * bytes_per_line + c * bytes];
            uint32_t v = 0;
            for (uint32_t k = 0; k < bytes; ++k)
                v |= uint32_t{p[byte_order ? bytes - 1 - k : k]} << (8 * k);
            v &= all;
            if (v != 0 && v != all) return fail(why, "a pixel neither black nor white");
            out.white[static_cast<size_t>(r) * width + c] = v == all;
        }
    return true;
}

bool read_png(const std::string& path, Image& out) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_GRAY;
    std::vector<uint8_t> grey(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr)) return false;
    out.width = image.width;
    out.height = image.height;
    out.white.clear();
    for (uint8_t g : grey) out.white.push_back(g >= 128);
    return true;
}

TEST(ScreenLiveWindow, DISABLED_ScreenshotMatchesTheFrameBuffer) {
    const char* shot_path = std::getenv("QL_TEST_SHOT");
    const char* frame_path = std::getenv("QL_TEST_FRAME");
    ASSERT_NE(shot_path, nullptr) << "QL_TEST_SHOT names the window's screenshot";
    ASSERT_NE(frame_path, nullptr) << "QL_TEST_FRAME names the PNG frame";
    Image shot, frame;
    std::string why;
    ASSERT_TRUE(read_xwd(shot_path, shot, why)) << why;
    ASSERT_TRUE(read_png(frame_path, frame));
    ASSERT_GT(frame.width, 0u);
    // The window shows every pixel as a square of a whole number of screen pixels.
    uint32_t scale = shot.width / frame.width;
    ASSERT_GE(scale, 1u);
    ASSERT_EQ(shot.width, frame.width * scale);
    ASSERT_EQ(shot.height, frame.height * scale);
    size_t blacks = 0, wrong = 0;
    for (uint32_t r = 0; r < shot.height; ++r)
        for (uint32_t c = 0; c < shot.width; ++c) {
            uint8_t want = frame.white[static_cast<size_t>(r / scale) * frame.width + c / scale];
            uint8_t got = shot.white[static_cast<size_t>(r) * shot.width + c];
            blacks += want == 0;
            if (got != want && ++wrong <= 5)
                ADD_FAILURE() << "screen pixel (" << r << ", " << c << ") differs";
        }
    EXPECT_EQ(wrong, 0u);
    // The frame is not a blank screen: there is something to compare.
    EXPECT_GT(blacks, 0u);
    EXPECT_LT(blacks, shot.white.size());
}

}  // namespace
}  // namespace ql::test
