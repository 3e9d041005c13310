// Shipping current_picture as a glyph of the raster font file: its rows, from the top
// down, become paint runs of the pixels whose weight is positive.
#include "core/alloc.h"
#include "core/print.h"
#include "eval/internals.h"
#include "eval/statements.h"
#include "geometry/pictures.h"
#include "output/rasterfile.h"
#include "pool_ids.h"

namespace ql {

namespace {

// Column of the boundary before the first one of a row: far left of every picture.
constexpr int32_t NO_BOUNDARY = -(1 << 28);
// Row number standing for "no black row yet".
constexpr int32_t NO_ROW = 4096;

// The glyph being shipped: its offsets, its box's left column, and the last row that
// had black in it.
int32_t x_off, y_off;
int32_t origin_col;
int32_t prev_black_row;

// Black starts at column m of row n, the first black of the row: the command that
// moves to the row, then the white run up to m.
void start_black_row(int32_t m, int32_t n) {
    NodeRef h = current_picture;
    if (prev_black_row == NO_ROW) {
        rf_begin_char(col_lo(h) + x_off - COORD_BIAS, col_hi(h) + x_off - COORD_BIAS,
                      row_lo(h) + y_off - COORD_BIAS, n + y_off);
        origin_col = col_lo(h) - COORD_BIAS;
        rf_paint(m - origin_col);
    } else if (prev_black_row > n + 1) {
        int32_t blank = prev_black_row - n - 1;
        if (blank < 256) {
            rf_put_byte(RF_SKIP_1B);
            rf_put_byte(static_cast<uint8_t>(blank));
        } else {
            rf_put_byte(RF_SKIP_2B);
            rf_put_two(blank);
        }
        rf_paint(m - origin_col);
    } else if (m - origin_col <= RF_NEW_ROW_MAX) {
        rf_put_byte(static_cast<uint8_t>(RF_NEW_ROW_BASE + (m - origin_col)));
    } else {
        rf_put_byte(RF_SKIP_0);
        rf_paint(m - origin_col);
    }
    prev_black_row = n;
}

// One row with at least one edge (sorted): where the running weight turns positive
// black starts, where it stops being positive black stops.
void ship_row(NodeRef r, int32_t n) {
    int32_t shift = col_shift(current_picture);
    int32_t prev_m = NO_BOUNDARY;  // the last column where black started or stopped
    int32_t prev_w = 0;            // the weight right of it
    int32_t w = 0;
    bool black_in_row = false;
    NodeRef p = sorted_edges(r);
    while (p != SENTINEL_REF) {
        int32_t c = code_column(edge_code(p));
        do {
            w += code_weight(edge_code(p));
            p = edge_next(p);
        } while (p != SENTINEL_REF && code_column(edge_code(p)) == c);
        int32_t m = c - shift;
        if (prev_w <= 0 && w > 0) {
            if (!black_in_row) {
                start_black_row(m, n);
                black_in_row = true;
            } else {
                rf_paint(m - prev_m);
            }
        } else if (prev_w > 0 && w <= 0) {
            rf_paint(m - prev_m);
        } else {
            continue;
        }
        prev_m = m;
        prev_w = w;
    }
    if (w != 0) put_fresh_string(S_RF_UNBOUNDED);
    if (prev_m + x_off > rf_max_col) rf_max_col = prev_m + x_off;
}

}  // namespace

void ship_char(uint8_t ch) {
    if (rf_file_name == 0) rf_open();
    int32_t f = round_to_integer(iq_value[IQ_CHAR_EXT]);
    x_off = round_to_integer(iq_value[IQ_X_OFFSET]);
    y_off = round_to_integer(iq_value[IQ_Y_OFFSET]);
    if (terminal_column > MAX_LINE - 9)
        put_newline();
    else if (terminal_column > 0 || log_column > 0)
        put_char(' ');
    put_char('[');
    put_int(ch);
    if (f != 0) {
        put_char('.');
        put_int(f);
    }
    flush_output();
    // The code word wraps as the file would hold it.
    rf_char_code = static_cast<int32_t>((static_cast<uint32_t>(f) << 8) + ch);
    rf_back_ptr = char_back_ptr[ch];
    char_back_ptr[ch] = rf_char_start;
    if (iq_value[IQ_PROOFING] > 0) {
        // Offsets travel as whole pixels in units of 1/65536.
        if (x_off != 0) {
            rf_special_text(S_RF_X_OFFSET_KEY, 0);
            rf_special_number(static_cast<int32_t>(static_cast<uint32_t>(x_off) << 16));
        }
        if (y_off != 0) {
            rf_special_text(S_RF_Y_OFFSET_KEY, 0);
            rf_special_number(static_cast<int32_t>(static_cast<uint32_t>(y_off) << 16));
        }
    }
    prev_black_row = NO_ROW;
    NodeRef h = current_picture;
    int32_t n = row_hi(h) - COORD_BIAS;
    for (NodeRef r = last_row(h); r != h; r = row_down(r), --n) {
        if (new_edges(r) > ROW_UNCHANGED) sort_row(r);
        if (sorted_edges(r) != SENTINEL_REF) ship_row(r, n);
    }
    if (prev_black_row == NO_ROW) {
        rf_begin_char(0, 0, 0, 0);
        if (rf_max_col < 0) rf_max_col = 0;
        if (rf_min_row > 0) rf_min_row = 0;
    } else if (prev_black_row + y_off < rf_min_row) {
        rf_min_row = prev_black_row + y_off;
    }
    rf_put_byte(RF_END_CHAR);
    rf_char_start = rf_position();
    ++chars_shipped;
    put_char(']');
    flush_output();
    if (iq_value[IQ_TRACE_OUTPUT] > 0) show_picture(S_RF_SHIPPED_TITLE, true, x_off, y_off);
}

}  // namespace ql
