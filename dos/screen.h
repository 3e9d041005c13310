// The graphics screen. The interpreter calls these before it talks to the user and at
// the end of the run; while no window has been opened they have nothing to do.
#pragma once

namespace ql {

// Back to text mode if pictures are being shown, so that a prompt is readable.
void ensure_text_screen();
// Gives the screen back at the end of the run.
void end_screen_use();

}  // namespace ql
