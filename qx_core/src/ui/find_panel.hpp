#pragma once
// The find panel: the query field with its raw mode, the count line, keyboard stepping through
// the matches and the list of matches, each in its context. The panel never searches: it hands
// the query to the Document and reads the Document's last search result back every frame.

#include "app/window_resources.hpp"
#include "document/document.hpp"
#include "input/fit_rect.hpp"
#include "qx_gui/gui_context.hpp"
#include "qx_gui/kit/widget.hpp"
#include "settings/app_settings.hpp"
#include "ui/camera_commands.hpp"
#include "ui/input_state.hpp"
#include "ui/ui_state.hpp"
#include "utils/action.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qx::core::ui {

// "p" and the 1-based page, zero-padded to the digits of the page count: page 6 of 120 is p007.
std::string page_label(std::uint64_t page, std::uint64_t page_count);

// A match in its context: up to `context` characters each side, never across its range's
// bounds. Views into the result's own text; none when the match does not lie in that text.
struct MatchContext {
    std::string_view before, match, after;
};
std::optional<MatchContext> match_context(const document::SearchResult& result, const document::SearchMatch& match,
                                          std::uint64_t context);

// The commands a jump sends.
struct FindActions {
    utils::Action<input::FitRect>* fit = nullptr;
    utils::Action<SavePageLocationInHistory>* save = nullptr;
};

// Requests the match's page, remembers the location and, when the match has bounds, fits them.
void jump_to_match(document::Document& doc, std::uint64_t match, const settings::AppSettings& settings,
                   const FindActions& actions);
// Makes the next (previous) match current, wrapping; without a current match the first match on
// or after the current page (either direction); then jumps to it. Nothing without matches.
void select_adjacent_match(document::Document& doc, bool backwards, const settings::AppSettings& settings,
                           const FindActions& actions);

// A step asked for from the query field: at once over the current query's result, else kept
// until that result is in (a newer request replaces a waiting one); a waiting step is taken as soon
// as the result is in, and the frames keep coming until then.
void request_match_step(UiState& state, document::Document& doc, bool backwards, const settings::AppSettings& settings,
                        const FindActions& actions);
void take_waiting_match_step(UiState& state, document::Document& doc, const settings::AppSettings& settings,
                             const FindActions& actions, app::UpdateModeManager* updates);

// "Match: k / n", "Matches: n" (a query typed, no current match) or none.
std::optional<std::string> match_count_text(const document::Document& doc, std::string_view typed_query);

// The typed query, reordered for display unless in raw mode, becomes the Document's query when
// it differs from it (byte for byte), marking the search as changed.
void hand_over_query(const UiState& state, document::Document& doc);

// The keys a focused list keeps from the keybindings.
void take_list_keys(GuiInputMask& mask);
// The kit lets go of a held keyboard on any Escape as the frame begins; Escape is still the key of
// a list that held it (true): with a modifier the list takes the keyboard back, a plain Escape
// closes its panel.
bool keep_list_focus_on_escape(gui::kit::WidgetId id);
// The keys a focused text field keeps: its editing keys, and every plain, Alt and Shift press.
void take_text_field_keys(GuiInputMask& mask);

struct FindPanelContext {
    UiState& state;
    document::Document& doc;
    const settings::AppSettings& settings;
    GuiInputMask& mask;
    FindActions actions;
    app::UpdateModeManager* updates = nullptr;
    Instant now{};
    gui::GuiContext* gui = nullptr;  // for the help cursor
};

void find_panel_ui(FindPanelContext& context);

}  // namespace qx::core::ui
