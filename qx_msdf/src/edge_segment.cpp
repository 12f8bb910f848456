/*
 * Implements the geometry of one edge: evaluation, tangents, distance, bounds and splitting, each
 * switching on the edge's kind. A distance query first yields the true signed distance and a
 * parameter; that parameter must then be passed on with the same origin to obtain the pseudo
 * distance. Curves start from their two end points and let interior candidates replace them, with
 * quadratics solved through a cubic equation and cubics searched by Newton steps.
 */
#include "qx_msdf/edge_segment.hpp"

#include "equation_solver.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qx::msdf {

namespace {

// Newton search of the nearest point on a cubic: starts spread over the curve, steps per start.
constexpr int CUBIC_SEARCH_STARTS = 4;
constexpr int CUBIC_SEARCH_STEPS = 4;

// Zero maps to -1 rather than 0, so multiplying by the sign never wipes out a distance when the
// point lies on the tangent line.
double sign_of(double v) { return v > 0.0 ? 1.0 : -1.0; }

}  // namespace

// A NaN coordinate fails each comparison and leaves the bounds as they were.
void Bounds::include(Vector2 p) {
    left = std::min(left, p.x);
    bottom = std::min(bottom, p.y);
    right = std::max(right, p.x);
    top = std::max(top, p.y);
}

EdgeSegment EdgeSegment::linear(Vector2 p0, Vector2 p1, EdgeColor color) {
    EdgeSegment e;
    e.kind = EdgeKind::LINEAR;
    e.color = color;
    e.p[0] = p0;
    e.p[1] = p1;
    return e;
}

EdgeSegment EdgeSegment::quadratic(Vector2 p0, Vector2 p1, Vector2 p2, EdgeColor color) {
    EdgeSegment e;
    e.kind = EdgeKind::QUADRATIC;
    e.color = color;
    e.p[0] = p0;
    e.p[1] = p1;
    e.p[2] = p2;
    return e;
}

EdgeSegment EdgeSegment::cubic(Vector2 p0, Vector2 p1, Vector2 p2, Vector2 p3, EdgeColor color) {
    EdgeSegment e;
    e.kind = EdgeKind::CUBIC;
    e.color = color;
    e.p[0] = p0;
    e.p[1] = p1;
    e.p[2] = p2;
    e.p[3] = p3;
    return e;
}

// Repeated interpolation between control points (de Casteljau). Rounding in mix can make the
// result at t = 1 differ slightly from end().
Vector2 EdgeSegment::point(double t) const {
    switch (kind) {
    case EdgeKind::LINEAR:
        return mix(p[0], p[1], t);
    case EdgeKind::QUADRATIC:
        return mix(mix(p[0], p[1], t), mix(p[1], p[2], t), t);
    case EdgeKind::CUBIC: {
        Vector2 p12 = mix(p[1], p[2], t);
        return mix(mix(mix(p[0], p[1], t), p12, t), mix(p12, mix(p[2], p[3], t), t), t);
    }
    }
    return p[0];
}

// Carries the full degree factor, 2 or 3, which sub_segment divides out again when it places
// control points.
Vector2 EdgeSegment::derivative(double t) const {
    switch (kind) {
    case EdgeKind::LINEAR:
        return p[1] - p[0];
    case EdgeKind::QUADRATIC:
        return mix(p[1] - p[0], p[2] - p[1], t) * 2.0;
    case EdgeKind::CUBIC: {
        Vector2 a = p[1] - p[0], b = p[2] - p[1], c = p[3] - p[2];
        return mix(mix(a, b, t), mix(b, c, t), t) * 3.0;
    }
    }
    return {};
}

Vector2 EdgeSegment::direction(double t) const {
    Vector2 d = derivative(t);
    if (d.x != 0.0 || d.y != 0.0) {
        return d;
    }
    switch (kind) {
    case EdgeKind::LINEAR:
        return d;
    case EdgeKind::QUADRATIC:
        return p[2] - p[0];
    case EdgeKind::CUBIC: {
        // If the two control points at one end coincide, the next one gives the tangent; if that
        // coincides too, the chord does.
        Vector2 alt = t < 0.5 ? p[2] - p[0] : p[3] - p[1];
        return (alt.x != 0.0 || alt.y != 0.0) ? alt : p[3] - p[0];
    }
    }
    return d;
}

