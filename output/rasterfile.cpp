// PLACEHOLDER(build)
#include "output/rasterfile.h"

#include "core/errors.h"
#include "pool_ids.h"

namespace ql {

int32_t rf_char_start;
int32_t char_back_ptr[256];
int32_t rf_min_col, rf_max_col, rf_min_row, rf_max_row;
int32_t chars_shipped;
StringId rf_file_name;

void init_raster_file() {
    rf_char_start = 0;
    chars_shipped = 0;
    rf_file_name = 0;
}
void rf_open() {
    internal_confusion(S_EMPTY);
}
void ship_char(uint8_t) {
    internal_confusion(S_EMPTY);
}
void rf_special_text(StringId, StringId) {
    internal_confusion(S_EMPTY);
}
void rf_special_number(Fixed16) {
    internal_confusion(S_EMPTY);
}
void rf_finish() {
    internal_confusion(S_EMPTY);
}

}  // namespace ql
