// The metric statements: glyph codes, next-larger lists and tag conflicts, the ligature
// and kern program with its labels, shared kern amounts, skips and local labels (also
// too far to skip), the boundary label, illegal steps, built-up recipes, header bytes
// and font parameters with their errors.
#include <string>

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
#include "output/metricfile.h"
#include "tests/support/fixture.h"
#include "tests/support/source_input.h"

namespace ql::test {
namespace {

constexpr Fixed16 UNITY = 65536;

int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

struct Step {
    int skip, next, op, rem;
    bool operator==(const Step& o) const {
        return skip == o.skip && next == o.next && op == o.op && rem == o.rem;
    }
};
std::ostream& operator<<(std::ostream& os, const Step& s) {
    return os << "(" << s.skip << "," << s.next << "," << s.op << "," << s.rem << ")";
}

class MetricProgramTest : public Fixture {
   protected:
    int32_t low_at_start = 0, high_at_start = 0;

    void SetUp() override {
        Fixture::SetUp();
        prepare_expansion();
        save_stack_top = NULL_REF;
        var_stop_cmd = 0;
        init_glyph_data();
        init_metric_data();
        low_at_start = words_in_low_use;
        high_at_start = words_in_high_use;
        out.clear();
    }

    // Runs the statements of `text`.
    void run(const std::string& text) {
        init_input_stack();
        feed_source(text + " finish");
        exec_program();
        EXPECT_EQ(tok_cmd, CMD_STOP_RUN) << text;
    }

    std::string shown() {
        flush_output();
        return out;
    }

    static Step step(int k) { return {step_skip(k), step_next(k), step_op(k), step_rem(k)}; }

