/*
 * Empties an entry by putting None in place before the old contents are destroyed.
 */
#include "page_assets/glyph_entry.hpp"

namespace qx::core::page_assets {

void drop_glyph_entry(GlyphEntry& entry) {
    GlyphEntry dropped = std::exchange(entry, glyph_entry::None{});
}

}  // namespace qx::core::page_assets
