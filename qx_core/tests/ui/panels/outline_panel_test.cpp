// The outline panel: which entries the tree draws, where a click goes, and the loading states.

#include "ui/outline_panel.hpp"

#include "../../input/corpus_load.hpp"
#include "../../input/fake_xdg_open.hpp"
#include "../../loading/tool_outline.hpp"
#include "loading/read_outline.hpp"
#include "panel_input.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qx::core::ui {
namespace {

using document::OutlineEntry;
using document::OUTLINE_TO_END;

// An entry's place in the tree: its depth, the end of its subtree and whether it is open.
struct EntryShape {
    // `end` is the index just past the entry's last descendant, so a leaf at index i has end i +
    // 1.
    std::uint32_t depth, end;
    std::uint8_t open;
};

// Builds a flat pre-order list in which depth and end alone carry the nesting. Nothing checks that
// the two agree, which lets a case pass broken ends. Targets stay at their default.
std::vector<OutlineEntry> entries_of(std::initializer_list<EntryShape> shapes) {
    std::vector<OutlineEntry> entries;
    for (const EntryShape& s : shapes) {
        OutlineEntry& e = entries.emplace_back();
        // The new entry is already counted in size(), hence the minus one: the first title is t0.
        e.title.text = "t" + std::to_string(entries.size() - 1);
        e.depth = s.depth;
        e.end = s.end;
        e.flags = s.open;
    }
    return entries;
}

using Row = std::pair<std::uint64_t, bool>;

// Records the walk's callbacks in call order: the entry's index, and whether its row gets a
// toggle.
std::vector<Row> rows_of(const std::vector<OutlineEntry>& entries) {
    std::vector<Row> rows;
    outline_tree_walk(entries, [&](std::uint64_t i, bool toggle) { rows.emplace_back(i, toggle); });
    return rows;
}

TEST(OutlineTree, DrawsOpenSubtreesAndSkipsClosedOnes) {
    struct Case {
        const char* name;
        std::vector<OutlineEntry> entries;
        std::vector<Row> rows;
    };
    // A closed entry sends the walk straight to its end: in the second case entry 0 is closed with
    // end 3, so the rows go from 0 to 3, and entry 1 stays hidden though its own flag is open. An
    // end that is not the next index still gives a toggle, even end 0 on entry 0, but the walk
    // then steps on to entry 1 instead of looping.
    const Case cases[] = {
        {"all open", entries_of({{0, 3, 1}, {1, 3, 1}, {2, 3, 0}, {0, 4, 0}}),
         {{0, true}, {1, true}, {2, false}, {3, false}}},
        {"a closed entry hides its descendants; the next is at its own depth",
         entries_of({{0, 3, 0}, {1, 3, 1}, {2, 3, 0}, {0, 4, 0}}), {{0, true}, {3, false}}},
        {"a closed inner entry", entries_of({{0, 3, 1}, {1, 3, 0}, {2, 3, 0}, {0, 4, 0}}),
         {{0, true}, {1, true}, {3, false}}},
        {"the last entry is a leaf whatever its end says", entries_of({{0, 1, 0}, {0, 7, 0}}),
         {{0, false}, {1, false}}},
        {"an end of all ones is the list's end", entries_of({{0, OUTLINE_TO_END, 0}, {1, 2, 0}, {1, 3, 0}}),
         {{0, true}}},
        {"an end behind the entry still moves forward", entries_of({{0, 0, 0}, {0, 2, 0}}),
         {{0, true}, {1, false}}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(rows_of(c.entries), c.rows) << c.name;
}

TEST(OutlineTree, ActivatingATargetGoesToItsOnePlace) {
    utils::Action<FitLinkTarget> fit;
    std::vector<std::pair<std::string, bool>> opened;
    // Records the call instead of launching anything, so the test sees both the link and the flag
    // it was given.
    const auto open = [&](std::string link, bool disabled) { opened.emplace_back(std::move(link), disabled); };

    const document::PageDestination destination{.page = 4, .fit = document::DestinationFit::XYZ, .values = {1, 2, 3, 0}};
    activate_outline_target(destination, &fit, false, open);
    ASSERT_TRUE(fit.value.has_value());
    EXPECT_EQ(fit.value->destination.page, 4U);
    EXPECT_EQ(fit.value->destination.values[2], 3.0F);
    EXPECT_TRUE(opened.empty());

    // Cleared so that a value found after the string targets could only have come from them.
    fit.value.reset();
    // The disabled flag does not stop the call here; it is passed on, and the opener is called
    // both times.
    for (bool disabled : {false, true}) activate_outline_target(std::string("https://example.org/"), &fit, disabled, open);
    EXPECT_FALSE(fit.value.has_value());
    EXPECT_EQ(opened, (std::vector<std::pair<std::string, bool>>{{"https://example.org/", false}, {"https://example.org/", true}}));
}

// A real outline with every entry open draws the rows the library's tool prints, in its order.
TEST(OutlineTree, CorpusOutlineAllOpenAgreesWithTheLibrarysTool) {
    const std::string path = QX_SHARED_DIR "/corpus/pdflatex-outline.pdf";
    const auto tool = loading::testing::tool_outline(path);
    auto document = mupdf::open_document(path);
    ASSERT_TRUE(document.has_value());
    auto entries = loading::read_outline(*document, loading::testing::chapter_offsets(*document), 1);
    // With no entry closed the walk skips nothing, so row i must be entry i and can be compared
    // with the tool's line i.
    for (OutlineEntry& e : entries) e.flags = 1;
    const std::vector<Row> rows = rows_of(entries);
    // Fatal, because the loop below indexes both lists by the same i. The check after it keeps an
    // empty outline from passing without comparing anything.
    ASSERT_EQ(rows.size(), tool.size());
    ASSERT_FALSE(rows.empty());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].first, i);
        EXPECT_EQ(entries[rows[i].first].title.text, tool[i].title);
        EXPECT_EQ(entries[rows[i].first].depth, tool[i].depth);
    }
}

