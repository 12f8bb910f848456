#pragma once
// The GUI in the window shell: the primary window's SDL events become GUI input (besides the
// framework's input events, which the shell still sends), and the GUI's display follows the
// primary window's size.

#include "../app.hpp"
#include "../query.hpp"
#include "../window/sdl_windows.hpp"
#include "../window/window.hpp"
#include "gui_plugin.hpp"

namespace qx::engine::gui {

// An SDL event listener: the event, if it belongs to the primary window, is translated into
// GuiInputQueue.
void queue_primary_window_input(World& main_world, const SDL_Event& event);

// PreUpdate, before begin_gui_frame: GuiDisplay = the primary window's size in SDL's window units
// (those of the pointer's position) and the ratio of its drawable pixels to them.
void follow_primary_window(MainThread, Res<SdlWindows> windows, Query<Entity, With<PrimaryWindow>> primary,
                           ResMut<GuiDisplay> display);

// Listens to the shell's SDL events and adds follow_primary_window.
void connect_gui_to_window_shell(App& app);

}  // namespace qx::engine::gui
