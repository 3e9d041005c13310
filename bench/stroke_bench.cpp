// What drawing strokes with a pen costs. A stroke is filled as the envelope of the pen
// moved along the path, as the paint statement's drawing form does: an open path runs
// out and back as one cycle, a closed one is drawn as itself and as its reverse.
//
//   BM_StrokeLetters      the contours of the three letters of bench/outlines.h ("o",
//                         "D", "B") drawn as strokes at one body height, all of them into
//                         one fresh picture per letter, which is then released;
//   BM_StrokeLettersRows  the same, and the pictures are read out as pixel rows;
//   BM_StrokeWave         one open shallow wave of N cubics (each half a wave, 7 pixels
//                         wide, 1.6 pixels high), drawn into a fresh picture that is then
//                         released.
//
// Pens: round (elliptic, of the given diameter), a square of that side, and a slanted
// quadrilateral of about that size, so that the envelope's corner edges can be seen with
// few and with many offsets per octant.
//
// Counters: "pixels" inked (from one more drawing outside the timing), "words" the
// node-store words the largest picture took, "offsets" the pen's offsets over all
// octants; "page_changes" (rows benchmark) per iteration.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/bench_store.h"
#include "bench/outlines.h"
#include "core/alloc.h"
#include "core/driver.h"
#include "core/nodestore.h"
#include "eval/internals.h"
#include "eval/statements.h"
#include "geometry/fill.h"
#include "geometry/octants.h"
#include "geometry/paths.h"
#include "geometry/pens.h"
#include "geometry/pictures.h"

