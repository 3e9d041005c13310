// Command codes: what a symbol means to the expander, the parser and the statements.
#pragma once
#include <cstdint>

#include "core/types.h"

namespace ql {

enum CommandCode : uint16_t {
    CMD_COND_OPEN = 1,
    CMD_COND_NEXT = 2,
    CMD_FILE_INPUT = 3,
    CMD_LOOP_OPEN = 4,
    CMD_LOOP_REPEAT = 5,
    CMD_LOOP_EXIT_IF = 6,
    CMD_NO_OP = 7,
    CMD_STRING_INPUT = 8,
    CMD_DEFER_ONE = 9,
    CMD_MACRO = 10,
    CMD_SHOW_IN_WINDOW = 11,
    CMD_SAVE_SYMBOLS = 12,
    CMD_SAVE_INTERNAL = 13,
    CMD_ALIAS = 14,
    CMD_DECLARE_INTERNAL = 15,
    CMD_DEFINE = 16,
    CMD_EMIT_CHAR = 17,
    CMD_PICTURE_ADD = 18,
    CMD_PICTURE_CULL = 19,
    CMD_METRIC = 20,
    CMD_PROTECT = 21,
    CMD_SHOW = 22,
    CMD_SET_INTERACTION = 23,
    CMD_SEED_RANDOM = 24,
    CMD_MESSAGE = 25,
    CMD_EACH_JOB = 26,
    CMD_DECLARE_DELIMS = 27,
    CMD_WINDOW_OPEN = 28,
    CMD_SPECIAL_OUT = 29,
    CMD_TYPE = 30,
    CMD_OPEN_DELIM = 31,
    CMD_GROUP_OPEN = 32,
    CMD_OP_NULLARY = 33,
    CMD_OP_UNARY = 34,
    CMD_SUFFIX_TO_STRING = 35,
    CMD_CYCLE_MARK = 36,
    CMD_OP_OF = 37,
    CMD_CAPSULE = 38,
    CMD_STRING_LIT = 39,
    CMD_INTERNAL = 40,
    CMD_VARIABLE = 41,
    CMD_NUMBER_LIT = 42,
    CMD_PLUS_MINUS = 43,
    CMD_MACRO_OP3 = 44,
    CMD_OP_TERTIARY = 45,
    CMD_OPEN_BRACE = 46,
    CMD_JOIN_CURVE = 47,
    CMD_CONCAT = 48,
    CMD_MACRO_OP4 = 49,
    CMD_RELATION = 50,
    CMD_EQUAL_SIGN = 51,
    CMD_CONJUNCTION = 52,
    CMD_MACRO_OP2 = 53,
    CMD_DIVIDE_SIGN = 54,
    CMD_OP_SECONDARY = 55,
    CMD_PARAM_KIND = 56,
    CMD_CONTROL_POINTS = 57,
    CMD_TENSION_SPEC = 58,
    CMD_TENSION_FLOOR = 59,
    CMD_CURL_SPEC = 60,
    CMD_MACRO_MARK = 61,
    CMD_CLOSE_DELIM = 62,
    CMD_OPEN_BRACKET = 63,
    CMD_CLOSE_BRACKET = 64,
    CMD_CLOSE_BRACE = 65,
    CMD_WITH_CLAUSE = 66,
    CMD_CULL_MODE = 67,
    CMD_ADD_MODE = 68,
    CMD_OF_WORD = 69,
    CMD_WINDOW_CLAUSE_A = 70,
    CMD_WINDOW_CLAUSE_B = 71,
    CMD_WINDOW_CLAUSE_C = 72,
    CMD_WINDOW_NUMBER_WORD = 73,
    CMD_STEP_WORD = 74,
    CMD_LIMIT_WORD = 75,
    CMD_LIGKERN_OP = 76,
    CMD_ASSIGN = 77,
    CMD_LIGKERN_SKIP = 78,
    CMD_BOUNDARY_LABEL = 79,
    CMD_LOCAL_LABEL = 80,
    CMD_COLON_SIGN = 81,
    CMD_COMMA_SIGN = 82,
    CMD_SEMI = 83,
    CMD_GROUP_CLOSE = 84,
    CMD_STOP_RUN = 85,
};

// Codes 1..10 are expanded; 11 and up reach the parser.
constexpr uint16_t MAX_EXPANDABLE = CMD_MACRO;
// A guarded symbol stores its command plus this offset.
constexpr uint16_t GUARDED_OFFSET = 86;

// Modifiers of the conditional words.
constexpr uint16_t COND_IF = 1;
constexpr uint16_t COND_END = 2;
constexpr uint16_t COND_ELSE = 3;
constexpr uint16_t COND_ELSE_IF = 4;

// Prints the name of a command/modifier pair: the spelling of the primitive that has it,
// or a description for meanings that no primitive has. The command comes without the
// guard offset.
void put_command(uint16_t cmd, int32_t mod);
// The trace of a command being obeyed: the command between braces on a line of its own.
void show_command(uint16_t cmd, int32_t mod);
// Prints the name of an operation: a type name for the type tests (up to 15), the
// spelling of the operation's primitive for 30..100, the path-join word for the rest.
void put_op_name(int32_t op);
// The spelling of operation op's primitive (a pool string, or a character code for the
// one-character operators); the path-join word for codes without a primitive.
StringId op_spelling(int32_t op);

}  // namespace ql
