/*
 * Sizes, allocates and fills the mask entries that image shaders read for an atlas. A caller
 * measures an entry, checks whether it still fits the buffer's limit, and later writes it at its
 * word index once the tile's place in the atlas is known. The header's scale and offset turn an
 * atlas coordinate directly into a position in the mask window, as q = coordinate · scale +
 * offset.
 */
#include "page_assets/mask_header.hpp"

#include "page_assets/mask_format.hpp"
#include "qx_base/panic.hpp"

#include <algorithm>
#include <bit>

namespace qx::core::page_assets {
namespace {

// (image_origin - atlas_origin) · source_size - image_size · window_origin, over tile_size ·
// source_size: the window's start relative to the tile's texels, in tile sizes. Signed 64-bit
// integers, divided in double, rounded to f32.
float window_offset(std::uint32_t image_origin, std::uint32_t atlas_origin, std::uint32_t source_size,
                    std::uint32_t image_size, std::uint32_t window_origin, std::uint32_t tile_size) {
    // For a tile at 100 of a 200-pixel image, 100 wide and placed at atlas x 20, with a 50-sample
    // mask and a window from sample 25, this is (80 · 50 - 200 · 25) / (100 · 50) = -0.2. That
    // cancels the 20 texels in front of the tile. Unsigned arithmetic would wrap here.
    const std::int64_t numerator = (std::int64_t{image_origin} - std::int64_t{atlas_origin}) * source_size -
                                   std::int64_t{image_size} * window_origin;
    const std::int64_t denominator = std::int64_t{tile_size} * source_size;
    return static_cast<float>(static_cast<double>(numerator) / static_cast<double>(denominator));
}

float scale(std::uint32_t atlas_size, std::uint32_t tile_size) {
    return static_cast<float>(atlas_size) / static_cast<float>(tile_size);
}

}  // namespace

std::uint64_t mask_entry_words(const TileMask& mask) {
    return mask.bits == 0 ? 0 : MASK_HEADER_WORDS + mask.words.size();
}

// Subtracting the used words, after checking they are within the limit, avoids overflow in a sum.
// A limit of 64 bytes is 16 words: with 10 used, an entry of 6 fits and one of 7 does not. An
// empty buffer accepts even an entry above the limit, so an oversized mask still finds a place.
bool mask_entry_fits(std::uint64_t used_words, std::uint64_t entry_words, std::uint64_t limit_bytes) {
    const std::uint64_t limit_words = limit_bytes / 4;
    return used_words == 0 || (used_words <= limit_words && entry_words <= limit_words - used_words);
}

// The minimum of one word keeps the buffer non-empty when no tile has a mask.
utils::SharedArray<std::uint32_t> new_mask_buffer(std::uint64_t words) {
    return utils::SharedArray<std::uint32_t>::zeroed(std::max<std::uint64_t>(words, 1));
}

void write_mask_header(const TileMask& mask, const TileInImage& tile, const TileInAtlas& placement,
                       std::span<std::uint32_t> buffer, std::uint64_t index) {
    if (mask.bits == 0) {
        return;
    }
    const std::uint64_t entry = mask_entry_words(mask);
    // The index is compared first so that the subtraction cannot wrap.
    QX_ASSERT(index <= buffer.size() && buffer.size() - index >= entry,
              "mask entry of {} words at word {} does not fit a buffer of {} words", entry, index, buffer.size());

    float u_scale, v_scale, u_offset, v_offset;
    if (!placement.transposed) {
        u_scale = scale(placement.atlas_width, tile.width);
        v_scale = scale(placement.atlas_height, tile.height);
        u_offset = window_offset(tile.x, placement.x, mask.source_width, tile.image_width, mask.x, tile.width);
        v_offset = window_offset(tile.y, placement.y, mask.source_height, tile.image_height, mask.y, tile.height);
    } else {
        // The atlas's horizontal axis now runs along the tile's height, so u is built from the
        // vertical sizes and origins of tile, image and mask, and v from the horizontal ones. The
        // window's width and height below are still stored unswapped.
        u_scale = scale(placement.atlas_width, tile.height);
        v_scale = scale(placement.atlas_height, tile.width);
        u_offset = window_offset(tile.y, placement.x, mask.source_height, tile.image_height, mask.y, tile.height);
        v_offset = window_offset(tile.x, placement.y, mask.source_width, tile.image_width, mask.x, tile.width);
    }
    std::uint32_t* out = buffer.data() + index;
    out[0] = mask.levels;
    out[1] = mask.width;
    out[2] = mask.height;
    // A transposed 4-bit mask gives 4 | 256 = 260.
    out[3] = (mask.bits & MASK_BITS_FIELD) | (placement.transposed ? MASK_TRANSPOSED_BIT : 0);
    out[4] = std::bit_cast<std::uint32_t>(u_scale);
    out[5] = std::bit_cast<std::uint32_t>(v_scale);
    out[6] = std::bit_cast<std::uint32_t>(u_offset);
    out[7] = std::bit_cast<std::uint32_t>(v_offset);
    std::copy(mask.words.span().begin(), mask.words.span().end(), out + MASK_HEADER_WORDS);
}

}  // namespace qx::core::page_assets
