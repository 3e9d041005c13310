// Screen windows, checked in the emulated card's memory: the adapters as the BIOS tells
// them apart, the modes and the clearing rules, the clamping of windows, painting
// pictures whole and again row by row, the inversion on the way back to text, and that
// nothing is ever written outside the graphics page.
#include "dos/screen.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "core/alloc.h"
#include "core/errors.h"
#include "dos/screen_device.h"
#include "geometry/pictures.h"
#include "pool_ids.h"
#include "tests/support/fixture.h"
#include "tests/support/pictures.h"

namespace ql::test {
namespace {

constexpr Fixed16 ONE = 65536;

// Weights by (column, row) of the pixels whose weight is not zero.

class ScreenTest : public Fixture {
   protected:
    // These are the words of the low and high store in use once SetUp has finished. Tests that
    // release every picture they made compare against them to show that nothing was left held.
    int32_t low_start = 0, high_start = 0;

    // The order matters. The picture store and the screen are set up before the card is chosen.
    // The store counts are read last, so the baseline already includes whatever setup itself took.
    void SetUp() override {
        Fixture::SetUp();
        init_picture_nodes();
        current_weight = 1;
        init_screen();
        use_card(dos::ADAPTER_VGA);
        low_start = words_in_low_use;
        high_start = words_in_high_use;
    }

    // The screen is ended before the base fixture's teardown, which undoes SetUp in reverse order.
    void TearDown() override {
        end_screen_use();
        Fixture::TearDown();
    }

    // This replaces all four settings together: adapter, presenter, unknown_value (set back to
    // false) and frame_dir (set to ".").
    static void use_card(uint8_t adapter, uint8_t presenter = dos::SHOW_BUFFER) {
        dos::screen_settings = {adapter, presenter, false, "."};
    }

    // The arguments are top row, left column, bottom row and right column, then the anchor's
    // column x and row y, all in pixels. Each is scaled by ONE into Fixed16 before open_window
    // sees it.
    static void open(uint8_t k, double r0, double c0, double r1, double c1, double x, double y) {
        auto f = [](double v) { return static_cast<Fixed16>(v * ONE); };
        open_window(k, f(r0), f(c0), f(r1), f(c1), f(x), f(y));
    }

    // shown_pixel is true for a white pixel on the monitor, so black is its negation. Rows and
    // columns are cast without any range check, so callers must keep them on the screen.
    static bool black(int r, int c) {
        return !dos::shown_pixel(static_cast<uint16_t>(r), static_cast<uint16_t>(c));
    }

    // Every pixel of the monitor, 1 for black.
    static std::vector<uint8_t> snapshot() {
        // The layout is row-major, with one entry per pixel at index r * shown_width() + c.
        // expect_outside_unchanged and the inversion test index it the same way.
        std::vector<uint8_t> v;
        for (int r = 0; r < dos::shown_depth(); ++r)
            for (int c = 0; c < dos::shown_width(); ++c) v.push_back(black(r, c));
        return v;
    }

    // show_picture_in_window takes its picture from current_picture, so that must be set first.
    void show(NodeRef h, uint8_t k) {
        current_picture = h;
        show_picture_in_window(k);
    }

    // Window k as the picture with these weights should leave it: positive weight black.
    void expect_window_shows(uint8_t k, const Weights& w) {
        int wrong = 0;
        for (int r = window_top[k]; r < window_bottom[k]; ++r)
            for (int c = window_left[k]; c < window_right[k]; ++c) {
                // This maps screen to picture coordinates: column m = c - m_offset and row n =
                // n_offset - r. Picture rows grow upward while screen rows grow downward; with
                // n_offset 14, screen row 12 is picture row 2.
                auto it = w.find({c - window_m_offset[k], window_n_offset[k] - r});
                bool want = it != w.end() && it->second > 0;
                // Only the first five wrong pixels are reported one by one, but wrong still counts
                // every mismatch for the final check.
                if (black(r, c) != want && ++wrong <= 5)
                    ADD_FAILURE() << "window " << int(k) << " row " << r << " column " << c
                                  << (want ? " should be black" : " should be white");
            }
        EXPECT_EQ(wrong, 0);
    }

