// The directory cache: the search paths walked once into concrete directories, and the
// resolution of file names through them.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "core/driver.h"
#include "core/print.h"
#include "dos/config.h"
#include "dos/host.h"

namespace ql {

uint8_t dir_cache[DIR_CACHE_BYTES];
uint32_t dir_cache_end;
uint32_t directories_read;

namespace {

// Where the entries of each search path lie: [kind][0] start, [kind][1] end.
uint32_t path_bounds[3][2];
uint32_t building_start;
bool cache_built = false;

// A directory as the host knows it, whatever name it was reached by.
struct DirectoryId {
    dev_t device;
    ino_t inode;
};
// The directories entered on the way to the one being walked: a symbolic link back to
// one of them is not followed again.
std::vector<DirectoryId> branch;

[[noreturn]] void cache_too_small() {
    flush_output();
    if (terminal_column > 0) terminal_line_end();
    terminal_text("Directory cache size too small");
    terminal_line_end();
    dos::exit_process(EXIT_STARTUP_FAILURE);
}

uint32_t entry_length(uint32_t at) {
    return dir_cache[at] | static_cast<uint32_t>(dir_cache[at + 1]) << 8;
}

bool entry_equals(uint32_t at, const std::string& text) {
    return entry_length(at) == text.size() &&
           std::memcmp(dir_cache + at + 2, text.data(), text.size()) == 0;
}

// Appends a directory to the path being built, unless it is there already.
void put_entry(const std::string& text) {
    for (uint32_t at = building_start; at < dir_cache_end; at += 2 + entry_length(at))
        if (entry_equals(at, text)) return;
    if (DIR_CACHE_BYTES - dir_cache_end < 2 + text.size()) cache_too_small();
    dir_cache[dir_cache_end] = static_cast<uint8_t>(text.size() & 0xFF);
    dir_cache[dir_cache_end + 1] = static_cast<uint8_t>(text.size() >> 8);
    std::memcpy(dir_cache + dir_cache_end + 2, text.data(), text.size());
    dir_cache_end += 2 + static_cast<uint32_t>(text.size());
}

bool has_wildcard(const std::string& pattern) {
    return pattern.find_first_of("*?") != std::string::npos;
}

// "*" matches any run of characters, "?" any one character; case counts.
bool matches(const char* pattern, const char* name) {
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || *pattern == *name) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == '\0';
}

bool directory_id(const std::string& host_dir, DirectoryId* id) {
    struct stat st;
    if (::stat(host_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    *id = {st.st_dev, st.st_ino};
    return true;
}

bool on_branch(const DirectoryId& id) {
    for (const DirectoryId& b : branch)
        if (b.device == id.device && b.inode == id.inode) return true;
    return false;
}

struct Subdirectory {
    std::string name;
    DirectoryId id;
};

// The subdirectories of host_dir whose names match the pattern, by name. A pattern
// never matches a name that begins with "." (the host's hidden directories).
std::vector<Subdirectory> matching_subdirectories(const std::string& host_dir,
                                                  const std::string& pattern) {
    std::vector<Subdirectory> found;
    if (++directories_read > WALK_READ_LIMIT) cache_too_small();
    DIR* d = ::opendir(host_dir.c_str());
    if (d == nullptr) return found;  // unreadable: nothing below it
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.' || !matches(pattern.c_str(), e->d_name)) continue;
        // Only what may be a directory is looked at more closely.
        if (e->d_type != DT_DIR && e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) continue;
        names.emplace_back(e->d_name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        DirectoryId id;
        if (directory_id(host_dir + name, &id)) found.push_back({name, id});
    }
    return found;
}

std::string interpreter_form(const std::string& host_dir) {
    std::string s = host_dir;
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}

// Walks the components parts[k..] from the directory cur (host form, "/" at the end).
void walk(const std::string& cur, const std::vector<std::string>& parts, size_t k,
          bool current_directory) {
    if (cur.size() > DIRECTORY_MAX) return;
    if (k == parts.size()) {
        put_entry(current_directory ? std::string() : interpreter_form(cur));
        return;
    }
    const std::string& part = parts[k];
    if (part.size() > COMPONENT_MAX) return;
    if (part.empty()) {
        // Any number of levels, none included: first the rest from here, then the same
        // from every subdirectory, each directory before those below it.
        walk(cur, parts, k + 1, current_directory);
        for (const Subdirectory& sub : matching_subdirectories(cur, "*")) {
            if (on_branch(sub.id)) continue;
            branch.push_back(sub.id);
            walk(cur + sub.name + "/", parts, k, current_directory);
            branch.pop_back();
        }
        return;
    }
    if (!has_wildcard(part)) {
        // A plain name is looked up, not listed; it may name a hidden directory.
        DirectoryId id;
        std::string next = cur + part + "/";
        if (!directory_id(next, &id) || on_branch(id)) return;
        branch.push_back(id);
        walk(next, parts, k + 1, current_directory);
        branch.pop_back();
        return;
    }
    for (const Subdirectory& sub : matching_subdirectories(cur, part)) {
        if (on_branch(sub.id)) continue;
        branch.push_back(sub.id);
        walk(cur + sub.name + "/", parts, k + 1, current_directory);
        branch.pop_back();
    }
}

bool is_regular_file(const std::string& name) {
    struct stat st;
    return ::stat(dos::host_path(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The names under which a file is looked for: the name itself, then the short forms it
// would have had on a system of 8-character names with 3-character extensions: its
// first 8 characters, and (for a longer name) its first 5 and last 3.
int name_candidates(const std::string& last, std::string out[3]) {
    int n = 0;
    out[n++] = last;
    size_t dot = last.find('.');
    std::string stem = last.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : last.substr(dot, 4);
    std::string first = stem.substr(0, 8) + ext;
    if (first != last) out[n++] = first;
    if (stem.size() > 8) out[n++] = stem.substr(0, 5) + stem.substr(stem.size() - 3) + ext;
    return n;
}

}  // namespace

void start_directory_cache() {
    dir_cache_end = 0;
    directories_read = 0;
    for (auto& b : path_bounds) b[0] = b[1] = 0;
    building_start = 0;
    branch.clear();
    cache_built = true;
}

void start_cached_path(uint8_t kind) {
    building_start = dir_cache_end;
    path_bounds[kind][0] = path_bounds[kind][1] = dir_cache_end;
}

void finish_cached_path(uint8_t kind) {
    path_bounds[kind][1] = dir_cache_end;
}

void walk_into_cache(const std::string& element) {
    std::string e = expand_prefix(element);
    ensure_backslash(e);
    bool current_directory = e == ".\\" || e == "./";
    std::string host = dos::host_path(e);
    if (host.empty() || host[0] != '/') {
        char buf[4096];
        if (::getcwd(buf, sizeof buf) == nullptr) return;
        host = std::string(buf) + "/" + host;
    }
    // The components between separators; an empty one (two in a row) stands for any
    // number of levels. "." and ".." are taken out first.
    std::vector<std::string> parts;
    size_t i = 1;
    while (i < host.size()) {
        size_t j = host.find('/', i);
        std::string part = host.substr(i, j - i);
        if (part == ".") {
        } else if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else {
            parts.push_back(part);
        }
        i = j + 1;
    }
    DirectoryId root;
    if (!directory_id("/", &root)) return;
    branch.assign(1, root);
    walk("/", parts, 0, current_directory);
    branch.clear();
}

std::vector<std::string> cached_directories(uint8_t kind) {
    std::vector<std::string> dirs;
    if (!cache_built) configure_built_in_paths();
    for (uint32_t at = path_bounds[kind][0]; at < path_bounds[kind][1]; at += 2 + entry_length(at))
        dirs.emplace_back(reinterpret_cast<const char*>(dir_cache + at + 2), entry_length(at));
    return dirs;
}

void forget_directory_cache() {
    start_directory_cache();
    cache_built = false;
}

std::string resolve_file_name(uint8_t kind, const std::string& packed) {
    std::string name = expand_prefix(packed);
    size_t cut = name.find_last_of("\\/:");
    size_t dir_length = cut == std::string::npos ? 0 : cut + 1;
    if (kind == SEARCH_OUTPUT) {
        if (dir_length == 0) return std::string(run_options.output_dir) + name;
        return name;
    }
    std::string candidates[3];
    int n = name_candidates(name.substr(dir_length), candidates);
    if (dir_length > 0) {
        // A name with a directory is looked for there only, never in the cache.
        std::string dir = name.substr(0, dir_length);
        for (int c = 0; c < n; ++c)
            if (is_regular_file(dir + candidates[c])) return dir + candidates[c];
        return "";
    }
    if (!cache_built) configure_built_in_paths();
    for (uint32_t at = path_bounds[kind][0]; at < path_bounds[kind][1];
         at += 2 + entry_length(at)) {
        std::string dir(reinterpret_cast<const char*>(dir_cache + at + 2), entry_length(at));
        for (int c = 0; c < n; ++c)
            if (is_regular_file(dir + candidates[c])) return dir + candidates[c];
    }
    return "";
}

int candidate_names(uint8_t kind, const std::string& packed, std::string out[], int max) {
    if (max < 1) return 0;
    out[0] = resolve_file_name(kind, packed);
    return out[0].empty() ? 0 : 1;
}

}  // namespace ql
