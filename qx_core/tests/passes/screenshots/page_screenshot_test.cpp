// A corpus page through the page renderer (the real load path, no window): a tiled screenshot of
// the view that shows the whole page equals a direct render of the page at the image's size in
// all but at most 0.1 % of its pixels. The few that differ lie on edges through a sample point,
// which covers the sample or not as the tile's matrix (T · M, in f32) rounds.

#include "../page_render.hpp"
#include "screenshot_app.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace qx::core::passes::page_render {
namespace {

TEST(PageScreenshot, TiledScreenshotOfACorpusPageMatchesTheDirectRender) {
    PageRenderer renderer;
    ASSERT_TRUE(renderer.load(std::filesystem::path(QX_SHARED_DIR) / "corpus" / "tiger.pdf"));
    const auto rect = renderer.page_rect(0);
    ASSERT_TRUE(rect) << rect.error();
    const std::uint32_t width = 300;
    const auto direct = renderer.render(0, width);
    ASSERT_TRUE(direct) << direct.error();
    const std::uint32_t height = direct->image.height;

    // Tiles wider than the page's aspect, so that the image shows the page's width as the direct
    // render does (aspect factors (1, ky)); neither side divides the image evenly.
    const std::uint32_t tile_width = 128, tile_height = 96;
    ASSERT_GT(float(tile_width) / float(tile_height), float(width) / float(height));
    ASSERT_NE(width % tile_width, 0U);
    ASSERT_NE(height % tile_height, 0U);
    (void)renderer.draw_view(*rect, tile_width, tile_height);
    auto received = std::make_shared<testing::Received>();
    request_screenshot(renderer.app().world(), renderer.camera(), testing::screenshot_request(width, height, received));
    (void)renderer.draw_view(*rect);
    const ScreenshotImage image = received->wait_for(1);
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);

    std::size_t differing = 0, page_pixels = 0;
    const std::uint8_t* shot = image.bytes.data();
    for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
        const std::uint8_t* drawn = direct->image.rgba.data() + i * 4;
        differing += !std::equal(drawn, drawn + 3, shot + i * 3);
        page_pixels += drawn[0] != 255 || drawn[1] != 255 || drawn[2] != 255;
    }
    std::printf("tiled screenshot of tiger.pdf: %zu of %u pixels differ from the direct render\n", differing,
                width * height);
    EXPECT_LE(double(differing), 0.001 * double(width) * double(height));
    EXPECT_GT(page_pixels, std::size_t{width} * height / 4);  // the page's art is in the picture
    EXPECT_TRUE(renderer.validation_messages().empty());
}

}  // namespace
}  // namespace qx::core::passes::page_render
