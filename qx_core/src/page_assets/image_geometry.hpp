#pragma once
// The page geometry of a drawn image: for each tile of its cached image, the part of the tile's
// quad inside the current clip, as triangles of ImageVertex whose texture coordinates span the
// tile. The tiles stay in the ImageCache; the atlas builders fetch them again by image key.

#include "capture/capture_command.hpp"
#include "gpu_assets/vertex.hpp"
#include "page_assets/image_cache.hpp"
#include "qx_tess/arena.hpp"
#include "qx_tess/clip_state.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace qx::core::page_assets {

struct ImageGeometry {
    std::vector<gpu_assets::ImageVertex> vertices;
    std::vector<std::uint32_t> indices;  // three per triangle, into vertices
    std::uint64_t layer = 0;
    std::uint32_t order = 0;
    std::uint64_t image_key = 0;
    std::uint64_t tile_index = 0;   // into the CachedImage's tiles
    std::array<float, 4> bounds{};  // min x, min y, max x, max y of the vertices
    float alpha = 1.0F;
    bool transparent = false;  // alpha < 1, or the cached image has some transparency
};

// Caches the command's image (building it once per load) and appends one record per tile whose
// quad keeps some area inside `clip`. `inverse` is the inverse of the command's matrix. Never
// fails: a failed image, an empty clip or a quad outside it adds nothing, and a quad whose
// tessellation breaks an invariant (reported through the panic hook) is skipped.
void add_image(std::vector<ImageGeometry>& out, const tess::ClipState& clip, const capture::command::Image& command,
               std::uint32_t order, std::uint64_t layer, const tess::Matrix& inverse, ImageCache& cache,
               tess::Arena& arena);

}  // namespace qx::core::page_assets
