#pragma once
// GlyphEntry: what the glyph cache keeps for one (font, glyph id): nothing, a fallback image
// rendered by the engine, an outline path, or an MSDF image with its outline. The variant's index
// is the kind number callers branch on. An entry owns one reference to every engine object it
// names and one share of its pixels; destroying it (drop_glyph_entry) releases them.

#include "page_assets/image_buffer.hpp"
#include "qx_mupdf/owned.hpp"

#include <array>
#include <cstdint>
#include <utility>
#include <variant>

namespace qx::core::page_assets {

// One reference to an engine path (released with the atomic path drop) and to an engine image.
using OwnedPath = mupdf::Owned<fz_path>;
using OwnedImage = mupdf::Owned<fz_image>;

enum class GlyphEntryKind : std::uint8_t { None = 0, FallbackImage = 1, Path = 2, Msdf = 3 };

namespace glyph_entry {
// The glyph cannot be drawn.
struct None {};
// An engine rendering of the glyph. `transform` (a, b, c, d, e, f) maps the image's unit square
// into glyph space: x = a·u + c·v + e, y = b·u + d·v + f.
struct FallbackImage {
    std::array<float, 6> transform{};
    OwnedImage image;
    bool is_mask = false;       // a coverage mask, painted in the text's fill colour
    std::uint8_t color_params = 0;
};
// The glyph's own outline, or the missing-glyph box.
struct Path {
    OwnedPath path;
};
// A distance field of the outline: width × height RGBA8 pixels, one level, row 0 at the
// smallest glyph-space y, covering `quad` (min x, min y, max x, max y).
struct Msdf {
    OwnedPath path;
    ImageBuffer image;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::array<float, 4> quad{};
};
}  // namespace glyph_entry

// Alternatives in kind-number order.
using GlyphEntry =
    std::variant<glyph_entry::None, glyph_entry::FallbackImage, glyph_entry::Path, glyph_entry::Msdf>;

inline GlyphEntryKind glyph_entry_kind(const GlyphEntry& entry) {
    return static_cast<GlyphEntryKind>(entry.index());
}

// Releases what the entry owns, by kind, and leaves it None.
void drop_glyph_entry(GlyphEntry& entry);

}  // namespace qx::core::page_assets
