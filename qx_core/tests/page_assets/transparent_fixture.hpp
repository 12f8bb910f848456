/*
 * Builds transparent item streams by hand and condenses what the pass makes of them. The item
 * builders give each box the same four corners and, apart from lines, the same two triangles, so a
 * test knows the exact vertices and indices it starts from. A test puts such items, with begin and
 * end markers around groups, into a page, runs the pass once, then reads the page's lists for
 * demoted items and the returned result for the bins that remain.
 */
#pragma once
// Transparent item streams for tests: items over boxes, groups by their word, and the shape of a
// pass result written as letters (L S I G per bin, a kept group in parentheses, - for an emptied bin).

#include "page_assets/transparent_pass.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qx::core::page_assets::testing {

namespace t = tessellation::transparent;
using tessellation::RawTransparentItem;

// The corners run around the box from (b[0], b[1]), so vertices 0 and 2 are opposite corners and
// give the box back. Both triangles share that diagonal.
inline tessellation::OpaqueGeometry quad_geometry(const tessellation::Bounds& b, std::uint32_t color = 0x11223344) {
    tessellation::OpaqueGeometry g;
    g.vertices = {{b[0], b[1], 0, color}, {b[2], b[1], 0, color}, {b[2], b[3], 0, color}, {b[0], b[3], 0, color}};
    g.indices = {0, 1, 2, 0, 2, 3};
    return g;
}

// `alpha` replaces the fourth component of `rgb`. The vertices keep the default quad colour
// whatever `rgb` says.
inline RawTransparentItem solid(tessellation::Bounds b, float alpha, tessellation::Rgba rgb = {0.2f, 0.4f, 0.6f, 1}) {
    rgb[3] = alpha;
    return {0, t::Solid{b, rgb, quad_geometry(b)}, 0};
}

// A Line item whose indices are `indices` over the box's four corners.
inline RawTransparentItem line(tessellation::Bounds b, float alpha, std::vector<std::uint32_t> indices) {
    tessellation::OpaqueGeometry g = quad_geometry(b);
    g.indices = std::move(indices);
    return {0, t::Line{b, {0, 0, 0, alpha}, std::move(g)}, 0};
}

// Flag and alpha are independent, so an image with alpha 1 can still be flagged transparent.
inline RawTransparentItem image(tessellation::Bounds b, float alpha, bool transparent_flag,
                                std::uint32_t color = 0xC8C8C8C8) {
    tessellation::ImageItem item;
    for (const auto& v : quad_geometry(b, color).vertices) {
        item.vertices.push_back({v.x, v.y, 0, color, 0, 0, gpu_assets::NO_MASK_INDEX});
    }
    item.indices = {0, 1, 2, 0, 2, 3};
    return {0, t::Image{std::uint8_t{transparent_flag}, alpha, b, std::move(item)}, 0};
}

inline RawTransparentItem glyph(tessellation::Bounds b, float alpha) {
    tessellation::GlyphItem item;
    for (const auto& v : quad_geometry(b).vertices) item.vertices.push_back({v.x, v.y, 0, 0, 0, 0, 0});
    item.indices = {0, 1, 2, 0, 2, 3};
    return {0, t::Glyph{b, {0, 0, 0, alpha}, std::move(item)}, 0};
}

inline RawTransparentItem begin(float alpha, std::uint8_t mode = 0, bool isolated = false, bool knockout = false) {
    return {0, t::BeginGroup{capture::pack_group_word({alpha, mode, isolated, knockout})}, 0};
}

inline RawTransparentItem end() { return {0, t::EndGroup{}, 0}; }

inline RawTransparentItem with_mode(RawTransparentItem item, std::uint8_t mode) {
    item.blend_mode = mode;
    return item;
}

inline std::string shape_of(const TransparentMergeResult& result, const capture::GeometryMerger& merger) {
    std::string out;
    for (const capture::GeometryBin& bin : merger.bins()) {
        if (const auto* group = std::get_if<capture::GroupBin>(&bin)) {
            out += "(" + shape_of(result, result.groups.at(group->group_index).merger) + ")";
        } else {
            // The letters follow the order of the bin variant's alternatives, so reordering those
            // means reordering this string. A Solid bin followed by a group holding one Line bin
            // gives "S(L)".
            out += "LSIG?-"[bin.index()];
        }
    }
    return out;
}

// "none" keeps a missing result apart from a result without bins, which gives an empty string.
inline std::string shape_of(const std::optional<TransparentMergeResult>& result) {
    return result ? shape_of(*result, result->root) : "none";
}

// A page's lists and its transparent stream, run through the pass.
struct PassPage {
    std::vector<tessellation::OpaqueGeometry> solid;
    std::vector<tessellation::OpaqueGeometry> line;
    std::vector<tessellation::ImageItem> images;
    std::vector<tessellation::GlyphItem> glyphs;
    std::vector<RawTransparentItem> items;

    std::optional<TransparentMergeResult> run(std::uint64_t limit = 64,
                                              const std::function<bool()>& aborted = [] { return false; }) {
        return process_transparent_items(OpaqueLists{solid, line, images, glyphs}, items, limit, aborted);
    }
    // Equals the number of demoted items only if the four lists were empty before the run.
    std::size_t demoted() const { return solid.size() + line.size() + images.size() + glyphs.size(); }
};

}  // namespace qx::core::page_assets::testing