    // The screen outside window k is as it was in `before`.
    void expect_outside_unchanged(uint8_t k, const std::vector<uint8_t>& before) {
        std::vector<uint8_t> now = snapshot();
        int width = dos::shown_width();
        int wrong = 0;
        for (int r = 0; r < dos::shown_depth(); ++r)
            for (int c = 0; c < width; ++c) {
                // Bottom and right edges are exclusive here, the same as in expect_window_shows.
                bool inside = r >= window_top[k] && r < window_bottom[k] && c >= window_left[k] &&
                              c < window_right[k];
                if (!inside && now[r * width + c] != before[r * width + c]) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << "pixels outside window " << int(k) << " changed";
    }

    // Only meaningful after a test has released every picture it made; any word still held shows
    // up as a difference.
    void expect_store_back_to_start() {
        EXPECT_EQ(words_in_low_use, low_start);
        EXPECT_EQ(words_in_high_use, high_start);
    }
};

TEST_F(ScreenTest, GroupMasksHoldTheLastPixelsOfAGroupInMemoryOrder) {
    EXPECT_EQ(group_masks[3], 0x0700);  // the low 3 bits of the second byte
    EXPECT_EQ(group_masks[9], 0xFF01);  // the whole second byte and one bit of the first
    // The masks are the low k bits of a 16-bit value with its two bytes exchanged. For k = 9 the
    // low bits are 0x1FF; 0xFF moves to the high byte and the lone 1 to the low byte, giving
    // 0xFF01. The value k = 16 gives 0xFFFF.
    for (int k = 0; k <= 16; ++k) {
        uint32_t low_bits = (1u << k) - 1u;
        EXPECT_EQ(group_masks[k], ((low_bits & 0xFF) << 8) | (low_bits >> 8)) << k;
    }
}

// Each row of the detection table gives the adapter the emulated BIOS answers for and whether
// detect_display should accept it. It also gives the size, segment, Hercules flag and mode numbers
// that detection must leave behind.
struct AdapterCase {
    uint8_t adapter;
    bool found;
    uint16_t width, depth, segment;
    bool hercules;
    uint8_t graphics_mode, text_mode;
};

// The VGA and EGA mode numbers are the plain ones plus 0x80, so 0x91 against 0x11 and 0x83 against
// 0x03. The VGA test below shows such a card reporting 0x11 and keeping its memory, while MCGA,
// whose modes lack that bit, is cleared at every entry. Refused adapters still set a text mode and
// leave 640 by 480.
TEST_F(ScreenTest, EachCardIsFoundByItsBiosAnswers) {
    const AdapterCase cases[] = {
        {dos::ADAPTER_VGA, true, 640, 480, 0xA400, false, 0x91, 0x83},
        {dos::ADAPTER_MCGA, true, 640, 480, 0xA000, false, 0x11, 0x03},
        {dos::ADAPTER_EGA, true, 640, 350, 0xA400, false, 0x90, 0x83},
        {dos::ADAPTER_EGA_MONO, true, 640, 350, 0xA400, false, 0x8F, 0x87},
        {dos::ADAPTER_HERCULES, true, 720, 348, 0xB800, true, 0, 0x07},
        {dos::ADAPTER_MDA, false, 640, 480, 0, false, 0, 0x07},
        {dos::ADAPTER_NONE, false, 640, 480, 0, false, 0, 0x03},
    };
    for (const AdapterCase& c : cases) {
        SCOPED_TRACE(int(c.adapter));
        dos::reset_video_card(c.adapter);
        // These are zeroed before each detection, so a value left by the previous case cannot pass
        // for this one.
        graphics_mode = 0;
        video_segment = 0;
        EXPECT_EQ(detect_display(), c.found);
        EXPECT_EQ(screen_width, c.width);
        EXPECT_EQ(screen_depth, c.depth);
        EXPECT_EQ(hercules, c.hercules);
        EXPECT_EQ(text_mode, c.text_mode);
        // For refused adapters only the size, the Hercules flag and the text mode are checked.
        if (!c.found) continue;
        EXPECT_EQ(video_segment, c.segment);
        EXPECT_EQ(bytes_per_row, c.width / 8);
        // Hercules is programmed through its ports rather than a BIOS mode number, so its
        // graphics_mode is not checked.
        if (!c.hercules) {
            EXPECT_EQ(graphics_mode, c.graphics_mode);
        }
    }
}

TEST_F(ScreenTest, VgaKeepsTextMemoryAndClearsTheGraphicsPageOnlyOnce) {
    open(0, 10, 16, 20, 48, 0, 0);
    EXPECT_TRUE(screen_ok);
    EXPECT_TRUE(in_graphics);
    EXPECT_EQ(dos::current_video_mode(), 0x11);
    // The graphics page starts 0x4000 bytes into video memory. That is where segment 0xA400
    // points, since (0xA400 - 0xA000) * 16 = 0x4000, which leaves the start of memory to the text
    // screen.
    EXPECT_EQ(dos::display_start(), 0x4000);
    EXPECT_EQ(dos::map_mask(), 0x0F);
    // Cleared to black, the window white.
    EXPECT_TRUE(black(9, 20));
    EXPECT_TRUE(black(15, 15));
    // The window covers rows 10 to 19 and columns 16 to 47. Its bottom and right edges are
    // exclusive, so row 9, column 15 and column 48 stay black.
    EXPECT_FALSE(black(10, 16));
    EXPECT_FALSE(black(19, 47));
    EXPECT_TRUE(black(15, 48));
    EXPECT_EQ(dos::stray_writes, 0u);

    return_to_text_mode();
    EXPECT_FALSE(in_graphics);
    EXPECT_EQ(dos::current_video_mode(), 0x03);
    EXPECT_EQ(dos::display_start(), 0);  // the text screen is shown from its start

    // Marks left in the page survive the next entry: memory is kept, not cleared again.
    dos::write_video_byte(video_segment, 0, 0xAA);
    // The byte written while in text is still there after re-entry, so this entry neither cleared
    // the page nor had the BIOS clear it.
    ensure_graphics_mode();
    EXPECT_EQ(dos::read_video_byte(video_segment, 0), 0xAA);
    EXPECT_EQ(dos::display_start(), 0x4000);
}

TEST_F(ScreenTest, McgaClearsTheScreenAtEveryEntryToGraphics) {
    use_card(dos::ADAPTER_MCGA);
    open(0, 0, 0, 10, 10, 0, 0);
    EXPECT_EQ(dos::current_video_mode(), 0x11);
    // MCGA uses segment 0xA000 and shows the page from address 0, with no offset page.
    EXPECT_EQ(dos::display_start(), 0);
    EXPECT_FALSE(black(5, 5));
    return_to_text_mode();
    EXPECT_EQ(dos::current_video_mode(), 0x03);
    ensure_graphics_mode();
    // The BIOS has cleared the window away.
    EXPECT_TRUE(black(5, 5));
}

TEST_F(ScreenTest, HerculesIsProgrammedThroughItsPortsAndInterleavesRows) {
    use_card(dos::ADAPTER_HERCULES);
    dos::reset_video_card(dos::ADAPTER_HERCULES);
    // This is read after reset_video_card, so the check below can show that the clear stopped
    // short of the page's last byte.
    uint8_t last_byte = dos::read_video_byte(0xB800, 0x7FFF);
    open(0, 0, 0, 0, 0, 0, 0);  // an empty window: graphics mode, nothing filled
    ASSERT_TRUE(screen_ok);
    EXPECT_EQ(dos::hercules_control(), 0x8A);
    const uint8_t graphics_registers[14] = {0x36, 0x2D, 0x2F, 0x07, 0x5B, 0x02, 0x57,
                                            0x57, 0x02, 0x03, 0x00, 0x00, 0x00, 0x00};
    for (uint8_t k = 0; k < 14; ++k) EXPECT_EQ(dos::hercules_register(k), graphics_registers[k]);
    // 7FFFh bytes cleared: the page's last byte keeps what it held.
    for (uint32_t a : {0u, 0x1FFFu, 0x2000u, 0x7FFEu})
        EXPECT_EQ(dos::read_video_byte(0xB800, a), 0);
    EXPECT_EQ(dos::read_video_byte(0xB800, 0x7FFF), last_byte);

    // Row 5 starts at byte 90 of the second bank.
    fill_screen_rect(0, 16, 5, 6);
    // Rows are interleaved over four banks of 0x2000 bytes, and row r starts at 90 * (r / 4) +
    // 0x2000 * (r % 4). So row 5 starts at 90 + 0x2000, and sixteen columns fill bytes 90 and 91.
    // Set bits read as white, which is what filling leaves.
    EXPECT_EQ(dos::read_video_byte(0xB800, 0x2000 + 90), 0xFF);
    EXPECT_EQ(dos::read_video_byte(0xB800, 0x2000 + 91), 0xFF);
    EXPECT_EQ(dos::read_video_byte(0xB800, 0x2000 + 92), 0x00);
    // Byte 90 of the first bank belongs to row 4, and byte 0x2000 is the start of row 1; neither
    // is touched.
    EXPECT_EQ(dos::read_video_byte(0xB800, 90), 0x00);
    EXPECT_EQ(dos::read_video_byte(0xB800, 0x2000), 0x00);
    EXPECT_FALSE(black(5, 0));
    EXPECT_FALSE(black(5, 15));
    EXPECT_TRUE(black(4, 0));
    EXPECT_TRUE(black(6, 0));

    return_to_text_mode();
    // Returning to text puts the control port and all fourteen registers back to a second set of
    // values.
    EXPECT_EQ(dos::hercules_control(), 0x28);
    const uint8_t text_registers[14] = {0x61, 0x50, 0x52, 0x0F, 0x19, 0x06, 0x19,
                                        0x19, 0x02, 0x0D, 0x0B, 0x0C, 0x00, 0x00};
    for (uint8_t k = 0; k < 14; ++k) EXPECT_EQ(dos::hercules_register(k), text_registers[k]);
}

TEST_F(ScreenTest, EnteringAModeTwiceDoesNothingTheSecondTime) {
    open(0, 0, 0, 8, 8, 0, 0);
    uint32_t sets = dos::mode_sets, writes = dos::video_writes;
    // The card is already in graphics after open, so asking again must neither set a mode nor
    // write memory.
    set_screen_mode(true);
    EXPECT_EQ(dos::mode_sets, sets);
    EXPECT_EQ(dos::video_writes, writes);
    return_to_text_mode();
    sets = dos::mode_sets;
    writes = dos::video_writes;
    // After return_to_text_mode, asking for text and then returning again are both checked to
    // change neither counter.
    set_screen_mode(false);
    return_to_text_mode();
    EXPECT_EQ(dos::mode_sets, sets);
    EXPECT_EQ(dos::video_writes, writes);
}

TEST_F(ScreenTest, TheTextCursorComesBackWhereItWas) {
    dos::reset_video_card(dos::ADAPTER_VGA);
    open(0, 0, 0, 8, 8, 0, 0);
    dos::VideoRegs r = {0x0200, 0, 0, 0x0102};  // something in graphics moves it
    dos::video_bios(r);
    // The BIOS call made while in graphics moves the cursor to 0x0102. Returning to text must
    // restore the position held before graphics, which the test expects to be 0x1800, not the one
    // set here.
    return_to_text_mode();
    EXPECT_EQ(dos::cursor_position(), 0x1800);
}

// Each case gives the requested corners in pixels and the rounded, clamped edges that window 3
// must end with.
struct ClampCase {
    double r0, c0, r1, c1;
    uint16_t top, left, bottom, right;
};

TEST_F(ScreenTest, WindowCornersAreRoundedAndClampedToTheScreen) {
    // Halves round up, so 2.5 becomes 3 and 8.5 becomes 9, while 7.49 becomes 7. Every reversed
    // case comes out empty, with top equal to bottom and left equal to right. Where the empty
    // window sits depends on which corner lies on the screen.
    const ClampCase cases[] = {
        {10, 20, 30, 40, 10, 20, 30, 40},
        {2.5, 3.5, 7.49, 8.5, 3, 4, 7, 9},         // halves go up
        {-5, -0.5, 12, 10, 0, 0, 12, 10},          // negative starts become 0
        {30, 40, 10, 20, 30, 40, 30, 40},          // reversed on the screen: empty there
        {600, 700, 500, 650, 480, 640, 480, 640},  // reversed below and right of it
        {600, 700, 10, 20, 10, 20, 10, 20},        // start off the screen, end on it
        {100, 100, 900, 900, 100, 100, 480, 640},  // ends past the screen
        {470, 630, -40, -40, 470, 630, 470, 630},  // end before the start of the screen
        {-30, -30, -10, -10, 0, 0, 0, 0},
    };
    for (const ClampCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r0 << "," << c.c0 << " " << c.r1 << "," << c.c1);
        // The same window is reopened for each case, and each open replaces its edges.
        open(3, c.r0, c.c0, c.r1, c.c1, 0, 0);
        EXPECT_TRUE(window_open[3]);
        EXPECT_EQ(window_top[3], c.top);
        EXPECT_EQ(window_left[3], c.left);
        EXPECT_EQ(window_bottom[3], c.bottom);
        EXPECT_EQ(window_right[3], c.right);
    }
    // window_time advances once per open, so the nine opens leave it at nine.
    EXPECT_EQ(window_time[3], std::size(cases));
    EXPECT_EQ(dos::stray_writes, 0u);
}

TEST_F(ScreenTest, AnchorPutsThePixelBelowAndRightOfItInTheCorner) {
    open(5, 10, 20, 50, 60, 2.5, -3.4);
    // Rounding gives 3 for x and -3 for y. The column offset is left minus x, 20 - 3 = 17, and the
    // row offset is top plus y minus one, 10 - 3 - 1 = 6. So the window's top-left pixel shows
    // picture column 3, row -4.
    EXPECT_EQ(window_m_offset[5], 20 - 3);
    EXPECT_EQ(window_n_offset[5], 10 + (-3) - 1);
}

TEST_F(ScreenTest, WindowAtTheOriginShowsRowMinusOneOnScreenRowZero) {
    open(0, 0, 0, 100, 100, 0, 0);
    // With the anchor at (0, 0) the offsets are 0 and -1. Picture (0, -1) therefore lands on
    // screen row 0, and (3, -5) lands on row 4, column 3. Picture row 0 would need screen row -1.
    Weights w = {{{0, -1}, 1}, {{0, 0}, 1}, {{3, -5}, 1}};
    NodeRef h = make_picture(w);
    show(h, 0);
    EXPECT_TRUE(black(0, 0));   // picture row -1, column 0
    EXPECT_TRUE(black(4, 3));   // picture row -5, column 3
    expect_window_shows(0, w);  // and picture row 0 is nowhere
    int black_pixels = 0;
    for (int r = 0; r < 100; ++r)
        for (int c = 0; c < 100; ++c) black_pixels += black(r, c);
    // Exactly two pixels in the window are black, since the third weight falls above the screen.
    EXPECT_EQ(black_pixels, 2);
    release_picture(h);
    expect_store_back_to_start();
}

TEST_F(ScreenTest, WeightTwoBesideMinusOnePaintsBlackThenWhite) {
    open(1, 5, 5, 20, 40, 0, 10);
    // Row 2: weights 2, -1, 1, 0, 3 from column 0.
    Weights w = {{{0, 2}, 2}, {{1, 2}, -1}, {{2, 2}, 1}, {{4, 2}, 3}, {{5, 2}, -2}};
    NodeRef h = make_picture(w);
    show(h, 1);
    // The row offset is 5 + 10 - 1 = 14, so picture row 2 is screen row 12, and the column offset
    // is 5. Each pixel is judged by its own weight, not by a running sum. The sums along the row
    // (2, 1, 2, 2, 5, 3) are all positive, yet the pixels with -1, 0 and -2 come out white.
    int r = window_n_offset[1] - 2;
    int c = window_m_offset[1];
    EXPECT_TRUE(black(r, c));
    EXPECT_FALSE(black(r, c + 1));
    EXPECT_TRUE(black(r, c + 2));
    EXPECT_FALSE(black(r, c + 3));
    EXPECT_TRUE(black(r, c + 4));
    EXPECT_FALSE(black(r, c + 5));
    expect_window_shows(1, w);
    release_picture(h);
}

TEST_F(ScreenTest, ShowingAPictureAgainRepaintsNothing) {
    open(2, 0, 0, 60, 80, -10, 30);
    Weights a = {{{0, 0}, 1}, {{1, 0}, 1}, {{5, 7}, 2}, {{-3, 20}, 1}, {{30, 10}, 1}};
    NodeRef h = make_picture(a);
    show(h, 2);
    expect_window_shows(2, a);
    uint32_t writes = dos::video_writes;
    uint32_t time = window_time[2];
    show(h, 2);
    // The second display of an unchanged picture writes nothing to video memory. It still advances
    // the window's time, and shown_time of the picture equals that time afterwards.
    EXPECT_EQ(dos::video_writes, writes);
    EXPECT_EQ(window_time[2], time + 1);
    EXPECT_EQ(shown_time(h), static_cast<int32_t>(window_time[2]));
    expect_window_shows(2, a);
    release_picture(h);
    expect_store_back_to_start();
}

TEST_F(ScreenTest, AnotherPictureBetweenMakesTheNextDisplayWhole) {
    open(2, 0, 0, 60, 80, -10, 30);
    Weights a = {{{0, 0}, 1}, {{1, 1}, 1}, {{10, 5}, 1}};
    Weights b = {{{2, 0}, 1}, {{1, 1}, 1}, {{20, 25}, 3}};
    NodeRef ha = make_picture(a);
    NodeRef hb = make_picture(b);
    show(ha, 2);
    show(hb, 2);
    expect_window_shows(2, b);
    // Counting starts here, so only the writes of the third display are measured. The window's 80
    // columns make 10 bytes a row.
    uint32_t writes = dos::video_writes;
    show(ha, 2);
    expect_window_shows(2, a);
    // Blanked first: every byte of the window's 60 rows was written at least once.
    EXPECT_GE(dos::video_writes - writes, 60u * 10u);
    release_picture(ha);
    release_picture(hb);
    expect_store_back_to_start();
}

TEST_F(ScreenTest, OnlyChangedRowsArePaintedAgain) {
    open(4, 0, 0, 40, 64, 0, 20);
    Weights w = {{{3, 3}, 1}, {{4, 10}, 1}, {{5, 15}, 2}};
    NodeRef h = make_picture(w);
    show(h, 4);
    // One new pixel in row 10, one that cancels a pixel of row 15.
    current_picture = h;
    // add_pixel takes a column, a row and a weight to add to that pixel, so -2 brings (5, 15) to
    // zero. Each change is mirrored in w, so that the model matches the picture.
    add_pixel(20, 10, 1);
    add_pixel(5, 15, -2);
    w[{20, 10}] = 1;
    w.erase({5, 15});
    // A whole repaint of this 40-row window would need far more than the 16 writes allowed below.
    // The lower bound shows that the changed rows were painted at all.
    uint32_t writes = dos::video_writes;
    show(h, 4);
    expect_window_shows(4, w);
    // Two rows of four 16-pixel groups each, at most.
    EXPECT_LE(dos::video_writes - writes, 2u * 4u * 2u);
    EXPECT_GT(dos::video_writes - writes, 0u);
    release_picture(h);
}

TEST_F(ScreenTest, AChangedRowIsPaintedWhiteWhereItsBlackMovedAway) {
    open(4, 0, 0, 40, 64, 0, 20);
    Weights w = {{{2, 3}, 1}, {{3, 3}, 1}, {{30, 3}, 1}};
    NodeRef h = make_picture(w);
    show(h, 4);
    // The black of row 3 now begins further right, and ends further left.
    current_picture = h;
    // Row 3 goes from black at columns 2, 3 and 30 to black at 3 and 10. Columns 2 and 30 must
    // turn white again, so the repaint covers where the row's black was, not only where it is now.
    add_pixel(2, 3, -1);
    add_pixel(30, 3, -1);
    add_pixel(10, 3, 1);
    w = {{{3, 3}, 1}, {{10, 3}, 1}};
    show(h, 4);
    expect_window_shows(4, w);
    release_picture(h);
}

TEST_F(ScreenTest, ReturningToTextInvertsTheWindowsUntilGraphicsComeBack) {
    open(0, 10, 10, 30, 50, 0, 0);
    open(1, 40, 100, 60, 130, 0, 0);
    Weights w = {{{2, -3}, 1}};
    NodeRef h = make_picture(w);
    show(h, 0);
    std::vector<uint8_t> painted = snapshot();
    return_to_text_mode();
    std::vector<uint8_t> inverted = snapshot();
    int width = dos::shown_width();
    for (int r = 0; r < dos::shown_depth(); ++r)
        for (int c = 0; c < width; ++c) {
            // Window 0 covers rows 10 to 29 and window 1 covers rows 40 to 59. The inversion
            // covers their bounding box, rows 10 to 59 and columns 10 to 129, including the gap
            // between them.
            bool in_union = r >= 10 && r < 60 && c >= 10 && c < 130;
            ASSERT_EQ(inverted[r * width + c] != painted[r * width + c], in_union)
                << "row " << r << " column " << c;
        }
    show(h, 0);  // back in graphics: the windows as they were, nothing repainted
    // Matching the painted screen pixel for pixel shows that the inversion was undone exactly.
    EXPECT_EQ(snapshot(), painted);
    release_picture(h);
}

TEST_F(ScreenTest, WithoutAnAdapterWindowsAreRecordedAndNothingIsDrawn) {
    // There are two ways of having nothing to draw on: a VGA card with no presenter, and no
    // adapter with the buffer presenter. Each run starts again from init_screen.
    for (uint8_t presenter : {dos::SHOW_NONE, dos::SHOW_BUFFER}) {
        init_screen();
        use_card(presenter == dos::SHOW_NONE ? dos::ADAPTER_VGA : dos::ADAPTER_NONE, presenter);
        open(7, 0, 0, 50, 50, 0, 0);
        EXPECT_TRUE(window_open[7]);
        EXPECT_FALSE(screen_ok);
        EXPECT_EQ(window_bottom[7], 50);
        NodeRef h = make_picture({{{1, -2}, 1}});
        // The window stays recorded with its edges, but showing into it advances no time, writes
        // no memory and marks no graphics use. The return to text then sets no mode.
        uint32_t time = window_time[7];
        show(h, 7);
        EXPECT_EQ(window_time[7], time);
        EXPECT_EQ(dos::video_writes, 0u);
        EXPECT_FALSE(graphics_used);
        return_to_text_mode();
        EXPECT_EQ(dos::mode_sets, 0u);
        release_picture(h);
        end_screen_use();
    }
    // Neither run prints anything.
    EXPECT_EQ(take_output(), "");
}

TEST_F(ScreenTest, AnEmptyWindowAcceptsDisplaysThatDoNothing) {
    open(9, 30, 40, 10, 90, 0, 0);
    // Rows 30 to 10 are reversed, so the window is empty. A display into it leaves both memory and
    // window_time as they were.
    ASSERT_EQ(window_top[9], window_bottom[9]);
    NodeRef h = make_picture({{{0, 0}, 1}});
    uint32_t writes = dos::video_writes, time = window_time[9];
    show(h, 9);
    EXPECT_EQ(dos::video_writes, writes);
    EXPECT_EQ(window_time[9], time);
    release_picture(h);
}

TEST_F(ScreenTest, PaintingARowChangesOnlyItsRuns) {
    // An empty window at the origin only brings the card into graphics, so that rows can then be
    // painted directly.
    open(0, 0, 0, 0, 0, 0, 0);
    std::mt19937 rng(7);
    for (int trial = 0; trial < 300; ++trial) {
        // Any of the 480 rows may be chosen, each 80 bytes long and starting at 80 * r.
        uint16_t r = static_cast<uint16_t>(rng() % 480);
        // Random contents first, written straight into memory.
        for (int b = 0; b < 80; ++b)
            dos::write_video_byte(video_segment, 80u * r + b, static_cast<uint8_t>(rng()));
        std::vector<uint8_t> before;
        for (int c = 0; c < 640; ++c) before.push_back(black(r, c));
        uint16_t n = static_cast<uint16_t>(1 + rng() % 8);
        std::vector<uint16_t> cuts;
        // n runs need n + 1 cut points. After sorting, run i covers cuts[i-1] up to but not
        // including cuts[i], and duplicate cuts make empty runs.
        for (int i = 0; i <= n; ++i) cuts.push_back(static_cast<uint16_t>(rng() % 641));
        std::sort(cuts.begin(), cuts.end());
        uint8_t colour = static_cast<uint8_t>(rng() % 2);
        // The runs alternate starting from colour, where 1 paints black first. An empty run still
        // takes its turn, so cuts {3, 7, 7, 12} with colour 0 paint columns 3 to 6 white and 7 to
        // 11 white again. Pixels before the first cut and from the last one on keep what they had.
        paint_screen_row(r, colour, cuts.data(), n);
        for (int c = 0; c < 640; ++c) {
            bool want = before[c];
            for (int i = 1; i <= n; ++i)
                if (c >= cuts[i - 1] && c < cuts[i]) want = ((colour + i - 1) % 2) == 1;
            ASSERT_EQ(black(r, c), want) << "trial " << trial << " column " << c;
        }
    }
    EXPECT_EQ(dos::stray_writes, 0u);
}

TEST_F(ScreenTest, FillingSetsTheBoxAndWidensTheUnion) {
    use_card(dos::ADAPTER_HERCULES);
    open(0, 0, 0, 0, 0, 0, 0);
    std::mt19937 rng(11);
    // The union starts inverted, with left 1024 beyond right 0 and top 800 beyond bottom 0. The
    // first min and max therefore take the first box's own edges.
    screen_union = {1024, 0, 800, 0};
    ScreenBox u = screen_union;
    for (int trial = 0; trial < 200; ++trial) {
        // Ends as large as 720 and 348 are allowed, because right and bottom are exclusive.
        uint16_t l = static_cast<uint16_t>(rng() % 721), rr = static_cast<uint16_t>(rng() % 721);
        uint16_t t = static_cast<uint16_t>(rng() % 349), b = static_cast<uint16_t>(rng() % 349);
        // With left past right the box is empty and memory does not change, yet the union is still
        // widened by its edges, as the model u expects.
        if (trial % 2) std::swap(l, rr);  // sometimes nothing to fill
        std::vector<uint8_t> before = snapshot();
        fill_screen_rect(l, rr, t, b);
        u = {std::min(u.left, l), std::max(u.right, rr), std::min(u.top, t), std::max(u.bottom, b)};
        EXPECT_EQ(screen_union.left, u.left);
        EXPECT_EQ(screen_union.right, u.right);
        EXPECT_EQ(screen_union.top, u.top);
        EXPECT_EQ(screen_union.bottom, u.bottom);
        std::vector<uint8_t> after = snapshot();
        for (int r = 0; r < 348; ++r)
            for (int c = 0; c < 720; ++c) {
                bool inside = c >= l && c < rr && r >= t && r < b;
                // Filling leaves every pixel inside the box white and every pixel outside it as it
                // was.
                bool want = inside ? false : before[r * 720 + c];
                ASSERT_EQ(after[r * 720 + c], want) << "trial " << trial;
            }
        if (trial % 10 == 0) {
            // Scatter black again so that later boxes have something to cover.
            for (int k = 0; k < 2000; ++k) {
                uint16_t row = static_cast<uint16_t>(rng() % 348);
                // This uses the same four-bank layout as the Hercules test, 90 bytes a row, so a
                // random byte of a random row gets new contents.
                uint32_t a = 90u * (row / 4u) + 0x2000u * (row % 4u) + rng() % 90;
                dos::write_video_byte(0xB800, a, static_cast<uint8_t>(rng()));
            }
        }
    }
    EXPECT_EQ(dos::stray_writes, 0u);
}

// Random pictures in random windows on every card with graphics, shown, changed in the
// ways pictures change, and shown again: every window must show its picture and the
// rest of the screen must stay as it was.
TEST_F(ScreenTest, RandomPicturesAgreeWithTheirWeightsOnEveryCard) {
    std::mt19937 rng(2024);
    for (uint8_t adapter : {dos::ADAPTER_VGA, dos::ADAPTER_MCGA, dos::ADAPTER_EGA,
                            dos::ADAPTER_EGA_MONO, dos::ADAPTER_HERCULES}) {
        SCOPED_TRACE(int(adapter));
        init_screen();
        use_card(adapter);
        // A one-pixel window brings each card into graphics before the trials, so screen_ok can be
        // checked up front.
        open(0, 0, 0, 1, 1, 0, 0);
        ASSERT_TRUE(screen_ok);
        for (int trial = 0; trial < 25; ++trial) {
            SCOPED_TRACE(trial);
            uint8_t k = static_cast<uint8_t>(rng() % WINDOW_COUNT);
            // Corners can lie up to 60 pixels before the screen or past its far edges, and the end
            // can precede the start by up to 20. This exercises both clamped and empty windows.
            int r0 = static_cast<int>(rng() % 600) - 60, c0 = static_cast<int>(rng() % 800) - 60;
            int r1 = r0 + static_cast<int>(rng() % 200) - 20,
                c1 = c0 + static_cast<int>(rng() % 200) - 20;
            int x = static_cast<int>(rng() % 40) - 20, y = static_cast<int>(rng() % 40) - 20;
            // The quarter offsets round back to x and y, so the window's top-left pixel shows
            // picture column x, row y - 1.
            open(k, r0, c0, r1, c1, x + 0.25, y - 0.25);
            Weights w;
            for (int p = 0; p < 60; ++p) {
                int weight = static_cast<int>(rng() % 7) - 3;
                if (weight == 0) continue;
                // Pixels fall in columns x - 10 to x + 49 and rows y + 5 down to y - 54, around
                // the window's corner, so many of them lie outside it.
                w[{x + static_cast<int>(rng() % 60) - 10, y - static_cast<int>(rng() % 60) + 5}] +=
                    weight;
            }
            // Random weights at the same place can cancel. Dropping the zeros means that the later
            // step that picks a present pixel never picks one with no weight.
            for (auto it = w.begin(); it != w.end();)
                it = it->second == 0 ? w.erase(it) : std::next(it);
            NodeRef h = make_picture(w);
            std::vector<uint8_t> before = snapshot();
            show(h, k);
            expect_window_shows(k, w);
            expect_outside_unchanged(k, before);
            // New edges in some rows.
            current_picture = h;
            for (int p = 0; p < 10; ++p) {
                int c = x + static_cast<int>(rng() % 60) - 10,
                    n = y - static_cast<int>(rng() % 60) + 5;
                int weight = static_cast<int>(rng() % 5) - 2;
                // Every odd step cancels a present pixel exactly, so rows lose black as well as
                // gain it.
                if (p % 2 && !w.empty()) {
                    // Take away a pixel that is there.
                    auto it = std::next(w.begin(), static_cast<long>(rng() % w.size()));
                    c = it->first.first;
                    n = it->first.second;
                    weight = -it->second;
                }
                add_pixel(c, n, weight);
                // The model is updated the same way, and entries that reach zero are dropped.
                if ((w[{c, n}] += weight) == 0) w.erase({c, n});
            }
            before = snapshot();
            // Through text mode and back (the MCGA BIOS would clear the screen on the way,
            // and an empty window takes no display that brings graphics back).
            bool empty = window_left[k] == window_right[k] || window_top[k] == window_bottom[k];
            if (adapter != dos::ADAPTER_MCGA && !empty && rng() % 3 == 0) return_to_text_mode();
            show(h, k);
            expect_window_shows(k, w);
            expect_outside_unchanged(k, before);
            if (rng() % 2 == 0) {
                // Rebuilt wholesale: shown whole next time.
                negate_picture(h);
                for (auto& [at, v] : w) v = -v;
                before = snapshot();
                show(h, k);
                expect_window_shows(k, w);
                expect_outside_unchanged(k, before);
            }
            release_picture(h);
        }
        EXPECT_EQ(dos::stray_writes, 0u);
    }
    // Each trial released its picture, so after all five cards the store should be back at the
    // baseline.
    expect_store_back_to_start();
}

// Window numbers and anchors far out of range never reach memory outside the page.
TEST_F(ScreenTest, ExtremeWindowsStayInsideTheGraphicsPage) {
    use_card(dos::ADAPTER_HERCULES);
    // These are the largest and smallest Fixed16 values, about 32768 pixels either way, tried as
    // corners and anchors in every pairing.
    const Fixed16 big = 0x7FFFFFFF, small = -0x7FFFFFFF;
    NodeRef h = make_picture({{{0, 0}, 1}, {{-4000, 4000}, 2}, {{4000, -4000}, 1}});
    for (Fixed16 a : {big, small, 0})
        for (Fixed16 b : {big, small, 0}) {
            open_window(1, a, b, big, big, b, a);
            open_window(2, small, small, a, b, a, b);
            // Window 200 lies far beyond the table, and neither opening it nor showing into it may
            // write memory.
            open_window(200, 0, 0, big, big, 0, 0);  // no such window
            show(h, 1);
            show(h, 2);
            show(h, 200);
        }
    // Window 0 is never named here, so finding it closed shows that none of these opens landed on
    // it.
    EXPECT_FALSE(window_open[0]);
    EXPECT_EQ(dos::stray_writes, 0u);
    release_picture(h);
}

// --- presenting ---

class ScreenFrameTest : public ScreenTest {
   protected:
    // This is a temporary directory made for each test; frames are written below it.
    std::string dir;

