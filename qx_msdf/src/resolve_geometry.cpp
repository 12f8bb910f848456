// Overlap removal.
//
//   flatten every contour -> find contacts between polyline segments (sweep over x)
//   -> contours without contact: keep, drop or reverse by the winding of the others
//   -> contours with contact: split their segments at every contact, keep each piece whose two
//      sides differ in fill, oriented with the fill on its left, and link the pieces into loops.

#include "resolve_geometry.hpp"

#include "flatten.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace qx::msdf {

namespace {

// Flattening tolerance, relative to the larger side of the shape's bounds.
constexpr double FLATTEN_TOLERANCE = 2.5e-4;
// Contact parameters this near an end snap to that end.
constexpr double END_SNAP = 1e-9;
// Side probes of a piece lie this far from it, relative to the shape's size.
constexpr double SIDE_OFFSET = 1e-7;
// Beyond this many polyline segments (no real glyph comes near) the quadratic worst case of
// the contact search is not worth it: the shape is left to the overlap-aware generator.
constexpr std::size_t MAX_SEGMENTS = 20000;

struct Segment {
    Vector2 a, b;
    std::size_t contour;
};

// A point on a segment where it must be split: its parameter and the exact shared point.
struct Split {
    double t;
    Vector2 point;
};

using PointKey = std::pair<double, double>;

PointKey key_of(Vector2 p) { return {p.x, p.y}; }

// Non-zero winding number of the polylines around p (counter-clockwise counts positive).
int winding_number(const std::vector<Segment>& segments, Vector2 p) {
    int winding = 0;
    for (const Segment& s : segments) {
        double side = cross(s.b - s.a, p - s.a);
        if (s.a.y <= p.y) {
            if (s.b.y > p.y && side > 0.0) ++winding;
        } else if (s.b.y <= p.y && side < 0.0) {
            --winding;
        }
    }
    return winding;
}

double twice_area(const std::vector<Vector2>& polyline) {
    double area = 0.0;
    for (std::size_t i = 0; i < polyline.size(); ++i) {
        area += cross(polyline[i], polyline[(i + 1) % polyline.size()]);
    }
    return area;
}

// Records the contacts of two segments as splits; returns whether they touch at all.
bool find_contact(const Segment& s, const Segment& o, double size, std::vector<Split>& s_splits,
                  std::vector<Split>& o_splits) {
    Vector2 r = s.b - s.a, q = o.b - o.a;
    double rr = dot(r, r), qq = dot(q, q);
    double denominator = cross(r, q);
    Vector2 ca = o.a - s.a;
    auto add = [](std::vector<Split>& splits, double t, Vector2 p, const Segment& seg) {
        if (!(p == seg.a) && !(p == seg.b)) splits.push_back({t, p});
    };
    if (std::fabs(denominator) > 1e-12 * std::sqrt(rr * qq)) {
        double t = cross(ca, q) / denominator;
        double u = cross(ca, r) / denominator;
        if (t < -END_SNAP || t > 1.0 + END_SNAP || u < -END_SNAP || u > 1.0 + END_SNAP) {
            return false;
        }
        Vector2 p = s.a + r * t;
        if (t <= END_SNAP) p = s.a, t = 0.0;
        else if (t >= 1.0 - END_SNAP) p = s.b, t = 1.0;
        else if (u <= END_SNAP) p = o.a;
        else if (u >= 1.0 - END_SNAP) p = o.b;
        u = std::clamp(u, 0.0, 1.0);
        add(s_splits, t, p, s);
        add(o_splits, u, p, o);
        return true;
    }
    // Parallel: only a collinear overlap touches.
    if (std::fabs(cross(r, ca)) > 1e-12 * size * std::sqrt(rr)) {
        return false;
    }
    double t0 = dot(ca, r) / rr, t1 = dot(o.b - s.a, r) / rr;
    if (std::max(t0, t1) < 0.0 || std::min(t0, t1) > 1.0) {
        return false;
    }
    if (t0 > 0.0 && t0 < 1.0) add(s_splits, t0, o.a, s);
    if (t1 > 0.0 && t1 < 1.0) add(s_splits, t1, o.b, s);
    double u0 = dot(s.a - o.a, q) / qq, u1 = dot(s.b - o.a, q) / qq;
    if (u0 > 0.0 && u0 < 1.0) add(o_splits, u0, s.a, o);
    if (u1 > 0.0 && u1 < 1.0) add(o_splits, u1, s.b, o);
    return true;
}

// Links oriented pieces into closed loops of line edges. A loop that cannot be continued is
// closed by a straight edge back to its start.
std::vector<Contour> link_loops(const std::vector<std::pair<Vector2, Vector2>>& pieces) {
    std::map<PointKey, std::vector<std::size_t>> outgoing;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        outgoing[key_of(pieces[i].first)].push_back(i);
    }
    std::vector<std::uint8_t> used(pieces.size(), 0);
    std::vector<Contour> loops;
    for (std::size_t first = 0; first < pieces.size(); ++first) {
        if (used[first]) continue;
        used[first] = 1;
        std::vector<Vector2> points{pieces[first].first, pieces[first].second};
        while (!(points.back() == points.front())) {
            auto found = outgoing.find(key_of(points.back()));
            std::size_t next = pieces.size();
            if (found != outgoing.end()) {
                for (std::size_t candidate : found->second) {
                    if (!used[candidate]) {
                        next = candidate;
                        break;
                    }
                }
            }
            if (next == pieces.size()) {
                points.push_back(points.front());
                break;
            }
            used[next] = 1;
            points.push_back(pieces[next].second);
        }
        // Merge straight runs left by the splitting.
        std::vector<Vector2> corners;
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            if (corners.size() >= 2) {
                Vector2 d1 = corners.back() - corners[corners.size() - 2];
                Vector2 d2 = points[i] - corners.back();
                if (std::fabs(cross(d1, d2)) <= 1e-12 * d1.length() * d2.length() && dot(d1, d2) > 0.0) {
                    corners.back() = points[i];
                    continue;
                }
            }
            corners.push_back(points[i]);
        }
        if (corners.size() < 3) continue;
        Contour loop;
        for (std::size_t i = 0; i < corners.size(); ++i) {
            loop.edges.push_back(EdgeSegment::linear(corners[i], corners[(i + 1) % corners.size()]));
        }
        loops.push_back(std::move(loop));
    }
    return loops;
}

}  // namespace

