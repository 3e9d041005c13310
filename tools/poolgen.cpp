// Build-time generator of the message pool.
//
// Reads the message source (one `NAME "text"` entry per line, `#` comments) and writes
// the numbering header the code is compiled against and the pool file that qlini
// loads. Both come from the same run, so the numbers in the program and the order of
// the pool file cannot disagree; the check value is a hash of the file's contents.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Entry {
    std::string name;
    std::string text;
    bool program_text;  // compiled into the programs, not part of the pool file
};

bool fail(const std::string& where, int line, const std::string& why) {
    std::cerr << where << ":" << line << ": " << why << "\n";
    return false;
}

bool parse(const std::string& path, std::vector<Entry>& out) {
    std::ifstream in(path);
    if (!in) return fail(path, 0, "cannot open");
    std::string line;
    int n = 0;
    std::set<std::string> seen;
    while (std::getline(in, line)) {
        ++n;
        size_t i = line.find_first_not_of(" \t");
        if (i == std::string::npos || line[i] == '#') continue;
        size_t j = line.find_first_of(" \t", i);
        if (j == std::string::npos) return fail(path, n, "entry without text");
        bool program_text = line[i] == '@';
        if (program_text) ++i;
        std::string name = line.substr(i, j - i);
        for (char c : name)
            if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
                return fail(path, n, "bad name '" + name + "'");
        size_t q1 = line.find('"', j);
        size_t q2 = line.rfind('"');
        if (q1 == std::string::npos || q2 == q1) return fail(path, n, "text must be quoted");
        if (line.find_first_not_of(" \t", q2 + 1) != std::string::npos)
            return fail(path, n, "text after the closing quote");
        std::string text = line.substr(q1 + 1, q2 - q1 - 1);
        if (text.size() > 99 && !program_text)
            return fail(path, n, "text longer than 99 characters");
        for (unsigned char c : text)
            if (c < 32 || c > 126) return fail(path, n, "non-printable character in text");
        if (!seen.insert(name).second) return fail(path, n, "duplicate name " + name);
        out.push_back({name, text, program_text});
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: poolgen MESSAGES HEADER POOLFILE\n";
        return 2;
    }
    std::vector<Entry> entries;
    if (!parse(argv[1], entries)) return 1;

    std::ostringstream pool;
    size_t chars = 0;
    for (const Entry& e : entries) {
        if (e.program_text) continue;
        char len[3];
        std::snprintf(len, sizeof len, "%02zu", e.text.size());
        pool << len << e.text << "\n";
        chars += e.text.size();
    }
    // The loader insists on 16000 free characters after the pool file.
    if (256 + chars + 16000 > 40000) {
        std::cerr << "message pool too large: " << chars << " characters\n";
        return 1;
    }
    std::string body = pool.str();
    uint32_t h = 2166136261u;  // FNV-1a
    for (unsigned char c : body) {
        h ^= c;
        h *= 16777619u;
    }
    uint32_t check = h % 1000000000u;
    char tail[16];
    std::snprintf(tail, sizeof tail, "*%09u\n", check);

    std::ofstream pf(argv[3], std::ios::binary);
    pf << body << tail;
    if (!pf) return fail(argv[3], 0, "cannot write");

    std::ofstream hf(argv[2]);
    hf << "// Generated from core/messages.def; do not edit.\n#pragma once\n#include <cstdint>\n\n"
          "namespace ql {\n\n";
    hf << "constexpr uint32_t POOL_CHECK_VALUE = " << check << "u;\n";
    hf << "constexpr uint16_t POOL_FIRST_STRING = 256;\n";
    size_t k = 0;
    std::ostringstream ids, texts;
    for (const Entry& e : entries) {
        if (e.program_text) {
            texts << "constexpr const char T_" << e.name << "[] = \"";
            for (char c : e.text) {
                if (c == '\\' || c == '"') texts << '\\';
                texts << c;
            }
            texts << "\";\n";
        } else {
            ids << "constexpr uint16_t S_" << e.name << " = " << 256 + k << ";\n";
            ++k;
        }
    }
    hf << "constexpr uint16_t POOL_STRING_TOTAL = " << k << ";\n\n";
    hf << ids.str() << "\n" << texts.str();
    hf << "\n}  // namespace ql\n";
    if (!hf) return fail(argv[2], 0, "cannot write");
    return 0;
}
