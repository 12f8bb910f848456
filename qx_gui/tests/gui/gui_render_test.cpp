// A GUI frame drawn into a real window under Xvfb on the CPU Vulkan driver, read back.
#include "gui_renderer.hpp"
#include "qx_gpu/surface.hpp"
#include "qx_gui/cursor.hpp"
#include "qx_gui/headless_gui.hpp"
#include "window_surface_fixture.hpp"

#include <SDL.h>

namespace qx::gui {
namespace {

using namespace qx::gpu;

// Draws GUI frames into the image of a real window and checks the pixels that come back: blending
// over earlier output, clipping, growing buffers and a new atlas. The drawing tests share one
// path: a headless frame yields draw data, the fixture's render() snapshots it, draws it after a
// clear and returns the image as RGBA rows. Their GUI has the window's size, so a GUI coordinate
// is also a pixel position. The cursor tests use no renderer and compare the cursors SDL reports.
constexpr int WIDTH = 320;
constexpr int HEIGHT = 240;

class GuiRender : public qx::gpu::testing::WindowSurfaceTest {
protected:
    GuiRender() : WindowSurfaceTest("gui render test", WIDTH, HEIGHT) {}

    // Clears the window's next image to `background`, draws the GUI over it, reads the image
    // back (as RGBA) and presents it.
    std::vector<std::array<std::uint8_t, 4>> render(GuiRenderer& renderer, GuiContext& gui,
                                                    ImDrawData& draw_data, Color background) {
        // The tests create their GuiRenderer with this same first format; a pipeline made for
        // another format would not fit the image.
        const TextureFormat format = surface_->capabilities(device_).formats.front();
        // CopySrc is there for the read-back only; drawing and presenting do not need it.
        surface_->configure(device_, {.usage = TextureUsage::RenderAttachment | TextureUsage::CopySrc,
                                      .format = format, .width = WIDTH, .height = HEIGHT});
        auto image = surface_->get_current_texture();
        EXPECT_TRUE(image.has_value());
        // EXPECT does not stop the function, so a missing image ends it here with an empty vector.
        if (!image) return {};
        const Texture& target = image->texture();
        // Texture-to-buffer copies need rows aligned to 256 bytes. A width of 300 would give 1200,
        // which is not a multiple, and the rows would then need padding.
        constexpr std::uint32_t PITCH = WIDTH * 4;  // 1280, a multiple of 256
        Buffer readback = device_.create_buffer({"readback", PITCH * HEIGHT, BufferUsage::MapRead | BufferUsage::CopyDst});
        CommandEncoder encoder = device_.create_command_encoder("frame");
        // The clear comes first in the same encoder, so the GUI is blended over `background`.
        encoder.begin_render_pass({.label = "page output stand-in",
                                   .color_attachments = {{.view = target.create_view(),
                                                          .load = LoadOp::Clear,
                                                          .clear_value = background}}});
        // Passing the generation the renderer already has leaves the atlas out of the snapshot
        // unless it has changed.
        renderer.render(encoder, target, snapshot_frame(draw_data, gui.fonts(), renderer.atlas_generation()));
        encoder.copy_texture_to_buffer({target}, {readback, {0, PITCH, std::nullopt}}, {WIDTH, HEIGHT, 1});
        device_.queue().submit({encoder.finish()});
        bool mapped = false;
        readback.map_async(0, readback.size(), [&](std::expected<void, GpuError> r) { mapped = r.has_value(); });
        // The callback writes to the local `mapped`, so it has to run before this function
        // returns; waiting here sees to that.
        device_.poll(Device::PollMode::Wait);
        EXPECT_TRUE(mapped);
        std::vector<std::array<std::uint8_t, 4>> pixels(WIDTH * HEIGHT);
        auto bytes = readback.mapped_range(0, readback.size());
        // Rows have no padding, so one copy is enough: 1280 * 240 = 307200 bytes, which is 76800
        // pixels of four bytes. It must come before unmap, which ends access to `bytes`.
        std::memcpy(pixels.data(), bytes.data(), bytes.size());
        readback.unmap();
        // Surfaces often store blue first. Swapping the first and third bytes lets the tests name
        // colours as red, green, blue.
        const bool bgra = format == TextureFormat::Bgra8Unorm || format == TextureFormat::Bgra8UnormSrgb;
        for (auto& p : pixels) {
            if (bgra) std::swap(p[0], p[2]);
        }
        // Presenting hands the image back to the surface, so it comes after the copy has finished.
        EXPECT_TRUE(image->present().has_value());
        return pixels;
    }

};

// Compares red, green and blue with a tolerance of 3 for rounding; alpha is not looked at.
void expect_near(std::array<std::uint8_t, 4> pixel, std::array<int, 3> rgb, const char* where) {
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(pixel[static_cast<std::size_t>(c)], rgb[static_cast<std::size_t>(c)], 3) << where << " channel " << c;
    }
}

TEST_F(GuiRender, AButtonAndALabelAreDrawnOverTheOutputWithinTheirClipRectangles) {
    HeadlessGui gui(FontSet{}, {}, 14.0F, WIDTH, HEIGHT);
    const TextureFormat format = surface_->capabilities(device_).formats.front();
    auto renderer = GuiRenderer::create(device_, format);
    ASSERT_TRUE(renderer.has_value()) << renderer.error().message;

    ImVec2 button_centre;
    auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::SetNextWindowSize(ImVec2(200, 150));
        ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(255, 0, 0, 255));
        ImGui::Button("Filled", ImVec2(100, 40));
        ImGui::PopStyleColor();
        // Popping a style colour adds no item, so the last item is still the button.
        button_centre = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2,
                               (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2);
        ImGui::TextUnformatted("A label");
        // A green square clipped to its left half.
        ImDrawList* list = ImGui::GetWindowDrawList();
        // The last argument intersects the rectangle with the window's own clip. The square runs
        // from x 120 to 160, and only the part up to 140 may be drawn.
        list->PushClipRect(ImVec2(120, 100), ImVec2(140, 140), true);
        list->AddRectFilled(ImVec2(120, 100), ImVec2(160, 140), IM_COL32(0, 255, 0, 255));
        list->PopClipRect();
        ImGui::End();
    };
    gui.frame(draw);
    ImDrawData& data = gui.frame(draw);
    const Color background{0.0, 0.0, 0.5, 1.0};
    auto pixels = render(*renderer, gui.context(), data, background);
    ASSERT_EQ(pixels.size(), std::size_t{WIDTH * HEIGHT});
    auto at = [&](float x, float y) { return pixels[static_cast<std::size_t>(y) * WIDTH + static_cast<std::size_t>(x)]; };

    // The button is 40 high, so 15 above its centre is still inside it but clear of the text.
    expect_near(at(button_centre.x, button_centre.y - 15), {255, 0, 0}, "button");
    // The panel ends at x 210 and y 160.
    expect_near(at(300, 200), {0, 0, 128}, "outside the panel");
    expect_near(at(130, 120), {0, 255, 0}, "inside the clip rectangle");
    // The panel's background (alpha 0.94, premultiplied) over the output; not the green square.
    const ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    // Source-over blending: the panel's colour times its alpha, plus the output times what is
    // left. At alpha 0.94 the blue output adds 255 * 0.5 * 0.06, about 8.
    const int blue = static_cast<int>(std::lround(255 * (bg.z * bg.w + 0.5 * (1 - bg.w))));
    // The output has no red or green, so only the panel counts. One value serves both channels,
    // which holds while the style's background has equal red and green.
    const int grey = static_cast<int>(std::lround(255 * bg.x * bg.w));
    expect_near(at(150, 120), {grey, grey, blue}, "clipped away");
}

