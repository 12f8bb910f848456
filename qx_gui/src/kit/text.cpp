/*
 * Measures and draws text made of runs, each with its own font, size and colour, and builds
 * buttons, links, icons, headers and tooltips around it. The hand-drawn widgets share one order:
 * measure, read the cursor, advance the layout with ItemSize, then register with ItemAdd. When
 * ItemAdd reports the item as clipped, drawing is skipped but the layout has already moved, so
 * scrolling stays stable. Fonts and scale come from the kit state of the current ImGui context,
 * while the icon family is one setting for the whole process.
 */
#include "qx_gui/kit/text.hpp"

#include "kit/kit_state.hpp"
#include "qx_base/utf8.hpp"

#include <cmath>
#include <numbers>

namespace qx::gui::kit {

namespace {

ImFont* run_font(const TextRun& run) {
    detail::KitState& kit = detail::state();
    // Until begin_frame has stored a context, ImGui's current font is used and the run's family
    // and size have no effect.
    if (kit.context == nullptr) return ImGui::GetFont();
    return kit.context->font(run.family.empty() ? std::string_view(kit.context->default_family()) : run.family,
                             run.points);
}

ImVec2 run_size(const TextRun& run) {
    ImFont* font = run_font(run);
    // FontGlobalScale applies to the atlas's first font alone; other fonts are measured at their
    // own size. For a single line the resulting height equals this size, which is why the drawing
    // code passes that height to AddText as the font size. A run therefore has to be free of line
    // breaks.
    const float size = font->FontSize * (font->ContainerAtlas->Fonts[0] == font ? ImGui::GetIO().FontGlobalScale : 1.0F);
    ImVec2 text = font->CalcTextSizeA(size, FLT_MAX, 0.0F, run.text.data(), run.text.data() + run.text.size());
    // The gap before a run is part of its width, so drawing loops can step from run to run by the
    // width alone.
    text.x += units(run.leading_points);
    return text;
}

// Italic runs are drawn upright and then sheared by the style's shear.

}  // namespace

// Widths add up and the tallest run sets the height: runs of 40x16 and 25x24 give 65x24. No runs
// give a zero size.
ImVec2 rich_text_size(std::span<const TextRun> runs) {
    ImVec2 size(0.0F, 0.0F);
    for (const TextRun& run : runs) {
        const ImVec2 one = run_size(run);
        size.x += one.x;
        size.y = std::max(size.y, one.y);
    }
    return size;
}

Response rich_text(std::span<const TextRun> runs) {
    Response response;
    const ImVec2 size = rich_text_size(runs);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    response.rect = ImRect(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    ImGui::ItemSize(size);
    // Id 0 makes the text a passive item that can be hovered but not pressed. A clipped block
    // still returns its rectangle.
    if (!ImGui::ItemAdd(response.rect, 0)) return response;
    response.hovered = ImGui::IsItemHovered();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    float x = pos.x;
    for (const TextRun& run : runs) {
        ImFont* font = run_font(run);
        const ImVec2 one = run_size(run);
        const float y = pos.y + size.y - one.y;  // runs share the block's bottom
        const ImU32 color = run.color != 0 ? run.color : ImGui::GetColorU32(ImGuiCol_Text);
        // AddText appends to a buffer shared by the whole window, so the start index limits the
        // shear to this run's vertices.
        const int first_vertex = draw->VtxBuffer.Size;
        draw->AddText(font, one.y, ImVec2(x + units(run.leading_points), y), color, run.text.data(),
                      run.text.data() + run.text.size());
        if (run.italic) {
            const float baseline = y + one.y;
            for (int i = first_vertex; i < draw->VtxBuffer.Size; ++i) {
                ImDrawVert& v = draw->VtxBuffer[i];
                // Vertices on the bottom line stay put and higher ones move further. With a shear
                // of 0.25, a vertex 16 pixels above the bottom moves 4 pixels to the right.
                v.pos.x += (baseline - v.pos.y) * STYLE.italic_shear;
            }
        }
        x += one.x;
    }
    return response;
}

// A button with no background at rest, filled just while hovered or held. The id is used as given:
// zero is not replaced by an automatic id as in button(), so callers have to supply a real one.
Response rich_button(std::span<const TextRun> runs, WidgetId id) {
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    const ImVec2 text = rich_text_size(runs);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const ImRect rect(pos, ImVec2(pos.x + text.x + 2 * padding.x, pos.y + text.y + 2 * padding.y));
    // The second argument is the baseline offset, which lines the label up with plain text on the
    // same row.
    ImGui::ItemSize(rect.GetSize(), padding.y);
    Response response;
    response.rect = rect;
    if (!ImGui::ItemAdd(rect, id.value)) return response;
    bool hovered = false;
    bool held = false;
    response.clicked = ImGui::ButtonBehavior(rect, id.value, &hovered, &held, ImGuiButtonFlags_MouseButtonLeft);
    response.hovered = hovered;
    response.held = held;
    if (hovered || held) {
        ImGui::RenderFrame(rect.Min, rect.Max, ImGui::GetColorU32(held ? ImGuiCol_ButtonActive : ImGuiCol_ButtonHovered),
                           false, ImGui::GetStyle().FrameRounding);
    }
    ImDrawList* draw = ImGui::GetWindowDrawList();
    float x = pos.x + padding.x;
    for (const TextRun& run : runs) {
        const ImVec2 one = run_size(run);
        const ImU32 color = run.color != 0 ? run.color : ImGui::GetColorU32(ImGuiCol_Text);
        draw->AddText(run_font(run), one.y, ImVec2(x + units(run.leading_points), pos.y + padding.y + text.y - one.y),
                      color, run.text.data(),
                      run.text.data() + run.text.size());
        x += one.x;
    }
    return response;
}

void item_tooltip(std::string_view text, float margin_points) {
    // This asks about the last submitted item, so the call has to follow its widget directly.
    // NoSharedDelay makes the wait start again for each item when the pointer moves along a row.
    if (!ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNormal | ImGuiHoveredFlags_NoSharedDelay)) return;
    // A negative margin keeps the current style's padding, while zero really means none. The pop
    // at the end tests the same condition, and the two must stay in step.
    if (margin_points >= 0.0F) {
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(units(margin_points), units(margin_points)));
    }
    if (ImGui::BeginTooltip()) {
        ImGui::TextUnformatted(text.data(), text.data() + text.size());
        ImGui::EndTooltip();
    }
    if (margin_points >= 0.0F) ImGui::PopStyleVar();
}

