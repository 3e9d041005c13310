#include "dos/screen.h"

namespace ql {

// No picture window can be opened yet, so the screen is always in text mode and there
// is nothing to give back.
void ensure_text_screen() {}
void end_screen_use() {}

}  // namespace ql
