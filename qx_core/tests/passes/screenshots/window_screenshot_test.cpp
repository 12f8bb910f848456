// A screenshot of the window's view, one tile of the window's size, against what the X screen
// shows of that window before and after it (the window's next frames are unchanged).

#include "app/build_app.hpp"
#include "gpu_assets/render_plugins.hpp"
#include "input/main_camera.hpp"
#include "passes/screenshot/screenshot.hpp"
#include "qx_engine/assets.hpp"
#include "qx_engine/core_plugins.hpp"
#include "qx_render/plugin_groups.hpp"
#include "render_support.hpp"
#include "screenshot_app.hpp"
#include "shell_support.hpp"

namespace qx::core::passes {
namespace {

using namespace engine::testing;

// Opens a real window with one coloured rectangle, takes a screenshot of its camera and compares
// that image with pixels read from the X screen. The test body builds the app and a script of
// steps, which run_script works through in the Update schedule while app.run() blocks. The steps
// share the received images and the two screen readings with the test body by reference, so those
// locals have to outlive the run. The comparisons happen only after the app has closed.
constexpr std::uint32_t WIDTH = 256, HEIGHT = 160;

// One rectangle of page content whose edges run through pixel centres.
void page_content(engine::World& w) {
    using gpu_assets::ColorVertex;
    // The rectangle is 131 by 71 units and centred on (5, -5), so a mirrored or flipped image
    // would not match the screen.
    const float x0 = -60.5F, y0 = -40.5F, x1 = 70.5F, y1 = 30.5F;
    const std::uint32_t color = testing::rgba(230, 120, 40);
    const std::vector<ColorVertex> vertices{{x0, y0, gpu_assets::pack_blend_mode_z(1), color},
                                            {x1, y0, gpu_assets::pack_blend_mode_z(1), color},
                                            {x1, y1, gpu_assets::pack_blend_mode_z(1), color},
                                            {x0, y1, gpu_assets::pack_blend_mode_z(1), color}};
    const std::vector<std::uint32_t> indices{0, 1, 2, 0, 2, 3};
    auto mesh = w.resource_mut<engine::Assets<gpu_assets::VitrelMesh<ColorVertex>>>().add(
        {utils::SharedArray<ColorVertex>::copy_of(vertices), utils::SharedArray<std::uint32_t>::copy_of(indices)});
    auto material = w.resource_mut<engine::Assets<gpu_assets::VitrelVertexColorMaterial>>().add({});
    w.resource_mut<gpu_assets::OpaqueRends<gpu_assets::Opaque>>() = {
        {{engine::UntypedHandle(mesh), engine::UntypedHandle(material), 0, 1}}, {{0, 6}}};
}

// Returns the largest difference of a single channel over all pixels. A size mismatch returns 256,
// one more than two bytes can differ by, so it fails whatever tolerance the caller uses.
int largest_difference(const std::vector<std::array<int, 3>>& screen, const ScreenshotImage& image) {
    if (screen.size() != std::size_t{image.width} * image.height) return 256;
    int largest = 0;
    for (std::size_t i = 0; i < screen.size(); ++i) {
        for (int k = 0; k < 3; ++k) largest = std::max(largest, std::abs(screen[i][k] - int(image.bytes.data()[i * 3 + k])));
    }
    return largest;
}

TEST(WindowScreenshot, EqualsTheXScreenFrameAndLeavesTheNextFramesAlone) {
    auto received = std::make_shared<testing::Received>();
    std::vector<std::array<int, 3>> before, after;
    // Each call makes a step with its own counter. It returns false count times and true on the
    // next call, so frames(5) finishes on its sixth call.
    const auto frames = [](int count) {
        return [count, n = 0](engine::World&) mutable { return ++n > count; };
    };
    // Asks for the geometry at each reading, so the position the window manager really gave the
    // window is used and not the requested one.
    const auto window_region = [](engine::World& w) {
        const auto g = x_geometry(x_window_id(w));
        return screen_region(g.x, g.y, g.width, g.height);
    };
    Script script;
    script.then("frames rendered while hidden", frames(5))
        .then("shown",
              [](engine::World& w) {
                  w.get<shell::Window>(primary_window(w))->visible = true;
                  return x_geometry(x_window_id(w)).viewable;
              })
        .then("frames presented", frames(8))
        .then("screen read, screenshot requested",
              [&](engine::World& w) {
                  // The screen is read before the request is made, so this reading cannot contain
                  // any effect of the capture.
                  before = window_region(w);
                  // Makes one request for each matching camera. The test spawns a single camera,
                  // and the next step waits for a count of exactly 1.
                  for (auto [camera] : engine::Query<engine::Entity, engine::With<ui::VitrelCameraEffects>>(w)) {
                      request_screenshot(w, camera, testing::screenshot_request(WIDTH, HEIGHT, received));
                  }
                  return true;
              })
        .then("image handed back", [&](engine::World&) { return received->count() == 1; })
        .then("frames presented after", frames(5))
        .then("screen read again",
              [&](engine::World& w) {
                  after = window_region(w);
                  return true;
              })
        .then("closed by the window manager",
              [](engine::World& w) {
                  run_command("wmctrl -i -c " + x_window_id(w));
                  return true;
              })
        .then("closing", [](engine::World&) { return false; });

    shell::Window window;
    window.resolution = {WIDTH, HEIGHT, 1.0F};
    window.position = shell::WindowPosition{120, 140};
    window.visible = false;
    const ValidationMessages validation;
    engine::App app;
    app.add_plugins(engine::TaskPoolPlugin{});
    app.add_plugins(engine::AssetPlugin{});
    app.add_plugins(render::ShellPlugins{}.build().set(shell::WindowPlugin(window)).set(validated_render_plugin(validation)));
    app.add_plugins(gpu_assets::VitrelRenderPlugin{});
    app::add_opaque_page_plugins(app);
    app.insert_main_thread_resource(std::move(script));
    app.add_systems(engine::Update{}, run_script);
    auto b = input::camera_bundle({});
    app.world().spawn(std::move(b.camera), std::move(b.graph), b.projection, b.transform, b.msaa, b.effects);
    page_content(app.world());
    EXPECT_EQ(app.run().code, 0);
    validation.check();
    // Index 8 is the last step, "closing", which never returns true. Reaching it shows that every
    // earlier step finished and that the app did not exit early.
    ASSERT_EQ(app.world().resource<Script>().at, 8u);

    const auto image = received->wait_for(1);
    ASSERT_EQ(image.width, WIDTH);
    ASSERT_EQ(image.height, HEIGHT);
    EXPECT_LE(largest_difference(before, image), 1);
    EXPECT_LE(largest_difference(after, image), 1);
    // The content is on screen: both the page colour and the background appear.
    const auto at = [&](std::uint32_t x, std::uint32_t y) { return image.bytes.data()[(y * WIDTH + x) * 3]; };
    // The lambda reads only the red byte: 230 is the red of the page colour. Without these two
    // checks, a blank screen and an equally blank image would pass.
    EXPECT_EQ(at(WIDTH / 2, HEIGHT / 2), 230);
    EXPECT_EQ(at(2, 2), 25);
}

}  // namespace
}  // namespace qx::core::passes
