// The libFuzzer target of the three image tilers: image and mask sizes, channel counts, mask bits,
// tile limits and mask-byte limits all come from the input, within the tilers' preconditions
// (exact sample counts, non-zero sizes, a dividing mask for the multiplying tiler). Besides the
// sanitizers it checks what every result must satisfy: tiles by columns inside the image and its
// limits, mip chains of the right size, masks inside the source and within the byte limit, level
// 0 of each mask equal to the quantised samples of its window, and the transparency byte.

#include "page_assets/image_tiler.hpp"
#include "page_assets/mask_format.hpp"
#include "page_assets/mip_chain.hpp"
#include "page_assets/packed_mask_tiler.hpp"
#include "qx_base/panic.hpp"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace qx::core::page_assets;

// Aborting makes libFuzzer report the input as a crash and keep it; the printed text tells which
// rule was broken.
void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// Samples from a seed: mostly runs of 0 and 255 (clear and opaque regions) with noise between.
std::vector<std::uint8_t> samples(FuzzedDataProvider& data, std::uint64_t count, std::uint8_t style) {
    std::vector<std::uint8_t> out(count);
    // The lowest bit is forced on because the xorshift steps below would leave a state of 0 at 0
    // for good.
    std::uint64_t state = data.ConsumeIntegral<std::uint64_t>() | 1;
    std::uint8_t run_value = 255;
    for (std::uint64_t i = 0; i < count; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // The low six bits are all zero about once in 64 steps, so runs average about 64 samples.
        // Bit 8 then picks the new value, which may equal the old one.
        if ((state & 63) == 0) {
            run_value = (state >> 8) & 1 ? 255 : 0;
        }
        // Style 0 gives pure runs, 1 pure noise, 2 runs with about one sample in eight replaced by
        // noise. The last case is constant: style 3 fills with 255, style 7 with 0.
        switch (style % 4) {
        case 0: out[i] = run_value; break;
        case 1: out[i] = static_cast<std::uint8_t>(state >> 24); break;
        case 2: out[i] = (state >> 20) % 8 == 0 ? static_cast<std::uint8_t>(state >> 32) : run_value; break;
        default: out[i] = style % 8 < 4 ? 255 : 0; break;
        }
    }
    return out;
}

// A divisor of `value` picked by `pick`.
std::uint32_t divisor_of(std::uint32_t value, std::uint32_t pick) {
    // The value must be at least 1, so that the list holds 1 and the modulo below never divides by
    // zero. For 12 the list is 1, 2, 3, 4, 6, 12, and a pick of 8 takes entry 8 % 6 = 2, which is
    // 3.
    std::vector<std::uint32_t> divisors;
    for (std::uint32_t d = 1; d <= value; ++d) {
        if (value % d == 0) {
            divisors.push_back(d);
        }
    }
    return divisors[pick % divisors.size()];
}

