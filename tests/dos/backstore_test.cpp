// The platform's memory services for paging: conventional memory, the extended-memory
// driver, the expanded-memory manager and the swap file; and the promise that the back
// store is given back on every way out of the process.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/driver.h"
#include "core/errors.h"
#include "core/nodestore.h"
#include "dos/backstore.h"
#include "pool_ids.h"
#include "tests/core/paging_support.h"

namespace ql::test {
namespace {

// Memory tests reshape conventional memory under the paging layer, so the paging layer
// starts afresh afterwards.
class BackStoreTest : public ::testing::Test {
   protected:
    // Releasing comes first; the reported versions and the no_xms and no_ems options are reset
    // before detect_back_stores because detection reads them, and paging is then set up again with
    // the default frame room.
    void TearDown() override {
        release_backing_store();
        dos::xms_set_reported_version(dos::XMS_VERSION);
        dos::ems_set_reported_version(dos::EMS_VERSION);
        run_options.no_xms = run_options.no_ems = false;
        detect_back_stores();
        init_paging_with_room(dos::DEFAULT_FRAME_ROOM);
    }
};

// A private temporary directory, named to TMPDIR while it exists.
class ScratchTmpdir {
   public:
    std::string dir;

    // mkdtemp needs a writable, NUL-terminated copy of the pattern ending in XXXXXX, hence the
    // vector; a failure marks the test failed but construction goes on, and the old TMPDIR, or its
    // absence, is saved before being overridden.
    ScratchTmpdir() {
        std::string pattern = ::testing::TempDir() + "qlbackXXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (::mkdtemp(buf.data()) == nullptr) ADD_FAILURE() << std::strerror(errno);
        dir = buf.data();
        const char* t = std::getenv("TMPDIR");
        had_tmpdir = t != nullptr;
        if (t) saved_tmpdir = t;
        ::setenv("TMPDIR", dir.c_str(), 1);
    }

    // Only entries directly in the directory are unlinked before rmdir; TMPDIR is then put back as
    // it was, or unset if it was not set.
    ~ScratchTmpdir() {
        for (const std::string& f : files()) ::unlink((dir + "/" + f).c_str());
        ::rmdir(dir.c_str());
        if (had_tmpdir)
            ::setenv("TMPDIR", saved_tmpdir.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

    // Lists every entry but . and .., in no set order; a directory that cannot be opened gives an
    // empty list.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        if (DIR* d = ::opendir(dir.c_str())) {
            while (dirent* e = ::readdir(d))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    names.push_back(e->d_name);
            ::closedir(d);
        }
        return names;
    }

