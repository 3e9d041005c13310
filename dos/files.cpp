// Files: the interpreter's names ("\" separators) become host paths here.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dos/host.h"

namespace ql::dos {

// Each backslash becomes a forward slash and nothing else changes, so "FONTS\MAIN.BIN" becomes
// "FONTS/MAIN.BIN"; case, drive letters and dots pass through as they are.
std::string host_path(const std::string& name) {
    std::string p = name;
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

// The open is retried while a signal interrupts it, O_CLOEXEC keeps the descriptor out of any
// child process, and a newly created file gets mode 0666 less the umask. *err is written only on
// failure and only when err is given.
static FileHandle open_with(const std::string& name, int flags, int* err) {
    int fd;
    do {
        fd = ::open(host_path(name).c_str(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && err) *err = errno;
    return fd < 0 ? NO_FILE : fd;
}

FileHandle open_read(const std::string& name, int* err) {
    // Only ordinary files are read: a directory, a pipe or a device cannot be read in
    // blocks from saved positions (and opening a pipe could wait for ever).
    struct stat st;
    // When stat itself fails, the open below still runs, so its own error number (such as ENOENT)
    // is the one reported.
    if (::stat(host_path(name).c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (err) *err = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
        return NO_FILE;
    }
    return open_with(name, O_RDONLY, err);
}

FileHandle open_write(const std::string& name, int* err) {
    return open_with(name, O_WRONLY | O_CREAT | O_TRUNC, err);
}

// The path is used as given, without host_path. On WHOLE_TOO_LARGE or WHOLE_CANNOT_READ, bytes
// keeps whatever was appended before the stop.
WholeFileResult read_whole_file(const std::string& path, size_t limit,
                                std::vector<uint8_t>& bytes) {
    bytes.clear();
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno == ENOENT ? WHOLE_MISSING : WHOLE_CANNOT_OPEN;
    WholeFileResult result = WHOLE_OK;
    uint8_t chunk[65536];
    for (;;) {
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            result = WHOLE_CANNOT_READ;
            break;
        }
        if (got == 0) break;
        // The limit is checked before appending, so a file of exactly limit bytes is accepted and
        // one byte more gives WHOLE_TOO_LARGE.
        if (bytes.size() + static_cast<size_t>(got) > limit) {
            result = WHOLE_TOO_LARGE;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    ::close(fd);
    return result;
}

bool write_whole_file(const std::string& path, const std::string& text) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    bool ok = true;
    size_t done = 0;
    while (ok && done < text.size()) {
        ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        // A write that puts nothing is treated as failure, so the loop cannot spin without
        // progress.
        if (put <= 0)
            ok = false;
        else
            done += static_cast<size_t>(put);
    }
    // The descriptor is closed even after a failed write, and an error reported only at close also
    // makes the result false.
    return ::close(fd) == 0 && ok;
}

bool make_host_directory(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    struct stat st;
    // An existing name counts as success only if it is a directory; a plain file of that name
    // gives false.
    return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void remove_files_ending(const std::string& dir, const std::string& suffix) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return;
    while (const dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        // Only names strictly longer than the suffix match, so a file named exactly the suffix is
        // kept. Failed unlinks are ignored.
        if (n.size() > suffix.size() &&
            n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
            ::unlink((dir + "/" + n).c_str());
    }
    ::closedir(d);
}

// A count below n means end of file was reached; errors never come back to the caller.
size_t read_bytes(FileHandle f, void* p, size_t n) {
    size_t total = 0;
    char* q = static_cast<char*>(p);
    while (total < n) {
        ssize_t got = ::read(f, q + total, n - total);
        if (got < 0) {
            if (errno == EINTR) continue;
            io_failure(errno);
        }
        if (got == 0) break;
        total += static_cast<size_t>(got);
    }
    return total;
}

void write_bytes(FileHandle f, const void* p, size_t n) {
    const char* q = static_cast<const char*>(p);
    while (n > 0) {
        ssize_t put = ::write(f, q, n);
        if (put < 0) {
            if (errno == EINTR) continue;
            io_failure(errno);
        }
        q += put;
        n -= static_cast<size_t>(put);
    }
}

void seek_to(FileHandle f, uint64_t pos) {
    if (::lseek(f, static_cast<off_t>(pos), SEEK_SET) < 0) io_failure(errno);
}

void close_file(FileHandle f) {
    if (f != NO_FILE) ::close(f);
}

namespace {
// Few such files are open at once (the two font files). The names are kept in fixed
// buffers because the removal may run inside a signal handler.
constexpr int MAX_UNFINISHED = 4;
struct Unfinished {
    FileHandle file;
    char path[4096];
};
Unfinished unfinished[MAX_UNFINISHED] = {
    {NO_FILE, ""}, {NO_FILE, ""}, {NO_FILE, ""}, {NO_FILE, ""}};

// This runs as an exit handler, possibly inside a signal handler, so it uses only close and unlink
// on the fixed buffers.
void remove_unfinished() {
    for (Unfinished& u : unfinished)
        if (u.file != NO_FILE) {
            ::close(u.file);
            ::unlink(u.path);
            // Clearing the slot makes a second run of the handler do nothing for this file.
            u.file = NO_FILE;
        }
}
}  // namespace

FileHandle open_unfinished(const std::string& name, int* err) {
    static bool handler_added = false;
    std::string path = host_path(name);
    Unfinished* slot = nullptr;
    for (Unfinished& u : unfinished)
        if (u.file == NO_FILE) slot = &u;
    // With every slot taken, or a path too long for the buffer with its terminating NUL, the file
    // is still opened but is left behind if the run ends early.
    if (slot == nullptr || path.size() >= sizeof slot->path) return open_write(name, err);
    FileHandle f = open_write(name, err);
    if (f == NO_FILE) return f;
    if (!handler_added) {
        handler_added = true;
        // The handler is registered once, and only after the first successful open.
        add_exit_handler(remove_unfinished);
    }
    std::memcpy(slot->path, path.c_str(), path.size() + 1);
    slot->file = f;
    return f;
}

void finish_output(FileHandle f) {
    for (Unfinished& u : unfinished)
        if (u.file == f) u.file = NO_FILE;
    close_file(f);
}

bool remove_file(const std::string& host_name) {
    return ::unlink(host_name.c_str()) == 0;
}

}  // namespace ql::dos
