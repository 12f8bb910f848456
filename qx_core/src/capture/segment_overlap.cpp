#include "capture/segment_overlap.hpp"

#include <algorithm>
#include <cmath>

namespace qx::core::capture {
namespace {

// The sign of the turn from (p → q) to (p → r), with |cross| within rounding counted as 0 so that
// a doubtful case falls on the side of touching. The differences of f32 values are computed in
// double; the error bound covers the rounding of the differences and of the products.
int turn(double px, double py, double qx, double qy, double rx, double ry) {
    const double a = (qx - px) * (ry - py);
    const double b = (qy - py) * (rx - px);
    const double cross = a - b;
    const double tolerance = (std::abs(a) + std::abs(b)) * 0x1p-40;
    if (cross > tolerance) {
        return 1;
    }
    if (cross < -tolerance) {
        return -1;
    }
    return 0;
}

// For r on the line through p and q: whether r lies within the segment's box.
bool within(double px, double py, double qx, double qy, double rx, double ry) {
    return std::min(px, qx) <= rx && rx <= std::max(px, qx) && std::min(py, qy) <= ry && ry <= std::max(py, qy);
}

}  // namespace

bool rect_overlaps_segment(const capture::Box& rect, const LineSegment& segment) {
    const float x0 = rect.min_x;
    const float y0 = rect.min_y;
    const float x1 = rect.max_x;
    const float y1 = rect.max_y;
    const float ax = segment.ax;
    const float ay = segment.ay;
    float tmin = 0.0f;
    float tmax = 1.0f;

    const float dx = segment.bx - ax;
    if (dx == 0.0f) {
        if (ax < x0 || ax > x1) {
            return false;
        }
    } else {
        const float t0 = (x0 - ax) / dx;
        const float t1 = (x1 - ax) / dx;
        if (dx > 0.0f) {
            if (t0 > 1.0f) {
                return false;
            }
            tmin = std::max(0.0f, t0);
            if (tmin > t1) {
                return false;
            }
            tmax = std::min(tmax, t1);
        } else {
            if (t0 < 0.0f) {
                return false;
            }
            tmax = std::min(1.0f, t0);
            if (t1 > tmax) {
                return false;
            }
            tmin = std::max(tmin, t1);
        }
    }

    const float dy = segment.by - ay;
    if (dy == 0.0f) {
        if (ay < y0 || ay > y1) {
            return false;
        }
    } else {
        const float u0 = (y0 - ay) / dy;
        const float u1 = (y1 - ay) / dy;
        if (dy > 0.0f) {
            if (u0 > tmax) {
                return false;
            }
            tmin = std::max(tmin, u0);
            if (tmin > u1) {
                return false;
            }
            tmax = std::min(tmax, u1);
        } else {
            if (tmin > u0) {
                return false;
            }
            tmax = std::min(tmax, u0);
            if (u1 > tmax) {
                return false;
            }
            tmin = std::max(tmin, u1);
        }
    }
    return tmax >= tmin;
}

bool segments_overlap(const LineSegment& s, const LineSegment& t) {
    const double px = s.ax, py = s.ay, qx = s.bx, qy = s.by;
    const double rx = t.ax, ry = t.ay, ux = t.bx, uy = t.by;
    const int d1 = turn(px, py, qx, qy, rx, ry);
    const int d2 = turn(px, py, qx, qy, ux, uy);
    const int d3 = turn(rx, ry, ux, uy, px, py);
    const int d4 = turn(rx, ry, ux, uy, qx, qy);
    if (d1 * d2 < 0 && d3 * d4 < 0) {
        return true;
    }
    return (d1 == 0 && within(px, py, qx, qy, rx, ry)) || (d2 == 0 && within(px, py, qx, qy, ux, uy)) ||
           (d3 == 0 && within(rx, ry, ux, uy, px, py)) || (d4 == 0 && within(rx, ry, ux, uy, qx, qy));
}

}  // namespace qx::core::capture
