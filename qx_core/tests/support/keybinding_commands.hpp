#pragma once
// The commands the two keybinding systems send, with names for messages, and what a test app
// needs besides the input and the settings to run those systems.

#include "app/fullscreen.hpp"
#include "document/document_actions.hpp"
#include "document/location_history_plugin.hpp"
#include "input/camera_commands.hpp"
#include "input/mouse_mode.hpp"
#include "loading/load_request.hpp"
#include "qx_engine/app.hpp"
#include "qx_engine/time.hpp"
#include "qx_shell/window/window.hpp"
#include "ui/ui_state.hpp"
#include "utils/action.hpp"

#include <tuple>

namespace qx::core::testing {

// Every command a keybinding system sends, with a name for messages.
template <class T>
struct Named {
    using Type = T;
    const char* name;
};
inline const auto KEYBINDING_COMMANDS = std::tuple{
    Named<loading::PickDocument>{"PickDocument"}, Named<loading::LoadDocument>{"LoadDocument"},
    Named<document::JumpBackward>{"JumpBackward"}, Named<document::JumpForward>{"JumpForward"},
    Named<input::CycleMouseMode>{"CycleMouseMode"}, Named<input::CenterHorizontally>{"CenterHorizontally"},
    Named<input::CenterVertically>{"CenterVertically"}, Named<input::FitPage>{"FitPage"},
    Named<input::FillPage>{"FillPage"}, Named<input::ScreenMoveCamera>{"ScreenMoveCamera"},
    Named<input::SetCameraZoom>{"SetCameraZoom"}, Named<input::ZoomCamera>{"ZoomCamera"},
    Named<input::RotateCamera>{"RotateCamera"}, Named<input::SetCameraRotation>{"SetCameraRotation"},
    Named<document::ToggleAnnotationsVisibility>{"ToggleAnnotationsVisibility"},
    Named<document::SelectAllText>{"SelectAllText"}, Named<document::CopySelectedText>{"CopySelectedText"},
    Named<document::CopyRawSelectedText>{"CopyRawSelectedText"}, Named<app::ToggleFullscreen>{"ToggleFullscreen"},
    Named<ui::ToggleRenderStats>{"ToggleRenderStats"}, Named<ui::ToggleToolbar>{"ToggleToolbar"},
    Named<ui::ToggleSettings>{"ToggleSettings"}, Named<ui::ToggleOutline>{"ToggleOutline"},
    Named<ui::ToggleLayers>{"ToggleLayers"}, Named<ui::ToggleAnnotations>{"ToggleAnnotations"},
    Named<ui::ShowFind>{"ShowFind"}, Named<ui::ShowScreenshot>{"ShowScreenshot"},
    Named<input::ToggleDarkMode>{"ToggleDarkMode"}, Named<ui::JumpToPage>{"JumpToPage"}};

// What the keybinding systems write and read besides the input and the settings, as the app's
// plugins provide it: the slots of every command, the RequestRedraw events, and Time.
inline void add_keybinding_targets(engine::App& app) {
    std::apply([&](auto... named) { (utils::init_action<typename decltype(named)::Type>(app), ...); },
               KEYBINDING_COMMANDS);
    app.add_event<shell::RequestRedraw>();
    if (!app.world().contains_resource<engine::Time>()) app.insert_resource(engine::Time{});
}

}  // namespace qx::core::testing
