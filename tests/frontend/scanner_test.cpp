// The scanner: source snippets and the token streams they give.
#include <vector>

#include "frontend/commands.h"
#include "tests/support/fixture.h"
#include "tests/support/source_input.h"
#include "core/lineinput.h"
#include "tests/support/tempdir.h"

namespace ql::test {
namespace {

class ScannerTest : public Fixture {
   protected:
    std::string describe() {
        if (tok_cmd == CMD_NUMBER_LIT) {
            put_fixed(tok_mod);
            return "num " + take_output();
        }
        if (tok_cmd == CMD_STRING_LIT) {
            put_string(tok_mod);
            return "str " + take_output();
        }
        put_string(symbol_name[tok_sym].name);
        return "sym " + take_output();
    }

    // Tokens of `text` up to the terminating ";" that is added to it.
    std::vector<std::string> tokens(const std::string& text) {
        feed_source(text + " ;");
        std::vector<std::string> out;
        for (int guard = 0; guard < 50; ++guard) {
            scan_token();
            std::string d = describe();
            if (d == "sym ;") break;
            out.push_back(d);
        }
        return out;
    }
};

using Tokens = std::vector<std::string>;

TEST_F(ScannerTest, TokenStreams) {
    struct Case {
        const char* text;
        Tokens tokens;
    } cases[] = {
        {"3.14", {"num 3.14"}},
        {"3. x", {"num 3", "sym x"}},
        {".5", {"num 0.5"}},
        {"1..2", {"num 1", "sym ..", "num 2"}},
        {"a.b", {"sym a", "sym b"}},
        {"a_b1", {"sym a_b", "num 1"}},
        {"[[x]]", {"sym [[", "sym x", "sym ]]"}},
        {"{}<=>=", {"sym {}", "sym <=>="}},
        {"...", {"sym ..."}},
        {"((,;", {"sym (", "sym (", "sym ,"}},
        {"4095.99998", {"num 4095.99998"}},
        {"0.123456789012345678999", {"num 0.12346"}},
        {"\"\" \"a\" \"abc\"", {"str ", "str a", "str abc"}},
        {"+-*/ \\ !?", {"sym +-", "sym */", "sym \\", "sym !?"}},
        {"a\tb", {"sym a", "sym b"}},
    };
    for (const Case& c : cases) {
        init_input_stack();
        EXPECT_EQ(tokens(c.text), c.tokens) << c.text;
    }
}

TEST_F(ScannerTest, PercentStartsAComment) {
    feed_source("x % comment ; y");
    in = "z\n";
    scan_token();
    EXPECT_EQ(describe(), "sym x");
    take_output();
    // The comment ends the line; the terminal is asked for the next one, with a hint
    // since the terminal's own line was empty.
    scan_token();
    EXPECT_EQ(take_output(), "(Type finish to end the run, or go on with more statements.)\n*");
    EXPECT_EQ(describe(), "sym z");
}

TEST_F(ScannerTest, FractionDigitsBeyondSeventeenChangeNothing) {
    std::string base = "0.12345678901234567";
    Tokens a = tokens(base);
    init_input_stack();
    Tokens b = tokens(base + "99999");
    EXPECT_EQ(a, b);
}

TEST_F(ScannerTest, OneCharacterSymbolsNeverHash) {
    feed_source("(");
    scan_token();
    EXPECT_EQ(tok_sym, 41);
    EXPECT_EQ(tok_cmd, CMD_VARIABLE);
}

TEST_F(ScannerTest, NumberTooLargeIsReportedAndClamped) {
    interaction_mode = SCROLLING;
    // 4095.99999 is still 4095 + 65535/65536; only a fraction that rounds to one
    // carries into the integer part.
    feed_source("4095.999995 5000 4095.99999 ;");
    scan_token();
    EXPECT_EQ(tok_cmd, CMD_NUMBER_LIT);
    EXPECT_EQ(tok_mod, 268435455);
    std::string first = take_output();
    EXPECT_NE(first.find("! Number is too large."), std::string::npos) << first;
    scan_token();
    EXPECT_EQ(tok_mod, 268435455);
    EXPECT_EQ(run_outcome, ERRORS);
    scan_token();
    EXPECT_EQ(tok_mod, 4095 * 65536 + 65535);
}

TEST_F(ScannerTest, UnclosedStringDropsTheRestOfTheLine) {
    interaction_mode = SCROLLING;
    feed_source("\"abc def");
    // The rest of the line goes; the next token comes from the next line (here the
    // terminal, whose line holds only its end mark, so a new one is asked for).
    in = "x\n";
    scan_token();
    std::string out_text = take_output();
    EXPECT_NE(out_text.find("! Unclosed string."), std::string::npos) << out_text;
    EXPECT_EQ(describe(), "sym x");
}

TEST_F(ScannerTest, InvalidCharacterIsDropped) {
    interaction_mode = SCROLLING;
    feed_source(
        "a\x01"
        "b ;");
    scan_token();
    EXPECT_EQ(describe(), "sym a");
    scan_token();
    std::string text = take_output();
    EXPECT_NE(text.find("! Text line contains an invalid character."), std::string::npos) << text;
    EXPECT_EQ(describe(), "sym b");
}

TEST_F(ScannerTest, FormFeedOutsideACollectionIsSkipped) {
    feed_source("a\fb");
    scan_token();
    scan_token();
    EXPECT_EQ(describe(), "sym b");
    EXPECT_EQ(take_output(), "");
}

TEST_F(ScannerTest, GuardedSymbolWhileSkippingInsertsTheConditionalEnd) {
    interaction_mode = SCROLLING;
    feed_source("guarded");
    SymbolId g = lookup_symbol(cur_level.begin, 7);
    symbol_meaning[g].command = CMD_VARIABLE + GUARDED_OFFSET;
    symbol_meaning[SYM_COND_END_COPY] = Meaning{2, CMD_COND_NEXT};
    scan_mode = SM_SKIPPING;
    scan_mode_info = 12;
    scan_token();
    std::string text = take_output();
    EXPECT_NE(text.find("! Unfinished conditional, begun on line 12."), std::string::npos) << text;
    EXPECT_EQ(tok_sym, SYM_COND_END_COPY);
    EXPECT_EQ(tok_cmd, CMD_COND_NEXT);
    scan_mode = SM_NORMAL;
    // The guarded symbol itself comes right after, now with its plain meaning.
    scan_token();
    EXPECT_EQ(tok_sym, g);
    EXPECT_EQ(tok_cmd, CMD_VARIABLE);
}

// A guarded symbol met while something is being collected: the matching end is inserted
// and the guarded symbol follows it.
TEST_F(ScannerTest, GuardRecoveryByMode) {
    struct Case {
        uint8_t mode;
        int32_t info;
        SymbolId recovery;
        const char* words;
    } cases[] = {
        {SM_FLUSHING, 0, SYM_SEMI_COPY, "the rest of a faulty statement"},
        {SM_ABSORBING, 0, SYM_GROUP_END_COPY, "a text argument"},
        {SM_ABSORBING, ')' + 1, SYM_RIGHT_DELIM_COPY, "a text argument"},
        {SM_OP_DEFINING, 'q' + 1, SYM_DEF_END_COPY, "the definition of q"},
        {SM_LOOP_DEFINING, 'r' + 1, SYM_LOOP_END_COPY, "the body of a loop begun with 'r'"},
    };
    for (const Case& c : cases) {
        init_input_stack();
        interaction_mode = SCROLLING;
        feed_source("guarded");
        SymbolId g = lookup_symbol(cur_level.begin, 7);
        symbol_meaning[g].command = CMD_VARIABLE + GUARDED_OFFSET;
        symbol_name['q' + 1].name = 'q';
        symbol_name['r' + 1].name = 'r';
        scan_mode = c.mode;
        scan_mode_info = c.info;
        scan_token();
        std::string text = take_output();
        std::erase(text, '\n');  // long messages wrap at the terminal's width
        EXPECT_NE(text.find("! A guarded symbol is not allowed here while reading " +
                            std::string(c.words) + "."),
                  std::string::npos)
            << text;
        EXPECT_EQ(tok_sym, c.recovery) << c.words;
        if (c.recovery == SYM_RIGHT_DELIM_COPY) {
            EXPECT_EQ(symbol_meaning[SYM_RIGHT_DELIM_COPY].operand, c.info);
        }
        EXPECT_TRUE(deletions_allowed);
        scan_mode = SM_NORMAL;
        scan_token();
        EXPECT_EQ(tok_sym, g) << c.words;
        symbol_meaning[g].command = CMD_VARIABLE;
    }
}

TEST_F(ScannerTest, FileEndWhileSkippingIsReported) {
    interaction_mode = SCROLLING;
    feed_source("a\fb");
    scan_mode = SM_SKIPPING;
    scan_mode_info = 3;
    scan_token();  // a
    scan_token();  // the form feed stops the skip
    std::string text = take_output();
    EXPECT_NE(text.find("! Unfinished conditional, begun on line 3."), std::string::npos) << text;
    EXPECT_EQ(tok_sym, SYM_COND_END_COPY);
    scan_mode = SM_NORMAL;
    scan_token();
    EXPECT_EQ(describe(), "sym b");
}

TEST_F(ScannerTest, FileEndInsideATextArgument) {
    TempDir dir;
    dir.write("arg.ql", "a b\n");
    interaction_mode = SCROLLING;
    feed_source("");
    // The file is read as a level of its own above the string level.
    push_line_level();
    ASSERT_EQ(open_input_file(cur_level.kind, "arg.ql"), 0);
    cur_level.origin = str("arg.ql");
    ++open_paren_count;
    line_no = 1;
    ASSERT_TRUE(read_line(cur_level.kind));
    confirm_line();
    line_buf[cur_level.bound] = '%';
    buf_first = cur_level.bound + 1u;
    cur_level.cursor = cur_level.begin;
    scan_mode = SM_ABSORBING;
    scan_mode_info = 0;
    scan_token();
    scan_token();
    EXPECT_EQ(describe(), "sym b");
    take_output();
    scan_token();  // the file ends while the argument is still open
    std::string text = take_output();
    std::erase(text, '\n');
    // The file's ")" first, then the runaway text (empty here), then the report.
    EXPECT_NE(
        text.find(")Unfinished argument text?! The file ended while reading a text argument."),
        std::string::npos)
        << text;
    EXPECT_EQ(tok_sym, SYM_GROUP_END_COPY);
    EXPECT_EQ(open_paren_count, 0u);
    scan_mode = SM_NORMAL;
    close_all_input_files();
}

}  // namespace
}  // namespace ql::test
