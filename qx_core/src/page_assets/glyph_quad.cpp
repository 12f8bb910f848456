/*
 * Appends text items one at a time to a TextBuilder, as text bytes, glyph quads and the segments
 * that tie them together. glyph_quad chooses the case by whether the item has an advance and a
 * character: both start a new segment, while one alone extends the last segment if there is one.
 * Throughout, byte_segments grows by one entry for each byte of text added here, and a segment's
 * end indices follow what is appended.
 */
#include "page_assets/glyph_quad.hpp"

#include "qx_base/utf8.hpp"

#include <cmath>

namespace qx::core::page_assets {
namespace {

// Line breaks such as 0x0A and the zero-width space 0x200B are not in the set, so expand_character
// encodes them as they are.
bool is_unicode_space(std::uint32_t c) {
    return c == 0x09 || c == 0x20 || c == 0xA0 || c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

// Appends t to the text as bytes of the last segment.
void extend_last_segment(TextBuilder& builder, const std::string& t) {
    // Needs at least one segment, or the index would wrap. Adding "ffi" appends three bytes and
    // three entries with this index.
    const auto segment = static_cast<std::uint32_t>(builder.segments.size() - 1);
    builder.text.append(t);
    builder.byte_segments.insert(builder.byte_segments.end(), t.size(), segment);
    builder.segments.back().text_end = static_cast<std::uint32_t>(builder.text.size());
}

}  // namespace

// Ligatures become plain letters, so 0xFB03 yields the three bytes "ffi". NO_CHARACTER is no
// encodable value and must be ruled out by the caller.
std::string expand_character(std::uint32_t character) {
    if (is_unicode_space(character)) return " ";
    switch (character) {
    case 0xFB00: return "ff";
    case 0xFB01: return "fi";
    case 0xFB02: return "fl";
    case 0xFB03: return "ffi";
    case 0xFB04: return "ffl";
    case 0xFB05:
    case 0xFB06: return "st";
    default: return base::encode_utf8(std::u32string(1, static_cast<char32_t>(character)));
    }
}

GlyphQuad glyph_text_quad(const GlyphMetrics& metrics, std::array<float, 4> matrix, std::array<float, 2> origin) {
    const float a = matrix[0], b = matrix[1], c = matrix[2], d = matrix[3];
    const auto map = [&](float x, float y) {
        return std::array<float, 2>{origin[0] + a * x + c * y, origin[1] + b * x + d * y};
    };
    const float descender = metrics.descender;
    if (metrics.writing_mode == 1) {
        // Centres a cell one em wide on the glyph: width 0.6 gives x0 = -0.2, so the cell runs to
        // 0.8 around the middle, 0.3. With descender -0.2 it starts at y = 0.9, and the first axis
        // runs down one em.
        const float x0 = metrics.width ? (*metrics.width - 1.0f) / 2.0f : 0.0f;
        return {map(x0, 1.0f + descender / 2.0f), {-c, -d}, {a, b}};
    }
    // With matrix {12, 0, 0, 12}, origin (100, 200), advance 0.5, ascender 0.8 and descender -0.2,
    // the quad starts at (100, 197.6) with axes (6, 0) and (0, 12).
    const float advance = metrics.advance.value_or(0.0f);
    const float height = metrics.ascender - descender;
    return {map(0.0f, descender), {advance * a, advance * b}, {height * c, height * d}};
}

void start_text_segment(TextBuilder& builder, const GlyphQuad& quad, float size, std::uint64_t layer) {
    // The join is judged before the new glyph is pushed, so the quad is compared with earlier
    // glyphs and not with itself.
    const TextJoin join = classify_text_join(builder.glyphs, quad, join_size(builder, size));
    join_text_segments(builder, join, layer);
    // Both indices are read after the join has worked on the builder. The glyph names its segment
    // before that segment is pushed, so nothing may add a segment in between.
    const auto segment = static_cast<std::uint32_t>(builder.segments.size());
    const auto glyph = static_cast<std::uint32_t>(builder.glyphs.size());
    push_glyph(builder, {quad.origin, quad.u_axis, quad.v_axis, segment, join.same_line}, size);
    const auto text_end = static_cast<std::uint32_t>(builder.text.size());
    builder.segments.push_back({text_end, text_end, glyph, glyph + 1, layer});
}

void glyph_quad(TextBuilder& builder, const GlyphMetrics& metrics, std::array<float, 4> matrix,
                std::array<float, 2> origin, std::uint64_t layer) {
    const bool has_character = metrics.character != NO_CHARACTER;
    if (!metrics.advance) {
        if (!has_character) return;
        const std::string t = expand_character(metrics.character);
        // Without an advance there is no quad to place, so the character adds text alone.
        if (builder.segments.empty()) {
            push_text_segment(builder, t, layer);
        } else {
            extend_last_segment(builder, t);
        }
        return;
    }
    const GlyphQuad quad = glyph_text_quad(metrics, matrix, origin);
    // The square root of the determinant is the mean scale, unchanged by rotation or mirroring:
    // {10, 0, 0, 14.4} gives 12.
    const float size = std::sqrt(std::fabs(matrix[0] * matrix[3] - matrix[1] * matrix[2]));
    if (builder.glyphs.empty()) builder.reference_size = size;
    if (!has_character) {
        if (builder.segments.empty()) {
            start_text_segment(builder, quad, size, layer);
            return;
        }
        // A further glyph of the last segment: the join only tells whether it shares the line, and
        // no text is added.
        const std::uint8_t joins = classify_text_join(builder.glyphs, quad, join_size(builder, size)).same_line;
        const auto segment = static_cast<std::uint32_t>(builder.segments.size() - 1);
        push_glyph(builder, {quad.origin, quad.u_axis, quad.v_axis, segment, joins}, size);
        builder.segments.back().glyph_end = static_cast<std::uint32_t>(builder.glyphs.size());
        return;
    }
    start_text_segment(builder, quad, size, layer);
    // The new segment starts with empty text, and this fills it, so it has to come second.
    extend_last_segment(builder, expand_character(metrics.character));
}

}  // namespace qx::core::page_assets
