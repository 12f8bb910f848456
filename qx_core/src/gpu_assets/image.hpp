#pragma once
// VitrelImage: one texture and the sampler that reads it, as an asset. Every image is rgba8unorm;
// `data` holds the texels of all mip levels in sequence, level 0 first, rows top first, without
// gaps. An image whose data is empty is never uploaded.

#include "qx_gpu/types.hpp"
#include "utils/shared_array.hpp"

#include <cstdint>

namespace qx::core::gpu_assets {

struct VitrelImage {
    utils::SharedArray<std::uint8_t> data;  // shared, never copied
    gpu::TextureDescriptor texture_descriptor;
    gpu::SamplerDescriptor sampler_descriptor;
};

}  // namespace qx::core::gpu_assets
