// The bodies of the render plugin's sub-plugins for views, the render graph and the camera
// effects (the output, dark-mode and opaque-rend ones live beside their systems).

#include "gpu_assets/render_plugins.hpp"
#include "passes/render_node.hpp"
#include "passes/view.hpp"
#include "qx_engine/app.hpp"
#include "qx_render/extract.hpp"
#include "qx_render/render_app.hpp"
#include "qx_render/render_resources.hpp"
#include "ui/camera_effects.hpp"

namespace qx::core::gpu_assets {

// Only sets up the render world: two resources start out empty, and the two systems that fill them
// run in separate render sets, buffer work under PrepareResources and bind groups under
// PrepareBindGroups.
void VitrelViewPlugin::build(engine::App& app) {
    auto& render = render::render_app(app);
    render.with_world([](engine::World& w) {
        w.init_resource<passes::VitrelViewsGpuBuffer>();
        w.init_resource<passes::VitrelViewBindGroupsCache>();
    });
    render.add_systems(render::RenderSet::PrepareResources{}, passes::prepare_vitrel_views_gpu_buffer);
    render.add_systems(render::RenderSet::PrepareBindGroups{}, passes::prepare_vitrel_view_bind_groups);
}

// Creates the three layouts once and stores the same ones in the main world and the render world,
// so pipelines and bind groups built on either side agree on them. RenderDevice must already be a
// main-world resource when this runs.
void VitrelViewPlugin::finish(engine::App& app) {
    const auto layouts = passes::create_view_layouts(app.world().resource<render::RenderDevice>().device);
    app.insert_resource(layouts.view).insert_resource(layouts.target).insert_resource(layouts.view_and_depth);
    render::render_app(app).with_world([&](engine::World& w) {
        w.insert_resource(layouts.view);
        w.insert_resource(layouts.target);
        w.insert_resource(layouts.view_and_depth);
    });
}

void VitrelRenderGraphPlugin::build(engine::App& app) {
    auto& render = render::render_app(app);
    render.add_systems(render::RenderSet::PrepareResources{}, passes::prepare_vitrel_depth_textures);
    // The graph is fetched, not created, so RenderGraph has to exist in the render world before
    // this plugin is built.
    render.with_world([](engine::World& w) {
        w.resource_mut<render::RenderGraph>().add_sub_graph(render::render_label<passes::VitrelRenderGraph>(),
                                                            passes::vitrel_render_graph());
    });
}

// Extraction puts the effects on the view's render entity, where VitrelRenderPass::run looks them
// up to choose its final passes.
void VitrelCameraEffectsPlugin::build(engine::App& app) {
    render::render_app(app).add_systems(render::ExtractSchedule{}, render::extract_component<ui::VitrelCameraEffects>);
}

}  // namespace qx::core::gpu_assets
