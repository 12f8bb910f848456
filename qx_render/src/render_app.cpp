/*
 * Runs the render world on its own thread and hands it one job at a time. A caller waits until no
 * job is pending or running, stores its job under the mutex and wakes the thread; one condition
 * variable signals both ways, so each wait tests its own predicate. A frame job blocks its caller
 * only while ExtractSchedule reads the main world, and Render then runs alongside the caller.
 * Hooks on the main world start the frames and destroy the app at exit.
 */
#include "qx_render/render_app.hpp"

#include "qx_engine/sub_app_hooks.hpp"

namespace qx::render {
namespace {

// The exclusive system of `Render`: its steps in order, each applying its commands.
void run_render_steps(engine::World& world) {
    engine::run_schedule<RenderSet::ExtractCommands>(world);
    engine::run_schedule<RenderSet::PrepareAssets>(world);
    engine::run_schedule<RenderSet::ManageViews>(world);
    engine::run_schedule<RenderSet::Queue>(world);
    engine::run_schedule<RenderSet::PrepareResources>(world);
    engine::run_schedule<RenderSet::PrepareBindGroups>(world);
    engine::run_schedule<RenderSet::Render>(world);
    engine::run_schedule<RenderSet::Cleanup>(world);
}

// The render app is kept behind a pointer so the resource can move while the thread runs.
struct RenderAppHolder {
    std::unique_ptr<RenderApp> app;
};

}  // namespace

RenderApp::RenderApp() {
    thread_ = std::thread([this] { thread_main(); });
    std::unique_lock lock(mutex_);
    // The world is built on the render thread, so construction must not return before it exists.
    changed_.wait(lock, [&] { return world_ != nullptr; });
}

RenderApp::~RenderApp() {
    {
        std::unique_lock lock(mutex_);
        // Lets a frame still rendering finish; overwriting job_ earlier would be undone when the
        // thread resets it to None.
        changed_.wait(lock, [&] { return job_ == Job::None && !busy_; });
        job_ = Job::Stop;
    }
    changed_.notify_all();
    thread_.join();
}

void RenderApp::thread_main() {
    {
        std::lock_guard lock(mutex_);
        world_ = std::make_unique<engine::World>();
        auto& schedules = world_->init_resource<engine::Schedules>();
        schedules.entry(engine::label_of<ExtractSchedule>());
        schedules.entry(engine::label_of<Render>()).add_systems(run_render_steps);
    }
    changed_.notify_all();
    while (true) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return job_ != Job::None; });
        const Job job = job_;
        if (job == Job::Stop) break;
        busy_ = true;
        if (job == Job::Call) {
            // The job runs unlocked, so frames_rendered can still take the mutex; busy_ and job_
            // keep other jobs out meanwhile.
            lock.unlock();
            (*call_)(*world_);
            lock.lock();
        } else {
            engine::World* main = main_world_;
            lock.unlock();
            world_->insert_resource(MainWorld{main});
            engine::run_schedule<ExtractSchedule>(*world_);
            // The pointer must be gone before extracted_ is set, because from then on the caller
            // may change the main world.
            world_->remove_resource<MainWorld>();
            lock.lock();
            extracted_ = true;
            changed_.notify_all();
            lock.unlock();
            engine::run_schedule<Render>(*world_);
            lock.lock();
            ++frames_;
        }
        busy_ = false;
        job_ = Job::None;
        changed_.notify_all();
    }
    // The world is moved out under the lock but destroyed outside it, so resource destructors do
    // not run with the mutex held.
    std::unique_lock lock(mutex_);
    auto world = std::move(world_);
    lock.unlock();
    world.reset();  // render resources go on their own thread
}

void RenderApp::with_world(const std::function<void(engine::World&)>& fn) {
    // A call from the render thread itself runs directly; waiting for the thread to go idle here
    // would deadlock.
    if (std::this_thread::get_id() == thread_.get_id()) {
        fn(*world_);
        return;
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return job_ == Job::None && !busy_; });
    // Storing only the address is enough, because this call does not return until the job is done.
    call_ = &fn;
    job_ = Job::Call;
    changed_.notify_all();
    changed_.wait(lock, [&] { return job_ == Job::None && !busy_; });
    call_ = nullptr;
}

void RenderApp::extract_and_render(engine::World& main_world) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return job_ == Job::None && !busy_; });
    main_world_ = &main_world;
    extracted_ = false;
    job_ = Job::Frame;
    changed_.notify_all();
    // Returns once extraction is over, not the frame. The next call first waits for this frame, so
    // at most one frame is in flight.
    changed_.wait(lock, [&] { return extracted_; });
    main_world_ = nullptr;
}

void RenderApp::wait_idle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return job_ == Job::None && !busy_; });
}

std::uint64_t RenderApp::frames_rendered() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

RenderApp& add_render_app(engine::App& app) {
    engine::World& world = app.world();
    // A second call returns the existing app and adds no second set of hooks, which would render
    // each update twice.
    if (auto* holder = world.get_resource_mut<RenderAppHolder>()) return *holder->app;
    auto& holder = world.insert_main_thread_resource(RenderAppHolder{std::make_unique<RenderApp>()});
    auto& hooks = world.init_main_thread_resource<engine::SubAppHooks>();
    hooks.after_update.push_back([](engine::World& main) {
        main.resource_mut<RenderAppHolder>().app->extract_and_render(main);
    });
    hooks.on_exit.push_back([](engine::World& main) {
        if (auto* h = main.get_resource_mut<RenderAppHolder>()) h->app.reset();
    });
    return *holder.app;
}

RenderApp& render_app(engine::App& app) {
    auto* holder = app.world().get_resource_mut<RenderAppHolder>();
    QX_ASSERT(holder && holder->app, "the application has no render sub-world");
    return *holder->app;
}

}  // namespace qx::render
