// The expander: macros, conditionals, loops and file input act here, before the parser
// and the statements see a token.
#pragma once

namespace ql {

// The next token that is not expandable (command 11 and up).
void next_expanded_token();
// Expands the current token (an expandable command).
void expand_one();

}  // namespace ql
