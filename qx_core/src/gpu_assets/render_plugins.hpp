#pragma once
// The program's render plugins, in the order the builder adds them: the render plugin, one mesh
// plugin per vertex format, one material plugin per material kind, the opaque pipelines, the
// transparency plugin, the blend materials and the transparent pipelines. They hold their places
// in the builder's order and register nothing.

#include "gpu_assets/materials.hpp"
#include "gpu_assets/vertex.hpp"
#include "qx_engine/plugin.hpp"

namespace qx::core::gpu_assets {

struct VitrelRenderPlugin final : engine::Plugin {
    void build(engine::App&) override {}
};

template <class Vertex>
struct VitrelMeshPlugin final : engine::Plugin {
    void build(engine::App&) override {}
};

template <class Material>
struct VitrelMaterialPlugin final : engine::Plugin {
    void build(engine::App& app) override { app.init_asset<Material>(); }
};

template <class Vertex, class Material>
struct VitrelOpaquePipelinePlugin final : engine::Plugin {
    void build(engine::App&) override {}
};

struct VitrelTransparencyPlugin final : engine::Plugin {
    void build(engine::App&) override {}
};

template <class Vertex, class Material>
struct VitrelTransparentPipelinePlugin final : engine::Plugin {
    void build(engine::App&) override {}
};

}  // namespace qx::core::gpu_assets
