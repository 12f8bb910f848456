/*
 * Turns a stream of path callbacks into the contours of a Shape. The user pointer of each callback
 * is the ShapeBuilder, which carries the state between calls: the current point and the index of
 * the contour receiving edges. Coordinates arrive as floats and are widened before any arithmetic.
 * Edges without extent are dropped and flat curves become lines.
 */
#include "qx_msdf/shape_builder.hpp"

namespace qx::msdf {

namespace {

ShapeBuilder& builder_of(void* user) { return *static_cast<ShapeBuilder*>(user); }

// The builder keeps an index because adding a contour may move the others in memory; the returned
// reference holds only until the next contour is opened.
Contour& open_contour(ShapeBuilder& b) {
    b.shape.contours.emplace_back();
    b.contour = b.shape.contours.size() - 1;
    return b.shape.contours.back();
}

// The contour receiving edges; a path that draws before its first move gets one.
Contour& current_contour(ShapeBuilder& b) {
    return b.contour ? b.shape.contours[*b.contour] : open_contour(b);
}

Vector2 widen(float x, float y) { return {double(x), double(y)}; }

}  // namespace

void shape_moveto(fz_context*, void* user, float x, float y) {
    ShapeBuilder& b = builder_of(user);
    // An empty contour is reused, so a move after a close, or several moves in a row, add no
    // further empty contours.
    if (!b.contour || !b.shape.contours[*b.contour].edges.empty()) {
        open_contour(b);
    }
    b.current_point = widen(x, y);
}

void shape_lineto(fz_context*, void* user, float x, float y) {
    ShapeBuilder& b = builder_of(user);
    Vector2 p = widen(x, y);
    if (p == b.current_point) {
        return;
    }
    current_contour(b).edges.push_back(EdgeSegment::linear(b.current_point, p));
    b.current_point = p;
}

void shape_quadto(fz_context*, void* user, float x1, float y1, float x2, float y2) {
    ShapeBuilder& b = builder_of(user);
    Vector2 p0 = b.current_point, p1 = widen(x1, y1), p2 = widen(x2, y2);
    // A quadratic that returns to its start runs out and back along one line, whatever its control
    // point, and encloses nothing.
    if (p2 == p0) {
        return;
    }
    if (cross(p1 - p0, p2 - p1) == 0.0) {
        current_contour(b).edges.push_back(EdgeSegment::linear(p0, p2));
    } else {
        current_contour(b).edges.push_back(EdgeSegment::quadratic(p0, p1, p2));
    }
    b.current_point = p2;
}

void shape_curveto(fz_context*, void* user, float x1, float y1, float x2, float y2, float x3,
                   float y3) {
    ShapeBuilder& b = builder_of(user);
    Vector2 p0 = b.current_point, p1 = widen(x1, y1), p2 = widen(x2, y2), p3 = widen(x3, y3);
    // Unlike a quadratic, a cubic may return to its start and still enclose area; it is dropped
    // only when both control points lie on one line through that point.
    if (p3 == p0 && cross(p1 - p3, p2 - p3) == 0.0) {
        return;
    }
    Contour& contour = current_contour(b);
    // Raising a quadratic with control q to a cubic gives p1 = (p0 + 2q) / 3 and p2 = (p3 + 2q) /
    // 3; both lines solve for q. With p0 (0,0), p1 (2,2), p2 (4,2) and p3 (6,0), both yield (3,3).
    Vector2 from_start = 1.5 * p1 - 0.5 * p0;
    Vector2 from_end = 1.5 * p2 - 0.5 * p3;
    if (cross(p1 - p0, p2 - p1) == 0.0 && cross(p2 - p1, p3 - p2) == 0.0) {
        contour.edges.push_back(EdgeSegment::linear(p0, p3));
    } else if (from_start == from_end) {
        // A degree-elevated quadratic.
        contour.edges.push_back(EdgeSegment::quadratic(p0, from_start, p3));
    } else {
        contour.edges.push_back(EdgeSegment::cubic(p0, p1, p2, p3));
    }
    b.current_point = p3;
}

void shape_closepath(fz_context*, void* user) {
    ShapeBuilder& b = builder_of(user);
    if (!b.contour || b.shape.contours[*b.contour].edges.empty()) {
        return;
    }
    Contour& contour = b.shape.contours[*b.contour];
    Vector2 start = contour.edges.front().start();
    // The closing line is added only when there is a gap, so no edge of zero length arises.
    if (!(b.current_point == start)) {
        contour.edges.push_back(EdgeSegment::linear(b.current_point, start));
        b.current_point = start;
    }
    // Later edges must not join the closed contour. A finished shape can therefore end with an
    // empty contour, which its users have to expect.
    open_contour(b);
}

void shape_rectto(fz_context*, void* user, float x1, float y1, float x2, float y2) {
    if (x1 == x2 || y1 == y2) {
        return;
    }
    ShapeBuilder& b = builder_of(user);
    Contour& contour = (b.contour && b.shape.contours[*b.contour].edges.empty())
                           ? b.shape.contours[*b.contour]
                           : open_contour(b);
    Vector2 a = widen(x1, y1), c = widen(x2, y2);
    // With x1 < x2 and y1 < y2 the corners run counter-clockwise where y points up; swapping one
    // pair of coordinates reverses that.
    Vector2 corner_b{c.x, a.y}, corner_d{a.x, c.y};
    contour.edges.push_back(EdgeSegment::linear(a, corner_b));
    contour.edges.push_back(EdgeSegment::linear(corner_b, c));
    contour.edges.push_back(EdgeSegment::linear(c, corner_d));
    contour.edges.push_back(EdgeSegment::linear(corner_d, a));
    b.current_point = a;
}

}  // namespace qx::msdf
