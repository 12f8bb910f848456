/*
 * Has the cache make a text item's glyph if needed, then returns a reference to its outline.
 */
#include "tessellation/glyph_outline.hpp"

#include "qx_mupdf/context.hpp"

#include <variant>

namespace qx::core::tessellation {

page_assets::OwnedPath cached_glyph_outline(page_assets::GlyphCache& cache, const TextItem& item) {
    if (item.glyph_id < 0) return {};
    fz_font* font = item.span->font;
    // Must come before the lookup, which finds only what is already cached; the entry can still be
    // absent afterwards.
    page_assets::cache_glyph(cache, font, item.glyph_id, item.metrics);
    const auto entry =
        page_assets::find_cached_glyph(cache, page_assets::font_identity(font), static_cast<std::uint32_t>(item.glyph_id));
    if (!entry) return {};
    fz_path* path = nullptr;
    if (const auto* outline = std::get_if<page_assets::glyph_entry::Path>(&*entry)) path = outline->path.get();
    if (const auto* msdf = std::get_if<page_assets::glyph_entry::Msdf>(&*entry)) path = msdf->path.get();
    if (path == nullptr) return {};
    // The returned OwnedPath drops a reference when it ends, so one is added here; the cache entry
    // keeps its own.
    return page_assets::OwnedPath(static_cast<fz_path*>(shared_keep(mupdf::thread_context(), path)));
}

}  // namespace qx::core::tessellation
