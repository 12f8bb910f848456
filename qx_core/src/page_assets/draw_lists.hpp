#pragma once
// The Document's draw lists: the page lists (OpaqueRends<Opaque>, TransparentRends) from the art of
// the page in the asset stores, and the highlight list (OpaqueRends<Highlight>: search matches, the
// selection, annotation outlines). Each fill empties its lists and rebuilds them whole; only the
// visible index runs of each stored mesh are drawn. Main thread only.

#include "document/document.hpp"
#include "gpu_assets/rends.hpp"

#include <array>
#include <cstdint>

namespace qx::core::page_assets {

// The group of a transparent BeginGroup command, decoded from the group word its bytes hold.
gpu_assets::transparent_rend::BeginGroup begin_group_of(const std::array<std::uint8_t, 8>& group);

// Rebuilds both page lists from `assets_page`'s art: solid then line parts, image then glyph
// parts (one rend per texture slot), then the transparent commands in order. Empty lists without
// an assets page or for a page beyond the art list.
void fill_page_draw_lists(const document::Document& document, gpu_assets::OpaqueRends<gpu_assets::Opaque>& opaque,
                          gpu_assets::TransparentRends& transparent);

// Rebuilds the highlight list: the match rend and the active-match rend of `highlight_page`, the
// selection on that page, then the selected and the hovered outline on the current page.
void fill_highlight_draw_list(const document::Document& document,
                              gpu_assets::OpaqueRends<gpu_assets::Highlight>& highlights);

}  // namespace qx::core::page_assets
