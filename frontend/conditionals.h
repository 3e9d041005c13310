// Conditionals: evaluating conditions and skipping the branches not taken.
#pragma once
#include <cstdint>

#include "core/types.h"

namespace ql {

// --- conditional state ---
extern NodeRef cond_top;      // innermost open conditional, 0 if none
extern uint8_t cond_allowed;  // highest continuation keyword acceptable now
extern uint8_t cond_state;    // the keyword that began the current branch
extern int32_t cond_line;     // the line on which it began

// The expansion of the conditional opener (command 1).
// Start of a run: no conditional is open.
void init_conditionals();
void start_conditional();
// The expansion of else-if, else and the conditional end (command 2).
void continue_conditional();
// Skips tokens (unexpanded) up to the else-if, else or end that belongs to the current
// conditional; that keyword is left as the current token.
void skip_cond_text();
// Sets the keyword limit of the conditional whose node is `node`: the current one, or
// one nested inside it whose saved state must be changed.
void set_cond_allowed(uint8_t value, NodeRef node);
// Reports a missing colon (and puts the current token back) unless it is a colon.
void expect_colon();
// Closes the innermost conditional, restoring the state saved when it was opened.
void pop_conditional();

}  // namespace ql
