// Line levels of the input stack, the line buffer's bookkeeping, and the display of
// the input context that accompanies every error message.
#include "frontend/input.h"

#include "core/driver.h"
#include "core/errors.h"
#include "core/lineinput.h"
#include "core/print.h"
#include "core/strings.h"
#include "dos/screen.h"
#include "eval/internals.h"
#include "frontend/filenames.h"
#include "frontend/tokenlists.h"
#include "pool_ids.h"

namespace ql {

// The level being read; the levels beneath it are saved in input_levels[0..level_count-1].
InputLevel cur_level;
// One slot beyond the stack's limit, so show_input_context can copy cur_level to index level_count
// even when the stack is full.
InputLevel input_levels[INPUT_STACK_SIZE + 1];
uint8_t level_count;
uint8_t level_peak;
uint8_t open_file_count;
int32_t line_no;
// Indexed by a line level's kind (1..MAX_OPEN_FILES): the enclosing line number, saved by
// push_line_level and restored by pop_line_level.
int32_t saved_line_no[MAX_OPEN_FILES + 1];
uint32_t open_paren_count;
NodeRef param_stack[PARAM_LIMIT];
uint8_t param_top;
int32_t param_peak;
uint8_t line_buf[BUFFER_SIZE + 2];
uint32_t buf_first, buf_last, max_buffer_use;
bool end_file_now;
uint8_t context_stop_level;
int32_t context_first_count;

void init_input_stack() {
    level_count = level_peak = 0;
    open_file_count = 0;
    open_paren_count = 0;
    max_buffer_use = 0;
    param_top = 0;
    param_peak = 0;
    // The fields are kind, begin, cursor, bound and origin: terminal level 0 with an empty line at
    // position 1, matching buf_first.
    cur_level = InputLevel{0, 1, 1, 1, SRC_TERMINAL};
    line_no = 0;
    end_file_now = false;
    buf_first = 1;
    context_stop_level = 0;
}

void save_current_level() {
    // The peak is taken before the push, so it records the depth reached before this level was
    // saved.
    if (level_count > level_peak) level_peak = level_count;
    if (level_count == INPUT_STACK_SIZE)
        capacity_overflow(S_CAP_INPUT_STACK, static_cast<int32_t>(INPUT_STACK_SIZE));
    input_levels[level_count++] = cur_level;
}

// The new level's kind is the number of open line levels. Its text starts at buf_first, just past
// the lines of the levels beneath it, and the caller sets bound, cursor and origin.
void push_line_level() {
    if (open_file_count == MAX_OPEN_FILES)
        capacity_overflow(S_CAP_OPEN_INPUT_FILES, MAX_OPEN_FILES);
    if (buf_first == BUFFER_SIZE)
        capacity_overflow(S_CAP_BUFFER, static_cast<int32_t>(BUFFER_SIZE));
    ++open_file_count;
    save_current_level();
    cur_level.kind = open_file_count;
    saved_line_no[cur_level.kind] = line_no;
    cur_level.begin = static_cast<uint16_t>(buf_first);
    cur_level.origin = SRC_TERMINAL;
}

void pop_line_level() {
    // Resetting buf_first gives the level's buffer space back. Line levels open and close in stack
    // order, so the kind must equal open_file_count.
    buf_first = cur_level.begin;
    line_no = saved_line_no[cur_level.kind];
    if (cur_level.kind != open_file_count) internal_confusion(S_WORD_END_OF_FILE_INPUT);
    // Only origins above SRC_STRING name a file, so terminal and string levels close nothing.
    if (cur_level.origin > SRC_STRING) close_input_file(cur_level.kind);
    cur_level = input_levels[--level_count];
    --open_file_count;
}

void drain_terminal_levels() {
    // Pops only terminal line levels that have been read to the end; level 0 is never popped.
    while (at_line_level() && cur_level.origin == SRC_TERMINAL && level_count > 0 &&
           cur_level.cursor == cur_level.bound)
        pop_line_level();
    put_newline();
    dos::term_discard_typeahead();
}

void confirm_line() {
    cur_level.bound = static_cast<uint16_t>(buf_last);
    // Without pausing, or below scrolling mode, the line read is simply accepted.
    if (iq_value[IQ_PAUSING] <= 0 || interaction_mode < SCROLLING) return;
    put_newline();
    for (uint32_t k = cur_level.begin; k < cur_level.bound; ++k) put_string(line_buf[k]);
    // The reply is read just past the shown line. For example, with begin 10 and bound 30, a
    // four-character reply at 30..33 is copied to 10..13 and bound becomes 14. An empty reply
    // keeps the file's line.
    buf_first = cur_level.bound;
    return_to_text_mode();
    put_string(S_PAUSE_PROMPT);
    read_terminal_line();
    if (buf_last > buf_first) {
        // The typed line replaces the file's line.
        uint32_t n = buf_last - buf_first;
        for (uint32_t k = 0; k < n; ++k) line_buf[cur_level.begin + k] = line_buf[buf_first + k];
        cur_level.bound = static_cast<uint16_t>(cur_level.begin + n);
    }
}

namespace {

// Reads cur_level, not input_levels[index]; index only marks the bottom level, so that only that
// terminal level gets the terminal label.
void print_level_label(uint32_t index) {
    const InputLevel& lv = cur_level;
    if (lv.kind <= LK_LINE_MAX) {
        if (lv.origin == SRC_TERMINAL && index == 0)
            put_string(S_LABEL_TERMINAL);
        else if (lv.origin <= SRC_TERMINAL_READ)
            put_string(S_LABEL_TERMINAL_READ);
        else if (lv.origin == SRC_STRING)
            put_string(S_LABEL_STRING);
        else {
            put_string(S_LABEL_LINE);
            put_int(line_no);
        }
        put_char(' ');
        return;
    }
    switch (lv.kind) {
        case LK_ENDLESS_BODY:
            put_string(S_LABEL_ENDLESS_LOOP);
            break;
        case LK_LOOP_BODY:
            put_string(S_LABEL_LOOP_VALUE_1);
            // For a loop body, bound is an index into param_stack holding the loop's current
            // value, if any.
            if (param_stack[lv.bound] != 0) put_level_value(param_stack[lv.bound]);
            put_string(S_LABEL_LOOP_VALUE_2);
            break;
        case LK_PARAM_TEXT:
            put_string(S_LABEL_ARGUMENT);
            break;
        case LK_BACKED_UP:
            put_string(lv.cursor == 0 ? S_LABEL_ALREADY_READ : S_LABEL_PUT_BACK);
            break;
        case LK_INSERTED:
            put_string(S_LABEL_INSERTED);
            break;
        case LK_MACRO:
            put_newline();
            put_macro_name(lv);
            put_string(S_LABEL_MACRO_TAIL);
            break;
        default:
            put_char('?');
            break;
    }
}

// Marks the break point of the context display at the current tally.
void set_break_point() {
    context_first_count = output_tally;
    // Caps what is kept after the break point at MAX_LINE - CONTEXT_HALF characters, and never
    // below MAX_LINE in total.
    context_limit = output_tally + 1 + static_cast<int32_t>(MAX_LINE - CONTEXT_HALF);
    if (context_limit < static_cast<int32_t>(MAX_LINE)) context_limit = MAX_LINE;
}

void print_level_text() {
    const InputLevel& lv = cur_level;
    if (lv.kind <= LK_LINE_MAX) {
        for (uint32_t k = lv.begin; k < lv.bound; ++k) {
            if (k == lv.cursor) set_break_point();
            put_string(line_buf[k]);
        }
    } else if (lv.kind == LK_MACRO) {
        show_macro_level(lv.begin, lv.cursor, 100000);
    } else {
        put_token_list(lv.begin, lv.cursor, 100000, 0);
    }
}

void show_one_level(uint32_t index) {
    output_tally = 0;
    uint8_t saved = output_target;
    put_fresh_string(S_EMPTY);
    print_level_label(index);
    int32_t l = output_tally;
    output_target = TO_CONTEXT_BUFFER;
    output_tally = 0;
    context_limit = 1000000;
    print_level_text();
    output_target = saved;
    // The cursor was never reached (or the level is a token list that sets no break), so the break
    // falls at the end of the text.
    if (context_limit == 1000000) set_break_point();
    int32_t first_count = context_first_count;
    int32_t shown_end = output_tally < context_limit ? output_tally : context_limit;
    int32_t m = shown_end - first_count;
    int32_t n;
    // The first line shows the label and the text before the break. For example, with l = 10 and
    // first_count = 60 the total is 70 > 50, so it is cut to characters 23..59 after the marker.
    // The second line is then indented by n = CONTEXT_HALF.
    if (l + first_count <= static_cast<int32_t>(CONTEXT_HALF)) {
        for (int32_t q = 0; q < first_count; ++q)
            put_raw_char(context_chars[static_cast<uint32_t>(q) % CONTEXT_SIZE]);
        n = l + first_count;
    } else {
        put_string(S_CONTEXT_MARKER);
        int32_t from = l + first_count - static_cast<int32_t>(CONTEXT_HALF) + 3;
        for (int32_t q = from; q < first_count; ++q)
            put_raw_char(context_chars[static_cast<uint32_t>(q) % CONTEXT_SIZE]);
        n = CONTEXT_HALF;
    }
    put_newline();
    for (int32_t q = 0; q < n; ++q) put_char(' ');
    int32_t p = m;
    // Keeps the second line within MAX_LINE, leaving room for the truncation mark.
    if (m + n > static_cast<int32_t>(MAX_LINE)) p = static_cast<int32_t>(MAX_LINE) - n - 3;
    for (int32_t q = first_count; q < first_count + p; ++q)
        put_raw_char(context_chars[static_cast<uint32_t>(q) % CONTEXT_SIZE]);
    if (m + n > static_cast<int32_t>(MAX_LINE)) put_string(S_CONTEXT_TRUNCATED);
}

}  // namespace

void show_input_context() {
    // cur_level is copied into the top slot so the loop treats every level alike. The display
    // overwrites cur_level, which is restored at the end.
    input_levels[level_count] = cur_level;
    uint32_t index = level_count;
    for (;;) {
        cur_level = input_levels[index];
        bool shown =
            !(cur_level.kind == LK_BACKED_UP && cur_level.cursor == 0 && index < level_count);
        if (shown) show_one_level(index);
        bool go_on;
        if (cur_level.kind > LK_LINE_MAX)
            go_on = true;
        else
            go_on = cur_level.origin <= SRC_STRING && index > 0;
        if (!go_on || index == 0) break;
        --index;
    }
    context_stop_level = static_cast<uint8_t>(index);
    cur_level = input_levels[level_count];
}

}  // namespace ql
