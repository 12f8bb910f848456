#pragma once
// The thin layer between the glyph code and the field generator.

#include "qx_msdf/shape.hpp"

#include <cstdint>
#include <span>

namespace qx::msdf {

// Fills pixels (width × height × 3 floats, row 0 at the smallest y) with the field of a
// prepared (resolved, normalised, coloured) shape. A pixel centre (c + 0.5, r + 0.5) samples
// the shape point ((c + 0.5) / scale_x − translate_x, (r + 0.5) / scale_y − translate_y), and
// a signed distance d (positive inside) is stored as (d − range_low) / (range_high − range_low).
// Generation handles overlapping contours and corrects errors; a second error-correction pass
// with the same settings follows on the finished field.
void generate_msdf(const Shape& shape, std::span<float> pixels, std::uint32_t width,
                   std::uint32_t height, double scale_x, double scale_y, double translate_x,
                   double translate_y, double range_low, double range_high);

}  // namespace qx::msdf
