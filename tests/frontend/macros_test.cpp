// Macros: definitions as they are stored, calls with their arguments, the expander's
// own commands, the displays of macros, and the node store after all of it.
#include <string>
#include <vector>

#include "core/alloc.h"
#include "eval/internals.h"
#include "eval/values.h"
#include "eval/variables.h"
#include "frontend/commands.h"
#include "frontend/expander.h"
#include "frontend/macros.h"
#include "frontend/primitives.h"
#include "frontend/tokenlists.h"
#include "tests/support/fixture.h"
#include "tests/support/source_input.h"
#include "tests/support/tempdir.h"

namespace ql::test {
namespace {

using Tokens = std::vector<std::string>;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class MacrosTest : public Fixture {
   protected:
    int32_t low_at_start = 0, high_at_start = 0;

    void SetUp() override {
        Fixture::SetUp();
        prepare_expansion();
        low_at_start = words_in_low_use;
        high_at_start = words_in_high_use;
        out.clear();
    }

    // Puts `text` on a line level of its own above the terminal level.
    void feed(const std::string& text) {
        while (!at_line_level()) pop_token_list();  // what the last test left unread
        init_input_stack();
        feed_source(text);
    }

    SymbolId symbol(const std::string& name) {
        return symbol_at(505 - 64, name);  // above every line the tests feed
    }

    // Read from the pool directly, so that what was printed meanwhile stays to be taken.
    static std::string name_text(SymbolId s) {
        StringId n = symbol_name[s].name;
        std::string t;
        for (uint32_t j = string_starts[n]; j < string_starts[n + 1]; ++j)
            t += static_cast<char>(pool_chars[j]);
        return t;
    }

    static std::string number_text(int32_t v) {
        if (v % 65536 == 0) return "num " + std::to_string(v / 65536);
        return "num " + std::to_string(v) + "/65536";
    }

    // Every token of a stored list: symbols by name, numbers and parameters as "#code",
    // constants.
    Tokens list_tokens(NodeRef p) {
        Tokens t;
        for (; p != NULL_REF; p = node_link(p)) {
            if (p >= high_area_start) {
                uint16_t v = token_info(p);
                // Reference counts and kinds are small numbers; the symbols they would
                // name (control characters) never occur in these tests.
                if (v >= EXPR_PARAM_BASE || v <= UP_TEXT)
                    t.push_back("#" + std::to_string(v));
                else
                    t.push_back(name_text(v));
            } else if (name_kind(p) == NK_TOKEN && value_type(p) == VT_KNOWN_NUMERIC) {
                t.push_back(number_text(value_field(p)));
            } else if (name_kind(p) == NK_TOKEN) {
                t.push_back("str");
            } else {
                t.push_back("capsule");
            }
        }
        return t;
    }

    // Runs the definition whose defining word is the first token of `text`; the token
    // after it must be a semicolon.
    void define(const std::string& text) {
        feed(text);
        scan_token();
        ASSERT_EQ(tok_cmd, CMD_DEFINE) << text;
        if (tok_mod <= 2)
            define_macro();
        else
            define_operator_macro();
        EXPECT_EQ(tok_cmd, CMD_SEMI) << text;
        EXPECT_EQ(scan_mode, SM_NORMAL);
    }

    // The stored list of the plain or operator macro named `name`.
    Tokens stored(const std::string& name) {
        SymbolId s = symbol(name);
        return list_tokens(symbol_operand(s));
    }

    // Expanded tokens up to (not including) the first semicolon that comes neither from
    // a macro body nor from an argument, each described like a stored token.
    Tokens expanded_until_semi() {
        Tokens t;
        for (int guard = 0; guard < 100; ++guard) {
            next_expanded_token();
            if (tok_cmd == CMD_SEMI && cur_level.kind != LK_MACRO &&
                cur_level.kind != LK_PARAM_TEXT)
                break;
            if (tok_sym != 0) {
                t.push_back(name_text(tok_sym));
            } else if (tok_cmd == CMD_NUMBER_LIT) {
                t.push_back(number_text(tok_mod));
            } else if (tok_cmd == CMD_CAPSULE &&
                       value_type(static_cast<NodeRef>(tok_mod)) == VT_KNOWN_NUMERIC) {
                t.push_back("cap " + number_text(value_field(static_cast<NodeRef>(tok_mod))));
            } else {
                t.push_back("?");
            }
        }
        return t;
    }

    // After every input level is read, no node may be left.
    void expect_store_back_to_start() {
        pop_exhausted_token_lists();
        EXPECT_EQ(words_in_low_use, low_at_start);
        EXPECT_EQ(words_in_high_use, high_at_start);
    }

    // The same, while macros defined since the start still hold their bodies.
    void expect_store_back_to_start_except_macros() {
        pop_exhausted_token_lists();
        EXPECT_EQ(param_top, 0);
        EXPECT_EQ(level_count, 1);
    }

    void forget(const std::string& name) { clear_symbol(symbol(name), false); }
};

TEST_F(MacrosTest, PlainMacroWithBracketedParameters) {
    define("macro f(value a, b)(suffixes s)(tokens t) = a b s t x end_macro ;");
    SymbolId f = symbol("f");
    EXPECT_EQ(symbol_command(f), CMD_MACRO);
    // Reference node (one reference), a node per parameter with its position counted
    // over all parameters, the kind node, the body with the parameters as codes.
    EXPECT_EQ(stored("f"), (Tokens{"#0", "#2370", "#2371", "#2522", "#2673", "#0", "#2370", "#2371",
                                   "#2522", "#2673", "x"}));
    forget("f");
    expect_store_back_to_start();
}

TEST_F(MacrosTest, UndelimitedParameterKinds) {
    struct Case {
        const char* text;
        Tokens list;
    } cases[] = {
        {"macro f = x end_macro ;", {"#0", "#0", "x"}},
        {"macro f primary_arg p = p end_macro ;", {"#0", "#1", "#2370"}},
        {"macro f secondary_arg p = p end_macro ;", {"#0", "#2", "#2370"}},
        {"macro f tertiary_arg p = p end_macro ;", {"#0", "#3", "#2370"}},
        {"macro f value p = p end_macro ;", {"#0", "#4", "#2370"}},
        {"macro f value p in q = q p end_macro ;", {"#0", "#5", "#2371", "#2370"}},
        {"macro f suffixes p := p end_macro ;", {"#0", "#6", "#2520"}},
        {"macro f tokens p = p end_macro ;", {"#0", "#7", "#2670"}},
        {"macro f(value a)(tokens b) tokens p = a b p end_macro ;",
         {"#0", "#2370", "#2671", "#7", "#2370", "#2671", "#2672"}},
        {"macro f(value a) value p in q = a p q end_macro ;",
         {"#0", "#2370", "#5", "#2370", "#2371", "#2372"}},
    };
    for (const Case& c : cases) {
        define(c.text);
        EXPECT_EQ(stored("f"), c.list) << c.text;
        forget("f");
        expect_store_back_to_start();
    }
}

TEST_F(MacrosTest, NestedDefinitionAndQuotedEndWord) {
    define("macro f = macro g = 1 end_macro literal end_macro 2 end_macro ;");
    EXPECT_EQ(stored("f"),
              (Tokens{"#0", "#0", "macro", "g", "=", "num 1", "end_macro", "end_macro", "num 2"}));
    // The inner definition was stored, not made.
    EXPECT_EQ(symbol_command(symbol("g")), CMD_VARIABLE);
    forget("f");
    expect_store_back_to_start();
}

TEST_F(MacrosTest, QuotedParameterNameStaysASymbol) {
    define("macro f(value a) = a literal a literal name_prefix end_macro ;");
    EXPECT_EQ(stored("f"), (Tokens{"#0", "#2370", "#0", "#2370", "a", "name_prefix"}));
    forget("f");
}

TEST_F(MacrosTest, SuffixMarksInPlainAndVariableMacros) {
    define("macro f = name_prefix @ name_suffix end_macro ;");
    EXPECT_EQ(stored("f"), (Tokens{"#0", "#0", "name_prefix", "@", "name_suffix"}));

    // A variable macro: the first two marks are parameters; the third stays a mark
    // unless the heading has it after the name.
    define("var_macro v = name_prefix @ name_suffix end_macro ;");
    NodeRef v = symbol_operand(symbol("v"));
    ASSERT_NE(v, NULL_REF);
    EXPECT_EQ(value_type(v), VT_MACRO_PLAIN);
    EXPECT_EQ(list_tokens(static_cast<NodeRef>(value_field(v))),
              (Tokens{"#0", "#0", "block", "#2520", "#2521", "name_suffix", "end_block"}));

    define("var_macro w name_suffix = name_prefix @ name_suffix end_macro ;");
    NodeRef w = symbol_operand(symbol("w"));
    ASSERT_NE(w, NULL_REF);
    EXPECT_EQ(value_type(w), VT_MACRO_SUFFIXED);
    EXPECT_EQ(list_tokens(static_cast<NodeRef>(value_field(w))),
              (Tokens{"#0", "#0", "block", "#2520", "#2521", "#2522", "end_block"}));

    forget("f");
    forget("v");
    forget("w");
    expect_store_back_to_start();
}

TEST_F(MacrosTest, VariableMacroParametersFollowTheImplicitOnes) {
    define("var_macro a.b[](value x)(tokens t) suffixes s = x t s end_macro ;");
    SymbolId a = symbol("a"), b = symbol("b");
    // The macro lives in the variable a.b[]: attribute b of a, and its collective
    // subscript attribute (symbol 0).
    auto attribute = [](NodeRef p, uint16_t s) {
        if (p == NULL_REF || value_type(p) != VT_COMPOUND) return NodeRef{NULL_REF};
        for (NodeRef q = attr_head(p); q != ATTR_END; q = node_link(q))
            if (name_kind(q) == NK_ATTRIBUTE && attr_symbol(q) == s) return q;
        return NodeRef{NULL_REF};
    };
    NodeRef v = attribute(attribute(symbol_operand(a), b), 0);
    ASSERT_NE(v, NULL_REF);
    EXPECT_EQ(value_type(v), VT_MACRO_PLAIN);
    EXPECT_EQ(
        list_tokens(static_cast<NodeRef>(value_field(v))),
        (Tokens{"#0", "#2372", "#2673", "#6", "block", "#2372", "#2673", "#2524", "end_block"}));
    forget("a");
    expect_store_back_to_start();
}

TEST_F(MacrosTest, VariableMacroUnderAMacroIsReadAndDropped) {
    define("var_macro m = 1 end_macro ;");
    take_output();
    define("var_macro m.n = 2 3 end_macro ;");
    std::string text = take_output();
    EXPECT_TRUE(contains(text, "! This variable already starts with a macro.")) << text;
    // The body went with the error; the fixed node keeps nothing.
    EXPECT_EQ(value_type(BAD_MACRO_NODE), VT_UNDEFINED);
    EXPECT_EQ(value_field(BAD_MACRO_NODE), 0);
    forget("m");
    expect_store_back_to_start();
}

TEST_F(MacrosTest, OperatorMacroDefinition) {
    define("infix_primary a ++ b = b a end_macro ;");
    SymbolId op = symbol("++");
    EXPECT_EQ(symbol_command(op), CMD_MACRO_OP2);
    EXPECT_EQ(stored("++"), (Tokens{"#0", "#0", "#2371", "#2370"}));
    define("infix_tertiary l ** r = l end_macro ;");
    EXPECT_EQ(symbol_command(symbol("**")), CMD_MACRO_OP4);
    define("infix_secondary l ** r = r end_macro ;");
    // Redefined: the old body is gone, the new one and its command are in place.
    EXPECT_EQ(symbol_command(symbol("**")), CMD_MACRO_OP3);
    EXPECT_EQ(stored("**"), (Tokens{"#0", "#0", "#2371"}));
    forget("++");
    forget("**");
    expect_store_back_to_start();
}

TEST_F(MacrosTest, HeadingErrorsAreRepaired) {
    struct Case {
        const char* text;
        const char* message;
        Tokens list;
    } cases[] = {
        // A constant where the name belongs: the placeholder is defined instead.
        {"macro 5 = x end_macro ;", "! Missing symbolic token inserted.", {"#0", "#0", "x"}},
        {"macro f x end_macro ;", "! Missing '=' has been inserted.", {"#0", "#0", "x"}},
        {"macro f(a) = a end_macro ;",
         "! Missing parameter type; a value parameter is assumed.",
         {"#0", "#2370", "#0", "#2370"}},
        {"macro f(value a = a end_macro ;",
         "! Missing ')' has been inserted.",
         {"#0", "#2370", "#0", "#2370"}},
    };
    for (const Case& c : cases) {
        take_output();
        define(c.text);
        std::string text = take_output();
        EXPECT_TRUE(contains(text, c.message)) << c.text << "\n" << text;
        SymbolId defined = contains(c.text, "macro 5") ? SYM_PLACEHOLDER : symbol("f");
        EXPECT_EQ(list_tokens(symbol_operand(defined)), c.list) << c.text;
        clear_symbol(defined, false);
        expect_store_back_to_start();
    }
}

TEST_F(MacrosTest, StringWhereANameBelongsIsReleased) {
    uint16_t strings = string_count;
    define("macro \"abc\" = x end_macro ;");
    EXPECT_EQ(string_count, strings);
    clear_symbol(SYM_PLACEHOLDER, false);
}

TEST_F(MacrosTest, RightDelimiterRedefinedInTheHeading) {
    // A heading whose closing bracket is a symbol that no longer closes the left one.
    symbol_meaning[']' + 1] = Meaning{0, CMD_VARIABLE};
    symbol_meaning['[' + 1] = Meaning{']' + 1, CMD_OPEN_DELIM};
    define("macro f[value a] = a end_macro ;");
    std::string text = take_output();
    EXPECT_TRUE(contains(text, "! The token ']' no longer closes the brackets opened here."))
        << text;
    // The token was taken as the closing bracket: nothing of it is in the body.
    EXPECT_EQ(stored("f"), (Tokens{"#0", "#2370", "#0", "#2370"}));
}

TEST_F(MacrosTest, RedefinitionFreesTheOldBody) {
    define("macro f = a b c \"str\" 3 end_macro ;");
    int32_t low = words_in_low_use, high = words_in_high_use;
    define("macro f = a b c \"str\" 3 end_macro ;");
    EXPECT_EQ(words_in_low_use, low);
    EXPECT_EQ(words_in_high_use, high);
    forget("f");
    expect_store_back_to_start();
}

TEST_F(MacrosTest, CallWithDelimitedTextArgument) {
    define("macro f(tokens t) = [ t ] end_macro ;");
    feed("f(a (b) c) ;");
    EXPECT_EQ(expanded_until_semi(), (Tokens{"[", "a", "(", "b", ")", "c", "]"}));
    // The call's level is gone: the reference it held and the argument are released.
    EXPECT_EQ(param_top, 0);
    EXPECT_EQ(token_info(symbol_operand(symbol("f"))), 0);
    forget("f");
    expect_store_back_to_start();
}

TEST_F(MacrosTest, CallWithUndelimitedTextArgument) {
    define("macro g tokens t = < t > end_macro ;");
    // Stops before the semicolon at depth 1; a group inside keeps its semicolon and end.
    feed("g a block b ; c end_block d ; e ;");
    EXPECT_EQ(expanded_until_semi(),
              (Tokens{"<", "a", "block", "b", ";", "c", "end_block", "d", ">"}));
    EXPECT_EQ(expanded_until_semi(), (Tokens{"e"}));
    // The group end at depth 1 ends the argument too, and is read after the expansion.
    feed("g x y end_block ;");
    EXPECT_EQ(expanded_until_semi(), (Tokens{"<", "x", "y", ">", "end_block"}));
    forget("g");
    expect_store_back_to_start();
}

TEST_F(MacrosTest, MissingArgumentGetsAnEmptyList) {
    define("macro f(tokens a)(tokens b) = a : b end_macro ;");
    take_output();
    feed("f(x) ;");
    EXPECT_EQ(expanded_until_semi(), (Tokens{"x", ":"}));
    std::string text = take_output();
    EXPECT_TRUE(contains(text, "! Missing argument to f.")) << text;
    EXPECT_EQ(error_count, 1);
    forget("f");
    expect_store_back_to_start();
}

TEST_F(MacrosTest, ArgumentsInUseAreLimited) {
    define("macro f(tokens a) = a end_macro ;");
    // A call whose argument would be the 151st on the parameter stack.
    TempDir dir;  // the fatal report opens a transcript
    EXPECT_EXIT(
        {
            terminal_to_stderr();
            feed("f(x) ;");
            param_top = PARAM_LIMIT;
            next_expanded_token();
        },
        ::testing::ExitedWithCode(FATAL), "parameter stack size=150\\]");
}

TEST_F(MacrosTest, MoreThan150ParametersAreACapacityOverflow) {
    // 151 two-letter names in one heading.
    std::string heading = "macro f(tokens ";
    for (int k = 0; k < 151; ++k) {
        if (k > 0) heading += ",";
        heading += static_cast<char>('a' + k / 26);
        heading += static_cast<char>('a' + k % 26);
    }
    heading += ") = x end_macro ;";
    ASSERT_LT(heading.size(), 490u);
    TempDir dir;
    EXPECT_EXIT(
        {
            terminal_to_stderr();
            define(heading);
        },
        ::testing::ExitedWithCode(FATAL), "parameter stack size=150\\]");
}

TEST_F(MacrosTest, ExactlyOneHundredFiftyParametersFit) {
    std::string heading = "macro f(tokens ";
    for (int k = 0; k < 149; ++k) {
        if (k > 0) heading += ",";
        heading += static_cast<char>('a' + k / 26);
        heading += static_cast<char>('a' + k % 26);
    }
    heading += ") tokens zz = zz end_macro ;";
    define(heading);
    Tokens t = stored("f");
    ASSERT_EQ(t.size(), 1u + 149u + 1u + 1u);
    EXPECT_EQ(t[149], "#2818");
    EXPECT_EQ(t[150], "#7");
    EXPECT_EQ(t[151], "#2819");
}

TEST_F(MacrosTest, DeferOneBeforeAMacro) {
    define("macro f = y end_macro ;");
    feed("defer x f ;");
    // The macro is expanded first; the deferred token is read in front of its body.
    EXPECT_EQ(expanded_until_semi(), (Tokens{"x", "y"}));
    // Before a token that cannot be expanded, both simply come back in order.
    feed("defer x z ;");
    EXPECT_EQ(expanded_until_semi(), (Tokens{"x", "z"}));
    forget("f");
    expect_store_back_to_start();
}

TEST_F(MacrosTest, NoOpAndEndOfFileInputAreExpanded) {
    feed("\\ a \\ ;");
    EXPECT_EQ(expanded_until_semi(), (Tokens{"a"}));
    feed("leave_file b ;");
    EXPECT_FALSE(end_file_now);
    EXPECT_EQ(expanded_until_semi(), (Tokens{"b"}));
    EXPECT_TRUE(end_file_now);
    end_file_now = false;
}

TEST_F(MacrosTest, TracingACall) {
    define("macro f(tokens t) tokens u = [ t ] end_macro ;");
    take_output();
    iq_value[IQ_TRACE_MACROS] = 65536;
    feed("f(a b) c d ;");
    EXPECT_EQ(expanded_until_semi(), (Tokens{"[", "a", "b", "]"}));
    // The call: its name, the stored macro; then each argument as it is collected.
    EXPECT_EQ(take_output(), "\nf(text 0)<tokens>->[(text 0)]\n(text 0)<-a.b\n(text 1)<-c.d\n");
    iq_value[IQ_TRACE_MACROS] = 0;
    forget("f");
    expect_store_back_to_start();
}

TEST_F(MacrosTest, TracingACommand) {
    iq_value[IQ_TRACE_COMMANDS] = 2 * 65536;
    feed("\\ a ;");
    next_expanded_token();
    EXPECT_EQ(take_output(), "{\\}\n");
    iq_value[IQ_TRACE_COMMANDS] = 65536;  // one is not enough
    feed("\\ a ;");
    next_expanded_token();
    EXPECT_EQ(take_output(), "");
}

TEST_F(MacrosTest, PutMacroShowsEveryKind) {
    struct Case {
        const char* text;
        const char* shown;
    } cases[] = {
        {"macro f = x y end_macro ;", "->x.y"},
        {"macro f primary_arg p = p end_macro ;", "<primary_arg>->(expr 0)"},
        {"macro f tertiary_arg p = p end_macro ;", "<tertiary_arg>->(expr 0)"},
        {"macro f value p = p end_macro ;", "<value>->(expr 0)"},
        {"macro f value p in q = p q end_macro ;", "<value> in <primary_arg>->(expr 0)(expr 1)"},
        {"macro f suffixes p = p end_macro ;", "<suffixes>->(suffix 0)"},
        {"macro f(value a)(suffixes b) tokens p = p end_macro ;",
         "(expr 0)(suffix 1)<tokens>->(text 2)"},
    };
    for (const Case& c : cases) {
        define(c.text);
        put_macro(symbol_operand(symbol("f")), NULL_REF, 100000);
        EXPECT_EQ(take_output(), c.shown) << c.text;
        forget("f");
    }
}

TEST_F(MacrosTest, PutMacroStopsAtTheLimit) {
    define("macro f(value a)(value b) = a b c d end_macro ;");
    // "(expr 0)" is 8 characters: the limit is used up by the first parameter.
    put_macro(symbol_operand(symbol("f")), NULL_REF, 8);
    EXPECT_EQ(take_output(), "(expr 0) ...");
    put_macro(symbol_operand(symbol("f")), NULL_REF, 18);
    EXPECT_EQ(take_output(), "(expr 0)(expr 1)-> ...");
}

TEST_F(MacrosTest, MacroNamesOfVariableMacros) {
    // The implicit arguments: the suffix before the name and the name itself.
    auto word = [](uint16_t v) {
        NodeRef p = take_word();
        set_token_info(p, v);
        return p;
    };
    SymbolId a = symbol("a"), b = symbol("b"), c = symbol("c");
    NodeRef name_list = word(a);
    set_node_link(name_list, word(b));
    NodeRef prefix = word(c);
    NodeRef args = word(prefix);
    set_node_link(args, word(name_list));
    put_macro_name(args, 0);
    EXPECT_EQ(take_output(), "c.a.b");
    // Without a prefix only the first symbol of the name is shown.
    set_token_info(args, NULL_REF);
    put_macro_name(args, 0);
    EXPECT_EQ(take_output(), "a");
    put_macro_name(args, b);
    EXPECT_EQ(take_output(), "b");
    free_token_list(prefix);
    free_token_list(name_list);
    free_token_list(args);
    expect_store_back_to_start();
}

TEST_F(MacrosTest, ContextShowsTheMacroBodyWithItsBreak) {
    define("macro f(tokens t) = [ t ] end_macro ;");
    feed("f(a) ;");
    next_expanded_token();  // "[" from the body
    ASSERT_EQ(cur_level.kind, LK_MACRO);
    show_input_context();
    std::string text = take_output();
    // The body is shown with the break after the token just read.
    EXPECT_TRUE(contains(text, "->[\n")) << text;
    EXPECT_TRUE(contains(text, "(text 0)]")) << text;
    EXPECT_EQ(expanded_until_semi(), (Tokens{"a", "]"}));
    forget("f");
}

TEST_F(MacrosTest, RunningMacroRedefinedIsFreedWhenItsCallEnds) {
    define("macro f = p macro f = q end_macro r end_macro ;");
    feed("f ;");
    next_expanded_token();  // p; the call holds a second reference
    EXPECT_EQ(token_info(symbol_operand(symbol("f"))), 1);
    next_expanded_token();  // the inner definition, which the statements would run
    ASSERT_EQ(tok_cmd, CMD_DEFINE);
    define_macro();
    EXPECT_EQ(name_text(tok_sym), "r");
    EXPECT_EQ(stored("f"), (Tokens{"#0", "#0", "q"}));
    next_expanded_token();
    EXPECT_EQ(tok_cmd, CMD_SEMI);
    forget("f");
    expect_store_back_to_start();
}

// --- calls whose arguments are expressions and suffixes ---

TEST_F(MacrosTest, ExpressionArguments) {
    define("macro f(value a, b) = b a end_macro ;");
    feed("f(1, 2) ;");
    EXPECT_EQ(expanded_until_semi(), (Tokens{"cap num 2", "cap num 1"}));
    EXPECT_EQ(take_output(), "");
    forget("f");
    expect_store_back_to_start();
}

TEST_F(MacrosTest, BadlyEndedArguments) {
    struct Case {
        const char* call;
        const char* message;
        Tokens tokens;
    } cases[] = {
        // More bracketed parameters follow: a comma is assumed.
        {"f(1 2) ;", "! Missing ',' has been inserted.", {"cap num 2", "cap num 1"}},
        // The last one: its right bracket is assumed and the token read after the body.
        {"g(1 2) ;", "! Missing ')' has been inserted.", {"cap num 1", "num 2", ")"}},
        // A comma after the last argument.
        {"g(1, 2) ;",
         "! Too many arguments to g;\n  Missing ')' has been inserted.",
         {"cap num 1", "num 2", ")"}},
        // No left bracket at all: a zero stands in for the value.
        {"g ; x", "! Missing argument to g.", {"cap num 0"}},
    };
    define("macro f(value a, b) = b a end_macro ;");
    define("macro g(value a) = a end_macro ;");
    take_output();
    for (const Case& c : cases) {
        error_count = 0;
        feed(c.call);
        EXPECT_EQ(expanded_until_semi(), c.tokens) << c.call;
        std::string text = take_output();
        std::string message = c.message;
        size_t nl = message.find("\\n");
        if (nl != std::string::npos) message.replace(nl, 2, "\n");
        EXPECT_TRUE(contains(text, message)) << c.call << "\n" << text;
        EXPECT_EQ(error_count, 1) << c.call;
        expect_store_back_to_start_except_macros();
    }
    forget("f");
    forget("g");
    expect_store_back_to_start();
}

TEST_F(MacrosTest, UndelimitedExpressionArguments) {
    define("macro h value v = [ v ] end_macro ;");
    define("macro k value a in b = a b end_macro ;");
    define("macro p primary_arg a = a end_macro ;");
    take_output();
    struct Case {
        const char* call;
        Tokens tokens;
    } cases[] = {
        {"h 5 ;", {"[", "cap num 5", "]"}},
        // An equals or assignment sign in front of the value is skipped.
        {"h = 5 ;", {"[", "cap num 5", "]"}},
        {"h := 5 ;", {"[", "cap num 5", "]"}},
        {"k 1 in 2 ;", {"cap num 1", "cap num 2"}},
        {"p 7 ;", {"cap num 7"}},
    };
    for (const Case& c : cases) {
        feed(c.call);
        EXPECT_EQ(expanded_until_semi(), c.tokens) << c.call;
    }
    EXPECT_EQ(take_output(), "");
    feed("k 1 2 ;");
    EXPECT_EQ(expanded_until_semi(), (Tokens{"cap num 1", "cap num 2"}));
    std::string text = take_output();
    EXPECT_TRUE(contains(text, "! Missing 'in' has been inserted for k.")) << text;
    forget("h");
    forget("k");
    forget("p");
    expect_store_back_to_start();
}

TEST_F(MacrosTest, SuffixArguments) {
    define("macro s(suffixes a) = < a > end_macro ;");
    define("macro t suffixes a = < a > end_macro ;");
    take_output();
    feed("s(x y) ;");
    EXPECT_EQ(expanded_until_semi(), (Tokens{"<", "x", "y", ">"}));
    feed("t x y ;");
    EXPECT_EQ(expanded_until_semi(), (Tokens{"<", "x", "y", ">"}));
    // In brackets, the suffix ends at the matching right bracket.
    feed("t(x) z ;");
    EXPECT_EQ(expanded_until_semi(), (Tokens{"<", "x", ">", "z"}));
    EXPECT_EQ(take_output(), "");
    forget("s");
    forget("t");
    expect_store_back_to_start();
}

TEST_F(MacrosTest, TracingExpressionArguments) {
    define("macro f(value a, b) = a end_macro ;");
    take_output();
    iq_value[IQ_TRACE_MACROS] = 65536;
    feed("f(1, 2) ;");
    EXPECT_EQ(expanded_until_semi(), (Tokens{"cap num 1"}));
    EXPECT_EQ(take_output(), "\nf(expr 0)(expr 1)->(expr 0)\n(expr 0)<-1\n(expr 1)<-2\n");
    iq_value[IQ_TRACE_MACROS] = 0;
    forget("f");
    expect_store_back_to_start();
}

TEST_F(MacrosTest, OperatorMacroCall) {
    define("infix_primary a ++ b = b a end_macro ;");
    SymbolId op = symbol("++");
    acc_type = VT_KNOWN_NUMERIC;
    acc_value = 3 * 65536;
    NodeRef left = stash_value();
    acc_type = VT_KNOWN_NUMERIC;
    acc_value = 4 * 65536;
    feed(";");
    call_operator_macro(left, symbol_operand(op), op);
    EXPECT_EQ(acc_type, VT_VOID);
    EXPECT_EQ(expanded_until_semi(), (Tokens{"cap num 4", "cap num 3"}));
    forget("++");
    expect_store_back_to_start();
}

TEST_F(MacrosTest, StringInput) {
    uint16_t strings = string_count;
    // An empty string opens no level and reads nothing.
    feed("tokenize \"\" x ;");
    EXPECT_EQ(expanded_until_semi(), (Tokens{"x"}));
    feed("tokenize \"a 1\" ;");
    EXPECT_EQ(expanded_until_semi(), (Tokens{"a", "num 1"}));
    EXPECT_EQ(string_count, strings);
    EXPECT_EQ(take_output(), "");
    // Not a string: reported, dropped, and the token after it is still read.
    feed("tokenize 5 , x ;");
    EXPECT_EQ(expanded_until_semi(), (Tokens{",", "x"}));
    std::string text = take_output();
    EXPECT_TRUE(contains(text, "! Not a string.")) << text;
    expect_store_back_to_start();
}

TEST_F(MacrosTest, StringInputBeyondTheBuffer) {
    TempDir dir;
    EXPECT_EXIT(
        {
            terminal_to_stderr();
            feed("tokenize \"" + std::string(300, 'a') + "\" ;");
            next_expanded_token();
        },
        ::testing::ExitedWithCode(FATAL), "buffer size=500\\]");
}

}  // namespace
}  // namespace ql::test
