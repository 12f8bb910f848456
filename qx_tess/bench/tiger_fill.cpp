// Tessellates the filled paths of the corpus's tiger page with this tessellator and with GLU's,
// on the same flattened polygons and winding rules, and reports triangles per second for both.
#include "qx_tess/solid_flush.hpp"
#include "trace_paths.hpp"

#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <optional>
#include <deque>

namespace qx::tess::bench {
namespace {

// Fill paths are flattened once, before timing starts, into lists of contours that own their
// points. Each benchmark iteration then passes the same list first to this tessellator and then to
// GLU, with a clock reading around each, so the two times can be told apart. Triangles and seconds
// add up over all iterations and become rates and ratios at the end. The optional page clip goes
// only to this tessellator; GLU fills the bare polygons in both variants.
struct Polygon {
    bool even_odd;
    std::vector<std::vector<Point>> contours;
};

std::vector<Polygon> tiger_polygons() {
    std::vector<Polygon> polygons;
    Arena arena = Arena::with_chunk(1 << 16);
    for (const TracePath& path : trace_paths(std::string(QX_SHARED_DIR) + "/corpus/tiger.pdf")) {
        if (path.stroke) continue;
        ClipState state(arena);
        PathSampler sampler(state, path.matrix, true);
        play(path, sampler);
        Polygon polygon{path.even_odd, {}};
        std::uint64_t start = 0;
        // The sub-paths share one point array, and each stores only its exclusive end, so it
        // begins where the one before ended: ends 4 and 7 give points 0 to 3 and 4 to 6. The
        // points are copied out because the arena dies with this function.
        for (const SubPath& s : state.subpaths) {
            polygon.contours.emplace_back(state.points.data + start, state.points.data + s.end);
            start = s.end;
        }
        polygons.push_back(std::move(polygon));
    }
    return polygons;
}

// The page clip the tessellation job puts under every flush: a rectangle around the whole tiger.
std::array<Point, 4> page_around(const std::vector<Polygon>& polygons) {
    // Inverted bounds let the first point set all four. Without any point they stay infinite; the
    // caller computes the page before its check for an empty list, but returns without using it.
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const Polygon& polygon : polygons) {
        for (const auto& contour : polygon.contours) {
            for (const Point& p : contour) {
                x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
            }
        }
    }
    return {{{x0 - 20, y0 - 20}, {x1 + 20, y0 - 20}, {x1 + 20, y1 + 20}, {x0 - 20, y1 + 20}}};
}

std::size_t tessellate_ours(const std::vector<Polygon>& polygons, Arena& arena,
                            const std::optional<std::array<Point, 4>>& page) {
    std::size_t triangles = 0;
    for (const Polygon& polygon : polygons) {
        // Memory is reused from polygon to polygon, so nothing allocated for the previous one may
        // be used past this point; only its triangle count is kept.
        arena.reset();
        ClipState clip(arena);
        if (page) {
            clip.solid.rules.push(WindingRule{nonzero_rule, 0, 1, 0});
            SolidTessellator::add_contour(clip.solid, *page, 0);
        }
        ClipState pending;
        copy_clip_state(pending, clip, arena);
        pending.solid.rules.push(WindingRule{polygon.even_odd ? even_odd_rule : nonzero_rule, 0, 0, 0});
        // The index of the rule just pushed, which depends on how many rules the state already
        // held, so it is not a fixed 0.
        const std::uint64_t rule = pending.solid.rules.size() - 1;
        for (const auto& contour : polygon.contours) SolidTessellator::add_contour(pending.solid, contour, rule);
        // A flush without a result adds nothing; otherwise three indices make a triangle, so 12
        // indices count as 4.
        if (auto g = tessellate_solid_batch(pending, clip, {0, 0, 0, 1}, 0, 0, arena)) triangles += g->indices.size() / 3;
    }
    return triangles;
}

// GLU keeps the address of each combined vertex until the polygon ends. A deque does not move its
// elements on push_back, whereas a growing vector would leave those addresses dangling.
struct GluState {
    std::size_t vertices = 0;
    std::deque<std::array<GLdouble, 3>> combined;
};

void GLAPIENTRY on_vertex(void*, void* data) { ++static_cast<GluState*>(data)->vertices; }
void GLAPIENTRY on_begin(GLenum, void*) {}
void GLAPIENTRY on_end(void*) {}
void GLAPIENTRY on_edge_flag(GLboolean, void*) {}  // present: GLU emits separate triangles only
// GLU calls this where contours cross or points merge, and needs a vertex pointer back through
// out. Only the position matters here, so the neighbours and their weights are ignored.
void GLAPIENTRY on_combine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* data) {
    auto* state = static_cast<GluState*>(data);
    state->combined.push_back({coords[0], coords[1], coords[2]});
    *out = state->combined.back().data();
}