TEST_F(GuiRender, BuffersGrowForLargerFramesAndANewAtlasIsUploaded) {
    auto fonts = debian_test_fonts();
    ASSERT_TRUE(fonts) << fonts.error();
    HeadlessGui gui(std::move(*fonts), "proportional", 14.0F, WIDTH, HEIGHT);
    const TextureFormat format = surface_->capabilities(device_).formats.front();
    auto renderer = GuiRenderer::create(device_, format);
    ASSERT_TRUE(renderer.has_value()) << renderer.error().message;
    int rows = 1;
    auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(WIDTH, HEIGHT));
        ImGui::Begin("text", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::TextUnformatted("\u6F22\u5B57 text \U0001F600");
        // Shapes the toolkit does not clip away before drawing: they fill the buffers.
        for (int i = 0; i < rows; ++i) {
            // These lie at y 300, below the 240 high window, so they add vertices without covering
            // the text that is checked later.
            ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(0, 300), ImVec2(1, 301), IM_COL32_WHITE);
        }
        ImGui::End();
    };
    ImDrawData* data = &gui.frame(draw);
    // The pixels are ignored: this first draw sizes the buffers and gives the renderer its first
    // atlas.
    render(*renderer, gui.context(), *data, {});
    const auto small = renderer->vertex_capacity();
    // At four vertices per rectangle this makes 20000 vertices besides the text.
    rows = 5000;  // far past the first buffers
    data = &gui.frame(draw);
    auto pixels = render(*renderer, gui.context(), *data, {});
    EXPECT_GT(renderer->vertex_capacity(), small);
    // The capacity is in bytes, hence the vertex count times the vertex size.
    EXPECT_GE(renderer->vertex_capacity(), std::uint64_t(data->TotalVtxCount) * sizeof(ImDrawVert));
    // The ideographs were added to the atlas for this frame; some of their pixels are lit.
    std::size_t lit = 0;
    // The text starts at the window's padding, and its first two characters, about 14 px wide
    // each, fall largely within this 40 by 20 corner.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            if (pixels[std::size_t(y) * WIDTH + std::size_t(x)][0] > 128) ++lit;
    EXPECT_GT(lit, 10U);
}

