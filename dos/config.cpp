// The configuration step: the command line, and where files are looked for.
#include "dos/config.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/driver.h"
#include "dos/host.h"
#include "pool_ids.h"

namespace ql {

RunOptions run_options;

namespace {

constexpr size_t WORD_MAX = 4095;
constexpr size_t NAME_MAX_OPT = 255;
constexpr size_t DIR_MAX = 4094;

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
    for (const char* t :
         {T_USAGE_2, T_USAGE_3, T_USAGE_4, T_USAGE_5, T_USAGE_6, T_USAGE_7, T_USAGE_8, T_USAGE_9})
        text += std::string(t) + "\n";
    dos::term_write(text.data(), text.size());
}

void print_version() {
    char line[200];
    int n = std::snprintf(line, sizeof line, "%s\n", BANNER);
    dos::term_write(line, static_cast<size_t>(n));
}

// The directory that holds the running program, with a trailing "/".
std::string program_directory() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    std::string p(buf, static_cast<size_t>(n));
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? "" : p.substr(0, slash + 1);
}

}  // namespace

void configure(int argc, char** argv) {
    RunOptions& o = run_options;
    std::memset(&o, 0, sizeof o);
    set_text(o.base_name, "plain", NAME_MAX_OPT);
    int k = 1;
    for (; k < argc && argv[k][0] == '-'; ++k) {
        char word[WORD_MAX + 1];
        set_text(word, argv[k], WORD_MAX);
        if (std::strcmp(argv[k], "--help") == 0) {
            print_usage(argv[0]);
            dos::exit_process(0);
        }
        if (std::strcmp(argv[k], "--version") == 0) {
            print_version();
            dos::exit_process(0);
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
                // Without text the directory so far is kept. An empty one stays the
                // current directory: this host has no "root of the current drive" to
                // fall back on, and the file system's root is no place for output.
                if (*arg) set_text(o.output_dir, arg, DIR_MAX);
                size_t n = std::strlen(o.output_dir);
                if (n > 0 && o.output_dir[n - 1] != '\\' && o.output_dir[n - 1] != '/') {
                    if (n == DIR_MAX) --n;
                    o.output_dir[n] = '\\';
                    o.output_dir[n + 1] = '\0';
                }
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
// Whether a name has a directory part, as the interpreter splits names: anything up to
// a separator or a colon.
bool has_directory_part(const std::string& name) {
    return name.find_first_of("\\/:") != std::string::npos;
}
}  // namespace

int candidate_names(uint8_t kind, const std::string& packed, std::string out[], int max) {
    int n = 0;
    // A name with a directory part is taken as it stands (relative to the working
    // directory unless it starts at the root); only a bare name goes into the output
    // directory or is looked for beside the program.
    bool has_dir = has_directory_part(packed);
    if (kind == SEARCH_OUTPUT) {
        out[n++] = has_dir ? packed : std::string(run_options.output_dir) + packed;
        return n;
    }
    out[n++] = packed;
    if (kind == SEARCH_BASES && !has_dir && n < max) out[n++] = program_directory() + packed;
    return n;
}

std::string resolve_file_name(uint8_t kind, const std::string& packed) {
    std::string names[2];
    int n = candidate_names(kind, packed, names, 2);
    for (int i = 0; i < n; ++i)
        if (::access(dos::host_path(names[i]).c_str(), R_OK) == 0) return names[i];
    return names[0];
}

void request_editor(uint8_t, int32_t) {}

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
