#pragma once
// GlyphMetrics: one text item's metrics, built by the text replay and the clip geometry for every
// item and handed to the glyph cache and the page text. Other glyph records are views of it.

#include <array>
#include <cstdint>
#include <optional>

struct fz_text_span;  // the PDF engine's text span

namespace qx::core::page_assets {

// No Unicode scalar value: the item maps to several characters or none.
inline constexpr std::uint32_t NO_CHARACTER = 0x110000;

struct GlyphMetrics {
    std::uint32_t writing_mode = 0;      // the span's writing-mode bit: 0 horizontal, 1 vertical
    std::optional<float> width;          // horizontal advance; equals `advance` for horizontal spans
    std::optional<float> advance;        // advance in the span's writing mode, em units
    std::uint32_t character = NO_CHARACTER;
    float ascender = 0.0f;               // of the span's font, as the engine reports it
    float descender = 0.0f;              // of the span's font, as the engine reports it
    const fz_text_span* span = nullptr;  // the span the item belongs to; its font is the glyph's font
    std::array<float, 6> glyph_text_matrix{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};  // span a..d, item x, y
};

}  // namespace qx::core::page_assets
