#pragma once
// TextBuilder: a growable piece of page text (UTF-8 bytes, the segment of every byte, glyph quads
// and segments), filled glyph by glyph while a batch is replayed and joined into page and
// document texts afterwards; the separator rules both steps share.

#include "document/text.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qx::core::page_assets {

using document::TextGlyph;
using document::TextSegment;

struct TextBuilder {
    std::string text;
    std::vector<std::uint32_t> byte_segments;  // one per byte of text
    std::vector<TextGlyph> glyphs;
    std::vector<TextSegment> segments;
    float reference_size = 0.0f;  // size of the first glyph added to an empty builder
    float last_size = 0.0f;       // size of the last usable glyph, the one the next join measures from
};

// A builder's text keyed for joining: a job's batch index, or a page index.
struct TextSpan {
    std::uint64_t key = 0;
    TextBuilder builder;
};

// What goes between the previous glyph and a new one.
enum class SeparatorKind : std::uint8_t { Adjacent = 0, Space = 1, LineBreak = 2, Start = 3 };

// A glyph's parallelogram: origin, origin + u, origin + u + v, origin + v.
struct GlyphQuad {
    std::array<float, 2> origin{};
    std::array<float, 2> u_axis{};
    std::array<float, 2> v_axis{};
};

struct TextJoin {
    SeparatorKind kind = SeparatorKind::Start;
    std::uint8_t same_line = 0;  // the new glyph sits on the previous glyph's baseline
    GlyphQuad space;             // the gap's quad, for Space only
};

// An empty builder with room for `bytes` text bytes, `glyphs` glyphs and `segments` segments.
TextBuilder new_text_builder(std::size_t bytes, std::size_t glyphs, std::size_t segments);

// Appends `bytes` as a segment of their own, without glyphs.
void push_text_segment(TextBuilder& builder, std::string_view bytes, std::uint64_t layer);

// Appends the separator the join asks for: a space with the gap's quad, or a space without a
// glyph for a line break; nothing when the text already ends with a space.
void join_text_segments(TextBuilder& builder, const TextJoin& join, std::uint64_t layer);

// Classifies a glyph starting at `next` (quad) against the last usable glyph of `glyphs`, with
// `size` the font size the distances are measured in.
TextJoin classify_text_join(std::span<const TextGlyph> glyphs, const GlyphQuad& next, float size);

// The size a new glyph of `size` is joined with: the larger of it and the size of the glyph it is
// measured from. A raised or lowered script glyph is smaller than its base, and measured in its
// own size its ordinary kern, and the raise of its baseline, would read as a word gap or a new line.
float join_size(const TextBuilder& builder, float size);

// Appends a glyph of `size`; a usable one becomes the glyph later joins measure from.
void push_glyph(TextBuilder& builder, const TextGlyph& glyph, float size);

}  // namespace qx::core::page_assets
