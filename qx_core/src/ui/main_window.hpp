#pragma once
// `ui`: the main window's one system per frame (UiSchedule). In order: the main camera and the GUI
// frame must be there; the GUI input mask is reset; the UI actions are taken; Escape closes the
// innermost open panel; the panels are laid out from the window's edges inwards (toolbar, render
// statistics, settings, about, outline, layers, annotations, find); the screenshot window; what
// the GUI took from the input; the UI scale; and the camera's viewport over the area the panels
// leave free.

#include "qx_engine/world.hpp"
#include "qx_render/camera.hpp"
#include "ui/ui_state.hpp"

#include <array>

namespace qx::core::ui {

// The UI scale of each `UiScaling` value, X100 to X400.
inline constexpr std::array<float, 13> UI_SCALE_FACTORS{1.0F, 1.25F, 1.5F, 1.75F, 2.0F, 2.25F, 2.5F,
                                                        2.75F, 3.0F, 3.25F, 3.5F, 3.75F, 4.0F};

// The rectangles of the viewport computation, in the GUI's units.
struct GuiRect {
    float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
};

// The camera viewport (physical pixels) of the free rectangle `free` inside the screen `screen`,
// both in GUI units, with `ppp` pixels per unit and a render target of `target` pixels. The
// position is floored, the far corner ceiled, both clamped to the target; the size is at least
// 1 x 1 and the viewport stays on the screen.
render::Viewport camera_viewport(GuiRect free, GuiRect screen, float ppp, std::array<std::uint32_t, 2> target);

// The screenshot window opened over the current view: capture area "Window", the view's area and
// pixel size at scale 1, its DPI; the aspect lock keeps its value.
void init_screenshot_window(ScreenshotWindowState& state, const capture::Box& view_area,
                            std::array<std::uint32_t, 2> view_size);

// The system (exclusive: it holds everything it touches for its whole run).
void ui(engine::World& world);

}  // namespace qx::core::ui
