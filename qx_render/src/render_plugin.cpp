/*
 * Creates the GPU device, shares it between the main and render worlds, and drives each rendered
 * frame. RenderPlugin::build makes the device and pipeline cache, starts the render app and
 * registers the systems for extraction, preparation, rendering and cleanup. In a frame,
 * render_system runs the root graph, whose camera node requests a sub-graph per camera, then
 * submits the work and presents the windows. Pipeline compilations run inline, on the task pool or
 * on a plain thread, and those not yet needed wait in a one-at-a-time queue.
 */
#include "qx_render/render_plugin.hpp"

#include "qx_engine/app.hpp"
#include "qx_engine/query.hpp"
#include "qx_engine/sub_app_hooks.hpp"
#include "qx_engine/task_pool.hpp"
#include "qx_render/camera.hpp"
#include "qx_render/extract.hpp"
#include "qx_render/render_app.hpp"
#include "qx_render/render_resources.hpp"
#include "qx_render/texture_cache.hpp"
#include "qx_render/view_target.hpp"
#include "qx_render/window_surfaces.hpp"
#include "qx_shell/window/window_plugin.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace qx::render {
namespace {

struct Device {
    gpu::Instance instance;
    gpu::Device device;
    gpu::AdapterInfo info;
};

// Returns only with a working device: a missing instance or adapter, or a failed device request,
// ends in a panic.
Device create_device(const RenderPlugin& settings) {
    auto instance = gpu::Instance::create({.validation = settings.validation,
                                           .synchronization_validation = settings.validation,
                                           .surface_support = true,
                                           .on_validation_message = settings.on_validation_message});
    // Without a driver there is no instance, and so no adapter either.
    if (!instance) spdlog::error("the GPU instance could not be created: {}", instance.error().message);
    std::optional<gpu::Adapter> adapter;
    if (instance) adapter = gpu::choose_adapter(*instance, settings.backends, settings.power_preference);
    // The callback runs before the panic, giving the application its chance to react to a missing
    // adapter.
    if (!adapter && settings.on_no_adapter) settings.on_no_adapter();
    if (!adapter) QX_PANIC("Unable to find a GPU! Make sure you have installed required drivers!");
    if (adapter->info().device_type == gpu::DeviceType::Cpu) {
        spdlog::warn("The selected adapter is using a driver that only supports software rendering. This is likely to "
                     "be very slow.");
    }
    auto device = adapter->request_device("render device");
    if (!device) QX_PANIC("the GPU device could not be created: {}", device.error().message);
    return {std::move(*instance), std::move(*device), adapter->info()};
}

void extract_clear_color(engine::World& render_world) { extract_resource<ClearColor>(render_world); }

// Compilations queued ahead of need, started one at a time in the order queued: each takes a
// whole core for a while, and the work a load or a page needs now must find the others free.
// The render world owns the queue (the jobs waiting in it hold the pipeline cache).
struct AheadOfNeedCompilations {
    std::mutex mutex;
    std::deque<std::function<void()>> waiting;
    bool running = false;

    // Starts the job at once if none is running, otherwise appends it. With A, B and C queued in a
    // row, A starts, B and C wait, and the end of each job starts the next.
    static void queue(const std::shared_ptr<AheadOfNeedCompilations>& ahead, engine::TaskPool& pool,
                      std::function<void()> job) {
        {
            std::lock_guard lock(ahead->mutex);
            if (ahead->running) {
                ahead->waiting.push_back(std::move(job));
                return;
            }
            // Set under the same lock as the test, so two threads queueing at once cannot both
            // start a job.
            ahead->running = true;
        }
        start(ahead, pool, std::move(job));
    }

    // The task holds the queue weakly. Once the render world has dropped it, the job in progress
    // finishes, the waiting ones are destroyed with the queue, and nothing more is started.
    static void start(std::weak_ptr<AheadOfNeedCompilations> weak, engine::TaskPool& pool, std::function<void()> job) {
        pool.spawn_when_idle(0, [weak, &pool, job = std::move(job)] {
                job();
                const auto ahead = weak.lock();
                if (!ahead) return;
                std::function<void()> next;
                {
                    std::lock_guard lock(ahead->mutex);
                    if (ahead->waiting.empty()) {
                        // Cleared under the lock that found the queue empty; otherwise a job
                        // appended in between would wait with nothing left to start it.
                        ahead->running = false;
                        return;
                    }
                    next = std::move(ahead->waiting.front());
                    ahead->waiting.pop_front();
                }
                // Called after the lock is released. Each job is a new pool task rather than a
                // loop, so the pool can place other work between two compilations.
                start(ahead, pool, std::move(next));
            }).detach();
    }
};

struct AheadOfNeedQueue {  // render world resource
    std::shared_ptr<AheadOfNeedCompilations> compilations;
};

void cleanup_texture_cache(engine::ResMut<TextureCache> cache) { cache->update(); }

}  // namespace

