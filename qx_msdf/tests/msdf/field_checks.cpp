/*
 * Renders a prepared shape to a field and reads it back as a shader would, to compare it with the
 * outline it came from. The outline answers fill and distance queries by plain loops over all its
 * edges, without the hints and box tests of the generator. check_signs walks the image, maps
 * sample positions back to glyph coordinates and counts where field and outline disagree.
 */
#include "field_checks.hpp"

#include "flatten.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace qx::msdf::testing {

namespace {

// Whole coordinates are texel centres here: tx = 2.25 mixes 0.75 of column 2 with 0.25 of column
// 3. Columns and rows beyond the image repeat the border texel.
std::array<double, 3> bilinear(const FieldImage& image, double tx, double ty) {
    auto at = [&](int x, int y, int ch) {
        x = std::clamp(x, 0, int(image.width) - 1);
        y = std::clamp(y, 0, int(image.height) - 1);
        return image.rgba[(std::size_t(y) * image.width + x) * 4 + ch] / 255.0;
    };
    double fx = std::floor(tx), fy = std::floor(ty);
    int x0 = int(fx), y0 = int(fy);
    double ax = tx - fx, ay = ty - fy;
    std::array<double, 3> out;
    for (int ch = 0; ch < 3; ++ch) {
        double top = at(x0, y0, ch) * (1 - ax) + at(x0 + 1, y0, ch) * ax;
        double bottom = at(x0, y0 + 1, ch) * (1 - ax) + at(x0 + 1, y0 + 1, ch) * ax;
        out[ch] = top * (1 - ay) + bottom * ay;
    }
    return out;
}

double median3(const std::array<double, 3>& c) {
    return std::max(std::min(c[0], c[1]), std::min(std::max(c[0], c[1]), c[2]));
}

// The median at texture coordinates, as a linear-filtering sampler with clamp-to-edge reads it.
double sampled_median(const FieldImage& image, double u, double v) {
    // Texel centres lie at half steps in u and v, so u = 0.5 / width must become 0, the first
    // column.
    return median3(bilinear(image, u * image.width - 0.5, v * image.height - 0.5));
}

}  // namespace

std::optional<RenderedField> render_field(const Shape& prepared, std::uint32_t glyph_size) {
    std::optional<MsdfLayout> layout = msdf_layout(prepared, glyph_size);
    if (!layout) {
        return std::nullopt;
    }
    RenderedField field{*layout, std::vector<std::uint8_t>(std::size_t(layout->width) * layout->height * 4)};
    render_msdf_image(prepared, *layout, field.rgba);
    return field;
}

double shader_coverage(const FieldImage& image, double u, double v, double step_u, double step_v) {
    constexpr double TOTAL_FALLOFF = 1.2;
    constexpr double TAP = 0.3535533;
    // The falloff is in output steps, averaged over both axes. A 64 by 64 image with steps of
    // 1/128 gives 0.5 * (2.4 + 2.4) = 2.4; strong reduction stops at 1.
    double falloff = std::max(
        0.5 * ((TOTAL_FALLOFF / image.width) / step_u + (TOTAL_FALLOFF / image.height) / step_v), 1.0);
    double ox = step_u * TAP, oy = step_v * TAP;
    auto d = [&](double du, double dv) { return sampled_median(image, u + du, v + dv) - 0.5; };
    // The weights add up to 1 + 4 * 0.5 = 3, hence the division.
    double average = (d(0, 0) + 0.5 * (d(ox, oy) + d(-ox, oy) + d(-ox, -oy) + d(ox, -oy))) / 3.0;
    double opacity = std::clamp(falloff * average + 0.5, 0.0, 1.0);
    return opacity <= 0.0 ? 0.0 : std::pow(opacity, 1.4);
}

// The flattening tolerance follows the larger side of the shape, so accuracy does not depend on
// its units.
Outline::Outline(const Shape& shape) : shape_(shape) {
    Bounds b = shape.bounds();
    double size = std::max(b.right - b.left, b.top - b.bottom);
    for (const Contour& contour : shape.contours) {
        polylines_.push_back(flatten_contour(contour, size * 1e-6));
    }
}

// Counts the edges that pass the point's height on its right, upward as +1 and downward as -1.
// Including the lower end but not the upper one makes a vertex at exactly that height count once
// for two edges running through it.
bool Outline::filled(Vector2 p) const {
    int winding = 0;
    for (const auto& line : polylines_) {
        for (std::size_t i = 0; i < line.size(); ++i) {
            Vector2 a = line[i], b = line[(i + 1) % line.size()];
            double side = cross(b - a, p - a);
            if (a.y <= p.y) {
                if (b.y > p.y && side > 0) ++winding;
            } else if (b.y <= p.y && side < 0) {
                --winding;
            }
        }
    }
    return winding != 0;
}

// Measures the curves themselves, not the polylines used for the fill. A shape without edges gives
// the largest double.
double Outline::distance(Vector2 p) const {
    double best = std::numeric_limits<double>::max();
    for (const Contour& contour : shape_.contours) {
        for (const EdgeSegment& edge : contour.edges) {
            double param;
            best = std::min(best, std::fabs(edge.signed_distance(p, param).distance));
        }
    }
    return best;
}

SignErrors check_signs(const Outline& outline, const MsdfLayout& layout, const FieldImage& image) {
    constexpr double EDGE_VALUE = 5.0 / 6.0;
    SignErrors errors;
    double texel = 1.0 / layout.scale;
    // Inverse of the layout's placement: texel coordinates are scaled to glyph units, then shifted
    // by the border and the lower left corner of the bounds.
    auto glyph_point = [&](double tx, double ty) {
        return Vector2{tx * texel + layout.bounds.left - layout.border,
                       ty * texel + layout.bounds.bottom - layout.border};
    };
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            // The centre, and the points halfway to the next texels.
            for (int k = 0; k < 4; ++k) {
                // Bit 0 of k moves half a texel in x and bit 1 in y, so k = 3 is the point where
                // four texels meet.
                double tx = x + 0.5 + 0.5 * (k & 1), ty = y + 0.5 + 0.5 * (k >> 1);
                Vector2 p = glyph_point(tx, ty);
                double distance = outline.distance(p);
                bool centre = k == 0;
                // Near the outline a sample may fall on either side through rounding and
                // filtering, so it is not judged; blended samples get twice the margin of centres.
                if (distance <= (centre ? 0.5 : 1.0) * texel) continue;
                // At a centre the coordinates come out whole, so the stored texel is read without
                // blending.
                double m = median3(bilinear(image, tx - 0.5, ty - 0.5));
                if ((m > EDGE_VALUE) != outline.filled(p)) {
                    ++(centre ? errors.texel_centres : errors.between_texels);
                }
            }
        }
    }
    return errors;
}

}  // namespace qx::msdf::testing
