// The primitive table of the initialising variant: the language's built-in words and
// the fixed symbols. The production variant takes all of this from a base file instead,
// so these routines exist in qlini alone.
#pragma once
#include <cstdint>

#include "core/types.h"

namespace ql {

// Enters the symbol spelled by string name_id (a character code or a pool string) with
// the given meaning and leaves its SymbolId in tok_sym. A pool spelling becomes the
// symbol's name directly, without a second copy.
void define_primitive(StringId name_id, uint16_t command, uint16_t modifier);
// Names of the predefined internal quantities, the empty spill region, and the names
// and fixed meanings of the symbols above the hashed region.
void init_special_symbols();
// Enters every primitive and gives the fixed copies their meanings.
void install_primitives();

}  // namespace ql
