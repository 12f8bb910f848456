#pragma once
// GlyphCache: one per load, shared by all of its jobs. Every distinct (font, glyph id) the load's
// text uses becomes one GlyphEntry, made once by the worker thread that needs it first and kept
// until the load goes. Fonts named by keys are kept alive by the cache, so a font's address
// stays its identity.
//
//   cache_glyph(cache, font, glyph_id, metrics);     // makes the entry when it is missing
//   if (auto entry = find_cached_glyph(cache, font_identity(font), glyph_id)) {
//       copy or keep what is needed from *entry;     // the shard is read-locked until `entry` goes
//   }

#include "page_assets/glyph_engine_calls.hpp"
#include "page_assets/glyph_entry.hpp"
#include "page_assets/glyph_metrics.hpp"
#include "page_assets/sharded_map.hpp"
#include "qx_mupdf/owned.hpp"

#include <cstdint>
#include <utility>

namespace qx::core::page_assets {

inline constexpr char GLYPH_CACHE_TARGET[] = "qx_core::plugins::document::glyph_cache";

// The engine's default colour parameters (relative colorimetric, black-point compensation on,
// overprint off) packed as image commands pack them.
inline constexpr std::uint8_t DEFAULT_COLOR_PARAMS = 5;

// Fallback images are rendered at this many pixels per em.
inline constexpr float FALLBACK_RENDER_SCALE = 64.0f;

struct GlyphKey {
    std::uint64_t font = 0;   // the font's identity
    std::uint32_t glyph = 0;
    bool operator==(const GlyphKey&) const = default;
};

struct GlyphKeyHash {
    std::size_t operator()(const GlyphKey& key) const;
};
struct FontIdentityHash {
    std::size_t operator()(std::uint64_t identity) const;
};

// One reference to an engine font, released with the engine's atomic font release.
using KeptFont = mupdf::Owned<fz_font>;

using GlyphMap = ShardedMap<GlyphKey, GlyphEntry, GlyphKeyHash>;
using FontMap = ShardedMap<std::uint64_t, KeptFont, FontIdentityHash>;

class GlyphCache {
public:
    // glyph_size: G, the MSDF size base, clamped to what the MSDF build supports.
    explicit GlyphCache(std::uint32_t glyph_size, const GlyphEngineCalls& calls = GUARDED_GLYPH_CALLS);
    // Releases the kept fonts (store reaping deferred meanwhile), then every entry.
    ~GlyphCache();
    GlyphCache(const GlyphCache&) = delete;
    GlyphCache& operator=(const GlyphCache&) = delete;

    GlyphMap glyphs;
    FontMap fonts;
    std::uint32_t desired_glyph_size;
    const GlyphEngineCalls* calls;
};

// A font's identity: the address of the engine font object.
std::uint64_t font_identity(const fz_font* font);

// Afterwards `glyphs` holds an entry for (font, glyph_id), found or newly made (glyph_id ≥ 0).
// Every failure ends in a weaker entry and a warning; nothing is reported to the caller. Holds
// no lock while it outlines, builds the field, renders or draws the box.
void cache_glyph(GlyphCache& cache, fz_font* font, std::int32_t glyph_id, const GlyphMetrics& metrics);

// The entry under its shard's read lock, or empty (no lock held).
ReadGuard<GlyphEntry> find_cached_glyph(const GlyphCache& cache, std::uint64_t font, std::uint32_t glyph_id);

// The key's place with its shard write-locked: occupied or vacant.
GlyphMap::Slot glyph_key_lookup(GlyphMap& glyphs, std::uint64_t font, std::uint32_t glyph_id);

// Stores `entry` in a vacant slot; an occupied slot keeps its entry and `entry` is released.
const GlyphEntry& insert_glyph_entry(GlyphMap::Slot& slot, GlyphEntry entry);

}  // namespace qx::core::page_assets
