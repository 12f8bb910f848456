#pragma once
// The window icon embedded in the program: a 128 x 128 RGBA PNG of our own design
// (qx_res/scripts/make_icon.py), and its decoding.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace qx::res::plugin {

std::span<const unsigned char> embedded_icon_png();

struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // rows top to bottom, 4 bytes per pixel, straight alpha
};

// Decodes PNG bytes to 8-bit RGBA; the decoder's message on failure.
std::expected<RgbaImage, std::string> decode_png_rgba(std::span<const unsigned char> png);

}  // namespace qx::res::plugin
