// Names of the value types, as messages and the show commands print them.
#pragma once
#include <cstdint>

#include "core/types.h"

namespace ql {

// The pool string naming type code t; codes outside 0..23 get the name of code 0.
StringId type_name(int32_t t);
void put_type_name(int32_t t);

}  // namespace ql