bool resolve_shape_geometry(Shape& shape) {
    std::erase_if(shape.contours, [](const Contour& c) { return c.edges.empty(); });
    Bounds bounds = shape.bounds();
    if (!bounds.has_area()) {
        return true;
    }
    double size = std::max(bounds.right - bounds.left, bounds.top - bounds.bottom);
    double tolerance = size * FLATTEN_TOLERANCE;

    std::vector<std::vector<Vector2>> polylines;
    std::vector<Segment> segments;
    std::vector<std::size_t> first_segment;
    for (std::size_t c = 0; c < shape.contours.size(); ++c) {
        polylines.push_back(flatten_contour(shape.contours[c], tolerance));
        const std::vector<Vector2>& line = polylines.back();
        first_segment.push_back(segments.size());
        if (line.size() < 2) continue;
        for (std::size_t i = 0; i < line.size(); ++i) {
            segments.push_back({line[i], line[(i + 1) % line.size()], c});
        }
    }
    first_segment.push_back(segments.size());
    if (segments.size() > MAX_SEGMENTS) {
        return false;
    }

    // Contacts, found by a sweep over x.
    std::vector<std::vector<Split>> splits(segments.size());
    std::vector<std::uint8_t> involved(shape.contours.size(), 0);
    std::vector<std::size_t> order(segments.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    auto min_x = [&](std::size_t i) { return std::min(segments[i].a.x, segments[i].b.x); };
    auto max_x = [&](std::size_t i) { return std::max(segments[i].a.x, segments[i].b.x); };
    std::sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) { return min_x(i) < min_x(j); });
    for (std::size_t oi = 0; oi < order.size(); ++oi) {
        std::size_t i = order[oi];
        const Segment& s = segments[i];
        double s_lo = std::min(s.a.y, s.b.y), s_hi = std::max(s.a.y, s.b.y);
        for (std::size_t oj = oi + 1; oj < order.size() && min_x(order[oj]) <= max_x(i); ++oj) {
            std::size_t j = order[oj];
            const Segment& o = segments[j];
            if (std::max(o.a.y, o.b.y) < s_lo || std::min(o.a.y, o.b.y) > s_hi) continue;
            if (s.contour == o.contour) {
                // Neighbours along a contour share their joint; only a fold back counts.
                std::size_t n = first_segment[s.contour + 1] - first_segment[s.contour];
                std::size_t d = i > j ? i - j : j - i;
                if (d == 1 || d == n - 1) {
                    bool folds = std::fabs(cross(s.b - s.a, o.b - o.a)) == 0.0 && dot(s.b - s.a, o.b - o.a) < 0.0;
                    if (!folds) continue;
                }
            }
            if (find_contact(s, o, size, splits[i], splits[j])) {
                involved[s.contour] = involved[o.contour] = 1;
            }
        }
    }

    Shape resolved;
    resolved.inverse_y_axis = shape.inverse_y_axis;
    // Contours without contact: a contour bounds the fill when the others leave it on the
    // border between filled and empty.
    for (std::size_t c = 0; c < shape.contours.size(); ++c) {
        if (involved[c] || polylines[c].size() < 3) continue;
        double area = twice_area(polylines[c]);
        if (area == 0.0) continue;
        int direction = area > 0.0 ? 1 : -1;
        std::vector<Segment> others;
        for (const Segment& s : segments) {
            if (s.contour != c) others.push_back(s);
        }
        int around = winding_number(others, polylines[c].front());
        if (around != 0 && around + direction != 0) continue;
        Contour contour = shape.contours[c];
        int wanted = around == 0 ? 1 : -1;
        if (direction != wanted) contour.reverse();
        resolved.contours.push_back(std::move(contour));
    }

    // Contours with contacts: pieces between contacts that separate fill from empty.
    std::vector<std::pair<Vector2, Vector2>> pieces;
    std::set<std::pair<PointKey, PointKey>> seen;
    double offset = size * SIDE_OFFSET;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& s = segments[i];
        if (!involved[s.contour]) continue;
        std::vector<Split>& cuts = splits[i];
        std::sort(cuts.begin(), cuts.end(), [](const Split& x, const Split& y) { return x.t < y.t; });
        std::vector<Vector2> points{s.a};
        for (const Split& cut : cuts) {
            if (!(cut.point == points.back())) points.push_back(cut.point);
        }
        if (!(s.b == points.back())) points.push_back(s.b);
        for (std::size_t k = 0; k + 1 < points.size(); ++k) {
            Vector2 p = points[k], q = points[k + 1];
            Vector2 along = (q - p).normalized();
            Vector2 left{-along.y, along.x};
            Vector2 middle = mix(p, q, 0.5);
            bool fill_left = winding_number(segments, middle + left * offset) != 0;
            bool fill_right = winding_number(segments, middle - left * offset) != 0;
            if (fill_left == fill_right) continue;
            if (!fill_left) std::swap(p, q);
            if (seen.insert({key_of(p), key_of(q)}).second) pieces.push_back({p, q});
        }
    }
    if (!pieces.empty()) {
        std::vector<Contour> loops = link_loops(pieces);
        if (loops.empty()) {
            return false;
        }
        for (Contour& loop : loops) resolved.contours.push_back(std::move(loop));
    }
    shape = std::move(resolved);
    return true;
}

}  // namespace qx::msdf
