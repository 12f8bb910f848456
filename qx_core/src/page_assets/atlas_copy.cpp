/*
 * Copies one mip level of an image into a level of another with rows and columns swapped, texel by
 * texel, after checking that both areas lie inside their images.
 */
#include "page_assets/atlas_copy.hpp"

#include "qx_base/panic.hpp"

#include <cstring>

namespace qx::core::page_assets {

void copy_image_transposed(const ImageBuffer& source, std::uint32_t source_level, ImageBuffer& destination,
                           std::uint32_t destination_level, std::uint32_t x, std::uint32_t y) {
    QX_ASSERT(source_level < source.mip_level_count && destination_level < destination.mip_level_count,
              "transposed copy of level {} into level {}", source_level, destination_level);
    const std::uint64_t width = source.level_width(source_level);
    const std::uint64_t height = source.level_height(source_level);
    const std::uint64_t to_width = destination.level_width(destination_level);
    const std::uint64_t to_height = destination.level_height(destination_level);
    // The copy is height wide and width high in the destination. The sums are 64-bit, so a large x
    // or y cannot wrap past the check.
    QX_ASSERT(x + height <= to_width && y + width <= to_height,
              "transposed copy of {}x{} texels at ({}, {}) reaches outside a {}x{} level", width, height, x, y,
              to_width, to_height);
    const std::uint64_t from_offset = source.level_offset(source_level);
    const std::uint64_t to_offset = destination.level_offset(destination_level);
    QX_ASSERT(from_offset + width * height * BYTES_PER_TEXEL <= source.bytes.size() &&
                  to_offset + to_width * to_height * BYTES_PER_TEXEL <= destination.bytes.size(),
              "transposed copy outside its images' bytes");
    const std::uint8_t* in = source.bytes.data() + from_offset;
    std::uint8_t* out = destination.bytes.writable().data() + to_offset;
    for (std::uint64_t row = 0; row < height; ++row) {
        for (std::uint64_t column = 0; column < width; ++column) {
            // A 3x2 source copied to (4, 1) in a level 8 wide: column 2, row 1 is texel 5 and
            // lands at column 5, row 3, which is texel 29.
            std::memcpy(out + ((y + column) * to_width + x + row) * BYTES_PER_TEXEL,
                        in + (row * width + column) * BYTES_PER_TEXEL, BYTES_PER_TEXEL);
        }
    }
}

}  // namespace qx::core::page_assets
