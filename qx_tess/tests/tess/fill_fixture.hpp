/*
 * Feeds polygons through the tessellator and works out the same fill separately, in double
 * precision, from the input edges. The expected area is built up in layers: windings decide
 * whether a point is filled, points decide the filled length of a line, and lengths add up to an
 * area. Free functions measure the resulting triangles, so a test can compare the two sides.
 * Contours are closed implicitly, from the last point back to the first. A point counts as filled
 * when at least one ordinary polygon and all clip polygons contain it.
 */
#pragma once
// A small fill scene for the tessellator tests: polygons under winding rules, flushed once, and
// the brute-force answers (winding at a point, filled area) to compare with.

#include "qx_tess/arena.hpp"
#include "qx_tess/clip_state.hpp"
#include "qx_tess/solid_flush.hpp"

#include <cmath>
#include <optional>
#include <vector>

namespace qx::tess::testing {

struct Polygon {
    std::vector<std::vector<Point>> contours;
    WindingPredicate predicate = nonzero_rule;
    bool is_clip = false;
};

struct FillScene {
    std::vector<Polygon> polygons;

    std::optional<TessellatedGeometry> tessellate(Arena& arena) const {
        ClipState pending(arena);
        ClipState clip(arena);
        for (const Polygon& polygon : polygons) {
            // The rule goes in before its contours, because their edges refer to it by index,
            // which is the size minus one. Clip polygons travel in the same list, marked by the
            // flag, and the separate clip state stays empty.
            pending.solid.rules.push(WindingRule{polygon.predicate, 0, std::uint8_t(polygon.is_clip), 0});
            for (const auto& contour : polygon.contours) {
                SolidTessellator::add_contour(pending.solid, contour, pending.solid.rules.size() - 1);
            }
        }
        return tessellate_solid_batch(pending, clip, {1, 1, 1, 1}, 0, 0, arena);
    }

    // Winding of one polygon at (x, y) as the sweep counts it: the deltas of the edges left of it
    // (+1 for an edge running towards larger y).
    static int winding_at(const Polygon& polygon, double x, double y) {
        int winding = 0;
        for (const auto& c : polygon.contours) {
            for (std::size_t i = 0; i < c.size(); ++i) {
                const Point a = c[i], b = c[(i + 1) % c.size()];
                // Each edge covers its smaller y but not its larger one, so a vertex between two
                // rising edges counts once. Horizontal edges match neither test, which keeps the
                // division below away from zero.
                const bool up = a.y <= y && b.y > y;
                const bool down = b.y <= y && a.y > y;
                if (!up && !down) continue;
                const double xi = a.x + (y - a.y) * (double(b.x) - a.x) / (double(b.y) - a.y);
                // In the square (0,0), (10,0), (10,10), (0,10), the point (5,5) has only the
                // falling edge at x = 0 to its left, so its winding is -1.
                if (xi < x) winding += up ? 1 : -1;
            }
        }
        return winding;
    }

    bool filled_at(double x, double y) const {
        bool item = false;
        for (const Polygon& polygon : polygons) {
            const bool inside = polygon.predicate(winding_at(polygon, x, y));
            // One clip that misses the point settles the answer, whereas a hit in an ordinary
            // polygon cannot, since a later clip may still exclude it.
            if (polygon.is_clip && !inside) return false;
            if (!polygon.is_clip) item = item || inside;
        }
        return item;
    }

    // Filled length on the line y = h.
    double filled_length(double h) const {
        std::vector<double> xs;
        for (const Polygon& polygon : polygons) {
            for (const auto& c : polygon.contours) {
                for (std::size_t i = 0; i < c.size(); ++i) {
                    const Point a = c[i], b = c[(i + 1) % c.size()];
                    if ((a.y <= h && b.y > h) || (b.y <= h && a.y > h)) {
                        xs.push_back(a.x + (h - a.y) * (double(b.x) - a.x) / (double(b.y) - a.y));
                    }
                }
            }
        }
        std::sort(xs.begin(), xs.end());
        double length = 0;
        for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
            // No edge crosses the line between two neighbouring crossings, so one test in the
            // middle decides the whole gap.
            if (xs[i + 1] > xs[i] && filled_at(0.5 * (xs[i] + xs[i + 1]), h)) length += xs[i + 1] - xs[i];
        }
        return length;
    }

