// Colours drawn between the kit's premultiplied markers: a tint of alpha 0 adds to what is below.
#include "gpu_fixture.hpp"
#include "gui_renderer.hpp"
#include "qx_gui/headless_gui.hpp"
#include "qx_gui/kit/widget.hpp"

namespace qx::gui {
namespace {

class PremultipliedRender : public gpu::testing::GpuTest {};

// The left half of the target carries the tint and the right half is the control, so one frame
// shows both ways of drawing the same colour over the same fill.
TEST_F(PremultipliedRender, AnAlphaZeroTintAddsItsColour) {
    HeadlessGui gui(FontSet{}, {}, 14.0F, 64, 64);
    ImDrawData& data = gui.frame([] {
        ImDrawList& list = *ImGui::GetForegroundDrawList();
        list.AddRectFilled(ImVec2(0, 0), ImVec2(64, 64), IM_COL32(60, 90, 120, 255));  // the fill
        kit::fill_premultiplied(list, ImVec2(0, 0), ImVec2(32, 64), IM_COL32(10, 10, 10, 0));  // the tint
        // Dear ImGui returns early from AddRectFilled when the colour's alpha is 0, so this call
        // leaves no geometry and the right half keeps the bare fill.
        list.AddRectFilled(ImVec2(32, 0), ImVec2(64, 64), IM_COL32(10, 10, 10, 0));  // drawn as usual
    });
    auto renderer = GuiRenderer::create(device_, gpu::TextureFormat::Rgba8Unorm);
    // The assertion leaves the test on failure, which keeps the dereferences of renderer below
    // valid.
    ASSERT_TRUE(renderer.has_value()) << renderer.error().message;
    gpu::Texture target = device_.create_texture(
        {.label = "target", .size = {64, 64, 1}, .format = gpu::TextureFormat::Rgba8Unorm,
         .usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc});
    gpu::CommandEncoder encoder = device_.create_command_encoder();
    encoder.begin_render_pass({.color_attachments = {{.view = target.create_view(), .load = gpu::LoadOp::Clear,
                                                      .clear_value = {0, 0, 0, 1}}}});
    renderer->render(encoder, target, snapshot_frame(data, gui.context().fonts(), std::nullopt));
    queue_.submit({encoder.finish()});
    const auto pixels = as<std::array<std::uint8_t, 4>>(read_texture(target));
    // The index is row × 64 + column: row 32, columns 10 and 50, both well away from the seam at x
    // = 32.
    const auto tinted = pixels[32 * 64 + 10];
    const auto plain = pixels[32 * 64 + 50];
    // Per channel 60 + 10, 90 + 10 and 120 + 10; alpha is not compared.
    EXPECT_EQ((std::array<int, 3>{tinted[0], tinted[1], tinted[2]}), (std::array<int, 3>{70, 100, 130}));
    EXPECT_EQ((std::array<int, 3>{plain[0], plain[1], plain[2]}), (std::array<int, 3>{60, 90, 120}));
}

}  // namespace
}  // namespace qx::gui
