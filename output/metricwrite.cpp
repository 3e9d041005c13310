// The end of the run for the font metric file: the glyph dimensions are sorted into lists
// of distinct values, merged into as few values as the file has room for, the design
// size and the check sum are settled, and the file is written.
#include "core/alloc.h"
#include "core/arith.h"
#include "core/print.h"
#include "eval/internals.h"
#include "eval/statements.h"
#include "eval/values.h"
#include "frontend/filenames.h"
#include "output/metricfile.h"
#include "pool_ids.h"

namespace ql {

namespace {

// Design sizes from 1.0 up to (not including) 2048.0 are usable; others become 128.0.
constexpr Fixed16 LARGEST_DESIGN_SIZE = 2048 * FIXED_ONE;
constexpr Fixed16 SUBSTITUTE_DESIGN_SIZE = 128 * FIXED_ONE;
// A value of this size (2048.0) or more cannot be a dimension; the largest is one less.
constexpr Fixed16 DIMENSION_BOUND = 0x08000000;
// The largest fix_word magnitude the file gives a dimension that is too large.
constexpr int32_t LARGEST_FIXWORD = 0x00FFFFFF;
// Interval lengths with which cover_count starts; larger than any gap.
constexpr int32_t NO_GAP = 2147483647;

// The notes that go into the transcript alone. False (and nothing changed) when the
// transcript is not being written; otherwise the old target is kept in `saved`.
bool to_transcript_only(uint8_t& saved) {
    saved = output_target;
    if (saved != TO_LOG && saved != TO_BOTH) return false;
    output_target = TO_LOG;
    return true;
}

// --- the file's bytes ---
void metric_put_byte(uint8_t b) {
    metric_buffer[metric_buffer_pos++] = b;
    if (metric_buffer_pos == METRIC_BUFFER_SIZE) {
        dos::write_bytes(metric_file, metric_buffer, METRIC_BUFFER_SIZE);
        metric_buffer_pos = 0;
    }
}

void metric_put_two(int32_t v) {
    metric_put_byte(static_cast<uint8_t>((v >> 8) & 255));
    metric_put_byte(static_cast<uint8_t>(v & 255));
}

void metric_put_four(int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int shift = 24; shift >= 0; shift -= 8) metric_put_byte(static_cast<uint8_t>(u >> shift));
}

// Sorts one dimension of every glyph made into a list and merges it into at most m values
// (plus the entry 0); a dimension of exactly 0 uses the fixed zero node when zero_fixed.
// Gives the table's length; its list is left in head, each glyph's node in nodes.
int32_t cluster_dimension(const Fixed16* dims, NodeRef* nodes, bool zero_fixed, int32_t m,
                          uint8_t k, NodeRef& head) {
    set_sorted_next(SCRATCH_HEAD, BIG_VALUE_NODE);
    for (int32_t g = glyph_lo; g <= glyph_hi; ++g) {
        if (!char_made[g]) continue;
        nodes[g] = zero_fixed && dims[g] == 0 ? ZERO_VALUE_NODE : insert_sorted(dims[g]);
    }
    int32_t count = cluster_values(m) + 1;
    head = sorted_next(SCRATCH_HEAD);
    if (max_shift >= ROUNDING_NOTE_LIMIT) report_rounding(k);
    return count;
}

void put_dimension_table(NodeRef head) {
    metric_put_four(0);
    for (NodeRef p = head; p != BIG_VALUE_NODE; p = sorted_next(p))
        metric_put_four(fixword_of(sorted_value(p)));
}

// Program starts are single bytes: when a label lies too far out, the program begins
// with words that redirect to the highest labels, and those glyphs start there instead.
// Sets lk_prefix and boundary_prefix for boundary glyph b (-1: none).
void settle_program_offset(int32_t b) {
    boundary_prefix = b >= 0;
    lk_prefix = boundary_prefix ? 1 : 0;
    // The labels stay on the stack for the redirection words; t walks down over them.
    int32_t t = label_top;
    if (label_pos[t] + lk_prefix > 255) {
        // The first redirection word can name the boundary glyph as well.
        lk_prefix = 0;
        boundary_prefix = false;
        do {
            glyph_rem[label_glyph[t]] = static_cast<uint16_t>(lk_prefix);
            while (label_pos[t - 1] == label_pos[t]) {
                --t;
                glyph_rem[label_glyph[t]] = static_cast<uint16_t>(lk_prefix);
            }
            ++lk_prefix;
            --t;
        } while (lk_prefix + label_pos[t] >= 256);
    }
    if (lk_prefix > 0)
        for (; t > 0; --t) glyph_rem[label_glyph[t]] += static_cast<uint16_t>(lk_prefix);
    if (boundary_pos < NO_POS) {
        int32_t start = boundary_pos + lk_prefix;
        set_step(lk_count, 255, 0, static_cast<uint8_t>(start >> 8),
                 static_cast<uint8_t>(start & 255));
        ++lk_count;
    }
}

void put_ligkern_part(int32_t b) {
    if (boundary_prefix) {
        metric_put_byte(255);
        metric_put_byte(static_cast<uint8_t>(b));
        metric_put_two(0);
    } else {
        for (int32_t k = 0; k < lk_prefix; ++k) {
            int32_t ll = label_pos[label_top];
            metric_put_byte(b < 0 ? 254 : 255);
            metric_put_byte(b < 0 ? 0 : static_cast<uint8_t>(b));
            metric_put_two(ll + lk_prefix);
            do --label_top;
            while (label_pos[label_top] >= ll);
        }
    }
    uint8_t saved;
    for (int32_t g = 0; g < 256; ++g) {
        if (skip_chain[g] >= NO_POS) continue;
        if (to_transcript_only(saved)) {
            put_fresh_string('(');
            put_glyph_name(g);
            put_string(S_WORD_LOCAL_LABEL);
            put_string(S_METRIC_MISSING);
            output_target = saved;
        }
        cancel_skips(skip_chain[g]);
        skip_chain[g] = NO_POS;
    }
    for (int32_t k = 0; k < lk_count; ++k) {
        MemoryWord w = ligkern_word(static_cast<uint16_t>(k));
        metric_put_byte(w.quarter3());
        metric_put_byte(w.quarter2());
        metric_put_byte(w.quarter1());
        metric_put_byte(w.quarter0());
    }
    for (int32_t k = 0; k < kern_count; ++k) metric_put_four(fixword_of(kern_table[k]));
}

void put_parameters() {
    for (int32_t j = 1; j <= fparam_count; ++j) {
        if (j > 1) {
            metric_put_four(fixword_of(fparam[j]));
        } else if (magnitude(fparam[1]) < static_cast<uint32_t>(DIMENSION_BOUND)) {
            // The slant is a pure number, not a multiple of the design size.
            metric_put_four(16 * fparam[1]);
        } else {
            ++clamped_count;
            metric_put_four(fparam[1] > 0 ? 2147483647 : -2147483647);
        }
    }
}

void report_clamped() {
    uint8_t saved;
    if (clamped_count == 0 || !to_transcript_only(saved)) return;
    put_fresh_string('(');
    put_int(clamped_count);
    put_string(S_METRIC_DIMENSION);
    if (clamped_count != 1) put_char('s');
    put_string(S_METRIC_REDUCED);
    output_target = saved;
}

void report_metric_usage() {
    uint8_t saved;
    if (!to_transcript_only(saved)) return;
    // The boundary glyph's extra step is not counted against the table.
    int32_t steps = boundary_pos < NO_POS ? lk_count - 1 : lk_count;
    if (log_column > 0) put_newline();
    put_char(' ');
    put_newline();
    put_text("(You used ");
    put_int(width_count);
    put_text("w,");
    put_int(height_count);
    put_text("h,");
    put_int(depth_count);
    put_text("d,");
    put_int(italic_count);
    put_text("i,");
    put_int(steps);
    put_text("l,");
    put_int(kern_count);
    put_text("k,");
    put_int(recipe_count);
    put_text("e,");
    put_int(fparam_count);
    put_text("p metric file positions");
    put_newline();
    put_text("  out of ");
    put_text("256w,16h,16d,64i,");
    put_int(LIGKERN_CAPACITY);
    put_text("l,");
    put_int(KERN_CAPACITY);
    put_text("k,256e,");
    put_int(PARAM_CAPACITY);
    put_text("p)");
    put_newline();
    output_target = saved;
}

void write_file() {
    if (job_stem == 0) open_transcript();
    metric_file = open_job_output(S_METRIC_EXT, S_METRIC_KIND, true);
    StringId name = opened_name_string();
    metric_buffer_pos = 0;

    int32_t k = HEADER_CAPACITY;
    while (k > 0 && hdr_byte[k] < 0) --k;
    int32_t lh = (k + 3) / 4;
    if (glyph_lo > glyph_hi) glyph_lo = 1;  // and glyph_hi is 0: no glyph words

    int32_t b = round_to_integer(iq_value[IQ_BOUNDARY_CHAR]);
    if (b < 0 || b > 255) b = -1;
    settle_program_offset(b);

    int32_t nl = lk_count + lk_prefix;
    int32_t lf = 6 + lh + (glyph_hi - glyph_lo + 1) + width_count + height_count + depth_count +
                 italic_count + nl + kern_count + recipe_count + fparam_count;
    for (int32_t v : {lf, lh, glyph_lo, glyph_hi, width_count, height_count, depth_count,
                      italic_count, nl, kern_count, recipe_count, fparam_count})
        metric_put_two(v);

    for (int32_t j = 1; j <= 4 * lh; ++j)
        metric_put_byte(hdr_byte[j] < 0 ? 0 : static_cast<uint8_t>(hdr_byte[j]));

    for (int32_t g = glyph_lo; g <= glyph_hi; ++g) {
        if (!char_made[g]) {
            metric_put_four(0);
            continue;
        }
        metric_put_byte(static_cast<uint8_t>(sorted_index(wd_node[g])));
        metric_put_byte(
            static_cast<uint8_t>(16 * sorted_index(ht_node[g]) + sorted_index(dp_node[g])));
        metric_put_byte(static_cast<uint8_t>(4 * sorted_index(ic_node[g]) + glyph_tag[g]));
        metric_put_byte(static_cast<uint8_t>(glyph_rem[g] & 255));
    }

    // Only what goes into the file is counted (the check sum has looked at widths too).
    clamped_count = 0;
    put_dimension_table(width_head);
    put_dimension_table(height_head);
    put_dimension_table(depth_head);
    put_dimension_table(italic_head);
    put_ligkern_part(b);
    for (int32_t r = 0; r < recipe_count; ++r)
        for (int q = 0; q < 4; ++q) metric_put_byte(recipe[r][q]);
    put_parameters();

    report_clamped();
    if (iq_value[IQ_TRACE_STATS] > 0) report_metric_usage();
    put_fresh_string(S_METRIC_WRITTEN);
    put_string(name);
    put_char('.');
    if (metric_buffer_pos > 0) dos::write_bytes(metric_file, metric_buffer, metric_buffer_pos);
    metric_buffer_pos = 0;
    dos::finish_output(metric_file);
    metric_file = dos::NO_FILE;
}

}  // namespace