SignedDistance EdgeSegment::signed_distance(Vector2 origin, double& param) const {
    if (kind == EdgeKind::LINEAR) {
        Vector2 aq = origin - p[0];
        Vector2 ab = p[1] - p[0];
        double ab2 = dot(ab, ab);
        // For an edge from (0, 0) to (4, 0) and origin (1, 2), param is 4 / 16 = 0.25 and ortho is
        // 8 / 4 = 2, positive because the point is on the left. A zero-length edge gets param 0
        // and is measured as a point.
        param = ab2 > 0.0 ? dot(aq, ab) / ab2 : 0.0;
        Vector2 eq = (param > 0.5 ? p[1] : p[0]) - origin;
        double end_distance = eq.length();
        if (param > 0.0 && param < 1.0 && ab2 > 0.0) {
            double ortho = cross(ab, aq) / std::sqrt(ab2);
            if (std::fabs(ortho) < end_distance) {
                return {ortho, 0.0};
            }
        }
        return {sign_of(cross(ab, aq)) * end_distance,
                std::fabs(dot(ab.normalized(), eq.normalized()))};
    }

    Vector2 d0 = direction(0.0);
    Vector2 d1 = direction(1.0);
    Vector2 e = end();
    // Ends first: param marks whether the point lies before the start or beyond the end.
    Vector2 from_start = origin - p[0];
    double best = sign_of(cross(d0, from_start)) * from_start.length();
    double d0len2 = dot(d0, d0);
    param = d0len2 > 0.0 ? dot(from_start, d0) / d0len2 : 0.0;
    // Capped at 0, so a point ahead of the start is not mistaken for one before it; the end's
    // parameter below is likewise held at 1 or more.
    param = std::min(param, 0.0);
    Vector2 from_end = origin - e;
    if (from_end.length() < std::fabs(best)) {
        best = sign_of(cross(d1, from_end)) * from_end.length();
        double d1len2 = dot(d1, d1);
        param = 1.0 + std::max(d1len2 > 0.0 ? dot(from_end, d1) / d1len2 : 0.0, 0.0);
    }

    auto consider = [&](double t) {
        Vector2 q = point(t);
        Vector2 away = origin - q;
        double dist = away.length();
        // On a tie the interior point replaces the end, which puts param inside the edge and makes
        // the tie-breaker 0.
        if (dist <= std::fabs(best)) {
            best = sign_of(cross(direction(t), away)) * dist;
            param = t;
        }
    };

    if (kind == EdgeKind::QUADRATIC) {
        Vector2 qa = p[0] - origin;
        Vector2 ab = p[1] - p[0];
        Vector2 br = p[2] - p[1] - ab;
        double roots[3];
        // The roots are where the vector from origin to the curve is perpendicular to the tangent.
        // With that vector as qa + 2t·ab + t²·br and half the tangent as ab + t·br, their dot
        // product gives these four coefficients.
        int count = solve_cubic(roots, dot(br, br), 3.0 * dot(ab, br),
                                2.0 * dot(ab, ab) + dot(qa, br), dot(qa, ab));
        for (int i = 0; i < count; ++i) {
            if (roots[i] > 0.0 && roots[i] < 1.0) {
                consider(roots[i]);
            }
        }
    } else {
        Vector2 qa = p[0] - origin;
        Vector2 ab = p[1] - p[0];
        Vector2 br = p[2] - p[1] - ab;
        Vector2 as = (p[3] - p[2]) - (p[2] - p[1]) - br;
        // The bound is inclusive, so there are five starts: 0, 0.25, 0.5, 0.75 and 1. A start is
        // not itself a candidate; only the points reached by a step are.
        for (int i = 0; i <= CUBIC_SEARCH_STARTS; ++i) {
            double t = static_cast<double>(i) / CUBIC_SEARCH_STARTS;
            Vector2 qe = qa + 3.0 * t * ab + 3.0 * t * t * br + t * t * t * as;
            for (int step = 0; step < CUBIC_SEARCH_STEPS; ++step) {
                Vector2 first = 3.0 * ab + 6.0 * t * br + 3.0 * t * t * as;
                Vector2 second = 6.0 * br + 6.0 * t * as;
                // The derivative of dot(qe, first) with respect to t, as Newton's method needs; at
                // zero the step would divide by zero, so this start is given up.
                double denominator = dot(first, first) + dot(qe, second);
                if (denominator == 0.0) {
                    break;
                }
                t -= dot(qe, first) / denominator;
                // Outside the open interval the search stops, since both ends have already been
                // measured.
                if (t <= 0.0 || t >= 1.0) {
                    break;
                }
                qe = qa + 3.0 * t * ab + 3.0 * t * t * br + t * t * t * as;
                consider(t);
            }
        }
    }

    if (param >= 0.0 && param <= 1.0) {
        return {best, 0.0};
    }
    if (param < 0.5) {
        return {best, std::fabs(dot(d0.normalized(), from_start.normalized()))};
    }
    return {best, std::fabs(dot(d1.normalized(), from_end.normalized()))};
}

