/*
 * Ties window entities to the app's schedules, from creation to closing and exit. A close request
 * marks its window in one frame and despawns it in the next; window_upkeep, in Last, then hides
 * the native window and sends WindowClosed. The exit check runs after WindowSystems in the same
 * Last and sends AppExit once no window it watches is left.
 */
#include "qx_shell/window/window_plugin.hpp"

#include "qx_engine/app.hpp"
#include "qx_engine/main_schedule.hpp"
#include "qx_engine/query.hpp"
#include "qx_shell/window/event_loop.hpp"
#include "qx_shell/window/sdl_event_listeners.hpp"
#include "qx_shell/window/sdl_windows.hpp"

#include <SDL2/SDL.h>

#include <algorithm>

namespace qx::shell {
namespace {

// Compares the entity lists before and after creation, so WindowCreated goes out just for the new
// windows. Without that event registered, the windows are still created.
void create_native_windows(engine::World& world) {
    std::vector<engine::Entity> created;
    auto& windows = world.resource_mut<SdlWindows>();
    const auto before = windows.entities();
    windows.create_windows(world);
    if (auto* events = world.get_resource_mut<engine::Events<WindowCreated>>()) {
        for (engine::Entity e : windows.entities()) {
            if (std::find(before.begin(), before.end(), e) == before.end()) events->send({e});
        }
    }
}

// Last: new windows get their native window, changed records reach SDL, gone entities close.
void window_upkeep(engine::World& world) {
    // Creation stores each record as applied, so apply_changes right after it has nothing to send
    // for a new window.
    create_native_windows(world);
    auto& windows = world.resource_mut<SdlWindows>();
    windows.apply_changes(world);
    for (engine::Entity gone : windows.collect_removed(world)) world.resource_mut<engine::Events<WindowClosed>>().send({gone});
}

// Looks at Window records, not native windows. A program that never had a matching window also
// meets the condition the first time this runs.
template <ExitCondition C>
void exit_when_closed(engine::World& world) {
    bool any = false;
    if constexpr (C == ExitCondition::OnAllClosed) {
        // The comma expression only silences the unused binding; one match is enough.
        for (auto [window] : engine::Query<const Window&>(world)) any = (void(window), true);
    } else {
        for (auto [window] : engine::Query<const Window&, engine::With<PrimaryWindow>>(world)) any = (void(window), true);
    }
    if (!any) world.resource_mut<engine::Events<engine::AppExit>>().send(engine::AppExit::success());
}

}  // namespace

void close_when_requested(engine::Commands commands, engine::EventReader<WindowCloseRequested> requests,
                          engine::Query<engine::Entity, engine::With<ClosingWindow>> closing) {
    // Windows marked in the previous frame go now; this frame's requests get the marker.
    for (auto [entity] : closing) commands.despawn(entity);
    for (const WindowCloseRequested& request : requests.read()) commands.insert(request.window, ClosingWindow{});
}

void WindowPlugin::build(engine::App& app) {
    app.add_event<WindowCreated>()
        .add_event<WindowCloseRequested>()
        .add_event<WindowClosed>()
        .add_event<WindowResized>()
        .add_event<RequestRedraw>();
    if (primary_window) app.world().spawn(*primary_window, PrimaryWindow{});
    // The member hides the function of the same name inside build, hence the shell:: prefix.
    if (close_when_requested) app.add_systems(engine::Update{}, shell::close_when_requested);
    switch (exit_condition) {
        case ExitCondition::OnAllClosed:
            // The order within Last lets WindowClosed go out before AppExit.
            app.add_systems(engine::Last{}, engine::system(exit_when_closed<ExitCondition::OnAllClosed>).after_set<WindowSystems>());
            break;
        case ExitCondition::OnPrimaryClosed:
            app.add_systems(engine::Last{}, engine::system(exit_when_closed<ExitCondition::OnPrimaryClosed>).after_set<WindowSystems>());
            break;
        case ExitCondition::DontExit: break;
    }
}

void WindowShellPlugin::build(engine::App& app) {
    engine::World& world = app.world();
    // The SdlWindows constructor starts SDL's video subsystem, so this comes before sync_monitors,
    // which asks SDL for the displays.
    world.insert_main_thread_resource(SdlWindows{});
    world.init_main_thread_resource<SdlEventListeners>();
    auto channel = std::make_shared<EventLoopProxy::Channel>();
    channel->event_type = SDL_RegisterEvents(1);
    QX_ASSERT(channel->event_type != static_cast<std::uint32_t>(-1), "no SDL user event type left");
    channel->open = true;
    app.insert_resource(EventLoopProxy(channel))
        .init_resource<WindowUpdateSettings>()
        .add_event<WindowCreated>()
        .add_event<WindowClosed>()
        .add_event<WindowCloseRequested>()
        .add_event<WindowResized>()
        .add_event<RequestRedraw>();
    sync_monitors(world);
    // The native windows exist before Startup runs, so start-up systems can place them.
    app.add_systems(engine::PreStartup{}, create_native_windows);
    app.add_systems(engine::Last{}, engine::system(window_upkeep).in_set<WindowSystems>());
    app.set_runner(run_event_loop);
}

}  // namespace qx::shell
