// Which images the library halves while decoding them.
#include "qx_mupdf/context.hpp"
#include "qx_mupdf/image_decoding.hpp"

#include <gtest/gtest.h>

namespace qx::mupdf {
namespace {

// Wraps a 4 by 4 RGB pixmap in one image directly and in another through a PNG encoding, and
// checks that halves_while_decoding accepts the first and refuses the second.
TEST(ImageDecoding, PixelsHalveAndAWholeDecodedKindDoesNot)
{
    fz_context* ctx = thread_context();
    fz_pixmap* pixmap = fz_new_pixmap(ctx, fz_device_rgb(ctx), 4, 4, nullptr, 0);
    // Gives every sample a defined value before the PNG encoder reads it.
    fz_clear_pixmap_with_value(ctx, pixmap, 0x80);
    fz_image* pixels = fz_new_image_from_pixmap(ctx, pixmap, nullptr);
    fz_buffer* png = fz_new_buffer_from_pixmap_as_png(ctx, pixmap, fz_default_color_params);
    fz_image* png_image = fz_new_image_from_buffer(ctx, png);

    EXPECT_TRUE(halves_while_decoding(pixels));
    EXPECT_FALSE(halves_while_decoding(png_image));

    fz_drop_image(ctx, png_image);
    fz_drop_buffer(ctx, png);
    fz_drop_image(ctx, pixels);
    fz_drop_pixmap(ctx, pixmap);
}

}  // namespace
}  // namespace qx::mupdf
