/*
 * Works out how many mip levels an image has and fills the smaller levels inside the image's own
 * byte buffer. build_mip_chain goes from the largest level down, and that order matters because
 * each level it writes is read back as the source of the next one. It hands pairs of source rows
 * to downsample_pixels, which knows nothing of levels, and averages levels one texel wide or high
 * itself.
 */
#include "page_assets/mip_chain.hpp"

#include "qx_base/panic.hpp"

#include <algorithm>
#include <array>
#include <bit>

namespace qx::core::page_assets {
namespace {

constexpr std::uint64_t RUN_TEXELS = 64;

}  // namespace

std::uint32_t mip_level_count(std::uint32_t width, std::uint32_t height) {
    // The 1u gives an empty image one level, since bit_width(0) is 0. For 300 × 200,
    // bit_width(300) is 9: 300, 150, 75, 37, 18, 9, 4, 2, 1.
    return static_cast<std::uint32_t>(std::bit_width(std::max({width, height, 1u})));
}

void downsample_pixels(std::span<const std::uint8_t> top, std::span<const std::uint8_t> bottom,
                       std::span<std::uint8_t> out) {
    // Input rows may be longer than needed: five source texels are 20 bytes for an 8-byte output,
    // and the fifth is not read.
    QX_ASSERT(out.size() % BYTES_PER_TEXEL == 0 && top.size() / 2 >= out.size() && bottom.size() / 2 >= out.size(),
              "a row of {} output bytes needs two rows of {} bytes, got {} and {}", out.size(), 2 * out.size(),
              top.size(), bottom.size());
    std::array<std::uint16_t, RUN_TEXELS * BYTES_PER_TEXEL> sums{};
    for (std::uint64_t start = 0; start < out.size(); start += RUN_TEXELS * BYTES_PER_TEXEL) {
        const std::uint64_t bytes = std::min<std::uint64_t>(RUN_TEXELS * BYTES_PER_TEXEL, out.size() - start);
        const std::uint8_t* a = top.data() + 2 * start;
        const std::uint8_t* b = bottom.data() + 2 * start;
        for (std::uint64_t i = 0; i < bytes; ++i) {
            const std::uint64_t texel = i / BYTES_PER_TEXEL;
            // Byte 5 of the output is channel 1 of texel 1, so left is 1 · 8 + 1 = 9 and its right
            // neighbour is byte 13.
            const std::uint64_t left = texel * 2 * BYTES_PER_TEXEL + i % BYTES_PER_TEXEL;
            // Four bytes add up to at most 1020, which 8 bits could not hold; the shift by 2 below
            // brings that back to at most 255.
            sums[i] =
                static_cast<std::uint16_t>(a[left] + a[left + BYTES_PER_TEXEL] + b[left] + b[left + BYTES_PER_TEXEL]);
        }
        for (std::uint64_t i = 0; i < bytes; ++i) {
            out[start + i] = static_cast<std::uint8_t>(sums[i] >> 2);
        }
    }
}

void build_mip_chain(ImageBuffer& image) {
    if (image.mip_level_count <= 1) {
        return;
    }
    // subspan does no bounds check of its own, so the whole chain has to fit before any level is
    // cut out.
    QX_ASSERT(image.bytes.size() >= image_buffer_byte_length(image.mip_level_count, image.width, image.height),
              "a {}x{} image of {} levels does not fit its {} bytes", image.width, image.height, image.mip_level_count,
              image.bytes.size());
    const std::span<std::uint8_t> bytes = image.bytes.writable();
    for (std::uint32_t level = 0; level + 1 < image.mip_level_count; ++level) {
        const std::uint64_t w = image.level_width(level);
        const std::uint64_t h = image.level_height(level);
        const std::uint64_t next_w = image.level_width(level + 1);
        const std::uint64_t next_h = image.level_height(level + 1);
        const std::span<const std::uint8_t> from = bytes.subspan(image.level_offset(level), w * h * BYTES_PER_TEXEL);
        const std::span<std::uint8_t> to =
            bytes.subspan(image.level_offset(level + 1), next_w * next_h * BYTES_PER_TEXEL);
        // downsample_pixels needs two rows and two columns. With one side equal to 1 the texels
        // lie one after another, so the same pairing serves a row and a column.
        if (w < 2 || h < 2) {
            // A single row or column: pairs of texels in storage order.
            for (std::uint64_t i = 0; i < std::max(next_w, next_h) * BYTES_PER_TEXEL; ++i) {
                const std::uint64_t left = (i / BYTES_PER_TEXEL) * 2 * BYTES_PER_TEXEL + i % BYTES_PER_TEXEL;
                to[i] = static_cast<std::uint8_t>((from[left] + from[left + BYTES_PER_TEXEL]) >> 1);
            }
            continue;
        }
        const std::uint64_t row_bytes = w * BYTES_PER_TEXEL;
        const std::uint64_t next_row_bytes = next_w * BYTES_PER_TEXEL;
        for (std::uint64_t y = 0; y < next_h; ++y) {
            downsample_pixels(from.subspan(2 * y * row_bytes, row_bytes),
                              from.subspan((2 * y + 1) * row_bytes, row_bytes),
                              to.subspan(y * next_row_bytes, next_row_bytes));
        }
    }
}

}  // namespace qx::core::page_assets
