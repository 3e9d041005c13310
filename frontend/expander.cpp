// The expander: every token with an expandable command (macros, conditionals, loops,
// file and string input, the no-op and the deferring word) is acted on here, so that
// the parser and the statements only ever see commands from 11 up.
#include "frontend/expander.h"

#include "core/errors.h"
#include "core/print.h"
#include "core/strings.h"
#include "eval/internals.h"
#include "eval/parser.h"
#include "eval/values.h"
#include "eval/variables.h"
#include "frontend/commands.h"
#include "frontend/conditionals.h"
#include "frontend/filenames.h"
#include "frontend/input.h"
#include "frontend/loops.h"
#include "frontend/macros.h"
#include "frontend/scanner.h"
#include "frontend/tokenlists.h"
#include "pool_ids.h"

namespace ql {

namespace {

// The characters of string s become a line of input of their own.
void push_string_line(StringId s) {
    push_line_level();
    cur_level.origin = SRC_STRING;
    uint32_t len = string_length(s);
    uint32_t end = buf_first + len;
    if (end >= max_buffer_use) {
        if (end >= BUFFER_SIZE) {
            max_buffer_use = BUFFER_SIZE;
            capacity_overflow(S_CAP_BUFFER, static_cast<int32_t>(BUFFER_SIZE));
        }
        max_buffer_use = end + 1;
    }
    uint32_t j = string_starts[s];
    for (uint32_t k = buf_first; k < end; ++k) line_buf[k] = pool_chars[j++];
    cur_level.bound = static_cast<uint16_t>(end);
    line_buf[end] = '%';
    buf_first = end + 1;
    cur_level.cursor = cur_level.begin;
}

void string_input() {
    next_expanded_token();
    parse_primary();
    if (acc_type != VT_STRING) {
        show_bad_value(NULL_REF, S_NOT_A_STRING);
        set_help({S_HELP_NOT_A_STRING_1, S_HELP_NOT_A_STRING_2});
        // The token after the value is read again once the error is shown.
        put_back_error();
        drop_acc(0);
        return;
    }
    put_back_token();
    StringId s = static_cast<StringId>(acc_value);
    if (string_length(s) > 0) push_string_line(s);
    drop_acc(0);
}

void defer_one() {
    scan_token();
    NodeRef p = make_token_node();
    scan_token();
    if (tok_cmd <= MAX_EXPANDABLE)
        expand_one();
    else
        put_back_token();
    push_token_list(p, LK_BACKED_UP);
}

}  // namespace

void next_expanded_token() {
    scan_token();
    if (tok_cmd > MAX_EXPANDABLE) return;
    check_stack();
    NodeRef saved = stash_value();
    do {
        if (tok_cmd == CMD_MACRO)
            call_macro(static_cast<NodeRef>(tok_mod), NULL_REF, tok_sym);
        else
            expand_one();
        scan_token();
    } while (tok_cmd <= MAX_EXPANDABLE);
    unstash_value(saved);
}

void expand_one() {
    if (iq_value[IQ_TRACE_COMMANDS] > 65536 && tok_cmd != CMD_MACRO) show_command(tok_cmd, tok_mod);
    switch (tok_cmd) {
        case CMD_COND_OPEN:
            start_conditional();
            break;
        case CMD_COND_NEXT:
            continue_conditional();
            break;
        case CMD_FILE_INPUT:
            if (tok_mod > 0)
                end_file_now = true;
            else
                open_source_file();
            break;
        case CMD_LOOP_OPEN:
            start_loop();
            break;
        case CMD_LOOP_REPEAT:
            loop_repeat();
            break;
        case CMD_LOOP_EXIT_IF:
            exit_loop_if();
            break;
        case CMD_NO_OP:
            break;
        case CMD_STRING_INPUT:
            string_input();
            break;
        case CMD_DEFER_ONE:
            defer_one();
            break;
        case CMD_MACRO:
            call_macro(static_cast<NodeRef>(tok_mod), NULL_REF, tok_sym);
            break;
        default:
            break;
    }
}

}  // namespace ql
