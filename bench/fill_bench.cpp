// What filling a glyph outline costs, against FreeType's monochrome rasteriser doing the
// same job. Every iteration sets the three letters of bench/outlines.h ("o", "D", "B",
// curves and counters) at one size, in pixels of body height:
//
//   BM_FillQuillant      the outline is cut into an octant spec and filled into a fresh
//                        picture (edges only), which is then released;
//   BM_FillRowsQuillant  the same, and the picture is read out as pixel rows (for every
//                        row the runs of positive weight), as shipping a glyph does;
//   BM_FillFreeType      the same outline handed to FreeType and rendered into a cleared
//                        1-bit bitmap of the glyph's size, without dropout control (so
//                        both ink the pixels whose centres lie inside).
//
// The counter "pixels" is the number of inked pixels per iteration, so the two
// rasterisers can be seen to do the same work; "words" is the node-store words the
// largest of the three pictures took; "page_changes" (rows benchmark) is how often the
// node store's accessor left its cached page per iteration.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_store.h"
#include "bench/outlines.h"
#include "core/alloc.h"
#include "core/driver.h"
#include "core/nodestore.h"
#include "eval/internals.h"
#include "geometry/fill.h"
#include "geometry/octants.h"
#include "geometry/paths.h"
#include "geometry/pictures.h"

#ifdef QL_BENCH_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#endif

