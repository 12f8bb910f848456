/*
 * Draws the Find panel: the query field, the match count and a list of matches in context, of
 * which only the rows in view are drawn. A changed query goes through hand_over_query, which marks
 * the Document's search dirty; results are read back from doc.highlights.search. Steps by Enter in
 * the field wait in UiState until those results belong to the current query, while steps and
 * clicks in the list act at once. Either way the move ends in set_current_match and then
 * jump_to_match, which requests the page, saves the old location and fits the camera. While the
 * field or list has focus, it claims its keys from the keybindings through GuiInputMask.
 */
#include "ui/find_panel.hpp"

#include "document/reorder_bidi_text.hpp"
#include "document/text_search.hpp"
#include "qx_gui/kit/editors.hpp"
#include "qx_gui/kit/text.hpp"
#include "qx_gui/kit/widget.hpp"
#include "ui/panel_heading.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <variant>

namespace qx::core::ui {

namespace kit = gui::kit;
using document::Document;
using settings::ButtonKind;

namespace {

constexpr std::uint32_t FIND_RESULTS_ID = 0x46524553U;  // "FRES"

// Keys with a use in the text field, for editing or for stepping through matches; they are claimed
// from the keybindings while the field has focus.
constexpr std::array TEXT_FIELD_KEYS{ButtonKind::Escape, ButtonKind::Enter, ButtonKind::ArrowDown, ButtonKind::ArrowRight,
                                     ButtonKind::ArrowUp, ButtonKind::ArrowLeft, ButtonKind::KeyA, ButtonKind::KeyC,
                                     ButtonKind::KeyH, ButtonKind::KeyK, ButtonKind::KeyU, ButtonKind::KeyV,
                                     ButtonKind::KeyW, ButtonKind::KeyX, ButtonKind::KeyY, ButtonKind::KeyZ,
                                     ButtonKind::Home, ButtonKind::End, ButtonKind::Backspace, ButtonKind::Delete};
constexpr std::array LIST_KEYS{ButtonKind::Escape, ButtonKind::Enter, ButtonKind::ArrowDown,
                               ButtonKind::ArrowRight, ButtonKind::ArrowUp, ButtonKind::ArrowLeft};

// In UTF-8 the later bytes of a character have the top bits 10. The second byte of "é", 0xA9,
// masks to 0x80 and counts; its first, 0xC3, masks to 0xC0 and does not.
bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U; }

void mark_match_changed(Document& doc) { doc.highlight_rends_dirty = true; }

void set_current_match(Document& doc, std::uint64_t index) {
    // The highlights are marked dirty only for a real change, so choosing the current match again
    // costs no rebuild.
    if (doc.current_match != index) {
        doc.current_match = index;
        mark_match_changed(doc);
    }
}

template <std::size_t N>
void take_keys(GuiInputMask& mask, const std::array<ButtonKind, N>& keys) {
    // When everything is already taken, single keys add nothing.
    if (std::holds_alternative<gui::EverythingTaken>(mask.key_mode)) return;
    for (ButtonKind key : keys) mask.consume(settings::KeybindingButton::key(key));
}

// The repeat flag is on, so holding the key keeps stepping through the matches.
bool plain(ImGuiKey key) { return ImGui::GetIO().KeyMods == ImGuiMod_None && ImGui::IsKeyPressed(key, true); }
bool shifted(ImGuiKey key) { return ImGui::GetIO().KeyMods == ImGuiMod_Shift && ImGui::IsKeyPressed(key, true); }

}  // namespace

std::string page_label(std::uint64_t page, std::uint64_t page_count) {
    // Labels are padded with zeros to the width of the page count, so they line up in the list: in
    // a document of 120 pages, page index 4 becomes "p005".
    const auto digits = static_cast<int>(fmt::formatted_size("{}", std::max<std::uint64_t>(page_count, 1)));
    return fmt::format("p{:0{}}", page + 1, page_count == 0 ? 1 : digits);
}

