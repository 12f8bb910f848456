#pragma once
// A GUI context for tests: no window, no renderer, input and clock injected by the test.
//
//   HeadlessGui gui;
//   gui.move_pointer(40, 20);
//   gui.frame([&] { ImGui::Begin("w"); clicked = ImGui::Button("OK"); ImGui::End(); });
//
// Input given between frames is seen by the next frame; each frame advances the clock by the
// step (1/60 s unless set).

#include "qx_gui/gui_context.hpp"
#include "qx_gui/sdl_input.hpp"

#include <expected>
#include <filesystem>
#include <string>

namespace qx::gui {

// A face read from a font file (face index 0).
std::expected<FontFace, std::string> read_font_face(std::string name,
                                                    const std::filesystem::path& path);

// Faces from Debian's font packages: a "proportional" family of Noto Sans, Noto Sans CJK (its
// Japanese face), Noto Sans Adlam and Symbola (monochrome emoji), in that order.
std::expected<FontSet, std::string> debian_test_fonts();

class HeadlessGui {
public:
    // Without fonts the toolkit's built-in font draws everything.
    explicit HeadlessGui(FontSet fonts = {}, std::string default_family = {},
                         float default_points = 14.0F, float width = 800.0F,
                         float height = 600.0F);

    GuiContext& context() { return context_; }

    void set_clock_step(float seconds) { step_ = seconds; }
    double clock() const { return clock_; }

    void input(const GuiInputEvent& event);
    void move_pointer(float x, float y) { input(PointerMoved{x, y}); }
    void press(ImGuiMouseButton button = ImGuiMouseButton_Left) { input(PointerButton{button, true}); }
    void release(ImGuiMouseButton button = ImGuiMouseButton_Left) {
        input(PointerButton{button, false});
    }
    void key(ImGuiKey key, bool down) { input(KeyChanged{key, down}); }
    void type(std::string utf8) { input(TextTyped{std::move(utf8)}); }

    // One frame: begin, `draw`, end. Returns what the frame drew.
    template <class Draw>
    ImDrawData& frame(Draw&& draw) {
        context_.begin_frame(width_, height_, step_);
        clock_ += step_;
        draw();
        return context_.end_frame();
    }

private:
    GuiContext context_;
    float width_;
    float height_;
    float step_ = 1.0F / 60.0F;
    double clock_ = 0.0;
};

}  // namespace qx::gui
