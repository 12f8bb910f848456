#pragma once
// The GUI in the window shell: the primary window's SDL events become GUI input (besides the
// framework's input events, which the shell still sends), and the GUI's display follows the
// primary window's size.

#include "qx_engine/app.hpp"
#include "qx_engine/query.hpp"
#include "qx_gui/gui_plugin.hpp"
#include "qx_shell/window/sdl_windows.hpp"
#include "qx_shell/window/window.hpp"

namespace qx::gui {

// An SDL event listener: the event, if it belongs to the primary window, is translated into
// GuiInputQueue.
void queue_primary_window_input(engine::World& main_world, const SDL_Event& event);

// PreUpdate, before begin_gui_frame: GuiDisplay = the primary window's size in SDL's window units
// (those of the pointer's position) and the ratio of its drawable pixels to them.
void follow_primary_window(engine::MainThread, engine::Res<shell::SdlWindows> windows, engine::Query<engine::Entity, engine::With<shell::PrimaryWindow>> primary,
                           engine::ResMut<GuiDisplay> display);

// Listens to the shell's SDL events and adds follow_primary_window.
void connect_gui_to_window_shell(engine::App& app);

}  // namespace qx::gui
