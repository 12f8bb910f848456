#pragma once
// ColorVertex: the 16-byte vertex of solid and line geometry, laid out exactly as the GPU reads it
// (the renderer takes the tessellator's meshes as they are): position, a word with the draw order
// in bits 0 to 23 and the blend mode in bits 24 to 31, and RGBA8 colour with r at the lowest
// address.

#include <array>
#include <cstddef>
#include <cstdint>

namespace qx::tess {

struct ColorVertex {
    float x;
    float y;
    std::uint32_t blend_mode_z;
    std::uint32_t color;
};
static_assert(sizeof(ColorVertex) == 16 && offsetof(ColorVertex, color) == 12);

// Four unorm bytes, r at the lowest address (little-endian hosts).
constexpr std::uint32_t pack_color(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return std::uint32_t{r} | std::uint32_t{g} << 8 | std::uint32_t{b} << 16 | std::uint32_t{a} << 24;
}

// The colour word's bytes, r first.
constexpr std::array<std::uint8_t, 4> color_bytes(std::uint32_t color) {
    return {std::uint8_t(color), std::uint8_t(color >> 8), std::uint8_t(color >> 16), std::uint8_t(color >> 24)};
}

}  // namespace qx::tess
