/*
 * Wires the program's rendering into the engine in two phases. Building adds the sub-plugins, then
 * reaches into the render world to insert the event-loop proxy and attach the program's system
 * sets to the framework's steps. Finishing reads the GPU device and publishes its limits as
 * main-world resources. The main world must therefore hold the proxy before the build and the
 * device before the finish; either one missing trips an assertion.
 */
#include "gpu_assets/image_plugin.hpp"
#include "gpu_assets/rate_limit.hpp"
#include "gpu_assets/render_plugins.hpp"
#include "gpu_assets/render_sets.hpp"
#include "gpu_assets/sampler_cache.hpp"
#include "gpu_assets/storage_buffer_plugin.hpp"
#include "qx_base/panic.hpp"
#include "qx_engine/app.hpp"
#include "qx_render/render_plugin.hpp"
#include "qx_render/render_resources.hpp"
#include "qx_shell/window/event_loop.hpp"

namespace qx::core::gpu_assets {

void VitrelRenderPlugin::build(engine::App& app) {
    app.add_plugins(VitrelViewPlugin{})
        .add_plugins(VitrelRenderGraphPlugin{})
        .add_plugins(VitrelOutputTexturePlugin{})
        .add_plugins(VitrelDarkModePlugin{})
        .add_plugins(VitrelDezariPlugin{})
        .add_plugins(VitrelCameraEffectsPlugin{})
        .add_plugins(VitrelScreenshotPlugin{})
        .add_plugins(VitrelRateLimitPlugin{})
        .add_plugins(VitrelSamplersCachePlugin{})
        .add_plugins(VitrelImagePlugin{})
        .add_plugins(VitrelStorageBufferPlugin{})
        .add_plugins(VitrelOpaqueRendPlugin{});

    const auto* proxy = app.world().get_resource<shell::EventLoopProxy>();
    QX_ASSERT(proxy != nullptr, "the render plugin needs the event loop's proxy");
    // The capture copies the proxy itself, so the render world gets its own value and not a
    // pointer into the main world's storage.
    render::render_app(app).with_world([proxy = *proxy](engine::World& w) {
        w.insert_resource(proxy);
        auto& schedules = w.resource_mut<engine::Schedules>();
        auto& prepare = schedules.entry(engine::label_of<render::RenderSet::PrepareAssets>());
        prepare.configure_set(engine::set<VitrelRenderSet::PrepareImages>());
        prepare.configure_set(engine::set<VitrelRenderSet::PrepareMaterials>());
        prepare.configure_set(engine::set<VitrelRenderSet::PrepareMeshes>());
        prepare.configure_set(engine::set<VitrelRenderSet::PrepareStorageBuffers>());
        schedules.entry(engine::label_of<render::RenderSet::Queue>())
            .configure_set(engine::set<VitrelRenderSet::Enqueue>());
        // Being in the Render step alone gives no order against the render system. Without this
        // constraint the upload budget could be reset before the frame had been rendered.
        schedules.entry(engine::label_of<render::RenderSet::Render>())
            .configure_set(engine::set<VitrelRenderSet::PostRender>().after_system(render::render_system));
    });
}

void VitrelRenderPlugin::finish(engine::App& app) {
    const auto* device = app.world().get_resource<render::RenderDevice>();
    QX_ASSERT(device != nullptr, "the render plugin finishes without a GPU device");
    SizeLimits limits = size_limits_for(device->device.limits());
    // Caps come after the clamp, so they can go below its lower bounds: a mesh cap of 4096 bytes
    // yields 4096, which the clamp would have raised to 16 MiB.
    if (const auto* caps = app.world().get_resource<SizeLimitCaps>()) limits = capped(limits, *caps);
    app.insert_resource(MaxTextureSize{limits.texture_size})
        .insert_resource(MaxMeshBufferSize{limits.mesh_buffer_size})
        .insert_resource(MaxStorageBufferSize{limits.storage_buffer_size});
}

}  // namespace qx::core::gpu_assets
