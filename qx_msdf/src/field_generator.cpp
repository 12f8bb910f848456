/*
 * Samples the shape's distance at each pixel centre, turns the channel distances into field values
 * and stores them as floats. Error correction runs last, over the whole field, because it compares
 * neighbouring texels.
 */
#include "field_generator.hpp"

#include "qx_base/panic.hpp"
#include "shape_distance.hpp"

#include <cmath>

namespace qx::msdf {

namespace {

// Texels this near the outline (in field values) may keep a median of either sign.
constexpr double SIGN_TOLERANCE = 1.0 / 512.0;

}  // namespace

void generate_msdf_field(FieldBitmap field, const Shape& shape, const Projection& projection,
                         DistanceMapping mapping, const GeneratorConfig& config) {
    QX_ASSERT(field.pixels.size() == std::size_t(field.width) * field.height * 3,
              "field of {} floats for {} x {} pixels", field.pixels.size(), field.width,
              field.height);
    ShapeDistance distance(shape);
    double zero = mapping(0.0);
    for (std::uint32_t y = 0; y < field.height; ++y) {
        // Only the storage row flips; the sample point keeps the unflipped y. With height 4, y = 0
        // is written to row 3.
        std::uint32_t row = shape.inverse_y_axis ? field.height - 1 - y : y;
        for (std::uint32_t x = 0; x < field.width; ++x) {
            Vector2 p = projection.unproject({x + 0.5, y + 0.5});
            DistanceSample sample = distance.at(p);
            double r = mapping(sample.channels[0]);
            double g = mapping(sample.channels[1]);
            double b = mapping(sample.channels[2]);
            double truth = mapping(sample.distance);
            double m = median(r, g, b);
            // A negative product means median and true distance lie on opposite sides of the
            // outline's value. With zero 0.5, m 0.52 and truth 0.47, the gap 0.05 exceeds the
            // tolerance, so all channels become 0.47.
            if ((m - zero) * (truth - zero) < 0.0 && std::fabs(m - truth) > SIGN_TOLERANCE) {
                r = g = b = truth;
            }
            float* out = &field.pixels[(std::size_t(row) * field.width + x) * 3];
            out[0] = float(r);
            out[1] = float(g);
            out[2] = float(b);
        }
    }
    msdf_error_correction(field, shape, projection, mapping, config.error_correction);
}

}  // namespace qx::msdf
