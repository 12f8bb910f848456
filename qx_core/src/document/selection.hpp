#pragma once
// The text selection: a glyph range of one page, its text (the visible segments it spans, in stored
// order) and its highlight mesh (runs of joined glyphs merged into one quad each); made from a glyph
// range, from two points of the current page, and read back in display order.

#include "document/document.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qx::core::document {

// What decides whether a segment shows: the layer entries and the per-annotation flags.
struct LayerVisibility {
    std::span<const LayerEntry> layers;
    const std::vector<bool>& annotations;
};

inline LayerVisibility layer_visibility(const Document& document) {
    return {document.layers, document.annotation_visibility};
}

// Whether the layer or annotation `layer` refers to is visible; a reference outside its list is a
// broken invariant.
bool layer_visible(LayerRef layer, const LayerVisibility& visibility);

// Whether the segment owning glyph `glyph` of `text` is visible.
bool segment_layer_visible(std::uint32_t glyph, const TextData& text, const LayerVisibility& visibility);

// A page's text: the TextData holding it and the index of the page's range (and glyph tree) in it.
struct PageTextRef {
    const TextData* data;
    std::size_t range;
    [[nodiscard]] const PageTextRange& page_range() const { return data->page_ranges[range]; }
};

// The page's text, or none when it has not arrived: an empty PerPage slot or a page outside the
// list, and with Whole text a page outside its page ranges.
std::optional<PageTextRef> page_text(const DocumentText& text, std::uint64_t page);

// Appends one quad: its four corners and the indices of its two triangles.
void push_highlight_quad(const std::array<std::array<float, 2>, 3>& quad, std::vector<gpu_assets::HighlightVertex>& vertices,
                         std::vector<std::uint32_t>& indices);

// Makes [first_glyph, end_glyph) of `page` the selection; an empty range clears it, a page whose
// text has not arrived leaves it as it is. Sets no flags.
void selection_text(DocumentHighlights& highlights, std::uint64_t page, std::uint64_t first_glyph,
                    std::uint64_t end_glyph, const LayerVisibility& visibility);

// The visible glyph of the page's tree nearest (x, y) by exact distance, the lower index at equal
// distance; none when no glyph of the page is visible.
std::optional<std::uint32_t> nearest_visible_glyph(const TextData& text, std::size_t range, float x, float y,
                                                   const LayerVisibility& visibility);

// Selects on the current page the glyphs from the visible glyph nearest `start` to the one nearest
// `current` (either order), and asks for the highlight to be rebuilt and drawn.
void glyph_under_cursor(Document& document, std::array<float, 2> start, std::array<float, 2> current);

// The selection's text in display order; none without a selection.
std::optional<std::string> selected_text(const Document& document);

// Keeps the selection on its glyphs when `next` replaces `previous` as the Document's text: the
// range moves by the page's glyph start; a page whose glyph count differs, or that `next` lacks,
// loses the selection (returns true when it was cleared).
bool carry_selection(DocumentHighlights& highlights, const DocumentText& previous, const DocumentText& next);

}  // namespace qx::core::document
