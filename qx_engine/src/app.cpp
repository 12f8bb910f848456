/*
 * Takes an application from plugin registration to its exit value. Each plugin is built as it is
 * added; the state then moves from Adding through Ready and Finished to Cleaned, and run() walks
 * those steps before handing control to the runner. A frame is one pass of the Main schedule over
 * the owned world, after which should_exit() looks for AppExit events not yet read.
 */
#include "qx_engine/app.hpp"

#include "qx_engine/task_pool.hpp"

#include <chrono>
#include <thread>

namespace qx::engine {

App::App(Empty) : world_(std::make_unique<World>()), runner_(run_once) {}

App::App() : App(Empty{}) {
    world_->init_resource<Schedules>();
    world_->init_resource<MainScheduleOrder>();
    add_systems(Main{}, RunMainSchedules{});
    add_event<AppExit>();
}

App App::empty() { return App(Empty{}); }

App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;

App::~App() {
    // A moved-from App has no world left, so there are no workers to join.
    if (world_) {
        // Join the workers first: a running task may still use what other resources own.
        world_->remove_resource<TaskPools>();
    }
    plugins_.clear();
    world_.reset();
}

App& App::add_boxed_plugin(std::unique_ptr<Plugin> plugin) {
    const std::string name = plugin->name();
    QX_ASSERT(state_ == PluginsState::Adding || state_ == PluginsState::Ready,
              "plugin {} added after the application finished adding its plugins", name);
    if (plugin->is_unique()) {
        QX_ASSERT(unique_names_.insert(name).second, "plugin {} was already added", name);
    }
    // Drops a Ready application back to Adding, so plugins_state() polls the newcomer too.
    state_ = PluginsState::Adding;
    // The reference stays good while build() adds further plugins: growing plugins_ moves the
    // owning pointers, not the plugins.
    Plugin& added = *plugin;
    plugins_.push_back(std::move(plugin));
    added.build(*this);
    return *this;
}

bool App::is_plugin_added(const std::string& name) const {
    for (auto& p : plugins_) {
        if (p->name() == name) return true;
    }
    return false;
}

std::vector<std::string> App::plugin_names() const {
    std::vector<std::string> names;
    for (auto& p : plugins_) names.push_back(p->name());
    return names;
}

PluginsState App::plugins_state() {
    if (state_ == PluginsState::Adding) {
        bool all_ready = true;
        // ready() stands left of && so that each plugin is polled even after another has answered
        // false.
        for (auto& p : plugins_) all_ready = p->ready(*this) && all_ready;
        if (all_ready) state_ = PluginsState::Ready;
    }
    return state_;
}

void App::finish() {
    QX_ASSERT(state_ == PluginsState::Adding || state_ == PluginsState::Ready,
              "the application's plugins were already finished");
    state_ = PluginsState::Finished;
    // Indexes, not iterators: a finish step must not add plugins (that panics above), but keep
    // the loop safe if the check is ever relaxed.
    for (std::size_t i = 0; i < plugins_.size(); ++i) plugins_[i]->finish(*this);
}

void App::cleanup() {
    QX_ASSERT(state_ == PluginsState::Finished, "cleanup before finish");
    state_ = PluginsState::Cleaned;
    for (std::size_t i = 0; i < plugins_.size(); ++i) plugins_[i]->cleanup(*this);
}

Schedule& App::schedule(ScheduleLabel label) {
    // An App made by empty() starts without Schedules, so the first call creates it here.
    return world_->init_resource<Schedules>().entry(label);
}

App& App::set_runner(Runner runner) {
    runner_ = std::move(runner);
    return *this;
}

AppExit App::run() {
    if (state_ == PluginsState::Adding || state_ == PluginsState::Ready) {
        while (plugins_state() != PluginsState::Ready) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        finish();
        cleanup();
    }
    // The runner is moved out before the call, so a second run() uses run_once unless set_runner()
    // is called again.
    auto runner = std::move(runner_);
    runner_ = run_once;
    return runner(*this);
}

void App::update() { run_schedule<Main>(*world_); }

std::optional<AppExit> App::should_exit() {
    const auto* events = world_->get_resource<Events<AppExit>>();
    if (!events) return std::nullopt;
    std::optional<AppExit> found;
    // The first unread event found wins. With two exits pending, the second is discarded, because
    // the cursor then jumps past both.
    for (auto buffer : {events->previous(), events->current()}) {
        for (auto& stored : unread<AppExit>(buffer, exit_cursor_)) {
            if (!found) found = stored.event;
        }
    }
    exit_cursor_ = events->next_id();
    return found;
}

AppExit run_once(App& app) {
    app.update();
    // A frame that raised no exit event counts as success.
    return app.should_exit().value_or(AppExit::success());
}

AppExit run_until_exit(App& app) {
    while (true) {
        app.update();
        if (auto exit = app.should_exit()) return *exit;
    }
}

}  // namespace qx::engine
