#pragma once
// The program's render plugins, in the order the builder adds them: the render plugin, one mesh
// plugin per vertex format, one material plugin per material kind, the opaque pipelines, the
// transparency plugin, the blend materials and the transparent pipelines.
//
// VitrelRenderPlugin adds its twelve sub-plugins in a fixed order (views, render graph, output
// texture, dark mode, animated effect, camera effects, screenshots, upload rate limit, samplers
// cache, images, storage buffers, opaque rends), copies the event-loop proxy into the render
// world and places VitrelRenderSet among the framework's render steps; its finish stores the
// three size limits of the GPU device (render_sets.hpp) in the main world. The view, render
// graph, output, dark-mode, camera-effects and opaque-rend plugins have their bodies in passes/;
// plugins here without a body hold their places in the order and register nothing.

#include "gpu_assets/material_plugin.hpp"
#include "gpu_assets/materials.hpp"
#include "gpu_assets/mesh_plugin.hpp"
#include "gpu_assets/vertex.hpp"
#include "passes/opaque_rends.hpp"
#include "passes/transparency/transparency_plugin.hpp"
#include "qx_engine/plugin.hpp"

namespace qx::core::gpu_assets {

struct VitrelViewPlugin final : engine::Plugin {
    void build(engine::App& app) override;
    void finish(engine::App& app) override;
};
struct VitrelRenderGraphPlugin final : engine::Plugin {
    void build(engine::App& app) override;
};
struct VitrelOutputTexturePlugin final : engine::Plugin {
    void build(engine::App& app) override;
    void finish(engine::App& app) override;
};
struct VitrelDarkModePlugin final : engine::Plugin {
    void build(engine::App& app) override;
    void finish(engine::App& app) override;
};
struct VitrelDezariPlugin final : engine::Plugin {
    void build(engine::App& app) override;
    void finish(engine::App& app) override;
};
struct VitrelCameraEffectsPlugin final : engine::Plugin {
    void build(engine::App& app) override;
};
struct VitrelScreenshotPlugin final : engine::Plugin {
    void build(engine::App& app) override;
};
struct VitrelOpaqueRendPlugin final : engine::Plugin {
    void build(engine::App& app) override;
};

struct VitrelRenderPlugin final : engine::Plugin {
    void build(engine::App& app) override;
    void finish(engine::App& app) override;
};

// Registers the pair's opaque pipeline description when it finishes (after the view and material
// layouts exist).
template <class Vertex, class Material>
struct VitrelOpaquePipelinePlugin final : engine::Plugin {
    void build(engine::App&) override {}
    void finish(engine::App& app) override { passes::add_opaque_pipeline<Vertex, Material>(app); }
};

struct VitrelTransparencyPlugin final : engine::Plugin {
    void build(engine::App& app) override { passes::transparency::build_transparency(app); }
    void finish(engine::App& app) override { passes::transparency::finish_transparency(app); }
};

// Registers the pair's transparent pipeline description when it finishes (after the blend
// material layouts exist).
template <class Vertex, class Material>
struct VitrelTransparentPipelinePlugin final : engine::Plugin {
    void build(engine::App&) override {}
    void finish(engine::App& app) override { passes::transparency::add_transparent_pipeline<Vertex, Material>(app); }
};

}  // namespace qx::core::gpu_assets
