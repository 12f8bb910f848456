#include "qx_msdf/msdf.hpp"

#include "edge_coloring.hpp"
#include "msdf_glue.hpp"
#include "qx_base/panic.hpp"
#include "resolve_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qx::msdf {

namespace {

// Pixels given to the longer side per unit of aspect ratio.
constexpr double PIXELS_PER_ASPECT = 12.0;
// Border on each side, and the hairs that keep the outline strictly inside.
constexpr std::uint32_t BORDER_PIXELS_BOTH_SIDES = 8;
constexpr double BORDER_PIXELS = 4.0 + 0x1p-23;
constexpr double SCALE_HAIR = 0x1p-22;

// Truncating conversion that saturates to 0..2^32-1 (NaN gives 0).
std::uint32_t saturate_u32(double v) {
    if (!(v > 0.0)) return 0;
    if (v >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
    return std::uint32_t(v);
}

// Whether every control point is a finite number: a shape with an infinite or NaN point cannot
// be measured or placed.
bool is_finite(const Shape& shape) {
    for (const Contour& contour : shape.contours) {
        for (const EdgeSegment& edge : contour.edges) {
            for (int i = 0; i <= static_cast<int>(edge.kind) + 1; ++i) {
                if (!std::isfinite(edge.p[i].x) || !std::isfinite(edge.p[i].y)) return false;
            }
        }
    }
    return true;
}

}  // namespace

void prepare_shape(Shape& shape) {
    std::erase_if(shape.contours, [](const Contour& c) { return c.edges.empty(); });
    if (!is_finite(shape)) {
        return;  // left as it is; it has no field (msdf_layout)
    }
    resolve_shape_geometry(shape);
    shape.normalize();
    edge_coloring_simple(shape, EDGE_ANGLE_THRESHOLD, EDGE_COLORING_SEED);
}

std::optional<MsdfLayout> msdf_layout(const Shape& shape, std::uint32_t glyph_size) {
    QX_ASSERT(glyph_size >= MIN_GLYPH_SIZE && glyph_size <= MAX_GLYPH_SIZE,
              "glyph size {} outside {}..{}", glyph_size, MIN_GLYPH_SIZE, MAX_GLYPH_SIZE);
    MsdfLayout layout;
    layout.bounds = shape.bounds();
    const Bounds& b = layout.bounds;
    if (b.left >= b.right || b.bottom >= b.top || !is_finite(shape)) {
        return std::nullopt;
    }
    double w = b.right - b.left;
    double h = b.top - b.bottom;
    bool wide = w > h;
    double longer = wide ? w : h;
    double shorter = wide ? h : w;
    std::uint32_t n = std::clamp(saturate_u32(longer / shorter * PIXELS_PER_ASPECT), glyph_size,
                                 4 * glyph_size);
    double s = (double(n - BORDER_PIXELS_BOTH_SIDES) - SCALE_HAIR) / longer;
    std::uint64_t across = std::uint64_t(saturate_u32(std::ceil(shorter * s))) + BORDER_PIXELS_BOTH_SIDES;
    std::uint32_t short_side = std::uint32_t(std::min<std::uint64_t>(n, across));
    layout.width = wide ? n : short_side;
    layout.height = wide ? short_side : n;
    layout.scale = s;
    layout.border = BORDER_PIXELS / s;
    double d = layout.border;
    // The quad is the rectangle the image covers. Along the longer side that is r + d; the
    // shorter side is rounded up to whole pixels, so its image reaches up to a pixel past
    // the outline's border there, and the quad ends where the image ends (drawn across a
    // shorter quad, the glyph would be squeezed toward its lower corner).
    const double right = wide ? b.right + d : b.left - d + double(layout.width) / s;
    const double top = wide ? b.bottom - d + double(layout.height) / s : b.top + d;
    layout.quad = {float(b.left - d), float(b.bottom - d), float(right), float(top)};
    return layout;
}

void field_to_rgba(std::span<const float> field, std::span<std::uint8_t> rgba) {
    QX_ASSERT(field.size() % 3 == 0 && rgba.size() == field.size() / 3 * 4,
              "{} field floats cannot fill {} bytes", field.size(), rgba.size());
    for (std::size_t i = 0; i < field.size() / 3; ++i) {
        for (std::size_t k = 0; k < 3; ++k) {
            float v = 255.0f * field[3 * i + k];
            // A NaN fails both comparisons and ends as 0.
            v = v > 0.0f ? std::min(v, 255.0f) : 0.0f;
            rgba[4 * i + k] = std::uint8_t(std::round(v));
        }
        rgba[4 * i + 3] = 255;
    }
}

void render_msdf_image(const Shape& shape, const MsdfLayout& layout, std::span<std::uint8_t> rgba) {
    std::size_t pixels = std::size_t(layout.width) * layout.height;
    QX_ASSERT(rgba.size() == pixels * 4, "image of {} bytes for {} x {} pixels", rgba.size(),
              layout.width, layout.height);
    std::vector<float> field(pixels * 3, 0.0f);
    double s = layout.scale, d = layout.border;
    generate_msdf(shape, field, layout.width, layout.height, s, s, d - layout.bounds.left,
                  d - layout.bounds.bottom, -OUTER_FALLOFF_PIXELS / s, INNER_FALLOFF_PIXELS / s);
    field_to_rgba(field, rgba);
}

std::optional<GlyphMsdf> build_glyph_msdf(Shape shape, std::uint32_t glyph_size) {
    prepare_shape(shape);
    std::optional<MsdfLayout> layout = msdf_layout(shape, glyph_size);
    if (!layout) {
        return std::nullopt;
    }
    GlyphMsdf result;
    result.width = layout->width;
    result.height = layout->height;
    result.quad = layout->quad;
    result.image.resize(std::size_t(layout->width) * layout->height * 4);
    render_msdf_image(shape, *layout, result.image);
    return result;
}

}  // namespace qx::msdf
