// Loops: storing bodies, the rounds of endless, list and progression loops, leaving a
// loop, and the errors of loop words out of place.
#include <string>
#include <vector>

#include "core/arith.h"
#include "core/lineinput.h"
#include "eval/internals.h"
#include "eval/parser.h"
#include "eval/savestack.h"
#include "eval/values.h"
#include "eval/variables.h"
#include "frontend/commands.h"
#include "frontend/conditionals.h"
#include "frontend/expander.h"
#include "frontend/loops.h"
#include "frontend/macros.h"
#include "frontend/primitives.h"
#include "frontend/tokenlists.h"
#include "pool_ids.h"
#include "tests/support/fixture.h"
#include "tests/support/source_input.h"

namespace ql::test {
namespace {

// Fixture for driving loops by hand: SetUp clears the loop, condition and save stacks and records
// how many store words are in use, so each test can check with expect_store_as_at_start that every
// node it took was given back.
class LoopsTest : public Fixture {
   protected:
    int32_t low_at_start = 0, high_at_start = 0;

    void SetUp() override {
        Fixture::SetUp();
        prepare_expansion();
        loop_top = NULL_REF;
        cond_top = NULL_REF;
        cond_allowed = 0;
        save_stack_top = NULL_REF;
        var_stop_cmd = 0;
        // Recorded after prepare_expansion, so whatever it allocates belongs to the baseline
        // rather than counting as a leak.
        low_at_start = words_in_low_use;
        high_at_start = words_in_high_use;
        out.clear();
    }

    SymbolId symbol(const std::string& name) { return symbol_at(buf_first, name); }

    // A one-word token node linked to link; v is a symbol or marker in bodies, and in value lists
    // the reference of a token list or capsule.
    NodeRef token_word(uint16_t v, NodeRef link = NULL_REF) {
        NodeRef p = take_word();
        set_token_info(p, v);
        set_node_link(p, link);
        return p;
    }

    // A list of one-word tokens.
    NodeRef token_list(std::initializer_list<uint16_t> values) {
        NodeRef head = NULL_REF, last = NULL_REF;
        for (uint16_t v : values) {
            NodeRef p = token_word(v);
            if (last == NULL_REF)
                head = p;
            else
                set_node_link(last, p);
            last = p;
        }
        return head;
    }

    // Builds a capsule for the known number v by way of the accumulator; the node stash_value
    // returns is what a value list holds for an expression value.
    NodeRef number_capsule(Fixed16 v) {
        acc_type = VT_KNOWN_NUMERIC;
        acc_value = v;
        return stash_value();
    }

    // A loop as its heading leaves it, made active: word 0 link and body, word 1 kind
    // and the values still to come.
    NodeRef make_loop(NodeRef body, uint16_t kind, NodeRef values) {
        NodeRef s = take_node(2);
        node_word(s).set_lo_half(loop_top);
        node_word(s).set_hi_half(body);
        node_word(static_cast<NodeRef>(s + 1)).set_hi_half(kind);
        node_word(static_cast<NodeRef>(s + 1)).set_lo_half(values);
        // Linking the new node in front of loop_top makes it the innermost loop, the one
        // next_round, loop_repeat and end_loop work on.
        loop_top = s;
        return s;
    }

    NodeRef make_progression(Fixed16 first, Fixed16 step, Fixed16 limit) {
        // Words 1 to 3 hold first value, step and limit; the node's reference is passed as
        // make_loop's kind, where 0 means a value list and 1 an endless loop.
        NodeRef q = take_node(4);
        node_word(static_cast<NodeRef>(q + 1)).set_whole(first);
        node_word(static_cast<NodeRef>(q + 2)).set_whole(step);
        node_word(static_cast<NodeRef>(q + 3)).set_whole(limit);
        return q;
    }

    // What was printed before a token was described is kept for printed().
    std::string earlier;

    std::string printed() {
        std::string s = earlier + take_output();
        earlier.clear();
        return s;
    }