namespace ql {
namespace {

using outlines::Outline;

// The letters as paths in the node store, one list of contours per letter; every fill
// works on a copy, since cutting a path into a spec consumes it.
std::vector<std::vector<NodeRef>> template_paths(double size) {
    std::vector<std::vector<NodeRef>> out;
    for (const Outline& o : letters_at(size)) {
        std::vector<NodeRef> paths;
        for (const auto& c : o) paths.push_back(path_of(c));
        out.push_back(paths);
    }
    return out;
}

// A fresh picture with every contour of one letter filled in with weight 1.
NodeRef fill_letter(const std::vector<NodeRef>& paths) {
    NodeRef h = take_node(EDGE_HEADER_SIZE);
    init_picture(h);
    current_picture = h;
    for (NodeRef p : paths) {
        current_weight = 1;
        fill_octant_spec(make_octant_spec(clone_path(p), 0, 0));
    }
    return h;
}

void set_counters(benchmark::State& state, int64_t pixels, int64_t words) {
    state.counters["pixels"] = static_cast<double>(pixels);
    if (words > 0) state.counters["words"] = static_cast<double>(words);
}

void BM_FillQuillant(benchmark::State& state) {
    start_store();
    auto letters = template_paths(static_cast<double>(state.range(0)));
    int64_t words = 0;
    for (auto _ : state) {
        for (const auto& paths : letters) {
            int32_t before = words_in_low_use + words_in_high_use;
            NodeRef h = fill_letter(paths);
            int32_t used = words_in_low_use + words_in_high_use - before;
            if (used > words) words = used;
            benchmark::DoNotOptimize(h);
            release_picture(h);
        }
    }
    // The pixel count comes from one more fill, outside the timing.
    std::vector<int32_t> runs;
    int64_t pixels = 0;
    for (const auto& paths : letters) {
        NodeRef h = fill_letter(paths);
        pixels += read_rows(h, runs);
        release_picture(h);
    }
    set_counters(state, pixels, words);
    release_backing_store();
}

void BM_FillRowsQuillant(benchmark::State& state) {
    start_store();
    auto letters = template_paths(static_cast<double>(state.range(0)));
    std::vector<int32_t> runs;
    int64_t pixels = 0;
    uint32_t switches_before = switch_count;
    for (auto _ : state) {
        pixels = 0;
        for (const auto& paths : letters) {
            runs.clear();
            NodeRef h = fill_letter(paths);
            pixels += read_rows(h, runs);
            benchmark::DoNotOptimize(runs.data());
            release_picture(h);
        }
    }
    set_counters(state, pixels, 0);
    // Page changes of the node store's accessor per iteration: each is a call out of the
    // inline path, the largest single cost at every size.
    state.counters["page_changes"] = static_cast<double>(switch_count - switches_before) /
                                     static_cast<double>(state.iterations());
    release_backing_store();
}

#ifdef QL_BENCH_FREETYPE
// One letter as FreeType wants it: 26.6 coordinates, every segment's start on the curve
// and its two controls tagged cubic, moved so that the glyph's box starts at (0, 0).
struct FtLetter {
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> ends;
    FT_Outline outline{};
    int width = 0, rows = 0;
};

FtLetter ft_letter(const Outline& o) {
    FtLetter f;
    double xmax = 0, ymax = 0;
    for (const auto& c : o)
        for (const auto& s : c)
            for (const outlines::Point& p : {s.p, s.c1, s.c2}) {
                xmax = std::fmax(xmax, p.x);
                ymax = std::fmax(ymax, p.y);
            }
    auto to26_6 = [](double v) { return static_cast<FT_Pos>(std::lround(v * 64)); };
    for (const auto& c : o) {
        for (const auto& s : c) {
            f.points.push_back({to26_6(s.p.x), to26_6(s.p.y)});
            f.tags.push_back(FT_CURVE_TAG_ON);
            f.points.push_back({to26_6(s.c1.x), to26_6(s.c1.y)});
            f.tags.push_back(FT_CURVE_TAG_CUBIC);
            f.points.push_back({to26_6(s.c2.x), to26_6(s.c2.y)});
            f.tags.push_back(FT_CURVE_TAG_CUBIC);
        }
        f.ends.push_back(static_cast<short>(f.points.size() - 1));
    }
    f.outline.n_contours = static_cast<short>(f.ends.size());
    f.outline.n_points = static_cast<short>(f.points.size());
    f.outline.points = f.points.data();
    f.outline.tags = f.tags.data();
    f.outline.contours = f.ends.data();
    f.outline.flags = FT_OUTLINE_IGNORE_DROPOUTS;
    f.width = static_cast<int>(std::ceil(xmax)) + 1;
    f.rows = static_cast<int>(std::ceil(ymax)) + 1;
    return f;
}

int64_t count_bits(const std::vector<unsigned char>& bits) {
    int64_t k = 0;
    for (unsigned char b : bits) k += __builtin_popcount(b);
    return k;
}

void BM_FillFreeType(benchmark::State& state) {
    FT_Library library;
    if (FT_Init_FreeType(&library) != 0) {
        state.SkipWithError("FreeType did not start");
        return;
    }
    std::vector<FtLetter> letters;
    for (const Outline& o : letters_at(static_cast<double>(state.range(0))))
        letters.push_back(ft_letter(o));
    std::vector<std::vector<unsigned char>> store(letters.size());
    std::vector<FT_Bitmap> bitmaps(letters.size());
    for (size_t i = 0; i < letters.size(); ++i) {
        FT_Bitmap& b = bitmaps[i];
        b = FT_Bitmap{};
        b.width = static_cast<unsigned>(letters[i].width);
        b.rows = static_cast<unsigned>(letters[i].rows);
        b.pitch = (letters[i].width + 7) / 8;
        b.pixel_mode = FT_PIXEL_MODE_MONO;
        b.num_grays = 2;
        store[i].assign(static_cast<size_t>(b.pitch) * b.rows, 0);
        b.buffer = store[i].data();
    }
    bool failed = false;
    for (auto _ : state) {
        for (size_t i = 0; i < letters.size(); ++i) {
            std::memset(store[i].data(), 0, store[i].size());
            if (FT_Outline_Get_Bitmap(library, &letters[i].outline, &bitmaps[i]) != 0)
                failed = true;
            benchmark::DoNotOptimize(store[i].data());
        }
    }
    if (failed) state.SkipWithError("FreeType could not render an outline");
    int64_t pixels = 0;
    for (const auto& s : store) pixels += count_bits(s);
    set_counters(state, pixels, 0);
    FT_Done_FreeType(library);
}
#endif

// Body heights in pixels.
void sizes(benchmark::internal::Benchmark* b) {
    for (int s : {20, 50, 100, 200, 500, 1000, 2000}) b->Arg(s);
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_FillQuillant)->Apply(sizes);
BENCHMARK(BM_FillRowsQuillant)->Apply(sizes);
#ifdef QL_BENCH_FREETYPE
BENCHMARK(BM_FillFreeType)->Apply(sizes);
#endif

}  // namespace
}  // namespace ql
