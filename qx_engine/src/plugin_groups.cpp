/*
 * Spells out the members of the two ready-made plugin groups. Each build call returns a fresh
 * builder with its plugins added in the order written here, which a caller can still edit.
 */
#include "plugin_groups.hpp"

#include "core_plugins.hpp"
#include "assets.hpp"
#include "time.hpp"

#include "input/input_plugin.hpp"
#include "render/render_plugin.hpp"
#include "window/window_plugin.hpp"

namespace qx::engine {

PluginGroupBuilder DefaultPlugins::build() const {
    PluginGroupBuilder group("DefaultPlugins");
    group.add(PanicHandlerPlugin{})
        .add(LogPlugin{})
        .add(TaskPoolPlugin{})
        .add(FrameCountPlugin{})
        .add(TimePlugin{})
        .add(TransformPlugin{})
        .add(DiagnosticsPlugin{})
        .add(InputPlugin{})
        .add(WindowPlugin{})
        .add(AccessibilityPlugin{})
        .add(TerminalCtrlCHandlerPlugin{})
        .add(AssetPlugin{})
        .add(WindowShellPlugin{})
        .add(RenderPlugin{})
        .add(ImagePlugin{})
        .add(PipelinedRenderingPlugin{})
        .add(IgnoreAmbiguitiesPlugin{});
    return group;
}

// A subset of DefaultPlugins with input, windows and rendering, in the same relative order;
// logging, time, tasks and assets are among what it leaves out.
PluginGroupBuilder ShellPlugins::build() const {
    PluginGroupBuilder group("ShellPlugins");
    group.add(InputPlugin{}).add(WindowPlugin{}).add(WindowShellPlugin{}).add(RenderPlugin{});
    return group;
}

}  // namespace qx::engine
