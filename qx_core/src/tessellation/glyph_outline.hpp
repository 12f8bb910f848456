#pragma once
// A text item's outline from the glyph cache, made on first use: the outline path of a Path or
// Msdf entry, held by a reference of its own.

#include "page_assets/glyph_cache.hpp"
#include "tessellation/text_items.hpp"

namespace qx::core::tessellation {

// Caches the item's glyph; the outline when the entry has one, else an empty path (also for a
// negative glyph id).
page_assets::OwnedPath cached_glyph_outline(page_assets::GlyphCache& cache, const TextItem& item);

}  // namespace qx::core::tessellation
