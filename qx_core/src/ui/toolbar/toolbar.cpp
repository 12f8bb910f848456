// The toolbar's row and its shared pieces: buttons with key-cap tooltips, the mouse-mode buttons
// and the controls before the navigation group (nav_fields.cpp draws the rest).

#include "ui/toolbar/toolbar.hpp"

#include "qx_gui/kit/editors.hpp"
#include "qx_gui/kit/text.hpp"
#include "ui/keybinding_text.hpp"
#include "ui/main_window.hpp"
#include "ui/toolbar/nav_fields.hpp"
#include "ui/toolbar/toolbar_parts.hpp"

#include <imgui_internal.h>

#include <algorithm>

namespace qx::core::ui {

namespace kit = gui::kit;
using namespace toolbar_parts;

// Tooltip text only: `mouse_mode_button` measures and prints these rows, so editing a gesture here
// does not change what the mouse does.
const std::array<MouseModeHint, 6> SELECT_MODE_HINTS{{
    {"Select text", "Left-drag"},
    {"Scroll", "Scroll"},
    {"Zoom", "Ctrl + Scroll"},
    {"Pan", "Right-drag"},
    {"Rotate", "Ctrl + Right-drag"},
    {"Change pages", "Alt + Scroll"},
}};
const std::array<MouseModeHint, 6> PAN_MODE_HINTS{{
    {"Pan", "Left-drag"},
    {"Rotate", "Ctrl + Left-drag"},
    {"Zoom", "Scroll"},
    {"Scroll", "Ctrl + Scroll"},
    {"Select text", "Right-drag"},
    {"Change pages", "Ctrl + Alt + Scroll"},
}};

namespace {

// The size `icon_button_height` measures at. `kit::icon_button` is not passed it, so a change here
// moves the vertical centring without resizing the icons.
constexpr float ICON_POINTS = 20.0F;
constexpr float SEPARATOR_SPACING = 6.0F;
constexpr ImU32 CAP_TEXT = IM_COL32(160, 160, 160, 255);
constexpr ImU32 CAP_OUTLINE = IM_COL32(96, 96, 96, 255);
constexpr ImU32 OVERRIDE_OUTLINE = IM_COL32(230, 150, 70, 255);
// With alpha 0 the blend keeps the background whole and adds 10 of 255 to each colour channel.
// ImDrawList's own filled rectangle returns early at alpha 0, so the stripe has to go through
// `kit::fill_premultiplied`.
constexpr ImU32 HINT_STRIPE = IM_COL32(10, 10, 10, 0);  // premultiplied: an additive tint

void main_menu_button(ToolbarContext& context, ToolbarRow& row) {
    // Pushed before `place`, because `icon_button_height` reads FramePadding.y: the centring must
    // use the same zero padding the button is drawn with.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0F, 0.0F));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0.0F, 0.0F));
    row.place(icon_button_height());
    const kit::Response button = kit::icon_button(icons::LIST, kit::WidgetId::named("##main_menu_button"));
    record(context, ToolbarControl::Menu, button.rect);
    // Popped before the pop-up begins, so the menu does not inherit the zero spacing and padding.
    ImGui::PopStyleVar(2);
    // OpenPopup and BeginPopupEx must get the same id, and BeginPopupEx does not hash names
    // itself, so the id is computed once here in the toolbar window's scope.
    const ImGuiID popup = ImGui::GetID("##main_menu");
    if (button.clicked) ImGui::OpenPopup(popup);
    // Puts the menu's top left corner at the button's bottom left. This is queued each frame, but
    // `Appearing` applies it only when the pop-up shows up, and BeginPopupEx discards it while the
    // pop-up is closed.
    ImGui::SetNextWindowPos(ImVec2(button.rect.Min.x, button.rect.Max.y), ImGuiCond_Appearing);
    if (ImGui::BeginPopupEx(popup, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove)) {
        main_menu(context.state, context.settings, context.menu);
        ImGui::EndPopup();
    }
}

// Rows 3 to 11: the panel toggles, find, screenshot, dark mode and the mouse modes.
void draw_panel_and_mode_controls(ToolbarContext& context, ToolbarRow& row) {
    UiState& state = context.state;
    const settings::AppSettings& s = context.settings;
    if (table_button(context, row, ToolbarControl::Outline, icons::BOOKMARKS, "Outline", s.kb_toggle_outline)) {
        state.outline.open = !state.outline.open;
    }
    if (table_button(context, row, ToolbarControl::Layers, icons::STACK, "Layers", s.kb_toggle_layers)) {
        state.layers.open = !state.layers.open;
    }
    if (table_button(context, row, ToolbarControl::Annotations, icons::CHAT_CENTERED_TEXT, "Annotations",
                     s.kb_toggle_annotations)) {
        state.annotations_open = !state.annotations_open;
    }
    if (table_button(context, row, ToolbarControl::Find, icons::MAGNIFYING_GLASS, "Find", s.kb_show_find)) {
        // Only opening asks for the keyboard, so that typing goes to the search field at once;
        // closing leaves focus alone.
        if (state.find_open) {
            state.find_open = false;
        } else {
            state.find_open = true;
            kit::request_focus(kit::WidgetId{FIND_FIELD_ID});
        }
    }
    if (table_button(context, row, ToolbarControl::Screenshot, icons::CAMERA, "Screenshot", s.kb_show_screenshot)) {
        const ToolbarCamera& camera = context.camera;
        // Not a toggle like the panels: each click initialises the window again, from the area
        // visible now and the view's size in physical pixels.
        init_screenshot_window(state.screenshot, input::visible_area(camera.scale, camera.viewport), camera.view_size);
    }
    // A reference into the camera's effects, so the flip below takes effect there. The icon and
    // tooltip are chosen before the click is known and change on the next frame.
    bool& dark = context.camera.effects.dark_mode;
    if (table_button(context, row, ToolbarControl::DarkMode, dark ? icons::MOON : icons::SUN,
                     dark ? "Disable Dark Mode" : "Enable Dark Mode", s.kb_toggle_dark_mode)) {
        dark = !dark;
    }
    separator(context, row, ToolbarControl::Separator2);
    // Stands in when there is no mouse-mode resource: both buttons still draw, and a click changes
    // this local, which is dropped on return.
    input::ActiveMouseMode fallback;
    input::ActiveMouseMode& active = context.mouse_mode != nullptr ? *context.mouse_mode : fallback;
    const struct {
        ToolbarControl control;
        input::MouseMode mode;
        char32_t codepoint;
        std::string_view text;
        std::span<const MouseModeHint> hints;
    } modes[] = {{ToolbarControl::SelectMode, input::MouseMode::Select, icons::CURSOR, "Select Mode", SELECT_MODE_HINTS},
                 {ToolbarControl::PanMode, input::MouseMode::Pan, icons::ARROWS_OUT_CARDINAL, "Pan Mode", PAN_MODE_HINTS}};
    for (const auto& m : modes) {
        row.place(icon_button_height());
        const kit::Response response = mouse_mode_button(active, m.mode, m.codepoint, m.text, s.kb_cycle_mouse_mode, m.hints,
                                                         kit::WidgetId::of(static_cast<std::uint64_t>(m.control)));
        record(context, m.control, response.rect);
    }
}

}  // namespace

namespace toolbar_parts {

// Measures one glyph and adds the current FramePadding.y twice, so it must be called under the
// style the button will be drawn with. In the toolbar's menu style that padding is 0 and the
// result is the glyph's height alone.
float icon_button_height() {
    const std::string glyph = kit::icon_text(icons::LIST);
    const kit::TextRun run{.text = glyph, .family = kit::icon_family(), .points = ICON_POINTS};
    return kit::rich_text_size(std::span(&run, 1)).y + 2 * ImGui::GetStyle().FramePadding.y;
}

void record(ToolbarContext& context, ToolbarControl control, const ImRect& rect) {
    if (context.layout != nullptr) (*context.layout)[control] = rect;
}

void separator(ToolbarContext& context, ToolbarRow& row, ToolbarControl control) {
    // An item as tall as the row gets a centring offset of 0, so the line starts at the row's top.
    row.place(row.height);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const ImRect rect(pos, ImVec2(pos.x + kit::units(SEPARATOR_SPACING), pos.y + row.height));
    // ItemSize advances the layout and ItemAdd registers the rectangle; id 0 keeps it from taking
    // clicks or focus.
    ImGui::ItemSize(rect.GetSize());
    ImGui::ItemAdd(rect, 0);
    // Rounded down to a whole coordinate so the line does not shift between positions: a rectangle
    // from 100.5 to 106.5 has its centre at 103.5 and draws at 103.
    const float x = std::floor(rect.GetCenter().x);
    ImGui::GetWindowDrawList()->AddLine(ImVec2(x, rect.Min.y), ImVec2(x, rect.Max.y), ImGui::GetColorU32(ImGuiCol_Separator));
    record(context, control, rect);
}

// The widget id is the control's enum value, so a control may be drawn only once per frame in this
// id scope. The caller applies the click's effect; nothing here changes state.
bool table_button(ToolbarContext& context, ToolbarRow& row, ToolbarControl control, char32_t codepoint,
                  std::string_view tooltip, const settings::Keybinding& keybinding) {
    row.place(icon_button_height());
    const kit::Response response =
        toolbar_button(codepoint, tooltip, keybinding, kit::WidgetId::of(static_cast<std::uint64_t>(control)));
    record(context, control, response.rect);
    return response.clicked;
}

}  // namespace toolbar_parts

void ToolbarRow::place(float item_height) {
    // SameLine resets the cursor's y to the previous line's, so it has to come before
    // SetCursorPosY. The first item skips it, having nothing to its left.
    if (!first) ImGui::SameLine();
    first = false;
    // Half the spare height goes above the item: in a row 30 high at top 8, an item of 20 starts
    // at 8 + snap(5). An item taller than the row starts at the top instead of above it.
    ImGui::SetCursorPosY(top + kit::snap(std::max(0.0F, height - item_height) * 0.5F));
}

float current_zoom_percent(const ToolbarCamera& camera, const settings::AppSettings& settings) {
    return 100.0F * input::zoom_level(camera.scale, camera.viewport, settings);
}

float current_rotation_degrees(const render::Transform& transform) {
    // The factor is 180/π, so 1.5707964 radians give 90 degrees. The range comes from
    // `view_rotation`; nothing is wrapped here.
    return input::view_rotation(transform) * 57.29578F;
}

bool begin_toolbar_tooltip() {
    // Tests the last submitted item, so a tooltip must follow its button with no item between.
    // NoSharedDelay makes each button wait its own delay, even when the pointer comes from a
    // neighbour whose tooltip was showing.
    if (!ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNormal | ImGuiHoveredFlags_NoSharedDelay)) return false;
    const ImVec2 padding = ImGui::GetStyle().WindowPadding;
    // Clamped at 0 for styles with little padding. The window takes its padding when it begins, so
    // the pop right after BeginTooltip leaves the tooltip's margins reduced while its contents see
    // the usual style.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(padding.x, std::max(0.0F, padding.y - kit::units(2.0F))));
    const bool open = ImGui::BeginTooltip();
    ImGui::PopStyleVar();
    // On false `end_toolbar_tooltip` must not be called; the `toolbar_tooltip` template keeps that
    // pairing.
    return open;
}

