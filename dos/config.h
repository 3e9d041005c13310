// The configuration step: command-line options, the configuration file, the environment,
// the search paths with their directory cache, temporary files and the editor request.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace ql {

// The whole configuration step, once, before the driver's first step: the options,
// the settings from the configuration file and the environment, the directory cache
// of both search paths, the detection of the paging back stores and the exit handlers.
// "--help" and "--version" are answered here and end the process with exit code 0.
void configure(int argc, char** argv);

// Search kinds for resolve_file_name.
constexpr uint8_t SEARCH_OUTPUT = 0;
constexpr uint8_t SEARCH_INPUTS = 1;
constexpr uint8_t SEARCH_BASES = 2;

// The full name under which a packed name is to be opened. Output names without a
// directory go into the output directory; input and base names without a directory
// are looked for in the cached directories of their search path, a name with a
// directory only there. The result is empty when nothing is found: an empty name
// cannot be opened, so the caller's not-found handling applies.
std::string resolve_file_name(uint8_t kind, const std::string& packed);
// The same search for callers that loop over names to try: 1 with the found name in
// out[0] (or, for output, the name to create), or 0 when nothing is found.
int candidate_names(uint8_t kind, const std::string& packed, std::string out[], int max);

// A leading "~" stands for the root directory, a leading "%" for the temporary-fonts
// directory; a separator right after the prefix is not doubled.
std::string expand_prefix(const std::string& text);
// Appends "\" unless the text already ends in a separator. An empty text stays empty:
// it means the current directory.
void ensure_backslash(std::string& dir);

// Creates an empty file with a unique name in the temporary directory and returns its
// full name; failing that, reports the error and ends the program with exit code 4.
std::string make_temp_file();

// Records the full name under which an input file slot was opened (for the editor).
void remember_input_name(uint8_t input_slot, const std::string& full_name);
// Asks for the editor to be started on the input file at a line once the run has ended.
void request_editor(uint8_t input_slot, int32_t line);
// The exit handler that starts the requested editor, if any, after the run: the editor
// command's words, then the file name and the line number as arguments of their own; no
// shell is involved.
void start_requested_editor();

// ---- the configuration's state, for the platform layer and for tests ----

// The six settings, by their number.
constexpr int SET_INPUTS = 1;
constexpr int SET_BASES = 2;
constexpr int SET_TEMP = 3;
constexpr int SET_EDITOR = 4;
constexpr int SET_TEMP_FONTS = 5;
constexpr int SET_ROOT = 6;
constexpr int SETTING_COUNT = 6;

// Priorities of a setting's value.
constexpr uint8_t PRIORITY_BUILT_IN = 0;
constexpr uint8_t PRIORITY_LINE = 1;
constexpr uint8_t PRIORITY_QUALIFIED_LINE = 2;

struct Setting {
    std::string value;
    uint8_t priority;
};
extern Setting settings[SETTING_COUNT + 1];  // [0] unused
// The setting names, as the environment and the configuration file spell them.
extern const char* const setting_names[SETTING_COUNT + 1];
// The outline formats to export (QLoutlines): read like the settings, from the
// configuration file and then the environment, but not a path or directory, so kept apart
// from the six.
extern Setting outlines_setting;
extern const char* const OUTLINES_SETTING_NAME;

// Host limits that replace the old ones: a directory or full name, one component of a
// path, a setting's text.
constexpr uint32_t DIRECTORY_MAX = 4095;
constexpr uint32_t COMPONENT_MAX = 255;
constexpr uint32_t SETTING_MAX = 4095;

// Where the program's own files are: the install directory (the pool, the default base
// and the configuration file of last resort) and the built-in root directory. Both end
// in "\".
extern std::string install_directory;
// The derived directories ("\" at the end unless empty) and the editor command.
extern std::string root_directory;        // "~"
extern std::string temp_fonts_directory;  // "%"
extern std::string temp_directory;        // absolute; empty until configured
extern std::string editor_command;
// The configuration file that was read, empty if none.
extern std::string configuration_file_name;

// The built-in values and search paths of this installation.
std::string built_in_setting(int setting);
std::string built_in_search_path(uint8_t kind);

// The options and the first line of the command line, into run_options.
void read_command_line(int argc, char** argv);
// Reads the configuration file named by RokQLcnf's directory (the current directory when
// the variable is unset or empty), else the one in the install directory. A missing
// file is no error.
void find_configuration_file();
// The steps of configure after the options: the settings, the derived directories and
// the directory cache. Reads the environment and the configuration file.
void load_configuration();
// One line of a configuration file (without its line end).
void process_configuration_line(const std::string& line);
// The setting a configuration line or environment variable name stands for, or 0.
int setting_number(const std::string& name);
// The environment's value for a name: NAME.base if set and not empty, else NAME if set
// and not empty, else nullptr.
const char* environment_value(const char* name);
// The elements of a layered search path, top layer first: empty elements are replaced
// by the elements of the layer below. Non-empty elements are prefix-expanded.
std::vector<std::string> layered_elements(const std::vector<std::string>& layers);
// The configuration with the built-in settings and paths alone (no file, no
// environment): what resolve_file_name uses when no configuration step has run, as in a
// program that embeds the interpreter.
void configure_built_in_paths();
// Forgets every setting and the cache; resolve_file_name then works with the built-in
// paths alone until the next configuration.
void reset_configuration();

// ---- the directory cache ----
// Entries: a two-byte length (low byte first) and that many characters, a directory in
// the interpreter's form ending in "\"; an empty entry is the current directory.
constexpr uint32_t DIR_CACHE_BYTES = 65536;
// More directory listings than this in one configuration step end it like a full cache.
constexpr uint32_t WALK_READ_LIMIT = 16384;
extern uint8_t dir_cache[DIR_CACHE_BYTES];
extern uint32_t dir_cache_end;
// The cached directories of a search path (SEARCH_INPUTS or SEARCH_BASES).
std::vector<std::string> cached_directories(uint8_t kind);
// Empties the cache and starts the entries of a path.
void start_directory_cache();
// Empties the cache and marks it as not built.
void forget_directory_cache();
void start_cached_path(uint8_t kind);
// Walks one element of a search path into directories and appends them to the cache
// of the path being built (each directory once).
void walk_into_cache(const std::string& element);
void finish_cached_path(uint8_t kind);
// Number of directories listed by walks since the cache was started.
extern uint32_t directories_read;

}  // namespace ql

namespace ql::dos {
// The number of files the process may have open at once.
int32_t handle_table_size();
}  // namespace ql::dos
