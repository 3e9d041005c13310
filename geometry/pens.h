// Pens: convex polygons kept octant by octant, so that the vertex lying farthest out in
// any direction of motion is found by walking a short list.
//
//   header word 0: pen_many (link: 0 for a single point, 1 otherwise), pen_refs (info)
//          words 1..8: one octant head per octant code (link: first offset, info: count)
//          word 9: pen_reach, the largest |x| or |y| of any vertex
#pragma once
#include <cstdint>

#include "core/nodestore.h"
#include "core/types.h"

namespace ql {

inline uint16_t pen_many(NodeRef p) {
    return node_word(p).lo_half();
}
inline Fixed16 pen_reach(NodeRef p) {
    return node_word(static_cast<NodeRef>(p + 9)).whole();
}

}  // namespace ql
