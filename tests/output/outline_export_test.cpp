// The outline export's pieces: numbers as text, the format list of the option and the
// setting, UFO names, the SVG document of a glyph, the kerns and ligatures read from the
// ligature/kern program, and the node store left as it was by the bookkeeping.
#include "output/outline_export.h"

#include <cstring>
#include <string>

#include "core/alloc.h"
#include "core/driver.h"
#include "core/errors.h"
#include "dos/config.h"
#include "eval/parser.h"
#include "eval/savestack.h"
#include "eval/statements.h"
#include "eval/variables.h"
#include "frontend/commands.h"
#include "frontend/expander.h"
#include "frontend/filenames.h"
#include "output/metricfile.h"
#include "output/rasterfile.h"
#include "tests/support/fixture.h"
#include "tests/support/source_input.h"
#include "tests/support/tempdir.h"

namespace ql::test {
namespace {

// Values are Fixed16 with 65536 as one unit, so the expected text is the fewest decimals that read
// back to the same value: 6554 gives "0.1" because 0.1 × 65536 = 6553.6 rounds to 6554, and the
// value 1 needs five places, "0.00002".
TEST(OutlineExportText, FixedPointNumbersAreTheShortestThatReadBack) {
    struct Case {
        Fixed16 v;
        const char* text;
    } cases[] = {
        {0, "0"},
        {65536, "1"},
        {-98304, "-1.5"},
        {1, "0.00002"},
        {-1, "-0.00002"},
        {21845, "0.33333"},   // 1/3
        {43691, "0.66667"},   // 2/3
        {240299, "3.66667"},  // 11/3
        {6554, "0.1"},
        {0x7FFFFFFF, "32767.99998"},
        {-0x7FFFFFFF, "-32767.99998"},
    };
    // Each failing case reports its raw value, since the text alone may not show which case it
    // was.
    for (const Case& c : cases) EXPECT_EQ(fixed_text(c.v), c.text) << c.v;
}

// hundredths_text rounds num/den to two places. The cases show that halves go away from zero (-1/8
// = -0.125 gives "-0.13"), that a result rounding to zero has no sign ("0"), that a negative
// denominator flips the sign (1/-4 gives "-0.25"), and that trailing zeros are dropped ("2.5",
// "750").
TEST(OutlineExportText, FontUnitsAreRoundedToHundredths) {
    struct Case {
        int64_t num, den;
        const char* text;
    } cases[] = {
        {1, 3, "0.33"},  {2, 3, "0.67"}, {-1, 8, "-0.13"}, {750, 1, "750"},
        {-1, 1000, "0"}, {5, 2, "2.5"},  {1, -4, "-0.25"}, {100001, 100, "1000.01"},
    };
    for (const Case& c : cases) EXPECT_EQ(hundredths_text(c.num, c.den), c.text) << c.num;
}

// The format list separates names only by commas. Names are matched without regard to case,
// repeats merge, and "none", an empty text or a trailing comma are accepted. A failed parse
// reports the unknown part, so "svg ufo" comes back whole.
TEST(OutlineExportText, FormatListsOfTheOptionAndTheSetting) {
    struct Case {
        const char* text;
        bool good;
        uint8_t formats;
        const char* bad;
    } cases[] = {
        {"svg", true, EXPORT_SVG, ""},
        {"UFO", true, EXPORT_UFO, ""},
        {"svg,ufo", true, EXPORT_SVG | EXPORT_UFO, ""},
        {"ufo,svg,svg", true, EXPORT_SVG | EXPORT_UFO, ""},
        {"none", true, 0, ""},
        {"", true, 0, ""},
        {"svg,", true, EXPORT_SVG, ""},
        {"svg,pdf", false, 0, "pdf"},
        {"svg ufo", false, 0, "svg ufo"},
    };
    for (const Case& c : cases) {
        // 99 matches no expected mask, so a passing good case shows that the parse wrote the
        // formats.
        uint8_t f = 99;
        std::string bad;
        EXPECT_EQ(parse_outline_formats(c.text, &f, &bad), c.good) << c.text;
        if (c.good)
            EXPECT_EQ(f, c.formats) << c.text;
        else
            EXPECT_EQ(bad, c.bad) << c.text;
    }
}

// Letters keep their own names. Digits, space and 233 become "uni" plus four hex digits, and the
// control codes 7 and 127 become "glyph" plus three decimal digits. In file names each capital
// letter gets an underscore after it ("A_", "uni00E_9"), while lower case letters and digits stay
// as they are.
TEST(OutlineExportText, GlyphNamesAndTheirFiles) {
    EXPECT_EQ(ufo_glyph_name('A'), "A");
    EXPECT_EQ(ufo_glyph_name('z'), "z");
    EXPECT_EQ(ufo_glyph_name('1'), "uni0031");
    EXPECT_EQ(ufo_glyph_name(' '), "uni0020");
    EXPECT_EQ(ufo_glyph_name(233), "uni00E9");
    EXPECT_EQ(ufo_glyph_name(7), "glyph007");
    EXPECT_EQ(ufo_glyph_name(127), "glyph127");
    EXPECT_EQ(ufo_file_name("A"), "A_.glif");
    EXPECT_EQ(ufo_file_name("uni00E9"), "uni00E_9.glif");
    EXPECT_EQ(ufo_file_name("z"), "z.glif");
}

// The pixel box spans columns -2..1 and rows -1..0, which gives width 4, height 2 and the viewBox
// "-2 -1 4 2". The escapement dx of 4 × 65536 + 32768 prints as "4.5", and traced = false is
// written as "exact". In the path every y is negated: the start point (-2, -1) becomes "M-2 1",
// and the control point (1, 1) becomes "1 -1".
TEST(OutlineExportText, TheSvgOfAGlyph) {
    GlyphOutline g{};
    g.code = 200;
    g.extension = 3;
    g.traced = false;
    g.has_ink = true;
    g.min_col = -2;
    g.max_col = 1;
    g.min_row = -1;
    g.max_row = 0;
    g.dx = 4 * 65536 + 32768;
    g.dy = 0;
    OutlineContour c{{-2 * 65536, -65536}, 1, {}};
    c.segments.push_back({true, {}, {}, {2 * 65536, -65536}});
    c.segments.push_back({false, {2 * 65536, 0}, {65536, 65536}, {0, 65536}});
    c.segments.push_back({true, {}, {}, {-2 * 65536, -65536}});
    g.contours.push_back(c);
    EXPECT_EQ(glyph_svg(g),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:ql=\"urn:x-quillant:glyph\" "
              "version=\"1.1\" width=\"4\" height=\"2\" viewBox=\"-2 -1 4 2\" ql:code=\"200\" "
              "ql:extension=\"3\" ql:box=\"-2 -1 2 1\" ql:reference=\"0 0\" "
              "ql:escapement=\"4.5 0\" ql:outline=\"exact\">\n"
              "  <path fill=\"black\" fill-rule=\"nonzero\" "
              "d=\"M-2 1 L2 1 C2 0 1 -1 0 -1 L-2 1 Z\" />\n"
              "</svg>\n");
}

TEST(OutlineExportSetting, ConfigurationLinesSetTheOutlineFormats) {
    reset_configuration();
    // The base name must be "plain" for the line qualified with ".plain" to match the run.
    std::strcpy(run_options.base_name, "plain");
    // The first line counts; a line qualified with the run's base beats it.
    process_configuration_line("QLOUTLINES=svg");
    process_configuration_line("qloutlines=ufo");
    // The key is matched without regard to case, but the second unqualified line does not replace
    // the first.
    EXPECT_EQ(outlines_setting.value, "svg");
    EXPECT_EQ(outlines_setting.priority, PRIORITY_LINE);
    process_configuration_line("QLoutlines.other=none");
    EXPECT_EQ(outlines_setting.value, "svg");
    // The trailing carriage return is stripped, and the qualified line wins over the unqualified
    // one.
    process_configuration_line("QLoutlines.plain=svg,ufo\r");
    EXPECT_EQ(outlines_setting.value, "svg,ufo");
    EXPECT_EQ(outlines_setting.priority, PRIORITY_QUALIFIED_LINE);
    // The six settings are untouched.
    for (int s = 1; s <= SETTING_COUNT; ++s) EXPECT_EQ(settings[s].value, "") << s;
    reset_configuration();
    EXPECT_EQ(outlines_setting.value, "");
}

// SetUp readies the expander and clears the save stack, glyph, metric and raster data, then
// enables both export formats. TearDown disables them and resets the outline state, so no other
// test inherits it.
class OutlineExportTest : public Fixture {
   protected:
    void SetUp() override {
        Fixture::SetUp();
        prepare_expansion();
        save_stack_top = NULL_REF;
        var_stop_cmd = 0;
        help_message = 0;
        init_glyph_data();
        init_metric_data();
        init_raster_file();
        set_outline_formats(EXPORT_SVG | EXPORT_UFO);
    }
    void TearDown() override {
        set_outline_formats(0);
        reset_outlines();
        reset_glyph_outlines();
        Fixture::TearDown();
    }
    // " finish" is appended so the program always ends; the last token must then be the stop
    // command.
    void run(const std::string& text) {
        init_input_stack();
        feed_source(text + " finish");
        exec_program();
        EXPECT_EQ(tok_cmd, CMD_STOP_RUN) << text;
    }
};

// Kerns are Fixed16: -1.5 becomes -98304 and 0.25 becomes 16384. Only the first step for the pair
// A,B is exported. The shown output has no kern to Z, no ligature to X and no line for
// lig_keep_both. lig_keep_right replaces the left glyph (A') and lig_keep_left the right one (E').
TEST_F(OutlineExportTest, KernsAndLigaturesComeFromTheProgram) {
    TempDir dir;
    job_stem = str("ol");
    run("image V; V := empty_image;"
        "glyph_code := 65; emit V; glyph_code := 66; emit V; glyph_code := 67; emit V;"
        "glyph_code := 68; emit V; glyph_code := 69; emit V;"
        // A kern for B after A, and a second step for the same pair that never applies;
        // the kinds of ligature, one of them to a glyph that was never emitted.
        "ligkern \"A\": \"B\" kern_by -1.5, \"B\" kern_by 2, \"C\" lig \"D\","
        "  \"D\" lig_keep_right \"E\", \"E\" lig_keep_left \"C\", \"A\" lig_keep_both \"E\","
        "  \"Z\" kern_by 1, \"X\" lig \"Y\";"
        "ligkern \"E\": \"A\" kern_by 0.25;");
    EXPECT_EQ(error_count, 0) << out;
    // This call comes first here, before kern_pairs and ligature_features are read.
    prepare_outline_export();
    std::vector<KernPair> kerns = kern_pairs();
    ASSERT_EQ(kerns.size(), 2u);
    EXPECT_EQ(kerns[0].left, 'A');
    EXPECT_EQ(kerns[0].right, 'B');
    EXPECT_EQ(kerns[0].amount, -98304);
    EXPECT_EQ(kerns[1].left, 'E');
    EXPECT_EQ(kerns[1].right, 'A');
    EXPECT_EQ(kerns[1].amount, 16384);
    EXPECT_EQ(ligature_features(),
              "languagesystem DFLT dflt;\n\n"
              "feature liga {\n"
              "  sub A C by D;\n"
              "  sub A' D by E;\n"
              "  sub A E' by C;\n"
              "} liga;\n");
}

TEST_F(OutlineExportTest, TheBookkeepingLeavesTheNodeStoreAsItWas) {
    run("brackets ( ); image V, W; V := empty_image; W := empty_image;");
    // The counts are taken after the images exist, so the nodes of the declarations themselves are
    // not counted as a difference.
    const int32_t low = words_in_low_use, high = words_in_high_use;
    run("paint V filled (0,0) join (7,2) join (3,6) join closed;"
        "paint V stroked (0,0) join (7,2) join (3,6) join closed using round_nib scale_by 3;"
        "paint V stroked (1,1) join (5,8) using round_nib xscale_by 2 rotate_by 20;"
        "grid_fit := 2; paint V stroked (1,1) join (5,8) using round_nib scale_by 2;"
        "W := V rotate_by 90 + V; W := -W; prune W wipe (-1, 1);"
        "V := empty_image; W := empty_image;");
    EXPECT_EQ(error_count, 0) << out;
    EXPECT_EQ(words_in_low_use, low);
    EXPECT_EQ(words_in_high_use, high);
}

}  // namespace
}  // namespace ql::test