// Cuts the match and up to `context` characters on each side out of the text that was searched.
// The three parts are views into that text, so they are valid only as long as it is. It gives
// nothing when the page has no text, or when the match does not fit its range or splits a
// character.
std::optional<MatchContext> match_context(const document::SearchResult& result, const document::SearchMatch& match,
                                          std::uint64_t context) {
    const document::TextData* data = nullptr;
    // The result holds either one text for the whole document or one per page; in the second case
    // the match's page picks the text, and a page without one gives null.
    if (const auto* whole = std::get_if<document::WholeDocumentText>(&result.text)) {
        data = whole->text.get();
    } else if (const auto& pages = std::get<document::PerPageText>(result.text).pages; match.page < pages.size()) {
        data = pages[match.page].get();
    }
    if (data == nullptr || match.range >= data->page_ranges.size()) return std::nullopt;
    const std::string_view text = data->text;
    const document::PageTextRange& range = data->page_ranges[match.range];
    // Both ends are clamped to the text, so a range reaching past it cannot lead to a read out of
    // bounds.
    const std::size_t lo = std::min<std::size_t>(range.text_start, text.size());
    const std::size_t hi = std::min<std::size_t>(range.text_end, text.size());
    if (match.start < lo || match.end > hi || match.start > match.end) return std::nullopt;
    // The end of the text counts as a boundary and must be tested first, since there is no byte to
    // look at there.
    const auto boundary = [&](std::size_t at) { return at == text.size() || !is_continuation(text[at]); };
    if (!boundary(match.start) || !boundary(match.end)) return std::nullopt;
    // Steps back one whole character per round, stopping at the start of the range so that no text
    // from outside it is shown. In "aéb" with the match at "b" (byte 3), one round passes the
    // continuation byte at 2 and stops at byte 1, the start of "é".
    std::size_t from = match.start;
    for (std::uint64_t n = 0; n < context && from > lo; ++n) {
        do --from;
        while (from > lo && is_continuation(text[from]));
    }
    std::size_t to = match.end;
    for (std::uint64_t n = 0; n < context && to < hi; ++n) {
        do ++to;
        while (to < hi && is_continuation(text[to]));
    }
    return MatchContext{text.substr(from, match.start - from), text.substr(match.start, match.end - match.start),
                        text.substr(match.end, to - match.end)};
}

void jump_to_match(Document& doc, std::uint64_t match, const settings::AppSettings& settings, const FindActions& actions) {
    const auto& matches = doc.highlights.search.matches;
    // The index may come from an older result, so one past the matches is ignored.
    if (match >= matches.size()) return;
    const document::SearchMatch& m = matches[match];
    doc.requested_page = std::min(m.page, doc.page_count() == 0 ? 0 : doc.page_count() - 1);
    // Sent before the fit, so the history gets the location the reader is leaving.
    if (actions.save != nullptr) actions.save->send(SavePageLocationInHistory{});
    // Written as a negated test so that NaN bounds also count as empty. A box of zero width or
    // height is not empty, because equal limits pass.
    const bool empty = !(m.bounds.min_x <= m.bounds.max_x && m.bounds.min_y <= m.bounds.max_y);
    if (!empty && actions.fit != nullptr) {
        actions.fit->send(input::FitRect{.rect = m.bounds,
                                         .margin = settings.find_match_margin,
                                         .maintain_rotation = settings.find_match_maintain_rotation,
                                         .maintain_zoom = settings.find_match_maintain_zoom,
                                         .horizontal = settings.find_match_horizontal_centering,
                                         .vertical = settings.find_match_vertical_centering});
    }
}

void select_adjacent_match(Document& doc, bool backwards, const settings::AppSettings& settings,
                           const FindActions& actions) {
    const auto& matches = doc.highlights.search.matches;
    const std::uint64_t n = matches.size();
    if (n == 0) return;
    std::uint64_t next = 0;
    // A current match past the end of the matches is treated as none.
    if (doc.current_match && *doc.current_match < n) {
        const std::uint64_t i = *doc.current_match;
        // Wraps at both ends. Adding n before subtracting keeps the unsigned value from going
        // below zero: with 5 matches, back from 0 gives (0 + 5 - 1) % 5 = 4, and on from 4 gives
        // 0.
        next = backwards ? (i + n - 1) % n : (i + 1) % n;
    } else {
        // Without a current match, the first step in either direction goes to the first match on
        // or after the current page, or to the very first if there is none. The binary search
        // needs the matches sorted by page.
        const auto at = std::ranges::lower_bound(matches, doc.current_page, {}, &document::SearchMatch::page);
        next = at == matches.end() ? 0 : static_cast<std::uint64_t>(at - matches.begin());
    }
    set_current_match(doc, next);
    jump_to_match(doc, next, settings, actions);
}

void request_match_step(UiState& state, Document& doc, bool backwards, const settings::AppSettings& settings,
                        const FindActions& actions) {
    // A step through an outdated result would land on a match of the previous query, so it is
    // remembered instead. Only one step is kept, and a later one replaces it.
    if (document::search_result_current(doc)) {
        state.find_step_waiting.reset();
        select_adjacent_match(doc, backwards, settings, actions);
    } else {
        state.find_step_waiting = backwards;
    }
}

