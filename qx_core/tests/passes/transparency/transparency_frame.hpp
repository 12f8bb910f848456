/*
 * Lets a test build a list of transparent elements and groups, render it and read back which
 * passes ran. The element calls append index ranges to the resource's shared range list, and the
 * begin and end calls append bracketing entries, so the order of calls is the order and nesting of
 * the scene. The pass trace lives in the render world, where the constructor creates it before a
 * frame is traced. Tracing empties it, runs one frame and copies the records out.
 */
#pragma once
// The frame-pass fixture with the transparency plugins, the blend materials and their pipelines
// added, the transparency stage's pass trace recorded, and helpers that fill TransparentRends:
// solid elements (rectangles with their draw order, blend mode and premultiplied colour) and
// groups.

#include "../frame_app.hpp"
#include "passes/transparency/pipelines.hpp"
#include "passes/transparency/side_buffers.hpp"
#include "passes/transparency/transparency_stage.hpp"

#include <tuple>

namespace qx::core::passes::testing {

inline void add_transparency_frame_plugins(engine::App& app) {
    app::add_opaque_page_plugins(app);
    app::add_transparent_page_plugins(app);
}

struct BlendRect {
    PixelRect rect;
    std::uint32_t order = 2;
    gpu_assets::BlendMode mode = gpu_assets::BlendMode::Normal;
    std::uint32_t color = 0;  // premultiplied rgba bytes
};

class TransparencyFrame : public FrameApp {
public:
    explicit TransparencyFrame(std::uint32_t width = 64, std::uint32_t height = 64)
        : FrameApp(width, height, {}, add_transparency_frame_plugins) {
        // traced_frame() looks this resource up by reference, so it has to exist in the render
        // world before the first traced frame.
        in_render_world([](engine::World& w) { w.init_resource<transparency::VitrelTransparencyTrace>(); });
        material_ = engine::UntypedHandle(assets<gpu_assets::VitrelBlendVertexColorMaterial>().add({}));
    }

    gpu_assets::TransparentRends& transparent() { return app.world().resource_mut<gpu_assets::TransparentRends>(); }

    // One element of non-overlapping rectangles (one mesh, six indices each).
    gpu_assets::transparent_rend::Element element(const std::vector<BlendRect>& rects) {
        std::vector<ColorVertex> vertices;
        std::vector<std::uint32_t> indices;
        for (const auto& r : rects) {
            // Indices are relative to the whole mesh: the second rectangle starts at vertex 4 and
            // gets 4, 5, 6, 4, 6, 7.
            const auto base = std::uint32_t(vertices.size());
            const auto& p = r.rect;
            for (const auto& [x, y] : {std::pair{p.x0, p.y0}, {p.x1, p.y0}, {p.x1, p.y1}, {p.x0, p.y1}}) {
                // Rectangles count y downward like pixel rows while the mesh counts it upward,
                // hence the sign. Order and mode are packed into the vertex, so one element can
                // mix modes.
                vertices.push_back({x, -y, gpu_assets::pack_blend_mode_z(r.order, r.mode), r.color});
            }
            for (const auto i : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(base + i);
        }
        const auto mesh = engine::UntypedHandle(assets<gpu_assets::VitrelMesh<ColorVertex>>().add(
            {utils::SharedArray<ColorVertex>::copy_of(vertices), utils::SharedArray<std::uint32_t>::copy_of(indices)}));
        auto& list = transparent();
        // Taken before the push, so the half-open slice [start, start + 1) names exactly the range
        // added next.
        const auto start = list.ranges.size();
        list.ranges.push_back({0, std::uint32_t(indices.size())});
        return {mesh, material_, start, start + 1};
    }
    void add(const std::vector<BlendRect>& rects) { transparent().rends.emplace_back(element(rects)); }
    void begin(float alpha, bool isolated, bool knockout, gpu_assets::BlendMode mode = gpu_assets::BlendMode::Normal) {
        transparent().rends.emplace_back(
            gpu_assets::transparent_rend::BeginGroup{alpha, std::uint8_t(mode), isolated, knockout});
    }
    void end() { transparent().rends.emplace_back(gpu_assets::transparent_rend::EndGroup{}); }

    // The stage's passes of one more frame.
    std::vector<transparency::TransparencyPassRecord> traced_frame() {
        // Drops the records of earlier frames, so the result holds one frame's passes.
        in_render_world([](engine::World& w) { w.resource_mut<transparency::VitrelTransparencyTrace>().passes.clear(); });
        frame();
        std::vector<transparency::TransparencyPassRecord> out;
        in_render_world([&](engine::World& w) { out = w.resource<transparency::VitrelTransparencyTrace>().passes; });
        return out;
    }

private:
    engine::UntypedHandle material_;
};

}  // namespace qx::core::passes::testing
