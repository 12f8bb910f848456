#pragma once
// The three vertex formats of everything drawn from a document, byte for byte as the GPU reads
// them: the in-memory layout is the vertex-buffer layout (little-endian, no padding).
//
//   ColorVertex      16 bytes  solid fills and strokes
//   ImageVertex      28 bytes  images and glyphs: a ColorVertex plus u, v and a mask index
//   HighlightVertex   8 bytes  selection and search highlights
//
// The GPU reads every packed vertex as unsigned integer lanes (the bytes unchanged) and the shaders
// bit-cast x, y, u and v back to floats, so no word ever passes through a float attribute: the
// colour 0xFFFFFFFF would be a NaN there, and an order word below 2^23 a denormal that a float path
// may flush. Highlight vertices hold floats only.

#include "qx_tess/color_vertex.hpp"

#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

namespace qx::core::gpu_assets {

static_assert(std::endian::native == std::endian::little,
              "vertex words are stored in host order and must be little-endian");

// Mask index of an image vertex that has no mask: the shaders treat it as full coverage.
inline constexpr std::uint32_t NO_MASK_INDEX = 0xFFFF'FFFF;

// Bits 0-23 of `blend_mode_z` hold the draw order (wrapped to 24 bits), bits 24-31 the blend mode.
inline constexpr std::uint32_t DRAW_ORDER_MASK = 0x00FF'FFFF;
inline constexpr unsigned BLEND_MODE_SHIFT = 24;

// The PDF blend modes in the order their numbers are stored.
enum class BlendMode : std::uint8_t {
    Normal, Multiply, Screen, Overlay, Darken, Lighten, ColorDodge, ColorBurn,
    HardLight, SoftLight, Difference, Exclusion, Hue, Saturation, Color, Luminosity,
};

constexpr std::uint32_t pack_blend_mode_z(std::uint32_t draw_order, BlendMode mode = BlendMode::Normal) {
    return (draw_order & DRAW_ORDER_MASK) | (std::uint32_t{static_cast<std::uint8_t>(mode)} << BLEND_MODE_SHIFT);
}

// Four unorm bytes, r at the lowest address (what the shaders' unpack4x8unorm expects).
using tess::pack_color;

// The tessellator's output vertex is the GPU's colour vertex.
using tess::ColorVertex;

struct ImageVertex {
    float x;
    float y;
    std::uint32_t blend_mode_z;
    std::uint32_t color;  // multiplies the sampled texel
    float u;
    float v;
    std::uint32_t mask_index;  // first word of the mask header in the atlas's mask buffer
};

struct HighlightVertex {
    float x;
    float y;
};

// GPU vertex-buffer description (formats named as WebGPU names them). One buffer per draw, stepped
// per vertex; the GPU layer maps these onto its own enums.
enum class VertexFormat : std::uint8_t { Float32x2, Float32x3, Float32x4, Uint32x3, Uint32x4 };

struct VertexAttribute {
    VertexFormat format;
    std::uint32_t offset;
    std::uint32_t shader_location;
};

struct VertexBufferLayout {
    std::uint32_t array_stride;
    std::span<const VertexAttribute> attributes;
};

inline constexpr std::array<VertexAttribute, 1> COLOR_VERTEX_ATTRIBUTES{{
    {VertexFormat::Uint32x4, 0, 0},  // packed_position_color: x, y, order word, colour word
}};
inline constexpr std::array<VertexAttribute, 2> IMAGE_VERTEX_ATTRIBUTES{{
    {VertexFormat::Uint32x4, 0, 0},   // packed_position_blend_mode_color
    {VertexFormat::Uint32x3, 16, 1},  // packed_uv_mask_index: u, v, mask index
}};
inline constexpr std::array<VertexAttribute, 1> HIGHLIGHT_VERTEX_ATTRIBUTES{{
    {VertexFormat::Float32x2, 0, 0},  // position
}};

// The GPU layout of vertex format V: `vertex_layout<ImageVertex>`.
template <class V>
inline constexpr VertexBufferLayout vertex_layout{};
template <>
inline constexpr VertexBufferLayout vertex_layout<ColorVertex>{16, COLOR_VERTEX_ATTRIBUTES};
template <>
inline constexpr VertexBufferLayout vertex_layout<ImageVertex>{28, IMAGE_VERTEX_ATTRIBUTES};
template <>
inline constexpr VertexBufferLayout vertex_layout<HighlightVertex>{8, HIGHLIGHT_VERTEX_ATTRIBUTES};

template <class V>
concept VitrelVertex = std::same_as<V, ColorVertex> || std::same_as<V, ImageVertex> ||
                       std::same_as<V, HighlightVertex>;

static_assert(sizeof(ColorVertex) == 16 && offsetof(ColorVertex, color) == 12);
static_assert(sizeof(ImageVertex) == 28 && offsetof(ImageVertex, u) == 16 &&
              offsetof(ImageVertex, mask_index) == 24);
static_assert(sizeof(HighlightVertex) == 8);
static_assert(std::is_trivially_copyable_v<ColorVertex> && std::is_trivially_copyable_v<ImageVertex> &&
              std::is_trivially_copyable_v<HighlightVertex>);
static_assert(vertex_layout<ColorVertex>.array_stride == sizeof(ColorVertex) &&
              vertex_layout<ImageVertex>.array_stride == sizeof(ImageVertex) &&
              vertex_layout<HighlightVertex>.array_stride == sizeof(HighlightVertex));

}  // namespace qx::core::gpu_assets
