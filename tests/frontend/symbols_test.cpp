// The symbol table and the primitive table: hashing, collisions, the installed
// primitives, the fixed symbols, and the names that put_command prints.
#include <set>
#include <string>

#include "core/alloc.h"
#include "eval/opcodes.h"
#include "eval/typenames.h"
#include "eval/values.h"
#include "frontend/commands.h"
#include "frontend/primitives.h"
#include "frontend/scanner.h"
#include "frontend/symbols.h"
#include "pool_ids.h"
#include "tests/support/fixture.h"
#include "tests/support/source_input.h"
#include "tests/support/tempdir.h"

namespace ql::test {
namespace {

// Fixture for the symbol-table tests: every test starts from an empty table, and the helpers turn
// printed output into strings. `take_output` returns what was printed since it was last called, so
// `text_of` and `command_name` capture only their own call's text.
class SymbolsTest : public Fixture {
   protected:
    void SetUp() override {
        Fixture::SetUp();
        // Clearing after the base setup gives each test a table with no names, no chains and only
        // plain meanings. FreshTableHoldsPlainNamesOnly checks this state, and the slot numbers
        // asserted below depend on it.
        clear_symbol_table();
    }

    // Looks `name` up from a place in the middle of the line buffer.
    SymbolId lookup(const std::string& name) { return symbol_at(7, name); }

    // Spells a pool string through the normal printer, so a word can be compared as text or fed
    // back into `lookup`.
    std::string text_of(StringId s) {
        put_string(s);
        return take_output();
    }

