// The token scanner: characters of the top input level become the current token.
#pragma once
#include <cstdint>

#include "core/types.h"

namespace ql {

// The current token: command code, modifier (operand) and symbol (0 for constants).
extern uint16_t tok_cmd;
extern int32_t tok_mod;
extern uint16_t tok_sym;

// Character categories.
enum CharCategory : uint8_t {
    CC_DIGIT = 0,
    CC_PERIOD,
    CC_SPACE,
    CC_END_MARK,
    CC_QUOTE,
    CC_COMMA,
    CC_SEMI,
    CC_LPAREN,
    CC_RPAREN,
    CC_LETTER,
    CC_RELATION,
    CC_TICK,
    CC_SIGN,
    CC_STAR_SLASH,
    CC_BANG,
    CC_MISC,
    CC_HAT,
    CC_LBRACKET,
    CC_RBRACKET,
    CC_BRACE,
    CC_INVALID,
    CC_PAGE_BREAK,
};
extern uint8_t char_category[256];

// What the interpreter is collecting while it reads.
enum ScanMode : uint8_t {
    SM_NORMAL = 0,
    SM_SKIPPING,
    SM_FLUSHING,
    SM_ABSORBING,
    SM_VAR_DEFINING,
    SM_OP_DEFINING,
    SM_LOOP_DEFINING,
};
extern uint8_t scan_mode;
extern int32_t scan_mode_info;

constexpr int32_t NUMBER_LIMIT = 4096;
constexpr uint32_t FRACTION_DIGITS_MAX = 17;
constexpr int32_t LARGEST_CONSTANT = 268435455;

// The categories every run starts with (the code-page file may add to them).
void init_char_categories();

// Reads the next token into the current token.
void scan_token();
// Called for a guarded symbol, the end of a file and a form feed: true means carry on.
bool guard_check();

}  // namespace ql
