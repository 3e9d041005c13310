// Statements: the glyph data an emit records and what goes into the raster font file,
// metric dimensions out of range, the weights of with-clauses, culling amounts, chains of
// equations and assignments, group values, the show-stopping stop, internal quantities
// at capacity, and node-store hygiene.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/errors.h"
#include "eval/internals.h"
#include "eval/parser.h"
#include "eval/savestack.h"
#include "eval/statements.h"
#include "eval/values.h"
#include "eval/variables.h"
#include "frontend/commands.h"
#include "frontend/expander.h"
#include "frontend/primitives.h"
#include "frontend/tokenlists.h"
#include "output/rasterfile.h"
#include "tests/support/fixture.h"
#include "tests/support/source_input.h"
#include "tests/support/tempdir.h"

namespace ql::test {
namespace {

// One unit in 16.16 fixed point; 7.5 is 7 * UNITY + UNITY / 2.
constexpr Fixed16 UNITY = 65536;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    // The search restarts one character after each match, so overlapping occurrences are counted
    // too.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class StatementsTest : public Fixture {
   protected:
    int32_t low_at_start = 0, high_at_start = 0;
    std::vector<std::string> used_names;

    // The evaluator keeps its state in globals, so every test starts from an empty save stack, no
    // glyphs made and an empty range with glyph_lo above glyph_hi, which the first emit narrows.
    void SetUp() override {
        Fixture::SetUp();
        prepare_expansion();
        save_stack_top = NULL_REF;
        var_stop_cmd = 0;
        help_message = 0;
        long_help_shown = false;
        for (int g = 0; g < 256; ++g) char_made[g] = false;
        glyph_lo = 256;
        glyph_hi = -1;
        // These counters are the baseline that expect_store_back_to_start compares against.
        low_at_start = words_in_low_use;
        high_at_start = words_in_high_use;
        out.clear();
    }

    void feed(const std::string& text) {
        // The input stack is reset first so that no text left from an earlier run is read.
        init_input_stack();
        feed_source(text);
    }

    SymbolId symbol(const std::string& name) { return symbol_at(505 - 64, name); }

    // Runs the statements of `text`, which ends with the end command.
    void run(const std::string& text) {
        feed(text + " finish");
        exec_program();
        // Stopping on the stop-run command shows the whole text was read through to its final
        // finish.
        EXPECT_EQ(tok_cmd, CMD_STOP_RUN) << text;
    }

    // A picture variable holding an empty picture; gives the picture.
    NodeRef make_picture_variable(const std::string& name) {
        // The picture variable is built by hand, and its name is recorded so the cleanup clears
        // it.
        NodeRef root = new_var_root(symbol(name));
        NodeRef h = take_node(EDGE_HEADER_SIZE);
        init_picture(h);
        set_value_type(root, VT_PICTURE);
        set_value_field(root, h);
        used_names.push_back(name);
        return h;
    }

    void forget_afterwards(const std::string& name) { used_names.push_back(name); }

    // What the terminal has shown so far.
    std::string shown() {
        // Pending terminal output is flushed so that out holds everything shown so far.
        flush_output();
        return out;
    }

