/*
 * Draws the kit's editors on top of the toolkit's widgets and tracks which of them has the
 * keyboard. Focus requests, the current holder and the text being typed live in the KitState
 * shared by these functions, so an edit can span many frames while callers keep only the value. A
 * request is stored first and consumed when the editor with that id is next drawn. Editors push
 * the caller's id around their own items, and report changes, hovering and their rectangle in a
 * Response.
 */
#include "qx_gui/kit/editors.hpp"

#include "kit/kit_state.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <charconv>
#include <cmath>
#include <limits>

namespace qx::gui::kit {

// One request is kept at a time, so a later call replaces an earlier one that no editor has taken
// yet.
void request_focus(WidgetId id) {
    detail::KitState& kit = detail::state();
    kit.focus_request = id.value;
    kit.focus_request_frame = ImGui::GetFrameCount();
}

namespace {

// The toolkit's text field over a std::string, grown as the user types.
int grow_string(ImGuiInputTextCallbackData* data) {
    // BufTextLen excludes the terminator, which std::string keeps by itself. Resizing may move the
    // storage, so Buf must be pointed at the new address or the toolkit would go on writing to the
    // old one.
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        auto* text = static_cast<std::string*>(data->UserData);
        text->resize(static_cast<std::size_t>(data->BufTextLen));
        data->Buf = text->data();
    }
    return 0;
}

// The size passed counts the terminator: a string of capacity 15 offers 16 bytes. Longer text
// relies on the resize flag and callback, which are therefore added whatever flags the caller
// gives.
bool input_string(const char* id, std::string& text, ImGuiInputTextFlags flags = 0) {
    return ImGui::InputText(id, text.data(), text.capacity() + 1, flags | ImGuiInputTextFlags_CallbackResize, grow_string, &text);
}

// Takes the keyboard for `id` when it was asked for; call just before the editor is submitted.
bool take_focus_request(ImGuiID id) {
    detail::KitState& kit = detail::state();
    // Zero means no request, so an id of zero must not match it. Clearing the request below makes
    // it work once.
    if (kit.focus_request != id || id == 0) return false;
    kit.focus_request = 0;
    kit.held = 0;  // an editor taking the keyboard takes it from a holder too
    return true;
}

// Moves the keyboard to the next item submitted. The window becomes the navigation window first:
// the toolkit only lands a focus request inside the navigation window's own focus scope, which a
// request from a window that never had the focus would not match.
void focus_next_item() {
    ImGui::FocusWindow(ImGui::GetCurrentWindow());
    ImGui::SetKeyboardFocusHere();
}

// Key repeat is off, so holding Escape down counts as one press.
bool escape_pressed() { return ImGui::IsKeyPressed(ImGuiKey_Escape, false); }

}  // namespace

// A text field being typed into loses the toolkit's active id here, so that it and the new holder
// do not both receive keys.
void hold_focus(WidgetId id, bool locked) {
    detail::KitState& kit = detail::state();
    kit.held = id.value;
    kit.held_locked = locked;
    if (ImGui::GetCurrentContext()->ActiveId != 0 && kit.typing_field != 0) ImGui::ClearActiveID();
}

// The claim covers this frame and the next, so a modal window has to repeat the call on every
// frame it stays open.
void claim_keyboard() { detail::state().claim_frame = ImGui::GetFrameCount(); }

void release_focus() {
    detail::KitState& kit = detail::state();
    kit.held = 0;
    kit.held_locked = false;
}

// Zero stands for no holder, so an id of zero is rejected before the comparison.
bool held_focus_last_frame(WidgetId id) { return id.value != 0 && detail::state().held_last_frame == id.value; }

// Covers three cases: a widget holding the keyboard through hold_focus, a text_field that is the
// toolkit's active item, and a drag value being typed into. The last two need some toolkit item to
// be active.
bool has_focus(WidgetId id) {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    if (detail::state().held == id.value && id.value != 0) return true;
    if (g.ActiveId == 0) return false;
    // Rebuilds the id that text_field gives its inner item, so the pushed id and the "##text"
    // label must stay the same in both places.
    ImGui::PushOverrideID(id.value);
    const ImGuiID field = ImGui::GetID("##text");
    ImGui::PopID();
    return g.ActiveId == field || detail::state().editing == id.value;
}

