// Conditionals: skipping branches, the keywords that continue or end a conditional, and
// the stack of open conditionals.
#include <string>
#include <vector>

#include "core/lineinput.h"
#include "eval/internals.h"
#include "eval/parser.h"
#include "eval/savestack.h"
#include "eval/values.h"
#include "eval/variables.h"
#include "frontend/commands.h"
#include "frontend/conditionals.h"
#include "frontend/expander.h"
#include "frontend/primitives.h"
#include "frontend/tokenlists.h"
#include "core/arith.h"
#include "tests/support/fixture.h"
#include "tests/support/source_input.h"

namespace ql::test {
namespace {

class ConditionalsTest : public Fixture {
   protected:
    int32_t low_at_start = 0, high_at_start = 0;
    uint16_t strings_at_start = 0;

    void SetUp() override {
        Fixture::SetUp();
        prepare_expansion();
        cond_top = NULL_REF;
        cond_allowed = 0;
        cond_state = 0;
        cond_line = 0;
        save_stack_top = NULL_REF;
        var_stop_cmd = 0;
        out.clear();
    }

    // Puts `text` on a line level of its own above the terminal level.
    void feed(const std::string& text) {
        feed_source(text);
        low_at_start = words_in_low_use;
        high_at_start = words_in_high_use;
        strings_at_start = string_count;
    }

    // What was printed before the current token's name is kept for printed().
    std::string earlier;

    std::string name_of_token() {
        earlier += take_output();
        if (tok_sym == 0) return "?";
        put_string(symbol_name[tok_sym].name);
        return take_output();
    }

    SymbolId symbol(const std::string& name) { return symbol_at(buf_first, name); }

    // Opens a conditional the way its keyword does, with the given keyword limit.
    NodeRef open_conditional(uint8_t allowed) {
        NodeRef p = take_node(2);
        node_word(p).set_lo_half(cond_top);
        node_word(p).set_subtag_byte(cond_state);
        node_word(p).set_tag_byte(cond_allowed);
        node_word(static_cast<NodeRef>(p + 1)).set_whole(cond_line);
        cond_top = p;
        cond_allowed = allowed;
        cond_state = COND_IF;
        cond_line = line_no;
        return p;
    }

    // Reads the current token's keyword and acts on it as the expander would.
    void scan_and_continue() {
        scan_token();
        ASSERT_EQ(tok_cmd, CMD_COND_NEXT) << name_of_token();
        continue_conditional();
    }

    // Everything printed so far, then forgotten.
    std::string printed() {
        std::string s = earlier + take_output();
        earlier.clear();
        return s;
    }