    void expect_store_back_to_start() {
        for (const std::string& n : used_names) {
            // Each symbol the test made is cleared first; any word still in use after that is a
            // leak.
            clear_symbol(symbol(n), false);
        }
        used_names.clear();
        EXPECT_EQ(words_in_low_use, low_at_start);
        EXPECT_EQ(words_in_high_use, high_at_start);
    }
};

// Halves go upward, so 32768 (0.5) gives 1 and -32768 (-0.5) gives 0, while -32769 gives -1;
// INT32_MAX, just under 32768.0, gives 32768.
TEST_F(StatementsTest, RoundingToIntegersTakesHalvesUpward) {
    struct Case {
        Fixed16 x;
        int32_t n;
    } cases[] = {
        {0, 0},
        {32767, 0},
        {32768, 1},
        {3 * UNITY + 26214, 3},
        {-32768, 0},
        {-32769, -1},
        {-3 * UNITY - 32768, -3},
        {256 * UNITY + 26214, 256},
        {INT32_MAX, 32768},
        {INT32_MIN, -32768},
    };
    for (const Case& c : cases) EXPECT_EQ(round_to_integer(c.x), c.n) << c.x;
}

// Any magnitude of 2048.0 or more is cut to 134217727 with the sign kept, and one error is counted
// for it.
TEST_F(StatementsTest, MetricDimensionsStayBelow2048) {
    struct Case {
        Fixed16 value;
        Fixed16 kept;
        bool reported;
    } cases[] = {
        {3000 * UNITY, 134217727, true},
        {-3000 * UNITY, -134217727, true},
        {0x08000000, 134217727, true},  // exactly 2048.0
        {-0x08000000, -134217727, true},
        {0x07FFFFFF, 0x07FFFFFF, false},  // the largest that fits
        {-0x07FFFFFF, -0x07FFFFFF, false},
        {12 * UNITY, 12 * UNITY, false},
    };
    for (const Case& c : cases) {
        // Earlier output is dropped so that shown() holds only this case's message.
        take_output();
        uint8_t errors_before = error_count;
        iq_value[IQ_CHAR_HT] = c.value;
        EXPECT_EQ(clamp_metric_dimension(IQ_CHAR_HT), c.kept) << c.value;
        EXPECT_EQ(error_count != errors_before, c.reported) << c.value;
        if (c.reported) {
            EXPECT_TRUE(contains(shown(), "! Enormous glyph_height has been reduced")) << shown();
        }
    }
}

TEST_F(StatementsTest, EmitRecordsTheGlyphUnderItsCodeModulo256) {
    NodeRef pic = make_picture_variable("pic");
    // A code of 256.4 rounds to 256, which is 0 modulo 256, and -1 is 255; the width of 3000 gets
    // clamped on each emit.
    run("proof_level := -1; glyph_code := 256.4; glyph_width := 3000;"
        "glyph_height := 7.5; glyph_depth := -2; glyph_italic := 0.25;"
        "glyph_dx := 9; glyph_dy := -1; emit pic;"
        "glyph_code := -1; emit pic;");
    EXPECT_TRUE(char_made[0]);
    EXPECT_TRUE(char_made[255]);
    EXPECT_FALSE(char_made[1]);
    EXPECT_EQ(glyph_lo, 0);
    EXPECT_EQ(glyph_hi, 255);
    EXPECT_EQ(glyph_wd[0], 134217727);
    EXPECT_EQ(glyph_ht[0], 7 * UNITY + UNITY / 2);
    EXPECT_EQ(glyph_dp[0], -2 * UNITY);
    EXPECT_EQ(glyph_ic[0], UNITY / 4);
    EXPECT_EQ(glyph_dx[0], 9 * UNITY);
    EXPECT_EQ(glyph_dy[0], -UNITY);
    EXPECT_EQ(current_picture, pic);
    // The width is reported once per emit; nothing else goes wrong.
    EXPECT_EQ(count_of(shown(), "! Enormous glyph_width has been reduced"), 2) << shown();
    EXPECT_EQ(count_of(shown(), "! "), 2) << shown();
    expect_store_back_to_start();
}

TEST_F(StatementsTest, EmitsRemarksAndTitlesGoIntoTheRasterFile) {
    // The temporary directory receives st.qrf, named from job_stem.
    TempDir dir;
    init_raster_file();
    job_stem = str("st");
    make_picture_variable("pic");
    run("glyph_code := 65; emit pic; \"a title\"; remark \"r\"; remark_number 2;"
        "proof_level := 1; \"shown\"; proof_level := -1; remark \"no\"; remark_number \"no\";"
        "glyph_code := 66; emit pic; \"no\"; proof_level := 0; remark 3;");
    EXPECT_TRUE(char_made[65]);
    // With proof_level negative the glyph is recorded but not written.
    EXPECT_TRUE(char_made[66]);
    // Only glyph 65 is shipped, because 66 was emitted while proof_level was negative.
    EXPECT_EQ(chars_shipped, 1);
    EXPECT_TRUE(contains(shown(), "[65]")) << shown();
    EXPECT_FALSE(contains(shown(), "[66]")) << shown();
    // Only the remark of the wrong type is an error.
    EXPECT_EQ(count_of(shown(), "! "), 1) << shown();
    EXPECT_TRUE(contains(shown(), "! Unsuitable expression")) << shown();
    rf_finish();
    std::ifstream f("st.qrf", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 3u);
    // The preamble is skipped as three bytes plus the count held in its third byte.
    size_t start = 3 + static_cast<uint8_t>(bytes[2]);
    std::string glyph = {68, 65, 0, 0, 0, 0, 69};
    std::string remarks = {static_cast<char>(239), 1, 'r', static_cast<char>(243), 0, 2, 0, 0,
                           static_cast<char>(239), 13};
    std::string expected = glyph + remarks + "heading shown" + static_cast<char>(248);
    EXPECT_EQ(bytes.substr(start, expected.size()), expected);
    EXPECT_EQ(rf_char_start, 0);  // closed
    // A value that is no picture is refused before anything is recorded.
    take_output();
    // A number given to emit is refused with an error, and glyph 67 is not marked as made.
    run("glyph_code := 67; emit 3;");
    EXPECT_FALSE(char_made[67]);
    EXPECT_TRUE(contains(shown(), "! Not a suitable variable")) << shown();
    expect_store_back_to_start();
}

TEST_F(StatementsTest, ARemarkAloneMakesTheRasterFile) {
    TempDir dir;
    init_raster_file();
    job_stem = str("rm");
    run("remark_number -0.5;");
    EXPECT_NE(rf_file_name, 0);
    EXPECT_EQ(chars_shipped, 0);
    // Nothing else is in the file before its end: the note stands right after the
    // preamble, and the end says that no glyph came.
    int32_t after_preamble = rf_char_start;
    rf_finish();
    std::ifstream f("rm.qrf", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), static_cast<size_t>(after_preamble) + 6);
    EXPECT_EQ(bytes.substr(static_cast<size_t>(after_preamble), 6),
              std::string({static_cast<char>(243), static_cast<char>(255), static_cast<char>(255),
                           static_cast<char>(128), 0, static_cast<char>(248)}));
    EXPECT_TRUE(contains(shown(), "Raster font written to rm.qrf (0 glyphs, ")) << shown();
}

