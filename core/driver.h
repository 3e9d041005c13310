// The program driver: start-up, the run's life and its end.
#pragma once
#include <cstdint>

#include "core/types.h"

namespace ql {

// The banner that opens the terminal output and every transcript.
constexpr const char BANNER[] = "This is Agora QUILLANT, Version 2.718/Dos-RX 2.2";

extern uint8_t run_outcome;  // a RunOutcome; also the exit code
extern volatile uint16_t interrupt_pending;
extern uint16_t start_time[4];  // hour, minute, second, hundredths
extern uint32_t stack_size_at_start;
extern StringId base_banner;
extern bool input_read_only;
// The start-up is over and the statements run (run_outcome then becomes the exit code).
extern bool run_started;

// Set by the program entry: true in qlini.
extern bool initialising_variant;

// The features only the initialising variant has. qlini installs them before
// run_program; in qlrun they stay absent.
struct IniFeatures {
    bool (*load_pool_file)();        // code-page and pool files
    void (*build_initial_tables)();  // initial node store, primitives, other INI tables
    void (*dump_base)();             // writes the base file at the end of the run
};
extern const IniFeatures* ini_features;

// Command-line settings taken by the configuration step.
// Names follow the host's limits rather than DOS's 8-character names and 67-character
// directories.
struct RunOptions {
    char base_name[256];
    char code_page[256];
    char output_dir[4096];
    bool no_handle_enlarge, no_xms, no_ems;
    // --interaction=MODE: the interaction mode from the start of the run on, whatever
    // the base brings.
    bool interaction_given;
    uint8_t interaction;  // an InteractionMode
    // --outlines=LIST: the outline formats to export, whatever the settings say.
    bool outlines_given;
    uint8_t outlines;  // EXPORT_SVG and EXPORT_UFO bits
    char first_line[4096];
    uint32_t first_line_len;
    bool have_first_line;
};
extern RunOptions run_options;

int run_program(int argc, char** argv);
[[noreturn]] void leave_run();

}  // namespace ql
