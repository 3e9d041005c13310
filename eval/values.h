// Value types, name kinds and the layout of value nodes in the node store.
#pragma once
#include <cstdint>

#include "core/nodestore.h"
#include "core/types.h"

namespace ql {

enum ValueType : uint8_t {
    VT_UNDEFINED = 0,
    VT_VOID,
    VT_BOOLEAN,
    VT_BOOLEAN_UNKNOWN,
    VT_STRING,
    VT_STRING_UNKNOWN,
    VT_PEN,
    VT_PEN_UNKNOWN,
    VT_PEN_PENDING,
    VT_PATH,
    VT_PATH_UNKNOWN,
    VT_PICTURE,
    VT_PICTURE_UNKNOWN,
    VT_TRANSFORM,
    VT_PAIR,
    VT_NUMERIC_NEW,
    VT_KNOWN_NUMERIC,
    VT_LINEAR_DEP,
    VT_SCALED_DEP,
    VT_INDEP_VAR,
    VT_TOKENS,
    VT_COMPOUND,
    VT_MACRO_PLAIN,
    VT_MACRO_SUFFIXED,
};

enum NameKind : uint8_t {
    NK_VAR_ROOT = 0,
    NK_ROOT_SAVED,
    NK_COMPOUND_ROOT,
    NK_SUBSCRIPT,
    NK_ATTRIBUTE,
    NK_PART_X,
    NK_PART_Y,
    NK_PART_XX,
    NK_PART_XY,
    NK_PART_YX,
    NK_PART_YY,
    NK_CAPSULE,
    NK_TOKEN,
};

constexpr NodeRef DETACHED_MARK = 1;
constexpr int32_t VALUE_NODE_SIZE = 2;
constexpr int32_t ATTR_NODE_SIZE = 3;
constexpr int32_t SUBSCRIPT_NODE_SIZE = 3;
constexpr int32_t PAIR_NODE_SIZE = 4;
constexpr int32_t TRANSFORM_NODE_SIZE = 12;

// While an independent variable waits for rescaling its type byte holds one of these.
constexpr uint8_t IV_NEEDS_RESCALE = 0;
constexpr uint8_t IV_RESCALING = 1;

// Fixed nodes of the low static area.
constexpr NodeRef DEP_RING_HEAD = 13;    // heads the ring of dependent variables
constexpr NodeRef ZERO_VALUE_NODE = 15;  // value 0 (clustering of dimensions)
constexpr NodeRef ATTR_END = 17;         // ends every attribute list
constexpr NodeRef BIG_VALUE_NODE = 19;   // value 2^30 (clustering of dimensions)
constexpr NodeRef BAD_MACRO_NODE = 21;   // the variable of the unusable-macro-name symbol
constexpr NodeRef NULL_PEN = 3;          // the pen of a single point, never freed
// Fixed one-word list head of the high static area, used while lists are rebuilt.
constexpr NodeRef SCRATCH_HEAD = 65533;
// The attribute symbol of ATTR_END: larger than every symbol.
constexpr uint16_t ATTR_END_SYMBOL = 2370;

// Truth values are kept as the operation codes of the two constants.
constexpr int32_t TRUE_CODE = 30;
constexpr int32_t FALSE_CODE = 31;

// Types whose value in the accumulator is the NodeRef of a node carrying the value.
constexpr bool is_node_valued(uint8_t t) {
    return t == VT_BOOLEAN_UNKNOWN || t == VT_STRING_UNKNOWN || t == VT_PEN_UNKNOWN ||
           t == VT_PATH_UNKNOWN || t == VT_PICTURE_UNKNOWN || t == VT_TRANSFORM || t == VT_PAIR ||
           t == VT_LINEAR_DEP || t == VT_SCALED_DEP || t == VT_INDEP_VAR;
}
// Codes above 15 are exactly the numeric kinds.
constexpr bool is_numeric_type(uint8_t t) {
    return t > VT_NUMERIC_NEW;
}
constexpr int32_t parts_size(uint8_t t) {
    return t == VT_PAIR ? PAIR_NODE_SIZE : TRANSFORM_NODE_SIZE;
}

// Word 0 of a value node: link, name kind (byte 2), value type (byte 3); word 1: value.
inline NodeRef node_link(NodeRef p) {
    return node_word(p).lo_half();
}
inline void set_node_link(NodeRef p, NodeRef q) {
    node_word(p).set_lo_half(q);
}
inline uint8_t name_kind(NodeRef p) {
    return node_word(p).subtag_byte();
}
inline void set_name_kind(NodeRef p, uint8_t k) {
    node_word(p).set_subtag_byte(k);
}
inline uint8_t value_type(NodeRef p) {
    return node_word(p).tag_byte();
}
inline void set_value_type(NodeRef p, uint8_t t) {
    node_word(p).set_tag_byte(t);
}
inline int32_t value_field(NodeRef p) {
    return node_word(static_cast<NodeRef>(p + 1)).whole();
}
inline void set_value_field(NodeRef p, int32_t v) {
    node_word(static_cast<NodeRef>(p + 1)).set_whole(v);
}
// Word 2 of an attribute node: the compound node it belongs to (low half) and the
// symbol naming the attribute (high half; 0 for the collective subscript attribute).
inline NodeRef attr_parent(NodeRef p) {
    return node_word(static_cast<NodeRef>(p + 2)).lo_half();
}
inline void set_attr_parent(NodeRef p, NodeRef q) {
    node_word(static_cast<NodeRef>(p + 2)).set_lo_half(q);
}
inline uint16_t attr_symbol(NodeRef p) {
    return node_word(static_cast<NodeRef>(p + 2)).hi_half();
}
inline void set_attr_symbol(NodeRef p, uint16_t s) {
    node_word(static_cast<NodeRef>(p + 2)).set_hi_half(s);
}
// Word 2 of a subscript node: the subscript.
inline Fixed16 subscript_of(NodeRef p) {
    return node_word(static_cast<NodeRef>(p + 2)).whole();
}
inline void set_subscript_of(NodeRef p, Fixed16 v) {
    node_word(static_cast<NodeRef>(p + 2)).set_whole(v);
}
// The value word of a compound node: subscript chain (low half), attribute list (high).
inline NodeRef subscript_head(NodeRef p) {
    return node_word(static_cast<NodeRef>(p + 1)).lo_half();
}
inline void set_subscript_head(NodeRef p, NodeRef q) {
    node_word(static_cast<NodeRef>(p + 1)).set_lo_half(q);
}
inline NodeRef attr_head(NodeRef p) {
    return node_word(static_cast<NodeRef>(p + 1)).hi_half();
}
inline void set_attr_head(NodeRef p, NodeRef q) {
    node_word(static_cast<NodeRef>(p + 1)).set_hi_half(q);
}
// The value word of a pair, transform or dependent value: its node (low half). A
// dependent variable keeps its back pointer in the dependent ring in the high half.
inline NodeRef value_node(NodeRef p) {
    return node_word(static_cast<NodeRef>(p + 1)).lo_half();
}
inline void set_value_node(NodeRef p, NodeRef q) {
    node_word(static_cast<NodeRef>(p + 1)).set_lo_half(q);
}
inline NodeRef dep_list(NodeRef p) {
    return node_word(static_cast<NodeRef>(p + 1)).lo_half();
}
inline void set_dep_list(NodeRef p, NodeRef q) {
    node_word(static_cast<NodeRef>(p + 1)).set_lo_half(q);
}
inline NodeRef dep_prev(NodeRef p) {
    return node_word(static_cast<NodeRef>(p + 1)).hi_half();
}
inline void set_dep_prev(NodeRef p, NodeRef q) {
    node_word(static_cast<NodeRef>(p + 1)).set_hi_half(q);
}

// One-word token nodes keep their symbol (or parameter code) in the high half.
inline uint16_t token_info(NodeRef p) {
    return node_word(p).hi_half();
}
inline void set_token_info(NodeRef p, uint16_t v) {
    node_word(p).set_hi_half(v);
}

}  // namespace ql
