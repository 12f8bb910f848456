// The find panel: page labels, a match in its context, stepping and jumping, the count line, the
// keys the field and the list keep, and the query hand-over.

#include "ui/find_panel.hpp"

#include "panel_input.hpp"
#include "document/reorder_bidi_text.hpp"
#include "qx_gui/headless_gui.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qx::core::ui {
namespace {

using document::Document;
using document::SearchMatch;

TEST(FindRows, PageLabelsPadToThePageCountsDigits) {
    struct Case {
        std::uint64_t page, count;
        const char* label;
    };
    for (const Case c : {Case{6, 120, "p007"}, Case{11, 40, "p12"}, Case{0, 9, "p1"}, Case{8, 9, "p9"}, Case{0, 10, "p01"},
                         Case{9, 10, "p10"}, Case{0, 0, "p1"}, Case{119, 120, "p120"}}) {
        EXPECT_EQ(page_label(c.page, c.count), c.label) << c.page << "/" << c.count;
    }
}

// One text for the whole document with the page ranges [0, 8) and [8, end).
document::SearchResult whole_text(std::string text) {
    auto data = std::make_shared<document::TextData>();
    data->text = std::move(text);
    data->page_ranges = {{.page = 0, .text_start = 0, .text_end = 8},
                         {.page = 1, .text_start = 8, .text_end = static_cast<std::uint32_t>(data->text.size())}};
    document::SearchResult result;
    result.text = document::WholeDocumentText{std::move(data)};
    return result;
}

TEST(FindRows, ContextCountsCharactersAndStopsAtTheMatchsRange) {
    // "ab日本" is the first range (bytes 0 to 8); then "x😀yz😀w" (emoji are 4 bytes).
    const document::SearchResult result = whole_text("ab日本x😀yz😀w");
    struct Case {
        const char* name;
        std::uint64_t range;
        std::uint32_t start, end;
        std::uint64_t context;
        const char *before, *match, *after;
    };
    const Case cases[] = {
        {"CJK match, context of one", 0, 2, 5, 1, "b", "日", "本"},
        {"context stops at the range's end", 0, 5, 8, 5, "ab日", "本", ""},
        {"a match at its range's start has nothing before", 1, 8, 9, 3, "", "x", "😀yz"},
        {"emoji context", 1, 13, 14, 1, "😀", "y", "z"},
        {"context 0: the match alone", 1, 14, 15, 0, "", "z", ""},
        {"context stops at the range's start and the text's end", 1, 19, 20, 9, "x😀yz😀", "w", ""},
    };
    for (const Case& c : cases) {
        SearchMatch match;
        match.range = c.range;
        match.start = c.start;
        match.end = c.end;
        const auto parts = match_context(result, match, c.context);
        ASSERT_TRUE(parts.has_value()) << c.name;
        EXPECT_EQ(parts->before, c.before) << c.name;
        EXPECT_EQ(parts->match, c.match) << c.name;
        EXPECT_EQ(parts->after, c.after) << c.name;
    }
    SearchMatch across;  // runs past its range
    across.range = 0;
    across.start = 5;
    across.end = 9;
    EXPECT_FALSE(match_context(result, across, 2).has_value());
    SearchMatch split;  // starts inside a character
    split.range = 0;
    split.start = 3;
    split.end = 5;
    EXPECT_FALSE(match_context(result, split, 2).has_value());
    SearchMatch past;
    past.range = 7;
    EXPECT_FALSE(match_context(result, past, 2).has_value());
    document::SearchResult per_page;  // a page whose text is absent
    per_page.text = document::PerPageText{};
    EXPECT_FALSE(match_context(per_page, SearchMatch{}, 2).has_value());
}

Document with_matches(const std::vector<std::uint64_t>& pages, std::uint64_t page_count) {
    Document doc;
    doc.page_progress = capture::make_page_progress(page_count);
    doc.page_count_value = page_count;
    for (std::uint64_t page : pages) {
        SearchMatch& m = doc.highlights.search.matches.emplace_back();
        m.page = page;
        m.bounds = {static_cast<float>(page), 0, static_cast<float>(page) + 1, 1};
    }
    return doc;
}

TEST(FindSteps, WrapAndStartAtTheCurrentPage) {
    struct Case {
        const char* name;
        std::optional<std::uint64_t> current;
        std::uint64_t current_page;
        bool backwards;
        std::uint64_t to;
    };
    const Case cases[] = {
        {"next", 1, 0, false, 2},
        {"last wraps to first", 4, 0, false, 0},
        {"first wraps back to last", 0, 0, true, 4},
        {"none: first on the current page", std::nullopt, 3, false, 1},
        {"none, backwards: the same", std::nullopt, 3, true, 1},
        {"none: the next page with matches", std::nullopt, 4, true, 3},
        {"none: past the last page starts over", std::nullopt, 9, false, 0},
    };
    for (const Case& c : cases) {
        Document doc = with_matches({1, 3, 3, 5, 7}, 10);
        doc.current_match = c.current;
        doc.current_page = c.current_page;
        doc.highlight_rends_dirty = false;
        utils::Action<input::FitRect> fit;
        utils::Action<SavePageLocationInHistory> save;
        select_adjacent_match(doc, c.backwards, settings::AppSettings{}, FindActions{&fit, &save});
        EXPECT_EQ(doc.current_match, c.to) << c.name;
        EXPECT_EQ(doc.requested_page, doc.highlights.search.matches[c.to].page) << c.name;
        EXPECT_TRUE(save.value.has_value()) << c.name;
        ASSERT_TRUE(fit.value.has_value()) << c.name;
        EXPECT_EQ(fit.value->rect.min_x, static_cast<float>(doc.highlights.search.matches[c.to].page)) << c.name;
        EXPECT_TRUE(doc.highlight_rends_dirty) << c.name;
    }
    Document none = with_matches({}, 3);
    select_adjacent_match(none, false, settings::AppSettings{}, FindActions{});
    EXPECT_FALSE(none.current_match.has_value());
}

TEST(FindSteps, AMatchWithoutBoundsRequestsItsPageAndHistoryOnly) {
    Document doc = with_matches({2}, 2);  // page beyond the count: clamped
    doc.highlights.search.matches[0].bounds = document::NO_GLYPH_BOUNDS;
    utils::Action<input::FitRect> fit;
    utils::Action<SavePageLocationInHistory> save;
    jump_to_match(doc, 0, settings::AppSettings{}, FindActions{&fit, &save});
    EXPECT_EQ(doc.requested_page, 1U);
    EXPECT_TRUE(save.value.has_value());
    EXPECT_FALSE(fit.value.has_value());

}

TEST(FindCount, LineFollowsTheCurrentMatchAndTheTypedQuery) {
    Document doc = with_matches({0, 0, 1}, 2);
    EXPECT_EQ(match_count_text(doc, ""), std::nullopt);
    EXPECT_EQ(match_count_text(doc, "q"), "Matches: 3");
    doc.current_match = 2;
    EXPECT_EQ(match_count_text(doc, "q"), "Match: 3 / 3");
    EXPECT_EQ(match_count_text(with_matches({}, 2), "q"), "Matches: 0");
}

TEST(FindKeys, FieldAndListKeepTheirKeysInEveryMaskMode) {
    using settings::ButtonKind;
    const auto has = [](const GuiInputMask& mask, ButtonKind kind) {
        return std::ranges::find(mask.consumed, settings::KeybindingButton::key(kind)) != mask.consumed.end();
    };
    GuiInputMask list;
    take_list_keys(list);
    EXPECT_EQ(std::get<gui::KeyClassesTaken>(list.key_mode), gui::KeyClassesTaken{});
    EXPECT_TRUE(has(list, ButtonKind::Escape) && has(list, ButtonKind::ArrowLeft) && has(list, ButtonKind::Enter));
    EXPECT_FALSE(has(list, ButtonKind::KeyC));

    GuiInputMask field;
    field.key_mode = gui::KeyClassesTaken{.control = true};
    take_text_field_keys(field);
    EXPECT_EQ(std::get<gui::KeyClassesTaken>(field.key_mode),
              (gui::KeyClassesTaken{.plain = true, .control = true, .alt = true, .shift = true}));
    for (ButtonKind kind : {ButtonKind::KeyC, ButtonKind::KeyV, ButtonKind::KeyX, ButtonKind::Home, ButtonKind::Delete}) {
        EXPECT_TRUE(has(field, kind)) << static_cast<int>(kind);
    }

    GuiInputMask all;
    all.key_mode = gui::EverythingTaken{};
    take_text_field_keys(all);
    take_list_keys(all);
    EXPECT_TRUE(std::holds_alternative<gui::EverythingTaken>(all.key_mode));
    EXPECT_TRUE(all.consumed.empty());
}

TEST(FindQuery, ReachesTheDocumentRawOrReorderedOnlyWhenItDiffers) {
    const std::string hebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";  // shalom
    const std::string reordered = document::reorder_bidi_text(hebrew, false).value_or(hebrew);
    ASSERT_NE(reordered, hebrew);
    struct Case {
        std::string typed;
        bool raw;
        std::string query;
    };
    for (const Case& c : {Case{hebrew, false, reordered}, Case{hebrew, true, hebrew}, Case{"abc", false, "abc"}, Case{"abc", true, "abc"}}) {
        UiState state;
        state.find_query = c.typed;
        state.find_raw_mode = c.raw;
        Document doc;
        doc.search_dirty = false;
        hand_over_query(state, doc);
        EXPECT_EQ(doc.search_query, c.query) << c.raw;
        EXPECT_TRUE(doc.search_dirty);
        doc.search_dirty = false;
        state.find_raw_mode = !c.raw;  // toggling raw mode on left-to-right text starts no search
        hand_over_query(state, doc);
        EXPECT_EQ(doc.search_dirty, c.typed == hebrew) << c.typed;
    }
}

// The spinner waits for a search to run longer than 100 ms from the last idle frame, and keeps the
// frames coming while it spins.
TEST(FindCount, SpinnerShowsOnlyPastOneHundredMilliseconds) {
    gui::HeadlessGui gui;
    Document doc = with_matches({}, 2);
    doc.load_status = document::LoadStatus::Loaded;  // text arriving would count as a running search
    UiState state;
    state.find_open = true;
    GuiInputMask mask;
    const settings::AppSettings settings;
    const Instant start{std::chrono::seconds(5)};
    const auto frame_at = [&](std::chrono::milliseconds after) {
        app::UpdateModeManager updates;
        gui.frame([&] {
            ImGui::Begin("find");
            FindPanelContext context{state, doc, settings, mask, FindActions{}, &updates, start + after, nullptr};
            find_panel_ui(context);
            ImGui::End();
        });
        return updates.continuous;
    };
    EXPECT_FALSE(frame_at(std::chrono::milliseconds(0)));  // idle: no query
    doc.search_query = "x";
    doc.search_dirty = true;
    EXPECT_FALSE(frame_at(std::chrono::milliseconds(100)));
    EXPECT_TRUE(frame_at(std::chrono::milliseconds(101)));
    doc.search_dirty = false;  // done: idle again from this frame
    EXPECT_FALSE(frame_at(std::chrono::milliseconds(150)));
    doc.search_dirty = true;
    EXPECT_FALSE(frame_at(std::chrono::milliseconds(250)));
    EXPECT_TRUE(frame_at(std::chrono::milliseconds(251)));
}

// The panel open with "x" typed, over a search for it that has finished.
UiState searched_for_x(Document& doc) {
    doc.search_query = "x";
    doc.search_dirty = false;
    UiState state;
    state.find_query = "x";
    state.find_open = true;
    return state;
}

TEST(FindPanel, DrawsRowsOfAWholeTextAndAClickMakesItsMatchCurrent) {
    gui::HeadlessGui gui;
    Document doc = with_matches({}, 2);
    doc.highlights.search = whole_text("ab日本x😀yz😀w");
    for (std::uint32_t start : {8U, 13U, 5U}) {
        SearchMatch& m = doc.highlights.search.matches.emplace_back();
        m.range = start < 8 ? 0 : 1;
        m.page = m.range;
        m.start = start;
        m.end = start + 1;  // the last one splits a character: drawn as an empty row
    }
    UiState state = searched_for_x(doc);
    GuiInputMask mask;
    utils::Action<input::FitRect> fit;
    utils::Action<SavePageLocationInHistory> save;
    const settings::AppSettings settings;
    ImRect rows;
    // The match's background: the highlight premultiplied by its alpha, added to the panel (alpha 0).
    const settings::Srgba h = settings.find_highlight_normal_color;
    const auto mul = [&](std::uint8_t c) { return static_cast<ImU32>(std::lround(c * h.alpha / 255.0)); };
    const ImU32 match_tint = IM_COL32(mul(h.red), mul(h.green), mul(h.blue), 0);
    bool tinted = false;
    const auto frame = [&] {
        gui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(320, 400));
            ImGui::Begin("find", nullptr, ImGuiWindowFlags_NoDecoration);
            FindPanelContext context{state, doc, settings, mask, FindActions{&fit, &save}, nullptr, Instant{}, nullptr};
            find_panel_ui(context);
            ImGui::End();
            for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
                if (!std::string_view(window->Name).starts_with("find/##find_results")) continue;
                rows = window->InnerRect;
                for (const ImDrawVert& v : window->DrawList->VtxBuffer) tinted = tinted || v.col == match_tint;
            }
        });
    };
    frame();
    frame();
    EXPECT_TRUE(tinted);
    EXPECT_EQ(doc.search_query, "x");
    EXPECT_FALSE(doc.search_dirty);
    EXPECT_FALSE(doc.current_match.has_value());
    EXPECT_TRUE(state.find_open);
    EXPECT_FALSE(fit.value.has_value());

    // A click on the second row: its match becomes current, its page is requested and remembered.
    const float pitch = ImGui::GetFontSize() + 2 * ImGui::GetStyle().FramePadding.y + ImGui::GetStyle().ItemSpacing.y;
    ASSERT_GT(rows.GetHeight(), 2 * pitch);
    gui.move_pointer(rows.Min.x + 90.0F, rows.Min.y + pitch * 1.5F);  // the row's text, right of the page column
    frame();
    gui.press();
    frame();
    gui.release();
    frame();
    EXPECT_EQ(doc.current_match, 1U);
    EXPECT_EQ(doc.requested_page, 1U);
    EXPECT_TRUE(save.value.has_value());
    EXPECT_FALSE(fit.value.has_value());  // a match over no glyph has no bounds to fit
    EXPECT_FALSE(doc.search_dirty);

    // The whole text replaced by per-page text mid-search, the matches still those of the whole
    // text: rows read only the text they point into, and one page's text is shorter than a match.
    document::PerPageText per_page;
    auto short_page = std::make_shared<document::TextData>();
    short_page->text = "x";
    short_page->page_ranges = {{.page = 1, .text_start = 0, .text_end = 1}};
    per_page.pages = {nullptr, short_page};
    doc.highlights.search.text = std::move(per_page);
    frame();
    frame();
    EXPECT_EQ(doc.current_match, 1U);
}

}  // namespace
}  // namespace qx::core::ui

