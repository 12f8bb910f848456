// Error correction of a multi-channel field.
//
// Bilinear filtering interpolates each channel separately; the median of interpolated channels
// can then leave the range spanned by the medians of the two texels and draw a false edge (a
// spike or a hole) between them. For every pair of neighbouring texels (across, up and both
// diagonals) the median is followed along the segment between their centres: it is piecewise
// linear and can only turn where two channels cross. A turn that leaves the texels' range is a
// clash when it exceeds what any distance can do over that length, or when the exact field at
// that point says so. A texel of a clash is corrected by setting its three channels to their
// median, which makes every interpolation through it linear; texels next to corners are spared
// while the other texel of the clash can take the correction.

#include "field_generator.hpp"
#include "shape_distance.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace qx::msdf {

namespace {

// A turn of the median must leave the texels' range by more than one byte step to count.
constexpr double RANGE_TOLERANCE = 1.0 / 255.0;
// A checked clash must differ from the exact field by more than this.
constexpr double CHECK_TOLERANCE = 2.0 / 255.0;

using Channels = std::array<double, 3>;

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

double median_of(const Channels& c) { return median(c[0], c[1], c[2]); }

struct TexelGrid {
    FieldBitmap field;
    bool inverse_y;

    std::size_t index(std::uint32_t x, std::uint32_t y) const { return std::size_t(y) * field.width + x; }
    // Pixel-space coordinates of a point given in texel-grid coordinates (row order of the
    // bitmap).
    Vector2 pixel_space(double gx, double gy) const {
        return {gx, inverse_y ? field.height - gy : gy};
    }
};

std::vector<std::uint8_t> protected_texels(const TexelGrid& grid, const Shape& shape,
                                           const Projection& projection) {
    std::vector<std::uint8_t> result(std::size_t(grid.field.width) * grid.field.height, 0);
    for (const Contour& contour : shape.contours) {
        for (std::size_t i = 0; i < contour.edges.size(); ++i) {
            const EdgeSegment& previous = contour.edges[(i + contour.edges.size() - 1) % contour.edges.size()];
            const EdgeSegment& edge = contour.edges[i];
            if (previous.color == edge.color) {
                continue;
            }
            // A corner: the four texels whose interpolation reaches it.
            Vector2 c = projection.project(edge.start());
            if (grid.inverse_y) {
                c.y = grid.field.height - c.y;
            }
            double x0 = std::floor(c.x - 0.5), y0 = std::floor(c.y - 0.5);
            for (double y = y0; y <= y0 + 1.0; ++y) {
                for (double x = x0; x <= x0 + 1.0; ++x) {
                    if (x >= 0.0 && y >= 0.0 && x < grid.field.width && y < grid.field.height) {
                        result[grid.index(std::uint32_t(x), std::uint32_t(y))] = 1;
                    }
                }
            }
        }
    }
    return result;
}

}  // namespace

