/*
 * Assembles the whole application in a fixed order: command line, panic handler and log, settings,
 * shared resources, the framework's default plugins, the GUI, the page rendering and finally the
 * program's own plugin. Values flow downwards through build_app: the settings choose the GPU
 * back-ends and the processor count sizes the task pools before the default plugins are added. The
 * page plugins are split into an opaque and a transparent group, which add_render_plugins joins
 * with the GUI.
 */
#include "app/build_app.hpp"

#include "app/app_version.hpp"
#include "app/cli_args.hpp"
#include "app/gpu_backends.hpp"
#include "app/task_pool_budget.hpp"
#include "app/vitrel_app_plugin.hpp"
#include "gpu_assets/render_plugins.hpp"
#include "log/vitrel_log_plugin.hpp"
#include "passes/pipelines_ahead.hpp"
#include "passes/render_node.hpp"
#include "qx_engine/core_plugins.hpp"
#include "qx_gui/gui_plugin.hpp"
#include "qx_gui/gui_render_graph.hpp"
#include "qx_render/plugin_groups.hpp"
#include "qx_render/render_plugin.hpp"
#include "qx_res/plugin/set_window_icon_plugin.hpp"
#include "qx_shell/window/event_loop.hpp"
#include "qx_shell/window/window_plugin.hpp"
#include "settings/settings_file.hpp"
#include "ui/gui_config.hpp"

#include <chrono>
#include <thread>

namespace qx::core::app {
// A pipeline plugin pairs one vertex format with one material, and both halves are registered here
// before it. ImageVertex serves two pipelines, the image and the MSDF one, so its mesh plugin is
// added once.
void add_opaque_page_plugins(engine::App& app) {
    using namespace gpu_assets;
    app.add_plugins(VitrelMeshPlugin<ColorVertex>{})
        .add_plugins(VitrelMeshPlugin<ImageVertex>{})
        .add_plugins(VitrelMeshPlugin<HighlightVertex>{})
        .add_plugins(VitrelMaterialPlugin<VitrelVertexColorMaterial>{})
        .add_plugins(VitrelMaterialPlugin<VitrelImageMaterial>{})
        .add_plugins(VitrelMaterialPlugin<VitrelMsdfMaterial>{})
        .add_plugins(VitrelMaterialPlugin<VitrelHighlightMaterial>{})
        .add_plugins(VitrelOpaquePipelinePlugin<ColorVertex, VitrelVertexColorMaterial>{})
        .add_plugins(VitrelOpaquePipelinePlugin<ImageVertex, VitrelImageMaterial>{})
        .add_plugins(VitrelOpaquePipelinePlugin<ImageVertex, VitrelMsdfMaterial>{})
        .add_plugins(VitrelOpaquePipelinePlugin<HighlightVertex, VitrelHighlightMaterial>{});
}

// Adds no mesh plugins of its own: ColorVertex and ImageVertex come from add_opaque_page_plugins,
// so that call has to come first.
void add_transparent_page_plugins(engine::App& app) {
    using namespace gpu_assets;
    app.add_plugins(VitrelTransparencyPlugin{})
        .add_plugins(VitrelMaterialPlugin<VitrelBlendVertexColorMaterial>{})
        .add_plugins(VitrelMaterialPlugin<VitrelBlendImageMaterial>{})
        .add_plugins(VitrelMaterialPlugin<VitrelBlendMsdfMaterial>{})
        .add_plugins(VitrelTransparentPipelinePlugin<ColorVertex, VitrelBlendVertexColorMaterial>{})
        .add_plugins(VitrelTransparentPipelinePlugin<ImageVertex, VitrelBlendImageMaterial>{})
        .add_plugins(VitrelTransparentPipelinePlugin<ImageVertex, VitrelBlendMsdfMaterial>{});
}

namespace {

// Both modes reactive without a time-out, woken by window events and wake-ups only; the window
// plugin rewrites them every frame from the first frame on.
shell::WindowUpdateSettings initial_update_settings() {
    const auto mode = shell::UpdateMode::reactive_low_power(std::chrono::milliseconds::max());
    return {mode, mode};
}

}  // namespace

void add_render_plugins(engine::App& app) {
    app.add_plugins(gpu_assets::VitrelRenderPlugin{});
    add_opaque_page_plugins(app);
    add_transparent_page_plugins(app);
    // Hooks the GUI into the sub-graph that draws the pages, naming both the graph and its page
    // node by label.
    gui::add_gui_to_render_sub_graph(app, render::render_label<passes::VitrelRenderGraph>(),
                                     render::render_label<passes::VitrelRenderNode>());
}

engine::App build_app(std::span<const char* const> argv) {
    CliArgs args = parse_cli_args(argv);
    // This return must stay ahead of the log plugin and load_settings, or asking for the version
    // would touch files.
    if (args.version) {
        print_version_line();
        return engine::App::empty();
    }

    engine::App app;
    // Added ahead of the default set so that loading the settings already runs with a panic
    // handler and a log. The set's own copies are disabled below for this reason.
    app.add_plugins(engine::PanicHandlerPlugin{});
    app.add_plugins(log::VitrelLogPlugin{});  // the log file exists from here on

    settings::LoadedSettings loaded = settings::load_settings();  // normalised
    // Read before the settings are moved into the app two statements later; afterwards the source
    // object may no longer hold its values.
    const app::GpuSettings gpu = gpu_settings_for(loaded.settings.graphics_backend);
    app.insert_resource(std::move(args))
        .insert_resource(std::move(loaded.settings))
        .insert_resource(std::move(loaded.status))
        .insert_resource(initial_update_settings());

    // The standard library returns 0 when the count is unknown; task_pool_budget then falls back
    // to its lower bounds, 4 threads in total.
    const auto processors = std::thread::hardware_concurrency();
    // RenderPluginWrapper takes the render plugin's place in the order and adds a configured
    // render::RenderPlugin itself, so the stock one must be off. The window plugin is off because
    // AppWindowPlugin adds one with the program's own window.
    app.add_plugins(render::DefaultPlugins{}
                        .build()
                        .set(engine::TaskPoolPlugin(task_pool_budget(processors), processors))
                        .disable<render::RenderPlugin>()
                        .add_after<render::RenderPlugin>(app::RenderPluginWrapper(gpu))
                        .disable<shell::WindowPlugin>()
                        .disable<engine::PanicHandlerPlugin>()
                        .disable<engine::LogPlugin>());

    gui::GuiPlugin gui;  // one GUI pass per frame, ended after the UI schedule
    gui.finish_in = engine::label_of<app::HandleActions>();
    gui.fonts = ui::font_definitions();
    gui.default_family = ui::PROPORTIONAL_FAMILY;
    gui.default_points = ui::BODY_TEXT.points;
    app.add_plugins(std::move(gui));
    app.add_plugins(res::plugin::SetWindowIconPlugin(res::plugin::WINDOW_ICON_ID));
    add_render_plugins(app);
    // Follows add_render_plugins, which registers the page pipelines.
    passes::compile_pipelines_ahead(app);
    // Comes last, so the resources, the GUI and the render plugins are already in the app when it
    // is added.
    app.add_plugins(app::VitrelAppPlugin{});
    return app;
}

}  // namespace qx::core::app