void take_waiting_match_step(UiState& state, Document& doc, const settings::AppSettings& settings,
                             const FindActions& actions, app::UpdateModeManager* updates) {
    if (!state.find_step_waiting) return;
    if (!document::search_result_current(doc)) {
        // Asks for further frames, because this function has to run again to notice that the
        // search has finished.
        if (updates != nullptr) updates->continuous = true;
        return;
    }
    const bool backwards = *state.find_step_waiting;
    state.find_step_waiting.reset();
    select_adjacent_match(doc, backwards, settings, actions);
}

std::optional<std::string> match_count_text(const Document& doc, std::string_view typed_query) {
    const std::uint64_t n = doc.highlights.search.matches.size();
    // The index is shown counted from 1: index 2 of 12 matches gives "Match: 3 / 12". With no
    // current match and nothing typed there is no line at all.
    if (doc.current_match) return fmt::format("Match: {} / {}", *doc.current_match + 1, n);
    if (!typed_query.empty()) return fmt::format("Matches: {}", n);
    return std::nullopt;
}

void take_list_keys(GuiInputMask& mask) { take_keys(mask, LIST_KEYS); }

// True in the frame where Escape is pressed if the list had the focus in the frame before, so the
// caller can still treat the list as focused and act on the key.
bool keep_list_focus_on_escape(kit::WidgetId id) {
    if (!kit::held_focus_last_frame(id) || !ImGui::IsKeyPressed(ImGuiKey_Escape, false)) return false;
    // A plain Escape closes the panel, which then holds nothing.
    if (ImGui::GetIO().KeyMods != ImGuiMod_None) kit::hold_focus(id);
    return true;
}

void hand_over_query(const UiState& state, Document& doc) {
    std::string query = state.find_query;
    if (!state.find_raw_mode) {
        // When the reordering returns nothing, the query is searched as typed.
        if (auto reordered = document::reorder_bidi_text(query, false)) query = std::move(*reordered);
    }
    // Compared after the reordering, so a change that leads to the same query, such as switching
    // Raw Mode for text that needs no reordering, starts no new search.
    if (query != doc.search_query) {
        doc.search_query = std::move(query);
        doc.search_dirty = true;
    }
}

void take_text_field_keys(GuiInputMask& mask) {
    // This must come before the std::get below, which throws if the variant holds another
    // alternative.
    if (std::holds_alternative<gui::EverythingTaken>(mask.key_mode)) return;
    take_keys(mask, TEXT_FIELD_KEYS);
    auto& classes = std::get<gui::KeyClassesTaken>(mask.key_mode);
    // Presses with no modifier, with Alt or with Shift can all type characters, so these whole
    // classes are taken on top of the listed keys.
    classes.plain = classes.alt = classes.shift = true;
}

