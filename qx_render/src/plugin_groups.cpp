/*
 * Assembles two plugin groups: a full application set, and a short one with just input, windows
 * and rendering. In both, RenderPlugin is added after the window plugins.
 */
#include "qx_render/plugin_groups.hpp"

#include "qx_engine/assets.hpp"
#include "qx_engine/core_plugins.hpp"
#include "qx_engine/time.hpp"
#include "qx_render/render_plugin.hpp"
#include "qx_shell/input/input_plugin.hpp"
#include "qx_shell/window/window_plugin.hpp"

namespace qx::render {

engine::PluginGroupBuilder DefaultPlugins::build() const {
    engine::PluginGroupBuilder group("DefaultPlugins");
    group.add(engine::PanicHandlerPlugin{})
        .add(engine::LogPlugin{})
        .add(engine::TaskPoolPlugin{})
        .add(engine::FrameCountPlugin{})
        .add(engine::TimePlugin{})
        .add(engine::TransformPlugin{})
        .add(engine::DiagnosticsPlugin{})
        .add(shell::InputPlugin{})
        .add(shell::WindowPlugin{})
        .add(engine::AccessibilityPlugin{})
        .add(engine::TerminalCtrlCHandlerPlugin{})
        .add(engine::AssetPlugin{})
        .add(shell::WindowShellPlugin{})
        .add(RenderPlugin{})
        .add(engine::ImagePlugin{})
        .add(engine::PipelinedRenderingPlugin{})
        .add(engine::IgnoreAmbiguitiesPlugin{});
    return group;
}

engine::PluginGroupBuilder ShellPlugins::build() const {
    engine::PluginGroupBuilder group("ShellPlugins");
    // No task pool plugin is added here. RenderPlugin copes with an absent compute pool by giving
    // each pipeline compilation a thread of its own, so this group does not depend on one.
    group.add(shell::InputPlugin{}).add(shell::WindowPlugin{}).add(shell::WindowShellPlugin{}).add(RenderPlugin{});
    return group;
}

}  // namespace qx::render