// Requests the sub-graph of each camera that has a ViewTarget, lowest order first. The runner
// executes the requests in that sequence after this node returns, so cameras with a higher order
// draw later.
std::expected<void, NodeRunError> CameraDriverNode::run(RenderGraphContext& graph, RenderContext&, engine::World& world) {
    std::vector<std::pair<int, engine::Entity>> cameras;
    for (auto [entity, camera] : engine::Query<engine::Entity, const ExtractedCamera&, engine::With<ViewTarget>>(world)) {
        cameras.emplace_back(camera.order, entity);
    }
    // The sort is stable, so cameras with equal order keep the sequence in which the query
    // returned them.
    std::stable_sort(cameras.begin(), cameras.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto [order, entity] : cameras) {
        const auto& camera = *world.get<ExtractedCamera>(entity);
        // A camera naming an unknown sub-graph is skipped with a warning, and the others still
        // render.
        if (auto ran = graph.run_sub_graph(camera.render_graph, entity); !ran) {
            spdlog::warn("camera sub-graph not run: {}", ran.error().message);
        }
    }
    return {};
}

// Renders one frame: updates the nodes, runs the root graph without a view, submits, then
// presents. A graph error is only logged, so buffers recorded before it are still submitted and
// acquired window textures are still presented.
void render_system(engine::World& render_world) {
    auto& graph = render_world.resource_mut<RenderGraph>();
    graph.update(render_world);
    RenderContext context(render_world.resource<RenderDevice>().device);
    if (auto ran = RenderGraphRunner::run_graph(graph, std::nullopt, context, render_world); !ran) {
        spdlog::error("render graph failed: {}", ran.error().message);
    }
    render_world.resource<RenderQueue>().queue.submit(context.finish());
    // Presenting follows the submit that holds the drawing commands for the window textures.
    present_windows(render_world);
    render_world.resource<RenderDevice>().device.poll();
}

void RenderPlugin::build(engine::App& app) {
    Device made = create_device(*this);
    auto ahead = std::make_shared<AheadOfNeedCompilations>();
    auto spawn = synchronous_pipeline_compilation
                     ? gpu::SpawnTask([](std::function<void()> job, gpu::CompileUrgency) { job(); })
                     : gpu::SpawnTask([weak = std::weak_ptr(ahead)](std::function<void()> job, gpu::CompileUrgency urgency) {
                           auto* pool = engine::AsyncComputeTaskPool::try_get();
                           const auto queue = weak.lock();
                           if (pool == nullptr) {
                               std::thread(std::move(job)).detach();
                           } else if (urgency == gpu::CompileUrgency::Needed || !queue) {
                               pool->spawn_with_priority(PIPELINE_TASK_PRIORITY, std::move(job)).detach();
                           } else {
                               AheadOfNeedCompilations::queue(queue, *pool, std::move(job));
                           }
                       });
    auto cache = std::make_shared<gpu::PipelineCache>(made.device, std::make_shared<gpu::ShaderComposer>(), spawn);
    if (on_pipeline_done) cache->set_on_pipeline_done(on_pipeline_done);

    app.insert_resource(RenderInstance{made.instance})
        .insert_resource(RenderDevice{made.device})
        .insert_resource(RenderQueue{made.device.queue()})
        .insert_resource(RenderAdapterInfo{made.info})
        .insert_resource(RenderPipelineCache{cache})
        .init_resource<ClearColor>();
    app.add_systems(engine::Last{}, engine::system(create_window_surfaces).after_set<shell::WindowSystems>());

    // This must precede the lines below: add_render_app creates the SubAppHooks resource they
    // fetch and the render world they fill.
    RenderApp& render = add_render_app(app);
    // At exit the surfaces go with the render world, on its thread, before SDL closes the windows.
    app.world().resource_mut<engine::SubAppHooks>().on_exit.push_back([](engine::World& main) {
        std::vector<engine::Entity> windows;
        // Entities are gathered first, so no component is removed while the query is still
        // iterating.
        for (auto [entity] : engine::Query<engine::Entity, engine::With<WindowSurface>>(main)) windows.push_back(entity);
        for (engine::Entity entity : windows) main.remove<WindowSurface>(entity);
    });
    // Capturing locals by reference works because with_world returns only after the function has
    // run on the render thread.
    render.with_world([&](engine::World& w) {
        w.insert_resource(RenderDevice{made.device});
        w.insert_resource(RenderQueue{made.device.queue()});
        w.insert_resource(RenderPipelineCache{cache});
        // From the end of build on, this resource holds the only lasting strong reference to the
        // queue, which ties its life to the render world.
        w.insert_resource(AheadOfNeedQueue{ahead});
        w.init_resource<TextureCache>();
        w.init_resource<ExtractedWindows>();
        w.init_resource<RenderEntities>();
        RenderGraph graph;
        graph.add_node(render_label<CameraDriverLabel>(), std::make_unique<CameraDriverNode>());
        w.insert_resource(std::move(graph));
    });
    // The chain fixes the order: stale entities are handled before windows and cameras are
    // extracted.
    render.add_systems(ExtractSchedule{}, engine::chain(sync_render_entities, extract_windows, extract_cameras, extract_clear_color))
        .add_systems(RenderSet::ManageViews{}, engine::chain(prepare_windows, prepare_view_targets))
        .add_systems(RenderSet::Render{}, render_system)
        .add_systems(RenderSet::Cleanup{}, engine::systems(cleanup_texture_cache, release_window_outputs));
}

}  // namespace qx::render