   private:
    std::string saved_tmpdir;
    bool had_tmpdir = false;
};

class TempDirTest : public BackStoreTest {
   protected:
    // TearDown runs before members are destroyed, so release_backing_store there still sees TMPDIR
    // naming tmp's directory, and any swap file is gone before the destructor removes the
    // directory.
    ScratchTmpdir tmp;
    // Declared after tmp, so the reference binds to a member that is already built.
    const std::string& dir = tmp.dir;
    std::vector<std::string> files() const { return tmp.files(); }
};

// ---- conventional memory ----

TEST_F(BackStoreTest, FrameRoomComesFromTheEnvironment) {
    struct Case {
        const char* value;  // nullptr: not set
        uint16_t room;
    } cases[] = {
        {nullptr, 512}, {"", 512},    {"2", 2},     {"17", 17},           {"1", 2},
        {"0", 2},       {"512", 512}, {"513", 512}, {"99999999999", 512}, {"abc", 512},
        {"-5", 512},    {"12x", 512},
    };
    // The caller's QL_FRAMES is saved and restored after the loop. The cases show the rule: unset,
    // empty, non-numeric, negative, trailing characters or too large give the default 512; numbers
    // are clamped to 2..512, so 0 and 1 give 2 and 513 gives 512.
    const char* saved = std::getenv("QL_FRAMES");
    std::string saved_value = saved ? saved : "";
    for (const Case& c : cases) {
        if (c.value)
            ::setenv("QL_FRAMES", c.value, 1);
        else
            ::unsetenv("QL_FRAMES");
        EXPECT_EQ(dos::frame_room_setting(), c.room) << (c.value ? c.value : "(unset)");
    }
    if (saved)
        ::setenv("QL_FRAMES", saved_value.c_str(), 1);
    else
        ::unsetenv("QL_FRAMES");
}

// Paragraphs are handed out upward from segment 0x1000 with no gaps: a frame is 0x41 = 65
// paragraphs (1040 bytes), so frames land at 0x1000, 0x1041 and 0x1082, and the 10 left start at
// 0x10C3; a request larger than what is left, or for zero, returns 0.
TEST_F(BackStoreTest, ParagraphsAreHandedOutUntilNoneAreLeft) {
    dos::setup_conventional_memory(3 * dos::FRAME_PARAGRAPHS + 10);
    std::vector<uint16_t> segments;
    for (int i = 0; i < 3; ++i) segments.push_back(dos::allocate_paragraphs(dos::FRAME_PARAGRAPHS));
    EXPECT_EQ(segments, (std::vector<uint16_t>{0x1000, 0x1041, 0x1082}));
    EXPECT_EQ(dos::allocate_paragraphs(dos::FRAME_PARAGRAPHS), 0);
    EXPECT_EQ(dos::allocate_paragraphs(10), 0x10C3);
    EXPECT_EQ(dos::allocate_paragraphs(1), 0);
    EXPECT_EQ(dos::allocate_paragraphs(0), 0);
    // Fresh memory is zero, and each segment is its own 16-byte-aligned place.
    for (uint16_t s : segments) {
        uint8_t* p = dos::paragraph_address(s);
        // Segment s is linear address s * 16, and conventional_bytes maps that to the same host
        // pointer.
        EXPECT_EQ(p, dos::conventional_bytes(s * 16u, 1040));
        for (int k = 0; k < 1040; ++k) ASSERT_EQ(p[k], 0);
        std::memset(p, 0xAB, 1040);
    }
    EXPECT_EQ(dos::paragraph_address(0x1041) - dos::paragraph_address(0x1000), 1040);
    // Linear 0x0FFF0 lies just below segment 0x1000; the next range starts 4 bytes before the end
    // at 0x10000 + 205 * 16 and runs 4 past it, so both give nullptr.
    EXPECT_EQ(dos::conventional_bytes(0x0FFF0, 16), nullptr);                          // below it
    EXPECT_EQ(dos::conventional_bytes(0x10000 + (3 * 65 + 10) * 16 - 4, 8), nullptr);  // past it
    dos::setup_conventional_memory(0);
    EXPECT_EQ(dos::allocate_paragraphs(1), 0);
}

// ---- the extended-memory driver ----

// A driver older than 3.00 is passed over: the first eviction goes to expanded memory.
TEST_F(BackStoreTest, TheExtendedMemoryDriverIsUsedFromVersionThree) {
    EXPECT_EQ(dos::xms_installation_check(), 0x80);
    EXPECT_EQ(dos::xms_version(), dos::XMS_VERSION);
    struct Case {
        uint16_t version;  // BCD
        bool used;
    } cases[] = {
        {0x0200, false}, {0x0299, false}, {0x0300, true}, {0x0301, true}, {0x0350, true},
    };
    run_options.no_xms = run_options.no_ems = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << std::hex << c.version);
        dos::xms_set_reported_version(c.version);
        EXPECT_EQ(dos::xms_version(), c.version);
        // Detection reads the version just set; with room for two frames, writing node word 256
        // forces the first eviction, which goes to extended memory when the driver is used and
        // otherwise to expanded memory, found in every case.
        detect_back_stores();
        EXPECT_EQ(xms_found, c.used);
        EXPECT_TRUE(ems_found);
        init_paging_with_room(2);
        node_word(256).set_whole(3);
        EXPECT_EQ(back_store, c.used ? BACK_XMS : BACK_EMS);
        release_backing_store();
    }
}

