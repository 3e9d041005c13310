// Token lists in the node store: building, freeing, showing them, and the token-list
// levels of the input stack.
#pragma once
#include <cstdint>

#include "core/types.h"
#include "frontend/input.h"

namespace ql {

// Fixed node whose link is the token list being collected.
constexpr NodeRef TOKEN_BUILD_HEAD = 65532;

// Characters printed before the break point of the context display.
extern int32_t context_first_count;

void free_token_list(NodeRef p);
NodeRef make_number_token(Fixed16 v);
NodeRef make_token_node();

void push_token_list(NodeRef p, uint8_t kind);
void pop_token_list();
// Pops every exhausted token-list level on top of the stack.
void pop_exhausted_token_lists();
void release_macro(NodeRef p);
void put_back_token();
void put_back_error();
void insert_error();

void put_token_list(NodeRef p, NodeRef q, int32_t limit, int32_t start_tally);
void put_runaway();

// Parts of the context display that depend on what a level holds.
void put_level_value(NodeRef entry);
void put_macro_name(const InputLevel& level);
void show_macro_level(NodeRef begin, NodeRef cursor, int32_t limit);

}  // namespace ql
