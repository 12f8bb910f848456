#pragma once
// The per-item work that text drawing and text clips share: each item's GlyphMetrics (advance and
// width through the job's AdvanceMemo, failures logged and left absent) and its glyph matrix in
// page space.

#include "page_assets/glyph_metrics.hpp"
#include "qx_tess/path_sampler.hpp"
#include "tessellation/advance_memo.hpp"

#include <mupdf/fitz.h>

#include <array>
#include <cstdint>

namespace qx::core::tessellation {

inline constexpr char TESSELLATION_TARGET[] = "qx_core::tessellation";

// One item of a text object as the replay sees it.
struct TextItem {
    const fz_text_span* span = nullptr;
    std::int32_t glyph_id = -1;
    page_assets::GlyphMetrics metrics;
    std::array<float, 4> matrix{};  // the span's 2x2 times the command's 2x2
    std::array<float, 2> origin{};  // the item's position mapped by the command matrix
};

// The item's Unicode value when it is a scalar value, else NO_CHARACTER.
std::uint32_t item_character(int ucs);

// The glyph matrix with the origin as translation.
tess::Matrix glyph_matrix(const TextItem& item);

// Calls visit(item) for every item of every span, from head to tail; advances come from `advances`.
template <class Visit>
void for_each_text_item(const fz_text* text, const tess::Matrix& matrix, AdvanceMemo& advances, Visit&& visit);

// The metrics and placement of one item (library calls on the calling thread's context).
TextItem text_item(const fz_text_span& span, const fz_text_item& item, float ascender, float descender,
                   const tess::Matrix& matrix, AdvanceMemo& advances);

// The font's ascender and descender: its face's, or for a font without one (Type 3) the top and
// bottom of its box.
std::array<float, 2> font_extents(fz_font* font);

template <class Visit>
void for_each_text_item(const fz_text* text, const tess::Matrix& matrix, AdvanceMemo& advances, Visit&& visit) {
    if (text == nullptr) return;
    for (const fz_text_span* span = text->head; span != nullptr; span = span->next) {
        const auto [ascender, descender] = font_extents(span->font);
        for (int i = 0; i < span->len; ++i) visit(text_item(*span, span->items[i], ascender, descender, matrix, advances));
    }
}

}  // namespace qx::core::tessellation