std::size_t tessellate_glu(const std::vector<Polygon>& polygons, GLUtesselator* tess,
                           std::vector<std::array<GLdouble, 3>>& scratch) {
    GluState state;
    for (const Polygon& polygon : polygons) {
        gluTessProperty(tess, GLU_TESS_WINDING_RULE, polygon.even_odd ? GLU_TESS_WINDING_ODD : GLU_TESS_WINDING_NONZERO);
        scratch.clear();
        std::size_t total = 0;
        for (const auto& c : polygon.contours) total += c.size();
        // GLU holds pointers into scratch until gluTessEndPolygon, so the vector must not
        // reallocate while points are added. Contours of 4 and 3 points reserve 7 slots up front.
        scratch.reserve(total);
        gluTessBeginPolygon(tess, &state);
        for (const auto& contour : polygon.contours) {
            gluTessBeginContour(tess);
            for (const Point& p : contour) {
                scratch.push_back({p.x, p.y, 0});
                gluTessVertex(tess, scratch.back().data(), scratch.back().data());
            }
            gluTessEndContour(tess);
        }
        gluTessEndPolygon(tess);
        // Only after the polygon has ended are the combined vertices no longer referenced; the
        // vertex count carries on across polygons.
        state.combined.clear();
    }
    return state.vertices / 3;
}

// Arguments: 0 without a clip, 1 under a page clip (as the tessellation job flushes).
void TigerFill(benchmark::State& bench) {
    const std::vector<Polygon> polygons = tiger_polygons();
    const std::optional<std::array<Point, 4>> page =
        bench.range(0) == 1 ? std::optional(page_around(polygons)) : std::nullopt;
    // Checked before the GLU tessellator is created, so this return has nothing to delete.
    if (polygons.empty()) {
        bench.SkipWithError("no paths: is mutool installed?");
        return;
    }
    GLUtesselator* tess = gluNewTess();
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(on_vertex));
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(on_begin));
    gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<_GLUfuncptr>(on_end));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(on_edge_flag));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(on_combine));
    // The points all have z = 0; a given normal saves GLU from working out the plane for each
    // polygon.
    gluTessNormal(tess, 0, 0, 1);
    std::vector<std::array<GLdouble, 3>> scratch;
    Arena arena = Arena::with_chunk(1 << 16);
    using Clock = std::chrono::steady_clock;
    double ours_seconds = 0, glu_seconds = 0;
    std::size_t ours_triangles = 0, glu_triangles = 0;
    // The benchmark's own time covers both tessellators together; the clock readings split it.
    for (auto _ : bench) {
        const auto t0 = Clock::now();
        ours_triangles += tessellate_ours(polygons, arena, page);
        const auto t1 = Clock::now();
        glu_triangles += tessellate_glu(polygons, tess, scratch);
        const auto t2 = Clock::now();
        ours_seconds += std::chrono::duration<double>(t1 - t0).count();
        glu_seconds += std::chrono::duration<double>(t2 - t1).count();
    }
    gluDeleteTess(tess);
    const double ours_rate = ours_triangles / ours_seconds;
    const double glu_rate = glu_triangles / glu_seconds;
    bench.counters["paths"] = double(polygons.size());
    bench.counters["ours_triangles_per_path_set"] = double(ours_triangles) / double(bench.iterations());
    bench.counters["glu_triangles_per_path_set"] = double(glu_triangles) / double(bench.iterations());
    bench.counters["ours_triangles_per_s"] = ours_rate;
    bench.counters["glu_triangles_per_s"] = glu_rate;
    // The speed ratio depends on how many triangles each side emits, the time ratio does not. With
    // 200 triangles in 1 s here and 100 in 2 s for GLU, the speed ratio is 200 / 50 = 4 and the
    // time ratio 2. Above 1, both favour this tessellator.
    bench.counters["speed_ratio"] = ours_rate / glu_rate;
    bench.counters["time_ratio"] = glu_seconds / ours_seconds;
}
BENCHMARK(TigerFill)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qx::tess::bench

BENCHMARK_MAIN();
