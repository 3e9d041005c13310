// The configuration step: the command line, the settings from the configuration file and
// the environment, and the two search paths that the directory cache is built from.
#include "dos/config.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/driver.h"
#include "core/nodestore.h"
#include "dos/host.h"
#include "output/outline_export.h"
#include "pool_ids.h"

namespace ql {

RunOptions run_options;

Setting settings[SETTING_COUNT + 1];
const char* const setting_names[SETTING_COUNT + 1] = {"",         "QLinputs",  "QLbases", "temp",
                                                      "RokQLedt", "tempfonts", "RokQL"};
Setting outlines_setting;
const char* const OUTLINES_SETTING_NAME = "QLoutlines";
std::string install_directory;
std::string root_directory;
std::string temp_fonts_directory;
std::string temp_directory;
std::string editor_command;
std::string configuration_file_name;

namespace {

constexpr size_t WORD_MAX = 4095;
constexpr size_t NAME_MAX_OPT = 255;
// A configuration line's name is at most this many letters (the longest setting name
// has ten); its qualifier may be as long as a base name.
constexpr size_t LINE_NAME_MAX = 12;
constexpr size_t QUALIFIER_MAX = NAME_MAX_OPT;
constexpr const char CONFIGURATION_FILE[] = "rokql.cnf";
constexpr const char CONFIGURATION_VARIABLE[] = "RokQLcnf";

void set_text(char* dest, const char* src, size_t max) {
    size_t n = std::strlen(src);
    if (n > max) n = max;
    std::memcpy(dest, src, n);
    dest[n] = '\0';
}

void print_usage(const char* program) {
    char line[200];
    const char* slash = std::strrchr(program, '/');
    std::snprintf(line, sizeof line, T_USAGE_1, slash ? slash + 1 : program);
    std::string text = std::string(line) + "\n";
    for (const char* t : {T_USAGE_2, T_USAGE_3, T_USAGE_4, T_USAGE_5, T_USAGE_6, T_CONFIG_USAGE_1,
                          T_OUTLINE_USAGE, T_USAGE_7, T_USAGE_8, T_USAGE_9, T_CONFIG_USAGE_2})
        text += std::string(t) + "\n";
    dos::term_write(text.data(), text.size());
}

void print_version() {
    char line[200];
    int n = std::snprintf(line, sizeof line, "%s\n", BANNER);
    dos::term_write(line, static_cast<size_t>(n));
}

// The interaction modes as the option names them: the language's words without "run_"
// (which may still be written).
bool interaction_of(const char* word, uint8_t* mode) {
    static const struct {
        const char* name;
        uint8_t mode;
    } modes[] = {{"silent", SILENT},
                 {"nonstop", NO_STOP},
                 {"scrolling", SCROLLING},
                 {"interactive", STOP_ON_ERROR}};
    if (std::strncmp(word, "run_", 4) == 0) word += 4;
    for (const auto& m : modes)
        if (std::strcmp(word, m.name) == 0) {
            *mode = m.mode;
            return true;
        }
    return false;
}

// An outline format list that is not one ends the start, from the option or the setting.
void reject_outline_formats(const std::string& bad) {
    char line[WORD_MAX + 200];
    int len = std::snprintf(line, sizeof line, T_OUTLINE_BAD_FORMAT, bad.c_str());
    std::string text(line, static_cast<size_t>(len < 0 ? 0 : len));
    text += "\n";
    dos::term_write(text.data(), text.size());
    dos::exit_process(EXIT_STARTUP_FAILURE);
}

// The long options; false for one this program does not know (it is skipped).
bool long_option(const char* word, const char* program) {
    if (std::strcmp(word, "--help") == 0) {
        print_usage(program);
        dos::exit_process(0);
    }
    if (std::strcmp(word, "--version") == 0) {
        print_version();
        dos::exit_process(0);
    }
    constexpr const char INTERACTION[] = "--interaction";
    constexpr size_t n = sizeof INTERACTION - 1;
    if (std::strncmp(word, INTERACTION, n) == 0 && (word[n] == '=' || word[n] == '\0')) {
        const char* value = word[n] == '=' ? word + n + 1 : "";
        if (!interaction_of(value, &run_options.interaction)) {
            char line[WORD_MAX + 200];
            int len = std::snprintf(line, sizeof line, T_CONFIG_BAD_MODE, value);
            std::string text(line, static_cast<size_t>(len < 0 ? 0 : len));
            text += "\n";
            dos::term_write(text.data(), text.size());
            dos::exit_process(EXIT_STARTUP_FAILURE);
        }
        run_options.interaction_given = true;
        return true;
    }
    constexpr const char OUTLINES[] = "--outlines";
    constexpr size_t m = sizeof OUTLINES - 1;
    if (std::strncmp(word, OUTLINES, m) == 0 && (word[m] == '=' || word[m] == '\0')) {
        std::string bad;
        // Without a list, both formats.
        if (!parse_outline_formats(word[m] == '=' ? word + m + 1 : "svg,ufo", &run_options.outlines,
                                   &bad))
            reject_outline_formats(bad);
        run_options.outlines_given = true;
        return true;
    }
    return false;
}

}  // namespace

void read_command_line(int argc, char** argv) {
    RunOptions& o = run_options;
    std::memset(&o, 0, sizeof o);
    set_text(o.base_name, "plain", NAME_MAX_OPT);
    int k = 1;
    for (; k < argc && argv[k][0] == '-'; ++k) {
        char word[WORD_MAX + 1];
        set_text(word, argv[k], WORD_MAX);
        if (word[1] == '-') {
            long_option(word, argv[0]);  // an unknown one is skipped like a letter
            continue;
        }
        const char* arg = word + 2;
        switch (word[1]) {
            case 'b':
                if (*arg) set_text(o.base_name, arg, NAME_MAX_OPT);
                break;
            case 'c':
                if (initialising_variant && *arg) set_text(o.code_page, arg, NAME_MAX_OPT);
                break;
            case 'o': {
                // Without text the directory so far is kept, its separator ensured.
                if (*arg) set_text(o.output_dir, arg, WORD_MAX);
                std::string dir = o.output_dir;
                ensure_backslash(dir);
                set_text(o.output_dir, dir.c_str(), sizeof o.output_dir - 1);
                break;
            }
            case 'h':
                o.no_handle_enlarge = true;
                break;
            case 'x':
                o.no_xms = true;
                break;
            case 'e':
                o.no_ems = true;
                break;
            default:
                break;  // "-" alone and unknown letters are skipped
        }
    }
    o.first_line_len = 0;
    o.have_first_line = k < argc;
    for (; k < argc; ++k) {
        size_t n = std::strlen(argv[k]);
        if (n > WORD_MAX) n = WORD_MAX;
        if (o.first_line_len > 0 && o.first_line_len < sizeof o.first_line)
            o.first_line[o.first_line_len++] = ' ';
        for (size_t i = 0; i < n && o.first_line_len < sizeof o.first_line; ++i)
            o.first_line[o.first_line_len++] = argv[k][i];
    }
}

namespace {

// ---- where the program's own files are ----

bool is_directory(const std::string& host_name) {
    struct stat st;
    return ::stat(host_name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_file(const std::string& host_name) {
    struct stat st;
    return ::stat(host_name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The directory that holds the running program (host form, "/" at the end).
std::string program_directory() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    std::string p(buf, static_cast<size_t>(n));
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? "" : p.substr(0, slash + 1);
}

// The data directory of an installed tree, relative to the programs' directory (set by
// the build from the install layout).
#ifndef QL_DATA_FROM_BIN
#define QL_DATA_FROM_BIN "../share/quillant"
#endif

// A host path with "." and ".." taken out, in the interpreter's form ("\" separators,
// one at the end).
std::string tidy_directory(const std::string& host_dir) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= host_dir.size()) {
        size_t j = host_dir.find('/', i);
        if (j == std::string::npos) j = host_dir.size();
        std::string part = host_dir.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out = "\\";
    for (const std::string& p : parts) out += p + "\\";
    return out;
}

std::string source_tree_root;  // the build tree's library lives below it

// The install directory: the data directory of an installed tree when the programs sit
// in one, otherwise the programs' own directory (the build tree keeps the pool and the
// default base beside the programs). The root directory "~" is the directory that holds
// the macro library in lib/: the data directory of an installed tree, the source tree of
// a build tree.
void find_install_directory() {
    std::string program = program_directory();
    std::string data = program + QL_DATA_FROM_BIN + "/";
    source_tree_root.clear();
    if (!program.empty() && is_directory(data)) {
        install_directory = tidy_directory(data);
        return;
    }
    install_directory = program.empty() ? "" : tidy_directory(program);
#ifdef QL_SOURCE_DIR
    if (!program.empty() && is_file(program + "CMakeCache.txt") &&
        is_directory(std::string(QL_SOURCE_DIR) + "/lib"))
        source_tree_root = tidy_directory(std::string(QL_SOURCE_DIR) + "/");
#endif
}

// ---- settings ----

char lower_case(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_ignoring_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower_case(a[i]) != lower_case(b[i])) return false;
    return true;
}

void set_built_in_values() {
    for (int s = 1; s <= SETTING_COUNT; ++s) settings[s] = {built_in_setting(s), PRIORITY_BUILT_IN};
    outlines_setting = {std::string(), PRIORITY_BUILT_IN};
}

bool read_configuration_file(const std::string& name) {
    dos::FileHandle f = dos::open_read(name);
    if (f == dos::NO_FILE) return false;
    configuration_file_name = name;
    std::string line;
    char buf[4096];
    size_t got;
    while ((got = dos::read_bytes(f, buf, sizeof buf)) > 0) {
        for (size_t i = 0; i < got; ++i) {
            if (buf[i] == '\n') {
                process_configuration_line(line);
                line.clear();
            } else if (line.size() <= LINE_NAME_MAX + QUALIFIER_MAX + 2 + SETTING_MAX) {
                line.push_back(buf[i]);
            }
        }
    }
    if (!line.empty()) process_configuration_line(line);
    dos::close_file(f);
    return true;
}

}  // namespace

void find_configuration_file() {
    configuration_file_name.clear();
    const char* dir = std::getenv(CONFIGURATION_VARIABLE);
    std::string first = dir && *dir ? dir : "";
    ensure_backslash(first);
    if (read_configuration_file(first + CONFIGURATION_FILE)) return;
    if (!install_directory.empty()) read_configuration_file(install_directory + CONFIGURATION_FILE);
}

namespace {

// A directory made absolute against the working directory ("\" at the end).
std::string absolute_directory(const std::string& dir) {
    std::string host = dos::host_path(dir);
    if (host.empty() || host[0] != '/') {
        char buf[4096];
        std::string cwd = ::getcwd(buf, sizeof buf) ? buf : "/";
        host = cwd + "/" + host;
    }
    return tidy_directory(host);
}

void derive_directories() {
    root_directory = settings[SET_ROOT].value;
    ensure_backslash(root_directory);
    temp_fonts_directory = settings[SET_TEMP_FONTS].value;
    if (!temp_fonts_directory.empty() && temp_fonts_directory[0] == '~')
        temp_fonts_directory = expand_prefix(temp_fonts_directory);
    ensure_backslash(temp_fonts_directory);
    temp_directory = expand_prefix(settings[SET_TEMP].value);
    ensure_backslash(temp_directory);
    temp_directory = absolute_directory(temp_directory);
    editor_command = settings[SET_EDITOR].value;
}

// The three layers of a search path: the environment, the configuration, the built-in.
void build_search_path(uint8_t kind) {
    int setting = kind == SEARCH_INPUTS ? SET_INPUTS : SET_BASES;
    const char* env = environment_value(setting_names[setting]);
    std::vector<std::string> layers = {
        env ? env : "",
        settings[setting].priority > PRIORITY_BUILT_IN ? settings[setting].value : std::string(),
        built_in_search_path(kind)};
    start_cached_path(kind);
    for (const std::string& element : layered_elements(layers)) walk_into_cache(element);
    finish_cached_path(kind);
}

}  // namespace

// ---- the settings' built-in values on this host ----

std::string built_in_setting(int setting) {
    switch (setting) {
        case SET_TEMP: {
            // The host's own temporary directory.
            const char* t = std::getenv("TMPDIR");
            return t && *t ? t : "/tmp";
        }
        case SET_EDITOR:
            return "RokQLedt";
        case SET_TEMP_FONTS: {
            const char* home = std::getenv("HOME");
            return home && *home ? std::string(home) + "/tmpfonts" : "tmpfonts";
        }
        case SET_ROOT:
            return source_tree_root.empty() ? install_directory : source_tree_root;
        default:
            return "";  // the search paths: nothing beyond their built-in layers
    }
}

std::string built_in_search_path(uint8_t kind) {
    if (kind == SEARCH_INPUTS) return ".;~fonts\\source\\*\\*;%source\\*\\*;~lib\\\\";
    return ".;" + install_directory;
}

void process_configuration_line(const std::string& line) {
    size_t i = 0;
    std::string name;
    while (i < line.size() && name.size() < LINE_NAME_MAX) {
        char c = lower_case(line[i]);
        if (c < 'a' || c > 'z') break;
        name.push_back(c);
        ++i;
    }
    uint8_t priority = PRIORITY_LINE;
    if (i < line.size() && line[i] == '.') {
        ++i;
        std::string qualifier;
        while (i < line.size() && qualifier.size() < QUALIFIER_MAX) {
            char c = lower_case(line[i]);
            if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) break;
            qualifier.push_back(c);
            ++i;
        }
        if (!same_ignoring_case(qualifier, run_options.base_name)) return;
        priority = PRIORITY_QUALIFIED_LINE;
    }
    if (i >= line.size() || line[i] != '=') return;
    int s = setting_number(name);
    Setting* target = s == 0 ? nullptr : &settings[s];
    if (same_ignoring_case(name, OUTLINES_SETTING_NAME)) target = &outlines_setting;
    if (target == nullptr || target->priority >= priority) return;
    std::string value = line.substr(i + 1, SETTING_MAX);
    // A file written on another system may end its lines with a carriage return.
    if (!value.empty() && value.back() == '\r') value.pop_back();
    *target = {value, priority};
}

int setting_number(const std::string& name) {
    for (int s = 1; s <= SETTING_COUNT; ++s)
        if (same_ignoring_case(name, setting_names[s])) return s;
    return 0;
}

const char* environment_value(const char* name) {
    std::string qualified = std::string(name) + "." + run_options.base_name;
    const char* v = std::getenv(qualified.c_str());
    if (v && *v) return v;
    v = std::getenv(name);
    return v && *v ? v : nullptr;
}

std::vector<std::string> layered_elements(const std::vector<std::string>& layers) {
    std::vector<std::string> below;
    // From the bottom up: each layer's empty elements take the elements of the one below.
    for (size_t k = layers.size(); k-- > 0;) {
        std::vector<std::string> here;
        const std::string& text = layers[k];
        size_t i = 0;
        for (;;) {
            size_t j = text.find(';', i);
            if (j == std::string::npos) j = text.size();
            std::string element = text.substr(i, j - i);
            if (element.empty()) {
                here.insert(here.end(), below.begin(), below.end());
            } else {
                element = expand_prefix(element);
                if (element.size() > DIRECTORY_MAX) element.resize(DIRECTORY_MAX);
                here.push_back(element);
            }
            if (j == text.size()) break;
            i = j + 1;
        }
        below = here;
    }
    return below;
}

std::string expand_prefix(const std::string& text) {
    std::string t = text.substr(0, DIRECTORY_MAX);
    const std::string* dir = nullptr;
    if (!t.empty() && t[0] == '~') dir = &root_directory;
    if (!t.empty() && t[0] == '%') dir = &temp_fonts_directory;
    if (dir == nullptr) return t;
    std::string rest = t.substr(1);
    // "~/fonts" means "~fonts": the directory already ends in a separator.
    if (!dir->empty() && !rest.empty() && (rest[0] == '\\' || rest[0] == '/')) rest.erase(0, 1);
    std::string out = *dir + rest;
    if (out.size() > DIRECTORY_MAX) out.resize(DIRECTORY_MAX);
    return out;
}

void ensure_backslash(std::string& dir) {
    if (dir.empty() || dir.back() == '\\' || dir.back() == '/') return;
    if (dir.size() >= DIRECTORY_MAX) dir.resize(DIRECTORY_MAX - 1);
    dir.push_back('\\');
}

void load_configuration() {
    find_install_directory();
    set_built_in_values();
    find_configuration_file();
    for (int s = SET_TEMP; s <= SET_ROOT; ++s)
        if (const char* v = environment_value(setting_names[s])) settings[s].value = v;
    if (const char* v = environment_value(OUTLINES_SETTING_NAME)) outlines_setting.value = v;
    derive_directories();
    uint8_t formats = run_options.outlines;
    std::string bad;
    if (!run_options.outlines_given &&
        !parse_outline_formats(outlines_setting.value, &formats, &bad))
        reject_outline_formats(bad);
    set_outline_formats(formats);
    start_directory_cache();
    build_search_path(SEARCH_INPUTS);
    build_search_path(SEARCH_BASES);
}

void reset_configuration() {
    for (Setting& s : settings) s = {std::string(), PRIORITY_BUILT_IN};
    outlines_setting = {std::string(), PRIORITY_BUILT_IN};
    install_directory.clear();
    root_directory.clear();
    temp_fonts_directory.clear();
    temp_directory.clear();
    editor_command.clear();
    configuration_file_name.clear();
    source_tree_root.clear();
    forget_directory_cache();
}

// Used by resolve_file_name when no configuration step has run (a program embedding
// the interpreter, the unit tests): the built-in paths, no file, no environment.
void configure_built_in_paths() {
    find_install_directory();
    set_built_in_values();
    // Only what the paths need: the temporary directory stays the host's, read when a
    // file is made.
    root_directory = settings[SET_ROOT].value;
    ensure_backslash(root_directory);
    temp_fonts_directory = settings[SET_TEMP_FONTS].value;
    ensure_backslash(temp_fonts_directory);
    start_directory_cache();
    for (uint8_t kind : {SEARCH_INPUTS, SEARCH_BASES}) {
        start_cached_path(kind);
        for (const std::string& element : layered_elements({built_in_search_path(kind)}))
            walk_into_cache(element);
        finish_cached_path(kind);
    }
}

void configure(int argc, char** argv) {
    read_command_line(argc, argv);
    load_configuration();
    detect_back_stores();
    // Exit handlers run newest first: the back store is given back before the editor
    // (which may run for a long time) starts.
    dos::add_exit_handler(start_requested_editor);
    dos::add_exit_handler(release_backing_store);
}

}  // namespace ql

namespace ql::dos {
int32_t handle_table_size() {
    struct rlimit rl;
    if (::getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY &&
        rl.rlim_cur < 0x7fffffff)
        return static_cast<int32_t>(rl.rlim_cur);
    return 0x7fffffff;
}
}  // namespace ql::dos