namespace qx::core::ui {
namespace {

// Through the main window: Find opens with the keyboard in its field, typing becomes the
// Document's query, and the field keeps Ctrl+C from the copy binding.
TEST(FindPanel, OpensFocusedAndTypingBecomesTheQuery) {
    testing::UiHarness ui;
    ui.open_document();
    ui.frame();
    ui.action<ShowFind>().send({});
    ui.frame();
    ui.frame();
    ASSERT_TRUE(ui.state().find_open);
    ui.gui_input(gui::TextTyped{"\xD7\xA9x"});
    ui.frame();
    ui.frame();
    EXPECT_TRUE(ui.state().keyboard_focus_seen);
    EXPECT_EQ(ui.state().find_query, "\xD7\xA9x");
    EXPECT_TRUE(ui.document().search_dirty);
    EXPECT_FALSE(ui.document().search_query.empty());
    const auto key_c = settings::KeybindingButton::key(settings::ButtonKind::KeyC);
    EXPECT_TRUE(ui.mask().masks(gui::KeyModifiers{.control = true}, key_c));
    EXPECT_TRUE(ui.mask().masks({}, key_c));
}

// The result list keeps a stepped-to row fully in view, moving by the least amount, a click on a
// visible row moves nothing, and Escape on the list closes the panel.
TEST(FindPanel, SteppingScrollsTheLeastAndAClickScrollsNothing) {
    gui::HeadlessGui gui;
    std::vector<std::uint64_t> pages(60, 0);
    Document doc = with_matches(pages, 1);
    UiState state = searched_for_x(doc);
    GuiInputMask mask;
    const settings::AppSettings settings;
    ImGuiWindow* list = nullptr;
    const auto frame = [&] {
        gui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(320, 400));
            ImGui::Begin("find", nullptr, ImGuiWindowFlags_NoDecoration);
            FindPanelContext context{state, doc, settings, mask, FindActions{}, nullptr, Instant{}, nullptr};
            find_panel_ui(context);
            ImGui::End();
            for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
                if (std::string_view(window->Name).starts_with("find/##find_results")) list = window;
            }
        });
    };
    const auto key = [&](ImGuiKey k) {
        gui.key(k, true);
        frame();
        gui.key(k, false);
        frame();
        frame();
    };
    frame();
    frame();
    ASSERT_NE(list, nullptr);
    const float pitch = ImGui::GetFontSize() + 2 * ImGui::GetStyle().FramePadding.y + ImGui::GetStyle().ItemSpacing.y;
    const float row_height = pitch - ImGui::GetStyle().ItemSpacing.y;
    const auto scroll = [&] { return list->Scroll.y; };
    // A click on row `row`'s text, right of the page column.
    const auto click_row = [&](float row) {
        gui.move_pointer(list->InnerRect.Min.x + 90.0F, list->InnerRect.Min.y + pitch * (row + 0.5F));
        for (const bool down : {true, false}) {
            frame();
            gui.input(gui::PointerButton{ImGuiMouseButton_Left, down});
        }
        frame();
        frame();
    };
    // A click on the second row: its match is current, the list (and the keyboard) stay there.
    click_row(1);
    ASSERT_EQ(doc.current_match, 1U);
    EXPECT_EQ(scroll(), 0.0F);
    const auto arrow_up = settings::KeybindingButton::key(settings::ButtonKind::ArrowUp);
    EXPECT_TRUE(mask.masks({}, arrow_up)) << "the focused list keeps its keys";
    EXPECT_FALSE(mask.masks({}, settings::KeybindingButton::key(settings::ButtonKind::KeyA)));
    struct Case {
        ImGuiKey key;
        std::uint64_t current;
        float scroll;  // the least that shows the row whole
    };
    const float height = list->InnerRect.GetHeight();
    const Case cases[] = {
        {ImGuiKey_UpArrow, 0, 0.0F},
        {ImGuiKey_UpArrow, 59, 59 * pitch + row_height - height},  // wrapped: the row at the bottom edge
        {ImGuiKey_LeftArrow, 58, 59 * pitch + row_height - height},  // still whole in view: no move
        {ImGuiKey_DownArrow, 59, 59 * pitch + row_height - height},
        {ImGuiKey_RightArrow, 0, 0.0F},  // wrapped: the row at the top edge
    };
    for (const Case& c : cases) {
        key(c.key);
        EXPECT_EQ(doc.current_match, c.current);
        EXPECT_NEAR(scroll(), c.scroll, 1.0F) << c.current;
    }
    // A click on a row lower in view moves nothing.
    click_row(5);
    EXPECT_EQ(doc.current_match, 5U);
    EXPECT_EQ(scroll(), 0.0F);
    // Escape on the list closes the panel, only without a modifier.
    gui.key(ImGuiMod_Ctrl, true);
    key(ImGuiKey_Escape);
    gui.key(ImGuiMod_Ctrl, false);
    EXPECT_TRUE(state.find_open);
    key(ImGuiKey_Escape);
    EXPECT_FALSE(state.find_open);
}