    void SetUp() override {
        ScreenTest::SetUp();
        // mkdtemp replaces the six X's in place, so the name must be a writable array.
        char name[] = "/tmp/ql_screen_XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir = name;
    }

    void TearDown() override {
        // The screen is ended first, since ending it can still write frames into the directory
        // that is removed next.
        ScreenTest::TearDown();
        std::string command = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    static bool exists(const std::string& path) {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0;
    }

    // Frame k decoded, 1 for black, after checking that it is a one-bit grey image.
    static std::vector<uint8_t> frame(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        unsigned char head[26] = {};
        // A PNG's first 26 bytes hold the 8-byte signature, the header chunk's length and type,
        // the width and the height. The bit depth is at byte 24 and the colour type at byte 25, so
        // 1 and 0 mean one-bit greyscale.
        in.read(reinterpret_cast<char*>(head), sizeof head);
        EXPECT_EQ(head[24], 1) << "bit depth";
        EXPECT_EQ(head[25], 0) << "colour type";
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, path.c_str())) {
            ADD_FAILURE() << "cannot read " << path;
            return {};
        }
        EXPECT_EQ(image.width, dos::shown_width());
        EXPECT_EQ(image.height, dos::shown_depth());
        // The simplified libpng reader expands the image to one grey byte per pixel, so a one-bit
        // image decodes to 0 and 255 only.
        image.format = PNG_FORMAT_GRAY;
        // PNG_IMAGE_SIZE gives the buffer size for the chosen format, here width times height
        // bytes.
        std::vector<uint8_t> grey(PNG_IMAGE_SIZE(image));
        EXPECT_TRUE(png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr));
        std::vector<uint8_t> black_pixels;
        for (uint8_t g : grey) {
            EXPECT_TRUE(g == 0 || g == 255);
            // 0 is black, matching snapshot's 1 for a black pixel.
            black_pixels.push_back(g == 0);
        }
        return black_pixels;
    }

