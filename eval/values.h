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
// One-word token nodes keep their symbol (or parameter code) in the high half.
inline uint16_t token_info(NodeRef p) {
    return node_word(p).hi_half();
}
inline void set_token_info(NodeRef p, uint16_t v) {
    node_word(p).set_hi_half(v);
}

}  // namespace ql
