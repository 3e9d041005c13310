// Common set-up for unit tests: fresh tables, the real message pool, and a terminal
// captured into strings.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/alloc.h"
#include "core/driver.h"
#include "core/nodestore.h"
#include "core/errors.h"
#include "core/print.h"
#include "core/strings.h"
#include "dos/host.h"
#include "eval/internals.h"
#include "eval/variables.h"
#include "geometry/pictures.h"
#include "frontend/filenames.h"
#include "frontend/input.h"
#include "frontend/scanner.h"
#include "frontend/symbols.h"

namespace ql::test {

class Fixture : public ::testing::Test {
   protected:
    std::string out;
    std::string in;

    void SetUp() override {
        dos::term_capture(&out, &in);
        // The processor-stack check measures from here, as the program does from main.
        dos::mark_stack_base();
        init_print_state();
        init_error_state();
        init_char_tables();
        init_string_pool();
        init_internals();
        init_file_names();
        init_input_stack();
        init_char_categories();
        clear_symbol_table();
        scan_mode = SM_NORMAL;
        // Room for every page whatever QL_FRAMES says; the back store goes at exit.
        init_paging_with_room(512);
        static bool handler_installed = false;
        if (!handler_installed) {
            handler_installed = true;
            dos::add_exit_handler(release_backing_store);
        }
        init_node_areas();
        init_value_nodes();
        init_picture_nodes();
        base_banner = 0;
        run_outcome = CLEAN;
        run_started = true;  // as in a run past its start-up
        std::memset(&run_options, 0, sizeof run_options);
        ASSERT_TRUE(load_pool_file()) << out;
        record_pool_baseline();
        out.clear();
        output_target = TO_TERMINAL;
    }

    void TearDown() override {
        flush_output();
        dos::term_capture(nullptr, nullptr);
    }

    // Everything printed to the terminal so far (flushed), then forgotten; the next
    // output starts in column 0 again.
    std::string take_output() {
        flush_output();
        terminal_column = 0;
        std::string s = out;
        out.clear();
        return s;
    }

    // Inside a death test: the child's terminal output goes to standard error, where
    // the test's pattern is matched.
    void terminal_to_stderr() {
        dos::term_capture(nullptr, &in);
        dos::term_output_fd(2);
    }

    // A pool string made from plain text.
    StringId str(const std::string& text) {
        reserve_pool(static_cast<uint32_t>(text.size()));
        for (char c : text) append_pool_char(static_cast<uint8_t>(c));
        return finish_string();
    }
};

}  // namespace ql::test
