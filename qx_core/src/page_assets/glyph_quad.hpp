#pragma once
// Page text from the text replay, one item at a time: the item's character (spaces and Latin
// ligatures expanded) and, when its metrics are known, its quad in page space, with the separator
// its place against the previous glyph asks for.

#include "page_assets/glyph_metrics.hpp"
#include "page_assets/text_builder.hpp"

#include <array>
#include <cstdint>
#include <string>

namespace qx::core::page_assets {

// Records one text item: `matrix` is the glyph's 2x2 part (a, b, c, d) in page space and `origin`
// its position there. Sets the builder's reference size from the first glyph it adds.
void glyph_quad(TextBuilder& builder, const GlyphMetrics& metrics, std::array<float, 4> matrix,
                std::array<float, 2> origin, std::uint64_t layer);

// The quad of a glyph whose metrics are known (advance present).
GlyphQuad glyph_text_quad(const GlyphMetrics& metrics, std::array<float, 4> matrix, std::array<float, 2> origin);

// Inserts the separator the quad's place asks for, then appends the glyph and opens its segment.
void start_text_segment(TextBuilder& builder, const GlyphQuad& quad, float size, std::uint64_t layer);

// The UTF-8 text a character contributes: Unicode spaces become one space, the ligatures
// U+FB00-U+FB06 their letters, anything else its own encoding.
std::string expand_character(std::uint32_t character);

}  // namespace qx::core::page_assets
