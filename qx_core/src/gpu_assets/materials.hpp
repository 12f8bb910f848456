#pragma once
// The seven material kinds of page content as main-world assets: four opaque, three blended. A
// material names how a mesh is shaded: the atlas and mask it samples (image kinds), its colour
// (highlight), and the primitive topology and polygon mode it is rasterised with. Stored pages
// and highlights use triangle list and fill. Bind groups and shaders come with the render assets.

#include "gpu_assets/image.hpp"
#include "gpu_assets/storage_buffer.hpp"
#include "qx_engine/assets.hpp"
#include "qx_gpu/types.hpp"

#include <array>
#include <cstdint>

namespace qx::core::gpu_assets {

struct VitrelVertexColorMaterial {
    gpu::PrimitiveTopology topology = gpu::PrimitiveTopology::TriangleList;
    gpu::PolygonMode polygon_mode = gpu::PolygonMode::Fill;
};

struct VitrelImageMaterial {
    engine::Handle<VitrelImage> image;          // the colour atlas
    engine::Handle<VitrelStorageBuffer> mask;   // the atlas's packed masks
    gpu::PrimitiveTopology topology = gpu::PrimitiveTopology::TriangleList;
    gpu::PolygonMode polygon_mode = gpu::PolygonMode::Fill;
};

struct VitrelMsdfMaterial {
    engine::Handle<VitrelImage> image;  // the MSDF glyph atlas
    gpu::PrimitiveTopology topology = gpu::PrimitiveTopology::TriangleList;
    gpu::PolygonMode polygon_mode = gpu::PolygonMode::Fill;
};

struct VitrelHighlightMaterial {
    std::array<std::uint8_t, 4> color{};  // r, g, b, a
    gpu::PrimitiveTopology topology = gpu::PrimitiveTopology::TriangleList;
    gpu::PolygonMode polygon_mode = gpu::PolygonMode::Fill;
};

struct VitrelBlendVertexColorMaterial {
    gpu::PrimitiveTopology topology = gpu::PrimitiveTopology::TriangleList;
    gpu::PolygonMode polygon_mode = gpu::PolygonMode::Fill;
};

struct VitrelBlendImageMaterial {
    engine::Handle<VitrelImage> image;
    engine::Handle<VitrelStorageBuffer> mask;
    gpu::PrimitiveTopology topology = gpu::PrimitiveTopology::TriangleList;
    gpu::PolygonMode polygon_mode = gpu::PolygonMode::Fill;
};

struct VitrelBlendMsdfMaterial {
    engine::Handle<VitrelImage> image;
    gpu::PrimitiveTopology topology = gpu::PrimitiveTopology::TriangleList;
    gpu::PolygonMode polygon_mode = gpu::PolygonMode::Fill;
};

}  // namespace qx::core::gpu_assets