TEST_F(StatementsTest, WeightsOfWithClauses) {
    struct Case {
        const char* weight;
        bool accepted;
    } cases[] = {
        {"4", false},   {"0", false},  {"-3", true},   {"3", true},    {"-4", false},
        {"0.4", false}, {"2.6", true}, {"3.5", false}, {"-3.5", true}, {"yes", false},
    };
    for (const Case& c : cases) {
        feed(std::string("weighted ") + c.weight + " ;");
        // This makes "weighted" the current token, which read_with_clause starts from.
        next_expanded_token();
        take_output();
        bool ok = read_with_clause();
        EXPECT_EQ(ok, c.accepted) << c.weight;
        // Accepted or not, the clause leaves the semicolon current.
        EXPECT_EQ(tok_cmd, CMD_SEMI) << c.weight;
        if (ok) {
            EXPECT_EQ(acc_type, VT_KNOWN_NUMERIC);
            EXPECT_TRUE(acc_value >= -3 && acc_value <= 3 && acc_value != 0) << acc_value;
        } else {
            EXPECT_TRUE(contains(
                shown(), std::string(c.weight) == "yes" ? "! Improper type" : "! A weight must be"))
                << shown();
        }
        // The accumulator is emptied each round so that no value leaks into the store check.
        drop_acc(0);
    }
    expect_store_back_to_start();
}

TEST_F(StatementsTest, CullingAmounts) {
    make_picture_variable("pic");
    struct Case {
        const char* text;
        bool accepted;
    } cases[] = {
        {"prune pic wipe (1, 5);", false},  // the dropped range must hold 0
        {"prune pic wipe (-1, 5);", true},
        {"prune pic wipe (0, 0);", true},
        {"prune pic retain (1, 5);", true},
        {"prune pic retain (-1, 5);", false},  // the kept range must not
        {"prune pic retain (-5, -1) weighted 2;", true},
        {"prune pic wipe (5, -1);", false},  // a must not exceed b
        {"prune pic wipe 3;", false},
    };
    for (const Case& c : cases) {
        take_output();
        // Each case runs as its own program against the same empty picture.
        run(c.text);
        EXPECT_EQ(contains(shown(), "! Bad pruning amounts"), !c.accepted) << c.text << shown();
        // A good culling is done without a word.
        if (c.accepted) {
            EXPECT_EQ(shown(), "") << c.text;
        }
    }
    expect_store_back_to_start();
}

