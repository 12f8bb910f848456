#pragma once
// PageArt: the render data of one page as the loader delivers it: opaque colour and textured
// meshes with their draw ranges, and the transparent part with its command list.

#include "document/layers.hpp"
#include "document/texture_slot.hpp"
#include "gpu_assets/mesh.hpp"
#include "page_assets/asset_storage.hpp"
#include "page_assets/atlas_image.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace qx::core::document {

using ColorMesh = gpu_assets::VitrelMesh<gpu_assets::ColorVertex>;
using ImageMesh = gpu_assets::VitrelMesh<gpu_assets::ImageVertex>;

// A run of a mesh's indices drawn under one layer or annotation; range k follows ranges 0..k-1.
struct DrawRange {
    LayerRef layer = 0;
    std::uint32_t index_count = 0;
};

struct ColorMeshPart {
    std::vector<DrawRange> draw_ranges;
    page_assets::StoredAsset<ColorMesh> mesh;
};

struct TexturedMeshPart {
    std::vector<TextureSlot> textures;
    std::vector<DrawRange> draw_ranges;
    page_assets::StoredAsset<ImageMesh> mesh;
};

// One step of a page's transparent drawing, back to front.
struct TransparentCommand {
    enum class Kind : std::uint32_t {
        Solid = 0,       // first_range, end_range, first_index, mesh
        Line = 1,        // the same
        Image = 2,       // mesh, first_slot, end_slot: one draw per texture slot
        Glyph = 3,       // the same
        BeginGroup = 4,  // group
        EndGroup = 5,    // closes the innermost group
    };
    Kind kind = Kind::EndGroup;
    std::uint32_t first_range = 0;  // positions in the TransparentArt's draw-range list
    std::uint32_t end_range = 0;
    std::uint32_t first_index = 0;
    std::uint64_t mesh = 0;
    std::uint64_t first_slot = 0;
    std::uint64_t end_slot = 0;
    std::array<std::uint8_t, 8> group{};  // the group description
};

// The transparent part of a page; Texture is an atlas as sent, or its TextureSlot in the Document.
template <class Texture>
struct TransparentArtOf {
    std::vector<page_assets::StoredAsset<ColorMesh>> solid_meshes;  // command kind 0
    std::vector<page_assets::StoredAsset<ColorMesh>> line_meshes;   // command kind 1
    std::vector<page_assets::StoredAsset<ImageMesh>> image_meshes;
    std::vector<page_assets::StoredAsset<ImageMesh>> glyph_meshes;
    std::vector<Texture> image_textures;
    std::vector<Texture> glyph_textures;
    std::vector<DrawRange> draw_ranges;
    std::vector<TransparentCommand> commands;
};

using TransparentArt = TransparentArtOf<TextureSlot>;
using SentTransparentArt = TransparentArtOf<page_assets::AtlasImage>;

struct PageArt {
    std::vector<ColorMeshPart> solids;
    std::vector<ColorMeshPart> lines;
    std::vector<TexturedMeshPart> images;
    std::vector<TexturedMeshPart> glyphs;
    TransparentArt transparent;
};

}  // namespace qx::core::document
