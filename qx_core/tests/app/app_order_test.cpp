// The builder's plugins in the order they are built, and the frame's schedule order. The build
// runs in a child process: the log set-up happens once per process and the app opens a window
// and a GPU device (the test runs under Xvfb with Mesa's CPU driver).

#include "app/build_app.hpp"
#include "app/gpu_backends.hpp"
#include "app/vitrel_app_plugin.hpp"
#include "app_support.hpp"
#include "keybinding_commands.hpp"
#include "qx_engine/core_plugins.hpp"
#include "qx_engine/main_schedule.hpp"
#include "qx_render/plugin_groups.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

namespace qx::core::app {
namespace {

// Bounds far beyond what a working build takes: they only turn a hang into a failure. The
// child's comes first, so that it can still say what it was waiting for.
constexpr auto PLUGINS_READY_BOUND = std::chrono::seconds(60);
constexpr auto CHILD_BOUND = std::chrono::seconds(120);

// What the child reports: one name per line; "--" between the plugins, the frame labels and the
// start-up labels; "finished" once every plugin's finish and cleanup ran, after a "missing" line
// for each command slot of the keybinding systems, Time and RequestRedraw that no plugin created.
std::vector<std::string> child_report(const std::filesystem::path& data_home) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::setenv("XDG_DATA_HOME", data_home.c_str(), 1);
        std::vector<const char*> argv{"nimbrel"};
        engine::App app = build_app(argv);
        std::string report;
        for (const auto& name : app.plugin_names()) report += name + "\n";
        const auto& order = app.world().resource<engine::MainScheduleOrder>();
        report += "--\n";
        for (const auto& label : order.labels) report += std::string(label.name) + "\n";
        report += "--\n";
        for (const auto& label : order.startup_labels) report += std::string(label.name) + "\n";
        const auto give_up = std::chrono::steady_clock::now() + PLUGINS_READY_BOUND;
        bool in_time = true;
        while (in_time && app.plugins_state() == engine::PluginsState::Adding) {
            in_time = std::chrono::steady_clock::now() < give_up;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // ready() is polled, as App::run does
        }
        if (in_time) {
            app.finish();
            app.cleanup();
            std::apply([&](auto... named) {
                ((report += app.world().contains_resource<utils::Action<typename decltype(named)::Type>>()
                                ? std::string()
                                : "missing " + std::string(named.name) + "\n"),
                 ...);
            }, testing::KEYBINDING_COMMANDS);
            if (!app.world().contains_resource<engine::Time>()) report += "missing Time\n";
            if (!app.world().contains_resource<engine::Events<shell::RequestRedraw>>()) report += "missing RequestRedraw\n";
            report += "finished\n";
        } else {
            report += "plugins not ready after " + std::to_string(PLUGINS_READY_BOUND.count()) + " s\n";
        }
        (void)!::write(fds[1], report.data(), report.size());
        ::_exit(in_time ? 0 : 1);
    }
    ::close(fds[1]);
    std::string text;
    const auto give_up = std::chrono::steady_clock::now() + CHILD_BOUND;
    bool ended = false;
    while (!ended) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd readable{fds[0], POLLIN, 0};
        const int polled = ::poll(&readable, 1, int(left.count()));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) break;
        char buffer[4096];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0) text.append(buffer, std::size_t(n));
        ended = n == 0 || (n < 0 && errno != EINTR);  // the child closed its end (or the pipe broke)
    }
    ::close(fds[0]);
    if (!ended) ::kill(pid, SIGKILL);
    EXPECT_TRUE(ended) << "the child did not end within " << CHILD_BOUND.count() << " s";
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "child status " << status << "; its report ends with: " << (lines.empty() ? "" : lines.back());
    return lines;
}

std::string render(const std::string& name) { return "qx::core::gpu_assets::" + name; }
// The tessellator's vertex type is re-exported by the render plugins under its own name.
std::string vertex_type(const std::string& name) {
    return name == "ColorVertex" ? "qx::tess::ColorVertex" : render(name);
}
std::string vertex_material(const char* plugin, const char* vertex, const char* material) {
    return render(std::string(plugin) + "<" + vertex_type(vertex) + ", " + render(material) + ">");
}
std::string generic(const char* plugin, const char* argument) {
    return render(std::string(plugin) + "<" + vertex_type(argument) + ">");
}

