/*
 * Answers how far a point is from a shape, per colour channel and overall, with the sign taken
 * from the non-zero fill. The constructor flattens the contours into parallel arrays, and each
 * query first measures the contours whose box holds the point, which settles the fill. It then
 * takes in the farther contours by rising box distance until none can be nearer than the chosen
 * one. Queries write to the hints and scratch arrays, so calls on one object must not overlap.
 */
#include "shape_distance.hpp"

#include <algorithm>
#include <cmath>

namespace qx::msdf {

namespace {

// Zero inside the box or on its border. For a box from (0,0) to (1,1) and the point (4,5), it is 3
// * 3 + 4 * 4 = 25.
inline double squared_box_distance(const Bounds& box, Vector2 p) {
    double dx = p.x < box.left ? box.left - p.x : p.x > box.right ? p.x - box.right : 0.0;
    double dy = p.y < box.bottom ? box.bottom - p.y : p.y > box.top ? p.y - box.top : 0.0;
    return dx * dx + dy * dy;
}

}  // namespace

// Finds the middle value without sorting: for 1, 5, 3 it is max(1, min(5, 3)) = 3.
double median(double a, double b, double c) {
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// Empty contours are skipped in every array alike, so one index names the same contour in
// contours_, hints_, contour_bounds_ and windings_.
ShapeDistance::ShapeDistance(const Shape& shape) {
    for (const Contour& contour : shape.contours) {
        if (contour.edges.empty()) {
            continue;
        }
        contours_.push_back({edges_.size(), contour.edges.size(), contour.winding()});
        // The first edge stands in as the hint until a query finds better, so a hint is an edge of
        // its own contour from the start.
        hints_.push_back({edges_.size(), edges_.size(), edges_.size()});
        Bounds box;
        contour.bound(box);
        contour_bounds_.push_back(box);
        windings_.add_contour(contour);
        for (const EdgeSegment& edge : contour.edges) {
            edges_.push_back(edge);
            Bounds box;
            edge.bound(box);
            edge_bounds_.push_back(box);
        }
    }
}

ShapeDistance::ContourDistance ShapeDistance::contour_distance(std::size_t index, Vector2 point) {
    const ContourRange& contour = contours_[index];
    SignedDistance nearest;
    SignedDistance channel_nearest[3];
    const EdgeSegment* channel_edge[3] = {nullptr, nullptr, nullptr};
    double channel_param[3] = {0.0, 0.0, 0.0};
    std::array<std::size_t, 3>& hint = hints_[index];

    auto visit = [&](std::size_t i) {
        const EdgeSegment& edge = edges_[i];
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
    };
    // Measuring the remembered edges first gives small distances at once, which lets the box test
    // below reject most others when queries are close together.
    visit(hint[0]);
    if (hint[1] != hint[0]) visit(hint[1]);
    if (hint[2] != hint[0] && hint[2] != hint[1]) visit(hint[2]);
    for (std::size_t i = contour.first; i < contour.first + contour.count; ++i) {
        if (i == hint[0] || i == hint[1] || i == hint[2]) {
            continue;
        }
        // The box is never farther than the edge: skip edges that cannot be nearer in any
        // of their channels.
        double reach = 0.0;
        // The farthest of the edge's channels sets the limit. With channels at 2 and 5 and a box 4
        // away, the edge cannot improve the first but may improve the second, so it is measured.
        for (int ch = 0; ch < 3; ++ch) {
            if (has_channel(edges_[i].color, ch)) {
                reach = std::max(reach, std::fabs(channel_nearest[ch].distance));
            }
        }
        if (squared_box_distance(edge_bounds_[i], point) > reach * reach) {
            continue;
        }
        visit(i);
    }
    for (int ch = 0; ch < 3; ++ch) {
        if (channel_edge[ch] != nullptr) {
            hint[ch] = std::size_t(channel_edge[ch] - edges_.data());
        }
    }

    ContourDistance result;
    result.sample.distance = nearest.distance;
    for (int ch = 0; ch < 3; ++ch) {
        if (channel_edge[ch] == nullptr) {
            // A channel that no edge of this contour feeds falls back to the true distance.
            result.sample.channels[ch] = nearest.distance;
            continue;
        }
        SignedDistance d = channel_nearest[ch];
        // Edges compete by true distance; only the winner of each channel is converted, since a
        // pseudo-distance can be small far beyond an edge's end.
        channel_edge[ch]->to_pseudo_distance(d, point, channel_param[ch]);
        result.sample.channels[ch] = d.distance;
    }
    // Stays 0 for a contour whose box does not hold the point; at() fills in the real number for
    // the others.
    result.winding = 0;
    return result;
}

DistanceSample ShapeDistance::at(Vector2 point) {
    if (contours_.empty()) {
        double far = -std::numeric_limits<double>::max();
        return {{far, far, far}, far};
    }
    std::size_t count = contours_.size();
    found_.resize(count);
    // found_ keeps results of earlier queries; only entries marked here belong to this one.
    measured_.assign(count, 0);
    far_contours_.clear();

    // A point outside a contour's box is outside the contour: only the contours whose box holds
    // the point decide the fill.
    int winding = 0;
    for (std::size_t i = 0; i < count; ++i) {
        double box = squared_box_distance(contour_bounds_[i], point);
        if (box > 0.0) {
            far_contours_.push_back({box, i});
            continue;
        }
        found_[i] = contour_distance(i, point);
        found_[i].winding = windings_.winding(i, point);
        measured_[i] = 1;
        winding += found_[i].winding;
    }
    bool filled = winding != 0;

    // The nearest contour whose crossing changes whether the point is filled; without one
    // (deep inside overlapping contours), the one that reaches farthest.
    const ContourDistance* chosen = nullptr;
    auto consider = [&](std::size_t i) {
        const ContourDistance& c = found_[i];
        // Crossing the contour takes the point out of it, or into it.
        int crossed = c.winding != 0 ? winding - c.winding : winding + contours_[i].winding;
        bool changes_fill = (crossed != 0) != filled;
        if (changes_fill &&
            (chosen == nullptr || std::fabs(c.sample.distance) < std::fabs(chosen->sample.distance))) {
            chosen = &c;
        }
    };
    for (std::size_t i = 0; i < count; ++i) {
        if (measured_[i]) consider(i);
    }
    // Contours farther than the chosen one, box and all, cannot be nearer.
    std::sort(far_contours_.begin(), far_contours_.end());
    // Boxes come in rising order, so the first one too far ends the search. The chosen pointer
    // stays valid because found_ is not resized here.
    for (const auto& [box, i] : far_contours_) {
        if (chosen != nullptr && box >= chosen->sample.distance * chosen->sample.distance) {
            break;
        }
        found_[i] = contour_distance(i, point);
        measured_[i] = 1;
        consider(i);
    }
    // Without a choice the loop above never stopped early, so every contour has been measured and
    // one is sure to be picked.
    if (chosen == nullptr) {
        for (std::size_t i = 0; i < count; ++i) {
            if (measured_[i] &&
                (chosen == nullptr || std::fabs(found_[i].sample.distance) > std::fabs(chosen->sample.distance))) {
                chosen = &found_[i];
            }
        }
    }
    DistanceSample sample = chosen->sample;
    // The contour's own orientation may disagree with the fill (a clockwise outline, a contour
    // inside another): the fill decides the sign.
    if ((sample.distance > 0.0) != filled) {
        sample.distance = -sample.distance;
        // The channels flip together with the distance, which keeps their median consistent with
        // its sign.
        for (double& c : sample.channels) {
            c = -c;
        }
    }
    return sample;
}

}  // namespace qx::msdf
