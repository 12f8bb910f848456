#pragma once
// The toolbar: the one row of icon buttons and number fields in the main window's top panel.
// Without a Document it holds only the main-menu button; with one, left to right: the panel
// toggles, find, screenshot and dark mode; the two mouse modes; page navigation; the location
// history; fit, fill and centring; zoom; rotation (`ToolbarControl` lists them in order).
//
// Every frame it is drawn from UiState, the live settings, the camera, the mouse mode and the
// Document; it keeps no state of its own. Clicks write panel flags, the chosen mouse mode and the
// dark-mode flag directly, the page controls the Document's `requested_page`, the rotation field
// and its menu the camera's rotation; everything else goes out as the pending value of an action
// slot (a missing slot drops the command). Temporary style changes are undone before returning.

#include "document/document.hpp"
#include "input/camera_actions.hpp"
#include "input/camera_commands.hpp"
#include "input/mouse_mode.hpp"
#include "qx_gui/kit/widget.hpp"
#include "qx_render/camera.hpp"
#include "settings/app_settings.hpp"
#include "settings/keybinding.hpp"
#include "ui/camera_commands.hpp"
#include "ui/camera_effects.hpp"
#include "ui/toolbar/main_menu.hpp"
#include "ui/ui_state.hpp"
#include "utils/action.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace qx::core::ui {

// The row's controls, left to right.
enum class ToolbarControl : std::uint8_t {
    Menu, Separator1, Outline, Layers, Annotations, Find, Screenshot, DarkMode,
    Separator2, SelectMode, PanMode,
    Separator3, PreviousPage, PageField, NextPage, PageCount,
    Separator4, GoBack, GoForward,
    Separator5, Fit, Fill, CenterHorizontally, CenterVertically,
    Separator6, ZoomOut, ZoomField, ZoomIn,
    Separator7, RotateLeft, RotationField, RotateRight,
};
inline constexpr std::size_t TOOLBAR_CONTROLS = 32;

// Icon code points of the embedded icon font.
namespace icons {
inline constexpr char32_t LIST = 0xE2F0, BOOKMARKS = 0xE0EC, STACK = 0xE466, CHAT_CENTERED_TEXT = 0xE166,
                          MAGNIFYING_GLASS = 0xE30C, CAMERA = 0xE10E, MOON = 0xE330, SUN = 0xE472, CURSOR = 0xE1DC,
                          ARROWS_OUT_CARDINAL = 0xE0A4, CARET_LEFT = 0xE138, CARET_RIGHT = 0xE13A, ARROW_LEFT = 0xE058,
                          ARROW_RIGHT = 0xE06C, ARROWS_IN = 0xE09A, ARROWS_OUT = 0xE0A2,
                          ARROWS_IN_LINE_HORIZONTAL = 0xE530, ARROWS_IN_LINE_VERTICAL = 0xE532,
                          MAGNIFYING_GLASS_MINUS = 0xE30E, MAGNIFYING_GLASS_PLUS = 0xE310,
                          ARROW_COUNTER_CLOCKWISE = 0xE038, ARROW_CLOCKWISE = 0xE036;
}  // namespace icons

// The controls' rectangles (toolkit units) as last drawn, in `ToolbarControl` order; a control
// not drawn has an empty rectangle. A resource when present: tests and tools read it to click
// or inspect a control.
struct ToolbarLayout {
    std::array<ImRect, TOOLBAR_CONTROLS> rects{};
    ImRect& operator[](ToolbarControl control) { return rects[static_cast<std::size_t>(control)]; }
};

// The main camera as the toolbar reads and writes it.
struct ToolbarCamera {
    float scale = 1.0F;  // the orthographic projection's scale
    input::LogicalViewport viewport;
    std::array<std::uint32_t, 2> view_size{0, 0};  // physical pixels
    render::Transform& transform;
    VitrelCameraEffects& effects;
};