    void expect_store_as_at_start() {
        EXPECT_EQ(words_in_low_use, low_at_start);
        EXPECT_EQ(words_in_high_use, high_at_start);
    }
};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(ConditionalsTest, SkippingStopsAtTheKeywordOfItsOwnConditional) {
    struct Case {
        const char* text;
        uint16_t keyword;
    } cases[] = {
        {"a b else_when z", COND_ELSE_IF},
        {"otherwise z", COND_ELSE},
        {"end_when z", COND_END},
        // Whole inner conditionals go by, whatever keywords they contain.
        {"when x: y otherwise w end_when otherwise z", COND_ELSE},
        {"when x: when y: else_when u end_when otherwise v end_when end_when z", COND_END},
        {"when p: else_when q: otherwise end_when else_when z", COND_ELSE_IF},
        {"when p : when q : end_when else_when r : end_when ; otherwise z", COND_ELSE},
    };
    for (const Case& c : cases) {
        init_input_stack();
        feed(std::string(c.text) + " ;");
        skip_cond_text();
        EXPECT_EQ(tok_cmd, CMD_COND_NEXT) << c.text;
        EXPECT_EQ(tok_mod, c.keyword) << c.text;
        EXPECT_EQ(scan_mode, SM_NORMAL) << c.text;
        scan_token();
        EXPECT_EQ(name_of_token(), "z") << c.text;
        EXPECT_EQ(printed(), "") << c.text;
    }
}

TEST_F(ConditionalsTest, SkippedStringsAreReleased) {
    feed("\"first\" x \"second one\" \"t\" end_when ;");
    skip_cond_text();
    EXPECT_EQ(tok_mod, COND_END);
    EXPECT_EQ(string_count, strings_at_start);
}

TEST_F(ConditionalsTest, SkippedTextIsNotExpanded) {
    // A loop opener inside a skipped branch starts nothing and an extra end is no error.
    feed("repeat : end_loop end_loop break_if otherwise ;");
    skip_cond_text();
    EXPECT_EQ(tok_mod, COND_ELSE);
    EXPECT_EQ(printed(), "");
    EXPECT_EQ(error_count, 0);
}

// Every guarded symbol met while skipping closes one open conditional by an inserted end;
// once the skip is over the symbol is read with its plain meaning.
TEST_F(ConditionalsTest, GuardedSymbolWhileSkippingClosesInnerConditionalsFirst) {
    SymbolId g = symbol("fence");
    symbol_meaning[g].command = CMD_VARIABLE + GUARDED_OFFSET;
    line_no = 7;
    feed("when a: when b: fence end_when end_when otherwise ;");
    skip_cond_text();
    EXPECT_EQ(tok_mod, COND_END);
    EXPECT_EQ(tok_sym, SYM_COND_END_COPY);
    std::string text = printed();
    size_t first = text.find("! Unfinished conditional, begun on line 7.");
    ASSERT_NE(first, std::string::npos) << text;
    // Two inner conditionals and ours: three inserted ends.
    size_t second = text.find("! Unfinished conditional", first + 1);
    ASSERT_NE(second, std::string::npos) << text;
    size_t third = text.find("! Unfinished conditional", second + 1);
    ASSERT_NE(third, std::string::npos) << text;
    EXPECT_EQ(text.find("! Unfinished conditional", third + 1), std::string::npos) << text;
    EXPECT_EQ(error_count, 3);
    scan_token();
    EXPECT_EQ(tok_sym, g);
    EXPECT_EQ(tok_cmd, CMD_VARIABLE);
}

TEST_F(ConditionalsTest, EndPopsAndRestoresTheEnclosingState) {
    line_no = 3;
    NodeRef outer = open_conditional(COND_ELSE_IF);
    cond_state = COND_ELSE;
    line_no = 9;
    open_conditional(COND_ELSE_IF);
    feed("end_when z ;");
    scan_and_continue();
    EXPECT_EQ(cond_top, outer);
    EXPECT_EQ(cond_allowed, COND_ELSE_IF);
    EXPECT_EQ(cond_state, COND_ELSE);
    EXPECT_EQ(cond_line, 3);
    scan_token();
    EXPECT_EQ(name_of_token(), "z");
    EXPECT_EQ(printed(), "");
    pop_conditional();
    EXPECT_EQ(cond_top, NULL_REF);
    EXPECT_EQ(cond_allowed, 0);
    EXPECT_EQ(cond_state, 0);
    EXPECT_EQ(cond_line, 0);
}

// A taken branch that runs into a further branch skips everything up to its own end.
TEST_F(ConditionalsTest, TakenBranchSkipsTheRemainingBranches) {
    struct Case {
        const char* text;
    } cases[] = {
        {"otherwise a end_when z ;"},
        {"else_when a: b otherwise c end_when z ;"},
        {"else_when when x: y end_when otherwise when p: otherwise end_when end_when z ;"},
    };
    for (const Case& c : cases) {
        init_input_stack();
        cond_top = NULL_REF;
        cond_allowed = 0;
        earlier.clear();
        feed(c.text);
        open_conditional(COND_ELSE_IF);
        scan_and_continue();
        EXPECT_EQ(cond_top, NULL_REF) << c.text;
        EXPECT_EQ(cond_allowed, 0) << c.text;
        scan_token();
        EXPECT_EQ(name_of_token(), "z") << c.text;
        EXPECT_EQ(printed(), "") << c.text;
        expect_store_as_at_start();
    }
}

TEST_F(ConditionalsTest, KeywordsBeyondTheLimitAreExtra) {
    struct Case {
        uint8_t allowed;  // 0: no conditional open
        const char* keyword;
        const char* message;
    } cases[] = {
        {0, "end_when", "! Extra end_when."},
        {0, "otherwise", "! Extra otherwise."},
        {0, "else_when", "! Extra else_when."},
        {COND_END, "otherwise", "! Extra otherwise."},
        {COND_END, "else_when", "! Extra else_when."},
    };
    for (const Case& c : cases) {
        init_input_stack();
        cond_top = NULL_REF;
        cond_allowed = 0;
        earlier.clear();
        error_count = 0;
        feed(std::string(c.keyword) + " z ;");
        NodeRef mine = c.allowed != 0 ? open_conditional(c.allowed) : NULL_REF;
        scan_and_continue();
        std::string text = printed();
        EXPECT_TRUE(contains(text, c.message)) << c.keyword << "\n" << text;
        EXPECT_EQ(error_count, 1) << c.keyword;
        // Nothing else happened: the conditional is as it was, the keyword is gone.
        EXPECT_EQ(cond_top, mine) << c.keyword;
        EXPECT_EQ(cond_allowed, c.allowed) << c.keyword;
        scan_token();
        EXPECT_EQ(name_of_token(), "z") << c.keyword;
        if (mine != NULL_REF) pop_conditional();
        expect_store_as_at_start();
    }
}

TEST_F(ConditionalsTest, AfterAnElseOnlyTheEndIsAccepted) {
    feed("otherwise else_when end_when z ;");
    open_conditional(COND_END);
    scan_and_continue();
    scan_and_continue();
    EXPECT_EQ(error_count, 2);
    EXPECT_NE(cond_top, NULL_REF);
    printed();
    scan_and_continue();
    EXPECT_EQ(printed(), "");
    EXPECT_EQ(cond_top, NULL_REF);
    scan_token();
    EXPECT_EQ(name_of_token(), "z");
    expect_store_as_at_start();
}

// A keyword while the condition is still being read: a colon is inserted in front of it.
TEST_F(ConditionalsTest, KeywordInsideTheConditionGetsAColonFirst) {
    feed("end_when z ;");
    NodeRef mine = open_conditional(COND_IF);
    scan_and_continue();
    std::string text = printed();
    EXPECT_TRUE(contains(text, "! Missing ':' has been inserted.")) << text;
    EXPECT_EQ(cond_top, mine);
    scan_token();
    EXPECT_EQ(tok_sym, SYM_COLON_COPY);
    EXPECT_EQ(tok_cmd, CMD_COLON_SIGN);
    scan_token();
    EXPECT_EQ(tok_cmd, CMD_COND_NEXT);
    EXPECT_EQ(tok_mod, COND_END);
    // Now the condition counts as read; the end is accepted.
    cond_allowed = COND_ELSE_IF;
    continue_conditional();
    EXPECT_EQ(cond_top, NULL_REF);
    scan_token();
    EXPECT_EQ(name_of_token(), "z");
    expect_store_as_at_start();
}

TEST_F(ConditionalsTest, ExpectColonPutsBackWhatCameInstead) {
    feed(": a b ;");
    scan_token();
    expect_colon();
    EXPECT_EQ(printed(), "");
    scan_token();
    expect_colon();
    std::string text = printed();
    EXPECT_TRUE(contains(text, "! Missing ':' has been inserted.")) << text;
    EXPECT_EQ(error_count, 1);
    scan_token();
    EXPECT_EQ(name_of_token(), "a");
    scan_token();
    EXPECT_EQ(name_of_token(), "b");
    expect_store_as_at_start();
}

TEST_F(ConditionalsTest, SetCondAllowedReachesTheSavedLimitOfInnerConditionals) {
    NodeRef a = open_conditional(COND_ELSE_IF);
    NodeRef b = open_conditional(COND_IF);
    NodeRef c = open_conditional(COND_IF);
    set_cond_allowed(COND_END, c);
    EXPECT_EQ(cond_allowed, COND_END);
    // The limit of b lives in the node opened right inside it.
    set_cond_allowed(COND_ELSE_IF, b);
    EXPECT_EQ(node_word(c).tag_byte(), COND_ELSE_IF);
    set_cond_allowed(COND_END, a);
    EXPECT_EQ(node_word(b).tag_byte(), COND_END);
    EXPECT_EQ(node_word(a).tag_byte(), 0);
    pop_conditional();
    EXPECT_EQ(cond_allowed, COND_ELSE_IF);
    pop_conditional();
    EXPECT_EQ(cond_allowed, COND_END);
    pop_conditional();
    EXPECT_EQ(cond_allowed, 0);
}

TEST_F(ConditionalsTest, SetCondAllowedForAnUnknownNodeIsAnInternalFault) {
    terminal_to_stderr();
    open_conditional(COND_IF);
    EXPECT_EXIT(set_cond_allowed(COND_END, 12345), testing::ExitedWithCode(3),
                "Internal fault \\(when\\)");
}

// Whole conditionals, read through the expander as the parser would read them.
class ConditionalTextTest : public ConditionalsTest {
   protected:
    // The expanded tokens of `text` up to the word "stop".
    std::vector<std::string> expanded(const std::string& text) {
        feed(text + " stop");
        std::vector<std::string> seen;
        for (int k = 0; k < 100; ++k) {
            next_expanded_token();
            std::string d = name_of_token();
            if (d == "stop") break;
            seen.push_back(d);
        }
        return seen;
    }
};

using Names = std::vector<std::string>;

TEST_F(ConditionalTextTest, BranchesTakenAndSkipped) {
    struct Case {
        const char* text;
        Names tokens;
    } cases[] = {
        {"when yes: a otherwise: b end_when z", {"a", "z"}},
        {"when no: a otherwise: b end_when z", {"b", "z"}},
        {"when no: a end_when z", {"z"}},
        {"when yes: a end_when z", {"a", "z"}},
        {"when no: a else_when yes: b otherwise: c end_when z", {"b", "z"}},
        {"when no: a else_when no: b otherwise: c end_when z", {"c", "z"}},
        {"when no: a else_when no: b end_when z", {"z"}},
        {"when yes: a else_when yes: b otherwise: c end_when z", {"a", "z"}},
        {"when no: a else_when yes: b else_when yes: c end_when z", {"b", "z"}},
        // A false branch holding whole conditionals: their keywords are not ours.
        {"when no: when yes: a else_when c otherwise: b end_when else_when yes: d end_when z",
         {"d", "z"}},
        {"when yes: when no: a otherwise: b end_when c end_when z", {"b", "c", "z"}},
        {"when no: a otherwise: when no: b else_when yes: c end_when d end_when z",
         {"c", "d", "z"}},
        // A conditional inside a condition, finished there.
        {"when when no: no otherwise: yes end_when : a end_when z", {"a", "z"}},
        // Still open after the condition: its end comes first, inside the branch.
        {"when when yes: yes : a end_when b end_when z", {"a", "b", "z"}},
        {"when when yes: no : a end_when b end_when z", {"z"}},
    };
    for (const Case& c : cases) {
        init_input_stack();
        cond_top = NULL_REF;
        cond_allowed = 0;
        earlier.clear();
        EXPECT_EQ(expanded(c.text), c.tokens) << c.text;
        EXPECT_EQ(printed(), "") << c.text;
        EXPECT_EQ(cond_top, NULL_REF) << c.text;
        EXPECT_EQ(cond_allowed, 0) << c.text;
        expect_store_as_at_start();
    }
}

TEST_F(ConditionalTextTest, KeywordLimitsWhileABranchRuns) {
    feed("when yes: a when no: b otherwise: c end_when d end_when z");
    next_expanded_token();
    EXPECT_EQ(name_of_token(), "a");
    EXPECT_EQ(cond_allowed, COND_ELSE_IF);
    EXPECT_EQ(cond_state, COND_IF);
    NodeRef outer = cond_top;
    next_expanded_token();
    EXPECT_EQ(name_of_token(), "c");
    EXPECT_EQ(cond_allowed, COND_END);
    EXPECT_EQ(cond_state, COND_ELSE);
    EXPECT_EQ(node_link(cond_top), outer);
    next_expanded_token();
    EXPECT_EQ(name_of_token(), "d");
    EXPECT_EQ(cond_top, outer);
    EXPECT_EQ(cond_allowed, COND_ELSE_IF);
    EXPECT_EQ(cond_state, COND_IF);
    next_expanded_token();
    EXPECT_EQ(name_of_token(), "z");
    EXPECT_EQ(cond_top, NULL_REF);
    expect_store_as_at_start();
}

TEST_F(ConditionalTextTest, AfterAnElseAnotherElseIsExtra) {
    struct Case {
        const char* text;
        Names tokens;
        const char* message;
    } cases[] = {
        {"when no: a otherwise: b otherwise c end_when z", {"b", "c", "z"}, "! Extra otherwise."},
        {"when no: a otherwise: b else_when c end_when z", {"b", "c", "z"}, "! Extra else_when."},
        {"when yes: a end_when otherwise z", {"a", "z"}, "! Extra otherwise."},
    };
    for (const Case& c : cases) {
        init_input_stack();
        cond_top = NULL_REF;
        cond_allowed = 0;
        earlier.clear();
        error_count = 0;
        EXPECT_EQ(expanded(c.text), c.tokens) << c.text;
        std::string text = printed();
        EXPECT_TRUE(contains(text, c.message)) << c.text << "\n" << text;
        EXPECT_EQ(error_count, 1) << c.text;
        EXPECT_EQ(cond_top, NULL_REF) << c.text;
    }
}

TEST_F(ConditionalTextTest, MissingColonsAreInserted) {
    struct Case {
        const char* text;
        Names tokens;
    } cases[] = {
        {"when yes a end_when z", {"a", "z"}},
        {"when no a end_when z", {"z"}},
        {"when no: a otherwise b end_when z", {"b", "z"}},
        {"when no: a else_when yes b end_when z", {"b", "z"}},
    };
    for (const Case& c : cases) {
        init_input_stack();
        cond_top = NULL_REF;
        cond_allowed = 0;
        earlier.clear();
        error_count = 0;
        EXPECT_EQ(expanded(c.text), c.tokens) << c.text;
        std::string text = printed();
        EXPECT_TRUE(contains(text, "! Missing ':' has been inserted.")) << c.text << "\n" << text;
        EXPECT_EQ(error_count, 1) << c.text;
        EXPECT_EQ(cond_top, NULL_REF) << c.text;
        expect_store_as_at_start();
    }
}

TEST_F(ConditionalTextTest, TruthValuesAreTraced) {
    iq_value[IQ_TRACE_COMMANDS] = 2 * FIXED_ONE;
    EXPECT_EQ(expanded("when no: a else_when yes: b end_when z"), Names({"b", "z"}));
    std::string text = printed();
    size_t f = text.find("{false}\n");
    size_t t = text.find("{true}\n");
    ASSERT_NE(f, std::string::npos) << text;
    ASSERT_NE(t, std::string::npos) << text;
    EXPECT_LT(f, t) << text;
    EXPECT_EQ(run_outcome, WARNED);
    // At one (not above) conditions are not traced.
    iq_value[IQ_TRACE_COMMANDS] = FIXED_ONE;
    init_input_stack();
    EXPECT_EQ(expanded("when yes: a end_when z"), Names({"a", "z"}));
    EXPECT_EQ(printed(), "");
}

}  // namespace
}  // namespace ql::test
