// Fuzz target: damaged base files. Each input is a base file; qlrun loads it at start-up
// and, when the load succeeds, runs a fixed program that uses what a base holds: the
// library's macros and variables, the symbol table, the dependencies, the internal
// quantities and the job hook. A base that the loader accepts must never make a later
// step misbehave, and one that it rejects must be rejected with the start-up exit code:
// every run has to end through the interpreter's own exits with a code from 0 to 4.
//
// Besides libFuzzer's own byte mutations, half of the changes overwrite one aligned
// word with a value that is likely to matter (a small number, a neighbour's value, a
// value with one half kept), since the file is a sequence of 32-bit words.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/driver.h"
#include "dos/host.h"
#include "tools/fuzz/fuzz_run.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

namespace {

using ql_fuzz::end_of_run;

std::string terminal_sink;
const std::string no_terminal_input;
char run_dir[] = "/tmp/ql-base-fuzz-XXXXXX";
char start_dir[4096];

// What a later run does with a base: every kind of thing the library holds is used, shown
// and changed. Errors do not stop it (the base may have been left in any mode, so the
// mode is set first).
const char PROGRAM[] = R"(run_nonstop;
peek_var infinity, pi, origin, east, north, west, south;
peek_token round, round_up, square, tangent, sign, mod, div, clamp, is_between;
peek_token largest, smallest, sum_of, average, unit_vector, normalized, quarter_turn;
peek_token swapped, dot, midpoint, distance, repeated, padded, quoted, starts_with;
peek_token ends_with, upper_case, lower_case, shift_letters_, joined, as_text, one_to;
peek_token count_down, in_steps, say_value, warning, fail, expect, brackets, (, );
peek round 2.5, round_up 2.1, square 3, tangent 45, sign -3, 7 mod 3, 7 div 2;
peek clamp(5, 0, 3), is_between(2, 1, 3), largest(3, 9, 1), smallest(3, 9, 1);
peek sum_of(1, 2, 3), average(1, 2, 3, 4), unit_vector 90, normalized (3, 4);
peek quarter_turn (1, 2), swapped (1, 2), (1, 2) dot (3, 4), midpoint(origin, east);
peek distance(origin, (3, 4)), repeated("ab", 3), padded("7", 3), quoted "x";
peek starts_with("typeface", "type"), ends_with("typeface", "face");
peek upper_case "Hello", lower_case "Hello", joined(", ", "a", "b");
peek as_text 3, as_text (1, 2), as_text yes, as_text "s", pi * infinity / 4096;
loop i = one_to(3): say digits i; end_loop;
loop i = count_down(2): say digits i; end_loop;
loop i = in_steps(0, 1, 3): say digits i; end_loop;
z = 5; say_value(z); say_value(origin); warning("careful");
expect(1 > 2, "one is not more than two"); fail("it failed", "help");
vector p[]; p1 = origin + east; p2 = p1 + north; x_of p3 = 2 y_of p3;
number a, b; a + b = infinity / 8192; peek_deps;
origin := (1, 1); peek origin; east := west;
macro round = 1 end_macro; peek round;
peek clock_year, clock_month, glyph_code, watch_stats, boundary_code;
peek_var a, b, c, z, w, s, t, f, g, lone, p, q, m, v, tr, stem;
peek p, q, m, v, serif, stem.width, 3 plus_half 4, twice 3 in 4, spacing;
both(k, 2) peek k; a := 1; peek z2, w; s := "now"; peek t; g := yes; peek f;
paint v filled q; peek weight_sum v; prune v retain (1, 1); peek v;
peek backwards p, to_curve m, subcurve (0.5, 1.5) in q, turns q;
stem.left := 3; stem[3].top := 4; z[-1.5] := (2, 2); peek_var stem, z;
local spacing; peek_deps;
peek_stats;
finish
)";

void prepare_once() {
    static bool done = false;
    if (done) return;
    done = true;
    if (!getcwd(start_dir, sizeof start_dir) || !mkdtemp(run_dir)) std::abort();
    if (chdir(run_dir) != 0) std::abort();
    FILE* f = std::fopen("later.ql", "wb");
    if (!f || std::fwrite(PROGRAM, 1, sizeof PROGRAM - 1, f) != sizeof PROGRAM - 1) std::abort();
    std::fclose(f);
    if (chdir(start_dir) != 0) std::abort();
    setenv("QL_FRAMES", "4", 1);
    setenv("SOURCE_DATE_EPOCH", "1781352000", 1);
    ql::dos::set_exit_hook(end_of_run);
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size,
                                          unsigned int seed) {
    std::srand(seed);
    if (size < 8 || std::rand() % 2 == 0) return LLVMFuzzerMutate(data, size, max_size);
    size_t words = size / 4;
    size_t at = static_cast<size_t>(std::rand()) % words * 4;
    uint32_t old;
    std::memcpy(&old, data + at, 4);
    uint32_t v;
    switch (std::rand() % 6) {
        case 0:
            v = static_cast<uint32_t>(std::rand() % 64);
            break;
        case 1:  // a neighbour's value
            std::memcpy(&v, data + (static_cast<size_t>(std::rand()) % words) * 4, 4);
            break;
        case 2:  // a new low half
            v = (old & 0xFFFF0000u) | static_cast<uint32_t>(std::rand() & 0xFFFF);
            break;
        case 3:  // a new high half
            v = (old & 0xFFFFu) | static_cast<uint32_t>(std::rand() & 0xFFFF) << 16;
            break;
        case 4:
            v = old + static_cast<uint32_t>(std::rand() % 5) - 2;
            break;
        default:
            v = static_cast<uint32_t>(std::rand()) ^ static_cast<uint32_t>(std::rand()) << 16;
            break;
    }
    std::memcpy(data + at, &v, 4);
    return size;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    prepare_once();
    if (chdir(run_dir) != 0) std::abort();
    FILE* f = std::fopen("damaged.bas", "wb");
    if (!f) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);

    terminal_sink.clear();
    ql::dos::term_capture(&terminal_sink, &no_terminal_input);
    ql::initialising_variant = false;
    ql::ini_features = nullptr;
    char prog[] = "qlrun";
    char base[] = "&damaged";
    char name[] = "later";
    char* argv[] = {prog, base, name, nullptr};
    const int code = ql_fuzz::run_watched(3, argv);
    if (chdir(start_dir) != 0) std::abort();
    ql_fuzz::check_outcome(code, terminal_sink);
    return 0;
}
