// Group saves: meanings of symbols and values of internal quantities saved when a group
// declares them local, put back when the group ends.
#pragma once
#include <cstdint>

#include "core/types.h"
#include "frontend/symbols.h"

namespace ql {

// Top of the save stack; 0 while no group is open. A boundary entry is one word with
// key 0; other entries are two words: link and key, then the saved item.
extern NodeRef save_stack_top;

// Opens a group: pushes a boundary entry.
// Start of a run: no group is open, nothing is saved.
void init_save_stack();
void push_group_boundary();
void save_symbol(SymbolId s);
void save_internal(uint8_t k);
// Pops the entries of the innermost group, putting back what they saved.
void restore_group();

}  // namespace ql