    std::string describe() {
        // Pending output is moved to earlier first, so each take_output below returns only this
        // token's text and printed() still sees the rest.
        earlier += take_output();
        if (tok_cmd == CMD_CAPSULE) {
            if (value_type(static_cast<NodeRef>(tok_mod)) == VT_KNOWN_NUMERIC)
                put_fixed(value_field(static_cast<NodeRef>(tok_mod)));
            else
                put_string(S_BAD_TOKEN);
            return "(" + take_output() + ")";
        }
        if (tok_cmd == CMD_NUMBER_LIT) {
            put_fixed(tok_mod);
            return take_output();
        }
        // A token with symbol 0 and no value of its own is shown as '?'.
        if (tok_sym == 0) return "?";
        put_string(symbol_name[tok_sym].name);
        return take_output();
    }

    // Reads unexpanded tokens, acting on the loop-repeat marker as the expander does,
    // up to the ";" that ends the fed text (or `limit` tokens).
    std::vector<std::string> read_rounds(int limit = 100) {
        std::vector<std::string> seen;
        for (int k = 0; k < limit; ++k) {
            scan_token();
            // The marker is never described: it shows as '|' and loop_repeat either starts the
            // next round or ends the loop, just as in expansion.
            if (tok_cmd == CMD_LOOP_REPEAT) {
                seen.push_back("|");
                loop_repeat();
                continue;
            }
            std::string d = describe();
            // The ';' ends the reading and is not included.
            if (d == ";") break;
            seen.push_back(d);
        }
        return seen;
    }

    std::string body_text(NodeRef s) {
        earlier += take_output();
        // Word 0's high half is the stored body; the 1000-character limit keeps the listing from
        // being cut short.
        put_token_list(node_word(s).hi_half(), NULL_REF, 1000, 0);
        return take_output();
    }

