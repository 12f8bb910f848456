/*
 * Finds glyphs in order of their distance from a point. GlyphTree indexes the bounding boxes of
 * its glyph quads, and NearestSearch walks that index best first: one heap holds both tree nodes,
 * ranked by the distance to their box, and glyphs, ranked by the exact distance to their quad.
 * Each call to next resumes from the heap the previous call left, so a caller can take just as
 * many hits as it needs.
 */
#include "document/text.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qx::core::document {
namespace {

using Point = std::array<float, 2>;

float cross(Point a, Point b) { return a[0] * b[1] - a[1] * b[0]; }
float dot(Point a, Point b) { return a[0] * b[0] + a[1] * b[1]; }

// The distance from p to the segment from a to a + edge.
float segment_distance(Point p, Point a, Point edge) {
    const Point d{p[0] - a[0], p[1] - a[1]};
    const float length_squared = dot(edge, edge);
    // Clamping keeps the nearest point on the segment: for a = (0, 0), edge = (4, 0) and p = (7,
    // 4), 28 / 16 is cut to 1 and the distance is 5. An edge of zero length takes t = 0, which
    // gives the distance to a without dividing by zero.
    const float t = length_squared > 0.0F ? std::clamp(dot(d, edge) / length_squared, 0.0F, 1.0F) : 0.0F;
    return std::hypot(d[0] - t * edge[0], d[1] - t * edge[1]);
}

// The distance from (x, y) to the box: 0 inside it.
float box_distance(const capture::Box& box, float x, float y) {
    const float dx = std::max({box.min_x - x, 0.0F, x - box.max_x});
    const float dy = std::max({box.min_y - y, 0.0F, y - box.max_y});
    return std::hypot(dx, dy);
}

}  // namespace

capture::Box GlyphQuadEntry::envelope() const {
    const float xs[] = {origin[0], origin[0] + u_axis[0], origin[0] + u_axis[0] + v_axis[0], origin[0] + v_axis[0]};
    const float ys[] = {origin[1], origin[1] + u_axis[1], origin[1] + u_axis[1] + v_axis[1], origin[1] + v_axis[1]};
    return {*std::ranges::min_element(xs), *std::ranges::min_element(ys), *std::ranges::max_element(xs),
            *std::ranges::max_element(ys)};
}

float GlyphQuadEntry::distance_to(float x, float y) const {
    const Point p{x, y};
    const Point d{x - origin[0], y - origin[1]};
    // A degenerate quad skips the division by its area and is measured by its edges alone.
    if (!is_degenerate_quad(u_axis, v_axis)) {
        const float area = cross(u_axis, v_axis);
        // p = origin + s u_axis + t v_axis: inside when both s and t lie in [0, 1].
        const float s = cross(d, v_axis) / area;
        const float t = cross(u_axis, d) / area;
        if (s >= 0.0F && s <= 1.0F && t >= 0.0F && t <= 1.0F) return 0.0F;
    }
    const Point far{origin[0] + u_axis[0] + v_axis[0], origin[1] + u_axis[1] + v_axis[1]};
    const Point minus_u{-u_axis[0], -u_axis[1]};
    const Point minus_v{-v_axis[0], -v_axis[1]};
    return std::min({segment_distance(p, origin, u_axis), segment_distance(p, origin, v_axis),
                     segment_distance(p, far, minus_u), segment_distance(p, far, minus_v)});
}

GlyphTree::GlyphTree(std::vector<GlyphQuadEntry> entries) : entries_(std::move(entries)) {
    std::vector<capture::Envelope> envelopes;
    envelopes.reserve(entries_.size());
    for (const GlyphQuadEntry& entry : entries_) {
        // Envelopes are added in entry order, because push_children uses a leaf's child number as
        // an index into entries_.
        envelopes.push_back({entry.envelope(), 0});
    }
    index_.bulk_load(envelopes);
}

namespace {
// Standard heaps keep the largest element in front, so the reversed comparison puts the nearest
// candidate there.
constexpr auto farther = [](const auto& a, const auto& b) { return a.distance > b.distance; };
}  // namespace

GlyphTree::NearestSearch::NearestSearch(const GlyphTree& tree, float x, float y) : tree_(tree), x_(x), y_(y) {
    if (tree_.index_.root() != capture::RTreeIndex::NO_NODE) push_children(tree_.index_.root());
}

void GlyphTree::NearestSearch::push_children(std::uint32_t node_index) {
    const capture::RTreeIndex::Node& node = tree_.index_.node(node_index);
    for (std::uint32_t slot = 0; slot < node.count; ++slot) {
        const std::uint32_t child = node.children[slot];
        float distance = node.holds_leaves ? tree_.entries_[child].distance_to(x_, y_)
                                                 : box_distance(node.child_envelopes[slot].box, x_, y_);
        if (std::isnan(distance)) distance = std::numeric_limits<float>::infinity();  // keeps the heap ordered
        heap_.push_back({distance, child, node.holds_leaves});
        std::ranges::push_heap(heap_, farther);
    }
}

std::optional<GlyphTree::NearestSearch::Hit> GlyphTree::NearestSearch::next() {
    while (!heap_.empty()) {
        std::ranges::pop_heap(heap_, farther);
        const Candidate candidate = heap_.back();
        heap_.pop_back();
        // Nothing left in the heap can be nearer, since a box is no farther away than the glyphs
        // inside it. Entries at equal distance come out in no set order.
        if (candidate.is_entry) return Hit{candidate.index, candidate.distance};
        push_children(candidate.index);
    }
    return std::nullopt;
}

}  // namespace qx::core::document