void end_toolbar_tooltip() { ImGui::EndTooltip(); }

void tooltip_title(std::string_view text) {
    const ImVec2 padding(0.0F, kit::units(2.0F));
    // The `false` keeps anything after "##" in the measured size, matching AddText, which draws
    // the whole string.
    const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size(), false);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const ImRect rect(pos, ImVec2(pos.x + size.x + 2 * padding.x, pos.y + size.y + 2 * padding.y));
    // The second argument is the text's baseline offset. It lets SameLine line the title up with a
    // key cap, whose text is inset as well.
    ImGui::ItemSize(rect.GetSize(), padding.y);
    if (ImGui::ItemAdd(rect, 0)) {
        ImGui::GetWindowDrawList()->AddText(ImVec2(pos.x + padding.x, pos.y + padding.y), ImGui::GetColorU32(ImGuiCol_Text),
                                            text.data(), text.data() + text.size());
    }
}

// Takes its inset from the current FramePadding, so the caller sets the cap's size by pushing that
// style variable.
void keybinding_cap(const settings::Keybinding& keybinding) {
    const std::string text = keybinding_text(keybinding);
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size(), false);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const ImRect rect(pos, ImVec2(pos.x + size.x + 2 * padding.x, pos.y + size.y + 2 * padding.y));
    ImGui::ItemSize(rect.GetSize(), padding.y);
    // A clipped cap skips drawing only; ItemSize has already reserved its space.
    if (!ImGui::ItemAdd(rect, 0)) return;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddText(ImVec2(pos.x + padding.x, pos.y + padding.y), CAP_TEXT, text.data(), text.data() + text.size());
    // The outline never gets thinner than 1, however small the scale makes a unit.
    draw->AddRect(rect.Min, rect.Max, CAP_OUTLINE, kit::units(4.0F), 0, std::max(1.0F, kit::units(1.0F)));
}