TEST_F(BackStoreTest, ExtendedMemoryRoundTrip) {
    dos::setup_conventional_memory(2 * dos::FRAME_PARAGRAPHS);
    uint16_t a = dos::allocate_paragraphs(dos::FRAME_PARAGRAPHS);
    uint16_t b = dos::allocate_paragraphs(dos::FRAME_PARAGRAPHS);
    for (int k = 0; k < 1024; ++k) dos::paragraph_address(a)[k] = static_cast<uint8_t>(k * 7);
    uint16_t h = 0;
    uint8_t error = 0;
    // 276 KB gives offsets up to 276 * 1024, so 1024 bytes at 275 KB fill the block's last
    // kilobyte exactly.
    ASSERT_EQ(dos::xms_allocate(276, &h, &error), 1);
    EXPECT_NE(h, 0);
    // Conventional memory is handle 0 with a segment:offset pair; out to KB 275 and back
    // into the other frame.
    ASSERT_EQ(dos::xms_move({1024, 0, static_cast<uint32_t>(a) << 16, h, 275u * 1024}, &error), 1);
    ASSERT_EQ(dos::xms_move({1024, h, 275u * 1024, 0, static_cast<uint32_t>(b) << 16}, &error), 1);
    EXPECT_EQ(0, std::memcmp(dos::paragraph_address(a), dos::paragraph_address(b), 1024));
    // An offset inside the segment counts too.
    ASSERT_EQ(
        dos::xms_move({2, h, 275u * 1024 + 10, 0, (static_cast<uint32_t>(b) << 16) + 1000}, &error),
        1);
    EXPECT_EQ(dos::paragraph_address(b)[1000], static_cast<uint8_t>(70));
    EXPECT_EQ(dos::xms_free(h, &error), 1);
}

TEST_F(BackStoreTest, ExtendedMemoryErrors) {
    dos::setup_conventional_memory(dos::FRAME_PARAGRAPHS);
    uint16_t seg = dos::allocate_paragraphs(dos::FRAME_PARAGRAPHS);
    uint32_t conv = static_cast<uint32_t>(seg) << 16;
    uint16_t h = 0;
    uint8_t error = 0;
    ASSERT_EQ(dos::xms_allocate(4, &h, &error), 1);
    // A move is length, source handle and offset, destination handle and offset. In the 4 KB
    // block, 3 KB + 2 plus 1024 passes the end by 2 while 3 KB plus 1024 ends on it; 0x00100000
    // reads as segment 0x0010, offset 0, below segment 0x1000; 1023 is an odd length.
    struct Case {
        dos::XmsMove move;
        uint8_t error;
    } cases[] = {
        {{1024, 0, conv, 77, 0}, dos::XMS_BAD_DEST_HANDLE},
        {{1024, 77, 0, 0, conv}, dos::XMS_BAD_SOURCE_HANDLE},
        {{1024, 0, conv, h, 3 * 1024 + 2}, dos::XMS_BAD_DEST_OFFSET},
        {{1024, h, 4 * 1024, 0, conv}, dos::XMS_BAD_SOURCE_OFFSET},
        {{1024, 0, 0x00100000, h, 0}, dos::XMS_BAD_SOURCE_OFFSET},  // not conventional memory
        {{1023, 0, conv, h, 0}, dos::XMS_BAD_LENGTH},
        {{1024, 0, conv, h, 3 * 1024}, 0},
    };
    for (const Case& c : cases) {
        // Cleared each round so a code left by an earlier case cannot pass for this one's.
        error = 0;
        EXPECT_EQ(dos::xms_move(c.move, &error), c.error == 0 ? 1 : 0);
        EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(dos::xms_free(h, &error), 1);
    // A freed handle cannot be freed again, and handle 0, which names conventional memory, is
    // refused too.
    EXPECT_EQ(dos::xms_free(h, &error), 0);
    EXPECT_EQ(error, dos::XMS_BAD_HANDLE);
    EXPECT_EQ(dos::xms_free(0, &error), 0);
}

TEST_F(BackStoreTest, ExtendedMemoryRunsOutOfMemoryAndHandles) {
    uint16_t h = 0, big = 0;
    uint8_t error = 0;
    ASSERT_EQ(dos::xms_allocate(dos::XMS_TOTAL_KB - 10, &big, &error), 1);
    EXPECT_EQ(dos::xms_allocate(11, &h, &error), 0);
    EXPECT_EQ(error, dos::XMS_OUT_OF_MEMORY);
    std::vector<uint16_t> handles;
    while (dos::xms_allocate(0, &h, &error) == 1) handles.push_back(h);
    EXPECT_EQ(error, dos::XMS_OUT_OF_HANDLES);
    // big holds one handle, so the zero-KB handles plus big reach XMS_HANDLE_COUNT.
    EXPECT_EQ(handles.size() + 1, dos::XMS_HANDLE_COUNT);
    for (uint16_t x : handles) EXPECT_EQ(dos::xms_free(x, &error), 1);
    EXPECT_EQ(dos::xms_free(big, &error), 1);
    // With every handle freed, the whole XMS_TOTAL_KB can be allocated again as one block.
    ASSERT_EQ(dos::xms_allocate(dos::XMS_TOTAL_KB, &big, &error), 1);
    EXPECT_EQ(dos::xms_free(big, &error), 1);
}

// ---- the expanded-memory manager ----

// A manager older than 4.0 is passed over: without extended memory the first eviction
// then goes to the swap file.
TEST_F(TempDirTest, TheExpandedMemoryManagerIsUsedFromVersionFour) {
    EXPECT_EQ(dos::ems_device_name(), "EMMXXXX0");
    uint8_t version = 0;
    EXPECT_EQ(dos::ems_version(&version), dos::EMS_OK);
    EXPECT_EQ(version, dos::EMS_VERSION);
    struct Case {
        uint8_t version;  // BCD: major digit, minor digit
        bool used;
    } cases[] = {
        {0x30, false},
        {0x32, false},
        {0x40, true},
        {0x41, true},
    };
    // Extended memory is switched off, so a manager below 4.0 (BCD 0x30, 0x32) leaves the swap
    // file as back store, the one entry in the scratch directory until release_backing_store
    // removes it.
    run_options.no_xms = true;
    run_options.no_ems = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << std::hex << int{c.version});
        dos::ems_set_reported_version(c.version);
        version = 0;
        EXPECT_EQ(dos::ems_version(&version), dos::EMS_OK);
        EXPECT_EQ(version, c.version);
        detect_back_stores();
        EXPECT_FALSE(xms_found);
        EXPECT_EQ(ems_found, c.used);
        init_paging_with_room(2);
        node_word(256).set_whole(3);
        EXPECT_EQ(back_store, c.used ? BACK_EMS : BACK_DISK);
        EXPECT_EQ(files().size(), c.used ? 0u : 1u);
        release_backing_store();
        EXPECT_TRUE(files().empty());
    }
}

