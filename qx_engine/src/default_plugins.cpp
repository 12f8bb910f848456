/*
 * Defines the basic service plugins and the group that lists them with the input, window and
 * render plugins. The service plugins act in build(): two change process-wide state, the panic
 * hook and spdlog's default logger, while the others work on the App they are given.
 */
#include "default_plugins.hpp"

#include "input/input_plugin.hpp"
#include "render/render_plugin.hpp"
#include "window/window_plugin.hpp"

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <thread>

namespace qx::engine {

void log_panic(const PanicInfo& info) {
    spdlog::error("[panic] {}: {}", format_location(info.location), info.message);
}

void PanicHandlerPlugin::build(App&) { set_panic_hook(hook ? hook : PanicHook(log_panic)); }

void LogPlugin::build(App&) {
    auto logger = std::make_shared<spdlog::logger>(
        "nimbrel", std::make_shared<spdlog::sinks::stderr_sink_mt>());
    logger->set_level(level);
    spdlog::set_default_logger(std::move(logger));
}

void TaskPoolPlugin::build(App& app) {
    // An explicit processor count takes precedence; otherwise the hardware thread count is used,
    // which the standard allows to be 0 when unknown.
    app.insert_resource(TaskPools(options, processors.value_or(std::thread::hardware_concurrency())));
}

void AssetPlugin::build(App& app) {
    app.configure_sets(PostUpdate{}, set<AssetEvents>());
}

PluginGroupBuilder DefaultPlugins::build() const {
    // The panic handler and logger head the list, ahead of the plugins for tasks, windows and
    // rendering.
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

}  // namespace qx::engine