void keybinding_tooltip(std::string_view text, const settings::Keybinding& keybinding, const settings::Keybinding* second) {
    tooltip_title(text);
    ImGui::SameLine(0.0F, ImGui::GetStyle().ItemSpacing.x + kit::units(8.0F));
    // The vertical 2 units equal the inset in `tooltip_title`, so the title and the caps come out
    // at the same height with their text on one baseline.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(kit::units(4.0F), kit::units(2.0F)));
    keybinding_cap(keybinding);
    if (second != nullptr) {
        ImGui::SameLine();
        keybinding_cap(*second);
    }
    ImGui::PopStyleVar();
}

kit::Response toolbar_button(char32_t codepoint, std::string_view tooltip, const settings::Keybinding& keybinding,
                             kit::WidgetId id) {
    const kit::Response response = kit::icon_button(codepoint, id);
    toolbar_tooltip([&] { keybinding_tooltip(tooltip, keybinding); });
    return response;
}

kit::Response toolbar_button_two_keys(char32_t codepoint, std::string_view tooltip, const settings::Keybinding& keybinding,
                                      const settings::Keybinding& second, kit::WidgetId id) {
    const kit::Response response = kit::icon_button(codepoint, id);
    toolbar_tooltip([&] { keybinding_tooltip(tooltip, keybinding, &second); });
    return response;
}

