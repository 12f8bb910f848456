// The kit's drawing through the GUI renderer, read back: premultiplied tints and panels.
#include "gpu_fixture.hpp"
#include "gui_renderer.hpp"
#include "qx_gui/headless_gui.hpp"
#include "qx_gui/kit/panels.hpp"
#include "qx_gui/kit/widget.hpp"

namespace qx::gui {
namespace {

class KitRender : public gpu::testing::GpuTest {
protected:
    // The frame drawn over opaque black into a 64 x 64 (or `width` x 64) target, read back.
    std::vector<std::array<std::uint8_t, 4>> draw(HeadlessGui& gui, ImDrawData& data, std::uint32_t width = 64) {
        auto renderer = GuiRenderer::create(device_, gpu::TextureFormat::Rgba8Unorm);
        EXPECT_TRUE(renderer.has_value()) << renderer.error().message;
        gpu::Texture target = device_.create_texture(
            {.label = "target", .size = {width, 64, 1}, .format = gpu::TextureFormat::Rgba8Unorm,
             .usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc});
        gpu::CommandEncoder encoder = device_.create_command_encoder();
        encoder.begin_render_pass({.color_attachments = {{.view = target.create_view(), .load = gpu::LoadOp::Clear,
                                                          .clear_value = {0, 0, 0, 1}}}});
        renderer->render(encoder, target, snapshot_frame(data, gui.context().fonts(), std::nullopt));
        queue_.submit({encoder.finish()});
        return as<std::array<std::uint8_t, 4>>(read_texture(target));
    }
};

TEST_F(KitRender, AnAlphaZeroTintAddsItsColour) {
    HeadlessGui gui(FontSet{}, {}, 14.0F, 64, 64);
    ImDrawData& data = gui.frame([] {
        ImDrawList& list = *ImGui::GetForegroundDrawList();
        list.AddRectFilled(ImVec2(0, 0), ImVec2(64, 64), IM_COL32(60, 90, 120, 255));  // the fill
        kit::fill_premultiplied(list, ImVec2(0, 0), ImVec2(32, 64), IM_COL32(10, 10, 10, 0));  // the tint
        list.AddRectFilled(ImVec2(32, 0), ImVec2(64, 64), IM_COL32(10, 10, 10, 0));  // drawn as usual
    });
    const auto pixels = draw(gui, data);
    const auto tinted = pixels[32 * 64 + 10];
    const auto plain = pixels[32 * 64 + 50];
    EXPECT_EQ((std::array<int, 3>{tinted[0], tinted[1], tinted[2]}), (std::array<int, 3>{70, 100, 130}));
    EXPECT_EQ((std::array<int, 3>{plain[0], plain[1], plain[2]}), (std::array<int, 3>{60, 90, 120}));
}

// A side panel fills up to its edge; what lies right of it is left alone.
TEST_F(KitRender, SidePanelFillEndsAtItsEdge) {
    HeadlessGui gui(FontSet{}, {}, 14.0F, 256, 64);
    float edge = 0.0F;
    ImDrawData& data = gui.frame([&] {
        kit::PanelLayout layout;
        layout.begin_left("##panel", kit::SidePanel{.default_width = 100.0F});
        layout.end();
        edge = layout.free_rect().Min.x;
    });
    ASSERT_EQ(edge, 100.0F);
    const auto pixels = draw(gui, data, 256);
    const ImU32 fill = ImGui::GetColorU32(ImGuiCol_WindowBg);
    const auto row = 32 * 256;
    for (int x : {10, 50, 97}) {
        // The panel's fill over black: its colour times its alpha.
        const float alpha = static_cast<float>((fill >> IM_COL32_A_SHIFT) & 0xFF) / 255.0F;
        EXPECT_NEAR(pixels[row + x][0], ((fill >> IM_COL32_R_SHIFT) & 0xFF) * alpha, 2) << x;
    }
    for (int x : {101, 150, 250}) EXPECT_EQ(pixels[row + x][0], 0) << x;
}

}  // namespace
}  // namespace qx::gui