// A null mask means that the tiler must not return packed masks: any tile with mask bits then
// fails. The checks run from sizes to contents, so the later ones can index into buffers whose
// length has already been confirmed.
void check_result(const TiledImage& image, std::uint32_t width, std::uint32_t height, std::uint32_t max_w,
                  std::uint32_t max_h, const std::vector<std::uint8_t>* mask, std::uint32_t mask_width,
                  std::uint32_t bits, std::uint64_t limit) {
    check(image.image_width == width && image.image_height == height, "image size");
    bool any_transparency = false;
    std::uint64_t previous_x = 0;
    std::uint64_t previous_end_y = 0;
    for (const ImageTile& tile : image.tiles) {
        const ImageBuffer& buffer = tile.image;
        check(buffer.width >= 1 && buffer.height >= 1, "tile not empty");
        check(buffer.width <= max_w && buffer.height <= max_h, "tile within limits");
        check(std::uint64_t{tile.x} + buffer.width <= width && std::uint64_t{tile.y} + buffer.height <= height,
              "tile inside the image");
        // After a tile at (0, 0) that is 100 high, the next must start at y 100 or lower down in
        // the same column, or at a greater x. The last condition lets the first tile through; it
        // cannot hold later, because heights are at least 1.
        check(tile.x > previous_x || (tile.x == previous_x && tile.y >= previous_end_y) || previous_end_y == 0,
              "tiles by columns");
        previous_x = tile.x;
        previous_end_y = std::uint64_t{tile.y} + buffer.height;
        check(buffer.mip_level_count == mip_level_count(buffer.width, buffer.height), "full mip chain");
        check(buffer.bytes.size() ==
                  image_buffer_byte_length(buffer.mip_level_count, buffer.width, buffer.height),
              "mip chain bytes");
        const TileMask& m = tile.mask;
        // Without a packed mask, transparency shows in the alpha bytes, every fourth byte from
        // index 3. The loop stops after width × height pixels, so it reads level 0 and not the
        // smaller mips.
        if (m.bits == 0) {
            check(m.words.empty(), "no words without mask");
            for (std::uint64_t i = 3; i < std::uint64_t{buffer.width} * buffer.height * 4; i += 4) {
                any_transparency |= buffer.bytes[i] != 255;
            }
            continue;
        }
        // A tile that carries a mask counts as transparent whatever its samples are.
        any_transparency = true;
        // Besides comparing the bits, this stops the run before the null mask of the other two
        // tilers could be dereferenced below.
        check(mask != nullptr && m.bits == bits, "mask bits");
        check(m.width >= 1 && m.height >= 1, "window not empty");
        check(std::uint64_t{m.x} + m.width <= m.source_width && std::uint64_t{m.y} + m.height <= m.source_height,
              "window inside the mask");
        check(m.levels == mask_level_count(m.width, m.height), "mask levels");
        check(m.words.size() == mask_block_words(m.width, m.height, m.bits), "block words");
        // The byte limit is only enforced when it allows a mask side of at least 16. Both sides
        // are in bits: the header's words × 32 plus the offset just past the last level, against 8
        // × the limit.
        if (max_mask_side(limit, bits) >= 16) {
            check(MASK_HEADER_WORDS * 32 + mask_level_offset_bits(m.width, m.height, m.bits, m.levels) <= 8 * limit,
                  "block within the byte limit");
        }
        // The step between stored values: 255, 85, 17 or 1 for 1, 2, 4 or 8 bits. The division
        // rounds down, so at 2 bits a sample of 200 is stored as 200 / 85 = 2, and at 1 bit only
        // 255 becomes 1.
        const std::uint32_t divisor = 255 / ((1u << m.bits) - 1);
        for (std::uint32_t j = 0; j < m.height; ++j) {
            for (std::uint32_t i = 0; i < m.width; ++i) {
                const std::uint64_t bit = mask_sample_bit_offset(m.width, m.height, m.bits, 0, i, j);
                // One word is enough because a sample of 1, 2, 4 or 8 bits is expected to lie
                // wholly within 32 bits.
                const std::uint32_t stored = (m.words[bit / 32] >> (bit % 32)) & ((1u << m.bits) - 1);
                const std::uint8_t sample = (*mask)[(std::uint64_t{m.y} + j) * mask_width + m.x + i];
                check(stored == sample / divisor, "level 0 holds the quantised samples");
            }
        }
    }
    // Checked both ways: a missing flag fails, and so does a flag on an image with no transparent
    // tile.
    check(image.transparency == (any_transparency ? 1 : 0), "transparency byte");
}

}  // namespace

// libFuzzer calls this once before the first input. The hook turns a panic into an abort, so a
// broken precondition inside a tiler counts as a finding, with its message printed.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qx::base::set_panic_hook([](const qx::base::PanicInfo& info) {
        std::fprintf(stderr, "panic: %.*s\n", static_cast<int>(info.message.size()), info.message.data());
        std::abort();
    });
    return 0;
}