TEST(OutlinePanel, SpinsUntilTheOutlineArrivesThenDrawsItWithoutChangingIt) {
    testing::UiHarness ui;
    ui.app.insert_resource(app::UpdateModeManager{});
    ui.frame();
    ui.open_document();
    ui.state().outline.open = true;
    ui.frame();
    EXPECT_GT(ui.panel_width("##outline_panel"), 0.0F);
    // No outline has been set on the document yet, and while the open panel waits for it, it keeps
    // the frames running continuously.
    EXPECT_TRUE(ui.app.world().resource<app::UpdateModeManager>().continuous);

    struct Case {
        const char* name;
        std::vector<OutlineEntry> entries;
    };
    // The empty case is an outline that has arrived with no entries, which must end the waiting
    // just as a filled one does.
    Case cases[] = {{"empty", {}}, {"titles that look like formats and ids", entries_of({{0, 2, 1}, {1, 2, 0}, {0, 3, 0}})}};
    cases[1].entries[0].title.text = "%s%n";
    cases[1].entries[1].title.text = "a##b";
    cases[1].entries[2].title.text = "%s%n";
    cases[1].entries[2].target = std::string("https://example.org/");
    for (const Case& c : cases) {
        // Clears what earlier frames left in the flag, so a true value below could only come from
        // the two frames drawn with this outline.
        ui.app.world().resource_mut<app::UpdateModeManager>() = {};
        ui.document().outline = c.entries;
        ui.frame();
        ui.frame();
        EXPECT_FALSE(ui.app.world().resource<app::UpdateModeManager>().continuous) << c.name;
        EXPECT_EQ(ui.document().outline->size(), c.entries.size()) << c.name;
        // Drawing alone must not activate a target; no click has been made.
        EXPECT_FALSE(ui.action<FitLinkTarget>().value.has_value()) << c.name;
        EXPECT_TRUE(ui.state().outline.open) << c.name;
    }
}

// The outline panel of the main window open over `doc`, its rows drawn.
void open_outline_panel(testing::UiHarness& ui, document::Document doc) {
    // The document is moved into the world, so callers read it back through ui.document(). The
    // frames at the end matter: click_line finds a row by the text of the last drawn frame.
    ui.app.insert_resource(app::UpdateModeManager{});
    ui.frame();
    ui.app.world().insert_resource(std::move(doc));
    ui.state().outline.open = true;
    ui.frame();
    ui.frame();
}

// pdflatex-outline.pdf through the load job: a click on a row sends that entry's place.
TEST(OutlinePanel, AClickOnACorpusEntrySendsItsPlace) {
    engine::TaskPools pools(testing::async_workers(3));
    auto messages = testing::corpus_messages("pdflatex-outline.pdf");
    ASSERT_TRUE(messages.has_value()) << messages.error();
    document::Document doc;
    for (document::LoaderMessage& message : *messages) document::apply_loader_message(doc, std::move(message));
    // The outline is dereferenced for every case below, so the test stops here without one.
    ASSERT_TRUE(doc.outline.has_value());
    testing::UiHarness ui;
    open_outline_panel(ui, std::move(doc));
    // `mutool show FILE outline`: Foo, Bar, Baz, Foo on page 2, Bar, Baz, Foo on 3, Bar, Baz on 4.
    struct Case {
        const char* title;
        std::size_t nth;    // of the rows with that title
        std::size_t entry;  // its index in the outline
        std::uint64_t page;
        float x;
    };
    // Titles repeat, so nth picks among equal rows: the entries run Foo, Bar, Baz three times
    // over, which puts the second Bar (nth 1) at index 4. Pages count from 0 here, so the tool's
    // page 3 is 2.
    const Case cases[] = {{"Foo", 0, 0, 1, 124.802F}, {"Bar", 1, 4, 2, 124.802F}, {"Baz", 2, 8, 3, 124.802F}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title + std::to_string(c.nth));
        auto& fit = ui.action<FitLinkTarget>();
        // Without the reset, a click that sent nothing would be checked against the previous
        // case's value.
        fit.value.reset();
        testing::click_line(ui, "##outline_scroll", c.title, c.nth);
        ASSERT_TRUE(fit.value.has_value());
        const auto& entry = std::get<document::PageDestination>(*ui.document().outline->at(c.entry).target);
        EXPECT_EQ(fit.value->page, c.page);
        EXPECT_EQ(fit.value->destination.page, entry.page);
        EXPECT_EQ(fit.value->destination.fit, document::DestinationFit::XYZ);
        EXPECT_NEAR(fit.value->destination.values[0], c.x, 0.01F);
        for (int v = 0; v < 4; ++v) {
            // NaN is unequal to itself, so a coordinate that is NaN on both sides needs its own
            // check to count as a match.
            EXPECT_TRUE(fit.value->destination.values[v] == entry.values[v] ||
                        (std::isnan(fit.value->destination.values[v]) && std::isnan(entry.values[v])));
        }
    }
}