void selectable_text(WidgetId id, std::string& text) {
    // The id replaces the top of the ID stack unhashed, so the fixed label below stays distinct
    // for each caller's id.
    ImGui::PushOverrideID(id.value);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
    // A tiny negative width stretches the field to the right edge of the region.
    ImGui::SetNextItemWidth(-FLT_MIN);
    // The size includes the terminator that std::string keeps after its characters. ReadOnly stops
    // edits, so the string never needs to grow.
    ImGui::InputText("##read_only", text.data(), text.size() + 1, ImGuiInputTextFlags_ReadOnly);
    ImGui::PopStyleColor();
    ImGui::PopID();
}

Response hyperlink(std::string_view text, std::string_view target, bool disabled,
                   const std::function<void(std::string_view)>& open) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetColorU32(ImGuiCol_ButtonHovered, 1.0F));
    ImGui::PushStyleColor(ImGuiCol_Header, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_HeaderActive, IM_COL32(0, 0, 0, 0));
    const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size(), false);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    ImGui::ItemSize(size);
    const ImRect rect(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    Response response;
    response.rect = rect;
    // The id comes from the target, not the visible text. Two links to one target in the same ID
    // scope would share an id, so they need separate scopes.
    const ImGuiID id = ImGui::GetID(target.data(), target.data() + target.size());
    if (ImGui::ItemAdd(rect, id)) {
        bool hovered = false;
        bool held = false;
        response.clicked = ImGui::ButtonBehavior(rect, id, &hovered, &held, ImGuiButtonFlags_MouseButtonLeft);
        response.hovered = hovered;
        response.held = held;
        ImDrawList* draw = ImGui::GetWindowDrawList();
        const ImU32 color = ImGui::GetColorU32(ImGuiCol_Text);
        draw->AddText(pos, color, text.data(), text.data() + text.size());
        if (hovered) draw->AddLine(ImVec2(pos.x, rect.Max.y - 1), ImVec2(rect.Max.x, rect.Max.y - 1), color);
        if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    ImGui::PopStyleColor(4);
    // The styles are popped before the callback runs, so whatever it draws is not tinted.
    // Disabling suppresses the callback alone: the link still shows hover and reports the click.
    // An empty function is skipped.
    if (response.clicked && !disabled && open) open(target);
    return response;
}

void spinner(float size_points) {
    const float size = units(size_points);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    ImGui::ItemSize(ImVec2(size, size));
    const ImRect rect(pos, ImVec2(pos.x + size, pos.y + size));
    if (!ImGui::ItemAdd(rect, 0)) return;
    const float radius = size * 0.5F - units(STYLE.spinner_inset);
    const ImVec2 centre = rect.GetCenter();
    const auto time = static_cast<float>(ImGui::GetTime());
    // The factors leave pi radians per second, so the arc's start makes a full turn every two
    // seconds.
    const float start = time * std::numbers::pi_v<float> * 2.0F * 0.5F;
    // The arc's length swings between half pi and one and a half pi, a quarter to three quarters
    // of a circle.
    const float sweep = std::numbers::pi_v<float> * (1.0F + 0.5F * std::sin(time * 2.0F));
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->PathArcTo(centre, radius, start, start + sweep, 24);
    draw->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, std::max(1.0F, units(STYLE.spinner_stroke)));
}

