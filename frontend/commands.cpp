// Names of command/modifier pairs for messages, command tracing and the show commands.
#include "frontend/commands.h"

#include "core/print.h"
#include "eval/internals.h"
#include "eval/opcodes.h"
#include "eval/typenames.h"
#include "eval/values.h"
#include "frontend/symbols.h"
#include "frontend/tokenlists.h"
#include "pool_ids.h"

namespace ql {

namespace {

// Spellings of operations OP_FIRST..OP_LAST in code order; code 93 has no primitive.
constexpr StringId OP_SPELLINGS[] = {
    // 30: nullary
    S_WORD_OP_TRUE,
    S_WORD_OP_FALSE,
    S_WORD_OP_EMPTY_PICTURE,
    S_WORD_OP_EMPTY_PEN,
    S_WORD_OP_JOB_NAME,
    S_WORD_OP_READ_LINE,
    S_WORD_OP_UNIT_CIRCLE_PEN,
    S_WORD_OP_GAUSS_RANDOM,
    // 38: unary
    S_WORD_OP_IS_ODD,
    S_WORD_OP_IS_KNOWN,
    S_WORD_OP_IS_UNKNOWN,
    S_WORD_OP_NOT,
    S_WORD_OP_TO_DECIMAL,
    S_WORD_OP_REVERSE_PATH,
    S_WORD_OP_PEN_TO_PATH,
    S_WORD_OP_PATH_TO_PEN,
    S_WORD_OP_PICTURE_WEIGHT,
    S_WORD_OP_FROM_OCTAL,
    S_WORD_OP_FROM_HEX,
    S_WORD_OP_CHAR_CODE,
    S_WORD_OP_CODE_TO_CHAR,
    S_WORD_OP_LENGTH,
    S_WORD_OP_TURNING,
    // 53
    S_WORD_OP_PART_X,
    S_WORD_OP_PART_Y,
    S_WORD_OP_PART_XX,
    S_WORD_OP_PART_XY,
    S_WORD_OP_PART_YX,
    S_WORD_OP_PART_YY,
    S_WORD_OP_SQRT,
    S_WORD_OP_EXP,
    S_WORD_OP_LOG,
    S_WORD_OP_SIN_DEG,
    S_WORD_OP_COS_DEG,
    S_WORD_OP_FLOOR,
    S_WORD_OP_UNIFORM_RANDOM,
    S_WORD_OP_CHAR_DEFINED,
    S_WORD_OP_ANGLE,
    S_WORD_OP_IS_CYCLE,
    // 69: arithmetic and logic
    '+',
    '-',
    '*',
    '/',
    S_WORD_OP_PYTH_ADD,
    S_WORD_OP_PYTH_SUB,
    S_WORD_OP_OR,
    S_WORD_OP_AND,
    // 77: comparisons and concatenation
    '<',
    S_WORD_OP_LE,
    '>',
    S_WORD_OP_GE,
    '=',
    S_WORD_OP_NE,
    '&',
    // 84: transformations
    S_WORD_OP_ROTATE,
    S_WORD_OP_SLANT,
    S_WORD_OP_SCALE,
    S_WORD_OP_SHIFT,
    S_WORD_OP_TRANSFORM,
    S_WORD_OP_SCALE_X,
    S_WORD_OP_SCALE_Y,
    S_WORD_OP_SCALE_Z,
    S_WORD_OP_INTERSECT_TIMES,
    // 93: none
    S_WORD_JOIN,
    // 94: with the of-word
    S_WORD_OP_SUBSTRING,
    S_WORD_OP_SUBPATH,
    S_WORD_OP_DIRECTION_TIME,
    S_WORD_OP_POINT,
    S_WORD_OP_PRECONTROL,
    S_WORD_OP_POSTCONTROL,
    S_WORD_OP_PEN_OFFSET,
};

static_assert(sizeof OP_SPELLINGS / sizeof OP_SPELLINGS[0] == OP_LAST - OP_FIRST + 1);

// Spelling of the only primitive of a command that has exactly one, else 0.
StringId sole_primitive(uint16_t cmd) {
    switch (cmd) {
        case CMD_LOOP_EXIT_IF:
            return S_WORD_LOOP_EXIT_IF;
        case CMD_NO_OP:
            return '\\';
        case CMD_STRING_INPUT:
            return S_WORD_STRING_INPUT;
        case CMD_DEFER_ONE:
            return S_WORD_DEFER_ONE;
        case CMD_SHOW_IN_WINDOW:
            return S_WORD_SHOW_IN_WINDOW;
        case CMD_SAVE_SYMBOLS:
            return S_WORD_SAVE;
        case CMD_SAVE_INTERNAL:
            return S_WORD_SAVE_INTERNAL;
        case CMD_ALIAS:
            return S_WORD_ALIAS;
        case CMD_DECLARE_INTERNAL:
            return S_WORD_DECLARE_INTERNAL;
        case CMD_EMIT_CHAR:
            return S_WORD_EMIT;
        case CMD_PICTURE_ADD:
            return S_WORD_PICTURE_ADD;
        case CMD_PICTURE_CULL:
            return S_WORD_CULL;
        case CMD_SEED_RANDOM:
            return S_WORD_SEED_RANDOM;
        case CMD_EACH_JOB:
            return S_WORD_EACH_JOB;
        case CMD_DECLARE_DELIMS:
            return S_WORD_DELIMITERS;
        case CMD_WINDOW_OPEN:
            return S_WORD_WINDOW_OPEN;
        case CMD_GROUP_OPEN:
            return S_WORD_GROUP_OPEN;
        case CMD_SUFFIX_TO_STRING:
            return S_WORD_SUFFIX_TO_STRING;
        case CMD_OPEN_BRACE:
            return '{';
        case CMD_JOIN_CURVE:
            return S_WORD_JOIN;
        case CMD_CONTROL_POINTS:
            return S_WORD_CONTROLS;
        case CMD_TENSION_SPEC:
            return S_WORD_TENSION;
        case CMD_TENSION_FLOOR:
            return S_WORD_TENSION_FLOOR;
        case CMD_CURL_SPEC:
            return S_WORD_CURL;
        case CMD_OPEN_BRACKET:
            return '[';
        case CMD_CLOSE_BRACKET:
            return ']';
        case CMD_CLOSE_BRACE:
            return '}';
        case CMD_OF_WORD:
            return S_WORD_OF;
        case CMD_WINDOW_CLAUSE_A:
            return S_WORD_WINDOW_CLAUSE_A;
        case CMD_WINDOW_CLAUSE_B:
            return S_WORD_WINDOW_CLAUSE_B;
        case CMD_WINDOW_CLAUSE_C:
            return S_WORD_WINDOW_CLAUSE_C;
        case CMD_WINDOW_NUMBER_WORD:
            return S_WORD_WINDOW_NUMBER;
        case CMD_STEP_WORD:
            return S_WORD_STEP;
        case CMD_LIMIT_WORD:
            return S_WORD_LIMIT;
        case CMD_ASSIGN:
            return S_WORD_ASSIGN;
        case CMD_LIGKERN_SKIP:
            return S_WORD_LIGKERN_SKIP;
        case CMD_BOUNDARY_LABEL:
            return S_WORD_BOUNDARY_LABEL;
        case CMD_LOCAL_LABEL:
            return S_WORD_LOCAL_LABEL;
        case CMD_COLON_SIGN:
            return ':';
        case CMD_COMMA_SIGN:
            return ',';
        case CMD_SEMI:
            return ';';
        case CMD_GROUP_CLOSE:
            return S_WORD_GROUP_CLOSE;
        default:
            return 0;
    }
}

// Spelling of the primitive of a command with several primitives that has modifier mod;
// a modifier that none of them has gets a fixed one of them. 0 for other commands.
StringId chosen_primitive(uint16_t cmd, int32_t mod) {
    switch (cmd) {
        case CMD_COND_OPEN:
        case CMD_COND_NEXT:
            if (mod == COND_IF) return S_WORD_IF;
            if (mod == COND_END) return S_WORD_COND_END;
            if (mod == COND_ELSE) return S_WORD_ELSE;
            return S_WORD_ELSE_IF;
        case CMD_FILE_INPUT:
            return mod == 0 ? S_WORD_FILE_INPUT : S_WORD_END_OF_FILE_INPUT;
        case CMD_LOOP_OPEN:
            if (mod == EXPR_PARAM_BASE) return S_WORD_LOOP_VALUES;
            if (mod >= 2) return S_WORD_LOOP_SUFFIXES;
            if (mod == 1) return S_WORD_LOOP_ENDLESS;
            return S_WORD_LOOP_END;
        case CMD_DEFINE:
            if (mod == 0) return S_WORD_DEF_END;
            if (mod == 1) return S_WORD_DEF_PLAIN;
            if (mod == 2) return S_WORD_DEF_VARIABLE;
            if (mod == CMD_MACRO_OP2) return S_WORD_DEF_OP2;
            if (mod == CMD_MACRO_OP3) return S_WORD_DEF_OP3;
            return S_WORD_DEF_OP4;
        case CMD_PARAM_KIND:
            if (mod == EXPR_PARAM_BASE) return S_WORD_PARAM_EXPR;
            if (mod == SUFFIX_PARAM_BASE) return S_WORD_PARAM_SUFFIX;
            if (mod >= EXPR_PARAM_BASE) return S_WORD_PARAM_TEXT;
            if (mod < 2) return S_WORD_PARAM_PRIMARY;
            if (mod == 2) return S_WORD_PARAM_SECONDARY;
            return S_WORD_PARAM_TERTIARY;
        case CMD_STOP_RUN:
            return mod == 0 ? S_WORD_STOP : S_WORD_DUMP;
        case CMD_SET_INTERACTION:
            if (mod == SILENT) return S_WORD_MODE_SILENT;
            if (mod == NO_STOP) return S_WORD_MODE_NO_STOP;
            if (mod == SCROLLING) return S_WORD_MODE_SCROLLING;
            return S_WORD_MODE_STOP_ON_ERROR;
        case CMD_PROTECT:
            return mod == 0 ? S_WORD_UNGUARD : S_WORD_GUARD;
        case CMD_SHOW:
            if (mod == 0) return S_WORD_SHOW_TOKEN;
            if (mod == 1) return S_WORD_SHOW_STATS;
            if (mod == 2) return S_WORD_SHOW_VALUE;
            if (mod == 3) return S_WORD_SHOW_VARIABLE;
            return S_WORD_SHOW_DEPENDENCIES;
        case CMD_ADD_MODE:
            if (mod == 1) return S_WORD_CONTOUR;
            if (mod == 0) return S_WORD_DOUBLE_PATH;
            return S_WORD_ALSO;
        case CMD_WITH_CLAUSE:
            return mod == VT_PEN ? S_WORD_WITH_PEN : S_WORD_WITH_WEIGHT;
        case CMD_CULL_MODE:
            return mod == 0 ? S_WORD_CULL_DROP : S_WORD_CULL_KEEP;
        case CMD_MESSAGE:
            if (mod < 1) return S_WORD_MESSAGE;
            if (mod == 1) return S_WORD_ERROR_MESSAGE;
            return S_WORD_ERROR_HELP;
        case CMD_METRIC:
            if (mod == 0) return S_WORD_CHAR_LIST;
            if (mod == 1) return S_WORD_LIGKERN_TABLE;
            if (mod == 2) return S_WORD_EXTENSIBLE;
            if (mod == 3) return S_WORD_HEADER_BYTE;
            return S_WORD_FONT_PARAM;
        case CMD_LIGKERN_OP:
            switch (mod) {
                case 0:
                    return S_WORD_LIG;
                case 1:
                    return S_WORD_LIG_KEEP_RIGHT;
                case 2:
                    return S_WORD_LIG_KEEP_LEFT;
                case 3:
                    return S_WORD_LIG_KEEP_BOTH;
                case 5:
                    return S_WORD_LIG_KEEP_RIGHT_SKIP;
                case 6:
                    return S_WORD_LIG_KEEP_LEFT_SKIP;
                case 7:
                    return S_WORD_LIG_KEEP_BOTH_SKIP;
                case 11:
                    return S_WORD_LIG_KEEP_BOTH_SKIP_TWO;
                default:
                    return S_WORD_KERN;
            }
        case CMD_SPECIAL_OUT:
            return mod == VT_KNOWN_NUMERIC ? S_WORD_SPECIAL_NUMBER : S_WORD_SPECIAL_STRING;
        case CMD_MACRO_MARK:
            if (mod == 1) return S_WORD_SUFFIX_MARK_FIRST;
            if (mod == 2) return '@';
            if (mod == 3) return S_WORD_SUFFIX_MARK_SECOND;
            return S_WORD_QUOTE;
        default:
            return 0;
    }
}

void put_symbol_name(int32_t s) {
    if (s >= 1 && s <= SYM_LAST) put_string(symbol_name[s].name);
}

}  // namespace

StringId op_spelling(int32_t op) {
    if (op < OP_FIRST || op > OP_LAST) return S_WORD_JOIN;
    return OP_SPELLINGS[op - OP_FIRST];
}

void put_op_name(int32_t op) {
    if (op <= VT_NUMERIC_NEW)
        put_type_name(op);
    else
        put_string(op_spelling(op));
}

void put_command(uint16_t cmd, int32_t mod) {
    if (StringId s = sole_primitive(cmd); s != 0) {
        put_string(s);
        return;
    }
    if (StringId s = chosen_primitive(cmd, mod); s != 0) {
        put_string(s);
        return;
    }
    switch (cmd) {
        case CMD_OP_NULLARY:
        case CMD_OP_UNARY:
        case CMD_CYCLE_MARK:
        case CMD_OP_OF:
        case CMD_PLUS_MINUS:
        case CMD_OP_TERTIARY:
        case CMD_CONCAT:
        case CMD_RELATION:
        case CMD_EQUAL_SIGN:
        case CMD_CONJUNCTION:
        case CMD_DIVIDE_SIGN:
        case CMD_OP_SECONDARY:
            put_op_name(mod);
            break;
        case CMD_TYPE:
            put_type_name(mod);
            break;
        case CMD_INTERNAL:
            if (mod >= 1 && mod <= IQ_MAX)
                put_string(iq_name[mod]);
            else
                put_string(S_CMD_NAME_UNKNOWN);
            break;
        case CMD_OPEN_DELIM:
        case CMD_CLOSE_DELIM:
            put_string(cmd == CMD_OPEN_DELIM ? S_CMD_NAME_OPEN_DELIM : S_CMD_NAME_CLOSE_DELIM);
            put_string(S_CMD_NAME_DELIM_PAIRED);
            put_symbol_name(mod);
            break;
        case CMD_VARIABLE:
            put_string(mod == 0 ? S_CMD_NAME_PLAIN_NAME : S_CMD_NAME_VARIABLE);
            break;
        case CMD_MACRO:
            put_string(S_CMD_NAME_MACRO);
            break;
        case CMD_LOOP_REPEAT:
            put_string(S_CMD_NAME_LOOP_REPEAT);
            break;
        case CMD_MACRO_OP2:
        case CMD_MACRO_OP3:
        case CMD_MACRO_OP4: {
            // The body follows the reference count and the parameter-kind node.
            put_command(CMD_DEFINE, cmd);
            put_string(S_CMD_NAME_OPERATOR_BODY);
            put_newline();
            NodeRef body = node_link(node_link(static_cast<NodeRef>(mod)));
            put_token_list(body, NULL_REF, 1000, 0);
            break;
        }
        default:
            put_string(S_CMD_NAME_UNKNOWN);
    }
}

void show_command(uint16_t cmd, int32_t mod) {
    begin_trace();
    put_fresh_string('{');
    put_command(cmd, mod);
    put_char('}');
    end_trace(false);
}

}  // namespace ql
