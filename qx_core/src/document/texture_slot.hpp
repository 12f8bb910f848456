#pragma once
// TextureSlot: one atlas of a textured page mesh as the Document keeps it: its texture, for image
// atlases its mask buffer, its material once the page was first stored, and the draw ranges and
// first index that use it.

#include "gpu_assets/image.hpp"
#include "gpu_assets/materials.hpp"
#include "gpu_assets/storage_buffer.hpp"
#include "page_assets/asset_storage.hpp"
#include "page_assets/atlas_image.hpp"

#include <cstdint>
#include <optional>
#include <variant>

namespace qx::core::document {

using TextureMaterial =
    std::variant<engine::Handle<gpu_assets::VitrelImageMaterial>, engine::Handle<gpu_assets::VitrelMsdfMaterial>,
                 engine::Handle<gpu_assets::VitrelBlendImageMaterial>,
                 engine::Handle<gpu_assets::VitrelBlendMsdfMaterial>>;

struct TextureSlot {
    std::optional<page_assets::StoredAsset<gpu_assets::VitrelStorageBuffer>> mask;  // image atlases only
    std::optional<TextureMaterial> material;  // none until the page is first stored
    page_assets::StoredAsset<gpu_assets::VitrelImage> texture;
    std::uint32_t first_range = 0;
    std::uint32_t end_range = 0;
    std::uint32_t first_index = 0;
};

// The slot of a received atlas: no material, texture and mask held as values (sharing the arrays).
inline TextureSlot texture_slot(page_assets::AtlasImage atlas) {
    TextureSlot slot;
    if (atlas.mask_words) {
        slot.mask.emplace(gpu_assets::VitrelStorageBuffer{std::move(*atlas.mask_words)});
    }
    slot.texture = page_assets::StoredAsset<gpu_assets::VitrelImage>(
        gpu_assets::VitrelImage{std::move(atlas.pixels), atlas.texture, atlas.sampler});
    slot.first_range = atlas.range_start;
    slot.end_range = atlas.range_end;
    slot.first_index = atlas.first_index;
    return slot;
}

}  // namespace qx::core::document
