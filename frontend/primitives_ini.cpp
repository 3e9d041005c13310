// The primitive table: every built-in word of the language with its command and
// modifier, entered in a fixed order so that the fixed copies and the recorded group
// symbols come out the same in every initialising run (they are saved in base files).
#include "frontend/primitives.h"

#include "core/strings.h"
#include "eval/internals.h"
#include "eval/opcodes.h"
#include "eval/typenames.h"
#include "eval/values.h"
#include "frontend/commands.h"
#include "frontend/input.h"
#include "frontend/scanner.h"
#include "frontend/symbols.h"
#include "pool_ids.h"

namespace ql {

// The internal quantities' names are consecutive pool strings, in their index order.
static_assert(S_IQ_NAME_BOUNDARY_CHAR == S_IQ_NAME_TRACE_TITLES + IQ_PREDEFINED - 1);

namespace {

// One table entry: a spelling that is either a character code below 256 or a pool string, plus the
// command and modifier that define_primitive stores as its meaning.
struct Row {
    StringId name;
    uint16_t command;
    uint16_t modifier;
};

// Rows are entered in list order, so after the call tok_sym is the last row's symbol;
// copy_meaning_to relies on this when it follows a block (the definition block ends with
// S_WORD_DEF_END so that SYM_DEF_END_COPY receives that word's meaning).
void define_rows(std::initializer_list<Row> rows) {
    for (const Row& r : rows) define_primitive(r.name, r.command, r.modifier);
}

// The operations first..last, all with one command.
void define_ops(uint16_t command, uint8_t first, uint8_t last) {
    // Both ends are inclusive and each operation code doubles as the modifier, so first == last
    // enters a single word, as for OP_DIV.
    for (uint8_t op = first; op <= last; ++op) define_primitive(op_spelling(op), command, op);
}

// The primitive just defined lends its meaning to a fixed symbol that recovery code can
// insert whatever the user has done to the primitive's spelling.
void copy_meaning_to(SymbolId fixed) {
    // Copies the whole Meaning, command and operand together, from the symbol define_primitive
    // left in tok_sym.
    symbol_meaning[fixed] = symbol_meaning[tok_sym];
}

// k counts from 1, so k = 1 gives S_IQ_NAME_TRACE_TITLES; the static_assert above makes k =
// IQ_PREDEFINED land on S_IQ_NAME_BOUNDARY_CHAR.
constexpr StringId iq_spelling(int k) {
    return static_cast<StringId>(S_IQ_NAME_TRACE_TITLES + k - 1);
}

}  // namespace

void define_primitive(StringId name_id, uint16_t command, uint16_t modifier) {
    SymbolId p;
    // A one-character spelling is put at line_buf[0] and looked up with length 1, which maps it
    // straight to its fixed slot (code + 1) without creating a pool string.
    if (name_id < 256) {
        line_buf[0] = static_cast<uint8_t>(name_id);
        p = lookup_symbol(0, 1);
    } else {
        uint32_t n = string_length(name_id);
        for (uint32_t k = 0; k < n; ++k) line_buf[k] = pool_chars[string_starts[name_id] + k];
        // lookup_symbol adds a pool string only for a name it has not seen. When the count grows,
        // that newest copy is dropped and the slot points at name_id instead. A spelling that is
        // already present leaves the count unchanged, and only its meaning is replaced below.
        uint16_t strings_before = string_count;
        p = lookup_symbol(0, n);
        // The lookup made a copy of the spelling; the pool string itself serves as the name.
        if (string_count != strings_before) {
            drop_string(static_cast<StringId>(string_count - 1));
            symbol_name[p].name = name_id;
        }
    }
    // The operand comes first in a Meaning. Any earlier meaning of the symbol is overwritten.
    symbol_meaning[p] = Meaning{modifier, command};
    // Left in tok_sym for copy_meaning_to and for recording the group symbols.
    tok_sym = p;
}

void init_special_symbols() {
    // Internal quantities are numbered from 1; this loop never writes slot 0.
    for (int k = 1; k <= IQ_PREDEFINED; ++k) iq_name[k] = iq_spelling(k);
    iq_count = IQ_PREDEFINED;
    // lookup_symbol decrements the cursor before taking a slot, so spilled names fill the slots
    // just below SYM_PLACEHOLDER, going down toward HASHED_FIRST.
    spill_cursor = SYM_PLACEHOLDER;
    names_created = 0;

    symbol_name[SYM_PLACEHOLDER].name = S_SYM_NAME_PLACEHOLDER;
    symbol_meaning[SYM_PLACEHOLDER] = Meaning{0, CMD_VARIABLE};
    symbol_name[SYM_LOOP_REPEAT].name = S_SYM_NAME_LOOP_REPEAT;
    // Adding GUARDED_OFFSET makes take_meaning send this symbol through guard_check whenever it is
    // scanned.
    symbol_meaning[SYM_LOOP_REPEAT] = Meaning{0, CMD_LOOP_REPEAT + GUARDED_OFFSET};
    // A one-character name is stored as its character code. This copy's operand is set later by
    // guard_check when it is inserted for recovery.
    symbol_name[SYM_RIGHT_DELIM_COPY].name = ')';
    symbol_meaning[SYM_RIGHT_DELIM_COPY] = Meaning{0, CMD_CLOSE_DELIM};
    // These fixed copies receive only names here; their meanings come from copy_meaning_to in
    // install_primitives, once the matching primitive exists.
    symbol_name[SYM_LBRACKET_COPY].name = '[';
    symbol_name[SYM_SLASH_COPY].name = '/';
    symbol_name[SYM_COLON_COPY].name = ':';
    symbol_name[SYM_SEMI_COPY].name = ';';
    symbol_name[SYM_LOOP_END_COPY].name = S_WORD_LOOP_END;
    symbol_name[SYM_DEF_END_COPY].name = S_WORD_DEF_END;
    symbol_name[SYM_COND_END_COPY].name = S_WORD_COND_END;
    symbol_name[SYM_GROUP_END_COPY].name = S_WORD_GROUP_CLOSE;
    symbol_name[SYM_BAD_MACRO_NAME].name = S_SYM_NAME_BAD_MACRO;
    // Fixed value node 21 stands for the value of a macro whose name was unusable.
    symbol_meaning[SYM_BAD_MACRO_NAME] = Meaning{21, CMD_VARIABLE};
}

void install_primitives() {
    // Internal quantity k is entered with modifier k, so its name index and its operand agree.
    for (int k = 1; k <= IQ_PREDEFINED; ++k)
        define_primitive(iq_spelling(k), CMD_INTERNAL, static_cast<uint16_t>(k));

    define_primitive(S_WORD_JOIN, CMD_JOIN_CURVE, 0);
    define_primitive('[', CMD_OPEN_BRACKET, 0);
    // Each copy must follow its primitive directly, since it reads whatever symbol was defined
    // last.
    copy_meaning_to(SYM_LBRACKET_COPY);
    define_primitive(']', CMD_CLOSE_BRACKET, 0);
    define_primitive('}', CMD_CLOSE_BRACE, 0);
    define_primitive('{', CMD_OPEN_BRACE, 0);
    define_primitive(':', CMD_COLON_SIGN, 0);
    copy_meaning_to(SYM_COLON_COPY);
    define_primitive(S_WORD_LOCAL_LABEL, CMD_LOCAL_LABEL, 0);
    define_primitive(S_WORD_BOUNDARY_LABEL, CMD_BOUNDARY_LABEL, 0);
    define_primitive(S_WORD_ASSIGN, CMD_ASSIGN, 0);
    define_primitive(',', CMD_COMMA_SIGN, 0);
    define_primitive(';', CMD_SEMI, 0);
    copy_meaning_to(SYM_SEMI_COPY);
    define_primitive('\\', CMD_NO_OP, 0);
    define_primitive(S_WORD_PICTURE_ADD, CMD_PICTURE_ADD, 0);
    define_primitive(S_WORD_WINDOW_CLAUSE_C, CMD_WINDOW_CLAUSE_C, 0);
    define_primitive(S_WORD_TENSION_FLOOR, CMD_TENSION_FLOOR, 0);
    define_primitive(S_WORD_GROUP_OPEN, CMD_GROUP_OPEN, 0);
    // The group words are recorded as symbols, and these numbers are saved in base files, so their
    // place in this fixed order matters.
    group_open_sym = tok_sym;
    define_primitive(S_WORD_CONTROLS, CMD_CONTROL_POINTS, 0);
    define_primitive(S_WORD_CULL, CMD_PICTURE_CULL, 0);
    define_primitive(S_WORD_CURL, CMD_CURL_SPEC, 0);
    define_primitive(S_WORD_DELIMITERS, CMD_DECLARE_DELIMS, 0);
    define_primitive(S_WORD_SHOW_IN_WINDOW, CMD_SHOW_IN_WINDOW, 0);
    define_primitive(S_WORD_GROUP_CLOSE, CMD_GROUP_CLOSE, 0);
    copy_meaning_to(SYM_GROUP_END_COPY);
    group_close_sym = tok_sym;
    define_rows({
        {S_WORD_EACH_JOB, CMD_EACH_JOB, 0},
        {S_WORD_LOOP_EXIT_IF, CMD_LOOP_EXIT_IF, 0},
        {S_WORD_DEFER_ONE, CMD_DEFER_ONE, 0},
        {S_WORD_WINDOW_CLAUSE_A, CMD_WINDOW_CLAUSE_A, 0},
        {S_WORD_WINDOW_NUMBER, CMD_WINDOW_NUMBER_WORD, 0},
        {S_WORD_SAVE_INTERNAL, CMD_SAVE_INTERNAL, 0},
        {S_WORD_ALIAS, CMD_ALIAS, 0},
        {S_WORD_DECLARE_INTERNAL, CMD_DECLARE_INTERNAL, 0},
        {S_WORD_OF, CMD_OF_WORD, 0},
        {S_WORD_WINDOW_OPEN, CMD_WINDOW_OPEN, 0},
        {S_WORD_SEED_RANDOM, CMD_SEED_RANDOM, 0},
        {S_WORD_SAVE, CMD_SAVE_SYMBOLS, 0},
        {S_WORD_STRING_INPUT, CMD_STRING_INPUT, 0},
        {S_WORD_EMIT, CMD_EMIT_CHAR, 0},
        {S_WORD_LIGKERN_SKIP, CMD_LIGKERN_SKIP, 0},
        {S_WORD_STEP, CMD_STEP_WORD, 0},
        {S_WORD_SUFFIX_TO_STRING, CMD_SUFFIX_TO_STRING, 0},
        {S_WORD_TENSION, CMD_TENSION_SPEC, 0},
        {S_WORD_WINDOW_CLAUSE_B, CMD_WINDOW_CLAUSE_B, 0},
        {S_WORD_LIMIT, CMD_LIMIT_WORD, 0},
        {S_WORD_DEF_PLAIN, CMD_DEFINE, 1},
        {S_WORD_DEF_VARIABLE, CMD_DEFINE, 2},
        {S_WORD_DEF_OP2, CMD_DEFINE, CMD_MACRO_OP2},
        {S_WORD_DEF_OP3, CMD_DEFINE, CMD_MACRO_OP3},
        {S_WORD_DEF_OP4, CMD_DEFINE, CMD_MACRO_OP4},
        {S_WORD_DEF_END, CMD_DEFINE, 0},
    });
    // S_WORD_DEF_END is the last row above, with modifier 0, which is what the copy needs.
    copy_meaning_to(SYM_DEF_END_COPY);
    define_rows({
        {S_WORD_LOOP_VALUES, CMD_LOOP_OPEN, EXPR_PARAM_BASE},
        {S_WORD_LOOP_SUFFIXES, CMD_LOOP_OPEN, SUFFIX_PARAM_BASE},
        {S_WORD_LOOP_ENDLESS, CMD_LOOP_OPEN, 1},
        {S_WORD_LOOP_END, CMD_LOOP_OPEN, 0},
    });
    // S_WORD_LOOP_END is the last row, so the copy takes the loop word with modifier 0.
    copy_meaning_to(SYM_LOOP_END_COPY);
    define_rows({
        {S_WORD_QUOTE, CMD_MACRO_MARK, 0},
        {S_WORD_SUFFIX_MARK_FIRST, CMD_MACRO_MARK, 1},
        {'@', CMD_MACRO_MARK, 2},
        {S_WORD_SUFFIX_MARK_SECOND, CMD_MACRO_MARK, 3},
        {S_WORD_PARAM_EXPR, CMD_PARAM_KIND, EXPR_PARAM_BASE},
        {S_WORD_PARAM_SUFFIX, CMD_PARAM_KIND, SUFFIX_PARAM_BASE},
        {S_WORD_PARAM_TEXT, CMD_PARAM_KIND, TEXT_PARAM_BASE},
        {S_WORD_PARAM_PRIMARY, CMD_PARAM_KIND, 1},
        {S_WORD_PARAM_SECONDARY, CMD_PARAM_KIND, 2},
        {S_WORD_PARAM_TERTIARY, CMD_PARAM_KIND, 3},
        {S_WORD_FILE_INPUT, CMD_FILE_INPUT, 0},
        {S_WORD_END_OF_FILE_INPUT, CMD_FILE_INPUT, 1},
        {S_WORD_IF, CMD_COND_OPEN, COND_IF},
        {S_WORD_COND_END, CMD_COND_NEXT, COND_END},
    });
    // COND_END closes the list above so that its meaning is the one copied; the other conditional
    // words follow in a separate block.
    copy_meaning_to(SYM_COND_END_COPY);
    define_rows({
        {S_WORD_ELSE, CMD_COND_NEXT, COND_ELSE},
        {S_WORD_ELSE_IF, CMD_COND_NEXT, COND_ELSE_IF},
    });

    // Each range relies on the operation codes between its ends being consecutive and all sharing
    // one command.
    define_ops(CMD_OP_NULLARY, OP_TRUE, OP_GAUSS_RANDOM);
    define_ops(CMD_OP_UNARY, OP_IS_ODD, OP_ANGLE);
    define_ops(CMD_CYCLE_MARK, OP_IS_CYCLE, OP_IS_CYCLE);
    define_ops(CMD_PLUS_MINUS, OP_ADD, OP_SUB);
    define_ops(CMD_OP_SECONDARY, OP_MUL, OP_MUL);
    define_ops(CMD_DIVIDE_SIGN, OP_DIV, OP_DIV);
    // Follows the single OP_DIV entry, so the slash copy gets CMD_DIVIDE_SIGN.
    copy_meaning_to(SYM_SLASH_COPY);
    define_ops(CMD_OP_TERTIARY, OP_PYTH_ADD, OP_PYTH_SUB);
    // OP_AND and OP_OR are entered one at a time because they take different commands: a
    // conjunction and a tertiary operator.
    define_ops(CMD_CONJUNCTION, OP_AND, OP_AND);
    define_ops(CMD_OP_TERTIARY, OP_OR, OP_OR);
    define_ops(CMD_RELATION, OP_LT, OP_GE);
    define_ops(CMD_EQUAL_SIGN, OP_EQ, OP_EQ);
    define_ops(CMD_RELATION, OP_NE, OP_NE);
    define_ops(CMD_OP_OF, OP_SUBSTRING, OP_PEN_OFFSET);
    define_ops(CMD_CONCAT, OP_CONCAT, OP_CONCAT);
    define_ops(CMD_OP_SECONDARY, OP_ROTATE, OP_SCALE_Z);
    define_ops(CMD_OP_TERTIARY, OP_INTERSECT_TIMES, OP_INTERSECT_TIMES);

    // Each type word carries its type code as modifier; the numeric word is entered with
    // VT_NUMERIC_NEW.
    for (uint8_t t : {VT_NUMERIC_NEW, VT_STRING, VT_BOOLEAN, VT_PATH, VT_PEN, VT_PICTURE,
                      VT_TRANSFORM, VT_PAIR})
        define_primitive(type_name(t), CMD_TYPE, t);

    // Within one command the modifier tells the variants apart; the kern word's 128 lies above
    // every ligature modifier listed (0 to 11).
    define_rows({
        {S_WORD_STOP, CMD_STOP_RUN, 0},
        {S_WORD_DUMP, CMD_STOP_RUN, 1},
        {S_WORD_MODE_SILENT, CMD_SET_INTERACTION, SILENT},
        {S_WORD_MODE_NO_STOP, CMD_SET_INTERACTION, NO_STOP},
        {S_WORD_MODE_SCROLLING, CMD_SET_INTERACTION, SCROLLING},
        {S_WORD_MODE_STOP_ON_ERROR, CMD_SET_INTERACTION, STOP_ON_ERROR},
        {S_WORD_UNGUARD, CMD_PROTECT, 0},
        {S_WORD_GUARD, CMD_PROTECT, 1},
        {S_WORD_SHOW_TOKEN, CMD_SHOW, 0},
        {S_WORD_SHOW_STATS, CMD_SHOW, 1},
        {S_WORD_SHOW_VALUE, CMD_SHOW, 2},
        {S_WORD_SHOW_VARIABLE, CMD_SHOW, 3},
        {S_WORD_SHOW_DEPENDENCIES, CMD_SHOW, 4},
        {S_WORD_CONTOUR, CMD_ADD_MODE, 1},
        {S_WORD_DOUBLE_PATH, CMD_ADD_MODE, 0},
        {S_WORD_ALSO, CMD_ADD_MODE, 2},
        {S_WORD_WITH_PEN, CMD_WITH_CLAUSE, VT_PEN},
        {S_WORD_WITH_WEIGHT, CMD_WITH_CLAUSE, VT_KNOWN_NUMERIC},
        {S_WORD_CULL_DROP, CMD_CULL_MODE, 0},
        {S_WORD_CULL_KEEP, CMD_CULL_MODE, 1},
        {S_WORD_MESSAGE, CMD_MESSAGE, 0},
        {S_WORD_ERROR_MESSAGE, CMD_MESSAGE, 1},
        {S_WORD_ERROR_HELP, CMD_MESSAGE, 2},
        {S_WORD_CHAR_LIST, CMD_METRIC, 0},
        {S_WORD_LIGKERN_TABLE, CMD_METRIC, 1},
        {S_WORD_EXTENSIBLE, CMD_METRIC, 2},
        {S_WORD_HEADER_BYTE, CMD_METRIC, 3},
        {S_WORD_FONT_PARAM, CMD_METRIC, 4},
        {S_WORD_LIG, CMD_LIGKERN_OP, 0},
        {S_WORD_LIG_KEEP_RIGHT, CMD_LIGKERN_OP, 1},
        {S_WORD_LIG_KEEP_RIGHT_SKIP, CMD_LIGKERN_OP, 5},
        {S_WORD_LIG_KEEP_LEFT, CMD_LIGKERN_OP, 2},
        {S_WORD_LIG_KEEP_LEFT_SKIP, CMD_LIGKERN_OP, 6},
        {S_WORD_LIG_KEEP_BOTH, CMD_LIGKERN_OP, 3},
        {S_WORD_LIG_KEEP_BOTH_SKIP, CMD_LIGKERN_OP, 7},
        {S_WORD_LIG_KEEP_BOTH_SKIP_TWO, CMD_LIGKERN_OP, 11},
        {S_WORD_KERN, CMD_LIGKERN_OP, 128},
        {S_WORD_SPECIAL_STRING, CMD_SPECIAL_OUT, VT_STRING},
        {S_WORD_SPECIAL_NUMBER, CMD_SPECIAL_OUT, VT_KNOWN_NUMERIC},
    });
}

}  // namespace ql