TEST_F(StatementsTest, ChainsOfEquationsAndAssignments) {
    for (const char* name : {"a", "b", "c", "d", "x"}) forget_afterwards(name);
    // After x := 5 and x := x + 1, x is 6, so x := x * x gives 36.
    run("a = b = 3; c := d := 4; x := 5; x := x + 1; x := x * x;"
        "peek a, b, c, d, x;");
    EXPECT_EQ(shown(), ">> 3\n>> 3\n>> 4\n>> 4\n>> 36");
    EXPECT_EQ(error_count, 0);
    expect_store_back_to_start();
}

TEST_F(StatementsTest, TheLastExpressionOfAGroupIsItsValue) {
    forget_afterwards("x");
    // A group ending in an expression has that value (3); one ending in an assignment or a peek is
    // void, and the inner peek still prints 7.
    run("peek block x := 2; x + 1 end_block; peek block x := 5 end_block;"
        "peek block peek 7 end_block;");
    EXPECT_EQ(shown(), ">> 3\n>> void\n>> 7\n>> void");
    EXPECT_EQ(error_count, 0);
    expect_store_back_to_start();
}

TEST_F(StatementsTest, TitlesPrintOnlyWhileTracingTitles) {
    run("\"quiet\"; watch_titles := 1; \"loud\"; watch_titles := 0; \"quiet again\";");
    EXPECT_EQ(shown(), "loud");
    expect_store_back_to_start();
}

TEST_F(StatementsTest, ShowStoppingWithoutInteractionIsNotCounted) {
    interaction_mode = NO_STOP;
    // The setting set by stop_on_peek is reset to 0 at 487 so later tests do not stop on a peek.
    run("stop_on_peek := 1; peek 1;");
    EXPECT_TRUE(contains(shown(), "! OK")) << shown();
    // The statement's end resets the count anyway; the count the stop leaves before
    // that is what matters, so look at it within the statement.
    take_output();
    error_count = 5;
    feed("peek 2; finish");
    // A whole statement clears the error count at its end, which hides what the stop did.
    exec_statement();
    EXPECT_EQ(error_count, 0);
    error_count = 5;
    feed("peek 2 ; finish");
    next_expanded_token();
    // Running the peek alone shows the stop left the count at 5 when there is no interaction.
    exec_show();
    EXPECT_EQ(error_count, 5);
    iq_value[IQ_SHOW_STOPPING] = 0;
    expect_store_back_to_start();
}

TEST_F(StatementsTest, NewInternalQuantitiesGetTheNextIndex) {
    uint8_t before = iq_count;
    // The two new quantities take the next two indices, so depth_c is before + 2.
    run("internal depth_b, depth_c; depth_c := 2.5; peek depth_c;");
    EXPECT_EQ(iq_count, before + 2);
    EXPECT_EQ(symbol_command(symbol("depth_c")), CMD_INTERNAL);
    EXPECT_EQ(symbol_operand(symbol("depth_c")), before + 2);
    // 2.5 is stored as 5 * UNITY / 2.
    EXPECT_EQ(iq_value[before + 2], 5 * UNITY / 2);
    EXPECT_EQ(shown(), ">> 2.5");
}

TEST_F(StatementsTest, The201stInternalQuantityIsFatal) {
    // The table is already full, so declaring one more quantity must end the run.
    iq_count = IQ_MAX;
    // EXPECT_EXIT matches its pattern against stderr, so the terminal is sent there.
    terminal_to_stderr();
    EXPECT_EXIT(run("internal one_more;"), testing::ExitedWithCode(FATAL),
                "Capacity exceeded \\[number of internals=200\\]");
}

TEST_F(StatementsTest, StatementsGiveBackTheirNodes) {
    for (const char* name : {"p", "q", "s", "t"}) forget_afterwards(name);
    // This mixes declarations, equations, assignments, strings, subscripts, a macro, an alias and
    // messages, so that any statement keeping a node shows up in the store check.
    run("vector p, q; p = (1, 2); q := p; chars s; s = \"str\"; s := s & \"ing\";"
        "number t[]; t[1] = 3; t[2] + t[3] = 1; 3; peek p, q, s; peek_var t;"
        "macro mm = 1 end_macro; alias nn = mm; error \"e\"; say \"m\";");
    // The macro and its alias are recorded after the run, which is enough because the cleanup only
    // runs at 516.
    forget_afterwards("mm");
    forget_afterwards("nn");
    EXPECT_TRUE(contains(shown(), ">> (1,2)\n>> (1,2)\n>> \"string\"")) << shown();
    expect_store_back_to_start();
}

}  // namespace
}  // namespace ql::test
