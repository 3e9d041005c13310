// The platform layer: everything the interpreter needs from the host goes through here.
// Names of files arrive in the interpreter's own form ("\" separators) and are mapped
// to host paths at this boundary.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ql::dos {

// ---- terminal ----
// Writes bytes to the terminal; output is flushed before the call returns.
void term_write(const char* p, size_t n);
// Reads one host line (without its line end); false at end of terminal input.
bool term_read_line(std::string& line);
// Throws away keystrokes typed ahead, when the terminal is a real one.
void term_discard_typeahead();

// Test hooks: route the terminal through strings instead of the process's streams,
// or send its output to another descriptor (death tests read standard error).
void term_capture(std::string* output, const std::string* input);
void term_output_fd(int fd);

// ---- clock ----
struct HostClock {
    uint16_t hour, minute, second, hundredths;
    uint16_t year, month, day;
};
// The time of day and the date; SOURCE_DATE_EPOCH, when set, fixes both.
HostClock read_clock();

// ---- interrupts ----
// Ctrl-C sets *flag to 1 and does nothing else.
void install_interrupt_handler(volatile uint16_t* flag);

// ---- files ----
// A file handle of the host, or -1.
using FileHandle = int;
constexpr FileHandle NO_FILE = -1;

std::string host_path(const std::string& name);
// Opening returns NO_FILE and sets *err to the host error number on failure.
FileHandle open_read(const std::string& name, int* err = nullptr);
FileHandle open_write(const std::string& name, int* err = nullptr);
// Reads up to n bytes; returns the count (0 at end). A failing read ends the process.
size_t read_bytes(FileHandle f, void* p, size_t n);
// Writes n bytes; a failing write ends the process.
void write_bytes(FileHandle f, const void* p, size_t n);
void seek_to(FileHandle f, uint64_t pos);
void close_file(FileHandle f);
bool remove_file(const std::string& host_name);
// Output files that are useless half-written (the font files): from open_unfinished
// until finish_output the file is removed if the process ends on the way (a failed
// write, a fatal signal), so that no truncated file is left looking complete.
FileHandle open_unfinished(const std::string& name, int* err = nullptr);
// Closes such a file and keeps it.
void finish_output(FileHandle f);
// A whole file read at once by a tool (its name is a host path from its command line).
enum WholeFileResult : uint8_t {
    WHOLE_OK,
    WHOLE_MISSING,
    WHOLE_CANNOT_OPEN,
    WHOLE_TOO_LARGE,  // more than `limit` bytes
    WHOLE_CANNOT_READ,
};
WholeFileResult read_whole_file(const std::string& path, size_t limit, std::vector<uint8_t>& bytes);
// Writes `text` as the whole host file `path`; false on any failure.
bool write_whole_file(const std::string& path, const std::string& text);
// Makes the host directory `path`; true also when it is there already.
bool make_host_directory(const std::string& path);
// Removes the files in host directory `dir` whose names end in `suffix`.
void remove_files_ending(const std::string& dir, const std::string& suffix);

// ---- process ----
// Exit handlers run last-installed first on every way out of the process.
void add_exit_handler(void (*handler)());
[[noreturn]] void exit_process(int code);
// For running the interpreter inside another program (the fuzzer): instead of ending
// the process, exit_process runs the exit handlers and then calls hook, which must not
// return (it throws or jumps back to its caller's caller).
void set_exit_hook(void (*hook)(int code));
// True once a fatal signal has started the exit handlers: they then run inside the
// signal handler and may only do what is async-signal-safe (no allocation or freeing).
bool exiting_on_signal();
// A read or write of an open file failed: report the error number and end.
[[noreturn]] void io_failure(int err);

// ---- processor stack ----
// Called once at start-up from the outermost frame.
void mark_stack_base();
// Bytes of stack still available to the interpreter below this call.
size_t stack_bytes_left();
// Bytes available when mark_stack_base ran.
size_t stack_bytes_at_start();

}  // namespace ql::dos
