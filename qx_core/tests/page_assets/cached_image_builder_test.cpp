/*
 * Builds cached images from MuPDF images and compares them with the library's own decoding. The
 * images are made from given samples or collected while corpus pages run through a device;
 * build_cached_image cuts them into tiles, and expect_library_pixels decodes the same image again
 * and compares texels and mask samples. The test class catches what is logged, so that a case can
 * also require an exact set of warnings. Images are reference counted, and a test drops its
 * references only after both the build and the comparison.
 */
#include "page_assets/cached_image_builder.hpp"
#include "page_assets/glyph_cache.hpp"
#include "page_assets/image_cache.hpp"
#include "page_assets/image_tiler.hpp"
#include "page_assets/mask_format.hpp"
#include "qx_mupdf/color_params.hpp"
#include "qx_mupdf/context.hpp"
#include "qx_mupdf/document.hpp"
#include "qx_mupdf/guarded_calls.h"

#include <mupdf/fitz.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace qx::core::page_assets {
namespace {

constexpr std::uint64_t MIB = 1024 * 1024;
// These limits leave the small hand-made images in one tile; the soft mask fixtures use far
// tighter ones to force several.
constexpr ImageBuildLimits LIMITS{4096, 4096, 16 * MIB};

std::string corpus_file(const std::string& name) {
    std::string path = QX_SHARED_DIR "/corpus/" + name;
    if (!std::filesystem::is_regular_file(path)) {
        // A missing file throws with its path and the configured directory, so a wrong set-up is
        // not taken for a decoding failure.
        throw std::runtime_error("corpus file " + path + " is missing (QX_SHARED_DIR is " QX_SHARED_DIR ")");
    }
    return path;
}

// Warnings logged while the fixture lives.
class CachedImageBuilder : public ::testing::Test {
protected:
    // The default logger is process-wide, so the earlier one is kept and TearDown puts it back.
    // The ring holds 64 messages and then drops the oldest, so counting by its size works only
    // below that number.
    void SetUp() override {
        previous_ = spdlog::default_logger();
        sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("image_cache_test", sink_));
    }
    void TearDown() override { spdlog::set_default_logger(previous_); }
    // Returns the messages oldest first, as bare text without time or level. They are copied into
    // strings because the payloads point into the temporary list that last_raw returns.
    std::vector<std::string> warnings() const {
        std::vector<std::string> texts;
        for (const auto& message : sink_->last_raw()) {
            texts.emplace_back(message.payload.data(), message.payload.size());
        }
        return texts;
    }

private:
    std::shared_ptr<spdlog::logger> previous_;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

// An image over a w × h pixmap of `colorspace` (none for a stencil's alpha-only pixmap) whose
// samples are `bytes`, rows without padding.
fz_image* image_from_samples(fz_colorspace* colorspace, int w, int h, int alpha, const std::vector<std::uint8_t>& bytes) {
    fz_context* ctx = mupdf::thread_context();
    fz_pixmap* pixmap = fz_new_pixmap(ctx, colorspace, w, h, nullptr, alpha);
    // The copy below runs through the samples without a break, which is right only if the rows
    // have no padding and the byte count matches.
    EXPECT_EQ(static_cast<std::size_t>(pixmap->stride) * static_cast<std::size_t>(h), bytes.size());
    std::copy(bytes.begin(), bytes.end(), pixmap->samples);
    fz_image* image = fz_new_image_from_pixmap(ctx, pixmap, nullptr);
    // The image holds its own reference to the pixmap, so only the local one is dropped. The
    // caller owns the returned image and must drop it.
    fz_drop_pixmap(ctx, pixmap);
    return image;
}

// Texel (x, y) of the image, RGBA, from the level 0 of the tile that holds it, or none when no
// kept tile holds it.
std::optional<std::array<std::uint8_t, 4>> texel_of(const CachedImage& image, std::uint32_t x, std::uint32_t y) {
    for (const ImageTile& tile : image.tiles) {
        if (x >= tile.x && y >= tile.y && x < tile.x + tile.image.width && y < tile.y + tile.image.height) {
            // The position inside the tile is the image position less the tile's corner. For pixel
            // (18, 1) in a tile at (16, 0) that is 16 wide, the offset is (1 * 16 + 2) * 4 = 72
            // bytes after the start of level 0.
            const std::uint64_t at = tile.image.level_offset(0) +
                                     (std::uint64_t{y - tile.y} * tile.image.width + (x - tile.x)) * 4;
            return std::array<std::uint8_t, 4>{tile.image.bytes[at], tile.image.bytes[at + 1],
                                               tile.image.bytes[at + 2], tile.image.bytes[at + 3]};
        }
    }
    return std::nullopt;
}

// For texels that must exist: a missing tile fails the test but returns zeros, so the remaining
// checks still run.
std::array<std::uint8_t, 4> texel(const CachedImage& image, std::uint32_t x, std::uint32_t y) {
    const auto found = texel_of(image, x, y);
    if (!found) {
        ADD_FAILURE() << "no tile holds " << x << ", " << y;
        return {};
    }
    return *found;
}

// Sample (x, y) of level 0 of a tile's mask block, as stored.
std::uint32_t stored_mask_sample(const TileMask& mask, std::uint32_t x, std::uint32_t y) {
    const std::uint64_t bit = mask_sample_bit_offset(mask.width, mask.height, mask.bits, 0, x, y);
    // Samples are packed from the low bit of each word upwards. With 4-bit samples, bit offset 36
    // means word 1, a shift by 4 and a mask of 15.
    return (mask.words[bit / 32] >> (bit % 32)) & ((1u << mask.bits) - 1);
}

// Dropping a pixmap needs the context of the calling thread, which a plain function pointer to
// fz_drop_pixmap could not supply.
struct PixmapDrop {
    void operator()(fz_pixmap* pixmap) const { fz_drop_pixmap(mupdf::thread_context(), pixmap); }
};
using Pixmap = std::unique_ptr<fz_pixmap, PixmapDrop>;

// The library's own decoding of `image`, converted to RGB with `color_params`.
Pixmap library_rgb(fz_image* image, std::uint8_t color_params) {
    fz_context* ctx = mupdf::thread_context();
    ErrorRecord* error = nullptr;
    // The guarded calls report a library error through the record instead of throwing it, so a
    // failed decoding arrives here as a record and a null pixmap.
    Pixmap decoded(guarded_image_pixmap(ctx, image, &error));
    EXPECT_EQ(error, nullptr);
    // RGB samples are returned as decoded. Other colour spaces, BGR among them, are converted with
    // the same colour parameters as the build, since different ones could give other colours.
    if (decoded == nullptr || fz_colorspace_type(ctx, decoded->colorspace) == FZ_COLORSPACE_RGB) {
        return decoded;
    }
    Pixmap rgb(guarded_pixmap_convert(ctx, decoded.get(), fz_device_rgb(ctx), mupdf::unpack_color_params(color_params),
                                      &error));
    EXPECT_EQ(error, nullptr);
    return rgb;
}

// Every pixel of the image equals the library's own RGB decoding of it. A one-channel soft mask
// whose sides divide the image's is multiplied in (a fully clear tile may be dropped); any other
// is packed apart, the texels stay the decoded colour and level 0 of each tile's mask holds the
// quantised mask samples of its window. Returns whether the mask was packed.
bool expect_library_pixels(fz_image* image, const CachedImage& cached, std::uint8_t color_params) {
    fz_context* ctx = mupdf::thread_context();
    const Pixmap rgb = library_rgb(image, color_params);
    if (rgb == nullptr) {
        ADD_FAILURE() << "the library cannot decode the image";
        return false;
    }
    Pixmap mask;
    if (image->mask != nullptr) {
        ErrorRecord* error = nullptr;
        mask.reset(guarded_image_pixmap(ctx, image->mask, &error));
        EXPECT_EQ(error, nullptr);
        // The builder ignores a mask with more than one channel, so the expectation drops it too
        // and the image counts as unmasked.
        if (mask != nullptr && mask->n != 1) {
            mask.reset();
        }
    }
    // Both sides must divide. For a 4 x 2 image, a 2 x 2 mask is multiplied in, while a 3 x 2 mask
    // is packed because 4 % 3 = 1.
    const bool multiplied = mask != nullptr && rgb->w % mask->w == 0 && rgb->h % mask->h == 0;
    const bool packed = mask != nullptr && !multiplied;
    EXPECT_EQ(cached.image_width, static_cast<std::uint32_t>(rgb->w));
    EXPECT_EQ(cached.image_height, static_cast<std::uint32_t>(rgb->h));
    // Mismatches are counted and checked once, so a wrong image gives one failure rather than one
    // for each pixel.
    std::uint64_t mismatches = 0;
    for (int y = 0; y < rgb->h; ++y) {
        for (int x = 0; x < rgb->w; ++x) {
            const std::uint8_t* p = rgb->samples + static_cast<std::ptrdiff_t>(y) * rgb->stride + x * rgb->n;
            // A decoded image without alpha is expected to be opaque, hence the 255.
            std::array<std::uint8_t, 4> expected{p[0], p[1], p[2], rgb->alpha != 0 ? p[3] : std::uint8_t{255}};
            if (multiplied) {
                // One mask sample covers a whole block of pixels. With an image 40 wide and a mask
                // 20 wide the blocks are 2 wide, so pixel 5 reads sample 5 / 2 = 2.
                const std::uint8_t m =
                    mask->samples[(y / (rgb->h / mask->h)) * mask->stride + x / (rgb->w / mask->w)];
                // Colour and alpha are scaled by the same coverage, so the expected texels are
                // premultiplied. Without an alpha of its own, the image takes the mask sample as
                // alpha.
                expected = {multiply_coverage(p[0], m), multiply_coverage(p[1], m), multiply_coverage(p[2], m),
                            rgb->alpha != 0 ? multiply_coverage(p[3], m) : m};
            }
            const auto found = texel_of(cached, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
            // A pixel that no tile holds is a mismatch only if it should be visible. With a packed
            // mask it is not counted, because the coverage is then not part of the expected texel.
            mismatches += found ? *found != expected : !packed && expected[3] != 0;
        }
    }
    EXPECT_EQ(mismatches, 0u);
    std::uint64_t mask_mismatches = 0;
    for (const ImageTile& tile : cached.tiles) {
        if (!packed) {
            EXPECT_EQ(tile.mask.bits, 0u);
            continue;
        }
        const TileMask& m = tile.mask;
        // Quantising divides by the step between two levels: 255 for 1 bit, 85 for 2, 17 for 4 and
        // 1 for 8. A sample of 200 is thus stored at 2 bits as 200 / 85 = 2. A tile without mask
        // bits takes 1, as the formula would divide by zero.
        const std::uint32_t divisor = m.bits == 0 ? 1 : 255 / ((1u << m.bits) - 1);
        for (std::uint32_t j = 0; j < m.height; ++j) {
            for (std::uint32_t i = 0; i < m.width; ++i) {
                // The tile's mask is a window into the whole mask, so its corner (m.x, m.y) is
                // added to find the library's sample. The stored copy counts from its own corner.
                const std::uint8_t sample = mask->samples[(m.y + j) * mask->stride + m.x + i];
                mask_mismatches += stored_mask_sample(m, i, j) != sample / divisor;
            }
        }
    }
    EXPECT_EQ(mask_mismatches, 0u);
    return packed;
}

TEST_F(CachedImageBuilder, ColourImagesConvertToRgb) {
    fz_context* ctx = mupdf::thread_context();
    struct Case {
        const char* name;
        fz_colorspace* colorspace;
        std::vector<std::uint8_t> samples;  // 2 × 1 pixels
        std::uint8_t transparency;
    };
    const Case cases[] = {
        {"RGB", fz_device_rgb(ctx), {10, 20, 30, 40, 50, 60}, 0},
        {"BGR", fz_device_bgr(ctx), {30, 20, 10, 60, 50, 40}, 0},
        {"gray", fz_device_gray(ctx), {0, 255}, 0},
        {"CMYK", fz_device_cmyk(ctx), {0, 0, 0, 0, 255, 0, 255, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fz_image* image = image_from_samples(c.colorspace, 2, 1, 0, c.samples);
        const CachedImage cached = build_cached_image(image, false, 0, LIMITS);
        EXPECT_EQ(cached.transparency, c.transparency);
        ASSERT_EQ(cached.tiles.size(), 1u);
        expect_library_pixels(image, cached, 0);
        // The library comparison alone would accept a mistake shared by both sides, so the channel
        // order is also checked against fixed values: bytes 30, 20, 10 must come out as 10, 20,
        // 30.
        if (c.colorspace == fz_device_bgr(ctx)) {
            EXPECT_EQ(texel(cached, 0, 0), (std::array<std::uint8_t, 4>{10, 20, 30, 255}));
        }
        fz_drop_image(ctx, image);
    }
    EXPECT_TRUE(warnings().empty());
}

// The 1000 x 10 coverage values go into the tile's 8-bit mask at full size, while the colour part
// shrinks to a single white texel. The reported image size is that of the texel grid, 1 x 1, not
// of the stencil.
TEST_F(CachedImageBuilder, StencilIsOneWhiteTexelPerGridCell) {
    fz_context* ctx = mupdf::thread_context();
    std::vector<std::uint8_t> coverage(1000 * 10, 255);
    // One clear sample among covered ones, so the stencil is not uniform.
    coverage[3] = 0;
    fz_image* image = image_from_samples(nullptr, 1000, 10, 1, coverage);
    const CachedImage cached = build_cached_image(image, true, 0, LIMITS);
    // The image is dropped before the checks, so the cached result must not depend on it.
    fz_drop_image(ctx, image);
    EXPECT_EQ(cached.image_width, 1u);
    EXPECT_EQ(cached.image_height, 1u);
    EXPECT_EQ(cached.transparency, 1);
    ASSERT_EQ(cached.tiles.size(), 1u);
    const TileMask& mask = cached.tiles[0].mask;
    EXPECT_EQ(mask.bits, 8u);
    EXPECT_EQ(mask.width, 1000u);
    EXPECT_EQ(mask.height, 10u);
    EXPECT_EQ(texel(cached, 0, 0), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
    EXPECT_TRUE(warnings().empty());
}

TEST_F(CachedImageBuilder, FailuresGiveNoImageAndOneWarning) {
    fz_context* ctx = mupdf::thread_context();
    struct Case {
        const char* name;
        fz_image* image;
        bool stencil;
        std::string warning;
    };
    // A stencil image whose fields say 0 × 10; a colour image drawn as stencil (no alpha); a
    // stencil pixmap drawn as colour image (no colorspace).
    fz_image* empty_stencil = image_from_samples(nullptr, 1, 1, 1, {255});
    // Only the size fields change; the pixmap behind the image remains 1 x 1. The expected warning
    // quotes the fields, so it is these that the builder must look at.
    empty_stencil->w = 0;
    empty_stencil->h = 10;
    const Case cases[] = {
        {"zero-size stencil", empty_stencil, true, "Expected stencil mask to have some samples, but it was 0 x 10"},
        {"colour as stencil", image_from_samples(fz_device_rgb(ctx), 1, 1, 0, {1, 2, 3}), true,
         "Expected pixmap to have an alpha channel, but it didn't"},
        {"stencil as colour", image_from_samples(nullptr, 1, 1, 1, {255}), false,
         "Failed to convert pixmap because it has no colorspace"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Warnings of earlier cases stay in the ring, so each case counts from the number it
        // starts with.
        const std::size_t before = warnings().size();
        const CachedImage cached = build_cached_image(c.image, c.stencil, 0, LIMITS);
        EXPECT_EQ(cached.transparency, NO_IMAGE);
        EXPECT_TRUE(cached.tiles.empty());
        const std::vector<std::string> logged = warnings();
        ASSERT_EQ(logged.size(), before + 1);
        EXPECT_EQ(logged.back(), c.warning);
    }
    // A failed image stays cached: drawing it again logs nothing more.
    ImageCache cache(4096, 4096, 0);
    const std::uint64_t key = cache_library_image(cache, empty_stencil, true, 0);
    cache_library_image(cache, empty_stencil, true, 0);
    // The loop logged three warnings and the first cache call one more. The second call must find
    // the failed entry and add none, which leaves 4.
    EXPECT_EQ(warnings().size(), 4u);
    ASSERT_TRUE(find_cached_image(cache, key));
    EXPECT_EQ(find_cached_image(cache, key)->transparency, NO_IMAGE);
    // The images are dropped only now because the cache calls above use the empty stencil once
    // more.
    for (const Case& c : cases) {
        fz_drop_image(ctx, c.image);
    }
}

// The warnings field also fixes the silent cases: a mask that is multiplied in or packed must log
// nothing, and an ignored one must log its channel count.
TEST_F(CachedImageBuilder, SoftMasks) {
    fz_context* ctx = mupdf::thread_context();
    struct Case {
        const char* name;
        // With alpha, a gray pixmap has two bytes per pixel, so the 2 x 2 mask of the last case
        // lists eight values and counts as two channels.
        int mask_width, alpha;
        std::vector<std::uint8_t> mask;
        std::uint8_t transparency;
        std::uint32_t mask_bits;  // of the tile
        std::vector<std::string> warnings;
    };
    // A 4 × 2 RGB image; a one-channel mask whose sides divide the image's is multiplied in, one
    // that does not stays apart, and one with two channels is ignored.
    const Case cases[] = {
        {"dividing", 2, 0, {255, 0, 255, 255}, 1, 0, {}},
        {"packed", 3, 0, {255, 0, 255, 255, 255, 255}, 1, 8, {}},
        {"two channels", 2, 1, {255, 255, 0, 0, 255, 255, 255, 255}, 0, 0,
         {"Expected image mask to have exactly 1 channel, got 2 instead"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fz_image* mask = image_from_samples(fz_device_gray(ctx), c.mask_width, 2, c.alpha, c.mask);
        fz_pixmap* pixmap = fz_new_pixmap(ctx, fz_device_rgb(ctx), 4, 2, nullptr, 0);
        fz_clear_pixmap_with_value(ctx, pixmap, 100);
        fz_image* image = fz_new_image_from_pixmap(ctx, pixmap, mask);
        fz_drop_pixmap(ctx, pixmap);
        // The image keeps its own reference to the mask, so the local one can go before the build.
        fz_drop_image(ctx, mask);
        const std::size_t before = warnings().size();
        const CachedImage cached = build_cached_image(image, false, 0, LIMITS);
        EXPECT_EQ(cached.transparency, c.transparency);
        ASSERT_EQ(cached.tiles.size(), 1u);
        EXPECT_EQ(cached.tiles[0].mask.bits, c.mask_bits);
        const std::vector<std::string> logged = warnings();
        // Only the warnings added by this case are compared; those before it belong to earlier
        // cases.
        EXPECT_EQ(std::vector<std::string>(logged.begin() + static_cast<std::ptrdiff_t>(before), logged.end()),
                  c.warnings);
        fz_drop_image(ctx, image);
    }
}

// A device that keeps every image a page paints.
struct ImageCollector {
    // The base must be the first member: the library passes a pointer to it, and the callback
    // casts that pointer back to the whole struct.
    fz_device base;
    std::vector<fz_image*>* images;
};

// The page run may release the image once the callback returns, so a reference is kept for the
// later build. Each entry in the list therefore owns one reference.
void collect_image(fz_context* ctx, fz_device* device, fz_image* image, fz_matrix, float, fz_color_params) {
    reinterpret_cast<ImageCollector*>(device)->images->push_back(fz_keep_image(ctx, image));
}

TEST_F(CachedImageBuilder, CorpusImagesMatchTheLibrarysDecoding) {
    fz_context* ctx = mupdf::thread_context();
    for (const char* name : {"imagemagick-images.pdf", "grayscale-image.pdf", "imagemagick-CCITTFaxDecode.pdf",
                             "pdflatex-image.pdf", "GeoTopo-komprimiert.pdf"}) {
        SCOPED_TRACE(name);
        auto document = mupdf::open_document(corpus_file(name));
        ASSERT_TRUE(document);
        auto pages = mupdf::page_count(*document);
        ASSERT_TRUE(pages);
        std::vector<fz_image*> images;
        for (std::int32_t number = 0; number < *pages; ++number) {
            auto page = mupdf::load_page(*document, number);
            ASSERT_TRUE(page);
            // The library allocates the size of the whole struct and clears it. Paint operations
            // without a callback are skipped, so only fill_image has to be set.
            auto* collector = reinterpret_cast<ImageCollector*>(fz_new_device_of_size(ctx, sizeof(ImageCollector)));
            collector->base.fill_image = collect_image;
            collector->images = &images;
            ErrorRecord* error = nullptr;
            guarded_page_run(ctx, page->get(), &collector->base, &fz_identity, nullptr, &error);
            EXPECT_EQ(error, nullptr);
            // MuPDF expects a device to be closed before it is dropped.
            fz_close_device(ctx, &collector->base);
            fz_drop_device(ctx, &collector->base);
        }
        ASSERT_FALSE(images.empty());
        // An image painted several times is in the list once per painting. Sorting the pointers
        // puts equal ones side by side, so that each image is built and compared only once.
        std::sort(images.begin(), images.end());
        for (auto it = std::adjacent_find(images.begin(), images.end()); it != images.end();
             it = std::adjacent_find(it, images.end())) {
            // The duplicate's own reference is dropped before its entry goes. The search goes on
            // from the same place, so a third copy is found too: A A A B becomes A A B and then A
            // B.
            fz_drop_image(ctx, *it);
            it = images.erase(it);
        }
        for (fz_image* image : images) {
            const CachedImage cached = build_cached_image(image, false, DEFAULT_COLOR_PARAMS, LIMITS);
            EXPECT_NE(cached.transparency, NO_IMAGE);
            expect_library_pixels(image, cached, DEFAULT_COLOR_PARAMS);
            fz_drop_image(ctx, image);
        }
    }
    EXPECT_TRUE(warnings().empty());
}

// Soft masks made here: random coverage over a random image, with mask sizes that divide the
// image's (multiplied in) and that do not (packed apart), at every mask depth, under tile and
// mask-block limits small enough to give several tiles and windows.
TEST_F(CachedImageBuilder, SoftMaskFixturesMatchTheLibrarysDecoding) {
    fz_context* ctx = mupdf::thread_context();
    std::mt19937 random(20);
    struct Case {
        int mask_width, mask_height, bits;
        bool packed;
    };
    // The image is 40 x 30. Masks of 20 x 15 and 40 x 30 divide it and are multiplied in. The
    // others do not, whether smaller, larger as 61 x 45, or narrower and taller as 7 x 90, and are
    // packed.
    const Case cases[] = {{20, 15, 8, false}, {40, 30, 8, false}, {33, 17, 1, true},
                          {33, 17, 2, true},  {61, 45, 4, true},  {7, 90, 8, true}};
    // With tile sides of at most 16, the 40 x 30 image cannot fit in one tile, so positions in
    // tiles and mask windows differ from those in the whole image.
    constexpr ImageBuildLimits small{16, 16, 600};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.mask_width << "x" << c.mask_height << " at " << c.bits << " bits");
        std::vector<std::uint8_t> coverage(static_cast<std::size_t>(c.mask_width * c.mask_height));
        for (std::uint8_t& sample : coverage) {
            const std::uint32_t pick = random() % 4;
            // About a quarter of the samples are fully clear and a quarter fully covered, so that
            // both extremes occur often beside values in between.
            sample = pick == 0 ? 0 : pick == 1 ? 255 : static_cast<std::uint8_t>(random());
        }
        fz_image* mask = image_from_samples(fz_device_gray(ctx), c.mask_width, c.mask_height, 0, coverage);
        // The samples themselves still have eight bits; only the depth recorded in the image
        // changes, and the stored mask is expected to follow it.
        mask->bpc = static_cast<std::uint8_t>(c.bits);
        std::vector<std::uint8_t> colour(40 * 30 * 3);
        for (std::uint8_t& byte : colour) {
            byte = static_cast<std::uint8_t>(random());
        }
        fz_pixmap* pixmap = fz_new_pixmap(ctx, fz_device_rgb(ctx), 40, 30, nullptr, 0);
        std::copy(colour.begin(), colour.end(), pixmap->samples);
        fz_image* image = fz_new_image_from_pixmap(ctx, pixmap, mask);
        fz_drop_pixmap(ctx, pixmap);
        fz_drop_image(ctx, mask);
        const CachedImage cached = build_cached_image(image, false, DEFAULT_COLOR_PARAMS, small);
        EXPECT_EQ(cached.transparency, 1);
        EXPECT_GT(cached.tiles.size(), 1u);
        // The return value says which way the mask went, so a mask treated the wrong way fails
        // even when its pixels agree.
        EXPECT_EQ(expect_library_pixels(image, cached, DEFAULT_COLOR_PARAMS), c.packed);
        for (const ImageTile& tile : cached.tiles) {
            // A multiplied mask leaves no bits in the tile; any mask that is stored must have
            // exactly the depth set above.
            EXPECT_TRUE(tile.mask.bits == 0 || tile.mask.bits == static_cast<std::uint32_t>(c.bits));
        }
        fz_drop_image(ctx, image);
    }
    EXPECT_TRUE(warnings().empty());
}

}  // namespace
}  // namespace qx::core::page_assets