kit::Response mouse_mode_button(input::ActiveMouseMode& active, input::MouseMode mode, char32_t codepoint,
                                std::string_view text, const settings::Keybinding& keybinding,
                                std::span<const MouseModeHint> hints, kit::WidgetId id) {
    // Read once before the click is handled, so the colour push and pop agree and the highlight
    // moves on the next frame.
    const bool selected = active.mode == mode;
    if (selected) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetColorU32(ImGuiCol_Header));
    kit::Response response = kit::icon_button(codepoint, id);
    if (selected) ImGui::PopStyleColor();
    toolbar_tooltip([&] {
        keybinding_tooltip(text, keybinding);
        ImGui::Dummy(ImVec2(0.0F, kit::units(SEPARATOR_SPACING) * 0.5F));
        ImGui::Separator();
        ImGui::Dummy(ImVec2(0.0F, kit::units(SEPARATOR_SPACING) * 0.5F));
        // One column for all rows: the widest action plus 24 units. If the widest is 90 and the
        // gap 24, each gesture is placed with SameLine(114).
        float column = 0.0F;
        for (const MouseModeHint& hint : hints) {
            column = std::max(column, ImGui::CalcTextSize(hint.action.data(), hint.action.data() + hint.action.size()).x);
        }
        column += kit::units(24.0F);
        const float row_gap = ImGui::GetStyle().ItemSpacing.y;
        ImDrawList* draw = ImGui::GetWindowDrawList();
        for (std::size_t i = 0; i < hints.size(); ++i) {
            const ImVec2 pos = ImGui::GetCursorScreenPos();
            const float width = column + ImGui::CalcTextSize(hints[i].gesture.data(),
                                                             hints[i].gesture.data() + hints[i].gesture.size()).x;
            // Stripes rows 0, 2 and 4 of the six. The fill comes before the labels so that it lies
            // behind them, and reaches half a row gap above and below the text.
            if (i % 2 == 0) {
                kit::fill_premultiplied(*draw, ImVec2(pos.x, pos.y - row_gap * 0.5F),
                                        ImVec2(pos.x + width, pos.y + ImGui::GetTextLineHeight() + row_gap * 0.5F),
                                        HINT_STRIPE);
            }
            kit::label(hints[i].action);
            ImGui::SameLine(column);
            kit::label(hints[i].gesture);
        }
    });
    // Clicking the mode already chosen does nothing; `changed` is set here to report a real
    // switch.
    if (response.clicked && !selected) {
        active.mode = mode;
        response.changed = true;
    }
    // Independent of `selected`, so the outline can mark a button other than the highlighted one.
    // The rectangle is inset by half the stroke width to keep the stroke inside the button.
    if (active.override_mode() == mode) {
        const float width = kit::units(2.0F);
        ImGui::GetWindowDrawList()->AddRect(ImVec2(response.rect.Min.x + width * 0.5F, response.rect.Min.y + width * 0.5F),
                                            ImVec2(response.rect.Max.x - width * 0.5F, response.rect.Max.y - width * 0.5F),
                                            OVERRIDE_OUTLINE, kit::units(2.0F), 0, width);
    }
    return response;
}

