// The font metric writer's state: everything the metric statements collect during a run
// and what the end of the run works out from it. The statements are in
// metricprogram.cpp, the clustering and the file itself in metricwrite.cpp.
#include "output/metricfile.h"

#include "eval/values.h"

namespace ql {

// Holds the tables the metric statements fill during a run and the clustering and writing routines
// read at its end; init_metric_data must run first to empty them, and clustered_width gives a
// useful answer only after write_metric_file has set each glyph's width node.
int16_t hdr_byte[101];

uint8_t glyph_tag[256];
uint16_t glyph_rem[256];
NodeRef wd_node[256], ht_node[256], dp_node[256], ic_node[256];

Fixed16 fparam[PARAM_CAPACITY + 1];
int32_t fparam_count;
uint8_t recipe[RECIPE_CAPACITY][4];
int32_t recipe_count;

int32_t lk_count;
Fixed16 kern_table[KERN_CAPACITY];
int32_t kern_count;
int32_t label_pos[257];
uint8_t label_glyph[257];
int32_t label_top;
int32_t skip_chain[256];
int32_t boundary_pos;

int32_t next_gap;
Fixed16 max_shift;
int32_t excess_count;

int32_t width_count, height_count, depth_count, italic_count;
NodeRef width_head, height_head, depth_head, italic_head;
Fixed16 dimen_limit;
int32_t clamped_count;
int32_t lk_prefix;
bool boundary_prefix;
uint8_t metric_buffer[METRIC_BUFFER_SIZE];
uint32_t metric_buffer_pos;
dos::FileHandle metric_file = dos::NO_FILE;

void init_metric_data() {
    // Every header byte starts unset (-1), slot 0 included, so only bytes a statement sets count
    // as given.
    for (int j = 1; j <= HEADER_CAPACITY; ++j) hdr_byte[j] = -1;
    hdr_byte[0] = -1;
    for (int g = 0; g < 256; ++g) {
        glyph_tag[g] = TAG_NONE;
        glyph_rem[g] = 0;
        wd_node[g] = ht_node[g] = dp_node[g] = ic_node[g] = NULL_REF;
        // NO_POS marks that no chain of skips is waiting for this glyph's local label.
        skip_chain[g] = NO_POS;
    }
    for (Fixed16& v : fparam) v = 0;
    fparam_count = 0;
    for (auto& r : recipe) r[0] = r[1] = r[2] = r[3] = 0;
    recipe_count = 0;
    lk_count = 0;
    for (Fixed16& k : kern_table) k = 0;
    kern_count = 0;
    // All 257 slots start at -1, so slot 0 already holds the sentinel below every position.
    for (int k = 0; k <= 256; ++k) {
        label_pos[k] = -1;
        label_glyph[k] = 0;
    }
    label_top = 0;
    boundary_pos = NO_POS;
    next_gap = 0;
    max_shift = 0;
    excess_count = 0;
    width_count = height_count = depth_count = italic_count = 0;
    // Each dimension list starts empty: its head is the end node BIG_VALUE_NODE.
    width_head = height_head = depth_head = italic_head = BIG_VALUE_NODE;
    dimen_limit = 0;
    clamped_count = 0;
    lk_prefix = 0;
    boundary_prefix = false;
    metric_buffer_pos = 0;
    metric_file = dos::NO_FILE;
}

Fixed16 clustered_width(uint8_t g) {
    // A glyph that never got a width node reads as width 0.
    if (wd_node[g] == NULL_REF) return 0;
    return sorted_value(wd_node[g]);
}

}  // namespace ql
