/*
 * Colours the edges contour by contour: it first collects the corners, meaning the indices of
 * edges that start at one, and then picks a scheme by their number. No corner gives white, one
 * corner goes to the teardrop split, and more corners give each run between them its own
 * two-channel colour. The seed is used up as colours are chosen and carries over from one contour
 * to the next, so contour order affects the result for a non-zero seed.
 */
#include "edge_coloring.hpp"

#include <cmath>
#include <vector>

namespace qx::msdf {

namespace {

EdgeColor operator&(EdgeColor a, EdgeColor b) {
    return EdgeColor(static_cast<unsigned>(a) & static_cast<unsigned>(b));
}

bool is_single_channel(EdgeColor c) {
    return c == EdgeColor::RED || c == EdgeColor::GREEN || c == EdgeColor::BLUE;
}

// Moves to another two-channel colour. When banned is given, the new colour differs from it too.
void switch_color(EdgeColor& color, std::uint64_t& seed, EdgeColor banned = EdgeColor::BLACK) {
    // CYAN (6) with MAGENTA (5) banned shares BLUE (4), and 4 ^ 7 gives YELLOW (3). If both
    // colours are equal, two bits are shared and the rotation below already yields a different
    // one.
    EdgeColor shared = color & banned;
    if (is_single_channel(shared)) {
        // The one two-channel colour that differs from both.
        color = EdgeColor(static_cast<unsigned>(shared) ^ static_cast<unsigned>(EdgeColor::WHITE));
        return;
    }
    if (color == EdgeColor::BLACK || color == EdgeColor::WHITE) {
        static constexpr EdgeColor START[3] = {EdgeColor::CYAN, EdgeColor::MAGENTA,
                                               EdgeColor::YELLOW};
        color = START[seed % 3];
        seed /= 3;
        return;
    }
    // Rotate the three channel bits by one or two places.
    unsigned shifted = static_cast<unsigned>(color) << (1 + (seed & 1));
    // The bit pushed out at the top comes back at the bottom: CYAN 6 << 1 is 12, 12 | 1 is 13, and
    // 13 & 7 is MAGENTA (5).
    color = EdgeColor((shifted | shifted >> 3) & static_cast<unsigned>(EdgeColor::WHITE));
    seed >>= 1;
}

// Rotates the edges so that the corner comes first, then colours them in three parts with white in
// the middle, so the two sides of the corner get different colours. The contour's edge order, and
// possibly its edge count, changes.
void color_teardrop(Contour& contour, std::size_t corner, std::uint64_t& seed) {
    EdgeColor first = EdgeColor::WHITE;
    switch_color(first, seed);
    EdgeColor last = first;
    switch_color(last, seed);
    const EdgeColor parts[3] = {first, EdgeColor::WHITE, last};

    std::vector<EdgeSegment> edges;
    for (std::size_t i = 0; i < contour.edges.size(); ++i) {
        edges.push_back(contour.edges[(corner + i) % contour.edges.size()]);
    }
    if (edges.size() < 3) {
        // Too few edges for three parts: split each into thirds.
        std::vector<EdgeSegment> split;
        for (const EdgeSegment& edge : edges) {
            split.push_back(edge.sub_segment(0.0, 1.0 / 3.0));
            split.push_back(edge.sub_segment(1.0 / 3.0, 2.0 / 3.0));
            split.push_back(edge.sub_segment(2.0 / 3.0, 1.0));
        }
        edges = std::move(split);
    }
    for (std::size_t i = 0; i < edges.size(); ++i) {
        // Integer division spreads the parts: five edges get parts 0, 0, 1, 1, 2. With at least
        // three edges no part stays empty.
        edges[i].color = parts[3 * i / edges.size()];
    }
    contour.edges = std::move(edges);
}

}  // namespace

// For unit vectors the cross product is the sine of the turn, which shrinks again past 90 degrees,
// hence the separate dot test. A zero vector also counts as a corner.
bool is_corner(Vector2 a, Vector2 b, double cross_threshold) {
    return dot(a, b) <= 0.0 || std::fabs(cross(a, b)) > cross_threshold;
}

void edge_coloring_simple(Shape& shape, double angle_threshold, std::uint64_t seed) {
    double cross_threshold = std::sin(angle_threshold);
    std::vector<std::size_t> corners;
    for (Contour& contour : shape.contours) {
        if (contour.edges.empty()) {
            continue;
        }
        corners.clear();
        // Starting from the last edge tests the closing vertex as corner 0.
        Vector2 previous = contour.edges.back().direction(1.0).normalized();
        for (std::size_t i = 0; i < contour.edges.size(); ++i) {
            Vector2 next = contour.edges[i].direction(0.0).normalized();
            if (is_corner(previous, next, cross_threshold)) {
                corners.push_back(i);
            }
            previous = contour.edges[i].direction(1.0).normalized();
        }

        if (corners.empty()) {
            for (EdgeSegment& edge : contour.edges) {
                edge.color = EdgeColor::WHITE;
            }
        } else if (corners.size() == 1) {
            color_teardrop(contour, corners.front(), seed);
        } else {
            std::size_t count = contour.edges.size();
            // Starting at a corner keeps each run whole, even one that wraps past the end of the
            // edge list.
            std::size_t start = corners.front();
            std::size_t spline = 0;
            EdgeColor color = EdgeColor::WHITE;
            switch_color(color, seed);
            EdgeColor initial = color;
            for (std::size_t i = 0; i < count; ++i) {
                std::size_t index = (start + i) % count;
                if (spline + 1 < corners.size() && corners[spline + 1] == index) {
                    ++spline;
                    // The last run meets the first one again: it must differ from both.
                    switch_color(color, seed,
                                 spline == corners.size() - 1 ? initial : EdgeColor::BLACK);
                }
                contour.edges[index].color = color;
            }
        }
    }
}

}  // namespace qx::msdf