namespace {
std::string& icon_family_storage() {
    // Built on first use, so the family can be set even during static initialisation elsewhere.
    static std::string family;
    return family;
}
}  // namespace

void set_icon_family(std::string family) { icon_family_storage() = std::move(family); }
const std::string& icon_family() { return icon_family_storage(); }

std::string icon_text(char32_t codepoint) {
    // A code point becomes one to four bytes; U+E001, for example, gives EE 80 81.
    return base::encode_utf8(std::u32string_view(&codepoint, 1));
}

void icon(char32_t codepoint, float points) {
    // The run just views its text, so the encoded string has to live until drawing is done.
    const std::string text = icon_text(codepoint);
    const TextRun run{.text = text, .family = icon_family(), .points = points};
    rich_text(std::span<const TextRun>(&run, 1));
}

Response icon_button(char32_t codepoint, WidgetId id) {
    const std::string text = icon_text(codepoint);
    const TextRun run{.text = text, .family = icon_family(), .points = STYLE.icon_points};
    const ImVec2 glyph = rich_text_size(std::span(&run, 1));
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const ImRect rect(pos, ImVec2(pos.x + glyph.x + 2 * padding.x, pos.y + glyph.y + 2 * padding.y));
    ImGui::ItemSize(rect.GetSize(), padding.y);
    Response response;
    response.rect = rect;
    // Without an explicit id the glyph itself is hashed, so two buttons with the same icon in one
    // scope need ids of their own.
    const ImGuiID gid = id.value != 0 ? id.value : ImGui::GetID(text.c_str());
    if (!ImGui::ItemAdd(rect, gid)) return response;
    bool hovered = false;
    bool held = false;
    response.clicked = ImGui::ButtonBehavior(rect, gid, &hovered, &held, ImGuiButtonFlags_MouseButtonLeft);
    response.hovered = hovered;
    response.held = held;
    const ImGuiCol fill = held ? ImGuiCol_ButtonActive : hovered ? ImGuiCol_ButtonHovered : ImGuiCol_Button;
    ImGui::RenderFrame(rect.Min, rect.Max, ImGui::GetColorU32(fill), true, ImGui::GetStyle().FrameRounding);
    ImGui::GetWindowDrawList()->AddText(run_font(run), glyph.y, ImVec2(pos.x + padding.x, pos.y + padding.y),
                                        ImGui::GetColorU32(ImGuiCol_Text), text.data(), text.data() + text.size());
    return response;
}

