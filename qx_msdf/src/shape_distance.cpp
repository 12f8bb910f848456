#include "shape_distance.hpp"

#include <algorithm>
#include <cmath>

namespace qx::msdf {

namespace {

double box_distance(const Bounds& box, Vector2 p) {
    double dx = std::max({box.left - p.x, 0.0, p.x - box.right});
    double dy = std::max({box.bottom - p.y, 0.0, p.y - box.top});
    return std::hypot(dx, dy);
}

}  // namespace

double median(double a, double b, double c) {
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

ShapeDistance::ShapeDistance(const Shape& shape) {
    for (const Contour& contour : shape.contours) {
        if (contour.edges.empty()) {
            continue;
        }
        contours_.push_back({edges_.size(), contour.edges.size(), contour.winding()});
        for (const EdgeSegment& edge : contour.edges) {
            edges_.push_back(edge);
            Bounds box;
            edge.bound(box);
            edge_bounds_.push_back(box);
        }
    }
}

ShapeDistance::ContourDistance ShapeDistance::contour_distance(const ContourRange& contour,
                                                               Vector2 point) const {
    SignedDistance nearest;
    SignedDistance channel_nearest[3];
    const EdgeSegment* channel_edge[3] = {nullptr, nullptr, nullptr};
    double channel_param[3] = {0.0, 0.0, 0.0};

    for (std::size_t i = contour.first; i < contour.first + contour.count; ++i) {
        const EdgeSegment& edge = edges_[i];
        // The box is never farther than the edge: skip edges that cannot be nearer in any
        // of their channels.
        double reach = 0.0;
        for (int ch = 0; ch < 3; ++ch) {
            if (has_channel(edge.color, ch)) {
                reach = std::max(reach, std::fabs(channel_nearest[ch].distance));
            }
        }
        if (box_distance(edge_bounds_[i], point) > reach) {
            continue;
        }
        double param = 0.0;
        SignedDistance d = edge.signed_distance(point, param);
        if (nearer(d, nearest)) {
            nearest = d;
        }
        for (int ch = 0; ch < 3; ++ch) {
            if (has_channel(edge.color, ch) && nearer(d, channel_nearest[ch])) {
                channel_nearest[ch] = d;
                channel_edge[ch] = &edge;
                channel_param[ch] = param;
            }
        }
    }

    ContourDistance result;
    result.sample.distance = nearest.distance;
    for (int ch = 0; ch < 3; ++ch) {
        if (channel_edge[ch] == nullptr) {
            result.sample.channels[ch] = nearest.distance;
            continue;
        }
        SignedDistance d = channel_nearest[ch];
        channel_edge[ch]->to_pseudo_distance(d, point, channel_param[ch]);
        result.sample.channels[ch] = d.distance;
    }
    // Inside a counter-clockwise contour is on the positive side, inside a clockwise one on the
    // negative side.
    result.inside = contour.winding != 0 && (nearest.distance > 0.0) == (contour.winding > 0);
    return result;
}

DistanceSample ShapeDistance::at(Vector2 point) const {
    if (contours_.empty()) {
        double far = -std::numeric_limits<double>::max();
        return {{far, far, far}, far};
    }
    std::vector<ContourDistance> found;
    found.reserve(contours_.size());
    int winding = 0;
    for (const ContourRange& contour : contours_) {
        found.push_back(contour_distance(contour, point));
        if (found.back().inside) {
            winding += contour.winding;
        }
    }
    bool filled = winding != 0;

    // The nearest contour whose crossing changes whether the point is filled; without one
    // (deep inside overlapping contours), the one that reaches farthest.
    const ContourDistance* chosen = nullptr;
    for (std::size_t i = 0; i < contours_.size(); ++i) {
        const ContourDistance& c = found[i];
        int crossed = c.inside ? winding - contours_[i].winding : winding + contours_[i].winding;
        bool changes_fill = (crossed != 0) != filled;
        if (changes_fill &&
            (chosen == nullptr || std::fabs(c.sample.distance) < std::fabs(chosen->sample.distance))) {
            chosen = &c;
        }
    }
    if (chosen == nullptr) {
        for (const ContourDistance& c : found) {
            if (chosen == nullptr || std::fabs(c.sample.distance) > std::fabs(chosen->sample.distance)) {
                chosen = &c;
            }
        }
    }
    DistanceSample sample = chosen->sample;
    // The contour's own orientation may disagree with the fill (a clockwise outline, a contour
    // inside another): the fill decides the sign.
    if ((sample.distance > 0.0) != filled) {
        sample.distance = -sample.distance;
        for (double& c : sample.channels) {
            c = -c;
        }
    }
    return sample;
}

}  // namespace qx::msdf