namespace {

void query_field(FindPanelContext& context) {
    UiState& state = context.state;
    // Raw Mode decides how the typed text is handed over, so toggling it counts as a change of the
    // query.
    bool changed = ImGui::Checkbox("Raw Mode", &state.find_raw_mode);
    if (ImGui::IsItemHovered()) {
        if (context.gui != nullptr) context.gui->set_cursor(gui::GuiCursor::Help);
        kit::item_tooltip("Search for text without reordering right-to-left text.\n"
                          "This can sometimes be useful in documents with mixed writing directions.");
    }
    const kit::WidgetId field{FIND_FIELD_ID};
    // Escape ends editing (the field lets go of the keyboard, and a second Escape closes the
    // panel) with the query as typed, so the results stay.
    changed = kit::text_field(field, state.find_query, kit::TextFieldOptions{.enter_keeps_focus = true, .escape_keeps_text = true})
                  .changed ||
              changed;
    std::optional<bool> step;  // true: backwards
    // Keys are read only while the field has focus; the list handles its own in results(), so one
    // Enter does not step twice.
    if (kit::has_focus(field)) {
        take_text_field_keys(context.mask);
        if (plain(ImGuiKey_Escape)) state.find_open = false;
        if (shifted(ImGuiKey_Enter)) step = true;
        if (plain(ImGuiKey_Enter)) step = false;
    }
    // The query first: a step typed in the same frame as its last letter waits for that search.
    if (changed) hand_over_query(state, context.doc);
    // If the result is current, this steps at once and clears the waiting step, so the call after
    // it does nothing more. Otherwise that call keeps the frames coming until the search is done.
    if (step) request_match_step(state, context.doc, *step, context.settings, context.actions);
    take_waiting_match_step(state, context.doc, context.settings, context.actions, context.updates);
}

void count_line(FindPanelContext& context) {
    if (const auto text = match_count_text(context.doc, context.state.find_query)) kit::label(*text);
    // The idle time is renewed in every frame without a pending search, so it marks when the
    // current wait began. The spinner appears only once the wait exceeds 100 ms, so quick searches
    // do not make it flicker.
    if (!context.doc.search_query.empty() && document::is_search_pending(context.doc)) {
        const auto since = context.state.find_idle_since;
        if (since && context.now > *since && context.now - *since > std::chrono::milliseconds(100)) {
            ImGui::SameLine();
            kit::spinner(ImGui::GetFontSize() / std::max(kit::units(1.0F), 1e-6F));
            if (context.updates != nullptr) context.updates->continuous = true;
        }
    } else {
        context.state.find_idle_since = context.now;
    }
}

// The highlight with its alpha premultiplied into red, green and blue, as an additive tint (alpha
// 0): it lightens the panel under it by that much.
ImU32 premultiplied_tint(settings::Srgba color) {
    // Scales a channel by alpha and rounds it: a red of 200 at alpha 128 becomes 200 * 128 / 255 =
    // 100.4, so 100.
    const auto mul = [&](std::uint8_t c) { return static_cast<std::uint8_t>(std::lround(c * color.alpha / 255.0)); };
    return IM_COL32(mul(color.red), mul(color.green), mul(color.blue), 0);
}

// Row k at k × pitch: the page label, then from 60.0 on the match in its context.
void result_row(FindPanelContext& context, std::uint64_t k, float pitch, bool& clicked_row) {
    Document& doc = context.doc;
    const document::SearchMatch& match = doc.highlights.search.matches[k];
    // Placed from the row's index and not after the previous row, because the rows above the view
    // are not drawn. The pitch must therefore be the one results() uses for its scrolling.
    ImGui::SetCursorPos(ImVec2(ImGui::GetStyle().WindowPadding.x, static_cast<float>(k) * pitch));
    const float row_x = ImGui::GetCursorPosX();
    const float text_y = ImGui::GetStyle().FramePadding.y;
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + text_y);
    kit::label(page_label(match.page, doc.page_count()));
    // The text starts at a fixed column so the rows line up, and moves right only if the page
    // label is too wide for it.
    ImGui::SameLine(row_x + std::max(kit::units(60.0F), ImGui::GetItemRectSize().x + ImGui::GetStyle().ItemSpacing.x));
    // Without a context the line stays empty, but the row can still be clicked to reach its match.
    const auto parts = match_context(doc.highlights.search, match, context.settings.find_context_length);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    std::string line;
    if (parts) {
        // The match's background first; the row's text is drawn over it.
        const float x_match = pos.x + ImGui::CalcTextSize(parts->before.data(), parts->before.data() + parts->before.size()).x;
        // The end pointers are needed because the parts are views into a longer text and have no
        // terminating zero of their own.
        const float w_match = ImGui::CalcTextSize(parts->match.data(), parts->match.data() + parts->match.size()).x;
        kit::fill_premultiplied(*ImGui::GetWindowDrawList(), ImVec2(x_match, pos.y),
                                ImVec2(x_match + w_match, pos.y + ImGui::GetFontSize()),
                                premultiplied_tint(context.settings.find_highlight_normal_color));
        line.reserve(parts->before.size() + parts->match.size() + parts->after.size());
        line.append(parts->before).append(parts->match).append(parts->after);
    }
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 255, 255, 255));
    const kit::Response response = kit::selectable(line, kit::WidgetId::of(k), doc.current_match == k);
    ImGui::PopStyleColor();
    if (response.clicked) {
        clicked_row = true;
        // The row becomes the current match before the jump, so the count line and the highlights
        // agree with where the camera goes.
        set_current_match(doc, k);
        jump_to_match(doc, k, context.settings, context.actions);
    }
}