    std::string frame_name(int k, const std::string& sub = "frames") {
        char name[32];
        // For k = 1 and the default sub this gives dir + "/frames/screen0001.png", with the number
        // padded to four digits.
        std::snprintf(name, sizeof name, "/screen%04d.png", k);
        return dir + "/" + sub + name;
    }
};

TEST_F(ScreenFrameTest, FramesShowTheScreenAtEachReturnToTextAndAtTheEnd) {
    for (uint8_t adapter : {dos::ADAPTER_VGA, dos::ADAPTER_HERCULES}) {
        SCOPED_TRACE(int(adapter));
        init_screen();
        // Each run into a directory of its own, made by the first frame.
        std::string sub = "frames" + std::to_string(adapter);
        dos::screen_settings = {adapter, dos::SHOW_PNG, false, dir + "/" + sub};
        open(0, 10, 10, 200, 150, -20, 40);
        open(1, 300, 400, 340, 700, 0, 0);
        Weights w = {{{0, 0}, 1}, {{5, -3}, 2}, {{-7, 30}, 1}, {{60, 1}, 1}};
        NodeRef h = make_picture(w);
        show(h, 0);
        show(h, 1);
        std::vector<uint8_t> painted = snapshot();
        // No frame exists while the run stays in graphics.
        EXPECT_FALSE(exists(frame_name(1, sub)));
        return_to_text_mode();
        std::vector<uint8_t> inverted = snapshot();
        EXPECT_NE(inverted, painted);
        // The first frame is written at the return to text and shows the inverted screen.
        EXPECT_EQ(frame(frame_name(1, sub)), inverted);
        show(h, 0);
        end_screen_use();
        // After the end there are exactly frames 2 and 3, holding the inverted and then the
        // painted screen. The count of three holds for each run, so it does not carry over from
        // the first.
        EXPECT_EQ(frame(frame_name(2, sub)), inverted);
        EXPECT_EQ(frame(frame_name(3, sub)), painted);
        EXPECT_FALSE(exists(frame_name(4, sub)));
        EXPECT_EQ(dos::frames_written(), 3u);
        release_picture(h);
    }
    EXPECT_EQ(take_output(), "");
}

