// Temporary files: the swap file of the paged node store, a file with a unique name in
// the temporary directory read and written in fixed-size records, and others like it.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/print.h"
#include "core/types.h"
#include "dos/backstore.h"
#include "dos/config.h"

namespace ql::dos {

int create_unique_file(std::string* host_name) {
    // The configured temporary directory; before any configuration, the host's.
    std::string name = host_path(temp_directory);
    if (name.empty()) {
        const char* dir = std::getenv("TMPDIR");
        name = dir && *dir ? dir : "/tmp";
    }
    if (name.back() != '/') name += '/';
    name += "qlswapXXXXXX";
    std::vector<char> pattern(name.begin(), name.end());
    pattern.push_back('\0');
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) return errno != 0 ? errno : EIO;
    ::close(fd);
    *host_name = pattern.data();
    return 0;
}

FileHandle open_record_file(const std::string& host_name, int* err) {
    int fd;
    do {
        fd = ::open(host_name.c_str(), O_RDWR | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (err) *err = errno;
        return NO_FILE;
    }
    return fd;
}

void write_record(FileHandle f, uint32_t record, const void* data, uint32_t size) {
    seek_to(f, static_cast<uint64_t>(record) * size);
    write_bytes(f, data, size);
}

void read_record(FileHandle f, uint32_t record, void* data, uint32_t size) {
    seek_to(f, static_cast<uint64_t>(record) * size);
    // Every record read was written before, so a short read means the file was damaged.
    if (read_bytes(f, data, size) != size) io_failure(EIO);
}

bool remove_swap_file(const char* host_name) {
    return ::unlink(host_name) == 0;
}

}  // namespace ql::dos

namespace ql {

std::string make_temp_file() {
    std::string name;
    int err = dos::create_unique_file(&name);
    if (err == 0) return name;
    char text[64];
    std::snprintf(text, sizeof text, "Error %d creating temp file", err);
    flush_output();
    if (terminal_column > 0) terminal_line_end();
    terminal_text(text);
    terminal_line_end();
    dos::exit_process(EXIT_STARTUP_FAILURE);
}

}  // namespace ql
