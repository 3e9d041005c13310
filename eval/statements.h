// Statements and commands: the main statement loop.
#pragma once
#include <cstdint>

namespace ql {

// A symbol pushed back as the first token of every job (kept in the base file); 0 if none.
extern uint16_t each_job_symbol;

// Runs statements until the end command; returns with it as the current token.
void exec_program();

}  // namespace ql
