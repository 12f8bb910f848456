// GUI colours on offscreen targets of both colour encodings.
#include "gpu_fixture.hpp"
#include "gui_renderer.hpp"
#include "qx_gui/headless_gui.hpp"

namespace qx::gui {
namespace {

// Draws two rectangles into a 64 by 64 texture and reads the pixels back, once for each colour
// encoding. One GUI frame serves both rounds, while the renderer and the target are made anew for
// each format. The opaque rectangle must come back with the bytes it was given; the
// half-transparent one shows in which encoding the blending happens.
class GuiRenderOffscreen : public gpu::testing::GpuTest {};

TEST_F(GuiRenderOffscreen, AColourArrivesUnchangedOnUnormAndSrgbTargets) {
    HeadlessGui gui(FontSet{}, {}, 14.0F, 64, 64);
    auto draw = [] {
        ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(0, 0), ImVec2(32, 64), IM_COL32(128, 64, 200, 255));
        ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(32, 0), ImVec2(64, 64), IM_COL32(255, 255, 255, 128));
    };
    ImDrawData& data = gui.frame(draw);
    for (gpu::TextureFormat format : {gpu::TextureFormat::Rgba8Unorm, gpu::TextureFormat::Rgba8UnormSrgb}) {
        auto renderer = GuiRenderer::create(device_, format);
        ASSERT_TRUE(renderer.has_value()) << renderer.error().message;
        gpu::Texture target = device_.create_texture(
            {.label = "target", .size = {64, 64, 1}, .format = format,
             .usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc});
        gpu::CommandEncoder encoder = device_.create_command_encoder();
        // This pass only clears: the half-transparent rectangle needs a known colour beneath it.
        encoder.begin_render_pass({.color_attachments = {{.view = target.create_view(), .load = gpu::LoadOp::Clear,
                                                          .clear_value = {0, 0, 0, 1}}}});
        // The renderer is new in each round and has no atlas yet, so the snapshot is told to
        // include it.
        renderer->render(encoder, target, snapshot_frame(data, gui.context().fonts(), std::nullopt));
        queue_.submit({encoder.finish()});
        const auto pixels = as<std::array<std::uint8_t, 4>>(read_texture(target));
        // Row 32, column 10 lies in the left rectangle; column 50 of the same row, read below,
        // lies in the right one.
        const auto solid = pixels[32 * 64 + 10];
        EXPECT_NEAR(solid[0], 128, 2) << "format " << int(format);
        EXPECT_NEAR(solid[1], 64, 2) << "format " << int(format);
        EXPECT_NEAR(solid[2], 200, 2) << "format " << int(format);
        // Half-transparent white over black: half of white in the target's own encoding.
        const auto half = pixels[32 * 64 + 50];
        // Alpha 128 gives 128 / 255, about 0.50 of white. Unorm stores that as 128; the sRGB
        // target blends in linear light and encodes 0.50 as about 0.737, which is 188.
        const int expected = format == gpu::TextureFormat::Rgba8Unorm ? 128 : 188;
        EXPECT_NEAR(half[0], expected, 3) << "format " << int(format);
    }
}

}  // namespace
}  // namespace qx::gui
