#pragma once
// The window shell's plugins as one group: InputPlugin, WindowPlugin, WindowShellPlugin,
// RenderPlugin, in that order (the render plugin finds the event-loop proxy already there).
//
//   app.add_plugins(DefaultPlugins{}.build());
//   app.add_plugins(ShellPlugins{}.build().set(WindowPlugin(Window{.title = "Viewer"})));

#include "plugin.hpp"

namespace qx::engine {

struct ShellPlugins {
    [[nodiscard]] PluginGroupBuilder build() const;
};

}  // namespace qx::engine
