#pragma once
// The window plugin: the primary window's record, the window events, closing and the exit
// condition. The window shell's plugin (WindowShellPlugin) makes the native windows and runs the
// event loop; ShellPlugins (plugin_groups.hpp) holds both with input and rendering:
//
//   app.add_plugins(ShellPlugins{}.build().set(WindowPlugin(Window{.title = "Viewer", .visible = false})));
//
// Closing: a close request (SDL_WINDOWEVENT_CLOSE) sends WindowCloseRequested; with
// close_when_requested the window gets ClosingWindow in that frame's Update and its entity is
// despawned in the next frame's Update. Windows whose entity is gone close after the render
// sub-world let go of them. With ExitCondition::OnAllClosed, AppExit::success() goes out in the
// frame in which no window is left (OnPrimaryClosed: when no primary window is left).

#include "qx_engine/plugin.hpp"
#include "qx_engine/system_param.hpp"
#include "qx_shell/window/window.hpp"

#include <optional>

namespace qx::shell {

enum class ExitCondition : std::uint8_t { OnPrimaryClosed, OnAllClosed, DontExit };

struct WindowPlugin final : engine::Plugin {
    explicit WindowPlugin(std::optional<Window> primary = Window{},
                          ExitCondition exit = ExitCondition::OnAllClosed, bool close = true)
        : primary_window(std::move(primary)), exit_condition(exit), close_when_requested(close) {}

    std::optional<Window> primary_window;
    ExitCondition exit_condition = ExitCondition::OnAllClosed;
    bool close_when_requested = true;

    void build(engine::App& app) override;
};

// The window shell: SDL's video subsystem and the native windows (made before Startup and in
// Last, set WindowSystems), monitors, WindowUpdateSettings, the EventLoopProxy resource (inserted
// when built), SdlEventListeners and the event-loop runner.
struct WindowShellPlugin final : engine::Plugin {
    void build(engine::App& app) override;
};

struct WindowSystems {};  // system set in Last: native windows created and updated

void close_when_requested(engine::Commands commands, engine::EventReader<WindowCloseRequested> requests,
                          engine::Query<engine::Entity, engine::With<ClosingWindow>> closing);

}  // namespace qx::shell