    void expect_store_as_at_start() {
        EXPECT_EQ(words_in_low_use, low_at_start);
        EXPECT_EQ(words_in_high_use, high_at_start);
    }
};

using Strings = std::vector<std::string>;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(LoopsTest, LoopEndOutsideABodyIsExtra) {
    feed_source("end_loop z ;");
    scan_token();
    // The loop-opening command covers end_loop too; start_loop reports the stray one and makes no
    // loop.
    ASSERT_EQ(tok_cmd, CMD_LOOP_OPEN);
    start_loop();
    std::string text = printed();
    EXPECT_TRUE(contains(text, "! Extra end_loop.")) << text;
    EXPECT_EQ(error_count, 1);
    EXPECT_EQ(loop_top, NULL_REF);
    EXPECT_EQ(read_rounds(), Strings({"z"}));
    expect_store_as_at_start();
}

TEST_F(LoopsTest, LostLoopIsReported) {
    tok_cmd = CMD_LOOP_REPEAT;
    tok_sym = SYM_LOOP_REPEAT;
    // A repeat marker read while loop_top is NULL_REF has no loop to go back to: one error, and no
    // level is pushed.
    loop_repeat();
    std::string text = printed();
    EXPECT_TRUE(contains(text, "! A loop round has ended, but its loop is lost.")) << text;
    EXPECT_EQ(error_count, 1);
    EXPECT_EQ(level_count, 0);
}

// The inner loop of a body is stored whole; the body ends with the repeat marker.
TEST_F(LoopsTest, NestedLoopIsStoredWholeInTheBody) {
    feed_source("repeat: a repeat: b end_loop c end_loop d ;");
    scan_token();
    start_loop();
    ASSERT_NE(loop_top, NULL_REF);
    // Letters next to letters are listed with periods between them; the inner loop keeps its words
    // unexpanded, and NEXT_ROUND is the marker that ends each round.
    EXPECT_EQ(body_text(loop_top), "a.repeat:b.end_loop.c.NEXT_ROUND");
    EXPECT_EQ(cur_level.kind, LK_ENDLESS_BODY);
    EXPECT_EQ(cur_level.begin, node_word(loop_top).hi_half());
    // Kind 1 marks an endless loop, which has no values.
    EXPECT_EQ(node_word(static_cast<NodeRef>(loop_top + 1)).hi_half(), 1);
    EXPECT_EQ(printed(), "");
    // Leave it the way an exit would.
    pop_token_list();
    end_loop();
    EXPECT_EQ(loop_top, NULL_REF);
    scan_token();
    EXPECT_EQ(describe(), "d");
    expect_store_as_at_start();
}

TEST_F(LoopsTest, EndlessLoopRepeatsItsBodyWithoutGrowingTheStack) {
    feed_source("repeat: a b end_loop z ;");
    scan_token();
    start_loop();
    uint8_t levels = level_count;
    EXPECT_EQ(read_rounds(9), Strings({"a", "b", "|", "a", "b", "|", "a", "b", "|"}));
    // Nine tokens are three rounds; the level count is the same as after start_loop, so each round
    // reuses the body level instead of pushing another.
    EXPECT_EQ(level_count, levels);
    EXPECT_EQ(param_top, 0);
    EXPECT_EQ(printed(), "");
    pop_token_list();
    end_loop();
    EXPECT_EQ(read_rounds(), Strings({"z"}));
    expect_store_as_at_start();
}

TEST_F(LoopsTest, MissingColonInAnEndlessHeadingIsInserted) {
    feed_source("repeat a end_loop z ;");
    scan_token();
    start_loop();
    std::string text = printed();
    EXPECT_TRUE(contains(text, "! Missing ':' has been inserted.")) << text;
    // The token that came instead is the first of the body.
    EXPECT_EQ(body_text(loop_top), "a.NEXT_ROUND");
    pop_token_list();
    end_loop();
    EXPECT_EQ(read_rounds(), Strings({"z"}));
    expect_store_as_at_start();
}

// A suffix loop: each round reads the body with its value spliced in; an empty suffix
// still makes a round; the last round ends the loop and frees everything.
TEST_F(LoopsTest, ListOfSuffixesGivesOneRoundEach) {
    SymbolId p = symbol("p"), q = symbol("q"), r = symbol("r"), b = symbol("b");
    feed_source("z ;");
    // Three values: the list p, the list q r, and an empty list given by a NULL_REF info.
    NodeRef values = token_word(token_list({p}));
    set_node_link(values, token_word(token_list({q, r}), token_word(NULL_REF)));
    // SUFFIX_PARAM_BASE is the body's reference to the round's suffix value; SYM_LOOP_REPEAT ends
    // the body.
    NodeRef body = token_list({b, SUFFIX_PARAM_BASE, SYM_LOOP_REPEAT});
    make_loop(body, 0, values);
    uint8_t levels = level_count;
    next_round();
    // The first round pushes one body level and one parameter, the suffix list.
    EXPECT_EQ(level_count, levels + 1);
    EXPECT_EQ(cur_level.kind, LK_LOOP_BODY);
    EXPECT_EQ(param_top, 1);
    // Rounds: b p, then b q r, then b alone for the empty suffix; after the third marker the loop
    // is over and reading goes on with z.
    EXPECT_EQ(read_rounds(), Strings({"b", "p", "|", "b", "q", "r", "|", "b", "|", "z"}));
    EXPECT_EQ(loop_top, NULL_REF);
    EXPECT_EQ(param_top, 0);
    EXPECT_EQ(level_count, levels);
    EXPECT_EQ(printed(), "");
    expect_store_as_at_start();
}

TEST_F(LoopsTest, EmptyValueListRunsNoRound) {
    feed_source("z ;");
    make_loop(token_list({symbol("b"), SYM_LOOP_REPEAT}), 0, NULL_REF);
    // With no values, next_round ends the loop at once and the body is never read.
    next_round();
    EXPECT_EQ(loop_top, NULL_REF);
    EXPECT_EQ(read_rounds(), Strings({"z"}));
    expect_store_as_at_start();
}

TEST_F(LoopsTest, ExpressionValuesArriveAsCapsules) {
    feed_source("z ;");
    // 3 * FIXED_ONE / 2 is 1.5, which describe shows as (1.5).
    NodeRef values = token_word(number_capsule(3 * FIXED_ONE / 2));
    set_node_link(values, token_word(number_capsule(-FIXED_ONE)));
    make_loop(token_list({EXPR_PARAM_BASE, SYM_LOOP_REPEAT}), 0, values);
    next_round();
    EXPECT_EQ(read_rounds(), Strings({"(1.5)", "|", "(-1)", "|", "z"}));
    EXPECT_EQ(param_top, 0);
    expect_store_as_at_start();
}

// Ending a loop early releases the values not yet used, capsules and token lists alike.
TEST_F(LoopsTest, EndingEarlyReleasesTheRemainingValues) {
    feed_source("z ;");
    SymbolId a = symbol("a");
    NodeRef values = token_word(number_capsule(FIXED_ONE));
    NodeRef second = token_word(token_list({a, a}));
    set_node_link(values, second);
    set_node_link(second, token_word(number_capsule(2 * FIXED_ONE)));
    make_loop(token_list({EXPR_PARAM_BASE, SYM_LOOP_REPEAT}), 0, values);
    next_round();
    scan_token();
    EXPECT_EQ(describe(), "(1)");
    // As the exit does it: the body level with its value, then the loop.
    while (param_top > cur_level.bound) {
        NodeRef v = param_stack[--param_top];
        free_value(v);
        give_node(v, VALUE_NODE_SIZE);
    }
    pop_token_list();
    end_loop();
    EXPECT_EQ(loop_top, NULL_REF);
    expect_store_as_at_start();
}

TEST_F(LoopsTest, ProgressionRounds) {
    const Fixed16 one = FIXED_ONE;
    struct Case {
        const char* name;
        Fixed16 first, step, limit;
        Strings values;
    } cases[] = {
        {"up", one, one, 3 * one, {"(1)", "(2)", "(3)"}},
        {"up past the limit", one, 2 * one, 4 * one, {"(1)", "(3)"}},
        {"down", 3 * one, -one, one, {"(3)", "(2)", "(1)"}},
        {"fractional", 0, one / 2, one, {"(0)", "(0.5)", "(1)"}},
        {"single", 2 * one, one, 2 * one, {"(2)"}},
        {"starts beyond its limit", 5 * one, one, 3 * one, {}},
        {"starts below its limit going down", one, -one, 3 * one, {}},
        // The next value would not fit: the loop ends rather than wrapping around.
        {"near the top", INT32_MAX - one, 3 * one, INT32_MAX, {"(32766.99998)"}},
        {"near the bottom", INT32_MIN + one, -3 * one, INT32_MIN, {"(-32767)"}},
    };
    // Each case starts on a fresh input stack. Worked case near the top: the first value INT32_MAX
    // - one prints as 32766.99998; adding the step 3 * one would pass INT32_MAX, so there is one
    // round and no wrapped value.
    for (const Case& c : cases) {
        init_input_stack();
        earlier.clear();
        feed_source("z ;");
        make_loop(token_list({EXPR_PARAM_BASE, SYM_LOOP_REPEAT}),
                  make_progression(c.first, c.step, c.limit), NULL_REF);
        next_round();
        Strings seen = read_rounds();
        Strings expected;
        // Each expected value is followed by the round marker, and z comes after the last.
        for (const std::string& v : c.values) {
            expected.push_back(v);
            expected.push_back("|");
        }
        expected.push_back("z");
        EXPECT_EQ(seen, expected) << c.name;
        EXPECT_EQ(loop_top, NULL_REF) << c.name;
        EXPECT_EQ(param_top, 0) << c.name;
        expect_store_as_at_start();
    }
}

TEST_F(LoopsTest, ZeroStepLoopsUntilLeft) {
    feed_source("z ;");
    // The first value 1 already lies past the limit 0, yet a zero step gives rounds with the same
    // value; the test leaves after four rounds.
    make_loop(token_list({EXPR_PARAM_BASE, SYM_LOOP_REPEAT}), make_progression(FIXED_ONE, 0, 0),
              NULL_REF);
    next_round();
    EXPECT_EQ(read_rounds(8), Strings({"(1)", "|", "(1)", "|", "(1)", "|", "(1)", "|"}));
    ASSERT_NE(loop_top, NULL_REF);
    // Leaving by hand as the exit does: the one parameter of the body level, then the level, then
    // the loop.
    NodeRef v = param_stack[--param_top];
    free_value(v);
    give_node(v, VALUE_NODE_SIZE);
    pop_token_list();
    end_loop();
    expect_store_as_at_start();
}

TEST_F(LoopsTest, RoundValuesAreTraced) {
    // A tracing level of 2 prints each round's value as {loop value=...}; a suffix list shows with
    // periods between its symbols and an empty one as nothing.
    iq_value[IQ_TRACE_COMMANDS] = 2 * FIXED_ONE;
    SymbolId p = symbol("p"), q = symbol("q");
    feed_source("z ;");
    NodeRef values = token_word(token_list({p, q}));
    set_node_link(values, token_word(NULL_REF));
    make_loop(token_list({SYM_LOOP_REPEAT}), 0, values);
    next_round();
    EXPECT_EQ(printed(), "{loop value=p.q}\n");
    scan_token();
    ASSERT_EQ(tok_cmd, CMD_LOOP_REPEAT);
    loop_repeat();
    EXPECT_EQ(printed(), "{loop value=}\n");
    scan_token();
    loop_repeat();
    // This marker follows the last value, so it ends the loop.
    EXPECT_EQ(loop_top, NULL_REF);
    make_loop(token_list({SYM_LOOP_REPEAT}), make_progression(FIXED_ONE / 4, FIXED_ONE, FIXED_ONE),
              NULL_REF);
    next_round();
    EXPECT_EQ(printed(), "{loop value=0.25}\n");
    EXPECT_EQ(run_outcome, WARNED);
    // At exactly one, nothing is traced.
    iq_value[IQ_TRACE_COMMANDS] = FIXED_ONE;
    make_loop(token_list({SYM_LOOP_REPEAT}), make_progression(0, FIXED_ONE, 0), NULL_REF);
    next_round();
    EXPECT_EQ(printed(), "");
}

TEST_F(LoopsTest, ParameterStackOverflowIsFatal) {
    terminal_to_stderr();
    auto fill = [] {
        for (uint32_t k = 0; k <= PARAM_LIMIT; ++k) push_argument(NULL_REF);
    };
    // In the child, PARAM_LIMIT + 1 pushes exceed the stack and exit with code 3 naming the size
    // 150. In this process, pushing at 149 reaches exactly 150 without error, and param_peak
    // records it.
    EXPECT_EXIT(fill(), testing::ExitedWithCode(3), "parameter stack size=150");
    param_top = 149;
    push_argument(NULL_REF);
    EXPECT_EQ(param_top, 150);
    EXPECT_EQ(param_peak, 150);
}

// Whole loops, read through the expander as the parser would read them.
class LoopTextTest : public LoopsTest {
   protected:
    // The expanded tokens of `text` up to the word "stop".
    std::vector<std::string> expanded(const std::string& text, int limit = 200) {
        // The word stop marks where reading ends; the ';' that read_rounds looks for could not
        // serve here, since loop texts use ';' themselves.
        feed_source(text + " stop");
        std::vector<std::string> seen;
        for (int k = 0; k < limit; ++k) {
            next_expanded_token();
            std::string d = describe();
            if (d == "stop") break;
            seen.push_back(d);
        }
        return seen;
    }