NodeRef insert_sorted(Fixed16 v) {
    NodeRef p = SCRATCH_HEAD;
    while (sorted_value(sorted_next(p)) < v) p = sorted_next(p);
    NodeRef q = sorted_next(p);
    if (sorted_value(q) == v) return q;
    NodeRef r = take_node(SORTED_NODE_SIZE);
    set_sorted_index(r, 0);
    set_sorted_value(r, v);
    set_sorted_next(r, q);
    set_sorted_next(p, r);
    return r;
}

int32_t cover_count(int32_t d) {
    next_gap = NO_GAP;
    int32_t count = 0;
    NodeRef p = sorted_next(SCRATCH_HEAD);
    while (p != BIG_VALUE_NODE) {
        ++count;
        Fixed16 l = sorted_value(p);
        do p = sorted_next(p);
        while (sorted_value(p) <= l + d);
        if (sorted_value(p) - l < next_gap) next_gap = sorted_value(p) - l;
    }
    return count;
}

int32_t cover_threshold(int32_t m) {
    excess_count = cover_count(0) - m;
    if (excess_count <= 0) return 0;
    // Doubling lengths find one that is surely enough; then the smallest one is sought
    // upward from half of it, one gap at a time.
    int32_t d;
    do d = next_gap;
    while (cover_count(d + d) > m);
    while (cover_count(d) > m) d = next_gap;
    return d;
}

