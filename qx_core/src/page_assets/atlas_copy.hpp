#pragma once
// The transposed copy of a rotated atlas item: source texel (column c, row r) lands at atlas
// texel (x + r, y + c). A copy reaching outside either level stops the program.

#include "page_assets/image_buffer.hpp"

#include <cstdint>

namespace qx::core::page_assets {

void copy_image_transposed(const ImageBuffer& source, std::uint32_t source_level, ImageBuffer& destination,
                           std::uint32_t destination_level, std::uint32_t x, std::uint32_t y);

}  // namespace qx::core::page_assets
