#pragma once
// The image mask buffer format: the one definition of its level, bit-depth and maximum-value rules.
//
// A mask window of W × H samples with base depth B (1, 2, 4 or 8 bits) is stored as a full mip
// chain of L levels in one little-endian bit stream of 32-bit words:
//   - level i is max(1, W >> i) × max(1, H >> i) samples of b_i bits, row-major, rows unpadded;
//   - each level is padded to a multiple of 8 bits and the next one follows at once;
//   - bit n of the stream is bit n % 32 (from the least significant) of word n / 32.
// Levels 1 .. k_B hold sums of the level below (exact counts for 1-bit masks), the levels above
// k_B truncated means; a stored value v at level i means coverage v / m_i.
//
// The shaders read the same rules from material_shaders/mask_buffer_format.glsl, which is
// generated from this header by mask_format_glsl() and checked against it by the tests.

#include <algorithm>
#include <bit>
#include <cstdint>

namespace qx::core::page_assets {

// Words of the header written in front of each tile's block in an atlas's mask buffer.
inline constexpr std::uint32_t MASK_HEADER_WORDS = 8;
// Header word 3: bits 0-7 hold B, bit 8 says the tile lies transposed in the atlas.
inline constexpr std::uint32_t MASK_BITS_FIELD = 0xFF;
inline constexpr std::uint32_t MASK_TRANSPOSED_BIT = 1u << 8;
// From this level on every base depth has fixed bits per sample and maximum value.
inline constexpr std::uint32_t MASK_STEADY_LEVEL = 3;

constexpr bool is_mask_bits(std::uint32_t base_bits) {
    return base_bits == 1 || base_bits == 2 || base_bits == 4 || base_bits == 8;
}

// L = floor(log2(max(W, H))) + 1: a full chain down to 1 × 1.
constexpr std::uint32_t mask_level_count(std::uint32_t width, std::uint32_t height) {
    return static_cast<std::uint32_t>(std::bit_width(std::max({width, height, 1u})));
}

// max(1, side >> level).
constexpr std::uint32_t mask_level_side(std::uint32_t side, std::uint32_t level) {
    const std::uint32_t shifted = level >= 32 ? 0 : side >> level;
    return std::max(shifted, 1u);
}

// k_B: the last level that holds sums rather than means (3 for 1 and 2 bits, 2 for 4, 0 for 8).
constexpr std::uint32_t mask_sum_levels(std::uint32_t base_bits) { return 3 - ((base_bits - 1) >> 1); }

// b_i: bits per sample of `level`.
constexpr std::uint32_t mask_level_bits(std::uint32_t base_bits, std::uint32_t level) {
    const std::uint64_t shift = base_bits == 1 ? 2ull * level : level;
    if (shift >= 32) {
        return 8;
    }
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{base_bits} << shift, 8));
}

// m_i: the largest value stored at `level`, which means full coverage.
constexpr std::uint32_t mask_level_max_value(std::uint32_t base_bits, std::uint32_t level) {
    const std::uint32_t doublings = std::min(level, mask_sum_levels(base_bits));
    return ((1u << base_bits) - 1) << (2 * doublings);
}

// s_i: the level's size in bits, rounded up to a multiple of 8.
constexpr std::uint64_t mask_level_size_bits(std::uint32_t width, std::uint32_t height, std::uint32_t base_bits,
                                             std::uint32_t level) {
    const std::uint64_t bits = std::uint64_t{mask_level_side(width, level)} * mask_level_side(height, level) *
                               mask_level_bits(base_bits, level);
    return (bits + 7) / 8 * 8;
}

// Where `level` starts in the stream: s_0 + ... + s_{level-1}.
constexpr std::uint64_t mask_level_offset_bits(std::uint32_t width, std::uint32_t height,
                                               std::uint32_t base_bits, std::uint32_t level) {
    std::uint64_t offset = 0;
    for (std::uint32_t i = 0; i < level; ++i) {
        offset += mask_level_size_bits(width, height, base_bits, i);
    }
    return offset;
}

// Where sample (x, y) of `level` starts in the stream; it takes mask_level_bits(base_bits, level)
// bits from there and never straddles two words.
constexpr std::uint64_t mask_sample_bit_offset(std::uint32_t width, std::uint32_t height, std::uint32_t base_bits,
                                               std::uint32_t level, std::uint32_t x, std::uint32_t y) {
    return mask_level_offset_bits(width, height, base_bits, level) +
           (std::uint64_t{y} * mask_level_side(width, level) + x) * mask_level_bits(base_bits, level);
}

// Words of a whole block (all levels, without header).
constexpr std::uint64_t mask_block_words(std::uint32_t width, std::uint32_t height, std::uint32_t base_bits) {
    const std::uint64_t bits =
        mask_level_offset_bits(width, height, base_bits, mask_level_count(width, height));
    return (bits + 31) / 32;
}

// The rules settle at MASK_STEADY_LEVEL, which lets the shaders keep them as small tables.
constexpr bool mask_rules_settle() {
    for (const std::uint32_t base_bits : {1u, 2u, 4u, 8u}) {
        for (std::uint32_t level = MASK_STEADY_LEVEL; level < 40; ++level) {
            if (mask_level_bits(base_bits, level) != mask_level_bits(base_bits, MASK_STEADY_LEVEL) ||
                mask_level_max_value(base_bits, level) != mask_level_max_value(base_bits, MASK_STEADY_LEVEL)) {
                return false;
            }
        }
    }
    return true;
}
static_assert(mask_rules_settle());

}  // namespace qx::core::page_assets