int32_t cluster_values(int32_t m) {
    int32_t d = cover_threshold(m);
    max_shift = 0;
    NodeRef q = SCRATCH_HEAD;
    int32_t index = 0;
    NodeRef p = sorted_next(SCRATCH_HEAD);
    while (p != BIG_VALUE_NODE) {
        ++index;
        Fixed16 l = sorted_value(p);
        set_sorted_index(p, static_cast<uint16_t>(index));
        if (sorted_value(sorted_next(p)) <= l + d) {
            // Merge the values up to l + d into their midpoint; only as many merges as
            // needed are made, so d drops to 0 once the excess is used up.
            do {
                p = sorted_next(p);
                set_sorted_index(p, static_cast<uint16_t>(index));
                if (--excess_count == 0) d = 0;
            } while (sorted_value(sorted_next(p)) <= l + d);
            Fixed16 v = l + (sorted_value(p) - l) / 2;
            if (sorted_value(p) - v > max_shift) max_shift = sorted_value(p) - v;
            NodeRef r = q;
            do {
                r = sorted_next(r);
                set_sorted_value(r, v);
            } while (r != p);
            // The merged nodes leave the list; their glyphs still read v and the index.
            set_sorted_next(q, p);
        }
        q = p;
        p = sorted_next(p);
    }
    return index;
}

