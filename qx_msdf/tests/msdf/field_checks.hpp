#pragma once
// What the tests look at in a finished glyph field: the shader's coverage computed on the CPU,
// and the sign of the reconstructed distance against the true non-zero fill of the outline.

#include "qx_msdf/msdf.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qx::msdf::testing {

struct FieldImage {
    std::span<const std::uint8_t> rgba;
    std::uint32_t width;
    std::uint32_t height;
};

// A prepared shape's field as the glyph cache stores it, with its layout.
struct RenderedField {
    MsdfLayout layout;
    std::vector<std::uint8_t> rgba;

    FieldImage image() const { return {rgba, layout.width, layout.height}; }
};

// nullopt when the shape has no area.
std::optional<RenderedField> render_field(const Shape& prepared, std::uint32_t glyph_size);

// The glyph fragment shader's opacity at (u, v) of the image, with fwidth(uv) = (step_u,
// step_v): five bilinear taps of the median, screen falloff, opacity raised to 1.4.
double shader_coverage(const FieldImage& image, double u, double v, double step_u, double step_v);

// The true outline, for fill and distance queries.
class Outline {
public:
    explicit Outline(const Shape& shape);
    bool filled(Vector2 p) const;  // non-zero rule
    double distance(Vector2 p) const;  // unsigned, to the nearest edge

private:
    Shape shape_;
    std::vector<std::vector<Vector2>> polylines_;
};

struct SignErrors {
    int texel_centres = 0;  // centres farther than half a texel from the outline
    int between_texels = 0; // bilinear samples between centres farther than a texel
};

// Compares the field's inside/outside (median against the outline's value 5/6) with the
// outline's fill.
SignErrors check_signs(const Outline& outline, const MsdfLayout& layout, const FieldImage& image);

}  // namespace qx::msdf::testing
