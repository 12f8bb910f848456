/*
 * Decodes a PNG held in memory to RGBA bytes with libpng's simplified API, reading the header
 * first and then the pixels into a buffer sized from it.
 */
#include "qx_res/plugin/embedded_icon.hpp"

#include <png.h>

namespace qx::res::plugin {

std::expected<RgbaImage, std::string> decode_png_rgba(std::span<const unsigned char> png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) {
        std::string message = image.message;
        png_image_free(&image);
        return std::unexpected(message);
    }
    // Must precede `PNG_IMAGE_SIZE`, which depends on it: 128 x 128 gives 65536 bytes.
    image.format = PNG_FORMAT_RGBA;
    RgbaImage out{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
    if (png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) == 0) {
        std::string message = image.message;
        png_image_free(&image);
        return std::unexpected(message);
    }
    return out;
}

}  // namespace qx::res::plugin
