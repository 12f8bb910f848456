/*
 * Draws a button that shows a key binding and, while it holds the keyboard, replaces that binding
 * with the next usable key or mouse press. Each call measures and places the button, settles who
 * has focus, looks for a candidate among the inputs just pressed, joins it with the held modifiers
 * and consumes the press. Painting comes last, from the focus that remains. The capture state is
 * shared by the buttons drawn with it, which lets Tab hand focus from one button to a later one.
 */
#include "ui/keybinding_editor.hpp"

#include "input/keybinding_matching.hpp"
#include "qx_gui/kit/editors.hpp"
#include "ui/keybinding_text.hpp"
#include "ui/settings_rows.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace qx::core::ui {

namespace kit = gui::kit;

namespace {

using settings::ButtonKind;
using settings::KeybindingButton;
using shell::KeyCode;
using shell::MouseButton;

// The binding variant of each framework key with the same name; none for the modifiers, Tab
// and the unnamed key.
const std::array<std::optional<ButtonKind>, shell::KEY_CODE_COUNT>& key_variants() {
    // Built by name lookup on the first call and kept, since the key sets do not change at run
    // time.
    static const auto table = [] {
        std::array<std::optional<ButtonKind>, shell::KEY_CODE_COUNT> variants{};
        for (std::size_t key = 1; key < shell::KEY_CODE_COUNT; ++key) {
            const std::string_view name = shell::key_code_name(static_cast<KeyCode>(key));
            const auto* found = std::find(settings::BUTTON_NAMES.begin(), settings::BUTTON_NAMES.end(), name);
            if (found != settings::BUTTON_NAMES.end()) {
                // The position in BUTTON_NAMES serves as the enum value, so the names must stay in
                // the order of ButtonKind.
                variants[key] = static_cast<ButtonKind>(found - settings::BUTTON_NAMES.begin());
            }
        }
        return variants;
    }();
    return table;
}

// Left and right give none, so the left click that focuses a button is never captured as its
// binding.
std::optional<KeybindingButton> mouse_variant(const MouseButton& button) {
    switch (button.kind) {
        case MouseButton::Kind::Left:
        case MouseButton::Kind::Right: return std::nullopt;
        case MouseButton::Kind::Middle: return KeybindingButton::key(ButtonKind::MouseMiddle);
        case MouseButton::Kind::Back: return KeybindingButton::key(ButtonKind::MouseBack);
        case MouseButton::Kind::Forward: return KeybindingButton::key(ButtonKind::MouseForward);
        case MouseButton::Kind::Other: return KeybindingButton::mouse_other(button.number);
    }
    return std::nullopt;
}

// Compares numbers only within one kind, which gives buttons pressed in the same frame a fixed
// order.
bool mouse_order(const MouseButton& a, const MouseButton& b) {
    return a.kind != b.kind ? a.kind < b.kind : a.number < b.number;
}

// Takes the captured button's press out of the input state it came from.
void consume_press(const KeybindingButton& button, shell::ButtonInput<KeyCode>& keys,
                   shell::ButtonInput<MouseButton>* mouse) {
    const input::KeybindingInput pressed = input::keybinding_button_input(button);
    if (const auto* mouse_button = std::get_if<MouseButton>(&pressed)) {
        if (mouse != nullptr) mouse->consume_press(*mouse_button);
    } else {
        keys.consume_press(std::get<input::KeyInput>(pressed).key);
    }
}

}  // namespace

// Keys win over mouse buttons, and the lowest enum value wins among several keys: with values 12
// and 7 pressed in one frame, 7 is taken whatever order the set yields. Inputs without a variant
// are skipped, so pressing Ctrl alone gives no candidate and capture goes on waiting.
std::optional<KeybindingButton> capture_candidate(const shell::ButtonInput<KeyCode>& keys,
                                                  const shell::ButtonInput<MouseButton>* mouse) {
    std::optional<KeyCode> lowest_key;
    for (const KeyCode key : keys.get_just_pressed()) {
        if (!key_variants()[static_cast<std::size_t>(key)]) continue;
        if (!lowest_key || key < *lowest_key) lowest_key = key;
    }
    if (lowest_key) return KeybindingButton::key(*key_variants()[static_cast<std::size_t>(*lowest_key)]);
    if (mouse == nullptr) return std::nullopt;
    std::optional<MouseButton> lowest_button;
    for (const MouseButton& button : mouse->get_just_pressed()) {
        if (!mouse_variant(button)) continue;
        if (!lowest_button || mouse_order(button, *lowest_button)) lowest_button = button;
    }
    return lowest_button ? mouse_variant(*lowest_button) : std::nullopt;
}

