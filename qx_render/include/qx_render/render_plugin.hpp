#pragma once
// The render plugin: the GPU device, the render sub-world on its own thread, window surfaces,
// camera extraction, view targets and the render graph.
//
//   app.add_plugins(WindowPlugin{...}).add_plugins(RenderPlugin{.on_pipeline_done = wake});
//   render_app(app).with_world([](World& w) {
//       w.resource_mut<RenderGraph>().add_sub_graph(render_label<MyGraph>(), std::move(graph));
//   });
//   app.world().spawn(Camera{}, CameraRenderGraph{render_label<MyGraph>()}, Msaa{4});
//
// Each frame in the render world: extraction (entity links, windows, cameras, the clear colour),
// ManageViews (swapchain textures, view targets), Render (the root graph's camera driver runs
// each active camera's sub-graph for its view, in camera order; the commands are submitted and
// the windows presented), Cleanup (texture cache upkeep).
// The adapter is chosen by device type first, then by the order of `backends`; no adapter at all
// panics with "Unable to find a GPU! Make sure you have installed required drivers!".

#include "qx_engine/plugin.hpp"
#include "qx_gpu/instance.hpp"
#include "qx_gpu/pipeline_cache.hpp"
#include "qx_render/render_graph.hpp"

#include <cstdint>
#include <functional>
#include <vector>

namespace qx::render {

// The async-compute priority of a compilation something draws with; one queued ahead of need
// waits for idle workers instead (after every priority and page task).
inline constexpr std::int64_t PIPELINE_TASK_PRIORITY = 64;

struct RenderPlugin final : engine::Plugin {
    std::vector<gpu::Backend> backends;  // empty: Vulkan, Direct3D 12, Metal
    gpu::PowerPreference power_preference = gpu::PowerPreference::HighPerformance;
    bool validation = false;  // the Vulkan validation layer with synchronisation checks
    std::function<void(std::string_view)> on_validation_message;  // empty: the log
    // Called on the worker thread after each background pipeline compilation (wakes the loop).
    std::function<void()> on_pipeline_done;
    bool synchronous_pipeline_compilation = false;
    // Called on the main thread just before the panic when no adapter is found (to tell the user).
    std::function<void()> on_no_adapter;

    void build(engine::App& app) override;
};

struct RenderPipelineCache {  // render world resource (the handle is shared with the main world)
    std::shared_ptr<gpu::PipelineCache> cache;
};

// The root graph's node: runs each active camera's sub-graph for the camera's view.
struct CameraDriverLabel {};
class CameraDriverNode final : public Node {
public:
    std::expected<void, NodeRunError> run(RenderGraphContext& graph, RenderContext& context, engine::World& world) override;
};

void render_system(engine::World& render_world);  // RenderSet::Render: graph, submit, present

}  // namespace qx::render
