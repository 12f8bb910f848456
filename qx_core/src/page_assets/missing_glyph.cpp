/*
 * Computes the box that stands in for a glyph from the font's metrics, then draws it through the
 * engine's call table as two closed contours. The two steps are separate: missing_glyph_box is
 * plain arithmetic, and build_missing_glyph_path takes its result and is the one that can fail.
 */
#include "page_assets/missing_glyph.hpp"

#include <array>
#include <cmath>
#include <utility>

namespace qx::core::page_assets {

namespace {

// value raised to the minimum size; NaN gives the minimum too.
float at_least_min_size(float value) {
    return value >= MISSING_GLYPH_MIN_SIZE ? value : MISSING_GLYPH_MIN_SIZE;
}

}  // namespace

MissingGlyphBox missing_glyph_box(const GlyphMetrics& metrics) {
    const float a = metrics.advance ? at_least_min_size(std::fabs(*metrics.advance)) : 1.0f;
    const float descender = std::fabs(metrics.descender);
    const float sum = std::fabs(metrics.ascender) + descender;
    const float half = a / 2.0f;
    // std::max(NaN, half) returns the NaN, which at_least_min_size would shrink to the minimum, so
    // a NaN sum falls back to half the advance.
    const float h = at_least_min_size(std::isnan(sum) ? half : std::max(sum, half));
    MissingGlyphBox box;
    box.x0 = a / 4.0f;
    box.x1 = box.x0 + a / 2.0f;
    // With advance 1, ascender 0.8 and descender −0.2, h is 1 and the box runs from −0.1 to 0.7
    // vertically and 0.25 to 0.75 horizontally.
    box.y0 = 0.1f * h - descender;
    box.y1 = box.y0 + 0.8f * h;
    box.inset = 0.1f * a;
    return box;
}

std::expected<OwnedPath, mupdf::MuPdfError> build_missing_glyph_path(const GlyphEngineCalls& calls,
                                                                     fz_context* ctx,
                                                                     const MissingGlyphBox& box) {
    ErrorRecord* error = nullptr;
    // The path is owned before the error is looked at, so each return below leaves its cleanup to
    // OwnedPath.
    OwnedPath path(calls.path_new(ctx, &error));
    if (error != nullptr) {
        return std::unexpected(mupdf::error_from_record(error));
    }
    const float e = box.inset;
    struct Point {
        float x;
        float y;
    };
    const std::array<std::array<Point, 4>, 2> contours = {{
        {{{box.x0, box.y0}, {box.x1, box.y0}, {box.x1, box.y1}, {box.x0, box.y1}}},
        {{{box.x0 + e, box.y0 + e}, {box.x0 + e, box.y1 - e}, {box.x1 - e, box.y1 - e},
          {box.x1 - e, box.y0 + e}}},
    }};
    for (const auto& contour : contours) {
        calls.path_moveto(ctx, path.get(), contour[0].x, contour[0].y, &error);
        // Once a call has set error, no further engine call is made on this path.
        for (std::size_t i = 1; i < contour.size() && error == nullptr; ++i) {
            calls.path_lineto(ctx, path.get(), contour[i].x, contour[i].y, &error);
        }
        if (error == nullptr) {
            calls.path_close(ctx, path.get(), &error);
        }
        if (error != nullptr) {
            return std::unexpected(mupdf::error_from_record(error));
        }
    }
    return path;
}

}  // namespace qx::core::page_assets
