// Loops: storing a loop body once and reading it again for every value.
#pragma once
#include <cstdint>

#include "core/types.h"

namespace ql {

// --- loop state ---
extern NodeRef loop_top;  // innermost active loop, 0 if none

// The expansion of a loop opener (command 4; the loop-end word outside a body is
// reported here too).
// Start of a run: no loop is active.
void init_loops();
void start_loop();
// The expansion of the loop-repeat marker that ends every stored body (command 5).
void loop_repeat();
// The expansion of the loop exit (command 6).
void exit_loop_if();
void next_round();
void end_loop();
void push_argument(NodeRef v);
void report_bad_bound(StringId what);

}  // namespace ql