    void expect_store_back_to_start() {
        EXPECT_EQ(words_in_low_use, low_at_start);
        EXPECT_EQ(words_in_high_use, high_at_start);
    }
};

TEST_F(MetricProgramTest, GlyphCodesAreRoundedNumbersOrOneCharacterStrings) {
    run("header_data 1: 65.4, \"B\", -0.5, 255.4;"
        "header_data 5: 255.5, \"AB\", -0.6, (1,2), yes, \"\";");
    EXPECT_EQ(hdr_byte[1], 65);
    EXPECT_EQ(hdr_byte[2], 66);
    EXPECT_EQ(hdr_byte[3], 0);
    EXPECT_EQ(hdr_byte[4], 255);
    // Every refused code is reported with its value and becomes 0.
    for (int j = 5; j <= 10; ++j) EXPECT_EQ(hdr_byte[j], 0) << j;
    EXPECT_EQ(hdr_byte[11], -1);
    std::string s = shown();
    EXPECT_EQ(count_of(s, "! Bad glyph code."), 6) << s;
    EXPECT_NE(s.find("=> 255.5\n"), std::string::npos) << s;
    EXPECT_NE(s.find("=> \"AB\"\n"), std::string::npos) << s;
    EXPECT_NE(s.find("=> (1,2)\n"), std::string::npos) << s;
    expect_store_back_to_start();
}

TEST_F(MetricProgramTest, NextLargerListsAndTagConflicts) {
    run("next_larger \"a\": \"b\": 200;"
        "next_larger \"b\": \"c\";"  // b has its next larger glyph already
        "ligkern \"c\": \"x\" lig \"y\";"
        "next_larger \"c\": \"z\";"  // c has a ligkern label
        "next_larger 200: \"d\";"
        "next_larger 200: \"e\";"
        "built_up 32: 1, 2, 3, 4;"
        "ligkern 32: \"x\" kern_by 1;");  // 32 has a recipe; the step still counts
    EXPECT_EQ(glyph_tag['a'], TAG_NEXT_LARGER);
    EXPECT_EQ(glyph_rem['a'], 'b');
    EXPECT_EQ(glyph_tag['b'], TAG_NEXT_LARGER);
    EXPECT_EQ(glyph_rem['b'], 200);
    EXPECT_EQ(glyph_tag['c'], TAG_LIGKERN);
    EXPECT_EQ(glyph_rem['c'], 0);
    EXPECT_EQ(glyph_tag[200], TAG_NEXT_LARGER);
    EXPECT_EQ(glyph_rem[200], 'd');
    EXPECT_EQ(glyph_tag[32], TAG_EXTENSIBLE);
    EXPECT_EQ(glyph_rem[32], 0);
    EXPECT_EQ(glyph_tag['z'], TAG_NONE);
    EXPECT_EQ(glyph_tag['e'], TAG_NONE);
    // Only the ligkern label that was accepted is on the label stack.
    EXPECT_EQ(label_top, 1);
    EXPECT_EQ(label_pos[1], 0);
    EXPECT_EQ(label_glyph[1], 'c');
    EXPECT_EQ(lk_count, 2);
    std::string s = shown();
    EXPECT_NE(s.find("! Glyph b already in next_larger.\n"), std::string::npos) << s;
    EXPECT_NE(s.find("! Glyph c already in ligkern.\n"), std::string::npos) << s;
    EXPECT_NE(s.find("! Glyph code 200 already in next_larger.\n"), std::string::npos) << s;
    EXPECT_NE(s.find("! Glyph code 32 already in built_up.\n"), std::string::npos) << s;
    EXPECT_EQ(count_of(s, "! Glyph"), 4) << s;
}

TEST_F(MetricProgramTest, GlyphNames) {
    struct Case {
        int32_t g;
        const char* name;
    } cases[] = {{33, "!"},         {65, "A"},     {126, "~"},        {32, "code 32"},
                 {127, "code 127"}, {0, "code 0"}, {255, "code 255"}, {256, "boundary"}};
    for (const Case& c : cases) {
        take_output();
        put_glyph_name(c.g);
        EXPECT_EQ(take_output(), c.name) << c.g;
    }
}

TEST_F(MetricProgramTest, StepsLabelsAndSharedKerns) {
    run("ligkern \"f\": \"i\" lig 12, \"l\" lig_keep_both_over_two 13, \"f\" kern_by -0.5;"
        "ligkern \"A\": \"B\": \"V\" kern_by -0.5, \"W\" kern_by 1.25, boundary \"T\" kern_by "
        "-0.5;");
    Step expected[] = {
        {0, 'i', 0, 12},  {0, 'l', 11, 13}, {128, 'f', 128, 0},
        {0, 'V', 128, 0}, {0, 'W', 128, 1}, {128, 'T', 128, 0},
    };
    ASSERT_EQ(lk_count, 6);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(step(k), expected[k]) << k;
    // The same amount three times is one entry of the kern table.
    ASSERT_EQ(kern_count, 2);
    EXPECT_EQ(kern_table[0], -UNITY / 2);
    EXPECT_EQ(kern_table[1], UNITY + UNITY / 4);
    EXPECT_EQ(boundary_pos, 5);
    // Two labels at one position, in the order they were set.
    ASSERT_EQ(label_top, 3);
    EXPECT_EQ(label_pos[1], 0);
    EXPECT_EQ(label_glyph[1], 'f');
    EXPECT_EQ(label_pos[2], 3);
    EXPECT_EQ(label_glyph[2], 'A');
    EXPECT_EQ(label_pos[3], 3);
    EXPECT_EQ(label_glyph[3], 'B');
    EXPECT_EQ(glyph_rem['B'], 3);
    EXPECT_EQ(shown().find('!'), std::string::npos) << shown();
    expect_store_back_to_start();
}

TEST_F(MetricProgramTest, KernIndicesAbove255UseTheOperationByte) {
    kern_count = 300;
    for (int k = 0; k < 300; ++k) kern_table[k] = (k + 1) * UNITY;
    run("ligkern \"a\": \"b\" kern_by 256, \"c\" kern_by 257, \"d\" kern_by 1000;");
    EXPECT_EQ(step(0), (Step{0, 'b', 128, 255}));
    EXPECT_EQ(step(1), (Step{0, 'c', 129, 0}));
    EXPECT_EQ(step(2), (Step{128, 'd', 129, 44}));
    EXPECT_EQ(kern_count, 301);
    EXPECT_EQ(kern_table[300], 1000 * UNITY);
}

TEST_F(MetricProgramTest, SkipsLandAtTheirLocalLabel) {
    run("ligkern \"a\": \"x\" kern_by 1, skip \"q\";"
        "ligkern \"b\": \"y\" kern_by 2, skip \"q\";"
        "ligkern \"c\": \"z\" kern_by 3, \"q\" :: \"w\" kern_by 4;");
    // Each skip byte now counts the steps passed over to reach step 3.
    Step expected[] = {{2, 'x', 128, 0}, {1, 'y', 128, 1}, {0, 'z', 128, 2}, {128, 'w', 128, 3}};
    ASSERT_EQ(lk_count, 4);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(step(k), expected[k]) << k;
    EXPECT_EQ(skip_chain['q'], NO_POS);
    EXPECT_EQ(shown().find('!'), std::string::npos) << shown();
}

TEST_F(MetricProgramTest, SkipsThatReachTooFarAreCancelled) {
    struct Case {
        const char* name;
        int32_t second_at;  // where the second skip's step goes (-1: no second skip)
        int32_t label_at;   // where the local label comes (-1: none)
        int errors;
        int skip0, skip_second;
        int32_t chain;  // skip_chain['q'] afterwards
    } cases[] = {
        // 128 steps on from the first skip: the label can still be reached.
        {"label at 128", -1, 128, 0, 127, -1, NO_POS},
        {"label at 129", -1, 129, 1, 128, -1, NO_POS},
        // The second skip lies 130 steps on: the first is cancelled, a new chain starts.
        {"second skip at 129", 129, -1, 1, 128, 0, 129},
        // A chain of two: the later one is resolved, the earlier one lies too far.
        {"chain, label at 129", 127, 129, 1, 128, 1, NO_POS},
    };
    for (const Case& c : cases) {
        init_metric_data();
        out.clear();
        run("ligkern \"a\": \"x\" kern_by 1, skip \"q\";");
        if (c.second_at >= 0) {
            lk_count = c.second_at;
            run("ligkern \"b\": \"y\" kern_by 1, skip \"q\";");
        }
        if (c.label_at >= 0) {
            lk_count = c.label_at;
            run("ligkern \"q\" :: \"w\" kern_by 1;");
        }
        std::string s = shown();
        EXPECT_EQ(count_of(s, "! Too far to skip."), c.errors) << c.name << s;
        EXPECT_EQ(step_skip(0), c.skip0) << c.name;
        if (c.skip_second >= 0) {
            EXPECT_EQ(step_skip(c.second_at), c.skip_second) << c.name;
        }
        EXPECT_EQ(skip_chain['q'], c.chain) << c.name;
    }
}

TEST_F(MetricProgramTest, IllegalStepStopsUnconditionally) {
    run("ligkern \"a\": \"b\"; ligkern \"c\": \"d\" kern_by \"e\";");
    EXPECT_EQ(step(0), (Step{129, 0, 0, 0}));
    // An amount that is not a known number becomes a kern of 0.
    EXPECT_EQ(step(1), (Step{128, 'd', 128, 0}));
    EXPECT_EQ(kern_count, 1);
    EXPECT_EQ(kern_table[0], 0);
    std::string s = shown();
    EXPECT_EQ(count_of(s, "! Bad ligkern step."), 1) << s;
    EXPECT_EQ(count_of(s, "! Bad kern_by."), 1) << s;
    EXPECT_NE(s.find("=> \"e\"\n"), std::string::npos) << s;
    expect_store_back_to_start();
}

TEST_F(MetricProgramTest, BuiltUpRecipes) {
    run("built_up \"a\": \"t\", \"m\", \"b\", \"r\";"
        "built_up \"c\" \"T\", \"M\" \"B\", 0;");
    ASSERT_EQ(recipe_count, 2);
    const uint8_t first[4] = {'t', 'm', 'b', 'r'};
    const uint8_t second[4] = {'T', 'M', 'B', 0};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(recipe[0][k], first[k]) << k;
        EXPECT_EQ(recipe[1][k], second[k]) << k;
    }
    EXPECT_EQ(glyph_tag['a'], TAG_EXTENSIBLE);
    EXPECT_EQ(glyph_rem['a'], 0);
    EXPECT_EQ(glyph_tag['c'], TAG_EXTENSIBLE);
    EXPECT_EQ(glyph_rem['c'], 1);
    // The missing signs are assumed and the values read as if they had been there.
    std::string s = shown();
    EXPECT_EQ(count_of(s, "! Missing ':' has been inserted."), 1) << s;
    EXPECT_EQ(count_of(s, "! Missing ',' has been inserted."), 1) << s;
}

TEST_F(MetricProgramTest, HeaderBytesAndFontParameters) {
    run("font_param 2: 3.5, 4;"
        "header_data (9) (97), \"b\";"
        "font_param 0.4: 1;"
        "header_data \"x\": 1;"
        "font_param 5: \"s\";"
        "font_param 0.5: 7;");
    EXPECT_EQ(fparam_count, 5);
    Fixed16 expected[] = {0, 7 * UNITY, 3 * UNITY + UNITY / 2, 4 * UNITY, 0, 0};
    for (int j = 1; j <= 5; ++j) EXPECT_EQ(fparam[j], expected[j]) << j;
    EXPECT_EQ(hdr_byte[9], 'a');
    EXPECT_EQ(hdr_byte[10], 'b');
    EXPECT_EQ(hdr_byte[1], -1);
    std::string s = shown();
    EXPECT_EQ(count_of(s, "! Missing ':' has been inserted."), 1) << s;
    // A bad first index: nothing of the list is read (the rest is skipped as extra).
    EXPECT_EQ(count_of(s, "! Bad font_param index."), 1) << s;
    EXPECT_EQ(count_of(s, "! Bad header_data index."), 1) << s;
    EXPECT_EQ(count_of(s, "! Extra tokens will be skipped."), 2) << s;
    EXPECT_EQ(count_of(s, "! Bad font_param."), 1) << s;
    expect_store_back_to_start();
}

}  // namespace
}  // namespace ql::test
