/*
 * Counts how often a contour winds around a point by following a ray towards +x, adding 1 for a
 * rising piece it meets and subtracting 1 for a falling one. Adding a contour cuts its edges where
 * they turn in y and appends the pieces to one shared list; a query then scans only that contour's
 * range. A contour must therefore be added before its index is queried.
 */
#include "contour_winding.hpp"

#include "equation_solver.hpp"

#include <algorithm>

namespace qx::msdf {

namespace {

// Bisection steps that pin a crossing on a curve far below any texel.
constexpr int CROSSING_STEPS = 32;

// Parameters strictly inside (0, 1) where the edge turns in y.
std::vector<double> y_turns(const EdgeSegment& edge) {
    std::vector<double> turns;
    if (edge.kind == EdgeKind::QUADRATIC) {
        double bend = edge.p[0].y - 2.0 * edge.p[1].y + edge.p[2].y;
        // The height's derivative vanishes here: heights 0, 2, 0 give bend -4 and t = -2 / -4 =
        // 0.5.
        if (bend != 0.0) turns.push_back((edge.p[0].y - edge.p[1].y) / bend);
    } else if (edge.kind == EdgeKind::CUBIC) {
        double a0 = edge.p[1].y - edge.p[0].y;
        double a1 = 2.0 * (edge.p[2].y - 2.0 * edge.p[1].y + edge.p[0].y);
        double a2 = edge.p[3].y - 3.0 * edge.p[2].y + 3.0 * edge.p[1].y - edge.p[0].y;
        double roots[2];
        int count = solve_quadratic(roots, a2, a1, a0);
        turns.assign(roots, roots + std::max(count, 0));
    }
    // The negated test also drops NaN, which would break the ordering std::sort relies on.
    std::erase_if(turns, [](double t) { return !(t > 0.0 && t < 1.0); });
    std::sort(turns.begin(), turns.end());
    return turns;
}

}  // namespace

// Solves a quadratic directly; a cubic, or a quadratic whose root rounds out of the piece's range,
// goes to bisection.
double ContourWinding::crossing(const Piece& piece, double y) {
    const EdgeSegment& e = piece.edge;
    if (e.kind == EdgeKind::QUADRATIC) {
        double roots[2];
        int count = solve_quadratic(roots, e.p[0].y - 2.0 * e.p[1].y + e.p[2].y,
                                    2.0 * (e.p[1].y - e.p[0].y), e.p[0].y - y);
        for (int i = 0; i < count; ++i) {
            if (roots[i] >= piece.t0 && roots[i] <= piece.t1) return roots[i];
        }
    }
    // Bisection on the piece's monotone height.
    double lo = piece.t0, hi = piece.t1;
    bool rising = piece.y1 > piece.y0;
    for (int step = 0; step < CROSSING_STEPS; ++step) {
        double mid = 0.5 * (lo + hi);
        (((e.point(mid).y <= y) == rising) ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

void ContourWinding::add_contour(const Contour& contour) {
    for (const EdgeSegment& edge : contour.edges) {
        Bounds box;
        edge.bound(box);
        std::vector<double> cuts = y_turns(edge);
        cuts.insert(cuts.begin(), 0.0);
        cuts.push_back(1.0);
        double y_previous = edge.start().y;
        for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
            // Neighbouring pieces share the identical height value, and the last takes the edge's
            // own end point, so rounding cannot open a gap at a joint.
            double y_next = i + 2 == cuts.size() ? edge.end().y : edge.point(cuts[i + 1]).y;
            pieces_.push_back({edge, cuts[i], cuts[i + 1], y_previous, y_next, box.left, box.right});
            y_previous = y_next;
        }
    }
    first_piece_.push_back(pieces_.size());
}

int ContourWinding::winding(std::size_t contour, Vector2 p) const {
    int winding = 0;
    for (std::size_t i = first_piece_[contour]; i < first_piece_[contour + 1]; ++i) {
        const Piece& piece = pieces_[i];
        // With y = 5, a piece from 0 to 5 is skipped and the next from 5 to 10 counts, so the
        // vertex counts once. Horizontal pieces always drop out.
        if ((piece.y0 <= p.y) == (piece.y1 <= p.y) || p.x > piece.x_max) {
            continue;
        }
        bool right_of_point = true;
        if (p.x >= piece.x_min && piece.edge.kind == EdgeKind::LINEAR) {
            Vector2 a = piece.edge.p[0], b = piece.edge.p[1];
            // Which side of the line the point lies on, oriented upwards.
            double side = cross(b - a, p - a);
            right_of_point = piece.y1 > piece.y0 ? side > 0.0 : side < 0.0;
        } else if (p.x >= piece.x_min) {
            right_of_point = piece.edge.point(crossing(piece, p.y)).x > p.x;
        }
        if (right_of_point) {
            winding += piece.y1 > piece.y0 ? 1 : -1;
        }
    }
    return winding;
}

}  // namespace qx::msdf
