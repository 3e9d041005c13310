// Fuzz target: runs a whole program of random bytes through qlini in no-stop mode with a
// small frame limit, so that paging is exercised as well. Every run must end through
// the interpreter's own exits with an exit code from 0 to 4; anything else (a crash, a
// sanitizer report, another code) is a finding.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/driver.h"
#include "core/initial.h"
#include "dos/host.h"
#include "tools/fuzz/fuzz_run.h"

namespace {

using ql_fuzz::end_of_run;

std::string terminal_sink;
const std::string no_terminal_input;
// The run works in a private directory; the fuzzer itself stays in the directory it was
// started from, so that relative paths on its command line keep their meaning.
char run_dir[] = "/tmp/ql-fuzz-XXXXXX";
char start_dir[4096];

void prepare_once() {
    static bool done = false;
    if (done) return;
    done = true;
    // The source file is written into a private directory, where the transcript goes too;
    // the message pool is found beside the fuzzer, in the build folder.
    if (!getcwd(start_dir, sizeof start_dir) || !mkdtemp(run_dir)) std::abort();
    setenv("QL_FRAMES", "4", 1);
    setenv("SOURCE_DATE_EPOCH", "1781352000", 1);
    ql::dos::set_exit_hook(end_of_run);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    prepare_once();
    if (chdir(run_dir) != 0) std::abort();
    FILE* f = std::fopen("fuzz.ql", "wb");
    if (!f) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);

    terminal_sink.clear();
    ql::dos::term_capture(&terminal_sink, &no_terminal_input);
    ql::initialising_variant = true;
    ql::ini_features = &ql::INI_FEATURES;
    char prog[] = "qlini";
    char first[] = "\\run_nonstop;";
    char include[] = "include";
    char name[] = "fuzz";
    char* argv[] = {prog, first, include, name, nullptr};
    const int code = ql_fuzz::run_watched(4, argv);
    if (chdir(start_dir) != 0) std::abort();
    ql_fuzz::check_outcome(code, terminal_sink);
    return 0;
}
