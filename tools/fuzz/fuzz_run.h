// What the fuzz targets share: a run of the interpreter ends by throwing back to the
// target instead of leaving the process, and a watchdog presses the interrupt key when a
// run goes on for two seconds.
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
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

}  // namespace ql_fuzz
