#pragma once
// Hand-made page texts for the selection, search and command tests: glyphs placed one by one with
// their segments, made into the Document's TextData by the page post-processing.

#include "document/document.hpp"
#include "page_assets/page_text.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

namespace qx::core::document::testing {

using Point = std::array<float, 2>;

struct Quad {
    Point origin;
    Point u{5.0F, 0.0F};
    Point v{0.0F, 10.0F};
};

struct HandText {
    page_assets::TextBuilder builder;

    // A segment of `text` with one glyph.
    HandText& glyph(std::string_view text, Quad quad, bool joins, LayerRef layer = 0) {
        const auto segment = static_cast<std::uint32_t>(builder.segments.size());
        const auto start = static_cast<std::uint32_t>(builder.text.size());
        const auto index = static_cast<std::uint32_t>(builder.glyphs.size());
        builder.text.append(text);
        builder.byte_segments.insert(builder.byte_segments.end(), text.size(), segment);
        builder.glyphs.push_back({quad.origin, quad.u, quad.v, segment, static_cast<std::uint8_t>(joins)});
        builder.segments.push_back(
            {start, static_cast<std::uint32_t>(builder.text.size()), index, index + 1, layer});
        return *this;
    }
    // A glyph without a character: one more glyph of the last segment.
    HandText& extra_glyph(Quad quad, bool joins) {
        const auto segment = static_cast<std::uint32_t>(builder.segments.size() - 1);
        builder.glyphs.push_back({quad.origin, quad.u, quad.v, segment, static_cast<std::uint8_t>(joins)});
        builder.segments.back().glyph_end = static_cast<std::uint32_t>(builder.glyphs.size());
        return *this;
    }
    HandText& text_only(std::string_view text, LayerRef layer = 0) {
        page_assets::push_text_segment(builder, text, layer);
        return *this;
    }
    [[nodiscard]] std::unique_ptr<TextData> page(std::uint64_t index) const {
        return std::make_unique<TextData>(page_assets::build_page_search_table(builder, index));
    }
};

// A Document of `pages` pages whose text is PerPage with the given slots (null: not arrived).
inline void install_per_page(Document& document, std::vector<SharedTextData> pages) {
    const auto installed = static_cast<std::uint64_t>(std::ranges::count_if(pages, [](const auto& p) { return p != nullptr; }));
    document.highlights.text = PerPageText{std::move(pages), installed};
}

}  // namespace qx::core::document::testing