Response text_field(WidgetId id, std::string& text, const TextFieldOptions& options) {
    Response response;
    ImGui::PushOverrideID(id.value);
    const ImGuiID field = ImGui::GetID("##text");
    ImGuiContext& g = *ImGui::GetCurrentContext();
    if (take_focus_request(id.value)) focus_next_item();
    // Escape ends editing, with the text as typed or with the text the field had when it took
    // the keyboard (whoever let go of the keyboard first this frame: the field or the toolkit).
    detail::KitState& kit = detail::state();
    const bool escape = escape_pressed() || ImGui::GetKeyData(ImGuiKey_Escape)->DownDuration == 0.0F;
    std::optional<std::string> revert_to;
    if (kit.typing_field == field && escape) {
        // The saved text is moved out before typing_field is cleared, and applied only after the
        // toolkit's call below.
        if (!options.escape_keeps_text) revert_to = std::move(kit.typing_initial);
        if (g.ActiveId == field) ImGui::ClearActiveID();
        kit.typing_field = 0;
    }
    // A negative width becomes -FLT_MIN, which makes the toolkit stretch the item to the right
    // edge.
    ImGui::SetNextItemWidth(options.width_points < 0.0F ? -FLT_MIN : units(options.width_points));
    ImGuiIO& io = ImGui::GetIO();
    const bool keep_before = io.ConfigInputTextEnterKeepActive;
    // This setting is global to the toolkit, so it is changed for the one call and then put back;
    // otherwise other fields would inherit it.
    io.ConfigInputTextEnterKeepActive = options.enter_keeps_focus;
    // Copied before the toolkit can alter it, because this becomes the text Escape restores. A
    // field already being typed into keeps the copy from when it started, so no new one is made.
    const std::string before = g.ActiveId == field || kit.typing_field == field ? std::string() : text;
    response.changed = input_string("##text", text) || response.changed;
    io.ConfigInputTextEnterKeepActive = keep_before;
    // After the toolkit's call, which writes back the text of a field that just let go.
    if (revert_to && text != *revert_to) {
        text = std::move(*revert_to);
        response.changed = true;
    }
    // Compared after the toolkit's call, which is where the field gains or loses the keyboard. A
    // field that lost it clears only its own mark, leaving alone a record that another field has
    // made.
    if (g.ActiveId == field && kit.typing_field != field) {
        kit.typing_field = field;
        kit.typing_initial = before;
    } else if (g.ActiveId != field && kit.typing_field == field) {
        kit.typing_field = 0;
    }
    response.hovered = ImGui::IsItemHovered();
    response.rect = g.LastItemData.Rect;
    ImGui::PopID();
    return response;
}

// Whitespace is dropped wherever it stands, so "1 000" reads as 1000. The sign is taken off by
// hand because from_chars refuses a leading plus. Empty, out-of-range or partly numeric text such
// as "5px" gives nullopt, while "inf" and "nan" do parse and are left for the caller to judge.
std::optional<double> parse_number(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') continue;
        if (text.compare(i, 3, "\xE2\x88\x92") == 0) {  // U+2212 MINUS SIGN
            clean += '-';
            // Together with the loop's own increment this passes all three bytes of the character.
            i += 2;
            continue;
        }
        clean += c;
    }
    std::string_view rest = clean;
    bool negative = false;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
        // Without this check "--5" would pass, since from_chars accepts a minus of its own.
        if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) return std::nullopt;
    }
    if (rest.empty()) return std::nullopt;
    double value = 0.0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value, std::chars_format::general);
    if (error != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
    return negative ? -value : value;
}

