// The octant spec as the node store holds it: the knots it takes are those that cutting
// the path knot by knot in the store takes, in the same order, and its words do not
// depend on how many page frames the store has.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "core/alloc.h"
#include "core/errors.h"
#include "eval/internals.h"
#include "eval/statements.h"
#include "geometry/octants.h"
#include "geometry/paths.h"
#include "geometry/pens.h"
#include "tests/support/fixture.h"

namespace ql::test {
namespace {

constexpr Fixed16 ONE = 65536;

// One cubic of a contour: its start point and the two controls that follow it.
struct Segment {
    double x, y, c1x, c1y, c2x, c2y;
};

Fixed16 fixed(double v) {
    return static_cast<Fixed16>(std::lround(v * ONE));
}

// A cyclic path with explicit controls.
NodeRef contour(const std::vector<Segment>& segs) {
    std::vector<NodeRef> k;
    for (size_t i = 0; i < segs.size(); ++i) k.push_back(take_node(KNOT_SIZE));
    for (size_t i = 0; i < segs.size(); ++i) {
        NodeRef p = k[i], q = k[(i + 1) % segs.size()];
        set_knot_next(p, q);
        set_out_kind(p, SIDE_CONTROLS);
        set_in_kind(q, SIDE_CONTROLS);
        set_knot_x(p, fixed(segs[i].x));
        set_knot_y(p, fixed(segs[i].y));
        set_knot_out_x(p, fixed(segs[i].c1x));
        set_knot_out_y(p, fixed(segs[i].c1y));
        set_knot_in_x(q, fixed(segs[i].c2x));
        set_knot_in_y(q, fixed(segs[i].c2y));
    }
    return k[0];
}

// A circle of radius r about (cx, cy) in four quarter arcs: every arc is cut once, at 45
// degrees, so the spec gains knots but drops none.
std::vector<Segment> circle(double cx, double cy, double r) {
    const double k = 0.5522847498 * r;
    return {{cx + r, cy, cx + r, cy + k, cx + k, cy + r},
            {cx, cy + r, cx - k, cy + r, cx - r, cy + k},
            {cx - r, cy, cx - r, cy - k, cx - k, cy - r},
            {cx, cy - r, cx + k, cy - r, cx + r, cy - k}};
}

// A closed wave whose long sides turn back in x and in y within one cubic each, so that
// pieces are cut twice in one pass.
std::vector<Segment> wave() {
    return {{0, 0, 40, -30, -10, 60},
            {30, 30, 60, 0, 20, -40},
            {50, -10, 55, 20, 45, 50},
            {20, 45, 0, 40, -20, 10}};
}

// A run of knots as a list of (node, words 0..6), from current_spec round the ring.
using SpecWords = std::vector<std::pair<NodeRef, std::vector<int32_t>>>;

SpecWords spec_words(NodeRef h) {
    SpecWords out;
    NodeRef p = h;
    do {
        std::vector<int32_t> w;
        for (int k = 0; k < KNOT_SIZE; ++k)
            w.push_back(node_word(static_cast<NodeRef>(p + k)).whole());
        out.emplace_back(p, w);
        p = knot_next(p);
    } while (p != h);
    return out;
}

// The free ring from free_ring_start: every block and its size.
std::vector<std::pair<NodeRef, uint16_t>> free_ring() {
    std::vector<std::pair<NodeRef, uint16_t>> out;
    NodeRef p = free_ring_start;
    do {
        out.emplace_back(p, free_block_size(p));
        p = free_ring_next(p);
    } while (p != free_ring_start && out.size() < 70000);
    return out;
}

// The store with its free ring broken into pieces of odd sizes spread over several
// pages, so that knots are taken from many blocks and some straddle a page boundary.
void fragment_store() {
    std::vector<NodeRef> held;
    for (int k = 0; k < 120; ++k) held.push_back(take_node(3 + k % 9));
    for (size_t k = 0; k < held.size(); k += 2) give_node(held[k], 3 + static_cast<int>(k % 9));
}

class OctantStoreTest : public Fixture {
   protected:
    void SetUp() override {
        Fixture::SetUp();
        interaction_mode = SCROLLING;
        reverse_turns = false;
        current_pen = NULL_PEN;
        draw_mode = 1;
        iq_value[IQ_AUTO_ROUNDING] = 0;
        iq_value[IQ_GRANULARITY] = 0;
    }

