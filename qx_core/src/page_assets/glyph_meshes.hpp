#pragma once
// The glyph-mesh job of a page: its MSDF glyph quads cut into mesh runs; for each mesh every
// distinct glyph image is copied once into one-level glyph atlases (a one-texel zero gutter right
// of and below each glyph), the quads' texture coordinates are rewritten into atlas space and the
// mesh goes out with its draw ranges and atlases (loader message GlyphMesh).

#include "page_assets/atlas_image.hpp"
#include "page_assets/atlas_walk.hpp"
#include "page_assets/glyph_cache.hpp"
#include "page_assets/page_job.hpp"
#include "tessellation/page_output.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qx::core::page_assets {

// The MSDF image of (font key, glyph id), one level, or none when the glyph has no MSDF entry.
using FindGlyphImage = std::function<std::optional<ImageBuffer>(std::uint64_t font, std::int32_t glyph)>;

// Reads MSDF images from the load's glyph cache, one read guard at a time.
FindGlyphImage glyph_cache_images(std::shared_ptr<const GlyphCache> cache);

// The job body: nothing when the load is cancelled at the start; otherwise the meshes (runs in
// list order) and one count in the page's post_done.
void build_glyph_meshes(const PageJobContext& context, const FindGlyphImage& find,
                        std::vector<tessellation::GlyphItem> items);

// Packs the glyph images of `run` into one-level atlases appended to `mesh` (a new one whenever the
// texture limits are reached), rewrites the items' texture coordinates and pushes them, sorted by
// (layer, order) ascending within each atlas, with their draw ranges into `mesh.builder`.
void pack_glyph_items(const capture::JobSettings& settings, const FindGlyphImage& find,
                      std::span<tessellation::GlyphItem> run, TexturedMeshParts& mesh);

// The mesh of one run, sent as a GlyphMesh message.
void build_glyph_mesh(const PageJobContext& context, const FindGlyphImage& find,
                      std::span<tessellation::GlyphItem> run, std::uint64_t vertices, std::uint64_t indices);

}  // namespace qx::core::page_assets
