// A window view: the render sub-world clears the window through its swapchain, and the X screen
// shows the colour.

#include "render/render_app.hpp"
#include "render/render_plugin.hpp"
#include "render_support.hpp"
#include "shell_support.hpp"
#include "render/window_surfaces.hpp"

namespace qx::engine::testing {
namespace {

// Runs a windowed app whose camera clears to orange, and reads the result back from the X screen,
// not from a GPU texture. The script's steps wait for a viewable window, let frames pass, match
// the centre pixel, then send the exit event.
TEST(RenderWindow, TestViewNodeClearsTheWindowOnScreen) {
    std::array<int, 3> seen{};
    Script script;
    script
        .then("visible", [](World& w) { return x_geometry(x_window_id(w)).viewable; })
        .then("frames presented", [](World& w) {
            // Static, so the count survives between calls; the step can first pass on its sixth
            // call.
            static int frames = 0;
            return ++frames > 5 && w.contains_resource<RenderDevice>();
        })
        .then("colour on screen", [&seen](World& w) {
            // Geometry is read afresh on each try, so the sampled point follows the window's
            // actual place and size.
            const auto g = x_geometry(x_window_id(w));
            seen = screen_pixel(g.x + g.width / 2, g.y + g.height / 2);
            return std::abs(seen[0] - 255) <= 2 && std::abs(seen[1] - 128) <= 2 && seen[2] <= 2;
        })
        .then("done", [](World& w) {
            w.resource_mut<Events<AppExit>>().send(AppExit::success());
            return true;
        });
    Window window;
    window.resolution = {256, 160, 1.0f};
    window.position = WindowPosition{200, 200};
    App app = make_window_app(window, std::move(script));
    RenderPlugin render;
    render.synchronous_pipeline_compilation = true;
    app.add_plugins(std::move(render));
    render_app(app).with_world([](World& w) {
        // The camera below selects its graph by this same label, so the two must match.
        w.resource_mut<RenderGraph>().add_sub_graph(render_label<ClearGraph>(), clear_graph());
    });
    Camera camera;
    // Green 128/255 should read back as 128; the check accepts 126 to 130.
    camera.clear_color = {ClearColorConfig::Kind::Custom, {1.0, 128.0 / 255.0, 0.0, 1.0}};
    app.world().spawn(camera, CameraRenderGraph{render_label<ClearGraph>()}, Msaa{4});
    EXPECT_EQ(app.run().code, 0);
    EXPECT_EQ(app.world().resource<Script>().at, 4u) << "last pixel read: " << seen[0] << " " << seen[1] << " " << seen[2];
}

}  // namespace
}  // namespace qx::engine::testing
