// The sample line of a proof sheet: text set with the font's escapements, kerns and
// ligatures. The ligature/kern program is run as a reader of the metric file expects:
// a cursor walks the word; for the glyph under it and the glyph to its right the steps
// of the left glyph's program are searched for one that names the right glyph; a kern
// puts space between the two and moves on, a ligature changes the word and moves the
// cursor as its kind says.
#include <algorithm>
#include <cstddef>

#include "output/proofsheet.h"

namespace ql {

namespace {

// The glyph that stands for the start of a word in the program labels.
constexpr int WORD_START = 256;

// One glyph of a word while the program runs on it. A boundary item stands for a
// word's start or end: it takes part in the program but is never drawn.
struct Item {
    int code;
    bool boundary;
    int64_t kern_after;  // Fixed16 pixels between this item and the next
};

bool raster_has(const RasterFont& raster, int ch) {
    return raster.locators[ch].present || located_glyph(raster, ch) != nullptr;
}

// The step of `left`'s program that names `right`, or -1.
int32_t find_step(const MetricFont& metric, int left, int right) {
    int32_t i = ligkern_start(metric, left);
    while (i >= 0) {
        const LigKernStep& s = metric.ligkern[i];
        if (s.next == right) return i;
        if (s.skip >= LK_STOP) break;
        i += s.skip + 1;  // the reader has made sure this stays within the program
    }
    return -1;
}

// Runs the program on the word; false when it had to be stopped.
bool run_program(const RasterFont& raster, const MetricFont& metric, std::vector<Item>& word,
                 bool& assumed) {
    // A program may loop (a ligature that makes the pair it came from): every action
    // counts, and the word may not grow without bound.
    const size_t action_limit = 256 + 16 * word.size();
    const size_t length_limit = 64 + 4 * word.size();
    size_t actions = 0;
    size_t j = 0;
    while (j + 1 < word.size()) {
        if (++actions > action_limit || word.size() > length_limit) return false;
        Item& left = word[j];
        const Item& right = word[j + 1];
        int32_t i = find_step(metric, left.code, right.code);
        if (i < 0) {
            ++j;
            continue;
        }
        const LigKernStep& s = metric.ligkern[i];
        if (s.op >= LK_KERN) {
            int32_t k = 256 * (s.op - LK_KERN) + s.remainder;
            left.kern_after += fixword_pixels(raster, metric.kern[k], &assumed);
            ++j;
            continue;
        }
        Item lig{s.remainder, false, 0};
        switch (s.op) {
            case 0:  // both replaced; the ligature is looked at with the next glyph
                word[j] = lig;
                word.erase(word.begin() + static_cast<ptrdiff_t>(j) + 1);
                break;
            case 1:  // the left one replaced
            case 5:
                word[j] = lig;
                j += s.op == 5 ? 1 : 0;
                break;
            case 2:  // the right one replaced
            case 6:
                lig.kern_after = word[j + 1].kern_after;
                word[j + 1] = lig;
                j += s.op == 6 ? 1 : 0;
                break;
            default:  // 3, 7, 11: the ligature goes between them
                word.insert(word.begin() + static_cast<ptrdiff_t>(j) + 1, lig);
                j += s.op == 3 ? 0 : s.op == 7 ? 1 : 2;
                break;
        }
    }
    return true;
}

Fixed16 clamp_fixed(int64_t v) {
    return static_cast<Fixed16>(std::clamp<int64_t>(v, -INT32_MAX, INT32_MAX));
}

}  // namespace

Fixed16 fixword_pixels(const RasterFont& raster, int32_t fix_word, bool* assumed) {
    Fixed16 points = fixword_points(raster, fix_word);
    if (raster.h_ppp <= 0) {
        if (points != 0 && assumed != nullptr) *assumed = true;
        return points;
    }
    // points * pixels per point, both Fixed16: the product has 32 fraction bits.
    int64_t p = int64_t{points} * raster.h_ppp;
    return clamp_fixed((p + (p < 0 ? -32768 : 32768)) / 65536);
}

std::string every_glyph_text(const RasterFont& raster) {
    std::string text;
    for (int ch = 0; ch < 256; ++ch)
        if (raster_has(raster, ch)) text += static_cast<char>(ch);
    return text;
}

SampleLine typeset_sample(const RasterFont& raster, const MetricFont* metric,
                          const std::string& text) {
    SampleLine line;
    bool space_is_glyph = raster_has(raster, ' ');
    int64_t x = 0, y = 0;
    std::vector<Item> word;

    auto set_word = [&]() {
        if (word.empty()) return;
        if (metric != nullptr) {
            if (metric->boundary_program >= 0) word.insert(word.begin(), {WORD_START, true, 0});
            if (metric->boundary_char >= 0) word.push_back({metric->boundary_char, true, 0});
            if (!run_program(raster, *metric, word, line.assumed_ppp)) line.stopped = true;
        }
        for (const Item& it : word) {
            if (!it.boundary) {
                const RasterLocator& loc = raster.locators[it.code];
                bool drawn = raster_has(raster, it.code);
                line.glyphs.push_back({it.code, clamp_fixed(x), clamp_fixed(y), drawn});
                if (!drawn && std::find(line.not_drawn.begin(), line.not_drawn.end(), it.code) ==
                                  line.not_drawn.end())
                    line.not_drawn.push_back(it.code);
                x += loc.dx;
                y += loc.dy;
            }
            x += it.kern_after;
        }
        word.clear();
    };

    for (unsigned char c : text) {
        if (c == ' ' && !space_is_glyph) {
            set_word();
            int32_t space = metric != nullptr && metric->params.size() >= 2 && metric->params[1] > 0
                                ? metric->params[1]
                                : (1 << 20) / 3;
            x += fixword_pixels(raster, space, &line.assumed_ppp);
        } else if (raster_has(raster, c)) {
            word.push_back({c, false, 0});
        } else if (std::find(line.left_out.begin(), line.left_out.end(), c) ==
                   line.left_out.end()) {
            line.left_out.push_back(c);
        }
    }
    set_word();
    line.width = clamp_fixed(x);
    return line;
}

}  // namespace ql
