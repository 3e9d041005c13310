// The two-line display of the input context that accompanies every error.
#include "eval/values.h"
#include "frontend/tokenlists.h"
#include "pool_ids.h"
#include "tests/support/fixture.h"

namespace ql::test {
namespace {

class ContextTest : public Fixture {
   protected:
    // The bottom terminal level holds `text` with the cursor at `cursor_offset`.
    void terminal_line(const std::string& text, uint32_t cursor_offset) {
        buf_last = 1;
        for (char c : text) line_buf[buf_last++] = static_cast<uint8_t>(c);
        cur_level.begin = 1;
        cur_level.bound = static_cast<uint16_t>(buf_last);
        cur_level.cursor = static_cast<uint16_t>(1 + cursor_offset);
        line_buf[buf_last] = '%';
        buf_first = buf_last + 1;
    }

    std::string shown() {
        show_input_context();
        put_newline();
        return take_output();
    }
};

TEST_F(ContextTest, LineLevels) {
    std::string s60(60, 's'), s100(100, 'm');
    struct Case {
        const char* name;
        std::string text;
        uint32_t cursor;
        std::string expected;
    } cases[] = {
        {"cursor at the end", "first", 5, "<typed> first\n             \n"},
        {"cursor inside", "abc def", 4, "<typed> abc \n            def\n"},
        {"cursor at the start", "xyz", 0, "<typed> \n        xyz\n"},
        // 8 label characters and 60 before the break: the first line shows the marker and
        // the last 39 of them, 50 columns in all; the second line is indented by 50.
        {"long first part", s60, 60,
         "<typed> ..." + std::string(39, 's') + "\n" + std::string(50, ' ') + "\n"},
        // After the break only 79 - 8 - 3 characters fit, then the marker; the line is
        // full, so the terminal ends it by itself.
        {"long second part", s100, 0, "<typed> \n        " + std::string(68, 'm') + "...\n\n"},
        {"exactly fitting", std::string(42, 'e'), 42,
         "<typed> " + std::string(42, 'e') + "\n" + std::string(50, ' ') + "\n"},
    };
    for (const Case& c : cases) {
        init_input_stack();
        terminal_line(c.text, c.cursor);
        EXPECT_EQ(shown(), c.expected) << c.name;
        EXPECT_EQ(context_stop_level, 0) << c.name;
    }
}

TEST_F(ContextTest, FileLevelStopsTheWalk) {
    terminal_line("job", 3);
    push_line_level();
    cur_level.origin = str("story.ql");
    line_no = 7;
    buf_last = buf_first;
    for (char c : std::string("a b")) line_buf[buf_last++] = static_cast<uint8_t>(c);
    cur_level.bound = static_cast<uint16_t>(buf_last);
    cur_level.cursor = static_cast<uint16_t>(cur_level.begin + 2);
    EXPECT_EQ(shown(), "line 7 a \n         b\n");
    EXPECT_EQ(context_stop_level, 1);
}

TEST_F(ContextTest, TokenLevels) {
    terminal_line("job", 3);
    // A symbol put back: shown as to be read again, its token after the break.
    buf_last = buf_first;
    for (char c : std::string("xy")) line_buf[buf_last++] = static_cast<uint8_t>(c);
    tok_sym = lookup_symbol(buf_first, 2);
    tok_cmd = 41;
    put_back_token();
    std::string text = shown();
    EXPECT_EQ(text, "<read again> \n             xy\n<typed> job\n           \n");
    // Once read, the backed-up level is no longer shown when another is above it.
    cur_level.cursor = NULL_REF;
    line_buf[buf_first] = '(';
    tok_sym = lookup_symbol(buf_first, 1);
    NodeRef p = make_token_node();
    push_token_list(p, LK_INSERTED);
    text = shown();
    EXPECT_EQ(text, "<inserted> \n           (\n<typed> job\n           \n");
}

TEST_F(ContextTest, TokenListSpacing) {
    // Letters after letters get a period, other like classes a blank, and the comma,
    // semicolon and parentheses no separation.
    auto sym = [&](const std::string& name) {
        buf_last = buf_first;
        for (char c : name) line_buf[buf_last++] = static_cast<uint8_t>(c);
        return lookup_symbol(buf_first, static_cast<uint32_t>(name.size()));
    };
    SymbolId a = sym("ab"), b = sym("cd"), plus = sym("+"), semi = sym(";"), lp = sym("(");
    NodeRef head = NULL_REF, tail = NULL_REF;
    auto append = [&](NodeRef p) {
        if (tail == NULL_REF)
            head = p;
        else
            set_node_link(tail, p);
        tail = p;
    };
    for (SymbolId s : {a, b, plus, plus, semi, semi, lp, lp}) {
        NodeRef p = take_word();
        set_token_info(p, s);
        append(p);
    }
    append(make_number_token(3 * 65536));
    append(make_number_token(65536 / 2));
    append(make_number_token(-65536));
    put_token_list(head, NULL_REF, 1000, 0);
    EXPECT_EQ(take_output(), "ab.cd+ +;;((3 0.5 [-1]");
    put_token_list(head, NULL_REF, 3, 0);
    EXPECT_EQ(take_output(), "ab.cd ...");
    free_token_list(head);
}

}  // namespace
}  // namespace ql::test
