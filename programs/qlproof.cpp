// qlproof: makes a proof sheet, a PNG picture of the glyphs of a run's raster font file
// with their dimensions from the metric file and a line of sample text.
//
//   qlproof [options] NAME   reads NAME.qrf (and NAME.qfm if there is one) and writes
//                            NAME-proof.png
//
// Exit codes: 0 done, 1 a wrong command line, 2 a font file that is missing or damaged,
// 3 a sheet that cannot be written.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/driver.h"
#include "output/fontread.h"
#include "output/proofsheet.h"
#include "pool_ids.h"

namespace {

using namespace ql;

constexpr int EXIT_DONE = 0, EXIT_USAGE = 1, EXIT_BAD_FONT = 2, EXIT_NOT_WRITTEN = 3;
constexpr const char RASTER_EXT[] = ".qrf";
constexpr const char METRIC_EXT[] = ".qfm";
constexpr const char SHEET_SUFFIX[] = "-proof.png";

// Notes go to standard output, complaints to standard error, in the order they happen.
void say(FILE* to, const char* form, ...) {
    std::fflush(stdout);
    va_list args;
    va_start(args, form);
    std::vfprintf(to, form, args);
    va_end(args);
    std::fputc('\n', to);
    std::fflush(to);
}

void print_usage() {
    for (const char* line : {T_PROOF_USAGE_1, T_PROOF_USAGE_2, T_PROOF_USAGE_3, T_PROOF_USAGE_4,
                             T_PROOF_USAGE_5, T_PROOF_USAGE_6, T_PROOF_USAGE_7, T_PROOF_USAGE_8})
        say(stdout, "%s", line);
}

bool ends_with(const std::string& s, const char* tail) {
    size_t n = std::strlen(tail);
    return s.size() > n && s.compare(s.size() - n, n, tail) == 0;
}

// The characters as a reader would name them: printable ones as they are, others by code.
std::string code_list(const std::vector<int>& codes) {
    std::string s;
    for (int c : codes) {
        if (!s.empty()) s += ", ";
        s += c > 32 && c < 127 ? std::string(1, static_cast<char>(c)) : std::to_string(c);
    }
    return s;
}

bool read_font_file(const std::string& path, bool raster, RasterFont& rf, MetricFont& mf,
                    bool optional, bool& present) {
    std::vector<uint8_t> bytes;
    std::string fault;
    present = load_font_bytes(path, bytes, fault);
    if (!present && optional && fault == T_PROOF_NO_SUCH_FILE) return true;
    if (present &&
        (raster ? read_raster_font(bytes, rf, fault) : read_metric_file(bytes, mf, fault)))
        return true;
    say(stderr, T_PROOF_FILE_FAULT, path.c_str(), fault.c_str());
    return false;
}

// A whole number from 1 to the scale limit, or 0.
int32_t scale_of(const char* s) {
    int32_t v = 0;
    if (*s == '\0') return 0;
    for (; *s != '\0'; ++s) {
        if (*s < '0' || *s > '9') return 0;
        v = v * 10 + (*s - '0');
        if (v > SCALE_LIMIT) return 0;
    }
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    std::string name, output;
    ProofOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help") {
            print_usage();
            return EXIT_DONE;
        }
        if (arg == "--version") {
            say(stdout, "%s", BANNER);
            say(stdout, "%s", T_PROOF_VERSION);
            return EXIT_DONE;
        }
        // Options with a value take it from the next word or after "=".
        std::string key = arg, value;
        bool has_value = false;
        size_t eq = arg.find('=');
        if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            key = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            has_value = true;
        }
        if (key == "-o" || key == "--scale" || key == "--text") {
            if (!has_value) {
                if (i + 1 >= argc) {
                    say(stderr, T_PROOF_MISSING_VALUE, key.c_str());
                    return EXIT_USAGE;
                }
                value = argv[++i];
            }
            if (key == "-o") {
                output = value;
            } else if (key == "--text") {
                options.text = value;
                options.text_given = true;
            } else if ((options.scale = scale_of(value.c_str())) == 0) {
                say(stderr, T_PROOF_BAD_SCALE, SCALE_LIMIT, value.c_str());
                return EXIT_USAGE;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            say(stderr, T_PROOF_BAD_OPTION, arg.c_str());
            return EXIT_USAGE;
        } else if (!name.empty()) {
            say(stderr, T_PROOF_TWO_NAMES, name.c_str(), arg.c_str());
            return EXIT_USAGE;
        } else {
            name = arg;
        }
    }
    if (name.empty()) {
        say(stderr, "%s", T_PROOF_NO_NAME);
        return EXIT_USAGE;
    }

    // Either file may be named with its extension; the metric file is optional unless it
    // was named.
    std::string base = name;
    bool metric_named = ends_with(name, METRIC_EXT);
    if (metric_named || ends_with(name, RASTER_EXT)) base = name.substr(0, name.size() - 4);
    std::string raster_path = base + RASTER_EXT, metric_path = base + METRIC_EXT;
    if (output.empty()) output = base + SHEET_SUFFIX;

    RasterFont raster;
    MetricFont metric;
    bool raster_present, metric_present;
    if (!read_font_file(raster_path, true, raster, metric, false, raster_present))
        return EXIT_BAD_FONT;
    if (!read_font_file(metric_path, false, raster, metric, !metric_named, metric_present))
        return EXIT_BAD_FONT;
    if (metric_present) {
        uint32_t sum = static_cast<uint32_t>(metric.header[0]);
        bool same = true;
        for (int k = 0; k < 4; ++k)
            same = same && raster.check_sum[k] == ((sum >> (24 - 8 * k)) & 255);
        if (!same) say(stderr, T_PROOF_SUMS_DIFFER, metric_path.c_str(), raster_path.c_str());
    }

    options.heading = raster_path + (metric_present ? " + " + metric_path : std::string()) + ": " +
                      raster.comment;
    ProofSheet sheet;
    if (!compose_proof_sheet(raster, metric_present ? &metric : nullptr, options, sheet)) {
        say(stderr, T_PROOF_SHEET_TOO_LARGE, SHEET_SIDE_LIMIT, SHEET_SIDE_LIMIT);
        return EXIT_NOT_WRITTEN;
    }
    if (sheet.scale_reduced) say(stdout, T_PROOF_SCALE_REDUCED, sheet.scale);
    if (!sheet.sample.left_out.empty())
        say(stdout, T_PROOF_LEFT_OUT, code_list(sheet.sample.left_out).c_str());
    if (!sheet.sample.not_drawn.empty())
        say(stdout, T_PROOF_NOT_DRAWN, code_list(sheet.sample.not_drawn).c_str());
    if (sheet.sample.stopped) say(stdout, "%s", T_PROOF_STOPPED);
    if (sheet.sample.assumed_ppp) say(stdout, "%s", T_PROOF_NO_PPP);
    if (!write_sheet_png(sheet.canvas, output)) {
        say(stderr, T_PROOF_CANNOT_WRITE, output.c_str());
        return EXIT_NOT_WRITTEN;
    }
    size_t count = raster.glyphs.size();
    say(stdout, T_PROOF_WRITTEN, output.c_str(), static_cast<unsigned>(count),
        count == 1 ? "" : "s");
    return EXIT_DONE;
}
