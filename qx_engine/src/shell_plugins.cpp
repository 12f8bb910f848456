/*
 * Assembles the shell's default-constructed plugins into one ordered group, which the caller can
 * still adjust before adding it.
 */
#include "shell_plugins.hpp"

#include "input/input_plugin.hpp"
#include "render/render_plugin.hpp"
#include "window/window_plugin.hpp"

namespace qx::engine {

PluginGroupBuilder ShellPlugins::build() const {
    PluginGroupBuilder group("ShellPlugins");
    group.add(InputPlugin{}).add(WindowPlugin{}).add(WindowShellPlugin{}).add(RenderPlugin{});
    return group;
}

}  // namespace qx::engine