TEST_F(ScreenFrameTest, ADirectoryThatCannotBeWrittenIsSaidOnce) {
    dos::screen_settings = {dos::ADAPTER_VGA, dos::SHOW_PNG, false, dir + "/no/such/place"};
    open(0, 0, 0, 10, 10, 0, 0);
    open(1, 0, 0, 10, 10, 0, 0);
    // The directory is missing several levels deep. screen_ok is false and windows are still
    // recorded, but the message appears only once across the later uses, and none of the missing
    // directories is made.
    EXPECT_FALSE(screen_ok);
    EXPECT_TRUE(window_open[1]);
    return_to_text_mode();
    end_screen_use();
    EXPECT_EQ(take_output(), std::string(T_SCREEN_NO_FRAME_DIR) + "\n");
    EXPECT_FALSE(exists(dir + "/no"));
}

TEST_F(ScreenFrameTest, AFrameThatCannotBeWrittenIsSaidOnceAndTheRunGoesOn) {
    dos::screen_settings = {dos::ADAPTER_VGA, dos::SHOW_PNG, false, dir + "/frames"};
    open(0, 0, 0, 10, 10, 0, 0);
    ASSERT_TRUE(screen_ok);
    // The frame directory is removed after the run has started, so the next frames cannot be
    // written. The failure is printed once over two returns to text, and later opens still record
    // their windows.
    ASSERT_EQ(::rmdir((dir + "/frames").c_str()), 0);
    return_to_text_mode();
    open(0, 0, 0, 20, 20, 0, 0);
    return_to_text_mode();
    end_screen_use();
    EXPECT_EQ(take_output(), std::string(T_SCREEN_FRAME_FAILED) + "\n");
    EXPECT_EQ(window_right[0], 20);
}

