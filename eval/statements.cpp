#include "eval/statements.h"

namespace ql {

uint16_t each_job_symbol = 0;

// The statement interpreter is not part of this build yet: a run ends right after
// start-up, with the end-of-run sequence.
void exec_program() {}

}  // namespace ql