TEST(AppOrder, FrameworkDefaultSetHasItsMembersInRoleOrder) {
    const std::vector<std::string> roles{
        "qx::engine::PanicHandlerPlugin", "qx::engine::LogPlugin", "qx::engine::TaskPoolPlugin",
        "qx::engine::FrameCountPlugin", "qx::engine::TimePlugin", "qx::engine::TransformPlugin",
        "qx::engine::DiagnosticsPlugin", "qx::shell::InputPlugin", "qx::shell::WindowPlugin",
        "qx::engine::AccessibilityPlugin", "qx::engine::TerminalCtrlCHandlerPlugin", "qx::engine::AssetPlugin",
        "qx::shell::WindowShellPlugin", "qx::render::RenderPlugin", "qx::engine::ImagePlugin",
        "qx::engine::PipelinedRenderingPlugin", "qx::engine::IgnoreAmbiguitiesPlugin"};
    // 17 framework members; the program's render wrapper, inserted after RenderPlugin, is the 18th.
    EXPECT_EQ(render::DefaultPlugins{}.build().member_names(), roles);
}

TEST(AppOrder, PluginsAreBuiltAndFinishedInTheBuildersOrderAndTheFrameScheduleIsFixed) {
    testing::TempDir data;
    const std::vector<std::string> plugins{
        // the panic handler on its own, then the log (before the settings are read)
        "qx::engine::PanicHandlerPlugin", "qx::core::log::VitrelLogPlugin",
        // the default set: panic handler and log off, task pools with the budget, window off,
        // rendering off with the wrapper (which adds the render plugin) in its place
        "qx::engine::TaskPoolPlugin", "qx::engine::FrameCountPlugin", "qx::engine::TimePlugin",
        "qx::engine::TransformPlugin", "qx::engine::DiagnosticsPlugin", "qx::shell::InputPlugin",
        "qx::engine::AccessibilityPlugin", "qx::engine::TerminalCtrlCHandlerPlugin", "qx::engine::AssetPlugin",
        "qx::shell::WindowShellPlugin", "qx::core::app::RenderPluginWrapper",
        "qx::render::RenderPlugin", "qx::engine::ImagePlugin", "qx::engine::PipelinedRenderingPlugin",
        "qx::engine::IgnoreAmbiguitiesPlugin",
        // the program's plugins
        "qx::gui::GuiPlugin", "qx::res::plugin::SetWindowIconPlugin", render("VitrelRenderPlugin"),
        // its sub-plugins, added by its build
        render("VitrelViewPlugin"), render("VitrelRenderGraphPlugin"), render("VitrelOutputTexturePlugin"),
        render("VitrelDarkModePlugin"), render("VitrelDezariPlugin"), render("VitrelCameraEffectsPlugin"),
        render("VitrelScreenshotPlugin"), render("VitrelRateLimitPlugin"), render("VitrelSamplersCachePlugin"),
        render("VitrelImagePlugin"), render("VitrelStorageBufferPlugin"), render("VitrelOpaqueRendPlugin"),
        generic("VitrelMeshPlugin", "ColorVertex"), generic("VitrelMeshPlugin", "ImageVertex"),
        generic("VitrelMeshPlugin", "HighlightVertex"), generic("VitrelMaterialPlugin", "VitrelVertexColorMaterial"),
        generic("VitrelMaterialPlugin", "VitrelImageMaterial"), generic("VitrelMaterialPlugin", "VitrelMsdfMaterial"),
        generic("VitrelMaterialPlugin", "VitrelHighlightMaterial"),
        vertex_material("VitrelOpaquePipelinePlugin", "ColorVertex", "VitrelVertexColorMaterial"),
        vertex_material("VitrelOpaquePipelinePlugin", "ImageVertex", "VitrelImageMaterial"),
        vertex_material("VitrelOpaquePipelinePlugin", "ImageVertex", "VitrelMsdfMaterial"),
        vertex_material("VitrelOpaquePipelinePlugin", "HighlightVertex", "VitrelHighlightMaterial"),
        render("VitrelTransparencyPlugin"), generic("VitrelMaterialPlugin", "VitrelBlendVertexColorMaterial"),
        generic("VitrelMaterialPlugin", "VitrelBlendImageMaterial"),
        generic("VitrelMaterialPlugin", "VitrelBlendMsdfMaterial"),
        vertex_material("VitrelTransparentPipelinePlugin", "ColorVertex", "VitrelBlendVertexColorMaterial"),
        vertex_material("VitrelTransparentPipelinePlugin", "ImageVertex", "VitrelBlendImageMaterial"),
        vertex_material("VitrelTransparentPipelinePlugin", "ImageVertex", "VitrelBlendMsdfMaterial"),
        // the app plugin and its sub-plugins; the window plugin comes with the primary window
        "qx::core::app::VitrelAppPlugin", "qx::core::settings::AppSettingsPlugin",
        "qx::core::settings::RecentFilesPlugin",
        "qx::core::input::KeybindingPlugin",
        "qx::core::loading::FileDragAndDropPlugin",
        "qx::core::loading::PickDocumentPlugin",
        "qx::core::loading::LoaderPlugin",
        "qx::core::document::DocumentPlugin",
        "qx::core::document::LocationHistoryPlugin",
        "qx::core::input::MousePlugin",
        "qx::core::document::DocumentActionsPlugin",
        "qx::core::ui::UiPlugin", "qx::core::input::CameraPlugin",
        "qx::core::app::AppWindowPlugin", "qx::shell::WindowPlugin"};
    auto expected = plugins;
    expected.push_back("--");
    for (const auto& label : app::vitrel_schedule_order().labels) expected.emplace_back(label.name);
    expected.push_back("--");
    for (const auto& label :
         engine::schedule_labels<engine::PreStartup, engine::Startup, engine::PostStartup>()) {
        expected.emplace_back(label.name);
    }
    expected.push_back("finished");
    EXPECT_EQ(child_report(data.path()), expected);

    const auto frame = app::vitrel_schedule_order().labels;
    EXPECT_EQ(frame, (engine::schedule_labels<engine::First, engine::PreUpdate, engine::Update, app::UiSchedule,
                                              app::HandleActions, engine::PostUpdate, engine::Last>()));
}

