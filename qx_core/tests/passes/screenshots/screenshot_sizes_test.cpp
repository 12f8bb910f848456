// Screenshot arithmetic without a GPU: row pitches and buffer sizes, the admission limits, the
// aspect factors and tile matrices, and the stitching of read-back tiles.

#include "passes/screenshot/screenshot.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace qx::core::passes {
namespace {

TEST(ScreenshotSizes, RowPitchAndTransferBufferBytes) {
    const struct {
        std::uint32_t width, height;
        std::uint64_t pitch, buffer;
    } cases[] = {{1000, 600, 4096, 2'457'600}, {1024, 768, 4352, 3'342'336}, {63, 1, 256, 256},
                 {64, 48, 512, 24'576},        {1, 1, 256, 256},            {4'294'967'295u, 1, 17'179'869'184, 17'179'869'184}};
    for (const auto& c : cases) {
        EXPECT_EQ(row_pitch(c.width), c.pitch) << c.width;
        EXPECT_EQ(row_pitch(c.width) * c.height, c.buffer) << c.width;
        EXPECT_EQ(row_pitch(c.width) % 256, 0u);
        EXPECT_GE(row_pitch(c.width), std::uint64_t{c.width} * 4 + 4);
    }
}

TEST(ScreenshotSizes, AdmissionBoundsTilesAndBytesWithoutOverflow) {
    const struct {
        std::uint32_t width, height, tw, th;
        bool admitted;
        std::uint64_t tiles;
        const char* message_part;
    } cases[] = {
        {1000, 600, 1000, 600, true, 1, ""},
        {0, 0, 64, 48, true, 0, ""},  // nothing rendered, a zeroed 1 × 1 image
        {0, 500, 64, 48, true, 0, ""},
        {32 * 64, 32 * 48, 64, 48, true, 1024, ""},  // exactly the tile limit
        {32 * 64 + 1, 32 * 48, 64, 48, false, 0, "1056 tiles of 64 × 48 px, more than the limit of 1024 tiles"},
        {4'294'967'295u, 4'294'967'295u, 1280, 720, false, 0, "limit of 1024 tiles"},
        {4'294'967'295u, 4'294'967'295u, 4'294'967'295u, 4'294'967'295u, false, 0, "more than the limit of 1024 MiB"},
        {2000, 2000, 10, 10, false, 0, "40000 tiles of 10 × 10 px"},
        {18'000, 20'000, 18'000, 20'000, false, 0, "a screenshot of 18000 × 20000 px needs"},  // 1 tile, 2.4 GB
        {64, 48, 0, 48, false, 0, "target of 0 × 48 px"},
        {64, 48, 64, 0, false, 0, "target of 64 × 0 px"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " in " << c.tw << "x" << c.th);
        const auto got = check_screenshot_size(c.width, c.height, c.tw, c.th);
        ASSERT_EQ(got.has_value(), c.admitted) << (got ? "" : got.error());
        if (got) {
            EXPECT_EQ(got->tiles, c.tiles);
        } else {
            EXPECT_NE(got.error().find(c.message_part), std::string::npos) << got.error();
        }
    }
    // The budget edge: image plus kept tiles at exactly 1 GiB is admitted, a byte more is not.
    // 1 × H image rows of one 64-wide tile: 3 H + 512 H bytes.
    const auto kept = [](std::uint32_t h) { return check_screenshot_size(1, h, 64, h); };
    const std::uint32_t h = std::uint32_t((std::uint64_t{1} << 30) / 515);
    ASSERT_TRUE(kept(h));
    EXPECT_EQ(kept(h)->peak_bytes, std::uint64_t{h} * 515);
    EXPECT_FALSE(kept(h + 3'000));
}

TEST(ScreenshotSizes, AspectFactorsKeepTheWholeView) {
    EXPECT_EQ(screenshot_aspect_factors(1.5F, 1.5F), (std::pair{1.0F, 1.0F}));
    EXPECT_EQ(screenshot_aspect_factors(2.0F, 1.0F), (std::pair{1.0F, 0.5F}));  // wide view, square image
    EXPECT_EQ(screenshot_aspect_factors(1.0F, 2.0F), (std::pair{0.5F, 1.0F}));
}

TEST(ScreenshotSizes, TileMatrixPlacesEachPixelWindowOnTheClipSquare) {
    // One tile of the image's own size: T = diag(kx, ky, 1, 1).
    EXPECT_EQ(screenshot_tile_matrix(0, 0, 64, 48, 64, 48, 0.5F, 1.0F),
              (render::Mat4{0.5F, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    // Every tile of a 130 × 100 image in 64 × 48 tiles: its pixel window's corners land on ±1.
    const std::uint32_t W = 130, H = 100, tw = 64, th = 48;
    for (std::uint32_t y = 0; y < H; y += th) {
        for (std::uint32_t x = 0; x < W; x += tw) {
            const auto t = screenshot_tile_matrix(x, y, tw, th, W, H, 1, 1);
            const auto clip = [&](float px, float py) {  // image pixel position -> tile clip
                const float ix = 2 * px / W - 1, iy = 1 - 2 * py / H;
                return std::pair{t[0] * ix + t[12], t[5] * iy + t[13]};
            };
            const auto [l, top] = clip(float(x), float(y));
            const auto [r, bottom] = clip(float(x + tw), float(y + th));
            EXPECT_NEAR(l, -1, 1e-5);
            EXPECT_NEAR(top, 1, 1e-5);
            EXPECT_NEAR(r, 1, 1e-5);
            EXPECT_NEAR(bottom, -1, 1e-5);
        }
    }
}

// A tile whose texel (i, j) holds (id, i, j, 0xEE) and padding 0xAA.
ScreenshotTile tile(std::uint8_t id, std::uint32_t tw, std::uint32_t th, std::uint32_t x, std::uint32_t y,
                    std::uint32_t width, std::uint32_t height) {
    const auto pitch = row_pitch(tw);
    std::vector<std::byte> bytes(pitch * th, std::byte{0xAA});
    for (std::uint32_t j = 0; j < th; ++j) {
        for (std::uint32_t i = 0; i < tw; ++i) {
            const std::uint8_t texel[4] = {id, std::uint8_t(i), std::uint8_t(j), 0xEE};
            std::memcpy(bytes.data() + j * pitch + i * 4, texel, 4);
        }
    }
    return {std::move(bytes), x, y, width, height};
}

TEST(ScreenshotSizes, AssemblyDropsAlphaPaddingAndTheTilesOverhang) {
    // W = tw + 1 and H = 2 th - 1: the right column gives 1 pixel per row, the bottom row th - 1.
    const std::uint32_t tw = 3, th = 2, W = 4, H = 3;
    const std::vector tiles{tile(1, tw, th, 0, 0, 3, 2), tile(2, tw, th, 3, 0, 1, 2), tile(3, tw, th, 0, 2, 3, 1),
                            tile(4, tw, th, 3, 2, 1, 1)};
    const auto image = assemble_screenshot_image(tiles, W, H, tw);
    ASSERT_EQ(image.bytes.size(), std::size_t{W * H * 3});
    EXPECT_EQ(image.width, W);
    EXPECT_EQ(image.height, H);
    for (std::uint32_t y = 0; y < H; ++y) {
        for (std::uint32_t x = 0; x < W; ++x) {
            const std::uint8_t id = std::uint8_t(1 + (x >= tw) + 2 * (y >= th));
            const std::uint8_t* p = image.bytes.data() + (y * W + x) * 3;
            EXPECT_EQ(p[0], id);
            EXPECT_EQ(p[1], x % tw);
            EXPECT_EQ(p[2], y % th);
        }
    }
    // th = 1: one row, stepped by the pitch all the same.
    const auto single = assemble_screenshot_image({tile(7, 70, 1, 0, 0, 70, 1)}, 70, 1, 70);
    EXPECT_EQ(single.bytes.data()[69 * 3 + 1], 69);
    // W = 0: no tiles, a zeroed array of max(W, 1) × H × 3 bytes and the requested size.
    const auto empty = assemble_screenshot_image({}, 0, 5, 64);
    EXPECT_EQ(empty.bytes.size(), 15u);
    EXPECT_EQ(empty.width, 0u);
    EXPECT_EQ(empty.height, 5u);
    EXPECT_EQ(empty.bytes.data()[0], 0);
}

}  // namespace
}  // namespace qx::core::passes