// Works in two modes under one id: a box that is dragged sideways, or a text field once
// kit.editing names it. A click or a focus request enters the second mode; Escape, Enter or losing
// the keyboard leaves it.
Response drag_value(WidgetId id, double& value, const DragValueOptions& options) {
    Response response;
    detail::KitState& kit = detail::state();
    // NaN is mapped to the minimum first, because std::clamp would hand it back unchanged. The
    // options must have min no greater than max.
    auto clamp = [&](double v) { return std::isnan(v) ? options.min : std::clamp(v, options.min, options.max); };
    // Written as a negated range test so that NaN, which fails both comparisons, is corrected too.
    if (options.clamp_on_draw && !(value >= options.min && value <= options.max)) {
        value = clamp(value);
        response.changed = true;
    }
    const auto number_text = [&](double v) {
        std::string text = fmt::format("{:.{}f}", v, std::max(0, options.decimals));
        // With two decimals, 1.50 becomes "1.5" and 2.00 becomes "2". The search for a point keeps
        // a whole number such as 100 from losing its zeros.
        if (options.trim_zeros && text.find('.') != std::string::npos) {
            text.erase(text.find_last_not_of('0') + 1);
            if (text.back() == '.') text.pop_back();
        }
        return text;
    };
    const std::string shown = number_text(value) + std::string(options.suffix);
    // The request is consumed even when this field is already being edited, but the text typed so
    // far is then kept.
    if (take_focus_request(id.value) && kit.editing != id.value) {
        kit.editing = id.value;
        kit.editing_started = true;
        kit.editing_frame = ImGui::GetFrameCount();
        kit.editing_text = number_text(value);
    }
    ImGui::PushOverrideID(id.value);
    if (kit.editing == id.value) {
        ImGuiContext& g = *ImGui::GetCurrentContext();
        const ImGuiID field = ImGui::GetID("##typed");
        if (g.ActiveId == field && escape_pressed()) {  // cancels: nothing applies
            ImGui::ClearActiveID();
            kit.editing = 0;
            ImGui::PopID();
            return response;
        }
        // Until the text field holds the keyboard, it keeps asking for it.
        if (kit.editing_started) focus_next_item();
        ImGui::SetNextItemWidth(ImGui::CalcItemWidth());
        const bool typed = input_string("##typed", kit.editing_text, ImGuiInputTextFlags_AutoSelectAll);
        response.rect = g.LastItemData.Rect;
        response.hovered = ImGui::IsItemHovered();
        // Read after the field is submitted, since that call can take or drop the keyboard.
        const bool active = g.ActiveId == field;
        auto apply = [&] {
            std::optional<double> parsed = parse_number(kit.editing_text);
            // Refuses typed NaN and an infinity that equals an infinite bound. With a finite
            // maximum of 100, typed "inf" passes this test and is clamped to 100.
            if (parsed && options.finite_typed_only &&
                (std::isnan(*parsed) || (*parsed == options.max && std::isinf(options.max)) ||
                 (*parsed == options.min && std::isinf(options.min)))) {
                parsed.reset();
            }
            if (parsed) {
                const double next = clamp(*parsed);
                if (next != value) {
                    value = next;
                    response.changed = true;
                }
            }
        };
        if (typed && options.apply_while_typing) apply();
        // editing_started stays set until the field really becomes active. An inactive field with
        // the flag set is still waiting for the keyboard, and only one with it cleared has
        // finished.
        if (active) {
            kit.editing_started = false;
        } else if (!kit.editing_started) {  // the keyboard went elsewhere: Enter or focus loss
            if (!options.apply_while_typing) apply();
            kit.editing = 0;
        }
        ImGui::PopID();
        return response;
    }
    const ImGuiID gid = ImGui::GetID("##drag");
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const ImVec2 text_size = ImGui::CalcTextSize(shown.data(), shown.data() + shown.size(), false);
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    // The box widens beyond the item width when the text and its padding need more room.
    const ImRect rect(pos, ImVec2(pos.x + std::max(ImGui::CalcItemWidth(), text_size.x + 2 * padding.x),
                                  pos.y + text_size.y + 2 * padding.y));
    ImGui::ItemSize(rect, padding.y);
    response.rect = rect;
    // Space is reserved by ItemSize even when this returns false for a clipped item, so the layout
    // does not shift while scrolling.
    if (ImGui::ItemAdd(rect, gid)) {
        bool hovered = false;
        bool held = false;
        const bool released = ImGui::ButtonBehavior(rect, gid, &hovered, &held, ImGuiButtonFlags_MouseButtonLeft);
        response.hovered = hovered;
        response.held = held;
        const ImGuiIO& io = ImGui::GetIO();
        if (held && ImGui::IsMouseDragging(ImGuiMouseButton_Left) && io.MouseDelta.x != 0.0F) {
            // Dividing by the UI scale keeps the drag equally fast at every scale: 10 pixels at
            // scale 2 with speed 0.1 add 0.5.
            const double next = clamp(value + io.MouseDelta.x / kit.scale * options.speed);
            if (next != value) {
                value = next;
                response.changed = true;
            }
        }
        // Letting go after a real drag must not open the text field, so the pointer has to have
        // stayed within the drag threshold.
        if (released && !ImGui::IsMouseDragPastThreshold(ImGuiMouseButton_Left)) {
            kit.editing = id.value;  // one click edits: the text field from the next frame
            kit.editing_started = true;
            kit.editing_frame = ImGui::GetFrameCount();
            kit.editing_text = number_text(value);
        }
        const ImGuiCol fill = held ? ImGuiCol_FrameBgActive : hovered ? ImGuiCol_FrameBgHovered : ImGuiCol_FrameBg;
        ImGui::RenderFrame(rect.Min, rect.Max, ImGui::GetColorU32(fill), true, ImGui::GetStyle().FrameRounding);
        ImGui::RenderTextClippedEx(ImGui::GetWindowDrawList(), rect.Min, rect.Max, shown.data(),
                                   shown.data() + shown.size(), &text_size, ImVec2(0.5F, 0.5F), &rect);
    }
    ImGui::PopID();
    return response;
}

