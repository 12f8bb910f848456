#pragma once
// The colour mip chain of an ImageBuffer: each level a truncating mean of the level below.

#include "page_assets/image_buffer.hpp"

#include <cstdint>
#include <span>

namespace qx::core::page_assets {

// floor(log2(max(width, height))) + 1: a full chain down to 1 × 1 (1 for a 1 × 1 image).
std::uint32_t mip_level_count(std::uint32_t width, std::uint32_t height);

// Fills levels 1 … L − 1 of `image` from level 0, in place. A level of at least 2 × 2 texels is
// reduced by 2 × 2 boxes, a single row or column by pairs in storage order; each output channel
// is the truncated mean, and an odd last column or row does not reach the next level.
void build_mip_chain(ImageBuffer& image);

// One output row of the box reduction: output texel x of `out` (out.size() / 4 texels) is the
// truncated per-channel mean of texels 2x and 2x + 1 of `top` and of `bottom`. Runs of 64 output
// texels are summed in 16 bits.
void downsample_pixels(std::span<const std::uint8_t> top, std::span<const std::uint8_t> bottom,
                       std::span<std::uint8_t> out);

}  // namespace qx::core::page_assets