Response menu_entry(std::string_view text, WidgetId id) {
    const Response response = selectable(text, id, false);
    // Closing the current popup closes the parent menus of the chain too (the toolkit's rule).
    if (response.clicked) ImGui::CloseCurrentPopup();
    return response;
}

bool collapsing_header(WidgetId id, std::string_view title, float title_points, bool default_open) {
    ImGui::PushOverrideID(id.value);
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID key = ImGui::GetID("##open");
    // The default is not stored, so it holds until the first click writes a value. The key lies
    // under the pushed id, which keeps headers apart within a window.
    bool open = storage->GetBool(key, default_open);
    const TextRun run{.text = title, .family = {}, .points = title_points};
    const ImVec2 text_size = rich_text_size(std::span<const TextRun>(&run, 1));
    const float arrow = ImGui::GetFontSize();
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    // A title 20 pixels tall with a 13 pixel arrow and 3 pixels of padding gives a 26 pixel
    // header.
    const float height = std::max(text_size.y, arrow) + ImGui::GetStyle().FramePadding.y * 2;
    const ImRect rect(pos, ImVec2(pos.x + width, pos.y + height));
    ImGui::ItemSize(rect.GetSize());
    const ImGuiID gid = ImGui::GetID("##header");
    if (ImGui::ItemAdd(rect, gid)) {
        bool hovered = false;
        bool held = false;
        if (ImGui::ButtonBehavior(rect, gid, &hovered, &held, ImGuiButtonFlags_MouseButtonLeft)) {
            // Flipped before drawing, so the arrow and the returned value agree within the frame
            // of the click.
            open = !open;
            storage->SetBool(key, open);
        }
        ImDrawList* draw = ImGui::GetWindowDrawList();
        const ImGuiCol fill = held ? ImGuiCol_HeaderActive : hovered ? ImGuiCol_HeaderHovered : ImGuiCol_Header;
        draw->AddRectFilled(rect.Min, rect.Max, ImGui::GetColorU32(fill));
        ImGui::RenderArrow(draw, ImVec2(pos.x + ImGui::GetStyle().FramePadding.x, pos.y + (height - arrow) * 0.5F),
                           ImGui::GetColorU32(ImGuiCol_Text), open ? ImGuiDir_Down : ImGuiDir_Right);
        ImFont* font = run_font(run);
        draw->AddText(font, text_size.y,
                      ImVec2(pos.x + arrow + ImGui::GetStyle().FramePadding.x * 2, pos.y + (height - text_size.y) * 0.5F),
                      ImGui::GetColorU32(ImGuiCol_Text), title.data(), title.data() + title.size());
    }
    ImGui::PopID();
    // A clipped header still returns its stored state, so the caller lays out the body and the
    // scroll range holds.
    return open;
}

bool begin_striped_grid(WidgetId id, int columns, ImVec2 spacing_points) {
    ImGui::PushOverrideID(id.value);
    // Neighbouring cells each add half the spacing: 8 points at scale 1.5 are 12 pixels, 6 from
    // either side.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(units(spacing_points.x) * 0.5F, units(spacing_points.y) * 0.5F));
    const bool open = ImGui::BeginTable("##grid", columns, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit);
    ImGui::PopStyleVar();
    // The id stays pushed while the table is open. On failure it is popped here, so
    // end_striped_grid() may be called only after true.
    if (!open) ImGui::PopID();
    return open;
}

void end_striped_grid() {
    ImGui::EndTable();
    ImGui::PopID();
}

bool close_popup_on_escape() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    // Key repeat is ignored, so holding Escape closes one popup and not the whole chain.
    if (g.OpenPopupStack.Size == 0 || !ImGui::IsKeyPressed(ImGuiKey_Escape, false)) return false;
    // The level is the number of popups to keep: with three open, two remain. The flag returns
    // focus to the window beneath.
    ImGui::ClosePopupToLevel(g.OpenPopupStack.Size - 1, true);
    return true;
}

}  // namespace qx::gui::kit
