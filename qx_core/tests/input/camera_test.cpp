// The camera entity as spawned from the settings, and the camera command slots.

#include "input/camera_plugin.hpp"
#include "passes/render_node.hpp"
#include "qx_engine/app.hpp"

#include <gtest/gtest.h>

namespace qx::core::input {
namespace {

TEST(Camera, BundleComesFromTheBackgroundAndDarkModeSettings) {
    settings::AppSettings s;
    // Both settings are tried on one object, which shows that dark mode changes the effects and
    // leaves the clear colour alone.
    for (const bool dark : {false, true}) {
        s.start_in_dark_mode = dark;
        const auto b = camera_bundle(s);
        EXPECT_EQ(b.camera.clear_color.kind, render::ClearColorConfig::Kind::Custom);
        const auto c = b.camera.clear_color.color;
        // The default background of 25 per channel is divided by 255 in double precision; the
        // exact comparison would fail for a value rounded to float.
        EXPECT_EQ((std::array{c.r, c.g, c.b, c.a}), (std::array{25 / 255.0, 25 / 255.0, 25 / 255.0, 1.0}));
        EXPECT_EQ(b.effects.dark_mode, dark);
        EXPECT_FALSE(b.effects.dezari_start.has_value());
        EXPECT_EQ(b.graph.label, render::render_label<passes::VitrelRenderGraph>());
        EXPECT_EQ(b.msaa.samples, 4u);
        EXPECT_EQ((std::array{b.projection.near, b.projection.far, b.projection.scale}), (std::array{0.0F, 1.0F, 1.0F}));
        EXPECT_EQ((std::array{b.transform.x, b.transform.y, b.transform.z, b.transform.rotation}),
                  (std::array{0.0F, 0.0F, 1.0F, 0.0F}));
    }
}

// The fatal assertion returns from this helper before a missing slot is dereferenced, and the type
// name says which slot it was.
template <class T>
void expect_empty_slot(engine::App& app) {
    const auto* slot = app.world().get_resource<utils::Action<T>>();
    ASSERT_NE(slot, nullptr) << engine::type_name<T>();
    EXPECT_FALSE(slot->is_pending()) << engine::type_name<T>();
}

// The fold makes one call per type, so a missing slot does not stop the others from being checked.
template <class... Ts>
void expect_empty_slots(engine::App& app) {
    (expect_empty_slot<Ts>(app), ...);
}

TEST(Camera, PluginMakesTheFifteenSlotsEmptyAndKeepsOnePending) {
    engine::App app;
    // The slot is made and filled before the plugin is added; a plugin that replaced existing
    // slots would lose the command.
    utils::init_action<ZoomCamera>(app);
    app.world().resource_mut<utils::Action<ZoomCamera>>().send({2.0F});
    app.add_plugins(CameraPlugin{});
    expect_empty_slots<ToggleDarkMode, MoveCamera, ScreenMoveCamera, RotateCamera, ScreenRotateCamera, SetCameraRotation,
                       ScreenZoomCamera, SetCameraZoom, CenterHorizontally, CenterVertically, FitLinkTarget, FitPage,
                       FillPage, FitRect>(app);
    auto& zoom = app.world().resource_mut<utils::Action<ZoomCamera>>();
    // Taking a command empties its slot, so the second take finds nothing.
    EXPECT_EQ(zoom.take()->factor, 2.0F);
    EXPECT_FALSE(zoom.take().has_value());  // taken once, nothing is applied twice
}

}  // namespace
}  // namespace qx::core::input
