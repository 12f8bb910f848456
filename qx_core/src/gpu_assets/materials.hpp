#pragma once
// The seven material kinds of page content: four drawn opaque (the MSDF kind blended), three
// composited by the transparency passes. Each is a small cloneable value; its handles keep the
// image and mask buffer it reads in their stores. `topology` and `polygon_mode` travel unchanged
// into the prepared material and the pipeline key of the pass that draws it.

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
    engine::Handle<VitrelImage> image;         // colour atlas
    engine::Handle<VitrelStorageBuffer> mask;  // packed masks
    gpu::PrimitiveTopology topology = gpu::PrimitiveTopology::TriangleList;
    gpu::PolygonMode polygon_mode = gpu::PolygonMode::Fill;
};
struct VitrelMsdfMaterial {
    engine::Handle<VitrelImage> image;  // MSDF glyph atlas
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