    // Exact filled area: between consecutive vertex and crossing heights the filled length is
    // linear in y, so the midpoint rule is exact per slab.
    double filled_area() const {
        std::vector<std::pair<Point, Point>> edges;
        std::vector<double> ys;
        for (const Polygon& polygon : polygons) {
            for (const auto& c : polygon.contours) {
                for (std::size_t i = 0; i < c.size(); ++i) {
                    edges.emplace_back(c[i], c[(i + 1) % c.size()]);
                    ys.push_back(c[i].y);
                }
            }
        }
        for (std::size_t i = 0; i < edges.size(); ++i) {
            for (std::size_t j = i + 1; j < edges.size(); ++j) {
                const auto [p, p2] = edges[i];
                const auto [q, q2] = edges[j];
                const double rx = double(p2.x) - p.x, ry = double(p2.y) - p.y;
                const double sx = double(q2.x) - q.x, sy = double(q2.y) - q.y;
                const double den = rx * sy - ry * sx;
                // Parallel edges have no single crossing. Where they overlap, the overlap ends at
                // vertices, whose heights are already listed.
                if (den == 0) continue;
                // Solves p + t * r = q + u * s. For (0,0)-(10,10) and (0,10)-(10,0), den is -200
                // and both t and u are -100 / -200 = 0.5, so the crossing height is 5.
                const double t = ((double(q.x) - p.x) * sy - (double(q.y) - p.y) * sx) / den;
                const double u = ((double(q.x) - p.x) * ry - (double(q.y) - p.y) * rx) / den;
                // Crossings at an end of an edge are left out because that height is already in
                // the list as a vertex.
                if (t > 0 && t < 1 && u > 0 && u < 1) ys.push_back(p.y + t * ry);
            }
        }
        std::sort(ys.begin(), ys.end());
        ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
        double area = 0;
        for (std::size_t i = 0; i + 1 < ys.size(); ++i) {
            // For the triangle (0,0), (10,0), (0,10) there is one slab from 0 to 10; its length at
            // y = 5 is 5, so the area is 50.
            area += filled_length(0.5 * (ys[i] + ys[i + 1])) * (ys[i + 1] - ys[i]);
        }
        return area;
    }

    // Distance from (x, y) to the nearest input edge.
    double distance_to_edges(double x, double y) const {
        // Stays infinite when the scene has no edges.
        double best = INFINITY;
        for (const Polygon& polygon : polygons) {
            for (const auto& c : polygon.contours) {
                for (std::size_t i = 0; i < c.size(); ++i) {
                    const Point a = c[i], b = c[(i + 1) % c.size()];
                    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
                    const double len2 = dx * dx + dy * dy;
                    // A side of zero length is treated as its single point. Otherwise t is the
                    // projection onto the edge's line, and the clamp below keeps it between the
                    // two ends.
                    double t = len2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / len2 : 0;
                    t = std::clamp(t, 0.0, 1.0);
                    best = std::min(best, std::hypot(x - (a.x + t * dx), y - (a.y + t * dy)));
                }
            }
        }
        return best;
    }
};

// Signed area of a triangle of the geometry (positive when counter-clockwise in y-up axes).
inline double triangle_area(const TessellatedGeometry& g, std::size_t t) {
    const ColorVertex& a = g.vertices[g.indices[3 * t]];
    const ColorVertex& b = g.vertices[g.indices[3 * t + 1]];
    const ColorVertex& c = g.vertices[g.indices[3 * t + 2]];
    // (0,0), (10,0), (0,10) gives 50 and the reverse order -50, so summing signed areas also
    // exposes flipped triangles.
    return 0.5 * ((double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x));
}

// How many triangles contain (x, y), boundaries included.
inline int coverage_at(const TessellatedGeometry& g, double x, double y) {
    int count = 0;
    for (std::size_t t = 0; t < g.indices.size() / 3; ++t) {
        const ColorVertex* v[3] = {&g.vertices[g.indices[3 * t]], &g.vertices[g.indices[3 * t + 1]],
                                   &g.vertices[g.indices[3 * t + 2]]};
        bool neg = false, pos = false;
        for (int k = 0; k < 3; ++k) {
            const ColorVertex& a = *v[k];
            const ColorVertex& b = *v[(k + 1) % 3];
            const double cross = (double(b.x) - a.x) * (y - a.y) - (double(b.y) - a.y) * (x - a.x);
            neg = neg || cross < 0;
            pos = pos || cross > 0;
        }
        // Mixed signs mean the point is outside. Either winding direction is accepted, and a point
        // on an edge shared by two triangles counts for both.
        if (!(neg && pos)) ++count;
    }
    return count;
}

}  // namespace qx::tess::testing
