#pragma once
// VitrelStorageBuffer: an array of 32-bit words that shaders read as a read-only storage buffer
// (the packed masks of image tiles). An asset with no words is valid and never uploaded.

#include "utils/shared_array.hpp"

#include <cstdint>

namespace qx::core::gpu_assets {

struct VitrelStorageBuffer {
    utils::SharedArray<std::uint32_t> words;  // shared, never copied
};

}  // namespace qx::core::gpu_assets
