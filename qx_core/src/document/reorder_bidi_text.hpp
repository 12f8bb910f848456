#pragma once
// Display order of text with right-to-left runs (Unicode Bidirectional Algorithm, through GNU
// FriBidi): paragraph and embedding levels, then each paragraph reordered as one line (L1, L2).
// Characters are not mirrored and combining marks are not moved behind their bases.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx::core::document {

// The text in display order, or none when that order equals the input (no right-to-left
// content, or an empty text): callers then use their input. With `all_left_to_right` every
// paragraph is left-to-right; otherwise each paragraph takes the direction of its first strong
// character (left-to-right when it has none). Pure; callable from any thread.
std::optional<std::string> reorder_bidi_text(std::string_view text, bool all_left_to_right);

struct BidiLayout {
    std::vector<unsigned char> levels;  // resolved level per code point, after L1
    std::vector<std::size_t> visual_order;  // code point indices in display order
};

// The levels and display order of code points (the work behind reorder_bidi_text).
BidiLayout bidi_layout(std::u32string_view text, bool all_left_to_right);

}  // namespace qx::core::document