    // Every word of the store and the allocator's state, to go back to.
    struct Snapshot {
        std::vector<int32_t> words;
        NodeRef ring_start, single_head, low_end, high_start;
        int32_t low_use, high_use;
    };
    static Snapshot snapshot() {
        Snapshot s;
        for (uint32_t p = 0; p <= NODE_STORE_TOP; ++p)
            s.words.push_back(node_word(static_cast<NodeRef>(p)).whole());
        s.ring_start = free_ring_start;
        s.single_head = single_free_head;
        s.low_end = low_area_end;
        s.high_start = high_area_start;
        s.low_use = words_in_low_use;
        s.high_use = words_in_high_use;
        return s;
    }
    static void restore(const Snapshot& s) {
        for (uint32_t p = 0; p <= NODE_STORE_TOP; ++p)
            node_word(static_cast<NodeRef>(p)).set_whole(s.words[p]);
        free_ring_start = s.ring_start;
        single_free_head = s.single_head;
        low_area_end = s.low_end;
        high_area_start = s.high_start;
        words_in_low_use = s.low_use;
        words_in_high_use = s.high_use;
    }

    // Fragments the store, then cuts a circle, the wave and (with rounding to the grid
    // on) a second circle; returns every spec's words and the allocator's state.
    struct Outcome {
        std::vector<SpecWords> specs;
        std::vector<int32_t> turns;
        std::vector<std::pair<NodeRef, uint16_t>> ring;
        int32_t low_use, high_use;
        NodeRef low_end;
    };
    static Outcome cut_shapes() {
        Outcome o;
        fragment_store();
        const std::vector<std::pair<std::vector<Segment>, int32_t>> shapes = {
            {circle(40.3, 30.2, 25.7), 0},
            {wave(), 0},
            {circle(-300.6, 120.1, 180.4), ONE},
            {circle(10.1, -20.4, 12.2), 2 * ONE}};
        for (const auto& [segs, rounding] : shapes) {
            iq_value[IQ_AUTO_ROUNDING] = rounding;
            NodeRef spec = make_octant_spec(contour(segs), 0, 0);
            o.specs.push_back(spec_words(spec));
            o.turns.push_back(turning_count);
        }
        iq_value[IQ_AUTO_ROUNDING] = 0;
        o.ring = free_ring();
        o.low_use = words_in_low_use;
        o.high_use = words_in_high_use;
        o.low_end = low_area_end;
        return o;
    }
};

TEST_F(OctantStoreTest, KnotsAreTakenAsCuttingInPlaceTakesThem) {
    fragment_store();
    for (const auto& segs : {circle(40.3, 30.2, 25.7), wave()}) {
        NodeRef path = contour(segs);
        std::set<NodeRef> path_nodes;
        NodeRef p = path;
        do {
            path_nodes.insert(p);
            p = knot_next(p);
        } while (p != path);
        Snapshot before = snapshot();

        NodeRef spec = make_octant_spec(path, 0, 0);
        std::set<NodeRef> spec_nodes;
        for (const auto& [node, words] : spec_words(spec)) spec_nodes.insert(node);
        auto ring_after = free_ring();
        int32_t low_after = words_in_low_use;
        NodeRef start_after = free_ring_start;
        ASSERT_GT(spec_nodes.size(), path_nodes.size());
        for (NodeRef n : path_nodes) EXPECT_TRUE(spec_nodes.count(n)) << n;

        // The same number of knots taken one after another from the store as it was.
        Snapshot after = snapshot();
        restore(before);
        std::set<NodeRef> taken = path_nodes;
        for (size_t k = path_nodes.size(); k < spec_nodes.size(); ++k)
            taken.insert(take_node(KNOT_SIZE));
        EXPECT_EQ(taken, spec_nodes);
        EXPECT_EQ(words_in_low_use, low_after);
        EXPECT_EQ(free_ring_start, start_after);
        EXPECT_EQ(free_ring(), ring_after);
        restore(after);
        release_path(spec);
    }
}

TEST_F(OctantStoreTest, SpecWordsDoNotDependOnThePageFrames) {
    Outcome plenty = cut_shapes();
    ASSERT_EQ(plenty.specs.size(), 4u);
    for (const SpecWords& s : plenty.specs) EXPECT_GT(s.size(), 8u);

    // Two frames: nearly every change of page writes a page out and reads one in.
    detect_back_stores();
    init_paging_with_room(2);
    init_node_areas();
    init_value_nodes();
    init_picture_nodes();
    Outcome scarce = cut_shapes();
    EXPECT_GT(swap_out_count, 0u);
    EXPECT_EQ(scarce.specs, plenty.specs);
    EXPECT_EQ(scarce.turns, plenty.turns);
    EXPECT_EQ(scarce.ring, plenty.ring);
    EXPECT_EQ(scarce.low_use, plenty.low_use);
    EXPECT_EQ(scarce.high_use, plenty.high_use);
    EXPECT_EQ(scarce.low_end, plenty.low_end);
    release_backing_store();
}

}  // namespace
}  // namespace ql::test
