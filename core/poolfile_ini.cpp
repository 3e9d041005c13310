// Loading the message pool and the code-page file (initialising variant only).
#include <cstdio>
#include <string>
#include <vector>

#include "core/driver.h"
#include "core/print.h"
#include "core/strings.h"
#include "dos/config.h"
#include "dos/host.h"
#include "frontend/scanner.h"
#include "pool_ids.h"

namespace ql {

namespace {

constexpr size_t CODE_PAGE_LINE_MAX = 13;

void failure_line(const std::string& text) {
    terminal_text(text.c_str());
    terminal_line_end();
}

// Text read from a file as the user can see it: printable ASCII as it is, every other
// byte (a zero byte too, which would otherwise end the line) in the visible notation.
std::string visible(const std::string& bytes) {
    static const char hex[] = "0123456789abcdef";
    std::string v;
    for (unsigned char c : bytes) {
        if (c >= 32 && c <= 126) {
            v += static_cast<char>(c);
            continue;
        }
        v += "^^";
        if (c < 64) {
            v += static_cast<char>(c + 64);
        } else if (c < 128) {
            v += static_cast<char>(c - 64);
        } else {
            v += hex[c >> 4];
            v += hex[c & 15];
        }
    }
    return v;
}

// Reads a whole text file found along the base-file path; false if none can be read.
bool read_base_path_file(const std::string& name, std::string& contents) {
    std::string candidates[4];
    int n = candidate_names(SEARCH_BASES, name, candidates, 4);
    for (int i = 0; i < n; ++i) {
        dos::FileHandle f = dos::open_read(candidates[i]);
        if (f == dos::NO_FILE) continue;
        contents.clear();
        char buf[4096];
        size_t got;
        while ((got = dos::read_bytes(f, buf, sizeof buf)) > 0) contents.append(buf, got);
        dos::close_file(f);
        return true;
    }
    return false;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        size_t end = nl == std::string::npos ? text.size() : nl;
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

int hex_value(uint8_t c) {
    c = input_code[c];
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// One data line of a code-page file; false if it is not valid.
bool apply_code_page_line(const std::string& d) {
    if (d.size() < 6) return false;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(d.data());
    int hi = hex_value(b[0]), lo = hex_value(b[1]);
    if (hi < 0 || lo < 0) return false;
    int k = hi * 16 + lo;
    if (k == 32 || output_char[k] != ' ') return false;
    uint8_t category;
    if (b[2] == 'L')
        category = CC_LETTER;
    else if (b[2] == 'I')
        category = CC_COMMA;
    else
        return false;
    bool printable;
    if (b[3] == '=')
        printable = true;
    else if (b[3] == '<')
        printable = false;
    else
        return false;
    int e;
    if (b[4] == 'C') {
        e = b[5];
    } else if (b[4] == 'H') {
        if (d.size() < 7) return false;
        int h1 = hex_value(b[5]), h2 = hex_value(b[6]);
        if (h1 < 0 || h2 < 0) return false;
        e = h1 * 16 + h2;
    } else {
        return false;
    }
    if (input_code[e] != INVALID_CODE) return false;
    char_category[k] = category;
    if (printable) shown_escaped[k] = false;
    input_code[e] = static_cast<uint8_t>(k);
    output_char[k] = static_cast<uint8_t>(e);
    return true;
}

bool read_code_page(const char* name) {
    std::string text;
    if (!read_base_path_file(std::string(name) + ".qcp", text)) {
        failure_line("! I can't read QL code page.");
        return false;
    }
    std::vector<std::string> lines = split_lines(text);
    for (std::string& l : lines)
        if (l.size() > CODE_PAGE_LINE_MAX) l.resize(CODE_PAGE_LINE_MAX);
    if (lines.empty()) {
        failure_line("! Missing QL code page header.");
        return false;
    }
    if (lines[0] != "QL code page") {
        failure_line("! Bad QL code page header: '" + visible(lines[0]) + "'.");
        return false;
    }
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& d = lines[i];
        if (d.empty() || d[0] == '%') continue;
        if (!apply_code_page_line(d)) {
            failure_line("! Bad QL code page data: '" + visible(d) + "'.");
            return false;
        }
    }
    return true;
}

bool read_pool(const std::string& text) {
    std::vector<std::string> lines = split_lines(text);
    for (const std::string& line : lines) {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(line.data());
        auto at = [&](size_t i) -> uint8_t { return i < line.size() ? input_code[b[i]] : ' '; };
        if (!line.empty() && line[0] == '*') {
            uint32_t value = 0;
            for (size_t i = 1; i <= 9; ++i) {
                uint8_t c = at(i);
                if (c < '0' || c > '9') {
                    failure_line("! QL.POOL check sum doesn't have nine digits.");
                    return false;
                }
                value = value * 10 + (c - '0');
            }
            if (value != POOL_CHECK_VALUE) {
                failure_line("! QL.POOL doesn't match; BRAID me again.");
                return false;
            }
            return true;
        }
        uint8_t m = at(0), n = at(1);
        if (m < '0' || m > '9' || n < '0' || n > '9') {
            failure_line("! QL.POOL line doesn't begin with two digits.");
            return false;
        }
        uint32_t len = (m - '0') * 10u + (n - '0');
        if (pool_end + len + 16000 > POOL_SIZE) {
            failure_line("! You have to increase POOLSIZE.");
            return false;
        }
        // The capacity for the number of strings, reported here in the words of the
        // capacity report but as a start-up failure: the file's own texts cannot serve
        // for it (a file this long is not this build's pool, whose check sum is still
        // to come), and no transcript is opened before the run has a job.
        if (string_count == MAX_STRINGS) {
            char line[80];
            std::snprintf(line, sizeof line, T_POOL_STRING_CAPACITY,
                          static_cast<unsigned>(MAX_STRINGS - initial_string_count));
            failure_line(line);
            return false;
        }
        for (uint32_t i = 0; i < len; ++i) append_pool_char(at(2 + i));
        StringId s = finish_string();
        string_refs[s] = PERMANENT_REF;
    }
    failure_line("! QL.POOL has no check sum.");
    return false;
}

}  // namespace

bool load_pool_file() {
    pool_end = 0;
    string_count = 0;
    max_pool_end = 0;
    max_string_count = 0;
    string_starts[0] = 0;
    for (int c = 0; c < 256; ++c) shown_escaped[c] = c < 32 || c > 126;
    if (run_options.code_page[0] && !read_code_page(run_options.code_page)) return false;
    for (int c = 0; c < 256; ++c) {
        append_pool_char(static_cast<uint8_t>(c));
        StringId s = finish_string();
        string_refs[s] = PERMANENT_REF;
    }
    std::string text;
    if (!read_base_path_file("ql.pool", text)) {
        failure_line("! I can't read QL.POOL.");
        return false;
    }
    return read_pool(text);
}

}  // namespace ql