// The edge is extended along its end tangent. For an edge from (0, 0) to (4, 0) and origin (-3,
// 1), the true distance is √10, about 3.16, while the tangent line is only 1 away, so 1 replaces
// it. A param within [0, 1] changes nothing.
void EdgeSegment::to_pseudo_distance(SignedDistance& distance, Vector2 origin,
                                     double param) const {
    if (param < 0.0) {
        Vector2 dir = direction(0.0).normalized();
        Vector2 aq = origin - p[0];
        if (dot(aq, dir) < 0.0) {
            double pseudo = cross(dir, aq);
            if (std::fabs(pseudo) <= std::fabs(distance.distance)) {
                distance = {pseudo, 0.0};
            }
        }
    } else if (param > 1.0) {
        Vector2 dir = direction(1.0).normalized();
        Vector2 bq = origin - end();
        if (dot(bq, dir) > 0.0) {
            double pseudo = cross(dir, bq);
            if (std::fabs(pseudo) <= std::fabs(distance.distance)) {
                distance = {pseudo, 0.0};
            }
        }
    }
}

void EdgeSegment::bound(Bounds& bounds) const {
    bounds.include(p[0]);
    bounds.include(end());
    if (kind == EdgeKind::QUADRATIC) {
        Vector2 bot = (p[1] - p[0]) - (p[2] - p[1]);
        if (bot.x != 0.0) {
            // The derivative along x is zero here: x values 0, 2, 0 give 2 / 4 = 0.5. A zero
            // divisor means x changes at a constant rate, so the end points suffice.
            double t = (p[1].x - p[0].x) / bot.x;
            if (t > 0.0 && t < 1.0) bounds.include(point(t));
        }
        if (bot.y != 0.0) {
            double t = (p[1].y - p[0].y) / bot.y;
            if (t > 0.0 && t < 1.0) bounds.include(point(t));
        }
    } else if (kind == EdgeKind::CUBIC) {
        Vector2 a0 = p[1] - p[0];
        Vector2 a1 = 2.0 * (p[2] - p[1] - a0);
        Vector2 a2 = p[3] - 3.0 * p[2] + 3.0 * p[1] - p[0];
        double roots[2];
        // These are the coefficients of the derivative divided by 3, which has the same roots.
        // Each axis is solved on its own, but the whole curve point can be included because it
        // lies on the edge anyway.
        int count = solve_quadratic(roots, a2.x, a1.x, a0.x);
        for (int i = 0; i < count; ++i) {
            if (roots[i] > 0.0 && roots[i] < 1.0) bounds.include(point(roots[i]));
        }
        count = solve_quadratic(roots, a2.y, a1.y, a0.y);
        for (int i = 0; i < count; ++i) {
            if (roots[i] > 0.0 && roots[i] < 1.0) bounds.include(point(roots[i]));
        }
    }
}

// Swapping the ends turns left into right, so the sign of distances flips; the colour stays.
void EdgeSegment::reverse() {
    int last = static_cast<int>(kind) + 1;
    for (int i = 0, j = last; i < j; ++i, --j) {
        std::swap(p[i], p[j]);
    }
}

EdgeSegment EdgeSegment::sub_segment(double t0, double t1) const {
    double span = t1 - t0;
    // The ends of the whole edge stay bit for bit, so split pieces still join their neighbours.
    Vector2 a = t0 == 0.0 ? p[0] : point(t0);
    Vector2 b = t1 == 1.0 ? end() : point(t1);
    switch (kind) {
    case EdgeKind::LINEAR:
        return linear(a, b, color);
    case EdgeKind::QUADRATIC:
        // Over the piece's own 0 to 1 the derivative shrinks by span, and at its start it equals
        // twice the step to the control point, hence span / 2; a cubic has span / 3 at both ends.
        return quadratic(a, a + derivative(t0) * (span / 2.0), b, color);
    case EdgeKind::CUBIC:
        return cubic(a, a + derivative(t0) * (span / 3.0), b - derivative(t1) * (span / 3.0), b,
                     color);
    }
    return *this;
}

}  // namespace qx::msdf