void results(FindPanelContext& context, std::uint64_t count) {
    const kit::WidgetId area{FIND_RESULTS_ID};
    // Includes the frame in which Escape takes the focus away, so the Escape below still closes
    // the panel.
    const bool focused = kit::has_focus(area) || keep_list_focus_on_escape(area);
    if (focused) {
        take_list_keys(context.mask);
        if (plain(ImGuiKey_Escape)) context.state.find_open = false;
        // Steps from the list go straight to the matches shown, without the waiting that Enter in
        // the query field may need.
        const auto step = [&](bool backwards) { select_adjacent_match(context.doc, backwards, context.settings, context.actions); };
        if (shifted(ImGuiKey_Enter)) step(true);
        if (plain(ImGuiKey_Enter)) step(false);
        if (plain(ImGuiKey_DownArrow)) step(false);
        if (plain(ImGuiKey_RightArrow)) step(false);
        if (plain(ImGuiKey_UpArrow)) step(true);
        if (plain(ImGuiKey_LeftArrow)) step(true);
    }
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const float inset = kit::units(4.0F);
    // The outline ends one inset above the bottom of the free space. That is why the child below
    // loses three insets of height: one above it, one below it inside the outline, and this one.
    const ImRect outline(origin, ImVec2(origin.x + avail.x, origin.y + avail.y - inset));
    ImGui::GetWindowDrawList()->AddRect(outline.Min, outline.Max,
                                        ImGui::GetColorU32(focused ? ImGuiCol_NavHighlight : ImGuiCol_Border),
                                        ImGui::GetStyle().FrameRounding);
    ImGui::SetCursorScreenPos(ImVec2(origin.x + inset, origin.y + inset));
    // The distance from one row's top to the next: a font of 14 with a frame padding of 3 and a
    // spacing of 4 gives 14 + 6 + 4 = 24.
    const float pitch = ImGui::GetFontSize() + 2 * ImGui::GetStyle().FramePadding.y + ImGui::GetStyle().ItemSpacing.y;
    bool clicked_row = false;
    // The sizes are kept at 1 or more because BeginChild takes zero or negative ones as relative
    // to the space left.
    if (ImGui::BeginChild("##find_results", ImVec2(std::max(avail.x - 2 * inset, 1.0F), std::max(avail.y - 3 * inset, 1.0F)),
                          ImGuiChildFlags_None, ImGuiWindowFlags_HorizontalScrollbar)) {
        const float top = ImGui::GetScrollY();
        const float bottom = top + ImGui::GetWindowHeight();
        // Only rows that touch the view are drawn. With a pitch of 24 and a view from 50 to 250,
        // floor(2.08) and ceil(10.4) give rows 2 to 10; both limits are capped at the number of
        // matches.
        const auto first = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::floor(top / pitch)), count);
        const auto last = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::ceil(bottom / pitch)), count);
        for (std::uint64_t k = first; k < last; ++k) {
            ImGui::PushID(static_cast<int>(k));
            result_row(context, k, pitch, clicked_row);
            ImGui::PopID();
        }
        // An empty item at the end of the last row gives the content its full height, so the
        // scrollbar covers the rows that were not drawn.
        ImGui::SetCursorPosY(std::max(static_cast<float>(count) * pitch - ImGui::GetStyle().ItemSpacing.y, 0.0F));
        ImGui::Dummy(ImVec2(0.0F, 0.0F));
        // Keep the current match's row fully in view, moving the list by the least amount.
        if (!context.doc.current_match) {
            // Forgets the last match scrolled to, so choosing that same match again later scrolls
            // to it once more.
            context.state.find_scrolled_match.reset();
        } else if (context.state.find_scrolled_match != context.doc.current_match) {
            // Remembered so that the list scrolls once per change of match; otherwise it would
            // pull the reader back each time they scroll away.
            context.state.find_scrolled_match = context.doc.current_match;
            const float row_top = static_cast<float>(*context.doc.current_match) * pitch;
            const float row_bottom = row_top + pitch - ImGui::GetStyle().ItemSpacing.y;
            if (row_top < top) {
                ImGui::SetScrollY(row_top);
            } else if (row_bottom > bottom) {
                ImGui::SetScrollY(row_bottom - ImGui::GetWindowHeight());
            }
        }
    }
    // ImGui needs EndChild whatever BeginChild returned.
    ImGui::EndChild();
    // A click gives the focus to the list, so the arrow keys and Enter go on from the clicked row.
    if (clicked_row) kit::hold_focus(area);
}

}  // namespace

void find_panel_ui(FindPanelContext& context) {
    panel_heading("Find", context.state.find_open);
    panel_separator();
    query_field(context);
    const std::uint64_t count = context.doc.highlights.search.matches.size();
    count_line(context);
    // Without matches there is no list, and so nothing beside the query field to take the focus or
    // its keys.
    if (count == 0) return;
    panel_separator();
    results(context, count);
}

}  // namespace qx::core::ui