TEST_F(ScreenFrameTest, AnUnknownSettingIsSaidOnceAndNothingIsShown) {
    // The third setting marks an unknown value. The message is printed once, screen_ok stays
    // false, and no frame directory is made.
    dos::screen_settings = {dos::ADAPTER_VGA, dos::SHOW_PNG, true, dir + "/frames"};
    open(0, 0, 0, 10, 10, 0, 0);
    open(1, 0, 0, 10, 10, 0, 0);
    EXPECT_FALSE(screen_ok);
    end_screen_use();
    EXPECT_EQ(take_output(), std::string(T_SCREEN_UNKNOWN_SETTING) + "\n");
    EXPECT_FALSE(exists(dir + "/frames"));
}

TEST_F(ScreenFrameTest, ALiveWindowWithoutADisplayIsSaidOnce) {
    // Both display variables are saved, cleared so that no display can be found, and put back at
    // the end if they held text.
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    std::string wayland = std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "";
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    dos::screen_settings = {dos::ADAPTER_VGA, dos::SHOW_WINDOW, false, "."};
    open(0, 0, 0, 10, 10, 0, 0);
    open(1, 0, 0, 10, 10, 0, 0);
    EXPECT_FALSE(screen_ok);
    end_screen_use();
    EXPECT_EQ(take_output(), std::string(T_SCREEN_NO_DISPLAY) + "\n");
    if (!display.empty()) ::setenv("DISPLAY", display.c_str(), 1);
    if (!wayland.empty()) ::setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
}

