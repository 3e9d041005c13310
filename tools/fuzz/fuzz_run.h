// What the fuzz targets share: a run of the interpreter ends by throwing back to the
// target instead of leaving the process, and a watchdog presses the interrupt key when a
// run goes on for two seconds.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "core/driver.h"

namespace ql_fuzz {

struct RunEnded {
    int code;
};

// The exit hook of every run.
[[noreturn]] inline void end_of_run(int code) {
    throw RunEnded{code};
}

// A program of the language may run forever by its own design: a loop without an exit,
// a macro that calls itself as its last token, or error recovery that meets the same
// faulty statement again and again. After two seconds the watchdog presses the interrupt
// key, as the user at the terminal would; with no terminal input the run then ends through
// its own fatal-error path. A loop in the interpreter's own code never polls the key and
// still shows up as a timeout.
class Watchdog {
   public:
    Watchdog() : thread_([this] { watch(); }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

   private:
    void watch() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!wake_.wait_for(lock, std::chrono::seconds(2), [this] { return done_; }))
            ql::interrupt_pending = 1;
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

// Runs the interpreter with argv under the watchdog; its exit code.
inline int run_watched(int argc, char** argv) {
    ql::interrupt_pending = 0;
    try {
        Watchdog watchdog;
        ql::run_program(argc, argv);
    } catch (const RunEnded& e) {
        return e.code;
    }
    return -1;
}

// Every run must end through the interpreter's own exits with a code from 0 to 4;
// anything else is a finding. QL_FUZZ_SHOW=1 prints what each run said, to check by
// hand what an input does.
inline void check_outcome(int code, const std::string& terminal) {
    static const bool show = std::getenv("QL_FUZZ_SHOW") != nullptr;
    if (show) std::fprintf(stderr, "%s\n[exit code %d]\n", terminal.c_str(), code);
    if (code < 0 || code > 4) {
        std::fprintf(stderr, "exit code %d\n%s\n", code, terminal.c_str());
        std::abort();
    }
}

}  // namespace ql_fuzz
