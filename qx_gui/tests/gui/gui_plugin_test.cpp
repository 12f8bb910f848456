// The GUI driven by the application's frame.
#include "qx_gui/gui_plugin.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

namespace qx::gui {
namespace {

// What the test's Update system saw and did.
struct Seen {
    bool clicked = false;
    float font_size = 0;
    float new_scale = 0;  // written to GuiScale when set
};

// Draws without opening a frame itself: it runs in Update, where the plugin has one open. The
// button sits near the window's corner, so the test can aim at a fixed point.
void panel(engine::ResMut<Seen> seen, engine::ResMut<GuiScale> scale) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(200, 100));
    ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
    seen->clicked = ImGui::Button("Go", ImVec2(100, 40));
    seen->font_size = ImGui::GetFontSize();
    ImGui::End();
    if (seen->new_scale > 0) {
        scale->factor = seen->new_scale;
        // Cleared once used, so one request writes the scale in one update only.
        seen->new_scale = 0;
    }
}

engine::App gui_app() {
    engine::App app;
    app.add_plugins(GuiPlugin{});
    app.init_resource<Seen>().add_systems(engine::Update{}, panel);
    return app;
}

TEST(GuiPlugin, AFrameSpansUpdateAndInputQueuedBetweenFramesReachesIt) {
    engine::App app = gui_app();
    app.update();
    // The window is shown for two updates before any input, so the click does not meet a window
    // that has just appeared.
    app.update();
    Gui& gui = app.world().resource_mut<Gui>();
    EXPECT_FALSE(gui.context->in_frame()) << "the frame ends within the update";
    ASSERT_NE(gui.draw_data, nullptr);
    EXPECT_GT(gui.draw_data->TotalVtxCount, 0);

    auto& queue = app.world().resource_mut<GuiInputQueue>().events;
    // The point (50, 25) falls inside the 100 by 40 button. Press and release go into separate
    // updates because the button reports its click on release.
    queue = {PointerMoved{50, 25}, PointerButton{ImGuiMouseButton_Left, true}};
    app.update();
    EXPECT_TRUE(queue.empty());
    EXPECT_FALSE(app.world().resource<Seen>().clicked);
    queue = {PointerButton{ImGuiMouseButton_Left, false}};
    app.update();
    EXPECT_TRUE(app.world().resource<Seen>().clicked);
}

TEST(GuiPlugin, AScaleWrittenDuringAFrameAppliesFromTheNext) {
    engine::App app = gui_app();
    app.update();
    // Read from a real frame, so the test does not depend on the plugin's default size.
    const float base = app.world().resource<Seen>().font_size;
    app.world().resource_mut<Seen>().new_scale = 2.0F;
    app.update();
    EXPECT_FLOAT_EQ(app.world().resource<Seen>().font_size, base);
    app.update();
    EXPECT_FLOAT_EQ(app.world().resource<Seen>().font_size, 2 * base);
}

}  // namespace
}  // namespace qx::gui