// The action slots the toolbar writes; null where the slot does not exist.
struct ToolbarActions {
    utils::Action<JumpToPage>* jump_to_page = nullptr;  // taken here
    utils::Action<SavePageLocationInHistory>* save_location = nullptr;
    utils::Action<document::JumpBackward>* jump_backward = nullptr;
    utils::Action<document::JumpForward>* jump_forward = nullptr;
    utils::Action<input::FitPage>* fit_page = nullptr;
    utils::Action<input::FillPage>* fill_page = nullptr;
    utils::Action<input::CenterHorizontally>* center_horizontally = nullptr;
    utils::Action<input::CenterVertically>* center_vertically = nullptr;
    utils::Action<input::ZoomCamera>* zoom = nullptr;
    utils::Action<input::SetCameraZoom>* set_zoom = nullptr;
    utils::Action<input::RotateCamera>* rotate = nullptr;
};

struct ToolbarContext {
    UiState& state;
    const settings::AppSettings& settings;
    ToolbarCamera camera;
    input::ActiveMouseMode* mouse_mode = nullptr;
    ToolbarActions actions;
    MainMenuCaptures menu;
    document::Document* document = nullptr;
    ToolbarLayout* layout = nullptr;
};

// Sends `value` through `slot` when the slot exists.
template <class T>
void send_action(utils::Action<T>* slot, T value) {
    if (slot != nullptr) slot->send(std::move(value));
}

// The top panel's contents: the row in a horizontal-only scroll area, with the menu style.
void toolbar_panel_ui(ToolbarContext& context);
// The row itself.
void draw_toolbar(ToolbarContext& context);

// 100 × the view's zoom level (the camera handler's): 100 shows a page at its printed size.
float current_zoom_percent(const ToolbarCamera& camera, const settings::AppSettings& settings);
// The view's rotation θ (the camera handler's) in degrees, in [0, 360).
float current_rotation_degrees(const render::Transform& transform);

// The vertical start that centres an item of `height` in the row (the row helpers place it).
struct ToolbarRow {
    float top = 0.0F;     // window-local y of the row
    float height = 0.0F;  // the tallest item's height
    bool first = true;
    // Moves the cursor to the next slot of the row for an item of `item_height`.
    void place(float item_height);
};

// The pieces shared by the row, its menus and the navigation fields.
// An icon button whose tooltip names the command and shows its binding(s).
gui::kit::Response toolbar_button(char32_t codepoint, std::string_view tooltip, const settings::Keybinding& keybinding,
                                  gui::kit::WidgetId id);
gui::kit::Response toolbar_button_two_keys(char32_t codepoint, std::string_view tooltip,
                                           const settings::Keybinding& keybinding,
                                           const settings::Keybinding& second, gui::kit::WidgetId id);

// One (action, gesture) row of a mouse-mode tooltip.
struct MouseModeHint {
    std::string_view action;
    std::string_view gesture;
};
extern const std::array<MouseModeHint, 6> SELECT_MODE_HINTS;
extern const std::array<MouseModeHint, 6> PAN_MODE_HINTS;

// A selectable icon button for `mode`: selected while it is the chosen mode; activating it while
// not selected chooses it. Outlined in orange while `mode` is the override.
gui::kit::Response mouse_mode_button(input::ActiveMouseMode& active, input::MouseMode mode, char32_t codepoint,
                                     std::string_view text, const settings::Keybinding& keybinding,
                                     std::span<const MouseModeHint> hints, gui::kit::WidgetId id);

// Tooltip bodies: the title, then the key cap(s).
void keybinding_tooltip(std::string_view text, const settings::Keybinding& keybinding,
                        const settings::Keybinding* second = nullptr);
void tooltip_title(std::string_view text);
// The framed, grey text of a binding (`keybinding_text`), hover-only: clicks reach what lies below.
void keybinding_cap(const settings::Keybinding& keybinding);

// Runs `body` inside the last item's tooltip when it shows, with the pop-up's top and bottom
// margins 2 points smaller than other pop-ups'.
template <class Body>
void toolbar_tooltip(Body&& body);

// ---- implementation of the template ------------------------------------------------------------

bool begin_toolbar_tooltip();
void end_toolbar_tooltip();

template <class Body>
void toolbar_tooltip(Body&& body) {
    if (!begin_toolbar_tooltip()) return;
    body();
    end_toolbar_tooltip();
}

}  // namespace qx::core::ui
