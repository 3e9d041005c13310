// The deeper check of a loaded base: the structures that hang from the symbol table and
// the internal quantities are walked before anything uses them.
#pragma once

namespace ql {

// True if every structure reachable from the loaded tables stays inside the stores and
// ends; false if one does not (the load then fails).
bool base_structures_sound();

}  // namespace ql
