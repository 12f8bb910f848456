/*
 * Works out the order in which text with right-to-left runs is displayed, one paragraph at a time.
 * bidi_layout gets a type and a level for each code point from FriBidi, then permutes an index
 * list that starts as the identity; reorder_bidi_text decodes UTF-8, applies that list and encodes
 * the result. Positions count code points, not bytes, and are absolute in the whole text even
 * while a single paragraph is handled.
 */
#include "document/reorder_bidi_text.hpp"

#include "qx_base/panic.hpp"
#include "qx_base/utf8.hpp"

#include <fribidi.h>

#include <algorithm>
#include <numeric>

namespace qx::core::document {
namespace {

// Characters that rule L1 returns to the paragraph level at the end of a line: whitespace,
// isolate controls, and the controls that rule X9 removes.
bool resets_at_line_end(FriBidiCharType type) {
    return type == FRIBIDI_TYPE_WS || FRIBIDI_IS_ISOLATE(type) || FRIBIDI_IS_EXPLICIT_OR_BN(type);
}

// Rule L2 on the code points [begin, end): from the highest level down to the lowest odd one,
// reverse every run at that level or higher.
void reverse_runs(const std::vector<unsigned char>& levels, std::vector<std::size_t>& order,
                  std::size_t begin, std::size_t end) {
    if (begin == end) {
        return;
    }
    // Even levels read left to right and odd ones right to left, so a paragraph all at level 2
    // gets lowest_odd 3 and is left alone. For levels 0 1 1 2 2, the pass for level 2 turns the
    // order 0 1 2 3 4 into 0 1 2 4 3, and the pass for level 1 makes it 0 3 4 2 1.
    const auto [low_it, high_it] = std::minmax_element(levels.begin() + begin, levels.begin() + end);
    const unsigned lowest_odd = (*low_it % 2 == 1) ? *low_it : *low_it + 1U;
    for (unsigned level = *high_it; level >= lowest_odd && level > 0; --level) {
        std::size_t i = begin;
        while (i < end) {
            // Levels are looked up through order because earlier passes have already moved
            // characters. Reversals stay inside [begin, end), so these lookups do too.
            if (levels[order[i]] < level) {
                ++i;
                continue;
            }
            std::size_t run_end = i;
            while (run_end < end && levels[order[run_end]] >= level) {
                ++run_end;
            }
            std::reverse(order.begin() + i, order.begin() + run_end);
            i = run_end;
        }
    }
}

}  // namespace

BidiLayout bidi_layout(std::u32string_view text, bool all_left_to_right) {
    const auto length = static_cast<FriBidiStrIndex>(text.size());
    const auto* chars = reinterpret_cast<const FriBidiChar*>(text.data());
    std::vector<FriBidiCharType> types(text.size());
    std::vector<FriBidiBracketType> brackets(text.size());
    fribidi_get_bidi_types(chars, length, types.data());
    fribidi_get_bracket_types(chars, length, types.data(), brackets.data());

    BidiLayout layout;
    layout.levels.assign(text.size(), 0);
    layout.visual_order.resize(text.size());
    std::iota(layout.visual_order.begin(), layout.visual_order.end(), std::size_t{0});

    std::size_t begin = 0;
    while (begin < text.size()) {
        // A paragraph runs up to and including its separator.
        std::size_t end = begin;
        while (end < text.size() && types[end] != FRIBIDI_TYPE_BS) {
            ++end;
        }
        end = std::min(end + 1, text.size());

        // direction goes in as the request and comes back as the resolved direction, from which
        // paragraph_level is taken, so it has to be set afresh for each paragraph.
        FriBidiParType direction = all_left_to_right ? FRIBIDI_PAR_LTR : FRIBIDI_PAR_ON;
        auto* levels = reinterpret_cast<FriBidiLevel*>(layout.levels.data() + begin);
        static_assert(sizeof(FriBidiLevel) == sizeof(unsigned char));
        const FriBidiLevel resolved = fribidi_get_par_embedding_levels_ex(
            types.data() + begin, brackets.data() + begin,
            static_cast<FriBidiStrIndex>(end - begin), &direction, levels);
        QX_ASSERT(resolved != 0, "FriBidi could not resolve the levels of a paragraph");
        const auto paragraph_level = static_cast<unsigned char>(FRIBIDI_DIR_TO_LEVEL(direction));
        for (std::size_t i = end; i > begin && resets_at_line_end(types[i - 1]); --i) {
            layout.levels[i - 1] = paragraph_level;
        }
        reverse_runs(layout.levels, layout.visual_order, begin, end);
        begin = end;
    }
    return layout;
}

std::optional<std::string> reorder_bidi_text(std::string_view text, bool all_left_to_right) {
    if (text.empty()) {
        return std::nullopt;
    }
    const std::u32string code_points = base::decode_utf8_lossy(text);
    const BidiLayout layout = bidi_layout(code_points, all_left_to_right);
    // Without an odd level, the passes for an even level and for the odd one below it reverse the
    // same runs and cancel out, so the order is still the identity.
    if (std::none_of(layout.levels.begin(), layout.levels.end(), [](unsigned char l) { return l % 2 == 1; })) {
        return std::nullopt;
    }
    std::u32string reordered;
    reordered.reserve(code_points.size());
    for (const std::size_t index : layout.visual_order) {
        reordered.push_back(code_points[index]);
    }
    if (reordered == code_points) {
        return std::nullopt;
    }
    return base::encode_utf8(reordered);
}

}  // namespace qx::core::document
