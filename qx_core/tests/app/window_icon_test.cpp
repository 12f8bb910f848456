// The embedded window icon decodes to our 128 x 128 image: transparent corners, opaque page.

#include "qx_res/plugin/embedded_icon.hpp"

#include <gtest/gtest.h>

namespace qx::res::plugin {
namespace {

// The size is asserted before any pixel is read, since the lookups below build a width of 128 into
// their index.
TEST(WindowIcon, EmbeddedPngDecodesToTheDrawnImage) {
    const auto icon = decode_png_rgba(embedded_icon_png());
    ASSERT_TRUE(icon.has_value()) << icon.error();
    ASSERT_EQ(icon->width, 128u);
    ASSERT_EQ(icon->height, 128u);
    // Four bytes per pixel, row by row, alpha last: (64, 64) is byte (64 * 128 + 64) * 4 + 3 =
    // 33027.
    auto alpha = [&](int x, int y) { return icon->pixels[(std::size_t(y) * 128 + std::size_t(x)) * 4 + 3]; };
    auto red = [&](int x, int y) { return icon->pixels[(std::size_t(y) * 128 + std::size_t(x)) * 4]; };
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(127, 127), 0);
    EXPECT_EQ(alpha(64, 64), 255);
    EXPECT_GT(red(40, 100), 240) << "the white page";
    EXPECT_LT(red(10, 64), 80) << "the blue square";

    // Four bytes of the signature alone must give an error, not an image.
    const unsigned char truncated[] = {0x89, 'P', 'N', 'G'};
    EXPECT_FALSE(decode_png_rgba(truncated).has_value());
}

}  // namespace
}  // namespace qx::res::plugin
