#pragma once
// Generation of a multi-channel signed distance field from a coloured shape, and the error
// correction of texels whose channels would interpolate into false edges.

#include "qx_msdf/shape.hpp"

#include <cstdint>
#include <span>

namespace qx::msdf {

// Three floats per pixel, row-major; row 0 samples the smallest y unless the shape's y axis is
// inverted.
struct FieldBitmap {
    std::span<float> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Pixel coordinates = (shape coordinates + translate) × scale.
struct Projection {
    Vector2 scale{1.0, 1.0};
    Vector2 translate;

    Vector2 project(Vector2 p) const { return {(p.x + translate.x) * scale.x, (p.y + translate.y) * scale.y}; }
    Vector2 unproject(Vector2 c) const { return {c.x / scale.x - translate.x, c.y / scale.y - translate.y}; }
};

// Field value = (distance + translate) × scale; from a distance range [low, high] the scale is
// 1 / (high − low) and the translation −low, so low maps to 0 and high to 1.
struct DistanceMapping {
    double scale = 1.0;
    double translate = 0.0;

    static DistanceMapping from_range(double low, double high) {
        return {1.0 / (high - low), -low};
    }
    double operator()(double distance) const { return (distance + translate) * scale; }
};

enum class ErrorCorrectionMode : std::uint8_t {
    DISABLED,
    // Corrects clashing texels, sparing those next to corners while another texel of the clash
    // can take the correction.
    EDGE_PRIORITY,
};

enum class DistanceCheckMode : std::uint8_t {
    DO_NOT_CHECK_DISTANCE,
    // A possible clash within what a distance field can do is confirmed against the exact field
    // before a texel is corrected.
    CHECK_DISTANCE_AT_EDGE,
};

inline constexpr double DEFAULT_MIN_DEVIATION_RATIO = 10.0 / 9.0;
inline constexpr double DEFAULT_MIN_IMPROVE_RATIO = 10.0 / 9.0;

struct ErrorCorrectionConfig {
    ErrorCorrectionMode mode = ErrorCorrectionMode::EDGE_PRIORITY;
    DistanceCheckMode distance_check_mode = DistanceCheckMode::CHECK_DISTANCE_AT_EDGE;
    // An interpolated value that leaves what a distance can do between two texels by more than
    // this ratio is a clash without further check.
    double min_deviation_ratio = DEFAULT_MIN_DEVIATION_RATIO;
    // A checked clash is corrected only when the correction brings the value nearer the exact
    // field by at least this ratio.
    double min_improve_ratio = DEFAULT_MIN_IMPROVE_RATIO;
};

// The generator always handles overlapping contours and contours of either orientation.
struct GeneratorConfig {
    ErrorCorrectionConfig error_correction;
};

// Fills every pixel of field (width × height × 3 floats) for the coloured shape, then corrects
// errors once. A texel centre whose median falls on the wrong side of the outline takes the
// true distance in all three channels.
void generate_msdf_field(FieldBitmap field, const Shape& shape, const Projection& projection,
                         DistanceMapping mapping, const GeneratorConfig& config);

// One error-correction pass over a finished field of the same shape and placement.
void msdf_error_correction(FieldBitmap field, const Shape& shape, const Projection& projection,
                           DistanceMapping mapping, const ErrorCorrectionConfig& config);

}  // namespace qx::msdf
