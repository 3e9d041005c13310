// Operation codes: the modifiers of the operation primitives, one per operation of the
// language. Codes up to 15 double as type tests (the type code itself).
#pragma once
#include <cstdint>

namespace ql {

enum OpCode : uint8_t {
    // nullary
    OP_TRUE = 30,
    OP_FALSE,
    OP_EMPTY_PICTURE,
    OP_EMPTY_PEN,
    OP_JOB_NAME,
    OP_READ_LINE,
    OP_UNIT_CIRCLE_PEN,
    OP_GAUSS_RANDOM,
    // unary
    OP_IS_ODD = 38,
    OP_IS_KNOWN,
    OP_IS_UNKNOWN,
    OP_NOT,
    OP_TO_DECIMAL,
    OP_REVERSE_PATH,
    OP_PEN_TO_PATH,
    OP_PATH_TO_PEN,
    OP_PICTURE_WEIGHT,
    OP_FROM_OCTAL,
    OP_FROM_HEX,
    OP_CHAR_CODE,
    OP_CODE_TO_CHAR,
    OP_LENGTH,
    OP_TURNING,
    OP_PART_X,
    OP_PART_Y,
    OP_PART_XX,
    OP_PART_XY,
    OP_PART_YX,
    OP_PART_YY,
    OP_SQRT,
    OP_EXP,
    OP_LOG,
    OP_SIN_DEG,
    OP_COS_DEG,
    OP_FLOOR,
    OP_UNIFORM_RANDOM,
    OP_CHAR_DEFINED,
    OP_ANGLE,
    OP_IS_CYCLE = 68,
    // unary or binary
    OP_ADD = 69,
    OP_SUB,
    // binary
    OP_MUL = 71,
    OP_DIV,
    OP_PYTH_ADD,
    OP_PYTH_SUB,
    OP_OR,
    OP_AND,
    OP_LT,
    OP_LE,
    OP_GT,
    OP_GE,
    OP_EQ,
    OP_NE,
    OP_CONCAT,
    OP_ROTATE,
    OP_SLANT,
    OP_SCALE,
    OP_SHIFT,
    OP_TRANSFORM,
    OP_SCALE_X,
    OP_SCALE_Y,
    OP_SCALE_Z,
    OP_INTERSECT_TIMES = 92,
    // 93 is never applied.
    // binary, written with the of-word (first operand before it)
    OP_SUBSTRING = 94,
    OP_SUBPATH,
    OP_DIRECTION_TIME,
    OP_POINT,
    OP_PRECONTROL,
    OP_POSTCONTROL,
    OP_PEN_OFFSET,
};

constexpr uint8_t OP_FIRST = OP_TRUE;
constexpr uint8_t OP_LAST = OP_PEN_OFFSET;

static_assert(OP_IS_CYCLE == OP_ANGLE + 1 && OP_INTERSECT_TIMES == OP_SCALE_Z + 1);

}  // namespace ql
