/*
 * Turns a MuPDF image into the tiled CachedImage that the image cache stores under the image's
 * key. cache_library_image looks the key up first and builds only on a miss; build_cached_image
 * decodes the image and its soft mask within a pixel budget, then hands them to build_stencil or
 * build_colour. Both check channel and byte counts before the tilers read the samples, and a
 * failed check gives an image marked NO_IMAGE with a warning in the log, not an exception. Decoded
 * pixmaps are held by owners, and the sample spans point into them, so an owner must outlive its
 * spans.
 */
#include "page_assets/cached_image_builder.hpp"

#include "page_assets/image_decode_budget.hpp"
#include "page_assets/image_tiler.hpp"
#include "page_assets/packed_mask_tiler.hpp"
#include "qx_mupdf/color_params.hpp"
#include "qx_mupdf/context.hpp"
#include "qx_mupdf/errors.hpp"
#include "qx_mupdf/image_decoding.hpp"
#include "qx_mupdf/owned.hpp"
#include "utils/saturating.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qx::core::page_assets {
namespace {

using PixmapRef = mupdf::Owned<fz_pixmap>;
using ImageRef = mupdf::Owned<fz_image>;

std::string error_text(ErrorRecord* record) {
    return mupdf::format_binding_error(mupdf::BindingError{mupdf::error_from_record(record)});
}

CachedImage no_image() {
    CachedImage image;
    image.transparency = NO_IMAGE;
    return image;
}

std::uint32_t side(int value) { return value > 0 ? static_cast<std::uint32_t>(value) : 0; }

// A pixmap's samples: its size, channel count and rows without padding.
struct Samples {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t n = 0;
    std::vector<std::uint8_t> copy;  // used when the pixmap's rows are padded
    // Points into the pixmap, or into `copy` when rows were padded. Moving a Samples keeps the
    // span valid because the vector's buffer moves along; a copied Samples would still point at
    // the buffer of the one it was copied from.
    std::span<const std::uint8_t> bytes;

