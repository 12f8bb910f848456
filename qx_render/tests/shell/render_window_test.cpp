// A window view: the render sub-world clears the window through its swapchain, and the X screen
// shows the colour.

#include "qx_render/plugin_groups.hpp"
#include "qx_render/render_app.hpp"
#include "qx_render/render_plugin.hpp"
#include "qx_render/window_surfaces.hpp"
#include "render_support.hpp"
#include "shell_support.hpp"

namespace qx::engine::testing {
namespace {

// Drives a real X window through scripted steps, one system in Update polling the current step.
// Each step returns true once its condition holds, so a slow window manager costs extra frames,
// not a failure.
TEST(RenderWindow, TestViewNodeClearsTheWindowOnScreen) {
    // Declared outside the script because a step writes it by reference and the last expectation
    // prints it after the app has stopped.
    std::array<int, 3> seen{};
    Script script;
    script
        .then("frames rendered while hidden", [](World& w) {
            // The counter goes up on every poll, so the sixth poll is the first that can pass, and
            // the window must still be unviewable then.
            static int frames = 0;
            return ++frames > 5 && !x_geometry(x_window_id(w)).viewable;
        })
        .then("shown", [](World& w) {
            w.get<shell::Window>(primary_window(w))->visible = true;
            return x_geometry(x_window_id(w)).viewable;
        })
        .then("frames presented", [](World&) {
            static int frames = 0;
            return ++frames > 5;
        })
        .then("colour on screen", [&seen](World& w) {
            const auto g = x_geometry(x_window_id(w));
            // Samples the window's centre, in screen coordinates: a window at 200, 200 sized 256 x
            // 160 is read at 328, 280.
            seen = screen_pixel(g.x + g.width / 2, g.y + g.height / 2);
            return std::abs(seen[0] - 255) <= 2 && std::abs(seen[1] - 128) <= 2 && seen[2] <= 2;
        })
        .then("closed by the window manager", [](World& w) {
            run_command("wmctrl -i -c " + x_window_id(w));  // the surface goes before the window
            return true;
        })
        .then("closing", [](World&) { return false; });
    shell::Window window;
    window.resolution = {256, 160, 1.0f};
    window.position = shell::WindowPosition{200, 200};
    window.visible = false;  // created hidden, as the program's window is
    const ValidationMessages validation;
    App app;
    app.add_plugins(render::ShellPlugins{}.build().set(shell::WindowPlugin(window)).set(validated_render_plugin(validation)));
    app.insert_main_thread_resource(std::move(script));
    app.add_systems(Update{}, run_script);
    render::render_app(app).with_world([](World& w) {
        w.resource_mut<render::RenderGraph>().add_sub_graph(render::render_label<ClearGraph>(), clear_graph());
    });
    render::Camera camera;
    camera.clear_color = {render::ClearColorConfig::Kind::Custom, {1.0, 128.0 / 255.0, 0.0, 1.0}};
    app.world().spawn(camera, render::CameraRenderGraph{render::render_label<ClearGraph>()}, render::Msaa{4});
    EXPECT_EQ(app.run().code, 0);
    validation.check();
    // Index 5 is the "closing" step, reached only after the five steps before it have passed.
    EXPECT_EQ(app.world().resource<Script>().at, 5u) << "last pixel read: " << seen[0] << " " << seen[1] << " " << seen[2];
}

}  // namespace
}  // namespace qx::engine::testing
