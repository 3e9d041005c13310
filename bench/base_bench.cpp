// What loading a base costs: the default base plain.bas (from beside the benchmark in the
// build folder) opened, read with all its checks and closed, as qlrun does at start-up.
// bench/run_base sets this beside the time of a whole trivial qlrun run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "core/driver.h"
#include "core/errors.h"
#include "core/nodestore.h"
#include "core/print.h"
#include "core/strings.h"
#include "dos/host.h"
#include "eval/internals.h"
#include "frontend/filenames.h"
#include "frontend/input.h"
#include "frontend/symbols.h"
#include "output/basefile.h"

namespace ql {
namespace {

void BM_LoadDefaultBase(benchmark::State& state) {
    static std::string said;
    static const std::string nothing;
    dos::term_capture(&said, &nothing);
    std::memset(&run_options, 0, sizeof run_options);
    std::strcpy(run_options.base_name, "plain");
    init_print_state();
    init_error_state();
    init_char_tables();
    init_string_pool();
    init_internals();
    init_file_names();
    init_input_stack();
    clear_symbol_table();
    init_paging_with_room(512);
    bool ok = true;
    for (auto _ : state) {
        cur_level.cursor = 0;
        cur_level.bound = 0;
        line_buf[0] = ' ';
        if (!open_base_file() || !load_base()) ok = false;
        close_base_file();
    }
    release_backing_store();
    dos::term_capture(nullptr, nullptr);
    if (!ok) state.SkipWithError(("plain.bas did not load: " + said).c_str());
}
BENCHMARK(BM_LoadDefaultBase)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ql
