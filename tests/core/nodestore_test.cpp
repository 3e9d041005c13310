// The paged node store: the views of a word, the accessors' page changes, replacement
// and the back stores, the statistics and the fatal reports.
#include <cstdlib>
#include <cstring>
#include <set>
#include <tuple>
#include <vector>

#include "core/nodestore.h"
#include "dos/backstore.h"
#include "tests/core/paging_support.h"

namespace ql::test {
namespace {

// ---- the word ----

TEST(MemoryWordTest, ViewsAreLittleEndianByPosition) {
    struct Case {
        int32_t whole;
        uint8_t bytes[4];
    } cases[] = {
        {0x12345678, {0x78, 0x56, 0x34, 0x12}},      {-1, {0xFF, 0xFF, 0xFF, 0xFF}},
        {-2147483647 - 1, {0x00, 0x00, 0x00, 0x80}}, {65536, {0x00, 0x00, 0x01, 0x00}},
        {0x0000FFFF, {0xFF, 0xFF, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        MemoryWord w{};
        w.set_whole(c.whole);
        EXPECT_EQ(0, std::memcmp(w.bytes, c.bytes, 4)) << c.whole;
        EXPECT_EQ(w.whole(), c.whole);
        EXPECT_EQ(w.lo_half(), c.bytes[0] | c.bytes[1] << 8);
        EXPECT_EQ(w.hi_half(), c.bytes[2] | c.bytes[3] << 8);
        EXPECT_EQ(w.subtag_byte(), c.bytes[2]);
        EXPECT_EQ(w.tag_byte(), c.bytes[3]);
        uint8_t quarters[4] = {w.quarter0(), w.quarter1(), w.quarter2(), w.quarter3()};
        EXPECT_EQ(0, std::memcmp(quarters, c.bytes, 4));
    }
}

TEST(MemoryWordTest, NarrowWritesLeaveTheRestAlone) {
    MemoryWord w{};
    w.set_whole(0x11223344);
    w.set_lo_half(0xBEEF);
    EXPECT_EQ(w.whole(), 0x1122BEEF);
    w.set_tag_byte(0x80);
    EXPECT_EQ(w.whole(), static_cast<int32_t>(0x8022BEEFu));
    w.set_subtag_byte(0x07);
    EXPECT_EQ(w.hi_half(), 0x8007);
    w.set_hi_half(0x0102);
    EXPECT_EQ(w.lo_half(), 0xBEEF);
    w.set_quarter0(1);
    w.set_quarter1(2);
    w.set_quarter2(3);
    w.set_quarter3(4);
    EXPECT_EQ(w.whole(), 0x04030201);
}

// A word's value in a test pattern: different for every word, store and round.
int32_t pattern(uint8_t store, uint32_t i, uint32_t round) {
    uint32_t x = (i + 1) * 2654435761u ^ (store + 1) * 40503u ^ round * 0x9E3779B9u;
    return static_cast<int32_t>(x ^ x >> 15);
}

// ---- start-up and the statistics ----

class PagingTest : public PagingFixture {};

TEST_F(PagingTest, StartUpLoadsPageZeroOfEachStore) {
    for (uint16_t frames : {2, 3, 276, 512}) {
        for (uint8_t b : {BACK_XMS, BACK_EMS, BACK_DISK}) {
            start_paging(frames, b);
            SCOPED_TRACE(testing::Message() << frames << " frames, " << back_store_name(b));
            EXPECT_EQ(switch_count, 2u);
            EXPECT_EQ(frames_allocated, 2);
            EXPECT_EQ(total_pages, 276);
            EXPECT_EQ(paged_stores[STORE_NODE].touched, 1);
            EXPECT_EQ(paged_stores[STORE_LIGKERN].touched, 1);
            EXPECT_EQ(paged_stores[STORE_NODE].resident, 1);
            EXPECT_EQ(paged_stores[STORE_LIGKERN].resident, 1);
            EXPECT_NE(node_page_table[0].frame, 0);
            EXPECT_NE(ligkern_page_table[0].frame, 0);
            EXPECT_EQ(back_store, BACK_NONE);
            EXPECT_EQ(paging_report_text(), "There were 2 accesses to 1 mem and 1 lig pages\n");
        }
    }
}

TEST_F(PagingTest, TheSamePageAgainChangesNothing) {
    start_paging(512, BACK_XMS);
    node_word(17).set_whole(5);
    uint32_t before = switch_count;
    uint32_t stamp = paged_stores[STORE_NODE].cached_frame->stamp;
    for (NodeRef p = 0; p < 256; ++p) node_word(p).set_lo_half(p);
    for (uint16_t k = 0; k < 256; ++k) ligkern_word(k).set_quarter2(7);
    EXPECT_EQ(switch_count, before);
    EXPECT_EQ(paged_stores[STORE_NODE].cached_frame->stamp, stamp);
}

TEST_F(PagingTest, EveryChangeOfPageCountsAndStamps) {
    start_paging(512, BACK_XMS);
    NodeRef visits[] = {256, 300, 0, 65535, 65280, 1};  // pages 1, 1, 0, 255, 255, 0
    uint32_t expected[] = {3, 3, 4, 5, 5, 6};
    for (size_t i = 0; i < std::size(visits); ++i) {
        node_word(visits[i]);
        EXPECT_EQ(switch_count, expected[i]) << i;
        EXPECT_EQ(paged_stores[STORE_NODE].cached_frame->stamp, switch_count);
    }
    ligkern_word(5119);
    EXPECT_EQ(switch_count, 7u);
    EXPECT_EQ(paging_report_text(), "There were 7 accesses to 3 mem and 2 lig pages\n");
}

// With room for every page, every page stays resident: one frame per page touched and
// no back store.
TEST_F(PagingTest, RoomForAllPagesNeverSwaps) {
    for (uint16_t frames : {276, 400, 512}) {
        start_paging(frames, BACK_XMS);
        for (uint32_t p = 0; p < 65536; p += 256) node_word(static_cast<NodeRef>(p)).set_whole(1);
        for (uint16_t k = 0; k < LIGKERN_WORDS; k += 256) ligkern_word(k).set_whole(2);
        EXPECT_EQ(frames_allocated, 276);
        EXPECT_EQ(swap_out_count, 0u);
        EXPECT_EQ(slots_used, 0);
        EXPECT_EQ(back_store, BACK_NONE);
        EXPECT_EQ(xms_handle, 0);
        EXPECT_EQ(paging_report_text(), "There were 276 accesses to 256 mem and 20 lig pages\n");
    }
}

// Touching node pages 1..255 in order once each: the first frames - 1 new pages get
// frames of their own, every later one evicts the node store's oldest page, which then
// takes a slot of its own.
TEST_F(PagingTest, StatisticsOfASweepOverTheNodeStore) {
    struct Case {
        uint16_t frames;
        uint8_t back;
        const char* report;
    } cases[] = {
        {2, BACK_XMS,
         "There were 255 XMS swappings between 2 real and 255 external pages for\n"
         " 257 accesses to 256 mem and 1 lig pages\n"},
        {3, BACK_EMS,
         "There were 254 EMS swappings between 3 real and 254 external pages for\n"
         " 257 accesses to 256 mem and 1 lig pages\n"},
        {17, BACK_DISK,
         "There were 240 disk swappings between 17 real and 240 external pages for\n"
         " 257 accesses to 256 mem and 1 lig pages\n"},
        {257, BACK_XMS, "There were 257 accesses to 256 mem and 1 lig pages\n"},
    };
    for (const Case& c : cases) {
        start_paging(c.frames, c.back);
        for (uint32_t p = 256; p < 65536; p += 256) node_word(static_cast<NodeRef>(p));
        EXPECT_EQ(paging_report_text(), c.report) << c.frames;
    }
}

TEST_F(PagingTest, ReportGoesIntoTheFile) {
    start_paging(2, BACK_EMS);
    node_word(256);
    std::string name = ::testing::TempDir() + "paging_report.txt";
    int err = 0;
    dos::FileHandle f = dos::open_write(name, &err);
    ASSERT_NE(f, dos::NO_FILE) << err;
    report_paging(f);
    dos::close_file(f);
    f = dos::open_read(name);
    char buf[200] = {};
    size_t n = dos::read_bytes(f, buf, sizeof buf - 1);
    dos::close_file(f);
    dos::remove_file(name);
    EXPECT_EQ(std::string(buf, n),
              "There were 1 EMS swappings between 2 real and 1 external pages for\n"
              " 3 accesses to 2 mem and 1 lig pages\n");
}

// ---- contents survive eviction ----

class EvictionTest : public PagingFixture,
                     public testing::WithParamInterface<std::tuple<uint16_t, uint8_t>> {};

TEST_P(EvictionTest, PatternsReadBackIntact) {
    auto [frames, back] = GetParam();
    start_paging(frames, back);
    // Two rounds, the second overwriting the first, so that pages written out before
    // must be written out again with their new contents.
    for (uint32_t round = 0; round < 2; ++round) {
        for (uint32_t i = 0; i < 65536; ++i) {
            node_word(static_cast<NodeRef>(i)).set_whole(pattern(0, i, round));
            if (i % 13 == 0) {
                uint16_t k = static_cast<uint16_t>(i / 13 % LIGKERN_WORDS);
                ligkern_word(k).set_whole(pattern(1, k, round));
            }
        }
        for (uint16_t k = 0; k < LIGKERN_WORDS; ++k)
            ligkern_word(k).set_whole(pattern(1, k, round));
        // Read back in an order that jumps between pages and stores all the time.
        for (uint32_t j = 0; j < 65536; ++j) {
            uint32_t i = j * 40503u % 65536u;
            ASSERT_EQ(node_word(static_cast<NodeRef>(i)).whole(), pattern(0, i, round))
                << "node word " << i << " round " << round;
            uint16_t k = static_cast<uint16_t>(j * 7919u % LIGKERN_WORDS);
            ASSERT_EQ(ligkern_word(k).whole(), pattern(1, k, round))
                << "lig word " << k << " round " << round;
        }
    }
    EXPECT_EQ(frames_allocated, frames);
    EXPECT_EQ(back_store, back);
    EXPECT_EQ(slots_used, 276);  // every page has been out at least once
    EXPECT_GT(swap_out_count, 276u);
    std::string lead = "There were " + std::to_string(swap_out_count) + " " +
                       back_store_name(back) + " swappings between " + std::to_string(frames) +
                       " real and 276 external pages for\n";
    EXPECT_EQ(paging_report_text().substr(0, lead.size()), lead);
}

INSTANTIATE_TEST_SUITE_P(FramesAndStores, EvictionTest,
                         testing::Combine(testing::Values<uint16_t>(2, 3, 17),
                                          testing::Values(BACK_XMS, BACK_EMS, BACK_DISK)),
                         [](const auto& info) {
                             return std::to_string(std::get<0>(info.param)) + "_frames_" +
                                    back_store_name(std::get<1>(info.param));
                         });

// The switch count is a 32-bit clock; when it wraps around, the oldest page must still
// be the one to go, and the ligature/kern store's only page must still stay.
TEST_F(PagingTest, TheSwitchCountMayWrapAround) {
    for (uint16_t frames : {2, 3, 6}) {
        start_paging(frames, BACK_EMS);
        ligkern_word(1).set_whole(-77);
        switch_count = 0xFFFFFFF0u;
        for (uint32_t round = 0; round < 3; ++round) {
            for (uint32_t p = 0; p < 65536; p += 97)
                node_word(static_cast<NodeRef>(p)).set_whole(pattern(0, p, round));
            for (uint32_t p = 0; p < 65536; p += 97) {
                ASSERT_EQ(node_word(static_cast<NodeRef>(p)).whole(), pattern(0, p, round))
                    << frames << " frames, word " << p;
                ASSERT_NE(ligkern_page_table[0].frame, 0);
            }
        }
        EXPECT_LT(switch_count, 0x10000u);  // it did wrap
        EXPECT_EQ(ligkern_word(1).whole(), -77);
    }
}

// The worst moment: the ligature/kern store has just given up its own page, so the
// ring cursor rests on its only frame, and the next eviction is the first after the
// clock wraps. Every stamp is then larger than the clock; the frame to go is still the
// node store's.
TEST_F(PagingTest, TheClockWrapsRightAfterTheLigKernStoreSwapped) {
    start_paging(2, BACK_XMS);
    switch_count = 0xFFFFFFFDu;
    node_word(256).set_whole(11);
    ligkern_word(300).set_whole(22);  // the last switch before the wrap
    ASSERT_EQ(switch_count, 0xFFFFFFFFu);
    node_word(512).set_whole(33);  // the first one after it
    EXPECT_EQ(switch_count, 0u);
    EXPECT_NE(ligkern_page_table[1].frame, 0);
    EXPECT_EQ(ligkern_word(300).whole(), 22);
    EXPECT_EQ(node_word(256).whole(), 11);
    EXPECT_EQ(node_word(512).whole(), 33);
}

// ---- replacement ----

class ReplacementTest : public PagingFixture, public testing::WithParamInterface<uint8_t> {};

TEST_P(ReplacementTest, APageKeepsItsSlotWhenSwappedOutAgain) {
    start_paging(2, GetParam());
    node_word(5).set_whole(505);
    node_word(256 + 5).set_whole(1505);  // page 0 out to the first slot
    ASSERT_EQ(node_page_table[0].frame, 0);
    uint16_t slot = node_page_table[0].slot;
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(node_word(5).whole(), 505);  // page 1 out, page 0 in
    node_word(5).set_whole(606);
    EXPECT_EQ(node_word(256 + 5).whole(), 1505);  // page 0 out again
    EXPECT_EQ(node_page_table[0].slot, slot);
    EXPECT_EQ(slots_used, 2);
    EXPECT_EQ(swap_out_count, 3u);
    EXPECT_EQ(node_word(5).whole(), 606);
    EXPECT_EQ(node_page_table[1].slot, 1);
    EXPECT_EQ(slots_used, 2);
}

TEST_P(ReplacementTest, TheLigKernStoresOnlyPageStaysUnlessItAsks) {
    for (uint16_t frames : {2, 3, 5}) {
        start_paging(frames, GetParam());
        ligkern_word(3).set_whole(33);
        uint16_t lig_frame = ligkern_page_table[0].frame;
        for (uint32_t round = 0; round < 3; ++round)
            for (uint32_t p = 0; p < 65536; p += 256) {
                node_word(static_cast<NodeRef>(p)).set_whole(static_cast<int32_t>(p));
                ASSERT_EQ(ligkern_page_table[0].frame, lig_frame) << frames << " frames";
                ASSERT_EQ(paged_stores[STORE_LIGKERN].resident, 1);
            }
        uint32_t switches = switch_count;
        EXPECT_EQ(ligkern_word(3).whole(), 33);
        EXPECT_EQ(switch_count, switches);  // still the cached page
        // Now the ligature/kern store asks for another page. With two frames only its own
        // page may go; with more, its page is the oldest of all anyway.
        ligkern_word(300).set_whole(44);
        EXPECT_EQ(ligkern_page_table[0].frame, 0) << frames << " frames";
        EXPECT_NE(node_page_table[255].frame, 0) << frames << " frames";
        EXPECT_EQ(ligkern_word(3).whole(), 33);
        EXPECT_EQ(ligkern_word(300).whole(), 44);
    }
}

// The victim is the least recently used page among those that may go.
TEST_P(ReplacementTest, TheOldestEligiblePageGoes) {
    struct Case {
        std::vector<uint8_t> node_pages;  // pages touched in order after start-up
        std::set<uint8_t> resident;       // node pages resident afterwards
    } cases[] = {
        // Four frames: the node store keeps three pages.
        {{1, 2, 3}, {1, 2, 3}},          {{1, 2, 0, 3}, {0, 2, 3}},
        {{1, 2, 1, 0, 3}, {0, 1, 3}},    {{1, 2, 3, 1, 4, 5}, {1, 4, 5}},
        {{1, 1, 2, 2, 1, 3}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        start_paging(4, GetParam());
        for (uint8_t page : c.node_pages) node_word(static_cast<NodeRef>(page * 256 + 9));
        std::set<uint8_t> resident;
        for (uint32_t page = 0; page < 256; ++page)
            if (node_page_table[page].frame != 0) resident.insert(static_cast<uint8_t>(page));
        EXPECT_EQ(resident, c.resident);
        EXPECT_NE(ligkern_page_table[0].frame, 0);
    }
}

// The bytes of slot `slot` as the back store holds them, read behind the paging layer's
// back at the place the slot's number gives: offset slot × 1024 of the extended-memory
// block; offset (slot mod 16) × 1024 of logical page slot div 16 of the expanded-memory
// handle; record `slot` of the swap file. Empty when there is no such place.
std::vector<uint8_t> back_store_bytes(uint16_t slot) {
    const uint8_t* p = nullptr;
    switch (back_store) {
        case BACK_XMS: {
            uint32_t size = 0;
            const uint8_t* block = dos::xms_block_bytes(xms_handle, &size);
            if (block != nullptr && size >= (slot + 1u) * PAGE_BYTES) p = block + slot * PAGE_BYTES;
            break;
        }
        case BACK_EMS:
            p = dos::ems_page_bytes(ems_handle, slot / 16);
            if (p != nullptr) p += slot % 16 * PAGE_BYTES;
            break;
        case BACK_DISK: {
            std::vector<uint8_t> record(PAGE_BYTES);
            dos::FileHandle f = dos::open_read(swap_file_name);
            if (f == dos::NO_FILE) return {};
            dos::seek_to(f, static_cast<uint64_t>(slot) * PAGE_BYTES);
            size_t n = dos::read_bytes(f, record.data(), record.size());
            dos::close_file(f);
            if (n != PAGE_BYTES) return {};
            return record;
        }
        default:
            break;
    }
    if (p == nullptr) return {};
    return std::vector<uint8_t>(p, p + PAGE_BYTES);
}

// The bytes of node page `page` when its words hold pattern(0, i, 0).
std::vector<uint8_t> node_page_pattern(uint8_t page) {
    std::vector<uint8_t> bytes;
    for (uint32_t k = 0; k < PAGE_WORDS; ++k) {
        MemoryWord w{};
        w.set_whole(pattern(0, page * PAGE_WORDS + k, 0));
        bytes.insert(bytes.end(), w.bytes, w.bytes + 4);
    }
    return bytes;
}

TEST_P(ReplacementTest, EachSlotLiesWhereItsNumberSays) {
    start_paging(2, GetParam());
    // With two frames each new node page evicts the one before it, which then takes the
    // next slot. The pages come in a scrambled order, so slot numbers are not page
    // numbers, and there are enough of them to fill several logical pages of 16 slots.
    std::vector<uint8_t> order{0};
    for (uint32_t i = 0; i < 40; ++i) order.push_back(static_cast<uint8_t>(1 + i * 97 % 200));
    for (uint8_t page : order)
        for (uint32_t k = 0; k < PAGE_WORDS; ++k) {
            uint32_t i = page * PAGE_WORDS + k;
            node_word(static_cast<NodeRef>(i)).set_whole(pattern(0, i, 0));
        }
    ASSERT_EQ(back_store, GetParam());
    ASSERT_EQ(slots_used, 40);
    for (uint16_t slot = 0; slot < 40; ++slot) {
        uint8_t page = order[slot];
        ASSERT_EQ(node_page_table[page].frame, 0) << "page " << int{page};
        ASSERT_EQ(node_page_table[page].slot, slot) << "page " << int{page};
        EXPECT_EQ(back_store_bytes(slot), node_page_pattern(page))
            << "slot " << slot << ", page " << int{page};
    }
}

INSTANTIATE_TEST_SUITE_P(BackStores, ReplacementTest,
                         testing::Values(BACK_XMS, BACK_EMS, BACK_DISK),
                         [](const auto& info) { return std::string(back_store_name(info.param)); });

// ---- the choice of the back store ----

TEST_F(PagingTest, TheBackStoreIsTheFirstThatCanBeHad) {
    struct Case {
        bool no_xms, no_ems;        // the options -x and -e
        bool xms_taken, ems_taken;  // all extended / expanded memory held by others
        uint8_t expected;
    } cases[] = {
        {false, false, false, false, BACK_XMS}, {true, false, false, false, BACK_EMS},
        {false, true, false, false, BACK_XMS},  {true, true, false, false, BACK_DISK},
        {false, false, true, false, BACK_EMS},  {false, false, true, true, BACK_DISK},
        {true, false, false, true, BACK_DISK},  {false, true, true, false, BACK_DISK},
    };
    for (const Case& c : cases) {
        uint16_t xms_other = 0, ems_other = 0;
        uint8_t error;
        if (c.xms_taken) {
            ASSERT_EQ(dos::xms_allocate(dos::XMS_TOTAL_KB, &xms_other, &error), 1);
        }
        if (c.ems_taken) {
            ASSERT_EQ(dos::ems_allocate(dos::EMS_TOTAL_PAGES, &ems_other), dos::EMS_OK);
        }
        run_options.no_xms = c.no_xms;
        run_options.no_ems = c.no_ems;
        detect_back_stores();
        EXPECT_EQ(xms_found, !c.no_xms);
        EXPECT_EQ(ems_found, !c.no_ems);
        init_paging_with_room(2);
        node_word(256).set_whole(7);
        EXPECT_EQ(back_store, c.expected);
        EXPECT_EQ(xms_handle != 0, c.expected == BACK_XMS);
        EXPECT_EQ(ems_handle != 0, c.expected == BACK_EMS);
        EXPECT_EQ(swap_file != dos::NO_FILE, c.expected == BACK_DISK);
        EXPECT_EQ(node_word(0).whole(), 0);
        EXPECT_EQ(node_word(256).whole(), 7);
        release_backing_store();
        if (c.xms_taken) dos::xms_free(xms_other, &error);
        if (c.ems_taken) dos::ems_release(ems_other);
    }
}

TEST_F(PagingTest, ReleaseGivesTheBackStoreBack) {
    uint8_t error;
    uint16_t h;
    start_paging(2, BACK_XMS);
    node_word(256);
    ASSERT_NE(xms_handle, 0);
    EXPECT_EQ(dos::xms_allocate(dos::XMS_TOTAL_KB, &h, &error), 0);  // 276 KB are held
    release_backing_store();
    EXPECT_EQ(xms_handle, 0);
    ASSERT_EQ(dos::xms_allocate(dos::XMS_TOTAL_KB, &h, &error), 1);
    dos::xms_free(h, &error);

    start_paging(2, BACK_EMS);
    node_word(256);
    ASSERT_NE(ems_handle, 0);
    EXPECT_EQ(dos::ems_allocate(dos::EMS_TOTAL_PAGES, &h), dos::EMS_MORE_THAN_FREE);
    release_backing_store();
    ASSERT_EQ(dos::ems_allocate(dos::EMS_TOTAL_PAGES, &h), dos::EMS_OK);
    dos::ems_release(h);

    start_paging(2, BACK_DISK);
    node_word(256);
    std::string name = swap_file_name;
    dos::FileHandle f = dos::open_read(name);
    EXPECT_NE(f, dos::NO_FILE);
    dos::close_file(f);
    release_backing_store();
    EXPECT_EQ(dos::open_read(name), dos::NO_FILE);
    EXPECT_EQ(swap_file, dos::NO_FILE);
    EXPECT_STREQ(swap_file_name, "");
}

// A second release finds nothing left to give back; in particular it does not give back
// again what others have taken meanwhile under the same handle or file name.
TEST_F(PagingTest, NothingIsReleasedTwice) {
    uint8_t error = 0;
    uint16_t h = 0;
    start_paging(2, BACK_XMS);
    node_word(256);
    uint16_t mine = xms_handle;
    ASSERT_NE(mine, 0);
    release_backing_store();
    ASSERT_EQ(dos::xms_allocate(1, &h, &error), 1);
    EXPECT_EQ(h, mine);  // the same handle number, now somebody else's
    release_backing_store();
    EXPECT_EQ(xms_handle, 0);
    uint32_t bytes = 0;
    EXPECT_NE(dos::xms_block_bytes(h, &bytes), nullptr);
    EXPECT_EQ(dos::xms_free(h, &error), 1);

    start_paging(2, BACK_EMS);
    node_word(256);
    mine = ems_handle;
    ASSERT_NE(mine, 0);
    release_backing_store();
    ASSERT_EQ(dos::ems_allocate(1, &h), dos::EMS_OK);
    EXPECT_EQ(h, mine);
    release_backing_store();
    EXPECT_EQ(ems_handle, 0);
    EXPECT_EQ(dos::ems_release(h), dos::EMS_OK);

    start_paging(2, BACK_DISK);
    node_word(256);
    std::string name = swap_file_name;
    release_backing_store();
    // Another file comes to have the same name; it must survive the second release.
    int err = 0;
    dos::FileHandle other = dos::open_write(name, &err);
    ASSERT_NE(other, dos::NO_FILE) << err;
    dos::close_file(other);
    release_backing_store();
    EXPECT_EQ(swap_file, dos::NO_FILE);
    EXPECT_STREQ(swap_file_name, "");
    other = dos::open_read(name);
    EXPECT_NE(other, dos::NO_FILE);
    dos::close_file(other);
    EXPECT_TRUE(dos::remove_file(name));
}

// ---- fatal reports ----

using PagingDeathTest = PagingTest;

TEST_F(PagingDeathTest, AStoreThatDoesNotExist) {
    start_paging(4, BACK_XMS);
    EXPECT_EXIT(
        {
            echo_terminal_at_exit();
            terminal_text("abc");
            load_page(2, 0);
        },
        testing::ExitedWithCode(4), "^abc/!paging error/$");
    EXPECT_EXIT(
        {
            echo_terminal_at_exit();
            ligkern_word(LIGKERN_WORDS);
        },
        testing::ExitedWithCode(4), "^!paging error/$");
}

TEST_F(PagingDeathTest, AFailingExtendedMemoryMove) {
    start_paging(2, BACK_XMS);
    node_word(256);
    EXPECT_EXIT(
        {
            echo_terminal_at_exit();
            uint8_t error;
            dos::xms_free(xms_handle, &error);  // taken away behind the paging layer's back
            node_word(512);
        },
        testing::ExitedWithCode(4), "^!XMS error/$");
}

TEST_F(PagingDeathTest, AFailingExpandedMemoryMoveShowsTheStatus) {
    start_paging(2, BACK_EMS);
    node_word(256);
    EXPECT_EXIT(
        {
            echo_terminal_at_exit();
            dos::ems_release(ems_handle);
            node_word(512);
        },
        testing::ExitedWithCode(4), "^!EMS error 131/$");
}

TEST_F(PagingDeathTest, NoSwapFileCanBeCreated) {
    start_paging(2, BACK_DISK);
    EXPECT_EXIT(
        {
            echo_terminal_at_exit();
            ::setenv("TMPDIR", "/nonexistent/quillant-test-dir", 1);
            node_word(256);
        },
        testing::ExitedWithCode(4), "^Error 2 creating temp file/$");
}

TEST_F(PagingDeathTest, FewerThanTwoFrames) {
    for (uint16_t frames : {0, 1}) {
        EXPECT_EXIT(
            {
                echo_terminal_at_exit();
                start_paging(frames, BACK_XMS);
            },
            testing::ExitedWithCode(4), "^Not enough memory for QUILLANT/$")
            << frames;
    }
}

}  // namespace
}  // namespace ql::test
