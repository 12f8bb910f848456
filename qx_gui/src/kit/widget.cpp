/*
 * Holds the kit's state for each ImGui context and builds the basic widgets on it. begin_frame()
 * stores the scale and context that units() and the font lookup read, so it has to run before the
 * frame's widgets. A laid-out widget computes its rectangle, advances the layout, resolves its id
 * once, passes both to interact() and draws from the returned response if visible. A zero id
 * becomes an automatic one that depends on call order. The keyboard queries take a context
 * pointer, so they also work for a context that is not current.
 */
#include "qx_gui/kit/widget.hpp"

#include "kit/draw_markers.hpp"
#include "kit/kit_state.hpp"

#include <cmath>
#include <memory>

namespace qx::gui::kit {

namespace detail {

namespace {
std::unordered_map<ImGuiContext*, std::unique_ptr<KitState>>& states() {
    // Each state sits behind its own pointer, so references from state() survive rehashing and end
    // only with forget().
    static std::unordered_map<ImGuiContext*, std::unique_ptr<KitState>> map;
    return map;
}
}  // namespace

KitState& state() {
    auto& slot = states()[ImGui::GetCurrentContext()];
    if (!slot) slot = std::make_unique<KitState>();
    return *slot;
}

void begin_frame(GuiContext& context, float scale) {
    KitState& kit = state();
    kit.context = &context;
    kit.scale = scale;
    // Copied before the release below, so it still names the previous holder when the keyboard is
    // let go in this frame.
    kit.held_last_frame = kit.held;
    // A held keyboard goes on Escape, Tab or a press outside the widget, unless locked; the
    // holder drew itself last frame, so the toolkit knows whether the pointer is over it.
    if (kit.held != 0 && !kit.held_locked) {
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        const bool press_elsewhere = ImGui::IsMouseClicked(ImGuiMouseButton_Left) && g.HoveredIdPreviousFrame != kit.held;
        if (ImGui::IsKeyPressed(ImGuiKey_Escape, false) || ImGui::IsKeyPressed(ImGuiKey_Tab, false) || press_elsewhere) {
            kit.held = 0;
        }
    }
}

bool holds_keyboard(ImGuiContext* context) {
    // Uses find, so asking about an unknown context creates no state for it.
    auto it = states().find(context);
    return it != states().end() && it->second->held != 0;
}

bool editor_focus_pending(ImGuiContext* context) {
    auto it = states().find(context);
    if (it == states().end()) return false;
    const KitState& kit = *it->second;
    const int frame = context->FrameCount;
    // A request counts in its own frame and the next: one made in frame 10 is pending in 10 and
    // 11, not in 12. The same window applies to an editor that has just started.
    return (kit.focus_request != 0 && frame - kit.focus_request_frame <= 1) ||
           (kit.editing != 0 && kit.editing_started && frame - kit.editing_frame <= 1);
}

bool keyboard_claimed(ImGuiContext* context) {
    auto it = states().find(context);
    return it != states().end() && context->FrameCount - it->second->claim_frame <= 1;
}

// Has to run when a context is destroyed, or a later context at the same address would inherit its
// state.
void forget(ImGuiContext* context) { states().erase(context); }

}  // namespace detail

float units(float points) { return points * detail::state().scale; }

// Rounds to the nearest 1/32 of a pixel: 10.02 becomes 321/32, or 10.03125.
float snap(float value) { return std::round(value * 32.0F) / 32.0F; }
ImVec2 snap(ImVec2 value) { return ImVec2(snap(value.x), snap(value.y)); }

WidgetId WidgetId::of(std::uint64_t index) {
    // Adding one keeps index 0 from becoming a null pointer. The hash includes the current ID
    // stack, so equal indices in different scopes do not clash.
    return WidgetId{ImGui::GetID(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(index + 1)))};
}

WidgetId WidgetId::named(std::string_view fixed_name) {
    return WidgetId{ImGui::GetID(fixed_name.data(), fixed_name.data() + fixed_name.size())};
}

