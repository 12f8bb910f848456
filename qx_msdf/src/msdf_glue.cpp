/*
 * Packs plain numbers into the generator's structures and runs generation followed by another
 * correction pass.
 */
#include "msdf_glue.hpp"

#include "field_generator.hpp"

namespace qx::msdf {

void generate_msdf(const Shape& shape, std::span<float> pixels, std::uint32_t width,
                   std::uint32_t height, double scale_x, double scale_y, double translate_x,
                   double translate_y, double range_low, double range_high) {
    FieldBitmap field{pixels, width, height};
    Projection projection{{scale_x, scale_y}, {translate_x, translate_y}};
    // The bounds must differ, as the scale divides by their difference. A range of -2 to 2 stores
    // distance 0 as 0.5.
    DistanceMapping mapping = DistanceMapping::from_range(range_low, range_high);
    GeneratorConfig config;
    config.error_correction = ErrorCorrectionConfig{
        .mode = ErrorCorrectionMode::EDGE_PRIORITY,
        .distance_check_mode = DistanceCheckMode::CHECK_DISTANCE_AT_EDGE,
        .min_deviation_ratio = DEFAULT_MIN_DEVIATION_RATIO,
        .min_improve_ratio = DEFAULT_MIN_IMPROVE_RATIO,
    };
    generate_msdf_field(field, shape, projection, mapping, config);
    // Works in place on the output of the pass inside generate_msdf_field, so clashes are judged
    // on already corrected texels.
    msdf_error_correction(field, shape, projection, mapping, config.error_correction);
}

}  // namespace qx::msdf
