#pragma once
// A CPU painter for page outputs, for comparing with the library's own rasteriser: opaque solid
// and line geometry in depth order (fills by pixel centres, hairlines one pixel wide), and the
// comparison of two pictures up to one pixel along edges.

#include "tessellation/page_output.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qx::core::tessellation::testing {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::array<std::uint8_t, 3>> pixels;  // rows from the top

    std::array<std::uint8_t, 3>& at(int x, int y) { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    const std::array<std::uint8_t, 3>& at(int x, int y) const {
        return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    }
};

// Pixel (i, j) covers the page points origin + ((i, j) .. (i + 1, j + 1)) / scale.
struct PixelGrid {
    std::array<float, 2> origin{};
    float scale = 1;
    int width = 0, height = 0;
};

inline std::array<std::uint8_t, 3> rgb_of(std::uint32_t color) {
    return {std::uint8_t(color), std::uint8_t(color >> 8), std::uint8_t(color >> 16)};
}

inline void paint_triangles(Picture& picture, const PixelGrid& grid, const OpaqueGeometry& g) {
    for (std::size_t t = 0; t + 2 < g.indices.size(); t += 3) {
        std::array<std::array<double, 2>, 3> p{};
        for (int k = 0; k < 3; ++k) {
            const auto& v = g.vertices[g.indices[t + std::size_t(k)]];
            p[std::size_t(k)] = {(double(v.x) - grid.origin[0]) * grid.scale, (double(v.y) - grid.origin[1]) * grid.scale};
        }
        const double area = (p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[1][1] - p[0][1]) * (p[2][0] - p[0][0]);
        if (area == 0) continue;
        const int x_min = std::max(0, int(std::floor(std::min({p[0][0], p[1][0], p[2][0]}))));
        const int x_max = std::min(grid.width - 1, int(std::ceil(std::max({p[0][0], p[1][0], p[2][0]}))));
        const int y_min = std::max(0, int(std::floor(std::min({p[0][1], p[1][1], p[2][1]}))));
        const int y_max = std::min(grid.height - 1, int(std::ceil(std::max({p[0][1], p[1][1], p[2][1]}))));
        for (int y = y_min; y <= y_max; ++y) {
            for (int x = x_min; x <= x_max; ++x) {
                const double cx = x + 0.5, cy = y + 0.5;
                bool inside = true;
                for (int k = 0; k < 3 && inside; ++k) {
                    const auto& a = p[std::size_t(k)];
                    const auto& b = p[std::size_t((k + 1) % 3)];
                    const double side = (b[0] - a[0]) * (cy - a[1]) - (b[1] - a[1]) * (cx - a[0]);
                    inside = area > 0 ? side >= 0 : side <= 0;
                }
                if (inside) picture.at(x, y) = rgb_of(g.vertices[g.indices[t]].color);
            }
        }
    }
}

inline void paint_lines(Picture& picture, const PixelGrid& grid, const OpaqueGeometry& g) {
    for (std::size_t s = 0; s + 1 < g.indices.size(); s += 2) {
        const auto& a = g.vertices[g.indices[s]];
        const auto& b = g.vertices[g.indices[s + 1]];
        const double ax = (a.x - grid.origin[0]) * grid.scale, ay = (a.y - grid.origin[1]) * grid.scale;
        const double bx = (b.x - grid.origin[0]) * grid.scale, by = (b.y - grid.origin[1]) * grid.scale;
        const int steps = std::max(1, int(std::ceil(std::max(std::fabs(bx - ax), std::fabs(by - ay)))));
        for (int i = 0; i <= steps; ++i) {
            const int x = int(std::floor(ax + (bx - ax) * i / steps));
            const int y = int(std::floor(ay + (by - ay) * i / steps));
            if (x >= 0 && y >= 0 && x < grid.width && y < grid.height) picture.at(x, y) = rgb_of(a.color);
        }
    }
}

// The page's opaque geometry painted over white in depth order (fills before lines of one order).
inline Picture paint_page(const PageTessellationOutput& page, const PixelGrid& grid) {
    Picture picture{grid.width, grid.height, {}};
    picture.pixels.assign(std::size_t(grid.width) * std::size_t(grid.height), {255, 255, 255});
    struct Item {
        std::uint32_t order;
        int kind;  // 0 fill, 1 lines
        const OpaqueGeometry* geometry;
    };
    std::vector<Item> items;
    for (const OpaqueGeometry& g : page.solid) items.push_back({g.order, 0, &g});
    for (const OpaqueGeometry& g : page.line) items.push_back({g.order, 1, &g});
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.order != b.order ? a.order < b.order : a.kind < b.kind; });
    for (const Item& item : items) {
        if (item.kind == 0) {
            paint_triangles(picture, grid, *item.geometry);
        } else {
            paint_lines(picture, grid, *item.geometry);
        }
    }
    return picture;
}

// A binary PPM (P6, maxval 255), as `mutool draw -o x.ppm` writes it.
inline Picture read_ppm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    in >> magic >> width >> height >> maxval;
    in.get();
    Picture picture{width, height, {}};
    if (magic != "P6" || maxval != 255) return {};
    picture.pixels.resize(std::size_t(width) * std::size_t(height));
    in.read(reinterpret_cast<char*>(picture.pixels.data()), std::streamsize(picture.pixels.size() * 3));
    return picture;
}

inline bool near_color(const std::array<std::uint8_t, 3>& a, const std::array<std::uint8_t, 3>& b) {
    for (int k = 0; k < 3; ++k) {
        if (std::abs(int(a[std::size_t(k)]) - int(b[std::size_t(k)])) > 2) return false;
    }
    return true;
}

// Whether `color` is painted somewhere in the 3 x 3 pixels around (x, y) of a picture painted
// `factor` times finer per side.
inline bool painted_near(const Picture& fine, int factor, int x, int y, const std::array<std::uint8_t, 3>& color) {
    for (int fy = std::max(0, (y - 1) * factor); fy < std::min(fine.height, (y + 2) * factor); ++fy) {
        for (int fx = std::max(0, (x - 1) * factor); fx < std::min(fine.width, (x + 2) * factor); ++fx) {
            if (near_color(fine.at(fx, fy), color)) return true;
        }
    }
    return false;
}

// Pixels where the pictures differ by more than one pixel along an edge: the library's colour is
// nowhere within one pixel in our geometry (painted `factor` times finer, so that slivers thinner
// than a pixel count), or our colour is nowhere within two of the library's pixels (one pixel of
// edge, and one for a sliver the library's sampling misses). Both pictures' masked areas hold
// the same colour.
inline std::size_t differences_beyond_one_pixel(const Picture& ours, const Picture& fine, int factor,
                                                const Picture& theirs) {
    std::size_t count = 0;
    const auto found_near = [](const Picture& picture, int x, int y, const std::array<std::uint8_t, 3>& color) {
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < picture.width && ny < picture.height &&
                    near_color(picture.at(nx, ny), color)) {
                    return true;
                }
            }
        }
        return false;
    };
    for (int y = 0; y < std::min(ours.height, theirs.height); ++y) {
        for (int x = 0; x < std::min(ours.width, theirs.width); ++x) {
            if (near_color(ours.at(x, y), theirs.at(x, y))) continue;
            if (painted_near(fine, factor, x, y, theirs.at(x, y)) && found_near(theirs, x, y, ours.at(x, y))) continue;
            ++count;
        }
    }
    return count;
}

}  // namespace qx::core::tessellation::testing