namespace {

// The window's next automatic id of this frame.
ImGuiID next_auto_id() {
    detail::KitState& kit = detail::state();
    const int frame = ImGui::GetFrameCount();
    // The counters are cleared by the first automatic id of a new frame, so numbering restarts
    // without a separate call.
    if (kit.auto_id_frame != frame) {
        kit.auto_id_frame = frame;
        kit.auto_ids.clear();
    }
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // Numbers follow call order within a window. A widget that appears only sometimes shifts the
    // ids after it, so widgets whose state must persist need explicit ids.
    const int n = kit.auto_ids[window->ID]++;
    return window->GetID(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(0x4B495400U + n)));
}

ImGuiID resolve(WidgetId id) { return id.value != 0 ? id.value : next_auto_id(); }

// Registers `rect` as a widget and runs the toolkit's click behaviour (pressed on release).
Response interact(ImRect rect, ImGuiID id, ImGuiButtonFlags flags = 0) {
    Response response;
    response.rect = rect;
    // A clipped item reports its rectangle with no interaction.
    if (!ImGui::ItemAdd(rect, id)) return response;
    bool hovered = false;
    bool held = false;
    // Only the primary button presses; keyboard activation counts as a primary click.
    const bool pressed = ImGui::ButtonBehavior(rect, id, &hovered, &held, flags | ImGuiButtonFlags_MouseButtonLeft);
    response.hovered = hovered;
    response.held = held;
    response.clicked = pressed;
    // Only the release is tested, so a right press that began elsewhere counts if it ends here.
    response.secondary_clicked = hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Right);
    return response;
}

// Draws `text` verbatim, clipped to `rect`, aligned by `align`.
void draw_text(ImRect rect, std::string_view text, ImVec2 align) {
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // The false argument measures any "##" part too, since it is drawn like other text.
    const ImVec2 size = ImGui::CalcTextSize(begin, end, false);
    ImGui::RenderTextClippedEx(ImGui::GetWindowDrawList(), rect.Min, rect.Max, begin, end, &size, align, &rect);
}

}  // namespace

// Leaves the layout cursor alone, so it can lie over content that is already placed.
Response click_area(ImRect rect, WidgetId id) { return interact(rect, resolve(id)); }

void label(std::string_view text) { ImGui::TextUnformatted(text.data(), text.data() + text.size()); }

Response button(std::string_view text, WidgetId id) {
    const ImVec2 text_size = ImGui::CalcTextSize(text.data(), text.data() + text.size(), false);
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    const float scale = detail::state().scale;
    // Converted back to points because the other overload multiplies by the scale: 60 pixels of
    // text with 4 of padding at scale 2 pass 34 points and come out as 68 pixels.
    return button(text, id, ImVec2((text_size.x + 2 * padding.x) / scale, (text_size.y + 2 * padding.y) / scale));
}

