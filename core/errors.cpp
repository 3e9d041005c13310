// The error machinery: counting errors, the interactive dialogue, help lines and the
// fatal reports, all of which end in leave_run.
#include "core/errors.h"

#include "core/driver.h"
#include "core/lineinput.h"
#include "core/print.h"
#include "core/strings.h"
#include "dos/host.h"
#include "dos/screen.h"
#include "dos/config.h"
#include "frontend/commands.h"
#include "frontend/filenames.h"
#include "frontend/input.h"
#include "frontend/scanner.h"
#include "pool_ids.h"

namespace ql {

// Holds an InteractionMode, and the values are ordered: the dialogue's Q, R and S set SILENT,
// SILENT + 1 and SILENT + 2, and report_error tests for modes above SILENT.
uint8_t interaction_mode;
// Cleared only while handle_interrupt runs its report, so the dialogue then refuses digit answers
// and hides the deletion line of the menu.
bool deletions_allowed;
uint8_t error_count;
uint8_t help_count;
StringId help_texts[MAX_HELP_LINES];
bool use_error_help;
StringId error_help_text;
bool interrupts_allowed;
bool arith_overflowed;

void init_error_state() {
    interaction_mode = STOP_ON_ERROR;
    deletions_allowed = true;
    error_count = 0;
    help_count = 0;
    use_error_help = false;
    error_help_text = 0;
    interrupts_allowed = true;
    arith_overflowed = false;
}

void set_help(std::initializer_list<StringId> lines) {
    // help_texts[help_count - 1] is printed first, so the first line goes on top.
    help_count = 0;
    uint8_t n = static_cast<uint8_t>(lines.size());
    for (StringId s : lines) {
        if (help_count == MAX_HELP_LINES) break;
        // The lines are stored back to front. For {A, B} this gives help_texts[1] = A,
        // help_texts[0] = B and help_count 2, and the printing loops count help_count down, so A
        // prints first. Printing also leaves help_count at 0.
        help_texts[n - 1 - help_count] = s;
        ++help_count;
    }
}

void start_error_message(int32_t s) {
    put_fresh_string(S_ERROR_MARK);
    put_string(s);
}

namespace {

// A user-supplied help message: "%" ends a line, "%%" prints one "%".
void put_error_help_text() {
    StringId s = error_help_text;
    uint32_t j = string_starts[s], end = string_starts[s + 1];
    while (j < end) {
        if (pool_chars[j] != '%') {
            put_char(pool_chars[j]);
        } else if (j + 1 == end || pool_chars[j + 1] != '%') {
            put_newline();
        } else {
            ++j;
            put_char('%');
        }
        ++j;
    }
}

// One step down or up the scale nowhere < terminal < log < both; never past its ends.
void lower_target() {
    if (output_target > TO_NOWHERE && output_target <= TO_BOTH) --output_target;
}
void raise_target() {
    if (output_target < TO_BOTH) ++output_target;
}

bool context_at_file() {
    return context_stop_level > 0;
}

void print_error_menu() {
    put_string(S_ERROR_MENU_1);
    put_fresh_string(S_ERROR_MENU_2);
    put_fresh_string(S_ERROR_MENU_3);
    // The fourth part continues the third menu line without a fresh line, and only when the
    // context stopped at a file level.
    if (context_at_file()) put_string(S_ERROR_MENU_4);
    if (deletions_allowed) put_fresh_string(S_ERROR_MENU_5);
    put_fresh_string(S_ERROR_MENU_6);
}

void delete_tokens(uint32_t count) {
    // scan_token overwrites the current token, so it is saved here and restored afterwards. The
    // error still concerns the token that was current before the deletions.
    uint16_t save_cmd = tok_cmd;
    int32_t save_mod = tok_mod;
    uint16_t save_sym = tok_sym;
    interrupts_allowed = false;
    while (count > 0) {
        scan_token();
        // A discarded string literal gives back its reference, or the pool string would stay held.
        if (tok_cmd == CMD_STRING_LIT) release_string_ref(static_cast<StringId>(tok_mod));
        --count;
    }
    tok_cmd = save_cmd;
    tok_mod = save_mod;
    tok_sym = save_sym;
    interrupts_allowed = true;
    set_help({S_HELP_DELETED_1, S_HELP_DELETED_2});
    show_input_context();
}

void insert_from_terminal() {
    push_line_level();
    // The answer line holds more than "I", as in "Ifoo". The text after the letter is inserted:
    // the cursor starts past it and the letter becomes a blank. A bare "I" prompts for a line of
    // its own.
    if (buf_last > buf_first + 1) {
        cur_level.cursor = static_cast<uint16_t>(buf_first + 1);
        line_buf[buf_first] = ' ';
    } else {
        return_to_text_mode();
        put_string(S_INSERT_PROMPT);
        read_terminal_line();
        cur_level.cursor = static_cast<uint16_t>(buf_first);
    }
    cur_level.bound = static_cast<uint16_t>(buf_last);
    // Moving buf_first past the inserted line keeps later reads from overwriting it while its
    // level is open.
    buf_first = buf_last + 1;
}

// The conversation at an error in STOP_ON_ERROR mode; returns when the run goes on.
void error_dialogue() {
    for (;;) {
        drain_terminal_levels();
        return_to_text_mode();
        put_string(S_ERROR_PROMPT);
        read_terminal_line();
        // An empty answer resumes the run with nothing changed.
        if (buf_last == buf_first) return;
        uint8_t c = line_buf[buf_first];
        // Lower-case letters are raised by 32. A digit or other character below 'a' is left as it
        // is.
        if (c >= 'a') c = static_cast<uint8_t>(c - 32);
        if (c >= '0' && c <= '9' && deletions_allowed) {
            uint32_t count = c - '0';
            uint8_t d = line_buf[buf_first + 1];
            // The length test keeps a stale byte past the line from counting. "12" deletes twelve
            // tokens, and any third digit is ignored.
            if (buf_last > buf_first + 1 && d >= '0' && d <= '9') count = count * 10 + d - '0';
            delete_tokens(count);
            continue;
        }
        switch (c) {
            case 'E':
                if (context_at_file()) {
                    // When the stop level is the newest one, its data is in cur_level and not in
                    // input_levels.
                    const InputLevel& lv = context_stop_level == level_count
                                               ? cur_level
                                               : input_levels[context_stop_level];
                    put_fresh_string(S_EDIT_NOTICE_FILE);
                    put_string(lv.origin);
                    put_string(S_EDIT_NOTICE_LINE);
                    put_int(line_no);
                    request_editor(lv.kind, line_no);
                    interaction_mode = SCROLLING;
                    leave_run();
                }
                break;
            case 'H':
                if (use_error_help) {
                    put_error_help_text();
                    use_error_help = false;
                } else {
                    // After the help is shown, the pending help becomes the after-help lines, so a
                    // second H prints those.
                    if (help_count == 0) set_help({S_HELP_NO_HELP_1, S_HELP_NO_HELP_2});
                    while (help_count > 0) {
                        --help_count;
                        put_string(help_texts[help_count]);
                        put_newline();
                    }
                }
                set_help({S_HELP_AFTER_1, S_HELP_NO_HELP_2, S_HELP_AFTER_3, S_HELP_AFTER_4});
                continue;
            case 'I':
                insert_from_terminal();
                return;
            case 'Q':
            case 'R':
            case 'S':
                error_count = 0;
                interaction_mode = static_cast<uint8_t>(SILENT + (c - 'Q'));
                put_string(S_MODE_LEAD);
                put_string(c == 'Q' ? S_MODE_SILENT : c == 'R' ? S_MODE_NO_STOP : S_MODE_SCROLLING);
                // Q also moves output one step down, from both to the log or from the terminal to
                // nowhere.
                if (c == 'Q') lower_target();
                put_string(S_MODE_TRAILER);
                put_newline();
                return;
            case 'X':
                interaction_mode = SCROLLING;
                leave_run();
            default:
                break;
        }
        // Unknown letters and an E away from a file reach here and show the menu again.
        print_error_menu();
    }
}

}  // namespace

void report_error() {
    // The outcome only rises, so an earlier FATAL is never lowered to ERRORS.
    if (run_outcome < ERRORS) run_outcome = ERRORS;
    put_char('.');
    show_input_context();
    if (interaction_mode == STOP_ON_ERROR) {
        error_dialogue();
        return;
    }
    ++error_count;
    // Errors are counted only outside STOP_ON_ERROR. The hundredth one there ends the run as
    // FATAL.
    if (error_count == ERROR_LIMIT) {
        put_fresh_string(S_ERROR_LIMIT);
        run_outcome = FATAL;
        leave_run();
    }
    // Without interaction the help goes to the transcript only.
    if (interaction_mode > SILENT) lower_target();
    if (use_error_help) {
        put_fresh_string(S_EMPTY);
        put_error_help_text();
    } else {
        while (help_count > 0) {
            --help_count;
            put_fresh_string(help_texts[help_count]);
        }
    }
    put_newline();
    if (interaction_mode > SILENT) raise_target();
    put_newline();
}

void normalize_output() {
    output_target = transcript_open ? TO_BOTH : TO_TERMINAL;
    // The transcript is opened here only when job_stem is still 0.
    if (job_stem == 0) open_transcript();
    if (interaction_mode == SILENT) lower_target();
}

namespace {
[[noreturn]] void end_fatally() {
    // Switching away from STOP_ON_ERROR makes the report below skip the dialogue, which cannot be
    // held at a fatal stop. The report is made only if a transcript is open.
    if (interaction_mode == STOP_ON_ERROR) interaction_mode = SCROLLING;
    if (transcript_open) report_error();
    run_outcome = FATAL;
    leave_run();
}
}  // namespace

void fatal_stop(StringId help) {
    normalize_output();
    start_error_message(S_FATAL_MARK);
    set_help({help});
    end_fatally();
}

void capacity_overflow(StringId name, int32_t size) {
    normalize_output();
    start_error_message(S_CAPACITY_MARK);
    put_string(name);
    put_char('=');
    put_int(size);
    put_char(']');
    set_help({S_HELP_CAPACITY_1, S_HELP_CAPACITY_2});
    end_fatally();
}

void stack_overflow() {
    capacity_overflow(S_CAP_STACK, static_cast<int32_t>(stack_size_at_start));
}

void check_stack() {
    // Below 1024 bytes of free stack the run stops. The report gives the stack size recorded at
    // start, not what is left.
    if (dos::stack_bytes_left() < 1024) stack_overflow();
}

void internal_confusion(StringId where) {
    normalize_output();
    // The message and help differ when errors were already reported, since the confusion may then
    // follow from them.
    if (run_outcome < ERRORS) {
        start_error_message(S_CONFUSION_1);
        set_help({S_HELP_CONFUSION_1});
    } else {
        start_error_message(S_CONFUSION_2);
        set_help({S_HELP_CONFUSION_2A, S_HELP_CONFUSION_2B});
    }
    put_string(where);
    put_char(')');
    end_fatally();
}

void report_missing(StringId token) {
    start_error_message(S_MISSING_1);
    put_string(token);
    put_string(S_MISSING_2);
}

void report_arith_overflow() {
    start_error_message(S_ARITH_OVERFLOW);
    set_help({S_HELP_OVERFLOW_1, S_HELP_OVERFLOW_2, S_HELP_OVERFLOW_3, S_HELP_OVERFLOW_4});
    report_error();
    // The flag is cleared only after the report, whatever the dialogue did.
    arith_overflowed = false;
}

void handle_interrupt() {
    // While interrupts are barred, as in delete_tokens, interrupt_pending stays set, so a later
    // poll_interrupt handles it.
    if (!interrupts_allowed) return;
    interaction_mode = STOP_ON_ERROR;
    // The interrupt must reach the terminal: log becomes both and nowhere becomes terminal.
    if (output_target == TO_LOG || output_target == TO_NOWHERE) raise_target();
    start_error_message(S_INTERRUPTED);
    set_help({S_HELP_INTERRUPT_1, S_HELP_INTERRUPT_2, S_HELP_INTERRUPT_3});
    deletions_allowed = false;
    report_error();
    deletions_allowed = true;
    interrupt_pending = 0;
}

bool io_succeeded(int host_error) {
    if (host_error == 0) return true;
    // Running out of file handles is fatal and reports the host's handle table size. Any other
    // error number just returns false.
    if (host_error == EMFILE || host_error == ENFILE)
        capacity_overflow(S_CAP_OPEN_FILES, dos::handle_table_size());
    return false;
}

}  // namespace ql
