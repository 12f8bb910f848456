/*
 * Packs a window of 8-bit coverage into a compact bit stream holding all its mip levels. Samples
 * are first quantised to the base depth in a byte array, one value per byte. Each round then
 * writes the current level into the words and reduces the array to the next level, so a level is
 * always computed from the stored values of the one before it. Sizes, depths and bit positions
 * come from the format header, which readers of the block must follow too.
 */
#include "page_assets/mask_block.hpp"

#include "page_assets/mask_format.hpp"
#include "qx_base/panic.hpp"

#include <vector>

namespace qx::core::page_assets {
namespace {

// The next level of `values` (a w × h level), σ = 2 while the next level still holds sums.
std::vector<std::uint8_t> reduce_level(const std::vector<std::uint8_t>& values, std::uint32_t w, std::uint32_t h,
                                       std::uint32_t next_w, std::uint32_t next_h, unsigned sigma) {
    // With sigma 2 each child is scaled by 4, so the later division by 4 leaves the plain sum: 1,
    // 1, 0, 1 gives 12 >> 2 = 3. With sigma 0 the same division gives the truncated mean. The cast
    // to a byte loses nothing as long as sums stop at the format's last sum level.
    const auto child = [&](std::uint64_t index) -> std::uint32_t {
        return static_cast<std::uint8_t>(values[index] << sigma);
    };
    std::vector<std::uint8_t> next(std::uint64_t{next_w} * next_h);
    if (w >= 2 && h >= 2) {
        for (std::uint64_t y = 0; y < next_h; ++y) {
            for (std::uint64_t x = 0; x < next_w; ++x) {
                const std::uint64_t top = 2 * y * w + 2 * x;
                const std::uint32_t sum = child(top) + child(top + 1) + child(top + w) + child(top + w + 1);
                next[y * next_w + x] = static_cast<std::uint8_t>(sum >> 2);
            }
        }
    } else {
        // A single row or column: pairs along it, each standing for a 2 × 2 box.
        for (std::uint64_t k = 0; k < next.size(); ++k) {
            // Halving instead of quartering counts the pair twice in a sum, so full coverage
            // reaches the same maximum value as with four children.
            next[k] = static_cast<std::uint8_t>((child(2 * k) + child(2 * k + 1)) >> 1);
        }
    }
    return next;
}

}  // namespace

utils::SharedArray<std::uint32_t> pack_mask_block(std::span<const std::uint8_t> samples, std::uint64_t stride,
                                                  std::uint32_t width, std::uint32_t height,
                                                  std::uint32_t base_bits) {
    QX_ASSERT(is_mask_bits(base_bits), "a mask has 1, 2, 4 or 8 bits per sample, not {}", base_bits);
    QX_ASSERT(width > 0 && height > 0, "a mask window of {}x{} samples is empty", width, height);
    // Written as a division so that no product can overflow; stride is at least width, hence not
    // zero. With 100 samples, width 10 and stride 30, up to 90 / 30 + 1 = 4 rows fit.
    QX_ASSERT(stride >= width && samples.size() >= width && height - 1 <= (samples.size() - width) / stride,
              "a {}x{} mask window with stride {} reaches outside {} samples", width, height, stride,
              samples.size());

    // The words must start at zero because samples are merged in with OR.
    auto block = utils::SharedArray<std::uint32_t>::zeroed(mask_block_words(width, height, base_bits));
    const std::span<std::uint32_t> words = block.writable();
    // Gives 255, 85, 17 and 1 for 1, 2, 4 and 8 bits. At 2 bits a sample of 169 becomes 1 and 170
    // becomes 2.
    const std::uint32_t divisor = 255 / ((1u << base_bits) - 1);

    std::vector<std::uint8_t> level_values(std::uint64_t{width} * height);
    for (std::uint64_t y = 0; y < height; ++y) {
        for (std::uint64_t x = 0; x < width; ++x) {
            level_values[y * width + x] = static_cast<std::uint8_t>(samples[y * stride + x] / divisor);
        }
    }
    const std::uint32_t levels = mask_level_count(width, height);
    for (std::uint32_t level = 0; level < levels; ++level) {
        const std::uint32_t level_width = mask_level_side(width, level);
        const std::uint32_t level_height = mask_level_side(height, level);
        const std::uint32_t bits = mask_level_bits(base_bits, level);
        for (std::uint32_t y = 0; y < level_height; ++y) {
            const std::uint64_t row = mask_sample_bit_offset(width, height, base_bits, level, 0, y);
            for (std::uint32_t x = 0; x < level_width; ++x) {
                const std::uint64_t bit = row + std::uint64_t{x} * bits;
                // Each value fits its level's depth, so the OR leaves its neighbours alone: level
                // 1 of a 1-bit mask holds at most 4, in 4 bits.
                words[bit / 32] |= std::uint32_t{level_values[std::uint64_t{y} * level_width + x]} << (bit % 32);
            }
        }
        if (level + 1 < levels) {
            // A 4-bit mask sums up to 60 and then 240; a third sum would reach 960 and no longer
            // fit a byte, so means take over there.
            const unsigned sigma = level + 1 <= mask_sum_levels(base_bits) ? 2 : 0;
            level_values = reduce_level(level_values, mask_level_side(width, level), mask_level_side(height, level),
                                        mask_level_side(width, level + 1), mask_level_side(height, level + 1),
                                        sigma);
        }
    }
    return block;
}

}  // namespace qx::core::page_assets
