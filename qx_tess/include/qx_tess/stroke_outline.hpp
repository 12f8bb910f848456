#pragma once
// Stroke outlines: the outline builder (points mapped by the CTM become solid edges), the
// geometric pieces of joins and caps (offset pairs, square pairs, round arcs) and the outlines of
// open and closed polylines with their joins and caps.

#include "qx_tess/path_sampler.hpp"
#include "qx_tess/tess_edge.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace qx::tess {

enum class LineJoin : std::uint8_t { Miter = 0, Round = 1, Bevel = 2, MiterXps = 3 };
enum class LineCap : std::uint8_t { Butt = 0, Round = 1, Square = 2, Triangle = 3 };

inline constexpr float TURN_TOLERANCE = 2.3841858e-7f;  // 2^-22
// Recursion bound of a round arc (2^12 pieces), whatever its radius or tolerance.
inline constexpr int MAX_ARC_DEPTH = 12;
// Arc pieces one stroke's round joins and caps may take in all. Each arc's depth is bounded by
// what is left (a chord when nothing is), so that many joins with a huge radius or a minute
// tolerance make an outline of bounded size; real strokes stay far below it.
inline constexpr std::uint64_t MAX_STROKE_ARC_PIECES = 1u << 20;

// What the outline of one sub-path or dash piece needs.
struct OutlineStyle {
    float half_width;
    LineJoin join;
    LineCap cap;
    float limit;            // miter limit (Miter) or flattening tolerance (Round)
    float miter_threshold;  // 2 / (limit * limit) - 1
    float tolerance;        // device-space flattening tolerance of arcs
};

class OutlineBuilder {
public:
    OutlineBuilder(ArenaList<TessEdge>& edges, std::uint64_t rule, Matrix ctm) : edges_(edges), rule_(rule), ctm_(ctm) {}
    // Arcs take their pieces from `arc_pieces_left`, shared by the builders of one stroke.
    OutlineBuilder(ArenaList<TessEdge>& edges, std::uint64_t rule, Matrix ctm, std::uint64_t& arc_pieces_left)
        : edges_(edges), rule_(rule), ctm_(ctm), arc_pieces_left_(&arc_pieces_left) {}

    void line_to(Point p) { add(ctm_.map(p)); }
    void add(Point device);  // a device-space point
    void close();
    const Matrix& ctm() const { return ctm_; }

    void offset_pair(Point p, Point a, Point b, float hw);
    void square_pair(Point p, Point a, Point b, float hw);
    void round_arc(Point p, Point a, Point b, float hw, float tolerance);

private:
    ArenaList<TessEdge>& edges_;
    std::uint64_t rule_;
    Matrix ctm_;
    Point first_{0, 0};
    Point current_{0, 0};
    bool open_ = false;
    std::uint64_t* arc_pieces_left_ = nullptr;  // none: every arc may take 2^MAX_ARC_DEPTH pieces
};

// The outline of an open polyline (caps at both ends) or of a closed one (two contours).
void outline_open(OutlineBuilder& builder, std::span<const Point> points, const OutlineStyle& style);
void outline_closed(OutlineBuilder& builder, std::span<const Point> points, const OutlineStyle& style);
// The segment shape of the cap kind between p0 and p1 with normal n (a dot when p0 = p1).
void outline_segment(OutlineBuilder& builder, Point p0, Point p1, Point n, const OutlineStyle& style);
// The shape of a closed sub-path whose points are all equal: reversal joins of the join kind.
void outline_closed_point(OutlineBuilder& builder, Point p, const OutlineStyle& style);

// Normal of the segment a -> b, pointing right of the travel direction in a y-up frame.
Point segment_normal(Point a, Point b);

}  // namespace qx::tess