Response slider(WidgetId id, float& value, float min, float max, bool logarithmic) {
    Response response;
    ImGui::PushOverrideID(id.value);
    const float before = value;
    response.changed = ImGui::SliderFloat("##slider", &value, min, max, "%.3g",
                                          ImGuiSliderFlags_AlwaysClamp | (logarithmic ? ImGuiSliderFlags_Logarithmic : 0));
    // The toolkit's clamp applies to user input, so the incoming value is clamped here as well. A
    // value of 12 with a maximum of 10 becomes 10 and is reported as changed without any input.
    value = std::clamp(std::isnan(value) ? min : value, min, max);
    response.changed = response.changed || value != before;
    response.hovered = ImGui::IsItemHovered();
    response.rect = ImGui::GetCurrentContext()->LastItemData.Rect;
    ImGui::PopID();
    return response;
}

// When this returns true the id stays pushed and the caller must finish with end_combo. When it
// returns false the id is already popped, and end_combo must not be called.
bool begin_combo(WidgetId id, std::string_view preview) {
    ImGui::PushOverrideID(id.value);
    // The toolkit would read "##" in a preview; the kit draws the preview itself, verbatim.
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    // Position and draw list are taken before BeginCombo, which moves the cursor and, when open,
    // makes the popup the current window.
    const ImRect frame(pos, ImVec2(pos.x + ImGui::CalcItemWidth(), pos.y + ImGui::GetFrameHeight()));
    const bool open = ImGui::BeginCombo("##combo", nullptr, ImGuiComboFlags_None);
    // Leaves out the arrow button at the right, a square as wide as the frame is high.
    ImRect text_rect(ImVec2(frame.Min.x + ImGui::GetStyle().FramePadding.x, frame.Min.y),
                     ImVec2(frame.Max.x - ImGui::GetFrameHeight(), frame.Max.y));
    if (!text_rect.IsInverted()) {
        const ImVec2 size = ImGui::CalcTextSize(preview.data(), preview.data() + preview.size(), false);
        ImGui::RenderTextClippedEx(draw, text_rect.Min, text_rect.Max, preview.data(), preview.data() + preview.size(),
                                   &size, ImVec2(0.0F, 0.5F), &text_rect);
    }
    if (!open) ImGui::PopID();
    return open;
}

void end_combo() {
    // The popup has to end first: the id was pushed on the parent window's stack, which is current
    // again only afterwards.
    ImGui::EndCombo();
    ImGui::PopID();
}

void tooltip_text(std::string_view text) {
    if (ImGui::BeginTooltip()) {
        // Passing the end pointer lets the view lack a terminator.
        ImGui::TextUnformatted(text.data(), text.data() + text.size());
        ImGui::EndTooltip();
    }
}

namespace {

// Expects three or four channels and reads the fourth byte only when count is 4. Bytes become
// floats for the toolkit and are written back only after an edit.
Response color_button(WidgetId id, std::uint8_t* channels, int count) {
    Response response;
    ImGui::PushOverrideID(id.value);
    float color[4] = {channels[0] / 255.0F, channels[1] / 255.0F, channels[2] / 255.0F,
                      count == 4 ? channels[3] / 255.0F : 1.0F};
    const ImGuiColorEditFlags flags = ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel |
                                      ImGuiColorEditFlags_Uint8 | (count == 4 ? ImGuiColorEditFlags_AlphaBar : ImGuiColorEditFlags_NoAlpha);
    const bool edited = count == 4 ? ImGui::ColorEdit4("##color", color, flags) : ImGui::ColorEdit3("##color", color, flags);
    if (edited) {
        for (int i = 0; i < count; ++i) {
            // Rounds to the nearest byte, so 0.5 gives 127.5 and then 128. An edit too small to
            // alter a byte does not count as a change.
            const auto next = static_cast<std::uint8_t>(std::lround(std::clamp(color[i], 0.0F, 1.0F) * 255.0F));
            response.changed = response.changed || next != channels[i];
            channels[i] = next;
        }
    }
    response.hovered = ImGui::IsItemHovered();
    response.rect = ImGui::GetCurrentContext()->LastItemData.Rect;
    ImGui::PopID();
    return response;
}

}  // namespace

// The array reference fixes the channel count at compile time, so it cannot disagree with the
// count passed on.
Response color_button_rgb(WidgetId id, std::uint8_t (&rgb)[3]) { return color_button(id, rgb, 3); }
Response color_button_rgba(WidgetId id, std::uint8_t (&rgba)[4]) { return color_button(id, rgba, 4); }

}  // namespace qx::gui::kit