// The field's keys through the main window: exact modifiers, Enter stepping; Escape ends editing
// and only a second one closes the panel; no key loses the typed query.
TEST(FindPanel, FieldKeysMatchTheirModifiersExactly) {
    testing::UiHarness ui;
    Document& opened = ui.open_document();
    opened = with_matches({0, 1, 1, 2}, 3);
    opened.highlights.search.query = "x";  // the matches of a finished search for "x"
    ui.frame();
    ui.action<ShowFind>().send({});
    ui.frame();
    ui.frame();
    ui.gui_input(gui::TextTyped{"x"});
    ui.frame();
    struct Case {
        const char* name;
        ImGuiKey key, modifier;
        std::optional<std::uint64_t> current;
    };
    const Case cases[] = {
        {"enter starts at the current page", ImGuiKey_Enter, ImGuiKey_None, 0},
        {"enter steps", ImGuiKey_Enter, ImGuiKey_None, 1},
        {"shift+enter steps back", ImGuiKey_Enter, ImGuiMod_Shift, 0},
        {"shift+enter wraps to the last", ImGuiKey_Enter, ImGuiMod_Shift, 3},
        {"enter wraps to the first", ImGuiKey_Enter, ImGuiKey_None, 0},
        {"ctrl+enter does not step", ImGuiKey_Enter, ImGuiMod_Ctrl, 0},
        {"alt+enter does not step", ImGuiKey_Enter, ImGuiMod_Alt, 0},
        {"shift+escape does not close", ImGuiKey_Escape, ImGuiMod_Shift, 0},
        {"ctrl+escape does not close", ImGuiKey_Escape, ImGuiMod_Ctrl, 0},
        {"alt+escape does not close", ImGuiKey_Escape, ImGuiMod_Alt, 0},
        {"super+escape does not close", ImGuiKey_Escape, ImGuiMod_Super, 0},
    };
    for (const Case& c : cases) {
        testing::press_key(ui, c.key, c.modifier);
        EXPECT_EQ(ui.document().current_match, c.current) << c.name;
        EXPECT_TRUE(ui.state().find_open) << c.name;
        EXPECT_EQ(ui.state().find_query, "x") << c.name;
        EXPECT_EQ(ui.document().search_query, "x") << c.name;
    }
    // Escape in the field only ends editing; a second one closes the panel; the query stays, so
    // reopening shows the same results.
    ui.action<ShowFind>().send({});
    ui.frame();
    ui.frame();
    for (bool open : {true, false}) {
        ui.press_escape();  // for the framework's keyboard too, as the program sees it
        ui.frame();
        ui.frame();
        EXPECT_EQ(ui.state().find_open, open);
        EXPECT_EQ(ui.state().find_query, "x");
        EXPECT_EQ(ui.document().search_query, "x");
    }
    EXPECT_FALSE(ui.state().find_open);
}

}  // namespace
}  // namespace qx::core::ui