// External targets reach xdg-open on a pool worker only for a web address with external links on.
TEST(OutlinePanel, OnlyAWebEntryWithExternalLinksOnRunsXdgOpen) {
    engine::TaskPools pools(testing::async_workers(1));  // one worker: the openers run in click order
    testing::FakeXdgOpen fake;
    document::Document doc;
    const auto entry = [](std::string title, std::string target) {
        OutlineEntry e;
        e.title.text = std::move(title);
        e.target = std::move(target);
        return e;
    };
    doc.outline = std::vector<OutlineEntry>{entry("web", "https://example.org/a?b=1"), entry("file", "file:///etc/passwd")};
    // Ends of 1 and 2 make both entries leaves, so neither row has a toggle or hides the other.
    for (std::uint32_t i = 0; i < 2; ++i) (*doc.outline)[i].end = i + 1;
    testing::UiHarness ui;
    open_outline_panel(ui, std::move(doc));
    struct Case {
        const char* title;
        bool links_off;
    };
    // The three clicks that must run nothing come first. Once the last click's line shows up, the
    // single worker is already past them, so a wrong run would be in the log by then.
    for (const Case c : {Case{"file", false}, Case{"web", true}, Case{"file", true}, Case{"web", false}}) {
        // Set before the click, whose frames then handle it under this setting.
        ui.settings().disable_external_links = c.links_off;
        testing::click_line(ui, "##outline_scroll", c.title);
    }
    // The last click opens; the worker runs the earlier ones first.
    for (int i = 0; i < 3000 && !fake.runs().ends_with('\n'); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Compares the whole log, so one extra run fails the test as surely as a missing one.
    EXPECT_EQ(fake.runs(), "1 https://example.org/a?b=1\n");
    EXPECT_FALSE(ui.action<FitLinkTarget>().value.has_value());
}

// Titles that look like formats or ids are drawn as they are; equal titles send their own places,
// and a title without a target sends nothing.
TEST(OutlinePanel, TitlesAreDrawnVerbatimAndEqualTitlesGoApart) {
    auto entries = entries_of({{0, 1, 0}, {0, 2, 0}, {0, 3, 0}, {0, 4, 0}});
    const char* titles[] = {"%s%n", "a##b", "same", "same"};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].title.text = titles[i];
        // The page equals the entry's index, which tells the two "same" rows apart: 2 for the
        // first and 3 for the second. Entry 0 is left without a target.
        if (i > 0) entries[i].target = document::PageDestination{.page = i};
    }
    document::Document doc;
    doc.outline = std::move(entries);
    testing::UiHarness ui;
    open_outline_panel(ui, std::move(doc));
    std::vector<std::string> texts;
    for (const auto& line : testing::window_lines(ui, "##outline_scroll")) texts.push_back(line.text);
    // ImGui hides label text from "##" on, and a printf-style call would expand "%s%n", so exact
    // texts show that neither happened. Fatal, since the clicks below look rows up by these texts.
    ASSERT_EQ(texts, (std::vector<std::string>{"%s%n", "a##b", "same", "same"}));
    struct Case {
        const char* title;
        std::size_t nth;
        std::optional<std::uint64_t> page;
    };
    for (const Case& c : {Case{"same", 1, 3}, Case{"same", 0, 2}, Case{"a##b", 0, 1}, Case{"%s%n", 0, std::nullopt}}) {
        auto& fit = ui.action<FitLinkTarget>();
        fit.value.reset();
        testing::click_line(ui, "##outline_scroll", c.title, c.nth);
        // No action becomes nullopt, so the row without a target goes through the same comparison
        // as the others.
        EXPECT_EQ(fit.value ? std::optional(fit.value->page) : std::nullopt, c.page) << c.title << c.nth;
    }
}

}  // namespace
}  // namespace qx::core::ui
