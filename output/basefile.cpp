// Finding and loading base files.
#include "output/basefile.h"

#include <string>

#include "core/driver.h"
#include "core/print.h"
#include "dos/config.h"
#include "dos/host.h"
#include "frontend/filenames.h"
#include "frontend/input.h"

namespace ql {

namespace {
dos::FileHandle base_file = dos::NO_FILE;

bool try_open_base() {
    std::string candidates[4];
    int n = candidate_names(SEARCH_BASES, packed_name, candidates, 4);
    for (int i = 0; i < n; ++i) {
        base_file = dos::open_read(candidates[i]);
        if (base_file != dos::NO_FILE) return true;
    }
    return false;
}
}  // namespace

bool open_base_file() {
    uint32_t loc = cur_level.cursor;
    if (line_buf[loc] == '&') {
        ++loc;
        uint32_t j = loc;
        while (j < cur_level.bound && line_buf[j] != ' ') ++j;
        if (j > loc) {
            pack_base_name(loc, j - 1);
            if (try_open_base()) {
                cur_level.cursor = static_cast<uint16_t>(j);
                return true;
            }
        }
        terminal_text("Sorry, I can't find that base;");
        terminal_text(" will try ");
        terminal_text(run_options.base_name);
        terminal_text(".");
        terminal_line_end();
    }
    packed_name = std::string(run_options.base_name) + ".bas";
    if (try_open_base()) return true;
    terminal_text("I can't find the default (");
    terminal_text(run_options.base_name);
    terminal_text(") base file!");
    terminal_line_end();
    return false;
}

// The base-file reader comes with the dump; until then no base can be loaded.
bool load_base() {
    terminal_text("(Fatal base file error; I'm stymied)");
    terminal_line_end();
    return false;
}

void close_base_file() {
    dos::close_file(base_file);
    base_file = dos::NO_FILE;
}

}  // namespace ql
