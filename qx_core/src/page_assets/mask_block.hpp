#pragma once
// Packing one mask window into its block of levels (the layout of mask_format.hpp).

#include "utils/shared_array.hpp"

#include <cstdint>
#include <span>

namespace qx::core::page_assets {

// Packs the width × height window whose 8-bit coverage samples start at `samples[0]`, rows `stride`
// samples apart, into a block of `base_bits` (1, 2, 4 or 8) with its full mip chain. Level 0 keeps
// s / (255 / (2^B - 1)) of each sample s (so a 1-bit sample is set only for 255); each further
// level sums or averages 2 × 2 boxes (pairs once one side is 1), dropping an odd last row or column.
utils::SharedArray<std::uint32_t> pack_mask_block(std::span<const std::uint8_t> samples, std::uint64_t stride,
                                                  std::uint32_t width, std::uint32_t height,
                                                  std::uint32_t base_bits);

}  // namespace qx::core::page_assets