void draw_toolbar(ToolbarContext& context) {
    // Cleared first, so controls not drawn this frame, such as those that need a Document, do not
    // keep last frame's rectangles.
    if (context.layout != nullptr) *context.layout = ToolbarLayout{};
    ToolbarRow row;
    row.top = ImGui::GetCursorPosY();
    // Fixed before the first item, since `place` centres each item against it.
    row.height = std::max({icon_button_height(), ImGui::GetFrameHeight(), ImGui::GetFontSize() + 2 * ImGui::GetStyle().FramePadding.y});
    main_menu_button(context, row);
    if (context.document == nullptr) return;
    separator(context, row, ToolbarControl::Separator1);
    draw_panel_and_mode_controls(context, row);
    separator(context, row, ToolbarControl::Separator3);
    draw_navigation_group(context, row);
}

void toolbar_panel_ui(ToolbarContext& context) {
    // Pushed outside the child, so its pop belongs after EndChild; the styles pushed inside are
    // popped inside.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(kit::units(4.0F), ImGui::GetStyle().ItemSpacing.y));
    // AutoResizeY fits the height to the row, while a row wider than the panel scrolls sideways.
    if (ImGui::BeginChild("##toolbar_scroll", ImVec2(0.0F, 0.0F), ImGuiChildFlags_AutoResizeY,
                          ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoBackground)) {
        // The menu style: bare icons until hovered.
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(kit::units(2.0F), 0.0F));
        ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0F);
        // Alpha 0 hides the button and field backgrounds. The chosen mouse mode pushes its own
        // button colour over this one to stay visible.
        ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 0));
        ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
        draw_toolbar(context);
        ImGui::PopStyleColor(2);
        ImGui::PopStyleVar(2);
    }
    // Must run even when BeginChild returned false, unlike the pop-up and tooltip ends.
    ImGui::EndChild();
    ImGui::PopStyleVar();
}

}  // namespace qx::core::ui
