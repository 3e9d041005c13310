#include "geometry/autoround.h"

#include "core/errors.h"
#include "pool_ids.h"

namespace ql {

int32_t rounding_high = 0;

namespace {

// Until the grid fitting lands, a contour is filled unrounded and the user is told so,
// rather than being given silently different pixels.
void report_rounding_missing() {
    start_error_message(S_NOT_YET_AUTOROUNDING);
    set_help({S_HELP_NOT_YET_AUTOROUNDING});
    report_error();
}

}  // namespace

void round_axis_points() {
    report_rounding_missing();
}

// Called only after round_axis_points, which has said it already.
void round_diagonal_points() {}

}  // namespace ql
