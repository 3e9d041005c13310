// What an access to the node store costs: on the cached page, on another page that is
// resident, and on a page that must first push another one out to each back store.
#include <benchmark/benchmark.h>

#include "core/driver.h"
#include "core/nodestore.h"

namespace ql {
namespace {

void start(uint16_t frames, uint8_t back) {
    run_options.no_xms = back != BACK_XMS;
    run_options.no_ems = back == BACK_DISK;
    detect_back_stores();
    init_paging_with_room(frames);
}

// Reads that stay on one page: the accessor's comparison and address computation.
void BM_AccessSamePage(benchmark::State& state) {
    start(512, BACK_XMS);
    NodeRef p = 3 * 256;
    for (auto _ : state) {
        benchmark::DoNotOptimize(node_word(p).whole());
        p = static_cast<NodeRef>(3 * 256 + ((p + 1) & 0xFF));
    }
    release_backing_store();
}
BENCHMARK(BM_AccessSamePage);

// Every read changes page, and both pages stay resident: the page-table path.
void BM_PageSwitchResident(benchmark::State& state) {
    start(512, BACK_XMS);
    node_word(256);
    NodeRef p = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(node_word(p).whole());
        p = static_cast<NodeRef>(p ^ 256);
    }
    release_backing_store();
}
BENCHMARK(BM_PageSwitchResident);

// With two frames the node store has one frame of its own, so every change of page
// writes the old page out and reads the new one back: one eviction per iteration.
void BM_PageSwitchEvicting(benchmark::State& state) {
    uint8_t back = static_cast<uint8_t>(state.range(0));
    start(2, back);
    node_word(256);
    node_word(0);  // both pages now have slots
    NodeRef p = 256;
    for (auto _ : state) {
        benchmark::DoNotOptimize(node_word(p).whole());
        p = static_cast<NodeRef>(p ^ 256);
    }
    state.SetLabel(back == BACK_XMS ? "XMS" : back == BACK_EMS ? "EMS" : "swap file");
    release_backing_store();
}
BENCHMARK(BM_PageSwitchEvicting)->Arg(BACK_XMS)->Arg(BACK_EMS)->Arg(BACK_DISK);

}  // namespace
}  // namespace ql
