// The main statement loop.
#include "eval/statements.h"

#include "frontend/commands.h"
#include "frontend/scanner.h"

namespace ql {

uint16_t each_job_symbol = 0;

// Until statements are evaluated, the loop reads the input token by token, so that
// files are read, their errors reported and the terminal asked for more, and stops at
// the end command. The tokens themselves are not acted on yet.
void exec_program() {
    do {
        scan_token();
    } while (tok_cmd != CMD_STOP_RUN);
}

}  // namespace ql
