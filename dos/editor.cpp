// The editor request: the error dialogue's "edit" answer ends the run, and the editor is
// started afterwards on the file and line where the error was found. This host has no
// launcher to hand the request to, so the program starts the editor itself once the run
// is over, and waits for it; the run's exit code stays the program's.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/lineinput.h"
#include "dos/config.h"
#include "dos/host.h"
#include "pool_ids.h"

extern char** environ;

namespace ql {

namespace {
// The full name each input file slot was opened under (slot 0 is the terminal).
std::string input_names[INPUT_FILE_SLOTS + 1];

bool editor_requested = false;
std::string requested_file;
int32_t requested_line;

void say(const std::string& text) {
    std::string line = text + "\n";
    dos::term_write(line.data(), line.size());
}

// The words of the editor command, split at blanks and tabs; quotes and every other
// character are taken as they stand.
std::vector<std::string> command_words(const std::string& command) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < command.size()) {
        while (i < command.size() && (command[i] == ' ' || command[i] == '\t')) ++i;
        size_t j = i;
        while (j < command.size() && command[j] != ' ' && command[j] != '\t') ++j;
        if (j > i) words.push_back(command.substr(i, j - i));
        i = j;
    }
    return words;
}
}  // namespace

void remember_input_name(uint8_t input_slot, const std::string& full_name) {
    if (input_slot >= 1 && input_slot <= INPUT_FILE_SLOTS) input_names[input_slot] = full_name;
}

void request_editor(uint8_t input_slot, int32_t line) {
    if (input_slot < 1 || input_slot > INPUT_FILE_SLOTS || input_names[input_slot].empty()) return;
    requested_file = dos::host_path(input_names[input_slot]);
    requested_line = line;
    editor_requested = true;
}

void start_requested_editor() {
    // A process that dies of a signal starts nothing.
    if (!editor_requested || dos::exiting_on_signal()) return;
    editor_requested = false;
    std::vector<std::string> words = command_words(editor_command);
    if (words.empty()) {
        say(T_CONFIG_NO_EDITOR);
        return;
    }
    words.push_back(requested_file);
    words.push_back(std::to_string(requested_line));
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // The editor gets the signals' ordinary actions (this program ignores a closed pipe).
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid;
    int err = ::posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (err != 0) {
        char text[200 + DIRECTORY_MAX];
        std::snprintf(text, sizeof text, T_CONFIG_EDITOR_FAILED, argv[0], std::strerror(err));
        say(text);
        return;
    }
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace ql