TEST_F(BackStoreTest, ExpandedMemoryRoundTrip) {
    dos::setup_conventional_memory(2 * dos::FRAME_PARAGRAPHS);
    uint16_t a = dos::allocate_paragraphs(dos::FRAME_PARAGRAPHS);
    uint16_t b = dos::allocate_paragraphs(dos::FRAME_PARAGRAPHS);
    for (int k = 0; k < 1024; ++k) dos::paragraph_address(a)[k] = static_cast<uint8_t>(k * 13);
    uint16_t h = 0;
    // 18 pages of 16 KB cover 288 KB; slot 275 is 275 KB = 17 * 16 KB + 3 KB, hence page 17,
    // offset 3 * 1024. A conventional side gives its segment in the last field, an expanded side
    // its handle, offset and logical page.
    ASSERT_EQ(dos::ems_allocate(18, &h), dos::EMS_OK);
    EXPECT_NE(h, 0);
    // Slot 275: logical page 17, offset 3 KB.
    dos::EmsRegionSide frame_a{dos::EMS_CONVENTIONAL, 0, 0, a};
    dos::EmsRegionSide frame_b{dos::EMS_CONVENTIONAL, 0, 0, b};
    dos::EmsRegionSide slot{dos::EMS_EXPANDED, h, 3 * 1024, 17};
    ASSERT_EQ(dos::ems_move({1024, frame_a, slot}), dos::EMS_OK);
    ASSERT_EQ(dos::ems_move({1024, slot, frame_b}), dos::EMS_OK);
    EXPECT_EQ(0, std::memcmp(dos::paragraph_address(a), dos::paragraph_address(b), 1024));
    // A region may run from one logical page into the next.
    dos::EmsRegionSide across{dos::EMS_EXPANDED, h, 16383, 3};
    ASSERT_EQ(dos::ems_move({2, frame_a, across}), dos::EMS_OK);
    // Offset 16383 is the last byte of page 3, so the two bytes span pages 3 and 4; read back into
    // b at offset 500, b[501] gets a[1] = 13.
    ASSERT_EQ(dos::ems_move({2, across, {dos::EMS_CONVENTIONAL, 0, 500, b}}), dos::EMS_OK);
    EXPECT_EQ(dos::paragraph_address(b)[501], static_cast<uint8_t>(13));
    EXPECT_EQ(dos::ems_release(h), dos::EMS_OK);
}