// The order of the draws defines what an input means, so moving one changes the case that a saved
// input reproduces. Draws past the end yield the lowest value: an empty input becomes a 1 × 1
// image with three channels for the tiler without a mask.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    const int tiler = data.ConsumeIntegralInRange(0, 2);
    const auto width = data.ConsumeIntegralInRange<std::uint32_t>(1, 300);
    const auto height = data.ConsumeIntegralInRange<std::uint32_t>(1, 300);
    const std::uint32_t n = data.ConsumeBool() ? 4 : 3;
    // At most 64 × 64 tiles, which keeps a run short.
    const auto max_w = std::max(data.ConsumeIntegralInRange<std::uint32_t>(1, 320), (width + 63) / 64);
    // Rounding up is what keeps the count at 64: a side of 300 needs a limit of at least 5, which
    // gives 60 tiles, while 4 would give 75.
    const auto max_h = std::max(data.ConsumeIntegralInRange<std::uint32_t>(1, 320), (height + 63) / 64);
    const std::uint32_t bits = 1u << data.ConsumeIntegralInRange(0, 3);
    // 300 bytes (just over the header) to 256 MiB, spread over the orders of magnitude.
    const std::uint64_t limit = std::min<std::uint64_t>(
        300 + (std::uint64_t{1} << data.ConsumeIntegralInRange(0, 28)) + data.ConsumeIntegral<std::uint16_t>(),
        std::uint64_t{256} << 20);
    const auto colour_style = data.ConsumeIntegral<std::uint8_t>();
    const auto mask_style = data.ConsumeIntegral<std::uint8_t>();
    // Drawn for each tiler, used or not, so the bytes before the samples have the same layout in
    // all three cases.
    const auto mask_pick_w = data.ConsumeIntegral<std::uint32_t>();
    const auto mask_pick_h = data.ConsumeIntegral<std::uint32_t>();
    std::vector<std::uint8_t> colour = samples(data, std::uint64_t{width} * height * n, colour_style);
    if (n == 4) {
        // Premultiplied: no colour byte above its alpha.
        for (std::uint64_t i = 0; i < colour.size(); i += 4) {
            for (int c = 0; c < 3; ++c) {
                // With alpha 100 the colour (200, 50, 10) becomes (100, 50, 10).
                colour[i + c] = std::min(colour[i + c], colour[i + 3]);
            }
        }
    }
    switch (tiler) {
    case 0:
        check_result(tile_image_without_mask(colour, width, height, n, max_w, max_h), width, height, max_w, max_h,
                     nullptr, 0, bits, limit);
        break;
    case 1: {
        // The mask's sides are picked among the divisors of the image's sides, so each mask sample
        // covers a whole number of pixels. The result is checked with a null mask, since this
        // tiler must leave no packed mask behind.
        const std::uint32_t mask_w = divisor_of(width, mask_pick_w);
        const std::uint32_t mask_h = divisor_of(height, mask_pick_h);
        const std::vector<std::uint8_t> mask = samples(data, std::uint64_t{mask_w} * mask_h, mask_style);
        check_result(tile_image_with_mask(colour, width, height, n, mask, mask_w, mask_h, max_w, max_h), width,
                     height, max_w, max_h, nullptr, 0, bits, limit);
        break;
    }
    default: {
        // Here the mask may be any size from 1 to 400 per side, smaller or larger than the image
        // and without dividing it.
        const std::uint32_t mask_w = 1 + mask_pick_w % 400;
        const std::uint32_t mask_h = 1 + mask_pick_h % 400;
        const std::vector<std::uint8_t> mask = samples(data, std::uint64_t{mask_w} * mask_h, mask_style);
        check_result(
            tile_image_with_packed_mask(colour, width, height, n, mask, mask_w, mask_h, bits, max_w, max_h, limit),
            width, height, max_w, max_h, &mask, mask_w, bits, limit);
        break;
    }
    }
    return 0;
}