// Modifiers are read as held, not as just pressed: Ctrl put down some frames before the key still
// counts, and either side will do.
settings::Keybinding captured_binding(const shell::ButtonInput<KeyCode>& keys, KeybindingButton button) {
    return settings::Keybinding{.control = keys.any_pressed(KeyCode::ControlLeft, KeyCode::ControlRight),
                                .alt = keys.any_pressed(KeyCode::AltLeft, KeyCode::AltRight),
                                .shift = keys.any_pressed(KeyCode::ShiftLeft, KeyCode::ShiftRight),
                                .mac_cmd = false,
                                .button = button};
}

void keybinding_capture_button(KeybindingCapture& capture, settings::Keybinding& binding) {
    const bool conflict = capture.conflicts != nullptr && capture.conflicts->conflicts(binding);
    // The text and the conflict state are taken before the capture below, so a new binding is
    // painted from the next frame on.
    const std::string text = keybinding_text(binding);
    const ImVec2 text_size = ImGui::CalcTextSize(text.data(), text.data() + text.size(), false);
    const ImVec2 prompt_size = ImGui::CalcTextSize(CAPTURE_PROMPT.data(), CAPTURE_PROMPT.data() + CAPTURE_PROMPT.size(), false);
    const ImGuiStyle& style = ImGui::GetStyle();
    // Room for both the text and the prompt keeps the button's size when focus swaps them. With a
    // text 40 wide, a prompt 90 wide, a smaller minimum and a padding of 4, the width is 90 + 8 =
    // 98.
    const ImVec2 size(kit::snap(std::max({text_size.x, prompt_size.x, kit::units(CAPTURE_MIN_TEXT_WIDTH)}) + 2 * style.FramePadding.x),
                      kit::snap(std::max({text_size.y, prompt_size.y, 0.0F}) + 2 * style.FramePadding.y));
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const ImRect rect(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    ImGui::ItemSize(size, style.FramePadding.y);
    const kit::WidgetId id = kit::WidgetId::named("##binding");
    bool hovered = false;
    bool held = false;
    bool clicked = false;
    if (ImGui::ItemAdd(rect, id.value)) {
        clicked = ImGui::ButtonBehavior(rect, id.value, &hovered, &held, ImGuiButtonFlags_MouseButtonLeft);
    }
    const bool disabled = (ImGui::GetItemFlags() & ImGuiItemFlags_Disabled) != 0;
    // An enabled button drawn after the one that Tab left takes the focus and clears the flag, so
    // only one button gets it. A disabled button leaves the flag set for a later one.
    if (!disabled && (clicked || capture.tab_passes_focus)) {
        kit::hold_focus(id);
        capture.tab_passes_focus = false;
    }

    // A button that lost the keyboard since the last frame still gets this pass; otherwise it
    // could not notice the Tab that took its focus, nor a key pressed in that same frame.
    if (capture.keys != nullptr && (kit::has_focus(id) || kit::held_focus_last_frame(id))) {
        if (!kit::has_focus(id) && ImGui::IsKeyPressed(ImGuiKey_Tab, false)) capture.tab_passes_focus = true;
        const std::optional<KeybindingButton> candidate = capture_candidate(*capture.keys, capture.mouse);
        // Escape is never bound: the binding stays as it is and the press is left in the input
        // state for others.
        if (candidate && candidate->kind != ButtonKind::Escape) {
            binding = captured_binding(*capture.keys, *candidate);
            // Must follow the capture and use the same candidate; code reading these input states
            // later then does not act on the press as well.
            consume_press(*candidate, *capture.keys, capture.mouse);
            // The release names no widget, so it is done only while this button is the holder;
            // otherwise another widget's focus would be dropped.
            if (kit::has_focus(id)) kit::release_focus();
        }
    }

    // Read again because the capture above may have just released the focus.
    const bool focused = kit::has_focus(id);
    detail::note_editor(rect, focused ? CAPTURE_PROMPT : std::string_view(text));
    if (!ImGui::IsItemVisible()) return;
    const ImGuiCol fill = held || focused || clicked ? ImGuiCol_ButtonActive : hovered ? ImGuiCol_ButtonHovered : ImGuiCol_Button;
    ImGui::RenderFrame(rect.Min, rect.Max, ImGui::GetColorU32(fill), true, style.FrameRounding);
    const std::string_view shown = focused ? CAPTURE_PROMPT : std::string_view(text);
    const ImVec2 shown_size = focused ? prompt_size : text_size;
    ImRect inner = rect;
    inner.Expand(ImVec2(-style.FramePadding.x, -style.FramePadding.y));
    // Centres the text within the padding: 40 wide in an inner width of 90 starts 25 in. The lower
    // limit of 0 keeps the start from moving left of the padding.
    const ImVec2 at(inner.Min.x + std::max(0.0F, (inner.GetWidth() - shown_size.x) * 0.5F),
                    inner.Min.y + std::max(0.0F, (inner.GetHeight() - shown_size.y) * 0.5F));
    ImGui::GetWindowDrawList()->AddText(at, conflict ? CONFLICT_COLOR : ImGui::GetColorU32(ImGuiCol_Text), shown.data(),
                                        shown.data() + shown.size());
}

}  // namespace qx::core::ui