    std::uint64_t byte_count() const { return pixmap_byte_count(width, height, n); }
};

// The pixmap's samples as width × height × n bytes; rows are copied out when padded. None when
// the pixmap's stride is shorter than a row, which no pixmap of the library has.
std::optional<Samples> samples_of(const fz_pixmap* pixmap) {
    Samples s;
    s.width = side(pixmap->w);
    s.height = side(pixmap->h);
    s.n = static_cast<std::uint32_t>(pixmap->n);
    const std::uint64_t row = std::uint64_t{s.width} * s.n;
    const std::ptrdiff_t stride = pixmap->stride;
    // An empty pixmap returns with no bytes before its stride or samples are looked at; callers
    // have to reject the zero count.
    if (s.byte_count() == 0) {
        return s;
    }
    if (stride < 0 || static_cast<std::uint64_t>(stride) < row) {
        return std::nullopt;
    }
    if (static_cast<std::uint64_t>(stride) == row) {
        s.bytes = std::span<const std::uint8_t>(pixmap->samples, s.byte_count());
        return s;
    }
    // Drops the padding at each row's end. With width 5, n 3 and stride 16 a row is 15 bytes, so
    // row 1 is read from offset 16 and written at offset 15.
    s.copy.resize(s.byte_count());
    for (std::uint64_t y = 0; y < s.height; ++y) {
        std::copy_n(pixmap->samples + y * static_cast<std::uint64_t>(stride), row, s.copy.data() + y * row);
    }
    s.bytes = s.copy;
    return s;
}

// `image` decoded within the pixel budget: halved while decoding where the library can, not
// decoded at all (a warning, none) where it would exceed the budget regardless.
// A decoded image and the size it is built at: the image's own, or the pixmap's when it was
// decoded halved.
struct Decoded {
    PixmapRef pixmap;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Why an image was not decoded; `over_budget` when it was refused for its size (the page is then
// told as failed: a few bytes claiming huge sizes must not pass for a blank page).
struct DecodeFailure {
    std::string text;
    bool over_budget = false;
};

std::expected<Decoded, DecodeFailure> decode_within_budget(fz_context* ctx, fz_image* image, std::string_view what,
                                                          std::uint64_t budget) {
    // A negative side is raised to 0 first, as the cast would otherwise turn it into a huge
    // unsigned size.
    const auto halvings = decode_halvings(static_cast<std::uint64_t>(std::max(image->w, 0)),
                                          static_cast<std::uint64_t>(std::max(image->h, 0)),
                                          mupdf::halves_while_decoding(image), budget);
    if (!halvings) {
        std::string failure = fmt::format("Failed to convert {} to pixmap: {} x {} pixels are more than the {} that can be decoded",
                                          what, image->w, image->h, budget);
        spdlog::warn("{}", failure);
        return std::unexpected(DecodeFailure{std::move(failure), true});
    }
    ErrorRecord* error = nullptr;
    PixmapRef pixmap(*halvings == 0 ? guarded_image_pixmap(ctx, image, &error)
                                    : guarded_image_pixmap_halved(ctx, image, *halvings, &error));
    // Failure is reported through `error`, so the pixmap must not be read before this test.
    if (error != nullptr) {
        std::string failure = fmt::format("Failed to convert {} to pixmap: {}", what, error_text(error));
        spdlog::warn("{}", failure);
        return std::unexpected(DecodeFailure{std::move(failure), false});
    }
    // Refers to the pixmap itself, not to its owner, so its size can still be read after the owner
    // is moved in the same initialiser. An image decoded without halving keeps its own declared
    // size, and the byte counts checked later reveal a pixmap that differs from it.
    const fz_pixmap& made = *pixmap;
    return *halvings == 0 ? Decoded{std::move(pixmap), side(image->w), side(image->h)}
                          : Decoded{std::move(pixmap), side(made.w), side(made.h)};
}

// The soft mask of `image` as one-byte samples with its bits, or none (with a warning where the
// mask is unusable).
struct SoftMask {
    PixmapRef pixmap;
    std::uint32_t bits = 8;
};

std::optional<SoftMask> soft_mask_of(fz_context* ctx, const fz_image* image, std::uint64_t budget) {
    if (image->mask == nullptr) {
        return std::nullopt;
    }
    // Holds a reference of its own to the mask image, which is still needed for its bpc after
    // decoding. Any failure here returns none, and the image is then built without a mask.
    const ImageRef mask_image(mupdf::keep(image->mask));
    std::expected<Decoded, DecodeFailure> decoded = decode_within_budget(ctx, mask_image.get(), "image mask", budget);
    if (!decoded) return std::nullopt;
    PixmapRef pixmap = std::move(decoded->pixmap);
    if (pixmap->n != 1) {
        spdlog::warn("Expected image mask to have exactly 1 channel, got {} instead", pixmap->n);
        return std::nullopt;
    }
    // build_colour takes remainders by the mask's width and height, so neither may be 0.
    if (pixmap->w <= 0 || pixmap->h <= 0) {
        spdlog::warn("Expected image mask to have some samples, but it had none");
        return std::nullopt;
    }
    return SoftMask{std::move(pixmap), mask_bits_for_bpc(mask_image->bpc)};
}

CachedImage build_stencil(const fz_image* image, const fz_pixmap* pixmap, std::uint32_t width, std::uint32_t height,
                          const ImageBuildLimits& limits) {
    if (pixmap->alpha == 0) {
        spdlog::warn("Expected pixmap to have an alpha channel, but it didn't");
        return no_image();
    }
    // In MuPDF n counts the alpha channel too, so alpha with n of 1 means the samples are pure
    // coverage.
    if (pixmap->n != 1) {
        spdlog::warn("Expected pixmap to have exactly 1 channel, got {} instead", pixmap->n);
        return no_image();
    }
    const std::uint32_t bits = mask_bits_for_bpc(image->bpc);
    const std::optional<StencilGrid> grid = stencil_grid(width, height, bits, limits.mask_byte_limit);
    if (!grid) {
        spdlog::warn("Expected stencil mask to have some samples, but it was {} x {}", width, height);
        return no_image();
    }
    const std::optional<Samples> coverage = samples_of(pixmap);
    const std::uint64_t expected = pixmap_byte_count(width, height, 1);
    const std::uint64_t actual = coverage ? coverage->byte_count() : 0;
    if (!coverage || actual != expected) {
        spdlog::warn("Expected pixmap to have {} bytes, got {} instead", expected, actual);
        return no_image();
    }
    // A stencil has no colour of its own, so each grid cell becomes one white RGB pixel and the
    // coverage supplies the shape. The tile limits of 1 × 1 give each of these pixels its own
    // tile, and so its own part of the mask.
    const std::vector<std::uint8_t> white(pixmap_byte_count(grid->columns, grid->rows, 3), 255);
    return tile_image_with_packed_mask(white, grid->columns, grid->rows, 3, coverage->bytes, width, height, bits, 1,
                                       1, limits.mask_byte_limit);
}

CachedImage build_colour(fz_context* ctx, PixmapRef pixmap, std::uint32_t width, std::uint32_t height,
                         std::optional<SoftMask> mask,
                         std::uint8_t color_params, const ImageBuildLimits& limits) {
    if (pixmap->colorspace == nullptr) {
        spdlog::warn("Failed to convert pixmap because it has no colorspace");
        return no_image();
    }
    // Conversion has to come before samples_of, whose span would otherwise point into the pixmap
    // being replaced.
    if (fz_colorspace_type(ctx, pixmap->colorspace) != FZ_COLORSPACE_RGB) {
        ErrorRecord* error = nullptr;
        PixmapRef converted(guarded_pixmap_convert(ctx, pixmap.get(), fz_device_rgb(ctx),
                                                   mupdf::unpack_color_params(color_params), &error));
        if (error != nullptr) {
            spdlog::warn("Failed to convert pixmap color to RGB: {}", error_text(error));
            return no_image();
        }
        pixmap = std::move(converted);
    }
    // Three colour channels plus alpha where present; a pixmap with further channels fails the
    // test below.
    const std::uint32_t channels = pixmap->alpha != 0 ? 4 : 3;
    if (static_cast<std::uint32_t>(pixmap->n) != channels) {
        spdlog::warn("Expected pixmap to have {} channels, got {} instead", channels, pixmap->n);
        return no_image();
    }
    const std::uint64_t expected = pixmap_byte_count(width, height, channels);
    const std::optional<Samples> samples = samples_of(pixmap.get());
    const std::uint64_t actual = samples ? samples->byte_count() : 0;
    // An empty image would pass the comparison as 0 against 0, so a zero size is refused
    // separately.
    if (!samples || actual != expected || expected == 0) {
        spdlog::warn("Expected pixmap to have {} bytes, got {} instead", expected, actual);
        return no_image();
    }
    if (!mask) {
        return tile_image_without_mask(samples->bytes, width, height, channels, limits.max_tile_width,
                                       limits.max_tile_height);
    }
    const std::optional<Samples> mask_samples = samples_of(mask->pixmap.get());
    if (!mask_samples) {
        return tile_image_without_mask(samples->bytes, width, height, channels, limits.max_tile_width,
                                       limits.max_tile_height);
    }
    const std::uint32_t mask_width = mask_samples->width;
    const std::uint32_t mask_height = mask_samples->height;
    // When both sides divide evenly, each mask sample covers a whole number of pixels: a 1000 ×
    // 600 image with a 500 × 200 mask has 2 × 3 pixels per sample. A mask larger than the image,
    // such as 1500 × 600, leaves a remainder of 1000 and takes the packed path.
    if (width % mask_width == 0 && height % mask_height == 0) {
        return tile_image_with_mask(samples->bytes, width, height, channels, mask_samples->bytes, mask_width,
                                    mask_height, limits.max_tile_width, limits.max_tile_height);
    }
    return tile_image_with_packed_mask(samples->bytes, width, height, channels, mask_samples->bytes, mask_width,
                                       mask_height, mask->bits, limits.max_tile_width, limits.max_tile_height,
                                       limits.mask_byte_limit);
}

}  // namespace

std::optional<StencilGrid> stencil_grid(std::uint32_t width, std::uint32_t height, std::uint32_t bits,
                                        std::uint64_t mask_byte_limit) {
    // The cell is made as wide as allowed, then as high as keeps width × height × 1.0201 within s
    // × s, counting a width below 16 as 16. For s = 1024, a 3000 × 1000 stencil gets cells 3000
    // wide and 1048576 / 3060.3, so 342, high: one column and three rows.
    const float s = static_cast<float>(max_mask_side(mask_byte_limit, bits));
    const std::uint32_t cell_width = std::min(utils::saturating_u32((s / 16.3216F) * s), width);
    const std::uint32_t cell_height = std::min(
        utils::saturating_u32((s / (std::max(static_cast<float>(cell_width), 16.0F) * 1.0201F)) * s), height);
    // A zero side of the stencil or a zero mask side ends here, which also keeps the divisions
    // below from dividing by 0.
    if (cell_width == 0 || cell_height == 0) {
        return std::nullopt;
    }
    const auto cells = [](std::uint32_t total, std::uint32_t cell) {
        // Rounds up so that a partial last cell is counted; the sum is taken in 64 bits because it
        // could wrap in 32.
        return static_cast<std::uint32_t>((std::uint64_t{total} + cell - 1) / cell);
    };
    return StencilGrid{cell_width, cell_height, cells(width, cell_width), cells(height, cell_height)};
}

// Depths of 1, 2 and 4 are kept; any other value, such as 16 or 0, becomes 8.
std::uint32_t mask_bits_for_bpc(int bits_per_component) {
    return bits_per_component == 1 || bits_per_component == 2 || bits_per_component == 4
               ? static_cast<std::uint32_t>(bits_per_component)
               : 8;
}

CachedImage build_cached_image(fz_image* image, bool stencil, std::uint8_t color_params,
                               const ImageBuildLimits& limits) {
    fz_context* ctx = mupdf::thread_context();
    std::expected<Decoded, DecodeFailure> decoded = decode_within_budget(ctx, image, "image", limits.decode_pixel_budget);
    if (!decoded) {
        CachedImage failed = no_image();
        // Only a refusal for size is passed on as a failure text; other decoding errors are logged
        // and leave a plain NO_IMAGE result.
        if (decoded.error().over_budget) failed.failure = std::move(decoded.error().text);
        return failed;
    }
    // Only the pixmap is moved out; the width and height in `decoded` are still used below.
    PixmapRef pixmap = std::move(decoded->pixmap);
    std::optional<SoftMask> mask = soft_mask_of(ctx, image, limits.decode_pixel_budget);
    if (stencil) {
        if (mask) {
            spdlog::warn("Expected pixmap to not have a mask, ignoring");
            mask.reset();
        }
        return build_stencil(image, pixmap.get(), decoded->width, decoded->height, limits);
    }
    return build_colour(ctx, std::move(pixmap), decoded->width, decoded->height, std::move(mask), color_params, limits);
}

std::uint64_t cache_library_image(ImageCache& cache, fz_image* image, bool stencil, std::uint8_t color_params) {
    const std::uint64_t key = image_key(image);
    if (find_cached_image(cache, key)) {
        return key;
    }
    const ImageBuildLimits limits{cache.max_tile_width(), cache.max_tile_height(), cache.mask_byte_limit()};
    // A NO_IMAGE result is inserted like any other, and the key is returned either way, so the
    // caller learns of a failure from the cached entry, not from this return value.
    cache.insert(image, build_cached_image(image, stencil, color_params, limits));
    return key;
}

}  // namespace qx::core::page_assets
