// Source text for tests that read tokens or statements: the expander made ready, a
// snippet put on an input level of its own, and symbols looked up by name through the
// line buffer.
#pragma once
#include <cstdint>
#include <string>

#include "core/errors.h"
#include "core/strings.h"
#include "dos/host.h"
#include "eval/values.h"
#include "eval/variables.h"
#include "frontend/commands.h"
#include "frontend/input.h"
#include "frontend/primitives.h"
#include "frontend/symbols.h"

namespace ql::test {

// What reading source through the expander and the parser needs beyond the fixture: the
// primitives, an empty accumulator, errors that do not stop for the user, and parentheses
// as a pair of delimiters, as the delimiter declaration makes them.
inline void prepare_expansion() {
    dos::mark_stack_base();  // the expander and the parser check the stack as they descend
    init_special_symbols();
    install_primitives();
    init_value_nodes();
    acc_type = VT_VOID;
    acc_value = 0;
    interaction_mode = SCROLLING;
    symbol_meaning['(' + 1] = Meaning{')' + 1, CMD_OPEN_DELIM};
    symbol_meaning[')' + 1] = Meaning{'(' + 1, CMD_CLOSE_DELIM};
}

// Puts `text` on a line level of its own above the current level, which is given a
// one-character line of its own first, so that the text starts at buffer position 2.
// The characters go through the input code table, as a line read from a file does.
inline void feed_source(const std::string& text) {
    cur_level.bound = cur_level.cursor = cur_level.begin = 1;
    line_buf[1] = '%';
    buf_first = 2;
    push_line_level();
    cur_level.origin = SRC_STRING;
    buf_last = buf_first;
    for (char c : text) line_buf[buf_last++] = input_code[static_cast<uint8_t>(c)];
    cur_level.bound = static_cast<uint16_t>(buf_last);
    cur_level.cursor = cur_level.begin;
    line_buf[cur_level.bound] = '%';
    buf_first = buf_last + 1;
}

// The symbol named `name`, entered if it is new; its letters are put into the line
// buffer from `start` for the lookup.
inline SymbolId symbol_at(uint32_t start, const std::string& name) {
    for (size_t k = 0; k < name.size(); ++k) line_buf[start + k] = static_cast<uint8_t>(name[k]);
    return lookup_symbol(start, static_cast<uint32_t>(name.size()));
}

}  // namespace ql::test
