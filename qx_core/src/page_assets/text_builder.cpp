/*
 * Grows a text and its parallel tables, and decides what separates two neighbouring glyphs. A
 * caller gets the measuring size from join_size, classifies the new glyph against those already
 * present, adds the separator, and only then pushes the glyph, since both the classification and
 * last_size look back at the last usable one. Bytes and byte_segments grow together, so every byte
 * keeps its segment.
 */
#include "page_assets/text_builder.hpp"

#include <algorithm>
#include <cmath>

namespace qx::core::page_assets {
namespace {

// Squared lengths and cross products below this make a glyph unusable for joins.
constexpr float DEGENERATE = 4.76837158e-7f;  // 2^-21

// An axis shorter than about 0.00069 fails, as do nearly parallel axes. NaN fails too, because its
// comparisons are false.
bool usable(const TextGlyph& glyph) {
    const auto [ux, uy] = glyph.u_axis;
    const auto [vx, vy] = glyph.v_axis;
    return ux * ux + uy * uy >= DEGENERATE && vx * vx + vy * vy >= DEGENERATE &&
           std::fabs(ux * vy - uy * vx) >= DEGENERATE;
}

std::uint32_t u32_count(std::size_t n) { return static_cast<std::uint32_t>(n); }

}  // namespace

TextBuilder new_text_builder(std::size_t bytes, std::size_t glyphs, std::size_t segments) {
    TextBuilder builder;
    builder.text.reserve(bytes);
    builder.byte_segments.reserve(bytes);
    builder.glyphs.reserve(glyphs);
    builder.segments.reserve(segments);
    return builder;
}

void push_text_segment(TextBuilder& builder, std::string_view bytes, std::uint64_t layer) {
    const std::uint32_t segment = u32_count(builder.segments.size());
    const std::uint32_t start = u32_count(builder.text.size());
    builder.text.append(bytes);
    builder.byte_segments.insert(builder.byte_segments.end(), bytes.size(), segment);
    const std::uint32_t glyph = u32_count(builder.glyphs.size());
    // The glyph range starts out empty, with both ends at the current glyph count.
    builder.segments.push_back({start, u32_count(builder.text.size()), glyph, glyph, layer});
}

void join_text_segments(TextBuilder& builder, const TextJoin& join, std::uint64_t layer) {
    const bool ends_with_space = !builder.text.empty() && builder.text.back() == ' ';
    if (join.kind == SeparatorKind::Space && !ends_with_space) {
        const std::uint32_t segment = u32_count(builder.segments.size());
        const std::uint32_t start = u32_count(builder.text.size());
        const std::uint32_t glyph = u32_count(builder.glyphs.size());
        builder.text.push_back(' ');
        builder.byte_segments.push_back(segment);
        // Bypasses push_glyph, so last_size stays that of the glyph before the gap.
        builder.glyphs.push_back({join.space.origin, join.space.u_axis, join.space.v_axis, segment, 1});
        builder.segments.push_back({start, start + 1, glyph, glyph + 1, layer});
    } else if (join.kind == SeparatorKind::LineBreak && !ends_with_space) {
        push_text_segment(builder, " ", layer);
    }
}

// With last_size 10 and a new glyph of size 6, distances are measured in 10: a gap of 1.2 is under
// 0.15 * 10 = 1.5 and stays adjacent, while size 6 would put the limit at 0.9 and make it a space.
float join_size(const TextBuilder& builder, float size) { return std::max(size, builder.last_size); }

void push_glyph(TextBuilder& builder, const TextGlyph& glyph, float size) {
    builder.glyphs.push_back(glyph);
    if (usable(glyph)) builder.last_size = size;
}

// Splits the step from the previous glyph's end to the new origin into parts along and across the
// previous u axis. At size 10 and no offset across, a gap of 1 is Adjacent, 3 is a Space, 9 a
// LineBreak, and an overlap of -3 is Adjacent.
TextJoin classify_text_join(std::span<const TextGlyph> glyphs, const GlyphQuad& next, float size) {
    auto previous = glyphs.rbegin();
    while (previous != glyphs.rend() && !usable(*previous)) ++previous;
    if (previous == glyphs.rend()) return {};
    const TextGlyph& p = *previous;
    const float length = std::sqrt(p.u_axis[0] * p.u_axis[0] + p.u_axis[1] * p.u_axis[1]);
    const float ux = p.u_axis[0] / length;
    const float uy = p.u_axis[1] / length;
    const float ex = p.origin[0] + p.u_axis[0];
    const float ey = p.origin[1] + p.u_axis[1];
    const float dx = next.origin[0] - ex;
    const float dy = next.origin[1] - ey;
    const float perpendicular = std::fabs(ux * dy - uy * dx);
    const float along = ux * dx + uy * dy;
    const float end_x = dx + next.u_axis[0];
    const float end_y = dy + next.u_axis[1];
    const float near = 0.01f * size;
    const std::uint8_t same_line = perpendicular < near && std::fabs(ux * end_y - uy * end_x) < near ? 1 : 0;
    // Negated so that NaN, or a size of 0, ends as a line break.
    if (!(perpendicular < 0.8f * size)) return {SeparatorKind::LineBreak, 0, {}};
    if (std::fabs(along) < 0.15f * size) return {SeparatorKind::Adjacent, same_line, {}};
    if (std::fabs(along) > 0.8f * size) return {SeparatorKind::LineBreak, 0, {}};
    if (along < 0.0f) return {SeparatorKind::Adjacent, 0, {}};
    return {SeparatorKind::Space, same_line, {{ex, ey}, {along * ux, along * uy}, p.v_axis}};
}

}  // namespace qx::core::page_assets
