/*
 * Turns curved edges into chords, choosing the count per edge from a bound on its second
 * derivative. A contour is the chained output of its edges, cleaned of repeated points afterwards.
 */
#include "flatten.hpp"

#include <algorithm>
#include <cmath>

namespace qx::msdf {

namespace {

// More pieces than this per curve add nothing visible at any field size.
constexpr double MAX_PIECES = 256.0;

}  // namespace

void flatten_edge(const EdgeSegment& edge, double tolerance, std::vector<Vector2>& points) {
    // Chords of n equal parameter steps stay within |B''| / (8 n²) of the curve.
    double bend = 0.0;
    if (edge.kind == EdgeKind::QUADRATIC) {
        bend = 2.0 * (edge.p[0] - 2.0 * edge.p[1] + edge.p[2]).length();
    } else if (edge.kind == EdgeKind::CUBIC) {
        // A cubic's second derivative is linear in the parameter, so its length peaks at one of
        // the two ends.
        bend = 6.0 * std::max((edge.p[0] - 2.0 * edge.p[1] + edge.p[2]).length(),
                              (edge.p[1] - 2.0 * edge.p[2] + edge.p[3]).length());
    }
    // With bend 8 and tolerance 0.01 this is sqrt(100), so 10 pieces; a line keeps bend 0 and gets
    // one.
    double pieces = bend > 0.0 ? std::ceil(std::sqrt(bend / (8.0 * tolerance))) : 1.0;
    int n = int(std::clamp(pieces, 1.0, MAX_PIECES));
    for (int i = 1; i < n; ++i) {
        points.push_back(edge.point(double(i) / n));
    }
    points.push_back(edge.end());
}

std::vector<Vector2> flatten_contour(const Contour& contour, double tolerance) {
    std::vector<Vector2> raw;
    if (contour.edges.empty()) {
        return raw;
    }
    raw.push_back(contour.edges.front().start());
    for (const EdgeSegment& edge : contour.edges) {
        flatten_edge(edge, tolerance, raw);
    }
    std::vector<Vector2> points;
    for (Vector2 p : raw) {
        if (points.empty() || !(points.back() == p)) {
            points.push_back(p);
        }
    }
    // The last edge normally ends on the first point; a contour collapsed to one point keeps that
    // point.
    while (points.size() > 1 && points.back() == points.front()) {
        points.pop_back();
    }
    return points;
}

}  // namespace qx::msdf
