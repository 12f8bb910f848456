/*
 * Works out where each mip level of an RGBA8 buffer lies and moves texels into those levels.
 * Offsets and total size come from one sum, image_buffer_byte_length: a level's offset is the byte
 * length of the levels before it. The copies and the margin fill turn a level number into a
 * LevelView and check their rectangle against it before they touch raw pointers. extend_tile_edges
 * reads texels that a copy has placed, so it has to run after the copy into the same level.
 */
#include "page_assets/image_buffer.hpp"

#include "qx_base/panic.hpp"

#include <cstring>
#include <limits>

namespace qx::core::page_assets {
namespace {

// Where level `level` of `image` lives, checked against the image's own bytes.
struct LevelView {
    std::uint64_t offset;  // bytes
    std::uint64_t width;   // texels
    std::uint64_t height;  // rows
};

// Ties the computed layout to the bytes the buffer really holds. A 4x2 image with 3 levels has 8,
// 2 and 1 texels, so level 2 starts at byte (8 + 2) * 4 = 40 and ends at 44; a buffer of fewer
// bytes stops here.
LevelView level_view(const ImageBuffer& image, std::uint32_t level) {
    QX_ASSERT(level < image.mip_level_count, "mip level {} out of range for an image of {} levels", level,
              image.mip_level_count);
    const LevelView view{image.level_offset(level), image.level_width(level), image.level_height(level)};
    QX_ASSERT(view.offset + view.width * view.height * BYTES_PER_TEXEL <= image.bytes.size(),
              "mip level {} of a {}x{} image lies outside its {} bytes", level, image.width, image.height,
              image.bytes.size());
    return view;
}

// Copies a whole source level, with no scaling or clipping. The rows go through memcpy, so the
// source texels and the destination rectangle must not overlap in memory.
void copy_level(const ImageBuffer& source, std::uint32_t source_level, ImageBuffer& destination,
                std::uint32_t destination_level, std::uint64_t x, std::uint64_t y) {
    const LevelView from = level_view(source, source_level);
    const LevelView to = level_view(destination, destination_level);
    QX_ASSERT(x + from.width <= to.width && y + from.height <= to.height,
              "copy of {}x{} texels at ({}, {}) reaches outside a {}x{} level", from.width, from.height, x, y,
              to.width, to.height);
    const std::uint8_t* in = source.bytes.data() + from.offset;
    std::uint8_t* out = destination.bytes.writable().data() + to.offset;
    const std::uint64_t row_bytes = from.width * BYTES_PER_TEXEL;
    // With equal widths the assertion above leaves x = 0 as the one possible column, so the rows
    // are contiguous on both sides and a single copy moves them all.
    if (from.width == to.width) {
        std::memcpy(out + y * row_bytes, in, row_bytes * from.height);
        return;
    }
    // Source rows are tightly packed, while destination rows are to.width texels apart, so each
    // row needs its own copy.
    for (std::uint64_t row = 0; row < from.height; ++row) {
        std::memcpy(out + ((y + row) * to.width + x) * BYTES_PER_TEXEL, in + row * row_bytes, row_bytes);
    }
}

}  // namespace

std::uint32_t mip_size(std::uint32_t size, std::uint32_t level) {
    // Shifting a 32-bit value by 32 or more is undefined in C++, hence the separate case. A size
    // of 5 gives 2 at level 1, and at level 3 the shift gives 0, which becomes 1.
    const std::uint32_t shifted = level >= 32 ? 0 : size >> level;
    return shifted == 0 ? 1 : shifted;
}

std::uint32_t ImageBuffer::level_width(std::uint32_t level) const { return mip_size(width, level); }
std::uint32_t ImageBuffer::level_height(std::uint32_t level) const { return mip_size(height, level); }

std::uint64_t ImageBuffer::level_offset(std::uint32_t level) const {
    return image_buffer_byte_length(level, width, height);
}

std::uint64_t image_buffer_byte_length(std::uint32_t levels, std::uint32_t width, std::uint32_t height) {
    // Each term is below 2^64 / 4 (both factors are below 2^32); the sum is checked as it grows.
    std::uint64_t texels = 0;
    for (std::uint32_t level = 0; level < levels; ++level) {
        const std::uint64_t term = std::uint64_t{mip_size(width, level)} * mip_size(height, level);
        if (texels > std::numeric_limits<std::uint64_t>::max() / BYTES_PER_TEXEL - term) {
            QX_PANIC("called `Result::unwrap()` on an `Err` value");
        }
        texels += term;
    }
    return texels * BYTES_PER_TEXEL;
}

ImageBuffer new_image_buffer(std::uint32_t levels, std::uint32_t width, std::uint32_t height) {
    const std::uint64_t length = image_buffer_byte_length(levels, width, height);
    // Pointer differences within one array must fit ptrdiff_t, so a longer buffer is refused
    // before its allocation is tried.
    if (length > std::uint64_t{std::numeric_limits<std::ptrdiff_t>::max()}) {
        QX_PANIC("called `Result::unwrap()` on an `Err` value");
    }
    return {utils::SharedArray<std::uint8_t>::zeroed(length), levels, width, height};
}

void copy_image_at(const ImageBuffer& source, ImageBuffer& destination, std::uint32_t x, std::uint32_t y) {
    copy_level(source, 0, destination, 0, x, y);
}

void copy_tile_level(const ImageBuffer& source, std::uint32_t source_level, ImageBuffer& destination,
                     std::uint32_t destination_level, std::uint32_t x, std::uint32_t y) {
    copy_level(source, source_level, destination, destination_level, x, y);
}

void extend_tile_edges(ImageBuffer& destination, std::uint32_t level, std::uint32_t x, std::uint32_t y,
                       std::uint32_t w, std::uint32_t h, EdgeMargins margins) {
    const std::uint32_t left = margins.left, top = margins.top, right = margins.right, bottom = margins.bottom;
    // Returns before any check, so a call without margins accepts even an empty rectangle.
    if (left == 0 && top == 0 && right == 0 && bottom == 0) {
        return;
    }
    const LevelView view = level_view(destination, level);
    // The edge texels are read at x + w - 1 and y + h - 1, which name no texel of an empty
    // rectangle.
    QX_ASSERT(w > 0 && h > 0, "cannot extend the edges of an empty {}x{} rectangle", w, h);
    // left <= x and top <= y keep the later subtractions from wrapping. The far sides are summed
    // in 64 bits, and once they fit the level, x + w - 1 cannot wrap in 32 bits either.
    QX_ASSERT(left <= x && top <= y && std::uint64_t{x} + w + right <= view.width &&
                  std::uint64_t{y} + h + bottom <= view.height,
              "margins ({}, {}, {}, {}) around {}x{} at ({}, {}) reach outside a {}x{} level", left, top, right,
              bottom, w, h, x, y, view.width, view.height);
    std::uint8_t* texels = destination.bytes.writable().data() + view.offset;
    const auto at = [&](std::uint64_t column, std::uint64_t row) {
        return texels + (row * view.width + column) * BYTES_PER_TEXEL;
    };
    const auto fill = [](std::uint8_t* out, const std::uint8_t* texel, std::uint64_t count) {
        for (std::uint64_t i = 0; i < count; ++i) {
            std::memcpy(out + i * BYTES_PER_TEXEL, texel, BYTES_PER_TEXEL);
        }
    };
    // The widened row `row` of the rectangle written at `target`, then copied to `copies` rows below it.
    const std::uint64_t widened_bytes = (std::uint64_t{left} + w + right) * BYTES_PER_TEXEL;
    // With left 1 and right 2, a row A B becomes A A B B B. The middle must be moved before the
    // right fill, which takes its texel from the target row. The further copies repeat the
    // finished row, and so the corners get the corner texels.
    const auto widen_row_into = [&](std::uint64_t row, std::uint64_t target, std::uint64_t copies) {
        std::uint8_t* out = at(x - left, target);
        fill(out, at(x, row), left);
        std::memmove(at(x, target), at(x, row), std::uint64_t{w} * BYTES_PER_TEXEL);
        fill(at(std::uint64_t{x} + w, target), at(x + w - 1, target), right);
        for (std::uint64_t i = 1; i < copies; ++i) {
            std::memcpy(at(x - left, target + i), out, widened_bytes);
        }
    };
    // With y = 4 and top = 2, row 4 is widened into row 2 and then copied to row 3.
    if (top > 0) {
        widen_row_into(y, y - top, top);
    }
    if (left > 0 || right > 0) {
        for (std::uint64_t row = y; row < std::uint64_t{y} + h; ++row) {
            fill(at(x - left, row), at(x, row), left);
            fill(at(std::uint64_t{x} + w, row), at(x + w - 1, row), right);
        }
    }
    // With y = 4, h = 3 and bottom = 2, the last row, 6, is widened into row 7 and copied to row
    // 8.
    if (bottom > 0) {
        widen_row_into(std::uint64_t{y} + h - 1, std::uint64_t{y} + h, bottom);
    }
}

}  // namespace qx::core::page_assets