TEST_F(BackStoreTest, ExpandedMemoryStatusCodes) {
    dos::setup_conventional_memory(dos::FRAME_PARAGRAPHS);
    uint16_t seg = dos::allocate_paragraphs(dos::FRAME_PARAGRAPHS);
    uint16_t h = 0;
    ASSERT_EQ(dos::ems_allocate(2, &h), dos::EMS_OK);
    dos::EmsRegionSide conv{dos::EMS_CONVENTIONAL, 0, 0, seg};
    // With two pages, page 2 is out of range and offset 16384 is past a page; 16000 + 1024 from
    // page 1 passes the handle's end, while 15 KB + 1024 ends on it. Segment 0xFFF0 is linear
    // 0xFFF00, and 1024 bytes from there cross 0x100000.
    struct Case {
        dos::EmsMoveRegion region;
        uint8_t status;
    } cases[] = {
        {{1024, conv, {dos::EMS_EXPANDED, 9, 0, 0}}, dos::EMS_BAD_HANDLE},
        {{1024, {dos::EMS_EXPANDED, h, 0, 2}, conv}, dos::EMS_PAGE_OUT_OF_RANGE},
        {{1024, conv, {dos::EMS_EXPANDED, h, 16384, 0}}, dos::EMS_OFFSET_OUTSIDE_PAGE},
        {{1024, conv, {dos::EMS_EXPANDED, h, 16000, 1}}, dos::EMS_REGION_TOO_LONG_FOR_HANDLE},
        {{1024, conv, {7, h, 0, 0}}, dos::EMS_BAD_MEMORY_TYPE},
        {{(1u << 20) + 2, conv, {dos::EMS_EXPANDED, h, 0, 0}}, dos::EMS_REGION_OVER_1MB},
        {{1024, {dos::EMS_CONVENTIONAL, 0, 0, 0xFFF0}, {dos::EMS_EXPANDED, h, 0, 0}},
         dos::EMS_WRAPS_1MB},
        {{1024, conv, {dos::EMS_EXPANDED, h, 15 * 1024, 1}}, dos::EMS_OK},
    };
    for (const Case& c : cases) EXPECT_EQ(dos::ems_move(c.region), c.status);
    EXPECT_EQ(dos::ems_release(h), dos::EMS_OK);
    // Releasing a handle twice, or handle 0, gives EMS_BAD_HANDLE.
    EXPECT_EQ(dos::ems_release(h), dos::EMS_BAD_HANDLE);
    EXPECT_EQ(dos::ems_release(0), dos::EMS_BAD_HANDLE);
}

TEST_F(BackStoreTest, ExpandedMemoryRunsOutOfPagesAndHandles) {
    uint16_t h = 0, big = 0;
    // Zero pages, more than exist and more than remain free each have their own status; with 100
    // pages left, 101 is more than free.
    EXPECT_EQ(dos::ems_allocate(0, &h), dos::EMS_ZERO_PAGES);
    EXPECT_EQ(dos::ems_allocate(dos::EMS_TOTAL_PAGES + 1, &h), dos::EMS_MORE_THAN_EXIST);
    ASSERT_EQ(dos::ems_allocate(dos::EMS_TOTAL_PAGES - 100, &big), dos::EMS_OK);
    EXPECT_EQ(dos::ems_allocate(101, &h), dos::EMS_MORE_THAN_FREE);
    std::vector<uint16_t> handles;
    uint8_t status;
    while ((status = dos::ems_allocate(1, &h)) == dos::EMS_OK) handles.push_back(h);
    EXPECT_EQ(status, dos::EMS_OUT_OF_HANDLES);
    EXPECT_EQ(handles.size() + 1, dos::EMS_HANDLE_COUNT);
    for (uint16_t x : handles) EXPECT_EQ(dos::ems_release(x), dos::EMS_OK);
    EXPECT_EQ(dos::ems_release(big), dos::EMS_OK);
}

