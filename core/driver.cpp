// The program driver: from an empty process to the statement loop, and from the end
// command (or a fatal error) to the exit code.
#include "core/driver.h"

#include "frontend/conditionals.h"
#include "frontend/loops.h"

#include <cstring>

#include "core/errors.h"
#include "core/lineinput.h"
#include "core/print.h"
#include "core/strings.h"
#include "dos/config.h"
#include "dos/host.h"
#include "dos/screen.h"
#include "eval/deps.h"
#include "eval/internals.h"
#include "eval/savestack.h"
#include "eval/statements.h"
#include "frontend/filenames.h"
#include "frontend/input.h"
#include "frontend/scanner.h"
#include "frontend/tokenlists.h"
#include "frontend/symbols.h"
#include "core/alloc.h"
#include "core/nodestore.h"
#include "core/arith.h"
#include "geometry/autoround.h"
#include "output/basefile.h"
#include "output/metricfile.h"
#include "output/outline_export.h"
#include "output/rasterfile.h"
#include "pool_ids.h"

namespace ql {

uint8_t run_outcome = FATAL;
volatile uint16_t interrupt_pending;
uint16_t start_time[4];
uint32_t stack_size_at_start;
StringId base_banner;
bool input_read_only;
bool initialising_variant;
const IniFeatures* ini_features;
bool run_started;

namespace {

[[noreturn]] void startup_failure() {
    flush_output();
    dos::exit_process(EXIT_STARTUP_FAILURE);
}

// The fixed capacities must fit each other; the result names the first relation that
// does not hold, 0 when all do.
int capacity_check() {
    if (CONTEXT_SIZE != MAX_LINE) return 1;
    if (CONTEXT_HALF + 3 >= MAX_LINE) return 2;
    if (MAX_OPEN_FILES > LK_LINE_MAX) return 3;
    if (POOL_SIZE > 65535 || MAX_STRINGS > 65535 - 256) return 4;
    if (BUFFER_SIZE < 2 * MAX_LINE || BUFFER_SIZE > 65534) return 5;
    if (IQ_PREDEFINED > IQ_MAX || IQ_MAX > 255) return 6;
    if (PARAM_LIMIT > 255 || INPUT_STACK_SIZE > 255) return 7;
    return 0;
}

void init_all_tables() {
    init_error_state();
    init_char_tables();
    init_string_pool();
    init_internals();
    init_file_names();
    clear_symbol_table();
    if (initialising_variant) init_char_categories();
    base_banner = 0;
    // The start values of the other parts' state: nothing open, nothing pending, the
    // scanner reading plainly. (A base brings its own job hook and serial counter.)
    scan_mode = SM_NORMAL;
    scan_mode_info = 0;
    init_conditionals();
    init_loops();
    init_save_stack();
    init_dependency_state();
    init_glyph_data();
    init_metric_data();
    init_raster_file();
    init_screen();
    each_job_symbol = 0;
    help_message = 0;
    help_override = false;
    long_help_shown = false;
}

void set_clock_internals() {
    iq_value[IQ_TIME] = (start_time[0] * 60 + start_time[1]) * 65536;
    dos::HostClock c = dos::read_clock();
    iq_value[IQ_DAY] = c.day * 65536;
    iq_value[IQ_MONTH] = c.month * 65536;
    iq_value[IQ_YEAR] = c.year * 65536;
}

// --interaction on the command line: the mode from the first line on, in place of the
// start value and of the mode a base brings.
void apply_interaction_option() {
    if (run_options.interaction_given) interaction_mode = run_options.interaction;
}

void skip_blanks_at_cursor() {
    while (cur_level.cursor < buf_last && line_buf[cur_level.cursor] == ' ') ++cur_level.cursor;
}

// The first line comes from the command line, or else from the "**" prompt.
bool obtain_first_line() {
    if (run_options.have_first_line) {
        load_line_from_host(run_options.first_line, run_options.first_line_len);
        cur_level.cursor = static_cast<uint16_t>(buf_first);
        skip_blanks_at_cursor();
        return true;
    }
    for (;;) {
        terminal_text("**");
        if (!read_line(TERMINAL_SLOT)) {
            terminal_line_end();
            terminal_text("! End of file on the terminal... why?");
            terminal_line_end();
            return false;
        }
        terminal_column = 0;
        cur_level.cursor = static_cast<uint16_t>(buf_first);
        skip_blanks_at_cursor();
        if (cur_level.cursor < buf_last) return true;
        terminal_text("Please type the name of your input file.");
        terminal_line_end();
    }
}

void print_banner() {
    put_text(BANNER);
    if (base_banner == 0)
        put_text(" (no base preloaded)");
    else
        put_string(base_banner);
    put_newline();
    put_text(T_LEGAL_1);
    put_newline();
    put_text(T_LEGAL_2);
    put_newline();
}

void print_usage_report() {
    uint8_t saved = output_target;
    output_target = TO_LOG;
    put_char(' ');
    put_newline();
    put_text("Here is how much of QUILLANT's memory");
    put_text(" you used:");
    put_newline();
    int32_t strings = max_string_count - initial_string_count;
    put_char(' ');
    put_int(strings);
    put_text(" string");
    if (strings != 1) put_char('s');
    put_text(" out of ");
    put_int(static_cast<int32_t>(MAX_STRINGS - initial_string_count));
    put_newline();
    put_char(' ');
    put_int(max_pool_end - initial_pool_end);
    put_text(" string characters out of ");
    put_int(static_cast<int32_t>(POOL_SIZE - initial_pool_end));
    put_newline();
    put_char(' ');
    put_int(memory_words_spanned());
    put_text(" words of memory out of ");
    put_int(65535);
    put_newline();
    put_char(' ');
    put_int(names_created);
    put_text(" symbolic tokens out of ");
    put_int(2100);
    put_newline();
    put_char(' ');
    put_int(level_peak);
    put_text("i,");
    put_int(iq_count);
    put_text("n,");
    put_int(rounding_high);
    put_text("r,");
    put_int(param_peak);
    put_text("p,");
    put_int(static_cast<int32_t>(max_buffer_use + 1));
    put_text("b stack positions out of ");
    put_text("200i,200n,300r,150p,500b");
    put_newline();
    output_target = saved;
}

uint16_t elapsed_seconds(const dos::HostClock& end) {
    // Unsigned 16-bit arithmetic throughout, as the report has always been computed.
    uint16_t hours = static_cast<uint16_t>((end.hour + 24u - start_time[0]) % 24u);
    uint16_t minutes = static_cast<uint16_t>(hours * 60u + end.minute - start_time[1]);
    return static_cast<uint16_t>(minutes * 60u + end.second - start_time[2]);
}

[[noreturn]] void end_of_run() {
    if (iq_value[IQ_TRACE_STATS] > 0 && transcript_open) print_usage_report();
    prepare_outline_export();
    if (rf_char_start > 0 || iq_value[IQ_FONT_MAKING] > 0) {
        // No value is needed any more: the metric writer's sorting lists get the whole
        // variable-size area.
        reset_low_area();
        write_metric_file();
        if (rf_char_start > 0) rf_finish();
    }
    // The outlines go beside the font files; they never change those.
    export_outlines();
    end_screen_use();
    if (transcript_open) {
        uint8_t saved = output_target;
        output_target = TO_LOG;
        if (log_column > 0) put_newline();
        output_target = saved;
        flush_output();
        report_paging(log_file);
        close_transcript();
        output_target = static_cast<uint8_t>(output_target >= 2 ? output_target - 2 : 0);
        if (output_target == TO_TERMINAL) {
            put_fresh_string(S_TRANSCRIPT_NOTICE);
            put_transcript_name();
            put_char('.');
        }
    }
    put_newline();
    dos::HostClock now = dos::read_clock();
    char line[64];
    std::snprintf(line, sizeof line, "Time used: %u seconds", elapsed_seconds(now));
    flush_output();
    // The time goes on a line of its own even when the last output went nowhere.
    if (terminal_column > 0) terminal_line_end();
    terminal_text(line);
    terminal_line_end();
    close_all_input_files();
    flush_output();
    // A run that ends before it has started (a fatal error while the first line or
    // the first file is being read) has the start-up failure's exit code.
    dos::exit_process(run_started ? run_outcome : EXIT_STARTUP_FAILURE);
}

void final_cleanup() {
    int32_t ending_modifier = tok_mod;
    if (job_stem == 0) open_transcript();
    while (level_count > 0) {
        if (at_line_level())
            pop_line_level();
        else
            pop_token_list();
    }
    while (loop_top != NULL_REF) end_loop();
    while (cond_top != NULL_REF) pop_conditional();
    while (open_paren_count > 0) {
        put_string(S_FILE_DISPLAY_CLOSE);
        --open_paren_count;
    }
    if (run_outcome != CLEAN && (run_outcome == WARNED || interaction_mode < STOP_ON_ERROR) &&
        output_target == TO_BOTH) {
        output_target = TO_TERMINAL;
        put_fresh_string(S_SEE_TRANSCRIPT);
        output_target = TO_BOTH;
    }
    if (ending_modifier == 1) {
        if (initialising_variant && ini_features)
            ini_features->dump_base();
        else
            put_fresh_string(S_DUMP_ONLY_INI);
    }
}

}  // namespace

int run_program(int argc, char** argv) {
    run_started = false;
    dos::mark_stack_base();
    configure(argc, argv);

    run_outcome = FATAL;
    stack_size_at_start = static_cast<uint32_t>(dos::stack_bytes_at_start());
    dos::HostClock clock = dos::read_clock();
    start_time[0] = clock.hour;
    start_time[1] = clock.minute;
    start_time[2] = clock.second;
    start_time[3] = clock.hundredths;
    input_read_only = true;
    dos::install_interrupt_handler(&interrupt_pending);

    if (int c = capacity_check(); c != 0) {
        char line[32];
        std::snprintf(line, sizeof line, "---case %d", c);
        terminal_text("Ouch---my internal constants have been clobbered!");
        terminal_text(line);
        terminal_line_end();
        startup_failure();
    }
    init_print_state();
    // The large tables are static arrays; the page frames of the node store are the
    // only memory taken at run time (and a failure there only stops their growth).
    init_paging();
    init_all_tables();
    apply_interaction_option();
    if (initialising_variant && ini_features) {
        if (!ini_features->load_pool_file()) startup_failure();
        ini_features->build_initial_tables();
        base_banner = S_INI_BANNER;
        record_pool_baseline();
        set_clock_internals();
    }

    output_target = TO_TERMINAL;
    terminal_column = log_column = 0;
    output_tally = 0;
    print_banner();

    job_stem = 0;
    transcript_open = false;
    init_input_stack();
    if (!obtain_first_line()) startup_failure();
    cur_level.bound = static_cast<uint16_t>(buf_last);
    buf_first = buf_last + 1;

    if (base_banner == 0 || line_buf[cur_level.cursor] == '&') {
        if (base_banner != 0) {
            // The tables just built give way to the base's.
            init_all_tables();
        }
        if (!open_base_file()) startup_failure();
        if (!load_base()) {
            close_base_file();
            startup_failure();
        }
        close_base_file();
        skip_blanks_at_cursor();
        apply_interaction_option();
    }
    if (run_options.code_page[0]) {
        put_text("code page=");
        put_text(run_options.code_page);
        put_newline();
    }

    line_buf[cur_level.bound] = '%';
    set_clock_internals();
    seed_random(iq_value[IQ_TIME] / 65536 + iq_value[IQ_DAY]);
    output_target = interaction_mode == SILENT ? TO_NOWHERE : TO_TERMINAL;
    if (cur_level.cursor < cur_level.bound && line_buf[cur_level.cursor] != '\\')
        open_source_file();
    run_outcome = CLEAN;
    run_started = true;
    if (each_job_symbol != 0) {
        tok_sym = each_job_symbol;
        tok_cmd = symbol_command(each_job_symbol);
        tok_mod = symbol_operand(each_job_symbol);
        put_back_token();
    }

    exec_program();
    final_cleanup();
    end_of_run();
}

void leave_run() {
    end_of_run();
}

}  // namespace ql
