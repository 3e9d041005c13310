// Process-level services: exit handlers, the interrupt key, I/O failures and the
// processor-stack budget.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos/host.h"

namespace ql::dos {

namespace {
constexpr int MAX_EXIT_HANDLERS = 8;
void (*exit_handlers[MAX_EXIT_HANDLERS])();
int exit_handler_count = 0;

volatile uint16_t* interrupt_flag = nullptr;

// Set by the fatal-signal handler before it runs the exit handlers, so that they can
// tell they must keep to async-signal-safe calls.
volatile sig_atomic_t on_signal_path = 0;

void run_exit_handlers() {
    // Each handler runs once, newest first, even if one of them exits again.
    while (exit_handler_count > 0) exit_handlers[--exit_handler_count]();
}

extern "C" void on_interrupt(int) {
    if (interrupt_flag) *interrupt_flag = 1;
}

extern "C" void on_fatal_signal(int sig) {
    // The back store is released before the process dies; then the signal's own
    // action (core dump or termination) proceeds.
    on_signal_path = 1;
    run_exit_handlers();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

uintptr_t stack_base = 0;
size_t stack_budget = 0;
}  // namespace

void add_exit_handler(void (*handler)()) {
    static bool installed = false;
    if (!installed) {
        installed = true;
        // A plain return from main (or std::exit anywhere) runs them as well.
        std::atexit(run_exit_handlers);
        for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGFPE, SIGILL, SIGABRT})
            ::signal(sig, on_fatal_signal);
#if !defined(__SANITIZE_ADDRESS__)
        // Under the address sanitizer its own report of a bad access is worth more.
        for (int sig : {SIGSEGV, SIGBUS}) ::signal(sig, on_fatal_signal);
#endif
        // A closed pipe shows up as a failed write, which ends the run through the handlers.
        ::signal(SIGPIPE, SIG_IGN);
    }
    if (exit_handler_count < MAX_EXIT_HANDLERS) exit_handlers[exit_handler_count++] = handler;
}

namespace {
void (*exit_hook)(int) = nullptr;
}  // namespace

void set_exit_hook(void (*hook)(int code)) {
    exit_hook = hook;
}

void exit_process(int code) {
    run_exit_handlers();
    if (exit_hook) exit_hook(code);
    std::_Exit(code);
}

bool exiting_on_signal() {
    return on_signal_path != 0;
}

void io_failure(int err) {
    char line[64];
    int n = std::snprintf(line, sizeof line, "\nRuntime error %d: file input/output failed\n", err);
    if (n > 0) (void)!::write(2, line, static_cast<size_t>(n));
    exit_process(err > 0 && err < 256 ? err : 255);
}

void install_interrupt_handler(volatile uint16_t* flag) {
    interrupt_flag = flag;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_interrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
}

void mark_stack_base() {
    volatile char here = 0;
    stack_base = reinterpret_cast<uintptr_t>(&here);
    struct rlimit rl;
    size_t limit = 8u << 20;
    if (::getrlimit(RLIMIT_STACK, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
        limit = static_cast<size_t>(rl.rlim_cur);
    if (limit > (64u << 20)) limit = 64u << 20;
    // Keep a reserve for what runs after the overflow is detected (the error report
    // and the end of the run) and for the frames below this one.
    constexpr size_t reserve = 1u << 20;
    stack_budget = limit > 2 * reserve ? limit - reserve : limit / 2;
}

size_t stack_bytes_left() {
    volatile char here = 0;
    uintptr_t now = reinterpret_cast<uintptr_t>(&here);
    size_t used = stack_base > now ? stack_base - now : 0;
    return used >= stack_budget ? 0 : stack_budget - used;
}

size_t stack_bytes_at_start() {
    return stack_budget;
}

}  // namespace ql::dos
