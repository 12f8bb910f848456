#pragma once
// The transparent-mesh job of a page: the bins of the transparent pass's group tree become solid,
// line, image and glyph meshes (each at most MaxMeshBufferSize, a bin cut over several meshes
// where it alone is larger), image and glyph atlases, one draw-range list and the command list
// that draws them back to front with BeginGroup and EndGroup around every nested group. Everything
// goes out in one TransparentPage message.
//
// Sizing counts 16 bytes per colour vertex, 28 per image vertex and 4 per index, and only items
// that push both vertices and indices.

#include "page_assets/glyph_meshes.hpp"
#include "page_assets/image_meshes.hpp"
#include "page_assets/transparent_pass.hpp"

#include <vector>

namespace qx::core::page_assets {

// Sends the page's TransparentPage message and counts one post_done, also when the job stops on a
// broken invariant; when the load is aborted it sends and counts nothing.
void build_transparent_meshes(const PageJobContext& context, const FindImageTile& find_tile,
                              const FindGlyphImage& find_glyph, TransparentMergeResult tree,
                              std::vector<tessellation::RawTransparentItem> items);

}  // namespace qx::core::page_assets