    // Captures what `put_command` prints for a command and modifier pair, without spaces or quotes
    // added around it.
    std::string command_name(uint16_t cmd, int32_t mod) {
        put_command(cmd, mod);
        return take_output();
    }
};

// Adds the fixed symbols and the whole primitive set on top of the cleared table. Every test in
// this group sees the table as it stands once installation is done. The test below checks that
// installing creates no pool strings (`string_count` equals `initial_string_count`).
class PrimitivesTest : public SymbolsTest {
   protected:
    void SetUp() override {
        SymbolsTest::SetUp();
        init_special_symbols();
        install_primitives();
    }
};

// Walks every slot from 1 to SYM_LAST: no name, no chain, a plain variable with operand 0. The
// spill cursor starts at SYM_PLACEHOLDER and moves down from there, so the first collision lands
// just below it (2356 in the collision test).
TEST_F(SymbolsTest, FreshTableHoldsPlainNamesOnly) {
    for (SymbolId s = 1; s <= SYM_LAST; ++s) {
        ASSERT_EQ(symbol_name[s].name, 0) << s;
        ASSERT_EQ(symbol_name[s].chain, 0) << s;
        ASSERT_EQ(symbol_command(s), CMD_VARIABLE) << s;
        ASSERT_EQ(symbol_operand(s), 0) << s;
    }
    EXPECT_EQ(spill_cursor, SYM_PLACEHOLDER);
    EXPECT_EQ(names_created, 0);
}

// A one-character name never reaches the hash. Its symbol is its character code plus one: '(' (40)
// gives 41, '\0' gives 1, '\xff' gives 256. Its name field holds the character code itself rather
// than a new pool string. So neither `string_count` nor `names_created` moves.
TEST_F(SymbolsTest, OneCharacterSymbolsSkipTheHash) {
    uint16_t strings = string_count;
    EXPECT_EQ(lookup("("), 41);
    EXPECT_EQ(symbol_name[41].name, '(');
    EXPECT_EQ(lookup(std::string(1, '\0')), 1);
    EXPECT_EQ(lookup("\xff"), 256);
    EXPECT_EQ(string_count, strings);
    EXPECT_EQ(names_created, 0);
}

// Each step doubles the hash and adds the next character code, taking away 1777 when the value
// grows past it. The slot is the hash plus 257, the first hashed slot. For example, "ab" gives
// 2*97+98 = 292 and slot 549, and "quill" ends at 1711 and slot 1968.
TEST_F(SymbolsTest, NamesLandInTheirHashSlot) {
    struct Case {
        const char* name;
        SymbolId slot;
    } cases[] = {
        {"ab", 549},      // 2*97+98 = 292
        {"xy", 618},      // 2*120+121 = 361
        {"quill", 1968},  // 113, 343, 791, 1690, 3488-1777 = 1711
        {"abcdefgh", 361}, {"zzzzzzzzzzzz", 510},
    };
    // Each first lookup of a longer name adds exactly one pool string. The string holds the
    // spelling, is marked permanent so it is never freed, and the new symbol starts as a plain
    // variable.
    for (const Case& c : cases) {
        uint16_t strings = string_count;
        SymbolId s = lookup(c.name);
        EXPECT_EQ(s, c.slot) << c.name;
        EXPECT_EQ(string_count, strings + 1) << c.name;
        EXPECT_EQ(text_of(symbol_name[s].name), c.name);
        EXPECT_EQ(string_refs[symbol_name[s].name], PERMANENT_REF);
        EXPECT_EQ(symbol_command(s), CMD_VARIABLE);
    }
    EXPECT_EQ(names_created, 5);
    // A second lookup finds the name and makes nothing new.
    uint16_t strings = string_count;
    // The repeat lookup follows the hash to the stored name and compares spellings; no string or
    // name is created.
    EXPECT_EQ(lookup("quill"), 1968);
    EXPECT_EQ(string_count, strings);
    EXPECT_EQ(names_created, 5);
}

// "ac", "ba" and "c_" all hash to 293. "ac" takes the home slot 550. Each later name with the same
// hash gets a spill slot below the cursor and is linked from the end of the chain that starts at
// the home slot.
TEST_F(SymbolsTest, CollisionsGoToTheTopOfTheHashedRegion) {
    // "ac", "ba" and "c_" all hash to 293, slot 550.
    EXPECT_EQ(lookup("ac"), 550);
    // "ba" finds 550 taken by a different spelling. The cursor steps down from SYM_PLACEHOLDER to
    // 2356, the first free slot, and "ba" is stored there.
    EXPECT_EQ(lookup("ba"), 2356);
    // The home slot's chain field now points at the spill slot, which is how later lookups of "ba"
    // reach it.
    EXPECT_EQ(symbol_name[550].chain, 2356);
    EXPECT_EQ(spill_cursor, 2356);
    // A taken slot on the way down is passed over.
    symbol_name[2355].name = S_EMPTY;  // as if a name had hashed there
    // The cursor steps past 2355, which already has a name, and stops at 2354. Any slot with a
    // nonzero name counts as taken, whatever put it there.
    EXPECT_EQ(lookup("c_"), 2354);
    // The new entry hangs off the last link of the chain (2356), not off the home slot, so the
    // chain runs 550 → 2356 → 2354.
    EXPECT_EQ(symbol_name[2356].chain, 2354);
    EXPECT_EQ(spill_cursor, 2354);
    // All stay findable, in any order.
    EXPECT_EQ(lookup("c_"), 2354);
    EXPECT_EQ(lookup("ac"), 550);
    EXPECT_EQ(lookup("ba"), 2356);
    EXPECT_EQ(names_created, 3);
}

using SymbolsDeathTest = SymbolsTest;

// With the cursor at the first hashed slot, no free spill slot is left, so a colliding name cannot
// be placed. The run then ends with the FATAL exit code and a capacity message quoting a hash size
// of 2100. EXPECT_EXIT runs the block in a child process. The report goes to stderr there, so the
// regex (with its brackets escaped) can match it.
TEST_F(SymbolsDeathTest, CollisionWithSpillCursorAtTheBottomIsFatal) {
    TempDir dir;  // the fatal report opens a transcript
    EXPECT_EXIT(
        {
            terminal_to_stderr();
            interaction_mode = SCROLLING;
            lookup("ac");
            spill_cursor = HASHED_FIRST;  // slot 257 itself is still empty
            lookup("ba");
        },
        ::testing::ExitedWithCode(FATAL), "Capacity exceeded \\[hash size=2100\\]");
}

// The cursor is touched only when a home slot is already held by another spelling. A name whose
// home slot is free, or that finds its own entry, goes in even when no spill slot is left.
TEST_F(SymbolsTest, NameWithoutCollisionNeedsNoSpillSlot) {
    spill_cursor = HASHED_FIRST;
    EXPECT_EQ(lookup("ac"), 550);
    EXPECT_EQ(lookup("ab"), 549);
    EXPECT_EQ(spill_cursor, HASHED_FIRST);
}

// Installing primitives leaves the single character '(' without a primitive meaning; it is still a
// plain variable at its direct slot.
TEST_F(PrimitivesTest, OpenParenthesisIsStillSymbol41) {
    EXPECT_EQ(lookup("("), 41);
    EXPECT_EQ(symbol_command(41), CMD_VARIABLE);
}

// Counts every symbol below SYM_PLACEHOLDER whose meaning is no longer a plain variable. Names
// below 256 are single characters with no pool string, so only longer names have their spelling
// checked.
TEST_F(PrimitivesTest, AllPrimitivesWithDistinctSpellingsAndNoExtraStrings) {
    int primitives = 0;
    for (SymbolId s = 1; s < SYM_PLACEHOLDER; ++s) {
        if (symbol_command(s) == CMD_VARIABLE) continue;
        ++primitives;
        StringId name = symbol_name[s].name;
        ASSERT_LT(name, string_count) << s;
        // A single character's name is its own code, not a pool index, so there is no string to
        // spell.
        if (name < 256) continue;
        // Words are spelled with lower-case letters and underscores, signs with relation
        // characters only (so each scans as one token); all are the pool's own strings
        // (loaded before the first name was entered).
        EXPECT_LT(name, initial_string_count) << s;
        std::string word = text_of(name);
        EXPECT_GE(word.size(), 2u);
        // A spelling counts as a word when it uses only lower-case letters and underscores, and as
        // a sign when it uses only ':', '<', '>', '=' and '|'.
        bool is_word = word.find_first_not_of("abcdefghijklmnopqrstuvwxyz_") == std::string::npos;
        bool is_sign = word.find_first_not_of(":<>=|") == std::string::npos;
        EXPECT_TRUE(is_word || is_sign) << word;
    }
    // Each spelling has a symbol of its own, so distinct symbols mean distinct spellings.
    EXPECT_EQ(primitives, 226);
    // No string was added by installation: every primitive spelling was already in the pool.
    EXPECT_EQ(string_count, initial_string_count);
    // 17 of the primitives are single characters; the others were entered by name.
    EXPECT_EQ(names_created, 226 - 17);
}

TEST_F(PrimitivesTest, RelookingUpAPrimitiveFindsItAndMakesNoString) {
    // Samples include pool words whose text the test never spells out. It reads each word from the
    // pool and looks it up again; each must find the installed primitive and leave the string and
    // name counters unchanged.
    for (StringId w : {S_WORD_JOIN, S_IQ_NAME_TRACE_TITLES, S_TYPE_PAIR,
                       S_WORD_LIG_KEEP_BOTH_SKIP_TWO, S_WORD_END_OF_FILE_INPUT}) {
        std::string word = text_of(w);
        uint16_t strings = string_count;
        int32_t created = names_created;
        SymbolId s = lookup(word);
        EXPECT_EQ(symbol_name[s].name, w) << word;
        EXPECT_NE(symbol_command(s), CMD_VARIABLE) << word;
        EXPECT_EQ(string_count, strings) << word;
        EXPECT_EQ(names_created, created) << word;
    }
}

// Each row pairs a spelling with the command and operand its symbol must carry after installation.
// Some operands repeat across commands: CMD_LOOP_OPEN and CMD_PARAM_KIND both use 2370 and 2520.
TEST_F(PrimitivesTest, SampleRows) {
    struct Row {
        const char* spelling;
        uint16_t command;
        uint16_t modifier;
    } rows[] = {
        {"watch_titles", CMD_INTERNAL, 1},
        {"watch_on_terminal", CMD_INTERNAL, 13},
        {"clock_minutes", CMD_INTERNAL, 17},
        {"glyph_width", CMD_INTERNAL, 20},
        {"grid_fit", CMD_INTERNAL, 36},
        {"boundary_code", CMD_INTERNAL, 41},
        {"join", CMD_JOIN_CURVE, 0},
        {"[", CMD_OPEN_BRACKET, 0},
        {"]", CMD_CLOSE_BRACKET, 0},
        {"}", CMD_CLOSE_BRACE, 0},
        {"{", CMD_OPEN_BRACE, 0},
        {":", CMD_COLON_SIGN, 0},
        {"::", CMD_LOCAL_LABEL, 0},
        {"boundary", CMD_BOUNDARY_LABEL, 0},
        {":=", CMD_ASSIGN, 0},
        {",", CMD_COMMA_SIGN, 0},
        {";", CMD_SEMI, 0},
        {"\\", CMD_NO_OP, 0},
        {"paint", CMD_PICTURE_ADD, 0},
        {"anchor", CMD_WINDOW_CLAUSE_C, 0},
        {"minimum", CMD_TENSION_FLOOR, 0},
        {"block", CMD_GROUP_OPEN, 0},
        {"end_block", CMD_GROUP_CLOSE, 0},
        {"in", CMD_OF_WORD, 0},
        {"for_now", CMD_SAVE_INTERNAL, 0},
        {"till", CMD_LIMIT_WORD, 0},
        {"macro", CMD_DEFINE, 1},
        {"var_macro", CMD_DEFINE, 2},
        {"infix_primary", CMD_DEFINE, 53},
        {"infix_secondary", CMD_DEFINE, 44},
        {"infix_tertiary", CMD_DEFINE, 49},
        {"end_macro", CMD_DEFINE, 0},
        {"loop", CMD_LOOP_OPEN, 2370},
        {"loop_suffixes", CMD_LOOP_OPEN, 2520},
        {"repeat", CMD_LOOP_OPEN, 1},
        {"end_loop", CMD_LOOP_OPEN, 0},
        {"literal", CMD_MACRO_MARK, 0},
        {"name_prefix", CMD_MACRO_MARK, 1},
        {"@", CMD_MACRO_MARK, 2},
        {"name_suffix", CMD_MACRO_MARK, 3},
        {"value", CMD_PARAM_KIND, 2370},
        {"suffixes", CMD_PARAM_KIND, 2520},
        {"tokens", CMD_PARAM_KIND, 2670},
        {"primary_arg", CMD_PARAM_KIND, 1},
        {"tertiary_arg", CMD_PARAM_KIND, 3},
        {"include", CMD_FILE_INPUT, 0},
        {"when", CMD_COND_OPEN, 1},
        {"end_when", CMD_COND_NEXT, 2},
        {"otherwise", CMD_COND_NEXT, 3},
        {"else_when", CMD_COND_NEXT, 4},
        {"yes", CMD_OP_NULLARY, 30},
        {"random_normal", CMD_OP_NULLARY, 37},
        {"is_odd", CMD_OP_UNARY, 38},
        {"x_of", CMD_OP_UNARY, 53},
        {"heading", CMD_OP_UNARY, 67},
        {"closed", CMD_CYCLE_MARK, 68},
        {"+", CMD_PLUS_MINUS, 69},
        {"-", CMD_PLUS_MINUS, 70},
        {"*", CMD_OP_SECONDARY, 71},
        {"/", CMD_DIVIDE_SIGN, 72},
        {"pyth_plus", CMD_OP_TERTIARY, 73},
        {"pyth_minus", CMD_OP_TERTIARY, 74},
        {"or_else", CMD_OP_TERTIARY, 75},
        {"and_also", CMD_CONJUNCTION, 76},
        {"<", CMD_RELATION, 77},
        {"<=", CMD_RELATION, 78},
        {">", CMD_RELATION, 79},
        {">=", CMD_RELATION, 80},
        {"=", CMD_EQUAL_SIGN, 81},
        {"<>", CMD_RELATION, 82},
        {"&", CMD_CONCAT, 83},
        {"rotate_by", CMD_OP_SECONDARY, 84},
        {"zscale_by", CMD_OP_SECONDARY, 91},
        {"cross_times", CMD_OP_TERTIARY, 92},
        {"slice", CMD_OP_OF, 94},
        {"nib_offset", CMD_OP_OF, 100},
        {"number", CMD_TYPE, 15},
        {"chars", CMD_TYPE, 4},
        {"flag", CMD_TYPE, 2},
        {"curve", CMD_TYPE, 9},
        {"nib", CMD_TYPE, 6},
        {"image", CMD_TYPE, 11},
        {"mapping", CMD_TYPE, 13},
        {"vector", CMD_TYPE, 14},
        {"finish", CMD_STOP_RUN, 0},
        {"make_base", CMD_STOP_RUN, 1},
        {"run_silent", CMD_SET_INTERACTION, 0},
        {"run_interactive", CMD_SET_INTERACTION, 3},
        {"unguard", CMD_PROTECT, 0},
        {"guard", CMD_PROTECT, 1},
        {"peek_token", CMD_SHOW, 0},
        {"peek_deps", CMD_SHOW, 4},
        {"filled", CMD_ADD_MODE, 1},
        {"stroked", CMD_ADD_MODE, 0},
        {"merged", CMD_ADD_MODE, 2},
        {"using", CMD_WITH_CLAUSE, 6},
        {"weighted", CMD_WITH_CLAUSE, 16},
        {"wipe", CMD_CULL_MODE, 0},
        {"retain", CMD_CULL_MODE, 1},
        {"say", CMD_MESSAGE, 0},
        {"error", CMD_MESSAGE, 1},
        {"error_help", CMD_MESSAGE, 2},
        {"next_larger", CMD_METRIC, 0},
        {"font_param", CMD_METRIC, 4},
        {"lig", CMD_LIGKERN_OP, 0},
        {"lig_keep_right_over", CMD_LIGKERN_OP, 5},
        {"lig_keep_left", CMD_LIGKERN_OP, 2},
        {"lig_keep_both_over_two", CMD_LIGKERN_OP, 11},
        {"kern_by", CMD_LIGKERN_OP, 128},
        {"remark", CMD_SPECIAL_OUT, 4},
        {"remark_number", CMD_SPECIAL_OUT, 16},
    };
    // Looks each spelling up by name. A spelling that was not installed would come back as a plain
    // variable and fail the command check.
    for (const Row& r : rows) {
        SymbolId s = lookup(r.spelling);
        EXPECT_EQ(symbol_command(s), r.command) << r.spelling;
        EXPECT_EQ(symbol_operand(s), r.modifier) << r.spelling;
    }
    // The end-of-file input word is taken from the pool rather than written out, then checked as
    // CMD_FILE_INPUT with operand 1, next to "include" with operand 0.
    SymbolId s = lookup(text_of(S_WORD_END_OF_FILE_INPUT));
    EXPECT_EQ(symbol_command(s), CMD_FILE_INPUT);
    EXPECT_EQ(symbol_operand(s), 1);
}

// There are 41 internal quantities. Their names are consecutive pool strings starting at
// S_IQ_NAME_TRACE_TITLES. Each is installed as CMD_INTERNAL with its own index as operand, so
// "watch_titles" is 1 and "boundary_code" is 41.
TEST_F(PrimitivesTest, InternalQuantitiesAreNamedByTheirPrimitives) {
    EXPECT_EQ(iq_count, 41);
    EXPECT_EQ(text_of(iq_name[IQ_TRACE_TITLES]), "watch_titles");
    EXPECT_EQ(text_of(iq_name[IQ_TIME]), "clock_minutes");
    EXPECT_EQ(text_of(iq_name[IQ_BOUNDARY_CHAR]), "boundary_code");
    for (int k = 1; k <= 41; ++k) {
        EXPECT_EQ(iq_name[k], S_IQ_NAME_TRACE_TITLES + k - 1);
        // The symbol found by spelling must point back to that same pool string, not to an equal
        // copy.
        SymbolId s = lookup(text_of(iq_name[k]));
        EXPECT_EQ(symbol_name[s].name, iq_name[k]);
        EXPECT_EQ(symbol_command(s), CMD_INTERNAL);
        EXPECT_EQ(symbol_operand(s), k);
    }
}

// Each type word is installed under the pool string that `type_name` returns for it, with CMD_TYPE
// and the type code as its operand.
TEST_F(PrimitivesTest, TypeWordsAreSpelledByTheTypeNames) {
    for (uint8_t t : {VT_NUMERIC_NEW, VT_STRING, VT_BOOLEAN, VT_PATH, VT_PEN, VT_PICTURE,
                      VT_TRANSFORM, VT_PAIR}) {
        SymbolId s = lookup(text_of(type_name(t)));
        EXPECT_EQ(symbol_name[s].name, type_name(t));
        EXPECT_EQ(symbol_command(s), CMD_TYPE);
        EXPECT_EQ(symbol_operand(s), t);
    }
}

// Fixed symbols sit outside the hashed lookup path. The checks cover the spelling each one prints
// under, its command and its operand. SYM_LOOP_REPEAT carries GUARDED_OFFSET on top of its
// command; the copies of ';', ')', 'end_block' and the rest carry plain meanings.
TEST_F(PrimitivesTest, FixedSymbols) {
    struct Fixed {
        SymbolId sym;
        const char* name;
        uint16_t command;
        uint16_t operand;
    } fixed[] = {
        {SYM_LOOP_REPEAT, "NEXT_ROUND", CMD_LOOP_REPEAT + GUARDED_OFFSET, 0},
        {SYM_RIGHT_DELIM_COPY, ")", CMD_CLOSE_DELIM, 0},
        {SYM_LBRACKET_COPY, "[", CMD_OPEN_BRACKET, 0},
        {SYM_SLASH_COPY, "/", CMD_DIVIDE_SIGN, OP_DIV},
        {SYM_COLON_COPY, ":", CMD_COLON_SIGN, 0},
        {SYM_SEMI_COPY, ";", CMD_SEMI, 0},
        {SYM_LOOP_END_COPY, "end_loop", CMD_LOOP_OPEN, 0},
        {SYM_DEF_END_COPY, "end_macro", CMD_DEFINE, 0},
        {SYM_COND_END_COPY, "end_when", CMD_COND_NEXT, COND_END},
        {SYM_GROUP_END_COPY, "end_block", CMD_GROUP_CLOSE, 0},
        {SYM_BAD_MACRO_NAME, "UNUSABLE_NAME", CMD_VARIABLE, 21},
        {SYM_PLACEHOLDER, "PLACEHOLDER", CMD_VARIABLE, 0},
    };
    for (const Fixed& f : fixed) {
        EXPECT_EQ(text_of(symbol_name[f.sym].name), f.name) << f.sym;
        EXPECT_EQ(symbol_command(f.sym), f.command) << f.sym;
        EXPECT_EQ(symbol_operand(f.sym), f.operand) << f.sym;
    }
    // Copies of words share the word's pool string.
    EXPECT_EQ(symbol_name[SYM_GROUP_END_COPY].name, symbol_name[lookup("end_block")].name);
    // The group open and close symbols are the ones found by spelling, not fixed copies.
    EXPECT_EQ(group_open_sym, lookup("block"));
    EXPECT_EQ(group_close_sym, lookup("end_block"));
    // Colliding primitives filled the top of the hashed region without gaps.
    EXPECT_LT(spill_cursor, SYM_PLACEHOLDER);
    // The run from the spill cursor up to SYM_PLACEHOLDER must be fully filled. Together with the
    // earlier assertion, this shows primitives with colliding spellings were placed downward, one
    // slot after another.
    for (SymbolId s = spill_cursor; s < SYM_PLACEHOLDER; ++s)
        EXPECT_NE(symbol_name[s].name, 0) << s;
    // The slot at INTERNAL_REF_BASE must still have no name after installation.
    EXPECT_EQ(symbol_name[INTERNAL_REF_BASE].name, 0);
}

// A fixed copy has its own meaning entry. Changing what ';' means by name leaves SYM_SEMI_COPY as
// CMD_SEMI, so code that inserts the copy still gets a real semicolon.
TEST_F(PrimitivesTest, CopiesKeepTheirMeaningWhenTheSpellingIsRedefined) {
    SymbolId semi = lookup(";");
    // Turns the looked-up ';' into a plain variable, as a redefinition in user code would.
    symbol_meaning[semi] = Meaning{0, CMD_VARIABLE};
    EXPECT_EQ(symbol_command(SYM_SEMI_COPY), CMD_SEMI);
    EXPECT_EQ(lookup(";"), semi);  // the copy is never found by name
}

// `define_primitive` takes a pool index. Below 256 it is a single character, whose symbol is the
// code plus one ('!' becomes 34). Otherwise it is an existing pool string, entered without making
// a new one. Either way the symbol is left in `tok_sym` for the caller.
TEST_F(PrimitivesTest, DefinePrimitiveLeavesTheSymbolInTheCurrentToken) {
    define_primitive('!', CMD_NO_OP, 0);
    EXPECT_EQ(tok_sym, '!' + 1);
    uint16_t strings = string_count;
    define_primitive(S_CMD_NAME_VARIABLE, CMD_ALIAS, 0);  // any unused pool string
    EXPECT_EQ(string_count, strings);
    EXPECT_EQ(symbol_name[tok_sym].name, S_CMD_NAME_VARIABLE);
    EXPECT_EQ(symbol_command(tok_sym), CMD_ALIAS);
}

// Maps command and modifier pairs to printed names. When a modifier matches no primitive of its
// command, each command falls back to one fixed word. Fallbacks differ by command: 2371 prints
// "tokens" for CMD_PARAM_KIND but "loop_suffixes" for CMD_LOOP_OPEN. Meanings with no primitive
// print a description or "[unknown command]".
TEST_F(PrimitivesTest, PutCommand) {
    const std::string eof_word = text_of(S_WORD_END_OF_FILE_INPUT);
    // Looking up '(' and ')' fills in their one-character names, which are empty after the table
    // is cleared. The delimiter cases below print the partner symbol's name.
    lookup("(");
    lookup(")");
    struct Case {
        uint16_t cmd;
        int32_t mod;
        std::string expected;
    } cases[] = {
        // commands with one primitive, whatever the modifier
        {CMD_LOOP_EXIT_IF, 0, "break_if"},
        {CMD_NO_OP, 0, "\\"},
        {CMD_STRING_INPUT, 0, "tokenize"},
        {CMD_DEFER_ONE, 0, "defer"},
        {CMD_SHOW_IN_WINDOW, 0, "view"},
        {CMD_SAVE_SYMBOLS, 0, "local"},
        {CMD_SAVE_INTERNAL, 0, "for_now"},
        {CMD_ALIAS, 0, "alias"},
        {CMD_DECLARE_INTERNAL, 0, "internal"},
        {CMD_EMIT_CHAR, 0, "emit"},
        {CMD_PICTURE_ADD, 0, "paint"},
        {CMD_PICTURE_CULL, 0, "prune"},
        {CMD_SEED_RANDOM, 0, "seed"},
        {CMD_EACH_JOB, 0, "job_hook"},
        {CMD_DECLARE_DELIMS, 0, "brackets"},
        {CMD_WINDOW_OPEN, 0, "window"},
        {CMD_GROUP_OPEN, 0, "block"},
        {CMD_SUFFIX_TO_STRING, 0, "spell"},
        {CMD_OPEN_BRACE, 0, "{"},
        {CMD_JOIN_CURVE, 0, "join"},
        {CMD_CONTROL_POINTS, 0, "handles"},
        {CMD_TENSION_SPEC, 0, "taut"},
        {CMD_TENSION_FLOOR, 0, "minimum"},
        {CMD_CURL_SPEC, 0, "bend"},
        {CMD_OPEN_BRACKET, 0, "["},
        {CMD_CLOSE_BRACKET, 0, "]"},
        {CMD_CLOSE_BRACE, 0, "}"},
        {CMD_OF_WORD, 0, "in"},
        {CMD_WINDOW_CLAUSE_A, 0, "top_left"},
        {CMD_WINDOW_CLAUSE_B, 0, "bottom_right"},
        {CMD_WINDOW_CLAUSE_C, 0, "anchor"},
        {CMD_WINDOW_NUMBER_WORD, 0, "onto"},
        {CMD_STEP_WORD, 0, "by"},
        {CMD_LIMIT_WORD, 0, "till"},
        {CMD_ASSIGN, 0, ":="},
        {CMD_LIGKERN_SKIP, 0, "skip"},
        {CMD_BOUNDARY_LABEL, 0, "boundary"},
        {CMD_LOCAL_LABEL, 0, "::"},
        {CMD_COLON_SIGN, 0, ":"},
        {CMD_COMMA_SIGN, 0, ","},
        {CMD_SEMI, 0, ";"},
        {CMD_GROUP_CLOSE, 0, "end_block"},
        {CMD_GROUP_CLOSE, 7, "end_block"},
        // conditionals (both commands)
        {CMD_COND_OPEN, 1, "when"},
        {CMD_COND_NEXT, 1, "when"},
        {CMD_COND_NEXT, 2, "end_when"},
        {CMD_COND_OPEN, 2, "end_when"},
        {CMD_COND_NEXT, 3, "otherwise"},
        {CMD_COND_NEXT, 4, "else_when"},
        {CMD_COND_NEXT, 0, "else_when"},
        {CMD_COND_NEXT, 9, "else_when"},
        // file input
        {CMD_FILE_INPUT, 0, "include"},
        {CMD_FILE_INPUT, 1, eof_word},
        {CMD_FILE_INPUT, 5, eof_word},
        // loops
        {CMD_LOOP_OPEN, 2370, "loop"},
        {CMD_LOOP_OPEN, 2520, "loop_suffixes"},
        {CMD_LOOP_OPEN, 2371, "loop_suffixes"},
        {CMD_LOOP_OPEN, 2, "loop_suffixes"},
        {CMD_LOOP_OPEN, 1, "repeat"},
        {CMD_LOOP_OPEN, 0, "end_loop"},
        // parameter kinds
        {CMD_PARAM_KIND, 2370, "value"},
        {CMD_PARAM_KIND, 2520, "suffixes"},
        {CMD_PARAM_KIND, 2670, "tokens"},
        {CMD_PARAM_KIND, 2371, "tokens"},
        {CMD_PARAM_KIND, 2600, "tokens"},
        {CMD_PARAM_KIND, 0, "primary_arg"},
        {CMD_PARAM_KIND, 1, "primary_arg"},
        {CMD_PARAM_KIND, 2, "secondary_arg"},
        {CMD_PARAM_KIND, 3, "tertiary_arg"},
        {CMD_PARAM_KIND, 2369, "tertiary_arg"},
        // definitions
        {CMD_DEFINE, 0, "end_macro"},
        {CMD_DEFINE, 1, "macro"},
        {CMD_DEFINE, 2, "var_macro"},
        {CMD_DEFINE, 53, "infix_primary"},
        {CMD_DEFINE, 44, "infix_secondary"},
        {CMD_DEFINE, 49, "infix_tertiary"},
        {CMD_DEFINE, 3, "infix_tertiary"},
        // end of the run
        {CMD_STOP_RUN, 0, "finish"},
        {CMD_STOP_RUN, 1, "make_base"},
        {CMD_STOP_RUN, 2, "make_base"},
        // interaction
        {CMD_SET_INTERACTION, 0, "run_silent"},
        {CMD_SET_INTERACTION, 1, "run_nonstop"},
        {CMD_SET_INTERACTION, 2, "run_scrolling"},
        {CMD_SET_INTERACTION, 3, "run_interactive"},
        {CMD_SET_INTERACTION, 8, "run_interactive"},
        // guarding
        {CMD_PROTECT, 0, "unguard"},
        {CMD_PROTECT, 1, "guard"},
        {CMD_PROTECT, 2, "guard"},
        // show
        {CMD_SHOW, 0, "peek_token"},
        {CMD_SHOW, 1, "peek_stats"},
        {CMD_SHOW, 2, "peek"},
        {CMD_SHOW, 3, "peek_var"},
        {CMD_SHOW, 4, "peek_deps"},
        {CMD_SHOW, 9, "peek_deps"},
        // add-to modes and clauses, cull modes
        {CMD_ADD_MODE, 1, "filled"},
        {CMD_ADD_MODE, 0, "stroked"},
        {CMD_ADD_MODE, 2, "merged"},
        {CMD_ADD_MODE, 5, "merged"},
        {CMD_WITH_CLAUSE, 6, "using"},
        {CMD_WITH_CLAUSE, 16, "weighted"},
        {CMD_WITH_CLAUSE, 0, "weighted"},
        {CMD_CULL_MODE, 0, "wipe"},
        {CMD_CULL_MODE, 1, "retain"},
        {CMD_CULL_MODE, 4, "retain"},
        // messages
        {CMD_MESSAGE, 0, "say"},
        {CMD_MESSAGE, -1, "say"},
        {CMD_MESSAGE, 1, "error"},
        {CMD_MESSAGE, 2, "error_help"},
        {CMD_MESSAGE, 6, "error_help"},
        // metric data
        {CMD_METRIC, 0, "next_larger"},
        {CMD_METRIC, 1, "ligkern"},
        {CMD_METRIC, 2, "built_up"},
        {CMD_METRIC, 3, "header_data"},
        {CMD_METRIC, 4, "font_param"},
        {CMD_METRIC, 9, "font_param"},
        {CMD_LIGKERN_OP, 0, "lig"},
        {CMD_LIGKERN_OP, 1, "lig_keep_right"},
        {CMD_LIGKERN_OP, 2, "lig_keep_left"},
        {CMD_LIGKERN_OP, 3, "lig_keep_both"},
        {CMD_LIGKERN_OP, 5, "lig_keep_right_over"},
        {CMD_LIGKERN_OP, 6, "lig_keep_left_over"},
        {CMD_LIGKERN_OP, 7, "lig_keep_both_over"},
        {CMD_LIGKERN_OP, 11, "lig_keep_both_over_two"},
        {CMD_LIGKERN_OP, 128, "kern_by"},
        {CMD_LIGKERN_OP, 4, "kern_by"},
        {CMD_SPECIAL_OUT, 16, "remark_number"},
        {CMD_SPECIAL_OUT, 4, "remark"},
        {CMD_SPECIAL_OUT, 0, "remark"},
        // macro marks
        {CMD_MACRO_MARK, 0, "literal"},
        {CMD_MACRO_MARK, 1, "name_prefix"},
        {CMD_MACRO_MARK, 2, "@"},
        {CMD_MACRO_MARK, 3, "name_suffix"},
        {CMD_MACRO_MARK, 9, "literal"},
        // operations by their names
        {CMD_OP_NULLARY, OP_TRUE, "yes"},
        {CMD_OP_UNARY, OP_ANGLE, "heading"},
        {CMD_OP_UNARY, VT_STRING, "chars"},
        {CMD_CYCLE_MARK, OP_IS_CYCLE, "closed"},
        {CMD_OP_OF, OP_PEN_OFFSET, "nib_offset"},
        {CMD_PLUS_MINUS, OP_SUB, "-"},
        {CMD_OP_TERTIARY, OP_PYTH_SUB, "pyth_minus"},
        {CMD_CONCAT, OP_CONCAT, "&"},
        {CMD_RELATION, OP_NE, "<>"},
        {CMD_EQUAL_SIGN, OP_EQ, "="},
        {CMD_CONJUNCTION, OP_AND, "and_also"},
        {CMD_DIVIDE_SIGN, OP_DIV, "/"},
        {CMD_OP_SECONDARY, OP_SCALE_Z, "zscale_by"},
        {CMD_OP_SECONDARY, 93, "join"},
        // types and internal quantities
        {CMD_TYPE, VT_NUMERIC_NEW, "number"},
        {CMD_TYPE, VT_TRANSFORM, "mapping"},
        {CMD_TYPE, VT_INDEP_VAR, "independent number"},
        {CMD_INTERNAL, 1, "watch_titles"},
        {CMD_INTERNAL, 41, "boundary_code"},
        // meanings without a primitive
        {CMD_OPEN_DELIM, ')' + 1, "opening delimiter paired with )"},
        {CMD_CLOSE_DELIM, '(' + 1, "closing delimiter paired with ("},
        {CMD_VARIABLE, 0, "plain name"},
        {CMD_VARIABLE, 1234, "variable"},
        {CMD_MACRO, 1234, "defined macro"},
        {CMD_LOOP_REPEAT, 0, "end of a loop round"},
        {CMD_CAPSULE, 0, "[unknown command]"},
        {CMD_STRING_LIT, 300, "[unknown command]"},
        {CMD_NUMBER_LIT, 65536, "[unknown command]"},
        {0, 0, "[unknown command]"},
        {86, 0, "[unknown command]"},
        {91, 0, "[unknown command]"},
    };
    // A failure message carries both numbers, since many cases print the same word.
    for (const Case& c : cases)
        EXPECT_EQ(command_name(c.cmd, c.mod), c.expected) << c.cmd << " " << c.mod;
}

// Builds a macro by hand: a head word, a parameter-kind node, then three token nodes for `ab`, `+`
// and `xy`, linked in order and ended with NULL_REF. With the head as modifier, each
// operator-macro command prints its defining word, "operator:", a line break, then the body. The
// body starts after the kind node, and here it prints with no spaces between tokens.
TEST_F(PrimitivesTest, PutCommandShowsAnOperatorMacroWithItsBody) {
    // reference count, parameter-kind node, then the body a + b
    NodeRef head = take_word(), kind = take_word();
    NodeRef a = take_word(), plus = take_word(), b = take_word();
    set_node_link(head, kind);
    set_node_link(kind, a);
    set_node_link(a, plus);
    set_node_link(plus, b);
    set_node_link(b, NULL_REF);
    // `lookup` of "ab" and "xy" creates those names, so the body prints them by spelling.
    set_token_info(a, lookup("ab"));
    set_token_info(plus, lookup("+"));
    set_token_info(b, lookup("xy"));
    EXPECT_EQ(command_name(CMD_MACRO_OP2, head), "infix_primary operator:\nab+xy");
    EXPECT_EQ(command_name(CMD_MACRO_OP3, head), "infix_secondary operator:\nab+xy");
    EXPECT_EQ(command_name(CMD_MACRO_OP4, head), "infix_tertiary operator:\nab+xy");
}

// For every operation code except 93, the printed name must look up to a symbol whose operand is
// that code and whose command is one of the operator commands. This keeps `put_op_name` and the
// installed primitives in step. Code 93 prints the fallback "join", which is installed as
// CMD_JOIN_CURVE with operand 0, so it is skipped.
TEST_F(PrimitivesTest, OperationNamesMatchTheInstalledPrimitives) {
    for (int op = OP_FIRST; op <= OP_LAST; ++op) {
        if (op == 93) continue;
        put_op_name(op);
        std::string name = take_output();
        SymbolId s = lookup(name);
        EXPECT_EQ(symbol_operand(s), op) << name;
        uint16_t cmd = symbol_command(s);
        EXPECT_TRUE(cmd == CMD_OP_NULLARY || cmd == CMD_OP_UNARY || cmd == CMD_CYCLE_MARK ||
                    cmd == CMD_OP_OF || cmd == CMD_PLUS_MINUS || cmd == CMD_OP_TERTIARY ||
                    cmd == CMD_CONCAT || cmd == CMD_RELATION || cmd == CMD_EQUAL_SIGN ||
                    cmd == CMD_CONJUNCTION || cmd == CMD_DIVIDE_SIGN || cmd == CMD_OP_SECONDARY)
            << name;
    }
    // Type codes given as operations print their type words. Codes with no name, both inside the
    // range (16, 29, 93) and outside it (101, 1000), print the fallback "join".
    struct Case {
        int32_t op;
        const char* expected;
    } cases[] = {
        {VT_BOOLEAN, "flag"}, {VT_PAIR, "vector"}, {VT_NUMERIC_NEW, "number"},
        {16, "join"},         {29, "join"},        {93, "join"},
        {101, "join"},        {1000, "join"},
    };
    for (const Case& c : cases) {
        put_op_name(c.op);
        EXPECT_EQ(take_output(), c.expected) << c.op;
    }
}

// Collects the printed names of types 0 to VT_MACRO_SUFFIXED in a set, so two types printing the
// same text would lower the count of 24. VT_PEN_PENDING is checked on its own. A negative code and
// 24 both print "undefined".
TEST_F(PrimitivesTest, TypeNames) {
    std::set<std::string> names;
    for (int t = 0; t <= VT_MACRO_SUFFIXED; ++t) {
        put_type_name(t);
        names.insert(take_output());
    }
    EXPECT_EQ(names.size(), 24u);
    put_type_name(VT_PEN_PENDING);
    EXPECT_EQ(take_output(), "pending nib");
    put_type_name(-1);
    EXPECT_EQ(take_output(), "undefined");
    put_type_name(24);
    EXPECT_EQ(take_output(), "undefined");
}

}  // namespace
}  // namespace ql::test
