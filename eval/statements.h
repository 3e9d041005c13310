// Statements and commands: the main statement loop, equations, assignments,
// declarations and the commands that show, declare, draw, emit and talk.
#pragma once
#include <cstdint>

#include "core/types.h"
#include "eval/values.h"
#include "geometry/pictures.h"

namespace ql {

// A symbol pushed back as the first token of every job (kept in the base file); 0 if none.
extern uint16_t each_job_symbol;
// 0 = double path, 1 = contour (the modifier of the add-mode words).
extern uint8_t draw_mode;
// User help for the user error message; 0 if none.
extern StringId help_message;
extern bool help_override;
extern bool long_help_shown;

// Glyph data recorded when a glyph is emitted, by glyph code.
extern bool char_made[256];
extern Fixed16 glyph_dx[256], glyph_dy[256];
extern Fixed16 glyph_wd[256], glyph_ht[256], glyph_dp[256], glyph_ic[256];
// Smallest and largest code emitted so far; glyph_lo > glyph_hi while none has been.
extern int32_t glyph_lo, glyph_hi;
// Start of every run: no glyph emitted.
void init_glyph_data();

// The pen of a drawing statement's with-clauses (the picture and the weight are kept
// with the picture code, which reads them).
extern NodeRef current_pen;

// Runs statements until the end command; returns with it as the current token.
void exec_program();
// One statement; leaves the semicolon, group end or end command as the current token.
void exec_statement();
void exec_equation();
void exec_assignment();
void exec_declaration();

// After an error message and its help: the error routine, then the current expression
// is dropped (it becomes the known value 0).
void report_error_and_drop();
// Rounds a Fixed16 to the nearest integer, halves upward.
int32_t round_to_integer(Fixed16 x);

// A with-clause (the current token): its expression must be a pen or a known weight
// -3..3 other than 0 (left rounded in the accumulator). False after a reported error.
bool read_with_clause();
// If the current command is cmd: reads an expression that must be a known pair and
// leaves it in pair_x, pair_y (eval/parser.h); false otherwise.
bool read_pair_clause(uint16_t cmd);
// The picture of the variable named by token list t (freed here) becomes
// current_picture; false after a reported error.
bool picture_of_variable(NodeRef t);
// Internal quantity k as a metric dimension: magnitudes of 2048.0 and more are
// reported and reduced to just below it.
Fixed16 clamp_metric_dimension(uint8_t k);

// The command statements, each entered with its command word as the current token.
void exec_show();
void exec_message();
void exec_save_symbols();
void exec_save_internal();
void exec_alias();
void exec_declare_internal();
void exec_protect();
void exec_set_interaction();
void exec_seed_random();
void exec_each_job();
void exec_declare_delims();
void exec_add_to_picture();
void exec_cull();
void exec_emit_glyph();
void exec_show_in_window();
void exec_open_window();
void exec_special_out();
void exec_metric();

}  // namespace ql
