#pragma once
// Building a shape from a glyph outline: the callbacks that the PDF engine's path walk calls
// for each segment of a path, in the engine's path-walker order.
//
// Usage: make a ShapeBuilder, walk the outline with SHAPE_WALKER (its layout is the engine's
// walker table) and the builder as the walk's user record, then prepare builder.shape.

#include "qx_msdf/shape.hpp"

#include <optional>

struct fz_context;  // the PDF engine's context: passed through, never used here

namespace qx::msdf {

struct ShapeBuilder {
    Vector2 current_point{0.0, 0.0};
    Shape shape;                          // y axis not inverted
    std::optional<std::size_t> contour;   // index of the contour receiving edges; none at first
};

// Each takes the engine context (unused), the ShapeBuilder as void* and the segment's points.
// Coordinates are widened to double and points compared exactly.
void shape_moveto(fz_context* ctx, void* builder, float x, float y);
void shape_lineto(fz_context* ctx, void* builder, float x, float y);
void shape_curveto(fz_context* ctx, void* builder, float x1, float y1, float x2, float y2,
                   float x3, float y3);
void shape_closepath(fz_context* ctx, void* builder);
void shape_quadto(fz_context* ctx, void* builder, float x1, float y1, float x2, float y2);
void shape_rectto(fz_context* ctx, void* builder, float x1, float y1, float x2, float y2);

// The engine's path-walker table, field for field. The two short-cubic entries are empty, so
// the engine reports those segments through curveto.
struct ShapeWalker {
    void (*moveto)(fz_context*, void*, float, float);
    void (*lineto)(fz_context*, void*, float, float);
    void (*curveto)(fz_context*, void*, float, float, float, float, float, float);
    void (*closepath)(fz_context*, void*);
    void (*quadto)(fz_context*, void*, float, float, float, float);
    void (*curvetov)(fz_context*, void*, float, float, float, float);
    void (*curvetoy)(fz_context*, void*, float, float, float, float);
    void (*rectto)(fz_context*, void*, float, float, float, float);
};

inline constexpr ShapeWalker SHAPE_WALKER = {shape_moveto, shape_lineto,  shape_curveto,
                                             shape_closepath, shape_quadto, nullptr,
                                             nullptr,      shape_rectto};

}  // namespace qx::msdf
