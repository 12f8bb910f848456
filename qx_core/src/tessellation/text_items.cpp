/*
 * Turns one item of a MuPDF text span into a TextItem: its metrics, and its glyph matrix and
 * origin in page space. The header's for_each_text_item calls font_extents once per span and hands
 * the result to text_item for each item of that span. The font calls here run on the calling
 * thread's MuPDF context.
 */
#include "tessellation/text_items.hpp"

#include "qx_mupdf/context.hpp"

#include <cmath>

namespace qx::core::tessellation {

std::uint32_t item_character(int ucs) {
    if (ucs < 0 || ucs > 0x10FFFF || (ucs >= 0xD800 && ucs <= 0xDFFF)) return page_assets::NO_CHARACTER;
    return static_cast<std::uint32_t>(ucs);
}

tess::Matrix glyph_matrix(const TextItem& item) {
    return {item.matrix[0], item.matrix[1], item.matrix[2], item.matrix[3], item.origin[0], item.origin[1]};
}

std::array<float, 2> font_extents(fz_font* font) {
    fz_context* ctx = mupdf::thread_context();
    if (fz_font_ft_face(ctx, font) != nullptr) return {fz_font_ascender(ctx, font), fz_font_descender(ctx, font)};
    // A font without a face (Type 3): the top and bottom of its box, the /FontBBox mapped by the
    // /FontMatrix; the library's defaults for a face without extents when the box is empty.
    const fz_rect box = fz_font_bbox(ctx, font);
    if (std::isfinite(box.y0) && std::isfinite(box.y1) && box.y1 > box.y0) return {box.y1, box.y0};
    return {0.8f, -0.2f};
}

TextItem text_item(const fz_text_span& span, const fz_text_item& item, float ascender, float descender,
                   const tess::Matrix& m, AdvanceMemo& advances) {
    TextItem out;
    out.span = &span;
    out.glyph_id = item.gid;
    page_assets::GlyphMetrics& metrics = out.metrics;
    metrics.writing_mode = span.wmode;
    metrics.character = item_character(item.ucs);
    metrics.ascender = ascender;
    metrics.descender = descender;
    metrics.span = &span;
    const fz_matrix& t = span.trm;
    metrics.glyph_text_matrix = {t.a, t.b, t.c, t.d, item.x, item.y};
    // A negative gid names no glyph to measure, so advance and width keep their defaults.
    if (item.gid >= 0) {
        metrics.advance = advances.advance(span.font, item.gid, static_cast<std::uint8_t>(span.wmode), "advance");
        // In vertical mode the advance runs down the page, so the width needs a second lookup in
        // horizontal mode (0).
        metrics.width = span.wmode == 1 ? advances.advance(span.font, item.gid, 0, "width") : metrics.advance;
    }
    // The span's 2x2 applies first, then the command's: scales of 12 and 2 give 24 on the
    // diagonal. Translation is left out because the origin is mapped separately below.
    out.matrix = {t.a * m.a + t.b * m.c, t.a * m.b + t.b * m.d, t.c * m.a + t.d * m.c, t.c * m.b + t.d * m.d};
    const tess::Point origin = m.map({item.x, item.y});
    out.origin = {origin.x, origin.y};
    return out;
}

}  // namespace qx::core::tessellation