// Each case gives the values of QL_SCREEN, QL_SHOW, QL_SHOW_DIR and DISPLAY, with null for unset,
// and the settings that read_screen_settings must produce.
struct SettingCase {
    const char *screen, *show, *show_dir, *display;
    uint8_t adapter, presenter;
    bool unknown;
    const char* frame_dir;
};

TEST_F(ScreenFrameTest, SettingsComeFromTheEnvironment) {
    // VGA and no presenter are the defaults, and a DISPLAY alone selects the window presenter,
    // while an explicit "none" wins over it. A variable that is set but holds no text acts like an
    // unset one, and names match regardless of case. An unrecognised screen keeps VGA and an
    // unrecognised show gives none, and both set unknown_value.
    const SettingCase cases[] = {
        {nullptr, nullptr, nullptr, nullptr, dos::ADAPTER_VGA, dos::SHOW_NONE, false, "."},
        {nullptr, nullptr, nullptr, ":5", dos::ADAPTER_VGA, dos::SHOW_WINDOW, false, "."},
        {"", "", "", "", dos::ADAPTER_VGA, dos::SHOW_NONE, false, "."},
        {"Hercules", "PNG", "out", ":5", dos::ADAPTER_HERCULES, dos::SHOW_PNG, false, "out"},
        {"ega-mono", "none", nullptr, ":5", dos::ADAPTER_EGA_MONO, dos::SHOW_NONE, false, "."},
        {"mcga", "window", nullptr, nullptr, dos::ADAPTER_MCGA, dos::SHOW_WINDOW, false, "."},
        {"none", "png", nullptr, nullptr, dos::ADAPTER_NONE, dos::SHOW_PNG, false, "."},
        {"cga", "png", nullptr, nullptr, dos::ADAPTER_VGA, dos::SHOW_PNG, true, "."},
        {"vga", "paper", nullptr, nullptr, dos::ADAPTER_VGA, dos::SHOW_NONE, true, "."},
    };
    // The current values are saved first and restored once all cases have run.
    const char* names[] = {"QL_SCREEN", "QL_SHOW", "QL_SHOW_DIR", "DISPLAY"};
    std::string saved[4];
    bool had[4];
    for (int k = 0; k < 4; ++k) {
        const char* v = std::getenv(names[k]);
        had[k] = v != nullptr;
        if (v) saved[k] = v;
    }
    ::unsetenv("WAYLAND_DISPLAY");
    for (const SettingCase& c : cases) {
        const char* values[] = {c.screen, c.show, c.show_dir, c.display};
        for (int k = 0; k < 4; ++k)
            if (values[k])
                ::setenv(names[k], values[k], 1);
            else
                ::unsetenv(names[k]);
        dos::read_screen_settings();
        SCOPED_TRACE(testing::Message()
                     << (c.screen ? c.screen : "-") << " " << (c.show ? c.show : "-"));
        EXPECT_EQ(dos::screen_settings.adapter, c.adapter);
        EXPECT_EQ(dos::screen_settings.presenter, c.presenter);
        EXPECT_EQ(dos::screen_settings.unknown_value, c.unknown);
        EXPECT_EQ(dos::screen_settings.frame_dir, c.frame_dir);
    }
    for (int k = 0; k < 4; ++k)
        if (had[k])
            ::setenv(names[k], saved[k].c_str(), 1);
        else
            ::unsetenv(names[k]);
}

}  // namespace
}  // namespace ql::test