// ---- the swap file ----

TEST_F(TempDirTest, UniqueFilesInTheTemporaryDirectory) {
    std::string a, b;
    // create_unique_file makes a new file in the directory named by TMPDIR and returns 0 or an
    // errno value.
    ASSERT_EQ(dos::create_unique_file(&a), 0);
    ASSERT_EQ(dos::create_unique_file(&b), 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind(dir + "/", 0), 0u) << a;
    EXPECT_EQ(files().size(), 2u);
    ::setenv("TMPDIR", (dir + "/missing").c_str(), 1);
    std::string c;
    // With TMPDIR naming a directory that does not exist, creation fails with ENOENT; tmp's
    // destructor restores TMPDIR afterwards.
    EXPECT_EQ(dos::create_unique_file(&c), ENOENT);
}

TEST_F(TempDirTest, RecordsGoWhereTheirNumberSays) {
    std::string name;
    ASSERT_EQ(dos::create_unique_file(&name), 0);
    int err = 0;
    dos::FileHandle f = dos::open_record_file(name, &err);
    ASSERT_NE(f, dos::NO_FILE) << err;
    uint8_t rec[1024];
    // Record r lives at byte r * 1024 and is filled with r * 10 + 1; record 5 is written first,
    // then 0 and 2 go into the gap before it.
    for (uint32_t r : {5u, 0u, 2u, 5u}) {
        std::memset(rec, static_cast<int>(r * 10 + 1), sizeof rec);
        dos::write_record(f, r, rec, sizeof rec);
    }
    for (uint32_t r : {0u, 2u, 5u}) {
        dos::read_record(f, r, rec, sizeof rec);
        EXPECT_EQ(rec[0], r * 10 + 1);
        EXPECT_EQ(rec[1023], r * 10 + 1);
    }
    struct stat st;
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    // The highest record written is 5, so the file ends at 6 * 1024 bytes.
    EXPECT_EQ(st.st_size, 6 * 1024);
    // Record 7 was never written: the short read is an I/O error of the platform.
    EXPECT_EXIT(dos::read_record(f, 7, rec, sizeof rec), testing::ExitedWithCode(EIO),
                "Runtime error 5");
    dos::close_file(f);
    // A missing file is not created: the call returns NO_FILE and reports ENOENT in err.
    EXPECT_EQ(dos::open_record_file(dir + "/none", &err), dos::NO_FILE);
    EXPECT_EQ(err, ENOENT);
}

// ---- every way out gives the back store back ----

class ExitPathTest : public PagingFixture {
   protected:
    // The children's swap files go into this scratch directory, so the parent can check it is
    // empty after each exit.
    ScratchTmpdir tmp;
};

enum class WayOut { NORMAL_END, LEAVE_RUN, PAGING_FAILURE, CAPACITY_OVERFLOW, FATAL_SIGNAL };

// Each case is meant to end the process with its own code or signal; a path that returns reaches
// _Exit(99), a code no case expects, so the test fails.
[[noreturn]] void leave_by(WayOut way) {
    switch (way) {
        case WayOut::NORMAL_END:
            dos::exit_process(0);
        case WayOut::LEAVE_RUN:
            run_outcome = WARNED;
            leave_run();
        case WayOut::PAGING_FAILURE:
            load_page(9, 0);
            break;
        case WayOut::CAPACITY_OVERFLOW:
            capacity_overflow(S_CAP_MAIN_MEMORY, 65535);
        case WayOut::FATAL_SIGNAL:
            ::raise(SIGTERM);
            break;
    }
    std::_Exit(99);
}

