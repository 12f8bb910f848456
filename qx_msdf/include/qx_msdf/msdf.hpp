#pragma once
// Glyph fields: from a walked glyph outline to an RGBA8 multi-channel signed distance field
// and the glyph-space quad it covers.
//
// Call flow of the glyph cache:
//   ShapeBuilder builder;  walk the outline with SHAPE_WALKER (shape_builder.hpp)
//   walk failed            -> keep the outline as a path entry
//   build_glyph_msdf(std::move(builder.shape), G)
//     nullopt              -> no area: keep the outline as a path entry
//     GlyphMsdf            -> an MSDF entry
// Or in steps, to fill an image buffer of one's own: prepare_shape, msdf_layout,
// render_msdf_image.

#include "qx_msdf/shape.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qx::msdf {

// Edge colouring: corners turn by more than this many radians; the first colouring is taken.
inline constexpr double EDGE_ANGLE_THRESHOLD = 3.0;
inline constexpr std::uint64_t EDGE_COLORING_SEED = 0;
// Field range in pixels: 1 outside the outline to 0.2 inside; the glyph shader's total falloff.
inline constexpr double OUTER_FALLOFF_PIXELS = 1.0;
inline constexpr double INNER_FALLOFF_PIXELS = 0.2;
// Sizes G the rules below support: the longer side must exceed the border, 4·G fit in 32 bits.
inline constexpr std::uint32_t MIN_GLYPH_SIZE = 3;
inline constexpr std::uint32_t MAX_GLYPH_SIZE = 0x3FFFFFFF;

// Removes empty contours and overlaps (a failed removal leaves the shape as it is), normalises
// and colours the edges. A shape with a point that is not a finite number is left as it is.
void prepare_shape(Shape& shape);

struct MsdfLayout {
    std::uint32_t width = 0;    // pixels
    std::uint32_t height = 0;   // pixels
    double scale = 0.0;         // pixels per glyph unit, both axes
    double border = 0.0;        // glyph units around the outline bounds
    Bounds bounds;              // of the outline
    std::array<float, 4> quad{};  // min x, min y, max x, max y: what the image covers
};

// Size and placement of the field for a prepared shape and size base G (MIN_GLYPH_SIZE ..
// MAX_GLYPH_SIZE): the longer side gets clamp(12 × aspect ratio, G, 4·G) pixels, both sides a
// border of four pixels. nullopt when the shape has no area (or a point that is not finite).
std::optional<MsdfLayout> msdf_layout(const Shape& shape, std::uint32_t glyph_size);

// Generates the field of a prepared shape with its layout into rgba (width × height × 4 bytes,
// row 0 at the smallest y): the three channels as bytes and 255.
void render_msdf_image(const Shape& shape, const MsdfLayout& layout, std::span<std::uint8_t> rgba);

// Field floats to bytes: 255 × value, clamped to 0..255, rounded half away from zero, NaN to
// 0; the fourth byte of each pixel is 255.
void field_to_rgba(std::span<const float> field, std::span<std::uint8_t> rgba);

struct GlyphMsdf {
    std::vector<std::uint8_t> image;  // width × height × 4 bytes
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::array<float, 4> quad{};
};

// The whole build of a walked outline; nullopt when the shape has no area.
std::optional<GlyphMsdf> build_glyph_msdf(Shape shape, std::uint32_t glyph_size);

}  // namespace qx::msdf
