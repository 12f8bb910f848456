#include "clip_box.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace qx::tess {
namespace {

struct Box {
    float x0 = -std::numeric_limits<float>::infinity();
    float y0 = -std::numeric_limits<float>::infinity();
    float x1 = std::numeric_limits<float>::infinity();
    float y1 = std::numeric_limits<float>::infinity();
};

bool finite(const TessEdge& e) {
    return std::isfinite(e.upper.x) && std::isfinite(e.upper.y) && std::isfinite(e.lower.x) && std::isfinite(e.lower.y);
}

bool inside(const TessEdge& e, const Box& b) {
    return std::min(e.upper.x, e.lower.x) >= b.x0 && std::max(e.upper.x, e.lower.x) <= b.x1 && e.upper.y >= b.y0 &&
           e.lower.y <= b.y1;
}

// The box where the clip rules' edge bounds meet, or nothing when the batch has no clip rule.
// A clip rule without edges gives an empty box (nothing is inside it).
std::optional<Box> clip_box(const TessLists& batch, Arena& arena) {
    const std::size_t n = batch.rules.size();
    bool any_clip = false;
    for (const WindingRule& rule : batch.rules) any_clip = any_clip || rule.is_clip != 0;
    if (!any_clip) return std::nullopt;
    constexpr float INF = std::numeric_limits<float>::infinity();
    Checked<std::array<float, 4>> bounds = arena_array_unset<std::array<float, 4>>(arena, n);
    for (std::size_t i = 0; i < n; ++i) bounds[i] = {INF, INF, -INF, -INF};
    for (const TessEdge& e : batch.edges) {
        if (e.rule >= n || batch.rules[e.rule].is_clip == 0 || !finite(e)) continue;
        auto& b = bounds[e.rule];
        b = {std::min({b[0], e.upper.x, e.lower.x}), std::min(b[1], e.upper.y), std::max({b[2], e.upper.x, e.lower.x}),
             std::max(b[3], e.lower.y)};
    }
    Box box;
    for (std::size_t i = 0; i < n; ++i) {
        if (batch.rules[i].is_clip == 0) continue;
        box = {std::max(box.x0, bounds[i][0]), std::max(box.y0, bounds[i][1]), std::min(box.x1, bounds[i][2]),
               std::min(box.y1, bounds[i][3])};
    }
    return box;
}

// One piece of an edge moved onto a side wall.
struct WallPiece {
    std::uint8_t side;  // 0 left, 1 right
    std::uint64_t rule;
    float top;
    float bottom;
    std::int32_t delta;
};

class Cutter {
public:
    Cutter(const Box& box, ArenaList<TessEdge>& out) : box_(box), out_(out) {}

    // The edge's part between the box's top and bottom: where it lies between the walls it stays
    // on its own line, and where it lies beyond a wall it moves onto that wall. The heights where
    // it crosses a wall are rounded outwards to whole numbers, so that the part kept runs between
    // points of its own line (exact ones wherever the line's points at whole heights are floats)
    // and meets a clip side lying on the same line as that side's own points do; the part kept
    // reaches less than a unit of height past the wall, which changes nothing inside the box.
    void cut(const TessEdge& e) {
        if (e.upper.y == e.lower.y) {
            cut_horizontal(e);
            return;
        }
        const double ux = e.upper.x, uy = e.upper.y, lx = e.lower.x, ly = e.lower.y;
        const auto x_at = [&](double y) { return y == uy ? ux : y == ly ? lx : ux + (y - uy) * (lx - ux) / (ly - uy); };
        const double ya = std::max<double>(uy, box_.y0);
        const double yb = std::min<double>(ly, box_.y1);
        if (!(ya < yb)) return;
        const double xa = x_at(ya);
        const double xb = x_at(yb);
        // Where the part crosses the walls, in y order.
        std::array<double, 4> ys{ya, yb, ya, ya};
        std::size_t count = 2;
        for (const double wall : {double(box_.x0), double(box_.x1)}) {
            if ((xa < wall) != (xb < wall) && xa != wall && xb != wall) {
                ys[count++] = ya + (wall - xa) * (yb - ya) / (xb - xa);
            }
        }
        // At most four values: an insertion sort (std::sort's unrolled insertion step trips g++'s
        // array-bounds check on so small an array in the sanitized build).
        for (std::size_t i = 1; i < count; ++i) {
            for (std::size_t j = i; j > 0 && ys[j] < ys[j - 1]; --j) std::swap(ys[j], ys[j - 1]);
        }
        // Which side each stretch lies on: 0 left wall, 1 right wall, 2 between the walls.
        std::array<int, 3> side{};
        for (std::size_t i = 0; i + 1 < count; ++i) {
            const double mid = x_at((ys[i] + ys[i + 1]) / 2);
            side[i] = mid < box_.x0 ? 0 : mid > box_.x1 ? 1 : 2;
        }
        // A crossing between a stretch beyond a wall and one between the walls moves to a whole
        // height within the stretch beyond.
        for (std::size_t i = 1; i + 1 < count; ++i) {
            if (side[i - 1] != 2 && side[i] == 2) ys[i] = std::max(outward(std::floor(ys[i]), -1), ys[i - 1]);
            if (side[i - 1] == 2 && side[i] != 2) ys[i] = std::min(outward(std::ceil(ys[i]), 1), ys[i + 1]);
        }
        for (std::size_t i = 0; i + 1 < count; ++i) {
            const double top = ys[i];
            const double bottom = ys[i + 1];
            if (!(top < bottom)) continue;
            if (side[i] != 2) {
                if (e.rule != NO_RULE) walls_.push_back({std::uint8_t(side[i]), e.rule, float(top), float(bottom), e.delta});
                continue;
            }
            push(Point{float(x_at(top)), float(top)}, Point{float(x_at(bottom)), float(bottom)}, e);
        }
    }

