// The save stack: what a group declares local is saved here and put back when the group
// ends.
#include "eval/savestack.h"

#include "core/alloc.h"
#include "core/nodestore.h"
#include "core/print.h"
#include "eval/internals.h"
#include "eval/values.h"
#include "eval/variables.h"
#include "frontend/commands.h"
#include "pool_ids.h"

namespace ql {

// Head of the save stack, linked downward through the low half of each entry's first word.
// save_symbol and save_internal test it against NULL_REF to tell whether any group is open.
NodeRef save_stack_top;

void init_save_stack() {
    save_stack_top = NULL_REF;
}

namespace {

// A saved entry has two words: word 0 holds the link and key, and word p+1 holds the saved item.
// Boundary entries are the single-word exception, taken with take_word and returned with
// give_word.
constexpr int32_t SAVE_ENTRY_SIZE = 2;

// Word 0 of an entry: link to the entry below (low half), key (high half): 0 for a group
// boundary, a symbol, or an internal quantity's index plus INTERNAL_REF_BASE.
inline uint16_t save_key(NodeRef p) {
    return node_word(p).hi_half();
}

// Links the new entry on top but leaves its second word for the caller to fill.
NodeRef push_entry(uint16_t key) {
    NodeRef p = take_node(SAVE_ENTRY_SIZE);
    node_word(p).set_hi_half(key);
    node_word(p).set_lo_half(save_stack_top);
    save_stack_top = p;
    return p;
}

}  // namespace

// Key 0 is the mark that restore_group stops at. A boundary needs only one word because it saves
// nothing.
void push_group_boundary() {
    NodeRef p = take_word();
    node_word(p).set_hi_half(0);
    node_word(p).set_lo_half(save_stack_top);
    save_stack_top = p;
}

// Outside any group the symbol is still cleared, but nothing is recorded to put it back.
// clear_symbol is told whether a save was made.
void save_symbol(SymbolId s) {
    bool saving = save_stack_top != NULL_REF;
    if (saving) {
        NodeRef p = push_entry(s);
        // Second word: operand in the low half, command in the high half, the same layout
        // restore_group reads back.
        MemoryWord& w = node_word(static_cast<NodeRef>(p + 1));
        w.set_lo_half(symbol_meaning[s].operand);
        w.set_hi_half(symbol_meaning[s].command);
    }
    clear_symbol(s, saving);
}

// Only records the value; the caller changes iq_value[k] afterwards. Adding INTERNAL_REF_BASE to k
// keeps these keys apart from symbol keys.
void save_internal(uint8_t k) {
    if (save_stack_top == NULL_REF) return;
    NodeRef p = push_entry(static_cast<uint16_t>(k + INTERNAL_REF_BASE));
    node_word(static_cast<NodeRef>(p + 1)).set_whole(iq_value[k]);
}

void restore_group() {
    if (save_stack_top == NULL_REF) return;
    // Entries come off newest first. A symbol saved twice in one group therefore ends with the
    // meaning from its first, lowest save.
    while (save_key(save_stack_top) != 0) {
        NodeRef p = save_stack_top;
        uint16_t key = save_key(p);
        bool tracing = iq_value[IQ_TRACE_RESTORES] > 0;
        if (key > INTERNAL_REF_BASE) {
            uint8_t k = static_cast<uint8_t>(key - INTERNAL_REF_BASE);
            Fixed16 v = node_word(static_cast<NodeRef>(p + 1)).whole();
            if (tracing) {
                begin_trace();
                put_string(S_RESTORED_OPEN);
                put_string(iq_name[k]);
                put_char('=');
                put_fixed(v);
                put_char('}');
                end_trace(false);
            }
            iq_value[k] = v;
        } else {
            if (tracing) {
                begin_trace();
                put_string(S_RESTORED_OPEN);
                put_string(symbol_name[key].name);
                put_char('}');
                end_trace(false);
            }
            // The current meaning is dropped without saving before the recorded one is written
            // back.
            clear_symbol(key, false);
            MemoryWord w = node_word(static_cast<NodeRef>(p + 1));
            symbol_meaning[key] = Meaning{w.lo_half(), w.hi_half()};
            // Taking the command modulo GUARDED_OFFSET lets a guarded variable (command
            // CMD_VARIABLE + GUARDED_OFFSET) also get its root marked again.
            if (w.hi_half() % GUARDED_OFFSET == CMD_VARIABLE && w.lo_half() != NULL_REF)
                set_name_kind(w.lo_half(), NK_VAR_ROOT);
        }
        // Read the link before give_node frees the entry.
        save_stack_top = node_link(p);
        give_node(p, SAVE_ENTRY_SIZE);
    }
    // The loop stops at the boundary word itself, which is popped here with give_word to match
    // take_word.
    NodeRef p = save_stack_top;
    save_stack_top = node_link(p);
    give_word(p);
}

}  // namespace ql