TEST(GpuBackends, ChosenBackEndFirstThenTheOtherHighPerformance) {
    using settings::GraphicsBackend;
    const std::vector<gpu::Backend> vulkan_first{gpu::Backend::Vulkan, gpu::Backend::Dx12};
    const std::vector<gpu::Backend> dx12_first{gpu::Backend::Dx12, gpu::Backend::Vulkan};
    EXPECT_EQ(gpu_settings_for(GraphicsBackend::Vulkan).backends, vulkan_first);
    EXPECT_EQ(gpu_settings_for(GraphicsBackend::Metal).backends, vulkan_first);
    EXPECT_EQ(gpu_settings_for(GraphicsBackend::Dx12).backends, dx12_first);
    EXPECT_EQ(gpu_settings_for(GraphicsBackend::Dx12).power_preference, gpu::PowerPreference::HighPerformance);
}

TEST(AppOrder, StartupRunsBeforeTheFirstFramesSchedulesAndUnlistedSchedulesNeverRun) {
    struct FixedMain {};  // a schedule outside the frame list, like a fixed-timestep loop
    engine::App app;
    app.insert_resource(app::vitrel_schedule_order()).insert_resource(std::vector<std::string>{});
    auto note = [](const char* what) {
        return [what](engine::ResMut<std::vector<std::string>> log) { log->push_back(what); };
    };
    app.add_systems(engine::Last{}, note("Last"))
        .add_systems(app::HandleActions{}, note("HandleActions"))
        .add_systems(FixedMain{}, note("FixedMain"))
        .add_systems(engine::First{}, note("First"))
        .add_systems(app::UiSchedule{}, note("UiSchedule"))
        .add_systems(engine::Startup{}, note("Startup"));
    app.update();
    app.update();
    EXPECT_EQ(app.world().resource<std::vector<std::string>>(),
              (std::vector<std::string>{"Startup", "First", "UiSchedule", "HandleActions", "Last", "First",
                                        "UiSchedule", "HandleActions", "Last"}));
}

}  // namespace
}  // namespace qx::core::app
