#include "geometry/autoround.h"

namespace ql {

int32_t rounding_high = 0;

}  // namespace ql
