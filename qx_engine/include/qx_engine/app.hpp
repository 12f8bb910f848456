#pragma once
// The application: a world, its plugins and a runner.
//
//   App app;                                   // Main schedule, its order, the AppExit event
//   app.add_plugins(DefaultPlugins{}.build())  // plugins build at once
//      .init_resource<Counter>()
//      .add_systems(Update{}, count);
//   app.run();                                 // ready/finish/cleanup, then the runner
//
// Usage rules: an App lives on the main thread. Adding a plugin after the app started finishing
// its plugins panics; so does adding a unique plugin twice. The default runner performs a single
// update; a window shell installs its own event loop with set_runner.

#include "qx_engine/events.hpp"
#include "qx_engine/main_schedule.hpp"
#include "qx_engine/plugin.hpp"
#include "qx_engine/schedule.hpp"
#include "qx_engine/system.hpp"
#include "qx_engine/world.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <vector>

namespace qx::engine {

// Event: a request to end the run. Code 0 is success.
struct AppExit {
    int code = 0;
    [[nodiscard]] bool is_success() const { return code == 0; }
    static AppExit success() { return {0}; }
    static AppExit error(int code = 1) { return {code == 0 ? 1 : code}; }
};

enum class PluginsState {
    Adding,    // plugins may still be added; some may not be ready
    Ready,     // every plugin is ready
    Finished,  // finish ran
    Cleaned,   // cleanup ran
};

class App {
public:
    using Runner = std::function<AppExit(App&)>;

    App();                 // Main schedule, MainScheduleOrder, Events<AppExit>, single-update runner
    static App empty();    // nothing at all: no schedules, no resources, single-update runner
    App(App&&) noexcept;
    App& operator=(App&&) noexcept;
    ~App();

    World& world() { return *world_; }
    [[nodiscard]] const World& world() const { return *world_; }

    // Plugins --------------------------------------------------------------------------------
    template <class P>
    App& add_plugins(P&& plugin_or_group);  // a Plugin, a PluginGroup or a PluginGroupBuilder
    App& add_boxed_plugin(std::unique_ptr<Plugin> plugin);
    [[nodiscard]] bool is_plugin_added(const std::string& name) const;
    template <class P>
    [[nodiscard]] bool is_plugin_added() const { return is_plugin_added(demangled_name(typeid(P))); }
    [[nodiscard]] std::vector<std::string> plugin_names() const;  // in add order
    PluginsState plugins_state();  // polls ready() while Adding
    void finish();                 // calls finish on every plugin, in add order
    void cleanup();                // calls cleanup on every plugin, in add order

    // Schedules and systems ------------------------------------------------------------------
    template <class L>
    App& add_systems(L label, SystemConfigs configs);
    template <class L>
    App& configure_sets(L label, SetConfig config);
    template <class L>
    App& init_schedule(L label);  // creates an empty schedule unless present
    Schedule& schedule(ScheduleLabel label);  // creates it when missing

    // Resources and events -------------------------------------------------------------------
    template <class T>
    App& insert_resource(T value) { world_->insert_resource(std::move(value)); return *this; }
    template <class T>
    App& init_resource() { world_->init_resource<T>(); return *this; }
    template <class T>
    App& insert_main_thread_resource(T value) { world_->insert_main_thread_resource(std::move(value)); return *this; }
    template <class T>
    App& init_main_thread_resource() { world_->init_main_thread_resource<T>(); return *this; }
    template <class T>
    App& add_event();  // Events<T> and its per-frame update in First
    template <class T>
    App& init_asset();  // Assets<T>, its events and upkeep (defined in assets.hpp)

    // Running --------------------------------------------------------------------------------
    App& set_runner(Runner runner);
    AppExit run();   // plugins ready/finish/cleanup unless done, then the runner; returns its exit
    void update();   // one frame: runs Main
    std::optional<AppExit> should_exit();  // the first AppExit sent this frame or the previous

private:
    struct Empty {};
    explicit App(Empty);

    std::unique_ptr<World> world_;
    std::vector<std::unique_ptr<Plugin>> plugins_;
    std::unordered_set<std::string> unique_names_;
    PluginsState state_ = PluginsState::Adding;
    Runner runner_;
    std::uint64_t exit_cursor_ = 0;
};

// Runners.
AppExit run_once(App& app);         // one update (the default)
AppExit run_until_exit(App& app);   // updates until an AppExit event is sent

// ---- template definitions ----------------------------------------------------------------------

template <class P>
App& App::add_plugins(P&& plugin_or_group) {
    using D = std::remove_cvref_t<P>;
    if constexpr (std::is_same_v<D, PluginGroupBuilder>) {
        for (auto& plugin : plugin_or_group.take_enabled()) add_boxed_plugin(std::move(plugin));
    } else if constexpr (PluginGroup<D>) {
        add_plugins(plugin_or_group.build());
    } else {
        static_assert(std::is_base_of_v<Plugin, D>, "add_plugins takes a Plugin or a plugin group");
        add_boxed_plugin(std::make_unique<D>(std::forward<P>(plugin_or_group)));
    }
    return *this;
}

template <class L>
App& App::add_systems(L, SystemConfigs configs) {
    schedule(label_of<L>()).add_systems(std::move(configs));
    return *this;
}

template <class L>
App& App::configure_sets(L, SetConfig config) {
    schedule(label_of<L>()).configure_set(std::move(config));
    return *this;
}

template <class L>
App& App::init_schedule(L) {
    schedule(label_of<L>());
    return *this;
}

template <class T>
void update_events(ResMut<Events<T>> events) {  // the per-frame swap of Events<T>
    events->update();
}

template <class T>
App& App::add_event() {
    if (!world_->contains_resource<Events<T>>()) {
        world_->init_resource<Events<T>>();
        add_systems(First{}, update_events<T>);
    }
    return *this;
}

}  // namespace qx::engine
