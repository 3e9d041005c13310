#include "dos/screen.h"

namespace ql {

namespace {
// Set once a picture window is open; nothing opens one yet.
bool graphics_shown = false;
}  // namespace

void ensure_text_screen() {
    graphics_shown = false;
}
void end_screen_use() {
    graphics_shown = false;
}

}  // namespace ql