    // The wall pieces of each side and rule as few vertical edges: between consecutive piece ends
    // the summed direction w becomes one edge carrying w.
    void emit_walls() {
        std::sort(walls_.begin(), walls_.end(), [](const WallPiece& a, const WallPiece& b) {
            return a.side != b.side ? a.side < b.side : a.rule < b.rule;
        });
        std::vector<std::pair<float, int>> events;
        for (std::size_t start = 0; start < walls_.size();) {
            std::size_t end = start;
            while (end < walls_.size() && walls_[end].side == walls_[start].side &&
                   walls_[end].rule == walls_[start].rule) {
                ++end;
            }
            events.clear();
            for (std::size_t i = start; i < end; ++i) {
                events.emplace_back(walls_[i].top, walls_[i].delta);
                events.emplace_back(walls_[i].bottom, -walls_[i].delta);
            }
            std::sort(events.begin(), events.end());
            const float x = walls_[start].side == 0 ? box_.x0 : box_.x1;
            int winding = 0;
            float run_start = 0;
            for (std::size_t i = 0; i < events.size();) {
                const float y = events[i].first;
                int next = winding;
                while (i < events.size() && events[i].first == y) next += events[i++].second;
                if (next == winding) continue;
                if (winding != 0) wall_edge({x, run_start}, {x, y}, winding, walls_[start].rule);
                winding = next;
                run_start = y;
            }
            start = end;
        }
    }

private:
    // The height y as a float, rounded towards `direction` (-1 up, +1 down) when it has none.
    static double outward(double y, int direction) {
        const float f = float(y);
        if (double(f) == y) return y;
        return double(direction < 0 ? std::nextafter(f, -std::numeric_limits<float>::infinity())
                                    : std::nextafter(f, std::numeric_limits<float>::infinity()));
    }

    // The edge between two points in y order, running as the original edge ran.
    void push(Point top, Point bottom, const TessEdge& e) {
        if (top.x == bottom.x && top.y == bottom.y) return;
        out_.push(e.delta > 0 ? edge_between(top, bottom, e.rule) : edge_between(bottom, top, e.rule));
    }

    void wall_edge(Point top, Point bottom, std::int32_t winding, std::uint64_t rule) {
        TessEdge edge = edge_between(top, bottom, rule);
        edge.delta = winding;
        out_.push(edge);
    }

    void cut_horizontal(const TessEdge& e) {
        const float y = e.upper.y;
        if (y < box_.y0 || y > box_.y1) return;
        const float left = std::max(std::min(e.upper.x, e.lower.x), box_.x0);
        const float right = std::min(std::max(e.upper.x, e.lower.x), box_.x1);
        if (!(left < right)) return;
        const bool forward = (e.delta > 0) == (e.upper.x < e.lower.x);
        push(forward ? Point{left, y} : Point{right, y}, forward ? Point{right, y} : Point{left, y}, e);
    }

    Box box_;
    ArenaList<TessEdge>& out_;
    std::vector<WallPiece> walls_;
};

}  // namespace

void cut_to_clip_box(TessLists& batch, Arena& arena) {
    std::optional<Box> found = clip_box(batch, arena);
    if (!found) return;
    Box box = *found;
    if (!(box.x0 <= box.x1 && box.y0 <= box.y1)) {
        batch.edges.clear();  // the clips do not meet: nothing can be drawn
        return;
    }
    const float extent = std::max({std::fabs(box.x0), std::fabs(box.y0), std::fabs(box.x1), std::fabs(box.y1)});
    const float margin = 1.0f + extent * 0x1p-10f;
    // Whole numbers, so that the cuts at the top and bottom fall on whole heights.
    box = {std::floor(box.x0 - margin), std::floor(box.y0 - margin), std::ceil(box.x1 + margin),
           std::ceil(box.y1 + margin)};
    const bool all_inside = std::all_of(batch.edges.begin(), batch.edges.end(),
                                        [&](const TessEdge& e) { return !finite(e) || inside(e, box); });
    if (all_inside) return;
    ArenaList<TessEdge> cut(arena);
    cut.reserve(batch.edges.size());
    Cutter cutter(box, cut);
    for (const TessEdge& e : batch.edges) {
        if (!finite(e) || inside(e, box)) {
            cut.push(e);
        } else {
            cutter.cut(e);
        }
    }
    cutter.emit_walls();
    batch.edges = cut;
}

}  // namespace qx::tess
