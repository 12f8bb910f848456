#pragma once
// What the tessellation jobs of a page produce, merged page by page: opaque solid and line meshes,
// opaque image and glyph pieces, the transparent stream in order-key order, and the text of each
// batch. A page's entry lives in the load's PageOutputMap until its last job (or the page-finished
// job) completes it and hands it to post-processing.

#include "gpu_assets/vertex.hpp"
#include "page_assets/text_builder.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace qx::core::tessellation {

// A mesh of ColorVertex triangles (fills) or index pairs (lines), owned by the record.
struct OpaqueGeometry {
    std::vector<gpu_assets::ColorVertex> vertices;
    std::vector<std::uint32_t> indices;
    std::uint64_t layer = 0;
    std::uint32_t order = 0;
};

// An MSDF glyph's clipped quad; its image is found by (font key, glyph id).
struct GlyphItem {
    std::vector<gpu_assets::ImageVertex> vertices;
    std::vector<std::uint32_t> indices;
    std::uint64_t layer = 0;
    std::uint32_t order = 0;
    std::uint64_t font_key = 0;
    std::int32_t glyph_id = 0;
};

// One clipped tile quad of a cached image.
struct ImageItem {
    std::vector<gpu_assets::ImageVertex> vertices;
    std::vector<std::uint32_t> indices;
    std::uint64_t layer = 0;
    std::uint32_t order = 0;
    std::uint64_t image_key = 0;
    std::uint64_t tile_index = 0;
};

using Bounds = std::array<float, 4>;  // min x, min y, max x, max y
using Rgba = std::array<float, 4>;    // the true alpha included

namespace transparent {
struct Solid {
    Bounds bounds{};
    Rgba color{};
    OpaqueGeometry geometry;
};
struct Line {
    Bounds bounds{};
    Rgba color{};
    OpaqueGeometry geometry;
};
struct Image {
    std::uint8_t transparent = 0;
    float alpha = 1.0f;
    Bounds bounds{};
    ImageItem item;
};
struct Glyph {
    Bounds bounds{};
    Rgba color{};
    GlyphItem item;
};
struct BeginGroup {
    std::uint64_t group = 0;  // the group word
};
struct EndGroup {};
}  // namespace transparent

// The payload's index is the item's kind: 0 Solid, 1 Line, 2 Image, 3 Glyph, 4 BeginGroup, 5 EndGroup.
using TransparentPayload = std::variant<transparent::Solid, transparent::Line, transparent::Image,
                                        transparent::Glyph, transparent::BeginGroup, transparent::EndGroup>;

struct RawTransparentItem {
    std::uint8_t blend_mode = 0;
    TransparentPayload payload;
    std::uint64_t order_key = 0;  // command index << 32 | sub-index

    std::uint8_t kind() const { return static_cast<std::uint8_t>(payload.index()); }
};

inline constexpr std::uint64_t UNKNOWN_JOB_COUNT = std::numeric_limits<std::uint64_t>::max();

struct PageTessellationOutput {
    std::vector<OpaqueGeometry> solid;
    std::vector<OpaqueGeometry> line;
    std::vector<ImageItem> images;
    std::vector<GlyphItem> glyphs;
    std::vector<RawTransparentItem> transparent;
    std::vector<page_assets::TextSpan> text;  // at most one per job, keyed by batch index
    std::vector<std::string> failures;        // why images of the page could not be shown
    std::uint64_t page_index = 0;
    std::uint64_t expected = UNKNOWN_JOB_COUNT;  // jobs of the page, once the load job has said
    std::uint64_t done = 0;                       // jobs merged
};

// Where a completed page goes (post-processing in the program; tests collect the outputs).
using PostProcessPage = std::function<void(PageTessellationOutput)>;

// The page outputs of one load, keyed by page index, locked shard by shard.
class PageOutputMap {
public:
    // Runs change(entry) with the page's shard locked, creating the entry when missing. When the
    // entry is complete afterwards (done == expected) it is taken out of the map and returned.
    template <class Change>
    std::optional<PageTessellationOutput> update(std::uint64_t page, Change&& change) {
        Shard& shard = shards_[page % SHARD_COUNT];
        std::lock_guard lock(shard.mutex);
        auto [place, fresh] = shard.pages.try_emplace(page);
        if (fresh) place->second.page_index = page;
        change(place->second);
        if (place->second.done != place->second.expected) return std::nullopt;
        PageTessellationOutput complete = std::move(place->second);
        shard.pages.erase(place);
        return complete;
    }

    // Pages with an entry (not yet complete).
    std::size_t size() const;

private:
    static constexpr std::size_t SHARD_COUNT = 16;
    struct Shard {
        mutable std::mutex mutex;
        std::unordered_map<std::uint64_t, PageTessellationOutput> pages;
    };
    std::array<Shard, SHARD_COUNT> shards_;
};

}  // namespace qx::core::tessellation