TEST_F(GuiRender, TheCursorsTheGuiAsksForAreShownThroughSdlIncludingHelpAndHidden) {
    SdlCursors cursors;
    cursors.show(GuiCursor::Arrow);
    SDL_Cursor* arrow = SDL_GetCursor();
    cursors.show(GuiCursor::Help);
    SDL_Cursor* help = SDL_GetCursor();
    EXPECT_NE(help, arrow);
    cursors.show(GuiCursor::TextInput);
    EXPECT_NE(SDL_GetCursor(), help);
    cursors.show(GuiCursor::Hidden);
    // SDL_QUERY reads the state without changing it.
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    // Showing a cursor after Hidden has to do two things: make the pointer visible again and pick
    // the cursor made earlier.
    cursors.show(GuiCursor::Help);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    EXPECT_EQ(SDL_GetCursor(), help) << "made once, then reused";
}

TEST_F(GuiRender, TheGrabAndGrabbingHandsAreBitmapsOfTheirOwn) {
    SdlCursors cursors;
    std::vector<SDL_Cursor*> shown;
    for (const GuiCursor cursor : {GuiCursor::Arrow, GuiCursor::Hand, GuiCursor::Help, GuiCursor::Grab, GuiCursor::Grabbing}) {
        cursors.show(cursor);
        shown.push_back(SDL_GetCursor());
    }
    // Starting at i + 1 compares each pair once, ten pairs for five cursors.
    for (std::size_t i = 0; i < shown.size(); ++i)
        for (std::size_t j = i + 1; j < shown.size(); ++j) EXPECT_NE(shown[i], shown[j]) << i << " and " << j;
    // Neither hand has a system cursor to fall back on, so both have to come from bitmaps.
    EXPECT_FALSE(sdl_system_cursor(GuiCursor::Grab).has_value());
    EXPECT_FALSE(sdl_system_cursor(GuiCursor::Grabbing).has_value());
}

}  // namespace
}  // namespace qx::gui
