// Images whose files claim more pixels than can be shown: decoding stays within a pixel budget,
// halved while decoding where the library can (streamed kinds), not at all where it cannot
// (kinds it decodes whole, such as PNG and TIFF).
#include "page_assets/cached_image_builder.hpp"
#include "page_assets/image_decode_budget.hpp"

#include "qx_mupdf/context.hpp"

#include <mupdf/fitz.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <gtest/gtest.h>

#include <vector>

namespace qx::core::page_assets {
namespace {

TEST(HugeImages, HalvingsBringTheDecodedPixelsWithinTheBudget) {
    constexpr std::uint64_t BUDGET = DECODE_PIXEL_BUDGET;
    const struct {
        std::uint64_t width, height;
        bool halves;
        std::optional<int> halvings;
    } cases[] = {
        {4000, 3000, false, 0},
        {11585, 11585, false, 0},          // just within: decoded whole
        {20000, 20000, false, std::nullopt},  // a PNG or TIFF claiming 20,000 x 20,000: not decoded
        {20000, 20000, true, 1},           // 10,000 x 10,000
        {100000, 100000, true, 4},         // 6,250 x 6,250
        {1u << 31, 1u << 31, true, std::nullopt},  // more than six halvings
        {1u << 30, 4, true, std::nullopt},  // the library stops halving a side below 3
        {100000000, 1, false, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode_halvings(c.width, c.height, c.halves, BUDGET), c.halvings)
            << c.width << " x " << c.height << (c.halves ? " halving" : " whole");
    }
}

// A 100 x 100 RGB image, as a PNG file's image or as raw samples streamed through the library.
fz_image* test_image(bool png) {
    fz_context* ctx = mupdf::thread_context();
    if (png) {
        fz_pixmap* pixmap = fz_new_pixmap(ctx, fz_device_rgb(ctx), 100, 100, nullptr, 0);
        fz_clear_pixmap_with_value(ctx, pixmap, 200);
        fz_buffer* file = fz_new_buffer_from_pixmap_as_png(ctx, pixmap, fz_default_color_params);
        fz_image* image = fz_new_image_from_buffer(ctx, file);
        fz_drop_buffer(ctx, file);
        fz_drop_pixmap(ctx, pixmap);
        return image;
    }
    const std::vector<unsigned char> samples(100 * 100 * 3, 200);
    fz_compressed_buffer* buffer = fz_malloc_struct(ctx, fz_compressed_buffer);
    buffer->buffer = fz_new_buffer_from_copied_data(ctx, samples.data(), samples.size());
    buffer->params.type = FZ_IMAGE_RAW;
    return fz_new_image_from_compressed_buffer(ctx, 100, 100, 8, fz_device_rgb(ctx), 72, 72, 0, 0, nullptr, nullptr,
                                               buffer, nullptr);
}

TEST(HugeImages, AnImageBeyondTheBudgetIsHalvedOrNotDecoded) {
    auto previous = spdlog::default_logger();
    auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("huge_images", sink));
    ImageBuildLimits limits{4096, 4096, 16u << 20};
    limits.decode_pixel_budget = 2500;  // a 100 x 100 image is four times too large

    fz_context* ctx = mupdf::thread_context();
    fz_image* streamed = test_image(false);
    const CachedImage halved = build_cached_image(streamed, false, 0, limits);
    EXPECT_EQ(halved.image_width, 50U);
    EXPECT_EQ(halved.image_height, 50U);
    EXPECT_FALSE(halved.tiles.empty());
    fz_drop_image(ctx, streamed);

    fz_image* png = test_image(true);
    const CachedImage refused = build_cached_image(png, false, 0, limits);
    EXPECT_TRUE(refused.tiles.empty());
    fz_drop_image(ctx, png);
    const auto logged = sink->last_formatted();
    ASSERT_FALSE(logged.empty());
    EXPECT_NE(logged.back().find("Failed to convert image to pixmap: 100 x 100 pixels are more than the 2500 that can "
                                 "be decoded"),
              std::string::npos)
        << logged.back();

    // Within the budget nothing changes.
    limits.decode_pixel_budget = DECODE_PIXEL_BUDGET;
    png = test_image(true);
    const CachedImage whole = build_cached_image(png, false, 0, limits);
    EXPECT_EQ(whole.image_width, 100U);
    EXPECT_FALSE(whole.tiles.empty());
    fz_drop_image(ctx, png);
    spdlog::set_default_logger(previous);
}

}  // namespace
}  // namespace qx::core::page_assets
