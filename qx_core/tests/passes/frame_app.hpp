#pragma once
// An application with the program's render plugins (meshes, the four opaque material kinds and
// their pipelines) on the test GPU, validation on, and one camera of the program's kind drawing
// into a texture: 4 samples, the view centred so that pixel (x, y) shows world (x + 0.5, -(y + 0.5)).
// Tests fill the draw lists by hand and read back the passes the node recorded and the pixels.

#include "../gpu_assets/render_world_app.hpp"
#include "app/build_app.hpp"
#include "gpu_assets/material_plugin.hpp"
#include "gpu_assets/mesh_plugin.hpp"
#include "gpu_assets/render_plugins.hpp"
#include "input/main_camera.hpp"
#include "passes/render_node.hpp"
#include "qx_engine/untyped_handle.hpp"

#include <string>
#include <vector>

namespace qx::core::passes::testing {

using gpu_assets::ColorVertex;
using gpu_assets::HighlightVertex;
using gpu_assets::ImageVertex;
using Pixel = std::array<std::uint8_t, 4>;

inline void add_frame_plugins(engine::App& app) { app::add_opaque_page_plugins(app); }

// r, g, b, a bytes as the vertex colour word.
constexpr std::uint32_t rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    return std::uint32_t(r) | std::uint32_t(g) << 8 | std::uint32_t(b) << 16 | std::uint32_t(a) << 24;
}

struct PixelRect {  // pixels [x0, x1) × [y0, y1), y down
    float x0, y0, x1, y1;
};

class FrameApp : public gpu_assets::render_testing::RenderWorldApp {
public:
    engine::Entity camera;
    gpu::Texture target;

    explicit FrameApp(std::uint32_t width = 64, std::uint32_t height = 64, settings::AppSettings settings = {},
                      void (*plugins)(engine::App&) = add_frame_plugins)
        : RenderWorldApp(plugins) {
        target = make_target(width, height);
        auto b = input::camera_bundle(settings);
        b.camera.target = {render::RenderTarget::Kind::Texture, {}, {target, target.create_view()}};
        b.transform.x = float(width) / 2;
        b.transform.y = -float(height) / 2;
        camera = app.world().spawn(std::move(b.camera), std::move(b.graph), b.projection, b.transform, b.msaa, b.effects);
        in_render_world([](engine::World& w) { w.init_resource<VitrelPassLabels>(); });
    }

    gpu::Texture make_target(std::uint32_t width, std::uint32_t height) const {
        return device.create_texture({.label = "frame target",
                                      .size = {width, height, 1},
                                      .format = gpu::TextureFormat::Rgba8Unorm,
                                      .usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc});
    }

    // Frames until the uploads and pipelines have settled; the passes of the last frame.
    std::vector<std::string> settle() {
        for (int i = 0; i < 8; ++i) {
            frame();
            run_uploads();
        }
        return labelled_frame();
    }
    std::vector<std::string> labelled_frame() {
        in_render_world([](engine::World& w) { w.resource_mut<VitrelPassLabels>().labels.clear(); });
        frame();
        std::vector<std::string> labels;
        in_render_world([&](engine::World& w) { labels = w.resource<VitrelPassLabels>().labels; });
        return labels;
    }
    std::vector<Pixel> pixels() { return engine::testing::read_texture(device, target); }
    Pixel at(std::uint32_t x, std::uint32_t y) { return pixels()[y * target.size().width + x]; }

    ui::VitrelCameraEffects& effects() { return *app.world().get<ui::VitrelCameraEffects>(camera); }
    render::Camera& camera_component() { return *app.world().get<render::Camera>(camera); }
    template <class K>
    gpu_assets::OpaqueRends<K>& rends() {
        return app.world().resource_mut<gpu_assets::OpaqueRends<K>>();
    }
    template <class C>
    std::optional<C> render_component() {
        std::optional<C> out;
        in_render_world([&](engine::World& w) {
            for (auto [entity, main, c] : engine::Query<engine::Entity, const render::MainEntity&, const C&>(w)) {
                if (main.entity == camera) out = c;
            }
        });
        return out;
    }

    // A mesh of solid rectangles, each at its draw order, six indices per rectangle.
    engine::UntypedHandle color_mesh(const std::vector<std::pair<PixelRect, std::pair<std::uint32_t, std::uint32_t>>>& rects) {
        std::vector<ColorVertex> vertices;
        std::vector<std::uint32_t> indices;
        for (const auto& [r, order_color] : rects) {
            const auto base = std::uint32_t(vertices.size());
            for (const auto& [x, y] : {std::pair{r.x0, r.y0}, {r.x1, r.y0}, {r.x1, r.y1}, {r.x0, r.y1}}) {
                vertices.push_back({x, -y, gpu_assets::pack_blend_mode_z(order_color.first), order_color.second});
            }
            for (const auto i : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(base + i);
        }
        return engine::UntypedHandle(assets<gpu_assets::VitrelMesh<ColorVertex>>().add(
            {utils::SharedArray<ColorVertex>::copy_of(vertices), utils::SharedArray<std::uint32_t>::copy_of(indices)}));
    }
    engine::UntypedHandle highlight_mesh(PixelRect r) {
        const std::vector<HighlightVertex> vertices{{r.x0, -r.y0}, {r.x1, -r.y0}, {r.x1, -r.y1}, {r.x0, -r.y1}};
        const std::vector<std::uint32_t> indices{0, 1, 2, 0, 2, 3};
        return engine::UntypedHandle(assets<gpu_assets::VitrelMesh<HighlightVertex>>().add(
            gpu_assets::VitrelMesh<HighlightVertex>::new_immediate(vertices, indices)));
    }
    engine::UntypedHandle vertex_color_material() {
        return engine::UntypedHandle(assets<gpu_assets::VitrelVertexColorMaterial>().add({}));
    }
    engine::UntypedHandle highlight_material(std::array<std::uint8_t, 4> color) {
        return engine::UntypedHandle(assets<gpu_assets::VitrelHighlightMaterial>().add({.color = color}));
    }

    // One solid rectangle of `color` at order 1 as the page content.
    void solid_page(PixelRect r, std::uint32_t color) {
        rends<gpu_assets::Opaque>() = {{{color_mesh({{r, {1, color}}}), vertex_color_material(), 0, 1}}, {{0, 6}}};
    }
    void highlight(PixelRect r, std::array<std::uint8_t, 4> color) {
        rends<gpu_assets::Highlight>() = {{{highlight_mesh(r), highlight_material(color), 0, 1}}, {{0, 6}}};
    }
};

}  // namespace qx::core::passes::testing
