// Sorting a row's new edges around the length where the sort changes its method (short
// rows in a local array, long ones in the list itself): the same order of nodes either
// side, the scratch head left on the first new edge, and either end of a new list.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/alloc.h"
#include "eval/internals.h"
#include "eval/values.h"
#include "geometry/pictures.h"
#include "tests/support/fixture.h"

namespace ql::test {
namespace {

class SortRowLengthTest : public Fixture {
   protected:
    void SetUp() override {
        Fixture::SetUp();
        init_picture_nodes();
        current_weight = 1;
        iq_value[IQ_TRACE_EDGES] = 0;
    }
};

TEST_F(SortRowLengthTest, EveryLengthSortsAsInsertionDoes) {
    int32_t low = words_in_low_use, high = words_in_high_use;
    std::mt19937 rng(2024);
    for (int length : {1, 2, 63, 64, 65, 66, 130}) {
        for (NodeRef end : {NodeRef{0}, ROW_UNCHANGED}) {
            NodeRef h = take_node(EDGE_HEADER_SIZE);
            init_picture(h);
            current_picture = h;
            extend_picture(0, 10, 0, 1);
            NodeRef r = first_row(h);
            set_new_edges(r, end);
            // Pushed onto the front: the list runs from the last edge made to the first.
            std::vector<NodeRef> newest_first;
            std::uniform_int_distribution<int> column(0, 5), weight(1, 7);
            for (int k = 0; k < length; ++k) {
                NodeRef e = take_word();
                set_edge_code(e, 8 * (COORD_BIAS + column(rng)) + weight(rng));
                set_edge_next(e, new_edges(r));
                set_new_edges(r, e);
                newest_first.insert(newest_first.begin(), e);
            }
            // Each edge in list order goes before the first one placed whose code is at
            // least its own.
            std::vector<NodeRef> expected;
            for (NodeRef e : newest_first) {
                size_t k = 0;
                while (k < expected.size() && edge_code(expected[k]) < edge_code(e)) ++k;
                expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(k), e);
            }
            sort_row(r);
            std::vector<NodeRef> got;
            for (NodeRef e = sorted_edges(r); e != SENTINEL_REF && got.size() <= 200;
                 e = edge_next(e))
                got.push_back(e);
            EXPECT_EQ(got, expected) << "length " << length << ", end " << end;
            EXPECT_EQ(edge_next(SCRATCH_HEAD), expected.front()) << "length " << length;
            EXPECT_EQ(new_edges(r), 0);
            release_picture(h);
        }
    }
    EXPECT_EQ(words_in_low_use, low);
    EXPECT_EQ(words_in_high_use, high);
}

}  // namespace
}  // namespace ql::test