void msdf_error_correction(FieldBitmap field, const Shape& shape, const Projection& projection,
                           DistanceMapping mapping, const ErrorCorrectionConfig& config) {
    if (config.mode == ErrorCorrectionMode::DISABLED || field.width == 0 || field.height == 0) {
        return;
    }
    TexelGrid grid{field, shape.inverse_y_axis};
    std::size_t count = std::size_t(field.width) * field.height;
    // What the texture holds after conversion: channels clamped to 0..1.
    std::vector<Channels> texels(count);
    std::vector<double> medians(count);
    // A texel whose channels agree interpolates linearly with any neighbour: no clash.
    std::vector<std::uint8_t> uniform(count);
    for (std::size_t i = 0; i < count; ++i) {
        for (int ch = 0; ch < 3; ++ch) {
            texels[i][ch] = clamp01(field.pixels[i * 3 + ch]);
        }
        medians[i] = median_of(texels[i]);
        uniform[i] = texels[i][0] == texels[i][1] && texels[i][1] == texels[i][2];
    }
    std::vector<std::uint8_t> spared = protected_texels(grid, shape, projection);
    std::vector<std::uint8_t> correct(count, 0);
    ShapeDistance exact(shape);

    static constexpr int STEPS[4][2] = {{1, 0}, {0, 1}, {1, 1}, {-1, 1}};
    // What a distance can change over the length of each step, in field values.
    double reaches[4];
    for (int k = 0; k < 4; ++k) {
        reaches[k] = std::hypot(STEPS[k][0] / projection.scale.x, STEPS[k][1] / projection.scale.y) *
                     mapping.scale * config.min_deviation_ratio;
    }
    for (std::uint32_t y = 0; y < field.height; ++y) {
        for (std::uint32_t x = 0; x < field.width; ++x) {
            std::size_t a = grid.index(x, y);
            for (int k = 0; k < 4; ++k) {
                const int* step = STEPS[k];
                std::int64_t bx = std::int64_t(x) + step[0], by = std::int64_t(y) + step[1];
                if (bx < 0 || bx >= field.width || by >= field.height) {
                    continue;
                }
                std::size_t b = grid.index(std::uint32_t(bx), std::uint32_t(by));
                if (uniform[a] || uniform[b]) {
                    continue;
                }
                const Channels& ca = texels[a];
                const Channels& cb = texels[b];
                double ma = medians[a], mb = medians[b];
                double lo = std::min(ma, mb), hi = std::max(ma, mb);
                double reach = reaches[k];

                bool clash = false;
                static constexpr int PAIRS[3][2] = {{0, 1}, {1, 2}, {0, 2}};
                for (const auto& pair : PAIRS) {
                    double da = ca[pair[0]] - ca[pair[1]];
                    double db = cb[pair[0]] - cb[pair[1]];
                    if (da == db) {
                        continue;
                    }
                    double t = da / (da - db);
                    if (!(t > 0.0 && t < 1.0)) {
                        continue;
                    }
                    Channels v;
                    for (int ch = 0; ch < 3; ++ch) {
                        v[ch] = ca[ch] + t * (cb[ch] - ca[ch]);
                    }
                    double m = median_of(v);
                    if (m >= lo - RANGE_TOLERANCE && m <= hi + RANGE_TOLERANCE) {
                        continue;
                    }
                    double allowed_hi = std::min(ma + t * reach, mb + (1.0 - t) * reach);
                    double allowed_lo = std::max(ma - t * reach, mb - (1.0 - t) * reach);
                    if (m > allowed_hi || m < allowed_lo) {
                        clash = true;
                    } else if (config.distance_check_mode == DistanceCheckMode::CHECK_DISTANCE_AT_EDGE) {
                        Vector2 p = projection.unproject(
                            grid.pixel_space(x + 0.5 + t * step[0], y + 0.5 + t * step[1]));
                        DistanceSample s = exact.at(p);
                        double ideal = clamp01(median(mapping(s.channels[0]), mapping(s.channels[1]),
                                                      mapping(s.channels[2])));
                        double linear = ma + t * (mb - ma);
                        double before = std::fabs(m - ideal);
                        double after = std::fabs(linear - ideal);
                        clash = before > CHECK_TOLERANCE && before > config.min_improve_ratio * after;
                    }
                    if (clash) {
                        break;
                    }
                }
                if (!clash) {
                    continue;
                }
                if (spared[a] && !spared[b]) {
                    correct[b] = 1;
                } else if (spared[b] && !spared[a]) {
                    correct[a] = 1;
                } else {
                    correct[a] = correct[b] = 1;
                }
            }
        }
    }

    for (std::size_t i = 0; i < count; ++i) {
        if (correct[i]) {
            float* px = &field.pixels[i * 3];
            float m = float(median(px[0], px[1], px[2]));
            px[0] = px[1] = px[2] = m;
        }
    }
}

}  // namespace qx::msdf
