// Allocation in the node store: the two areas, the free ring with its merging and
// growth, the one-word free list, and exhaustion.
#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "core/alloc.h"
#include "eval/values.h"
#include "frontend/tokenlists.h"
#include "tests/core/paging_support.h"

namespace ql::test {
namespace {

class AllocTest : public PagingFixture {
   protected:
    void SetUp() override {
        PagingFixture::SetUp();
        start_paging(512, BACK_XMS);
        init_node_areas();
    }

    // The free ring from free_ring_start: block -> size, checking the links both ways.
    static std::map<NodeRef, uint16_t> free_blocks() {
        std::map<NodeRef, uint16_t> blocks;
        NodeRef p = free_ring_start;
        do {
            EXPECT_TRUE(is_free_block(p)) << p;
            EXPECT_EQ(free_ring_prev(free_ring_next(p)), p) << p;
            if (!blocks.emplace(p, free_block_size(p)).second || blocks.size() > 70000) {
                ADD_FAILURE() << "the ring does not close";
                break;
            }
            p = free_ring_next(p);
        } while (p != free_ring_start);
        return blocks;
    }

    static std::vector<NodeRef> single_free_list() {
        std::vector<NodeRef> list;
        for (NodeRef p = single_free_head; p != NULL_REF && list.size() <= 65536;
             p = node_word(p).lo_half())
            list.push_back(p);
        return list;
    }
};

// ---- initial state ----

TEST_F(AllocTest, TheInitialisingVariantsEmptyStore) {
    EXPECT_EQ(free_ring_start, 23);
    EXPECT_EQ(single_free_head, NULL_REF);
    EXPECT_EQ(low_area_end, 1023);
    EXPECT_EQ(high_area_start, 65532);
    EXPECT_EQ(words_in_low_use, 23);
    EXPECT_EQ(words_in_high_use, 3);
    EXPECT_EQ(memory_words_spanned(), 1027);
    EXPECT_EQ(free_blocks(), (std::map<NodeRef, uint16_t>{{23, 1000}}));
    EXPECT_EQ(node_word(1023).whole(), 0);
    for (NodeRef p : {65532, 65533, 65534}) EXPECT_EQ(node_word(p).whole(), 0);
}

// ---- one-word nodes ----

TEST_F(AllocTest, OneWordNodesComeFromTheTopThenFromTheFreeList) {
    NodeRef a = take_word(), b = take_word(), c = take_word();
    EXPECT_EQ(std::vector<NodeRef>({a, b, c}), std::vector<NodeRef>({65531, 65530, 65529}));
    EXPECT_EQ(high_area_start, 65529);
    EXPECT_EQ(words_in_high_use, 6);
    node_word(b).set_whole(-1);
    give_word(b);
    give_word(a);
    EXPECT_EQ(words_in_high_use, 4);
    EXPECT_EQ(single_free_list(), std::vector<NodeRef>({a, b}));
    // Last given, first taken; the link half is cleared, the other half kept.
    node_word(a).set_hi_half(77);
    EXPECT_EQ(take_word(), a);
    EXPECT_EQ(node_word(a).lo_half(), NULL_REF);
    EXPECT_EQ(node_word(a).hi_half(), 77);
    EXPECT_EQ(take_word(), b);
    EXPECT_EQ(take_word(), 65528);
    EXPECT_EQ(words_in_high_use, 7);
}

TEST_F(AllocTest, GiveWordListIgnoresWhatIsNoChainOfOneWordNodes) {
    take_word();
    NodeRef w = take_word();
    give_word(w);
    NodeRef low = take_node(4);
    for (NodeRef p : {NULL_REF, low, NodeRef{30}, SENTINEL_REF}) {
        give_word_list(p);
        EXPECT_EQ(single_free_head, w) << p;
        EXPECT_EQ(words_in_high_use, 4) << p;
        EXPECT_EQ(single_free_list(), std::vector<NodeRef>({w})) << p;
    }
}

TEST_F(AllocTest, GiveWordListReturnsTheChainUpToItsEnd) {
    // Whatever ends the chain (a null link, the sentinel, a low-area node), exactly the
    // chain's own words go back, in front of the list as it was.
    NodeRef ends[] = {NULL_REF, SENTINEL_REF, 500};
    for (NodeRef end : ends) {
        std::vector<NodeRef> chain;
        for (int i = 0; i < 4; ++i) chain.push_back(take_word());
        NodeRef spare = take_word();
        give_word(spare);
        int32_t high_use = words_in_high_use - 4;
        for (size_t i = 0; i + 1 < chain.size(); ++i) node_word(chain[i]).set_lo_half(chain[i + 1]);
        node_word(chain.back()).set_lo_half(end);
        give_word_list(chain.front());
        EXPECT_EQ(words_in_high_use, high_use) << end;
        std::vector<NodeRef> expected = chain;
        expected.push_back(spare);
        EXPECT_EQ(single_free_list(), expected) << end;
        while (single_free_head != NULL_REF) take_word();
    }
}

TEST_F(AllocTest, GiveMixedListSortsOneAndTwoWordMembers) {
    int32_t low_use = words_in_low_use, high_use = words_in_high_use;
    NodeRef w1 = take_word(), n1 = take_node(2), w2 = take_word(), n2 = take_node(2);
    node_word(w1).set_lo_half(n1);
    node_word(n1).set_lo_half(w2);
    node_word(w2).set_lo_half(n2);
    node_word(n2).set_lo_half(NULL_REF);
    give_mixed_list(w1);
    EXPECT_EQ(words_in_low_use, low_use);
    EXPECT_EQ(words_in_high_use, high_use);
    EXPECT_EQ(single_free_list(), std::vector<NodeRef>({w2, w1}));
    std::map<NodeRef, uint16_t> blocks = free_blocks();
    EXPECT_EQ(blocks[n1], 2);
    EXPECT_EQ(blocks[n2], 2);
    give_mixed_list(NULL_REF);
    EXPECT_EQ(words_in_high_use, high_use);
}

// ---- variable-size nodes ----

TEST_F(AllocTest, NodesAreCutFromTheUpperEndOfABlock) {
    NodeRef a = take_node(10);
    NodeRef b = take_node(5);
    EXPECT_EQ(a, 1013);
    EXPECT_EQ(b, 1008);
    EXPECT_EQ(node_word(a).lo_half(), NULL_REF);
    EXPECT_EQ(words_in_low_use, 23 + 15);
    EXPECT_EQ(free_blocks(), (std::map<NodeRef, uint16_t>{{23, 985}}));
    give_node(a, 10);
    // An exact fit takes its block whole while the ring has other members.
    EXPECT_EQ(take_node(985), 23);
    EXPECT_EQ(free_ring_start, 1013);
    EXPECT_EQ(free_blocks(), (std::map<NodeRef, uint16_t>{{1013, 10}}));
    // Nine of ten words would leave one word free: the block is not cut, the low area
    // grows instead, and the next search resumes at the block that was cut.
    EXPECT_EQ(take_node(9), 2014);
    EXPECT_EQ(low_area_end, 2023);
    EXPECT_EQ(free_blocks(), (std::map<NodeRef, uint16_t>{{1013, 10}, {1023, 991}}));
    EXPECT_EQ(free_ring_start, 1023);
    EXPECT_EQ(take_node(8), 2006);
}

TEST_F(AllocTest, AnExactFitTakesAWholeBlockButNeverTheLastOne) {
    // The only block fits exactly: the ring must keep a member, so the low area grows
    // and the node is the grown part.
    EXPECT_EQ(take_node(1000), 1023);
    EXPECT_EQ(low_area_end, 2023);
    EXPECT_EQ(node_word(2023).whole(), 0);
    EXPECT_EQ(free_blocks(), (std::map<NodeRef, uint16_t>{{23, 1000}}));
    EXPECT_EQ(words_in_low_use, 1023);
}

// The low area grows by 1000 words while the gap to the high area is wide, by half the
// gap plus one when it is narrow.
TEST_F(AllocTest, GrowthFollowsTheGap) {
    struct Case {
        NodeRef high_start;
        int32_t size;
        NodeRef result;
        NodeRef low_end;
        std::map<NodeRef, uint16_t> blocks;
    } cases[] = {
        {65532, 1500, 523, 2023, {{23, 500}}}, {65532, 2998, 25, 3023, {{23, 2}}},
        {1123, 1000, 74, 1074, {{23, 51}}},    // 1023 + 1 + 100 / 2
        {1033, 1007, 25, 1032, {{23, 2}}},     // 1029, then 1032
        {3100, 2000, 562, 2562, {{23, 539}}},  // 2023, then 2023 + 1 + 1077 / 2
    };
    for (const Case& c : cases) {
        init_node_areas();
        high_area_start = c.high_start;
        EXPECT_EQ(take_node(c.size), c.result) << c.high_start << " " << c.size;
        EXPECT_EQ(low_area_end, c.low_end) << c.high_start << " " << c.size;
        EXPECT_EQ(node_word(low_area_end).whole(), 0);
        EXPECT_EQ(free_blocks(), c.blocks) << c.high_start << " " << c.size;
        EXPECT_EQ(words_in_low_use, 23 + c.size);
    }
}

TEST_F(AllocTest, AMergeOnlyRequestMergesAndTakesNothing) {
    NodeRef a = take_node(10), b = take_node(10), c = take_node(10);
    NodeRef d = take_node(5);
    give_node(a, 10);
    give_node(c, 10);
    give_node(b, 10);
    int32_t low_use = words_in_low_use, high_use = words_in_high_use;
    NodeRef low_end = low_area_end;
    EXPECT_EQ(free_blocks().size(), 4u);
    EXPECT_EQ(take_node(MERGE_ONLY_REQUEST), 65535);
    EXPECT_EQ(words_in_low_use, low_use);
    EXPECT_EQ(words_in_high_use, high_use);
    EXPECT_EQ(low_area_end, low_end);
    // The three given nodes lie next to each other above d: one block now; the block
    // below d cannot merge with them.
    EXPECT_EQ(free_blocks(), (std::map<NodeRef, uint16_t>{{23, d - 23}, {c, 30}}));
}

TEST_F(AllocTest, SortFreeRingMergesAndOrdersByAddress) {
    std::vector<NodeRef> nodes;
    for (int i = 0; i < 40; ++i) nodes.push_back(take_node(3 + i % 5));
    // Give back every other node in a scrambled order, and two neighbours.
    for (int i : {31, 5, 17, 39, 1, 23, 9, 35, 13, 27, 3, 21}) give_node(nodes[i], 3 + i % 5);
    give_node(nodes[7], 3 + 7 % 5);
    give_node(nodes[8], 3 + 8 % 5);
    sort_free_ring();
    std::map<NodeRef, uint16_t> blocks = free_blocks();
    ASSERT_EQ(free_ring_start, blocks.begin()->first);
    NodeRef p = free_ring_start;
    for (auto it = blocks.begin(); it != blocks.end(); ++it) {
        EXPECT_EQ(p, it->first);
        auto next = std::next(it);
        if (next != blocks.end()) {
            EXPECT_LT(it->first + it->second, next->first);  // merged
        }
        p = free_ring_next(p);
    }
    EXPECT_EQ(p, free_ring_start);
    // Nodes 7, 8 and 9 became one block, and node 39 joined the block below it.
    EXPECT_EQ(blocks.size(), 12u);
}

TEST_F(AllocTest, ResetLowAreaAbandonsTheVariableSizeNodes) {
    for (int i = 0; i < 30; ++i) take_node(50);
    NodeRef w = take_word();
    node_word(w).set_whole(1234);
    node_word(5).set_whole(555);
    int32_t low_use = words_in_low_use, high_use = words_in_high_use;
    reset_low_area();
    EXPECT_EQ(free_ring_start, 23);
    EXPECT_EQ(low_area_end, high_area_start - 1);
    EXPECT_EQ(free_blocks(), (std::map<NodeRef, uint16_t>{{23, low_area_end - 23}}));
    EXPECT_EQ(node_word(low_area_end).whole(), 0);
    EXPECT_EQ(words_in_low_use, low_use);
    EXPECT_EQ(words_in_high_use, high_use);
    EXPECT_EQ(node_word(w).whole(), 1234);
    EXPECT_EQ(node_word(5).whole(), 555);
}

// ---- long random sequences ----

// A node's words carry a signature of its address, so that anything written over them
// by the allocator shows. The first word's lo_half never becomes EMPTY_MARK.
int32_t signature(NodeRef p, uint32_t k) {
    return static_cast<int32_t>((p * 2654435761u + k * 40503u) & 0x7FFF7FFFu);
}

class AllocSequenceTest : public AllocTest,
                          public testing::WithParamInterface<std::tuple<uint16_t, uint8_t>> {
   protected:
    std::map<NodeRef, int32_t> live_nodes;  // first word -> size
    std::vector<NodeRef> live_words;

    void check_invariants() {
        std::map<NodeRef, uint16_t> blocks = free_blocks();
        // Every word of the low area is in exactly one free block or one live node.
        std::map<NodeRef, int32_t> pieces(live_nodes.begin(), live_nodes.end());
        for (auto [p, s] : blocks) {
            ASSERT_GE(s, 2) << p;
            ASSERT_TRUE(pieces.emplace(p, s).second) << p;
        }
        NodeRef expect = LOW_AREA_BASE;
        for (auto [p, s] : pieces) {
            ASSERT_EQ(p, expect) << "gap or overlap";
            expect = static_cast<NodeRef>(p + s);
        }
        ASSERT_EQ(expect, low_area_end);
        ASSERT_EQ(node_word(low_area_end).lo_half(), 0);
        ASSERT_EQ(node_word(low_area_end).hi_half(), 0);
        ASSERT_LT(low_area_end, high_area_start);
        int32_t sum = LOW_AREA_BASE;
        for (auto [p, s] : live_nodes) {
            sum += s;
            for (int32_t k = 0; k < s; ++k)
                ASSERT_EQ(node_word(static_cast<NodeRef>(p + k)).whole(), signature(p, k)) << p;
        }
        ASSERT_EQ(words_in_low_use, sum);
        // The high area: live words and the free list fill it exactly.
        ASSERT_EQ(words_in_high_use, 3 + static_cast<int32_t>(live_words.size()));
        std::vector<NodeRef> list = single_free_list();
        ASSERT_EQ(list.size() + live_words.size(), HIGH_STATIC_BASE - high_area_start);
        for (NodeRef w : list) ASSERT_TRUE(w >= high_area_start && w < HIGH_STATIC_BASE) << w;
        for (NodeRef w : live_words) ASSERT_EQ(node_word(w).whole(), signature(w, 0)) << w;
    }
};

TEST_P(AllocSequenceTest, InvariantsHoldThroughoutAndAfterSorting) {
    auto [frames, back] = GetParam();
    start_paging(frames, back);
    init_node_areas();
    std::mt19937 rng(20240613);  // the sequence of mt19937 is fixed by the standard
    for (int step = 1; step <= 30000; ++step) {
        uint32_t r = rng() % 100;
        if (r < 35 || live_nodes.empty()) {
            int32_t s = rng() % 50 == 0 ? 200 + static_cast<int32_t>(rng() % 2000)
                                        : 2 + static_cast<int32_t>(rng() % 12);
            NodeRef p = take_node(s);
            ASSERT_TRUE(live_nodes.emplace(p, s).second) << p;
            for (int32_t k = 0; k < s; ++k)
                node_word(static_cast<NodeRef>(p + k)).set_whole(signature(p, k));
        } else if (r < 70) {
            auto it = std::next(live_nodes.begin(), static_cast<long>(rng() % live_nodes.size()));
            give_node(it->first, it->second);
            live_nodes.erase(it);
        } else if (r < 85 || live_words.empty()) {
            NodeRef w = take_word();
            node_word(w).set_whole(signature(w, 0));
            live_words.push_back(w);
        } else {
            size_t i = rng() % live_words.size();
            give_word(live_words[i]);
            live_words[i] = live_words.back();
            live_words.pop_back();
        }
        if (step % 2500 == 0) {
            ASSERT_NO_FATAL_FAILURE(check_invariants()) << "step " << step;
        }
    }
    int32_t low_use = words_in_low_use;
    sort_free_ring();
    EXPECT_EQ(words_in_low_use, low_use);
    ASSERT_NO_FATAL_FAILURE(check_invariants());
    std::map<NodeRef, uint16_t> blocks = free_blocks();
    NodeRef p = free_ring_start;
    for (auto [q, s] : blocks) {
        EXPECT_EQ(p, q);
        EXPECT_FALSE(is_free_block(static_cast<NodeRef>(q + s))) << "unmerged at " << q;
        p = free_ring_next(p);
    }
}

INSTANTIATE_TEST_SUITE_P(Paging, AllocSequenceTest,
                         testing::Values(std::make_tuple(uint16_t{512}, BACK_XMS),
                                         std::make_tuple(uint16_t{2}, BACK_XMS),
                                         std::make_tuple(uint16_t{3}, BACK_EMS),
                                         std::make_tuple(uint16_t{5}, BACK_DISK)),
                         [](const auto& info) {
                             return std::to_string(std::get<0>(info.param)) + "_frames_" +
                                    back_store_name(std::get<1>(info.param));
                         });

// ---- exhaustion ----

using AllocDeathTest = AllocTest;

TEST_F(AllocDeathTest, ExhaustionIsACapacityOverflow) {
    EXPECT_EXIT(
        {
            echo_terminal_at_exit();
            for (;;) take_word();
        },
        testing::ExitedWithCode(FATAL), "Capacity exceeded \\[main memory size=65535\\]");
    EXPECT_EXIT(
        {
            echo_terminal_at_exit();
            take_node(65510);  // more than the whole store between the static words
        },
        testing::ExitedWithCode(FATAL), "Capacity exceeded \\[main memory size=65535\\]");
    EXPECT_EXIT(
        {
            echo_terminal_at_exit();
            for (;;) take_node(2 + static_cast<int32_t>(low_area_end % 7));
        },
        testing::ExitedWithCode(FATAL), "Capacity exceeded \\[main memory size=65535\\]");
}

// Text being absorbed when the store runs out is shown as a runaway before the report:
// the label, then the list hanging from the token-building head.
TEST_F(AllocDeathTest, ExhaustionWhileAbsorbingShowsTheRunawayText) {
    auto absorbing = [] {
        scan_mode = SM_ABSORBING;
        buf_first = buf_last = 1;
        for (char c : std::string("stem")) line_buf[buf_last++] = static_cast<uint8_t>(c);
        NodeRef head = take_word();
        set_token_info(head, lookup_symbol(buf_first, buf_last - buf_first));
        set_node_link(head, make_number_token(5 * 65536));
        node_word(TOKEN_BUILD_HEAD).set_lo_half(head);
    };
    const char* report =
        "^Unfinished argument text\\?/stem5/"
        "! Capacity exceeded \\[main memory size=65535\\]";
    EXPECT_EXIT(
        {
            echo_terminal_at_exit();
            absorbing();
            for (;;) take_word();
        },
        testing::ExitedWithCode(FATAL), report);
    EXPECT_EXIT(
        {
            echo_terminal_at_exit();
            absorbing();
            for (;;) take_node(2 + static_cast<int32_t>(low_area_end % 7));
        },
        testing::ExitedWithCode(FATAL), report);
}

TEST_F(AllocDeathTest, GrowthStopsShortOfTheHighArea) {
    // 1023 -> 1029 -> 1032; then the gap is too small for another step.
    high_area_start = 1033;
    EXPECT_EXIT(
        {
            echo_terminal_at_exit();
            take_node(1008);
        },
        testing::ExitedWithCode(FATAL), "main memory size=65535");
}

}  // namespace
}  // namespace ql::test
