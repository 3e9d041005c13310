// Shared set-up for tests of the paged node store: a store started afresh with a given
// number of frames and back store, and the terminal text of a dying child made visible
// to the death-test assertions.
#pragma once
#include <cstdio>
#include <cstring>
#include <string>

#include "core/nodestore.h"
#include "dos/host.h"
#include "tests/support/fixture.h"

namespace ql::test {

inline const char* back_store_name(uint8_t b) {
    switch (b) {
        case BACK_XMS:
            return "XMS";
        case BACK_EMS:
            return "EMS";
        case BACK_DISK:
            return "disk";
        default:
            return "none";
    }
}

// Terminal text captured in a death-test child goes to its stderr when it exits, with
// line ends shown as "/" so that the expected text reads on one line.
inline std::string* echoed_terminal = nullptr;

inline void echo_captured_terminal() {
    if (echoed_terminal == nullptr) return;
    std::string s = *echoed_terminal;
    for (char& c : s)
        if (c == '\n') c = '/';
    std::fputs(s.c_str(), stderr);
    std::fflush(stderr);
}

class PagingFixture : public Fixture {
   protected:
    void TearDown() override {
        release_backing_store();
        Fixture::TearDown();
    }

    // Paging from scratch with room for `frames` frames; `preferred` names the first
    // back store that is allowed (XMS allows all three, EMS the last two, disk only the
    // swap file), as the options -x and -e would.
    static void start_paging(uint16_t frames, uint8_t preferred) {
        run_options.no_xms = preferred != BACK_XMS;
        run_options.no_ems = preferred == BACK_DISK;
        detect_back_stores();
        init_paging_with_room(frames);
    }

    // To be called first inside a death-test statement.
    void echo_terminal_at_exit() {
        echoed_terminal = &out;
        dos::add_exit_handler(echo_captured_terminal);
    }
};

}  // namespace ql::test
