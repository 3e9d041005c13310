// The initialising variant's own start-up work.
#pragma once
#include "core/driver.h"

namespace ql {

// Loads the pool, builds the initial tables and dumps the base.
extern const IniFeatures INI_FEATURES;

}  // namespace ql