// Runs after release_backing_store: tells on standard error whether the extended and
// expanded memory of the paging layer are still held.
void show_held_memory() {
    uint32_t bytes = 0;
    // A handle of 0 means none was allocated; otherwise the emulated block or page is asked
    // whether it still exists.
    bool xms_held = xms_handle != 0 && dos::xms_block_bytes(xms_handle, &bytes) != nullptr;
    bool ems_held = ems_handle != 0 && dos::ems_page_bytes(ems_handle, 0) != nullptr;
    char line[40];
    // The longest text, [XMS held, EMS held], is 20 characters, within line; write(2) sends it
    // straight to standard error, bypassing stdio buffers.
    int n = std::snprintf(line, sizeof line, "[XMS %s, EMS %s]", xms_held ? "held" : "free",
                          ems_held ? "held" : "free");
    if (n > 0) (void)!::write(2, line, static_cast<size_t>(n));
}

// Inside the signal handler only async-signal-safe calls may be made, which freeing
// memory is not: the emulated extended and expanded memory are then left to go with the
// process. Every other way out gives them back.
TEST_F(ExitPathTest, ExtendedAndExpandedMemoryAreNotFreedOnTheSignalPath) {
    for (uint8_t b : {BACK_XMS, BACK_EMS}) {
        auto run = [&](WayOut way) {
            // Registered before release_backing_store yet, per its comment, run after it: the exit
            // handlers run last-added first.
            dos::add_exit_handler(show_held_memory);
            dos::add_exit_handler(release_backing_store);
            start_paging(2, b);
            // With room for two frames, writing node word 256 puts the chosen back store into use;
            // if it is not the one asked for, exit code 98 fails the test.
            node_word(256).set_whole(1);
            if (back_store != b) std::_Exit(98);
            leave_by(way);
        };
        std::string held = b == BACK_XMS ? "\\[XMS held, EMS free\\]" : "\\[XMS free, EMS held\\]";
        // After SIGTERM the store in use shows as held and the other, never allocated, as free; a
        // normal end shows both free.
        EXPECT_EXIT(run(WayOut::FATAL_SIGNAL), testing::KilledBySignal(SIGTERM), held)
            << back_store_name(b);
        EXPECT_EXIT(run(WayOut::NORMAL_END), testing::ExitedWithCode(0), "\\[XMS free, EMS free\\]")
            << back_store_name(b);
        // Neither extended nor expanded memory leaves a file in the scratch directory.
        EXPECT_TRUE(tmp.files().empty());
    }
}

TEST_F(ExitPathTest, TheSwapFileIsRemovedOnEveryWayOut) {
    struct Case {
        WayOut way;
        const char* name;
        int code;  // exit code, or minus the signal
    } cases[] = {
        {WayOut::NORMAL_END, "normal end", 0},
        {WayOut::LEAVE_RUN, "leave_run", WARNED},
        {WayOut::PAGING_FAILURE, "paging failure", 4},
        {WayOut::CAPACITY_OVERFLOW, "capacity overflow", FATAL},
        {WayOut::FATAL_SIGNAL, "fatal signal", -SIGTERM},
    };
    for (const Case& c : cases) {
        auto run = [&] {
            dos::add_exit_handler(release_backing_store);
            start_paging(2, BACK_DISK);
            node_word(256).set_whole(1);  // the swap file is opened here
            // The child checks that exactly one swap file exists before leaving; 98 marks a setup
            // that went wrong.
            if (back_store != BACK_DISK || tmp.files().size() != 1) std::_Exit(98);
            leave_by(c.way);
        };
        // A negative code means the child must die by that signal; the empty pattern accepts any
        // standard error.
        if (c.code >= 0)
            EXPECT_EXIT(run(), testing::ExitedWithCode(c.code), "") << c.name;
        else
            EXPECT_EXIT(run(), testing::KilledBySignal(-c.code), "") << c.name;
        // Checked in the parent after the child is gone, so the file must have been removed on
        // that way out.
        EXPECT_TRUE(tmp.files().empty()) << c.name;
    }
}

}  // namespace
}  // namespace ql::test
