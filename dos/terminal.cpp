// Terminal reading and writing on the host's standard streams.
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "dos/host.h"

namespace ql::dos {

namespace {
// When set, term_write appends to this string instead of writing to output_fd. When captured_input
// is set, reads take its bytes from captured_pos on and standard input is not touched.
std::string* captured_output = nullptr;
const std::string* captured_input = nullptr;
size_t captured_pos = 0;
int output_fd = 1;

// Standard input is read through our own buffer so that nothing is read ahead of
// what the interpreter asked for beyond the current line.
char in_buf[4096];
size_t in_len = 0, in_pos = 0;
bool in_eof = false;

// Returns the next byte as 0 to 255, or -1 at end of input. Once read returns 0, in_eof makes
// every later call return -1 without reading again. Interrupted reads are retried, and other
// failures go to io_failure.
int next_input_byte() {
    if (captured_input) {
        if (captured_pos >= captured_input->size()) return -1;
        return static_cast<unsigned char>((*captured_input)[captured_pos++]);
    }
    if (in_pos == in_len) {
        if (in_eof) return -1;
        ssize_t got;
        do {
            got = ::read(0, in_buf, sizeof in_buf);
        } while (got < 0 && errno == EINTR);
        if (got < 0) io_failure(errno);
        if (got == 0) {
            in_eof = true;
            return -1;
        }
        in_len = static_cast<size_t>(got);
        in_pos = 0;
    }
    return static_cast<unsigned char>(in_buf[in_pos++]);
}
}  // namespace

void term_capture(std::string* output, const std::string* input) {
    captured_output = output;
    captured_input = input;
    captured_pos = 0;
}

void term_output_fd(int fd) {
    output_fd = fd;
}

void term_write(const char* p, size_t n) {
    if (captured_output) {
        captured_output->append(p, n);
        return;
    }
    // write may accept fewer bytes than asked, so the loop advances past what was taken; EINTR
    // retries the same span.
    while (n > 0) {
        ssize_t put = ::write(output_fd, p, n);
        if (put < 0) {
            if (errno == EINTR) continue;
            io_failure(errno);
        }
        p += put;
        n -= static_cast<size_t>(put);
    }
}

// Returns false only when no byte at all is left, so a last line without a newline still counts. A
// trailing carriage return is dropped, so "ab\r\n" yields "ab".
bool term_read_line(std::string& line) {
    line.clear();
    int c = next_input_byte();
    if (c < 0) return false;
    while (c >= 0 && c != '\n') {
        line.push_back(static_cast<char>(c));
        c = next_input_byte();
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

void term_discard_typeahead() {
    if (captured_input || !::isatty(0)) return;
    ::tcflush(0, TCIFLUSH);
    // Bytes already read into in_buf would survive the tcflush, so the buffer is emptied too.
    in_pos = in_len;
}

}  // namespace ql::dos
