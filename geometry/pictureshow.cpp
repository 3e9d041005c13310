// The diagnostic listing of a picture's rows and edges.
#include <cstdint>

#include "core/print.h"
#include "geometry/pictures.h"
#include "pool_ids.h"

namespace ql {

namespace {

// An edge: its column and as many signs as its change has units.
void put_edge(NodeRef e, int32_t shift, int32_t m_off) {
    if (log_column > 70) put_newline();
    put_char(' ');
    int32_t code = edge_code(e);
    put_int(code_column(code) - shift + m_off);
    int32_t w = code_weight(code);
    for (; w > 0; --w) put_char('+');
    for (; w < 0; ++w) put_char('-');
}

}  // namespace

void show_picture(StringId title, bool fresh_line, int32_t m_off, int32_t n_off) {
    NodeRef h = current_picture;
    put_trace_head(S_PICTURE_HEAD, title, fresh_line);
    int32_t shift = col_shift(h);
    int32_t n = row_hi(h) - COORD_BIAS;
    for (NodeRef r = last_row(h); r != h; r = row_down(r), --n) {
        NodeRef fresh = new_edges(r);
        NodeRef sorted = sorted_edges(r);
        if (fresh <= ROW_UNCHANGED && sorted == SENTINEL_REF) continue;
        put_fresh_string(S_PICTURE_ROW);
        put_int(n + n_off);
        put_char(':');
        for (NodeRef p = fresh; p > ROW_UNCHANGED; p = edge_next(p)) put_edge(p, shift, m_off);
        put_string(S_PICTURE_SORTED);
        for (NodeRef p = sorted; p != SENTINEL_REF; p = edge_next(p)) put_edge(p, shift, m_off);
    }
    end_trace(true);
}

}  // namespace ql