namespace ql {
namespace {

using outlines::Contour;
using outlines::Outline;
using outlines::Point;

// The wave: each cubic is half a wave of this width, its controls this far off the axis.
// Its directions stay within 42 degrees of the axis, so every cubic is cut once, at its
// crest, into octants; steeper waves would need more knots than the node store holds for
// a thousand cubics run out and back. A thousand cubics reach 3500 pixels either side
// of the origin, within the coordinates a picture allows.
constexpr double WAVE_STEP = 7.0, WAVE_LIFT = 2.1;

enum PenKind { ROUND = 0, SQUARE = 1, SLANTED = 2 };
const char* const PEN_NAMES[] = {"round", "square", "slanted"};

// A pen from the corners of a convex polygon, counterclockwise.
NodeRef polygon_pen(const std::vector<Point>& pts) {
    std::vector<NodeRef> k;
    for (size_t i = 0; i < pts.size(); ++i) k.push_back(take_node(KNOT_SIZE));
    for (size_t i = 0; i < pts.size(); ++i) {
        set_knot_next(k[i], k[(i + 1) % k.size()]);
        set_knot_x(k[i], to_fixed(pts[i].x));
        set_knot_y(k[i], to_fixed(pts[i].y));
        set_in_kind(k[i], SIDE_CONTROLS);
        set_out_kind(k[i], SIDE_CONTROLS);
    }
    NodeRef pen = make_polygon_pen(k[0]);
    release_path(k[0]);
    return pen;
}

NodeRef make_pen(int kind, double size) {
    const double h = size / 2;
    switch (kind) {
        case ROUND: {
            NodeRef k = make_elliptic_pen(to_fixed(size), to_fixed(size), 0);
            NodeRef pen = make_polygon_pen(k);
            release_path(k);
            return pen;
        }
        case SQUARE:
            return polygon_pen({{-h, -h}, {h, -h}, {h, h}, {-h, h}});
        default:
            return polygon_pen({{-0.9 * h, -0.7 * h},
                                {1.1 * h, -0.95 * h},
                                {0.9 * h, 0.7 * h},
                                {-1.1 * h, 0.95 * h}});
    }
}

int64_t pen_offsets(NodeRef pen) {
    int64_t n = 0;
    for (uint8_t c = 1; c <= 8; ++c) n += pen_octant_count(pen, c);
    return n;
}

// One drawing pass: the path (consumed) filled as the envelope of current_pen.
void stroke_cycle(NodeRef path, bool reversed) {
    current_weight = 1;
    reverse_turns = reversed;
    NodeRef spec = make_octant_spec(path, pen_reach(current_pen), 0);
    if (pen_reach(current_pen) == 0)
        fill_octant_spec(spec);
    else
        fill_pen_envelope(spec);
    reverse_turns = false;
}

// The closed contours of one letter, each with its reverse; the drawing works on copies.
struct Strokes {
    std::vector<std::pair<NodeRef, NodeRef>> closed;
};

Strokes letter_strokes(const Outline& o) {
    Strokes s;
    for (const Contour& c : o) s.closed.push_back({path_of(c), path_of(outlines::reversed(c))});
    return s;
}

// An open wave of n half waves along the x axis, centred on the origin, run out and back
// as one cycle.
Contour wave(int n) {
    Contour out;
    const double x0 = -n * WAVE_STEP / 2 + OFFSET_X;
    for (int i = 0; i < n; ++i) {
        const double x = x0 + i * WAVE_STEP;
        const double lift = i % 2 == 0 ? WAVE_LIFT : -WAVE_LIFT;
        out.push_back({{x, OFFSET_Y},
                       {x + WAVE_STEP / 3, OFFSET_Y + lift},
                       {x + 2 * WAVE_STEP / 3, OFFSET_Y + lift}});
    }
    // Back along the same cubics: the end of the last half wave first.
    Contour all = out;
    const Point end{x0 + n * WAVE_STEP, OFFSET_Y};
    for (int i = n - 1; i >= 0; --i) {
        const Point start = i == n - 1 ? end : out[i + 1].p;
        all.push_back({start, out[i].c2, out[i].c1});
    }
    return all;
}

// A fresh picture with all the strokes drawn with current_pen.
NodeRef draw(const Strokes& s) {
    NodeRef h = take_node(EDGE_HEADER_SIZE);
    init_picture(h);
    current_picture = h;
    draw_mode = 0;
    for (auto [fwd, back] : s.closed) {
        stroke_cycle(clone_path(fwd), false);
        stroke_cycle(clone_path(back), true);
    }
    return h;
}

// Runs the drawing of every stroke set per iteration; with `rows`, reads the pictures
// out as well.
void run_strokes(benchmark::State& state, const std::vector<Strokes>& sets, int kind, double size,
                 bool rows) {
    NodeRef pen = make_pen(kind, size);
    current_pen = pen;
    std::vector<int32_t> runs;
    int64_t words = 0;
    uint32_t switches_before = switch_count;
    for (auto _ : state) {
        for (const Strokes& s : sets) {
            // What the picture takes, not counting the path being drawn.
            int32_t before = words_in_low_use + words_in_high_use;
            NodeRef h = draw(s);
            int32_t used = words_in_low_use + words_in_high_use - before;
            if (used > words) words = used;
            if (rows) {
                runs.clear();
                benchmark::DoNotOptimize(read_rows(h, runs));
            }
            benchmark::DoNotOptimize(h);
            release_picture(h);
        }
    }
    if (rows)
        state.counters["page_changes"] = static_cast<double>(switch_count - switches_before) /
                                         static_cast<double>(state.iterations());
    int64_t pixels = 0;
    for (const Strokes& s : sets) {
        NodeRef h = draw(s);
        pixels += read_rows(h, runs);
        release_picture(h);
    }
    state.counters["pixels"] = static_cast<double>(pixels);
    state.counters["words"] = static_cast<double>(words);
    state.counters["offsets"] = static_cast<double>(pen_offsets(pen));
    state.SetLabel(PEN_NAMES[kind]);
    current_pen = NULL_PEN;
    release_pen(pen);
    release_backing_store();
}

// Arguments: body height, pen kind, pen size.
void letters(benchmark::State& state, bool rows) {
    start_store();
    const double height = static_cast<double>(state.range(0));
    std::vector<Strokes> sets;
    for (auto& [name, o] : outlines::bench_letters())
        sets.push_back(letter_strokes(outlines::placed(o, height, OFFSET_X, OFFSET_Y)));
    run_strokes(state, sets, static_cast<int>(state.range(1)), static_cast<double>(state.range(2)),
                rows);
}

void BM_StrokeLetters(benchmark::State& state) {
    letters(state, false);
}
void BM_StrokeLettersRows(benchmark::State& state) {
    letters(state, true);
}

// Arguments: cubics, pen kind, pen size. The path is made afresh for every drawing,
// outside the timing, and consumed by it: a second copy of a long path would leave too
// little of the node store for the knots the drawing inserts.
void BM_StrokeWave(benchmark::State& state) {
    start_store();
    const Contour all = wave(static_cast<int>(state.range(0)));
    const int kind = static_cast<int>(state.range(1));
    NodeRef pen = make_pen(kind, static_cast<double>(state.range(2)));
    current_pen = pen;
    draw_mode = 0;
    int64_t words = 0;
    for (auto _ : state) {
        state.PauseTiming();
        NodeRef path = path_of(all);
        NodeRef h = take_node(EDGE_HEADER_SIZE);
        init_picture(h);
        current_picture = h;
        int32_t before = words_in_low_use + words_in_high_use;
        state.ResumeTiming();
        stroke_cycle(path, false);
        benchmark::DoNotOptimize(h);
        state.PauseTiming();
        // The path's knots are gone: what is left is the picture.
        int32_t used = words_in_low_use + words_in_high_use - before +
                       static_cast<int32_t>(all.size()) * KNOT_SIZE;
        if (used > words) words = used;
        release_picture(h);
        state.ResumeTiming();
    }
    std::vector<int32_t> runs;
    NodeRef h = take_node(EDGE_HEADER_SIZE);
    init_picture(h);
    current_picture = h;
    stroke_cycle(path_of(all), false);
    state.counters["pixels"] = static_cast<double>(read_rows(h, runs));
    release_picture(h);
    state.counters["words"] = static_cast<double>(words);
    state.counters["offsets"] = static_cast<double>(pen_offsets(pen));
    state.SetLabel(PEN_NAMES[kind]);
    current_pen = NULL_PEN;
    release_pen(pen);
    release_backing_store();
}

void letter_args(benchmark::internal::Benchmark* b) {
    for (int height : {100, 500})
        for (int kind : {ROUND, SQUARE, SLANTED})
            for (int size : {1, 3, 10, 30}) b->Args({height, kind, size});
    b->ArgNames({"height", "pen", "size"});
    b->Unit(benchmark::kMicrosecond);
}

void wave_args(benchmark::internal::Benchmark* b) {
    for (int n : {10, 100, 1000})
        for (int kind : {ROUND, SQUARE, SLANTED})
            for (int size : {1, 3, 10, 30}) {
                // Pens with offsets in many directions split every cubic several times;
                // the octant spec of a thousand such cubics, out and back, outgrows the node store.
                if (n == 1000 && kind != SQUARE && size >= 10) continue;
                b->Args({n, kind, size});
            }
    b->ArgNames({"cubics", "pen", "size"});
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_StrokeLetters)->Apply(letter_args);
BENCHMARK(BM_StrokeLettersRows)->Apply(letter_args);
BENCHMARK(BM_StrokeWave)->Apply(wave_args);

}  // namespace
}  // namespace ql
