// Sorting a row's new edges: the exact order of the nodes, not only of their codes, since
// edges of one code are told apart by their place in the list when a picture is listed,
// traced or copied.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "core/alloc.h"
#include "eval/internals.h"
#include "geometry/pictures.h"
#include "tests/support/fixture.h"

namespace ql::test {
namespace {

class SortRowOrderTest : public Fixture {
   protected:
    void SetUp() override {
        Fixture::SetUp();
        init_picture_nodes();
        current_weight = 1;
        iq_value[IQ_TRACE_EDGES] = 0;
    }
};

// The order the rule gives: taken in list order, each edge goes before the first edge
// already placed whose code is at least its own.
std::vector<NodeRef> by_insertion(const std::vector<NodeRef>& placed_first,
                                  const std::vector<NodeRef>& arriving) {
    std::vector<NodeRef> out = placed_first;
    for (NodeRef e : arriving) {
        size_t k = 0;
        while (k < out.size() && edge_code(out[k]) < edge_code(e)) ++k;
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(k), e);
    }
    return out;
}

std::vector<NodeRef> sorted_nodes(NodeRef r) {
    std::vector<NodeRef> out;
    for (NodeRef p = sorted_edges(r); p != SENTINEL_REF; p = edge_next(p)) out.push_back(p);
    return out;
}

TEST_F(SortRowOrderTest, EqualCodesEndInTheOrderInsertionGives) {
    int32_t low = words_in_low_use, high = words_in_high_use;
    std::mt19937 rng(12345);
    // Short rows, rows around the length where the method may change, and long ones;
    // few distinct codes, so that ties abound.
    for (int length : {1, 2, 3, 5, 15, 16, 17, 18, 40, 200}) {
        for (int distinct : {1, 3, 50}) {
            for (bool with_sorted : {false, true}) {
                NodeRef h = take_node(EDGE_HEADER_SIZE);
                init_picture(h);
                current_picture = h;
                extend_picture(0, 10, 0, 1);
                NodeRef r = first_row(h);
                ASSERT_EQ(row_up(r), h);
                std::vector<NodeRef> old_sorted;
                if (with_sorted) {
                    // An ascending list already in place: the new edges merge into it.
                    NodeRef tail = NULL_REF;
                    for (int k = 0; k < 4; ++k) {
                        NodeRef e = take_word();
                        set_edge_code(e, static_cast<int32_t>(8 * (COORD_BIAS + k) + 5));
                        set_edge_next(e, SENTINEL_REF);
                        if (tail == NULL_REF)
                            set_sorted_edges(r, e);
                        else
                            set_edge_next(tail, e);
                        tail = e;
                        old_sorted.push_back(e);
                    }
                }
                // Pushed onto the front, as filling does: the list runs newest first.
                std::vector<NodeRef> list;
                std::uniform_int_distribution<int> pick(0, distinct - 1);
                for (int k = 0; k < length; ++k) {
                    NodeRef e = take_word();
                    set_edge_code(e, 8 * (COORD_BIAS + pick(rng) % 6) + 1 + pick(rng) % 7);
                    set_edge_next(e, new_edges(r));
                    set_new_edges(r, e);
                    list.insert(list.begin(), e);
                }
                std::vector<NodeRef> fresh = by_insertion({}, list);
                // Merged in, new edges go before old ones of the same code.
                std::vector<NodeRef> expected = fresh;
                expected.insert(expected.end(), old_sorted.begin(), old_sorted.end());
                std::stable_sort(expected.begin(), expected.end(),
                                 [](NodeRef a, NodeRef b) { return edge_code(a) < edge_code(b); });
                sort_row(r);
                EXPECT_EQ(new_edges(r), 0);
                EXPECT_EQ(sorted_nodes(r), expected)
                    << "length " << length << ", codes " << distinct << ", merged " << with_sorted;
                release_picture(h);
            }
        }
    }
    EXPECT_EQ(words_in_low_use, low);
    EXPECT_EQ(words_in_high_use, high);
}

}  // namespace
}  // namespace ql::test