    // Clears the input stack, loop stack, error count and output between cases; the store baseline
    // is kept.
    void reset() {
        init_input_stack();
        loop_top = NULL_REF;
        error_count = 0;
        earlier.clear();
        take_output();
    }
};

TEST_F(LoopTextTest, RoundsOfEveryKind) {
    struct Case {
        const char* text;
        Strings tokens;
    } cases[] = {
        {"loop i = 1, 2, 3: i end_loop z", {"(1)", "(2)", "(3)", "z"}},
        {"loop i := 1, 2: a i end_loop z", {"a", "(1)", "a", "(2)", "z"}},
        // Empty elements give no round; an empty list none at all.
        {"loop i = , 1,, 2, : i end_loop z", {"(1)", "(2)", "z"}},
        {"loop i = : i end_loop z", {"z"}},
        {"loop i = ,: i end_loop z", {"z"}},
        {"loop i = 1 by 2 till 6: i end_loop z", {"(1)", "(3)", "(5)", "z"}},
        {"loop i = 3 by -1 till 1: i end_loop z", {"(3)", "(2)", "(1)", "z"}},
        {"loop i = 5 by 1 till 3: i end_loop z", {"z"}},
        {"loop i = 1 by -1 till 3: i end_loop z", {"z"}},
        // An empty element first still leaves the progression's value first.
        {"loop i = , 1 by 1 till 2: i end_loop z", {"(1)", "(2)", "z"}},
        {"loop_suffixes s = a, b c, : x s end_loop z", {"x", "a", "x", "b", "c", "x", "z"}},
        // The inner loop is stored whole and runs in every round of the outer one.
        {"loop i = 1, 2: loop j = 3, 4: i j end_loop end_loop z",
         {"(1)", "(3)", "(1)", "(4)", "(2)", "(3)", "(2)", "(4)", "z"}},
        {"loop i = 1, 2: repeat: i break_if yes; end_loop end_loop z", {"(1)", "(2)", "z"}},
        {"repeat: a break_if yes; b end_loop z", {"a", "z"}},
        {"repeat: a break_if no; b break_if yes; c end_loop z", {"a", "b", "z"}},
        // A zero step never ends the loop by itself.
        {"loop i = 2 by 0 till 1: i break_if yes; end_loop z", {"(2)", "z"}},
    };
    // After every case only one level remains, no parameters are left and all store is back.
    for (const Case& c : cases) {
        reset();
        EXPECT_EQ(expanded(c.text), c.tokens) << c.text;
        EXPECT_EQ(printed(), "") << c.text;
        EXPECT_EQ(loop_top, NULL_REF) << c.text;
        EXPECT_EQ(param_top, 0) << c.text;
        EXPECT_EQ(level_count, 1) << c.text;
        expect_store_as_at_start();
    }
}

TEST_F(LoopTextTest, ExitInsideAMacroPopsTheMacroAndItsArguments) {
    // macro leave(value v)(suffixes s) = s break_if yes; never end_macro
    feed_source("macro leave(value v)(suffixes s) = s break_if yes; never end_macro ;");
    scan_token();
    define_macro();
    reset();
    // The baseline is taken again after define_macro, since the stored macro keeps its nodes for
    // the rest of the test.
    low_at_start = words_in_low_use;
    high_at_start = words_in_high_use;
    // In the first round the macro gives p q and then leaves: the macro level, its arguments and
    // the loop all go, so b and the second round never appear.
    EXPECT_EQ(expanded("loop i = 7, 8: a leave(i, p q) b end_loop z"),
              Strings({"a", "p", "q", "z"}));
    EXPECT_EQ(printed(), "");
    EXPECT_EQ(loop_top, NULL_REF);
    EXPECT_EQ(param_top, 0);
    EXPECT_EQ(level_count, 1);
    expect_store_as_at_start();
}

TEST_F(LoopTextTest, ExitOutsideALoop) {
    struct Case {
        const char* text;
        Strings tokens;
        const char* message;
    } cases[] = {
        {"break_if yes; z", {"z"}, "! No loop is running, so there is none to leave."},
        // Without the semicolon the token is read again.
        {"break_if yes z", {"z"}, "! No loop is running, so there is none to leave."},
        {"break_if no z", {"z"}, "! Missing ';' has been inserted."},
    };
    for (const Case& c : cases) {
        reset();
        // Without ';' the token after the condition is put back and read again; a false condition
        // leaves nothing, so outside a loop its only error is the missing ';'.
        EXPECT_EQ(expanded(c.text), c.tokens) << c.text;
        std::string text = printed();
        EXPECT_TRUE(contains(text, c.message)) << c.text << "\n" << text;
        EXPECT_EQ(error_count, 1) << c.text;
        expect_store_as_at_start();
    }
}

TEST_F(LoopTextTest, HeadingErrorsAreRepaired) {
    struct Case {
        const char* text;
        Strings tokens;
        const char* message;
    } cases[] = {
        {"loop i 1, 2: i end_loop z", {"(1)", "(2)", "z"}, "! Missing '=' has been inserted."},
        {"loop i = 1 by 1 3: i end_loop z",
         {"(1)", "(2)", "(3)", "z"},
         "! Missing 'till' has been inserted."},
        // The token that came instead of the colon starts the body.
        {"loop i = 1, 2; a end_loop z",
         {";", "a", ";", "a", "z"},
         "! Missing ':' has been inserted."},
        {"loop i = \"x\" by 1 till 1: i end_loop z",
         {"(0)", "(1)", "z"},
         "! Loop heading with an improper initial value; it has been replaced by 0."},
        {"loop i = 1 by yes till 3: i break_if yes; end_loop z",
         {"(1)", "z"},
         "! Loop heading with an improper step size; it has been replaced by 0."},
        {"loop i = -1 by 1 till no: i end_loop z",
         {"(-1)", "(0)", "z"},
         "! Loop heading with an improper final value; it has been replaced by 0."},
    };
    // In the ';' case the token that came instead of ':' opens the body, so each round shows ';'
    // a. Improper values become 0: "x" by 1 till 1 runs 0 and 1, and a step of 0 runs until
    // break_if leaves.
    for (const Case& c : cases) {
        reset();
        EXPECT_EQ(expanded(c.text), c.tokens) << c.text;
        std::string text = printed();
        EXPECT_TRUE(contains(text, c.message)) << c.text << "\n" << text;
        EXPECT_EQ(error_count, 1) << c.text;
        EXPECT_EQ(loop_top, NULL_REF) << c.text;
        expect_store_as_at_start();
    }
}

TEST_F(LoopTextTest, BadBoundShowsTheValue) {
    reset();
    expanded("loop i = \"x\" by 1 till 0: end_loop z");
    std::string text = printed();
    // The improper value is printed just before the error message.
    EXPECT_TRUE(contains(text, "\"x\"\n! Loop heading with an improper initial value")) << text;
}

TEST_F(LoopTextTest, ValuesAndExitsAreTraced) {
    iq_value[IQ_TRACE_COMMANDS] = 2 * FIXED_ONE;
    reset();
    EXPECT_EQ(expanded("loop i = 1.5, 2: break_if no; end_loop loop_suffixes s = a b: end_loop "
                       "repeat: break_if yes; end_loop z"),
              Strings({"z"}));
    std::string text = printed();
    size_t first = text.find("{loop value=1.5}\n");
    size_t no = text.find("{no}\n");
    size_t second = text.find("{loop value=2}\n");
    size_t suffix = text.find("{loop value=a.b}\n");
    size_t yes = text.find("{yes}\n");
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(no, std::string::npos) << text;
    ASSERT_NE(second, std::string::npos) << text;
    ASSERT_NE(suffix, std::string::npos) << text;
    ASSERT_NE(yes, std::string::npos) << text;
    // The order checks that each trace appears as its round or test happens: value 1.5, the false
    // test, value 2, then the suffix loop's a.b, and the endless loop's true test.
    EXPECT_LT(first, no);
    EXPECT_LT(no, second);
    EXPECT_LT(second, suffix);
    EXPECT_LT(suffix, yes);
    // The endless loop has no value to show.
    EXPECT_EQ(text.find("{loop value=", suffix + 1), std::string::npos) << text;
}

TEST_F(LoopTextTest, ContextShowsTheLoopValue) {
    reset();
    // The number after break_if is not a yes/no value, and the error it draws prints the input
    // context, where the loop level appears with its current value.
    expanded("loop i = 4: break_if 3; end_loop z");
    std::string text = printed();
    EXPECT_TRUE(contains(text, "<loop value 4>")) << text;
}

}  // namespace
}  // namespace ql::test
