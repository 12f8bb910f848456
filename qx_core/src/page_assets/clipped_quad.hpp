#pragma once
// A textured quad clipped against the clip in force: the quad and the clip's solid polygons are
// swept together by the solid tessellator and the triangles become ImageVertex geometry whose
// texture coordinates come from the inverse of the quad's matrix. Images and glyphs both draw so.

#include "gpu_assets/vertex.hpp"
#include "qx_tess/arena.hpp"
#include "qx_tess/clip_state.hpp"
#include "qx_tess/path_sampler.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace qx::core::page_assets {

struct TexturedQuad {
    std::array<tess::Point, 4> corners{};  // page space, in contour order
    tess::Matrix inverse;                  // page space to texture space
    // Texture space to 0..1: u = (t.x - origin.x) / size.x, v = (t.y - origin.y) / size.y.
    std::array<float, 2> texture_origin{};
    std::array<float, 2> texture_size{1.0f, 1.0f};
    std::uint32_t color = 0;  // packed RGBA8 of every vertex
    std::uint32_t order = 0;  // depth order, kept in the low 24 bits of the vertex word
};

struct ClippedQuad {
    std::vector<gpu_assets::ImageVertex> vertices;
    std::vector<std::uint32_t> indices;  // three per triangle
    std::array<float, 4> bounds{};       // min x, min y, max x, max y
};

// The part of the quad inside `clip`, or nothing when it has no area there, a corner is not
// finite, or the sweep failed an invariant (reported through the panic hook).
std::optional<ClippedQuad> clip_textured_quad(const tess::ClipState& clip, const TexturedQuad& quad,
                                              tess::Arena& arena);

}  // namespace qx::core::page_assets
