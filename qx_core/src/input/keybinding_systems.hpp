#pragma once
// The two keybinding systems of UiSchedule, which turn the shortcuts of AppSettings into commands.
//
// handle_ui_keybindings (before the `ui` set, so it reads the mask the previous frame's `ui`
// left): the ten panel, window and dark-mode toggles, each on a fresh press, sending
// ToggleRenderStats, ToggleToolbar, ToggleSettings, ToggleOutline, ToggleLayers,
// ToggleAnnotations, ShowFind, ShowScreenshot, ToggleDarkMode, JumpToPage.
//
// handle_global_keybindings (after the `ui` set, so it reads this frame's mask): the 39 document,
// navigation, camera and window bindings. Fresh-press bindings fire once per press, press-event
// bindings again at each key repeat, held bindings request a redraw in every frame they match and
// act in each such frame but the one of the fresh press. The step and smooth pans, zooms and
// rotations of one frame add up into one ScreenMoveCamera, ZoomCamera and RotateCamera, sent only
// when they differ from no change. The reload, page, and jump bindings act only while a Document
// exists; a page binding writes the Document's requested page.
//
// Both read AppSettings, the keyboard and mouse button states and the GuiInputMask (none: nothing
// taken); the global one also Time (the last frame's duration, for the held bindings) and the
// RequestRedraw events. A command goes to its Action<T>, which its handler's plugin creates.

#include "qx_engine/world.hpp"

namespace qx::core::input {

void handle_ui_keybindings(engine::World& world);
void handle_global_keybindings(engine::World& world);

}  // namespace qx::core::input