void report_rounding(uint8_t k) {
    uint8_t saved;
    if (!to_transcript_only(saved)) return;
    put_fresh_string('(');
    put_string(iq_name[k]);
    put_string(S_METRIC_MOVED);
    put_fixed(max_shift);
    put_char(')');
    output_target = saved;
}

void check_design_size() {
    Fixed16 d = iq_value[IQ_DESIGN_SIZE];
    if (d < FIXED_ONE || d >= LARGEST_DESIGN_SIZE) {
        if (d != 0) {
            put_fresh_string('(');
            put_string(S_IQ_NAME_DESIGN_SIZE);
            put_string(S_METRIC_SET_TO_128);
        }
        d = SUBSTITUTE_DESIGN_SIZE;
        iq_value[IQ_DESIGN_SIZE] = d;
    }
    if (hdr_byte[5] < 0 && hdr_byte[6] < 0 && hdr_byte[7] < 0 && hdr_byte[8] < 0) {
        // The design size in units of 2^-20, as the header's second word.
        uint32_t u = static_cast<uint32_t>(d);
        hdr_byte[5] = static_cast<int16_t>((u >> 20) & 255);
        hdr_byte[6] = static_cast<int16_t>((u >> 12) & 255);
        hdr_byte[7] = static_cast<int16_t>((u >> 4) & 255);
        hdr_byte[8] = static_cast<int16_t>((u << 4) & 255);
    }
    dimen_limit = 16 * d - (d >> 21);
    if (dimen_limit >= DIMENSION_BOUND) dimen_limit = DIMENSION_BOUND - 1;
}

int32_t fixword_of(Fixed16 x) {
    if (magnitude(x) > static_cast<uint32_t>(dimen_limit)) {
        ++clamped_count;
        return x > 0 ? LARGEST_FIXWORD : -LARGEST_FIXWORD;
    }
    return fixed_quotient(16 * x, iq_value[IQ_DESIGN_SIZE]);
}

void compute_checksum() {
    if (hdr_byte[1] >= 0 || hdr_byte[2] >= 0 || hdr_byte[3] >= 0 || hdr_byte[4] >= 0) {
        for (int j = 1; j <= 4; ++j)
            if (hdr_byte[j] < 0) hdr_byte[j] = 0;
        return;
    }
    int32_t c1 = glyph_lo, c2 = glyph_hi, c3 = glyph_lo, c4 = glyph_hi;
    clamped_count = 0;
    for (int32_t g = glyph_lo; g <= glyph_hi; ++g) {
        if (!char_made[g]) continue;
        // Always positive: the glyph's part outweighs the largest negative width.
        int32_t x = fixword_of(clustered_width(static_cast<uint8_t>(g))) + (g + 4) * (1 << 22);
        c1 = (2 * c1 + x) % 255;
        c2 = (2 * c2 + x) % 253;
        c3 = (2 * c3 + x) % 251;
        c4 = (2 * c4 + x) % 247;
    }
    hdr_byte[1] = static_cast<int16_t>(c1);
    hdr_byte[2] = static_cast<int16_t>(c2);
    hdr_byte[3] = static_cast<int16_t>(c3);
    hdr_byte[4] = static_cast<int16_t>(c4);
}

void write_metric_file() {
    // The widths are needed by the raster file as well, whether or not this file is made.
    width_count = cluster_dimension(glyph_wd, wd_node, false, 255, IQ_CHAR_WD, width_head);
    check_design_size();
    compute_checksum();
    if (iq_value[IQ_FONT_MAKING] <= 0) return;
    height_count = cluster_dimension(glyph_ht, ht_node, true, 15, IQ_CHAR_HT, height_head);
    depth_count = cluster_dimension(glyph_dp, dp_node, true, 15, IQ_CHAR_DP, depth_head);
    italic_count = cluster_dimension(glyph_ic, ic_node, true, 63, IQ_CHAR_IC, italic_head);
    // A fatal error while the file is written must not start writing it again.
    iq_value[IQ_FONT_MAKING] = 0;
    write_file();
}

}  // namespace ql
