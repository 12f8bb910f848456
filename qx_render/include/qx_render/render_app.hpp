#pragma once
// The render sub-world: a World of its own, run on its own thread, pipelined with the main world.
//
// Each frame, after the main world's update, `extract_and_render` waits until the render thread
// has finished the previous frame, lets it run `ExtractSchedule` while the main world is
// readable through the `MainWorld` resource (the main thread waits meanwhile), then returns: the
// main world builds frame N+1 while the render thread runs `Render` for frame N.
//
// `Render` runs these steps in order; each is a schedule of its own, so that the commands of one
// step are applied before the next begins:
//   RenderSet::ExtractCommands, PrepareAssets, ManageViews, Queue, PrepareResources,
//   PrepareBindGroups, Render (the graph), Cleanup
//
// Threads: the render world belongs to the render thread (it is made there, so exclusive and
// MainThread systems run there). Other threads may touch it only through `with_world`, which
// waits until the render thread is idle. Extraction must not touch main-thread-only resources of
// the main world.

#include "qx_engine/app.hpp"
#include "qx_engine/main_schedule.hpp"
#include "qx_engine/schedule.hpp"
#include "qx_engine/world.hpp"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace qx::render {

struct ExtractSchedule {};
struct Render {};

struct RenderSet {
    struct ExtractCommands {};
    struct PrepareAssets {};
    struct ManageViews {};
    struct Queue {};
    struct PrepareResources {};
    struct PrepareBindGroups {};
    struct Render {};
    struct Cleanup {};
};

// Resource of the render world during extraction: the main world, readable.
struct MainWorld {
    engine::World* world = nullptr;
    engine::World& operator*() const { return *world; }
    engine::World* operator->() const { return world; }
};

class RenderApp {
public:
    RenderApp();   // starts the render thread and makes the render world there
    ~RenderApp();  // finishes the frame in flight, then ends the thread (the world goes with it)
    RenderApp(const RenderApp&) = delete;
    RenderApp& operator=(const RenderApp&) = delete;

    // Runs `fn` with the render world while the render thread is idle (from the calling thread).
    void with_world(const std::function<void(engine::World&)>& fn);
    template <class L>
    RenderApp& add_systems(L, engine::SystemConfigs configs) {
        with_world([&](engine::World& w) { w.resource_mut<engine::Schedules>().entry(engine::label_of<L>()).add_systems(std::move(configs)); });
        return *this;
    }

    // One frame: wait for the previous one, extract from `main_world`, start rendering.
    void extract_and_render(engine::World& main_world);
    void wait_idle();             // until the frame in flight is done
    std::thread::id thread_id() const { return thread_.get_id(); }
    std::uint64_t frames_rendered() const;

private:
    enum class Job { None, Call, Frame, Stop };
    void thread_main();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Job job_ = Job::None;
    bool busy_ = false;       // a job is running
    bool extracted_ = false;  // the current frame's extraction is done
    const std::function<void(engine::World&)>* call_ = nullptr;
    engine::World* main_world_ = nullptr;
    std::uint64_t frames_ = 0;
    std::unique_ptr<engine::World> world_;  // made and destroyed on the render thread
    std::thread thread_;
};

// The render sub-world as a main-world resource (main thread only), run after every update.
// Adds itself to SubAppHooks; `RenderApp` ends on exit.
RenderApp& add_render_app(engine::App& app);
RenderApp& render_app(engine::App& app);  // panics when there is none

}  // namespace qx::render