Response button(std::string_view text, WidgetId id, ImVec2 size_points) {
    const ImVec2 size = snap(ImVec2(units(size_points.x), units(size_points.y)));
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const ImRect rect(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    ImGui::ItemSize(size, ImGui::GetStyle().FramePadding.y);
    // Resolved once and reused, because a second call with a zero id would use up another
    // automatic number.
    const ImGuiID gid = resolve(id);
    Response response = interact(rect, gid);
    if (!ImGui::IsItemVisible()) return response;
    const ImGuiCol fill = response.held ? ImGuiCol_ButtonActive : response.hovered ? ImGuiCol_ButtonHovered : ImGuiCol_Button;
    ImGui::RenderNavHighlight(rect, gid);
    ImGui::RenderFrame(rect.Min, rect.Max, ImGui::GetColorU32(fill), true, ImGui::GetStyle().FrameRounding);
    ImRect inner = rect;
    // A negative expansion shrinks the box, so the label is aligned and clipped inside the
    // padding.
    inner.Expand(ImVec2(-ImGui::GetStyle().FramePadding.x, -ImGui::GetStyle().FramePadding.y));
    draw_text(inner, text, ImGui::GetStyle().ButtonTextAlign);
    return response;
}

namespace {

// A selectable line `width` wide (at least its text's width).
Response selectable_of_width(std::string_view text, WidgetId id, bool selected, float width) {
    const ImVec2 text_size = ImGui::CalcTextSize(text.data(), text.data() + text.size(), false);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    width = std::max(text_size.x, width);
    const ImRect rect(pos, ImVec2(pos.x + width, pos.y + text_size.y));
    // The layout advances by the text width alone, though the clickable row may be wider. Text of
    // 50 pixels in a 200 pixel region gets a 200 pixel row without widening the window's contents.
    ImGui::ItemSize(ImVec2(text_size.x, text_size.y));
    const ImGuiID gid = resolve(id);
    Response response = interact(rect, gid);
    if (!ImGui::IsItemVisible()) return response;
    if (selected || response.hovered) {
        const ImGuiCol fill = response.held ? ImGuiCol_HeaderActive : response.hovered ? ImGuiCol_HeaderHovered : ImGuiCol_Header;
        ImGui::RenderFrame(rect.Min, rect.Max, ImGui::GetColorU32(fill), false, 0.0F);
    }
    ImGui::RenderNavHighlight(rect, gid);
    draw_text(rect, text, ImVec2(0.0F, 0.0F));
    return response;
}

}  // namespace

Response selectable(std::string_view text, WidgetId id, bool selected) {
    return selectable_of_width(text, id, selected, ImGui::GetContentRegionAvail().x);
}

Response selectable_option(std::string_view text, WidgetId id, bool selected) {
    return selectable_of_width(text, id, selected, 0.0F);
}

Response close_cross(ImRect rect, WidgetId id) {
    rect = ImRect(snap(rect.Min), snap(rect.Max));
    // The cursor moves past the square as for any item laid out there.
    ImGui::SetCursorScreenPos(rect.Min);
    ImGui::ItemSize(rect.GetSize());
    const ImGuiID gid = resolve(id);
    Response response = interact(rect, gid);
    if (!ImGui::IsItemVisible()) return response;
    // Inactive, hovered and active (pressed or focused) strokes.
    const bool focused = ImGui::GetCurrentContext()->NavId == gid && !ImGui::GetCurrentContext()->NavDisableHighlight;
    // Being held or focused wins over hover. GetColorU32 applies the style's alpha, so the cross
    // fades inside a disabled block.
    const ImU32 stroke = ImGui::GetColorU32(response.held || focused ? STYLE.cross_active
                                            : response.hovered       ? STYLE.cross_hovered
                                                                     : STYLE.cross_inactive);
    // Only the strokes are inset; the whole square stays clickable.
    ImRect cross = rect;
    cross.Expand(-units(STYLE.cross_inset));
    const float width = std::max(1.0F, units(STYLE.cross_stroke));
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddLine(cross.Min, cross.Max, stroke, width);
    draw->AddLine(ImVec2(cross.Max.x, cross.Min.y), ImVec2(cross.Min.x, cross.Max.y), stroke, width);
    return response;
}

namespace detail {
// Neither body does anything: as callbacks they just mark a place in the draw list, where they can
// be recognised by address.
void premultiplied_on(const ImDrawList*, const ImDrawCmd*) {}
void premultiplied_off(const ImDrawList*, const ImDrawCmd*) {}
}  // namespace detail

// AddCallback closes the current draw command, so the geometry between the two markers gets
// commands of its own. Each begin needs its end.
void begin_premultiplied(ImDrawList& list) { list.AddCallback(detail::premultiplied_on, nullptr); }
void end_premultiplied(ImDrawList& list) { list.AddCallback(detail::premultiplied_off, nullptr); }

void fill_premultiplied(ImDrawList& list, ImVec2 min, ImVec2 max, ImU32 color) {
    begin_premultiplied(list);
    // One rectangle takes six indices and four vertices. PrimRect writes without reserving, and
    // the space has to be reserved after the marker so that it counts towards the new command.
    list.PrimReserve(6, 4);
    list.PrimRect(min, max, color);
    end_premultiplied(list);
}

// Pushes a level even for false, so end_disabled() is needed either way.
void begin_disabled(bool disabled) { ImGui::BeginDisabled(disabled); }
void end_disabled() { ImGui::EndDisabled(); }

}  // namespace qx::gui::kit
