#include "qx_gui/gui_context.hpp"

#include "kit/kit_state.hpp"

#include <imgui_internal.h>

#include <algorithm>

namespace qx::gui {
namespace {

// Frames drawn after the one that took the last input: auto-sized windows, tables and grids
// take their sizes from the frame before, so a layout that input changed settles over these.
constexpr int SETTLE_FRAMES = 2;

// A widget asked for a hover delay this frame that has not run out yet: its hover text shows in
// a later frame, which must come although the pointer rests.
bool hover_delay_running(const ImGuiContext& g) {
    if (g.HoverItemDelayId == 0) return false;
    const float longest = std::max(g.Style.HoverDelayNormal, g.Style.HoverDelayShort);
    return g.HoverItemDelayTimer < longest || g.HoverItemUnlockedStationaryId != g.HoverItemDelayId;
}

bool window_settling(const ImGuiContext& g) {
    for (const ImGuiWindow* window : g.Windows) {
        if (!window->Active) continue;
        if (window->HiddenFramesCannotSkipItems > 0 || window->HiddenFramesCanSkipItems > 0 ||
            window->AutoFitFramesX > 0 || window->AutoFitFramesY > 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

GuiContext::GuiContext(FontSet fonts, std::string default_family, float default_points)
    : atlas_(std::move(fonts)),
      default_family_(std::move(default_family)),
      default_points_(default_points) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    context_ = ImGui::CreateContext(&atlas_.imgui_atlas());
    ImGui::SetCurrentContext(context_);  // CreateContext keeps a context that was current
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing is saved behind the program's back
    io.LogFilename = nullptr;
    io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors | ImGuiBackendFlags_RendererHasVtxOffset;
    base_style_ = ImGui::GetStyle();
    if (previous != nullptr) {
        ImGui::SetCurrentContext(previous);
    }
}

GuiContext::~GuiContext() {
    if (ImGui::GetCurrentContext() == context_) {
        ImGui::SetCurrentContext(nullptr);
    }
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context_);
    kit::detail::forget(context_);
    ImGui::SetCurrentContext(previous == context_ ? nullptr : previous);
    ImGui::DestroyContext(context_);
}

void GuiContext::make_current() const { ImGui::SetCurrentContext(context_); }

ImGuiIO& GuiContext::io() {
    make_current();
    return ImGui::GetIO();
}

void GuiContext::set_scale(float scale) {
    QX_ASSERT(scale > 0.0F && std::isfinite(scale), "UI scale {} is not a positive number", scale);
    pending_scale_ = scale;
}

ImFont* GuiContext::font(std::string_view family, float points) {
    if (family.empty()) {
        return atlas_.imgui_atlas().Fonts[0];  // the toolkit's built-in font
    }
    return atlas_.font(family, points * scale_);
}

void GuiContext::apply_scale() {
    if (pending_scale_ != scale_) {
        scale_ = pending_scale_;
        style_dirty_ = true;
    }
    if (style_dirty_) {
        ImGuiStyle style = base_style_;
        style.ScaleAllSizes(scale_);
        ImGui::GetStyle() = style;
        style_dirty_ = false;
    }
}

void GuiContext::begin_frame(float display_width, float display_height, float delta_seconds) {
    QX_ASSERT(!in_frame_, "a GUI frame begins while the last one is still open");
    make_current();
    apply_scale();
    ImFont* default_font = font(default_family_, default_points_);
    if (atlas_.rebuild_if_needed()) {
        default_font = font(default_family_, default_points_);
    }
    ImGuiIO& io = ImGui::GetIO();
    io.FontDefault = default_font;
    // Only the built-in font, which has one size, needs the toolkit to scale it.
    io.FontGlobalScale = default_family_.empty() ? scale_ : 1.0F;
    io.DisplaySize = ImVec2(display_width, display_height);
    // The toolkit needs time to pass; a zero step (two frames at the same instant) is nudged.
    io.DeltaTime = delta_seconds > 0.0F ? delta_seconds : 1.0e-6F;
    cursor_override_.reset();
    frames_since_input_ = context_->InputEventsQueue.Size > 0 ? 0 : std::min(frames_since_input_ + 1, SETTLE_FRAMES);
    ImGui::NewFrame();
    kit::detail::begin_frame(*this, scale_);
    in_frame_ = true;
}

ImDrawData& GuiContext::end_frame() {
    QX_ASSERT(in_frame_, "a GUI frame ends that never began");
    make_current();
    ImGui::Render();
    in_frame_ = false;

    capture_ = current_capture();
    const ImGuiContext& g = *context_;
    wants_frame_soon_ = g.InputEventsQueue.Size > 0 || frames_since_input_ < SETTLE_FRAMES || hover_delay_running(g) ||
                        window_settling(g);
    return *ImGui::GetDrawData();
}

GuiFrameCapture GuiContext::current_capture() const {
    const ImGuiContext& g = *context_;
    const bool typing = g.ActiveId != 0 && g.WantTextInputNextFrame == 1;
    // The keyboard on its way to a text field: asked for and not landed yet, which takes a frame or
    // two; keys pressed meanwhile belong to the field.
    const bool arriving = (g.NavMoveSubmitted && (g.NavMoveFlags & ImGuiNavMoveFlags_FocusApi) != 0) ||
                          kit::detail::editor_focus_pending(context_);
    return GuiFrameCapture{
        .keyboard_focus = typing || arriving || kit::detail::holds_keyboard(context_) ||
                          kit::detail::keyboard_claimed(context_),
        .pointer = g.HoveredWindow != nullptr || g.ActiveId != 0 || g.MovingWindow != nullptr,
    };
}

GuiCursor GuiContext::cursor() const {
    if (cursor_override_) {
        return *cursor_override_;
    }
    return cursor_from_imgui(context_->MouseCursor);
}

}  // namespace qx::gui
