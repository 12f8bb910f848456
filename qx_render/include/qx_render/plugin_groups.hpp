#pragma once
// The framework's plugin groups.
//
// DefaultPlugins, in order (17 members, by role): PanicHandlerPlugin, LogPlugin, TaskPoolPlugin,
// FrameCountPlugin, TimePlugin, TransformPlugin, DiagnosticsPlugin, InputPlugin, WindowPlugin,
// AccessibilityPlugin, TerminalCtrlCHandlerPlugin, AssetPlugin, WindowShellPlugin, RenderPlugin,
// ImagePlugin, PipelinedRenderingPlugin, IgnoreAmbiguitiesPlugin. Edit the set before adding it:
//   app.add_plugins(DefaultPlugins{}.build()
//                       .set(TaskPoolPlugin{options})
//                       .disable<PanicHandlerPlugin>()
//                       .add_after<TimePlugin>(MyPlugin{}));
//
// ShellPlugins: the window shell's plugins alone, InputPlugin, WindowPlugin, WindowShellPlugin,
// RenderPlugin, in that order (the render plugin finds the event-loop proxy already there).
//   app.add_plugins(ShellPlugins{}.build().set(WindowPlugin(Window{.title = "Viewer"})));

#include "qx_engine/plugin.hpp"

namespace qx::render {

struct DefaultPlugins {
    [[nodiscard]] engine::PluginGroupBuilder build() const;
};

struct ShellPlugins {
    [[nodiscard]] engine::PluginGroupBuilder build() const;
};

}  // namespace qx::render
