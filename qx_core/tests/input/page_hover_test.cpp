// The hover-and-click pass and the copy-menu request on a headless GUI with hand-made links and
// annotations: the tooltip as drawn (text, colour, slant), the cursor icons, the commands sent,
// the clears, and the links handed to the safe opener (a fake xdg-open first on PATH).

#include "app/external_link.hpp"
#include "input/page_hover.hpp"
#include "fake_xdg_open.hpp"
#include "mouse_harness.hpp"
#include "qx_gui/headless_gui.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <mupdf/pdf.h>

namespace qx::core::input {
namespace {

using document::LinkRecord;
using document::PageDestination;
using gui::GuiCursor;
using testing::drawn_tooltip;
using testing::DrawnTooltip;

// The page: annotation 0 "Remember the milk" over internal link 0 (to page index 0), annotation 1
// without contents, external link 2 over internal link 1 (to page index 3).
constexpr Vec2 ON_NOTE{75.0F, -50.0F};        // annotation 0 over link 0
// The rectangles in hover_document decide what each point hits: x 125 is inside link 0 (50 to 150)
// but past annotation 0, which ends at 100, while the 75 of ON_NOTE is inside both. Moving a
// rectangle or a point changes which rows below still test an overlap.
constexpr Vec2 ON_LINK{125.0F, -50.0F};       // link 0 alone
constexpr Vec2 ON_EMPTY_NOTE{250.0F, -50.0F};  // annotation 1
constexpr Vec2 ON_LINKS{450.0F, -50.0F};      // external link 2 over internal link 1
constexpr Vec2 NOWHERE{700.0F, -50.0F};

const char* const EXTERNAL = "https://example.org/a";

// Builds a fresh document for each case. The URI is a parameter so that the opener test can put a
// refused scheme at the same place as the default link.
document::Document hover_document(const std::string& uri = EXTERNAL) {
    document::Document doc = testing::hand_made_document(4, 0);
    // Links 1 and 2 have the same rectangle, so ON_LINKS hits both. The rows below expect link 2
    // to win, and link 1 to be found once external links are switched off.
    doc.page_links[0] = testing::page_links({
        {.target = PageDestination{.page = 0}, .rect = {50.0F, -100.0F, 150.0F, 0.0F}, .index = 0},
        {.target = PageDestination{.page = 3}, .rect = {400.0F, -100.0F, 500.0F, 0.0F}, .index = 1},
        {.target = uri, .rect = {400.0F, -100.0F, 500.0F, 0.0F}, .index = 2},
    });
    doc.page_annotations[0] = testing::page_annotations({
        {.author = {}, .contents = {0, "Remember the milk"}, .id = 0, .has_bounds = 1, .rect = {0.0F, -100.0F, 100.0F, 0.0F}, .kind = PDF_ANNOT_TEXT},
        {.author = {}, .contents = {}, .id = 0, .has_bounds = 1, .rect = {200.0F, -100.0F, 300.0F, 0.0F}, .kind = PDF_ANNOT_TEXT},
    });
    // One flag for each of the two annotations above; an added annotation needs its own.
    doc.annotation_visibility.assign(2, true);
    // The selection and the selected annotation are set beforehand so that a test can tell a click
    // that clears them from one that leaves them alone.
    doc.highlights.selection = document::TextSelection{.text = "selected", .highlight = {}};
    doc.selected_annotation = document::AnnotationAddress{0, 1};
    return doc;
}

// The links the pass hands on, recorded instead of opened.
std::vector<std::pair<std::string, bool>>& handed_links() {
    // The recorder is a plain function with no object to write to, so the list is a function-local
    // static. It outlives each Hover and has to be cleared before a case counts its entries.
    static std::vector<std::pair<std::string, bool>> links;
    return links;
}
void record_link(std::string uri, bool disabled) { handed_links().emplace_back(std::move(uri), disabled); }

// The text read back from the drawn tooltip is compared without spaces, so expected strings go
// through here first: "Page 1" becomes "Page1".
std::string without_spaces(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c != ' ') out.push_back(c);
    }
    return out;
}

// What the last frame of a run showed. Each frame overwrites the fields, so the values of the
// first frame are lost.
struct Outcome {
    std::optional<DrawnTooltip> tooltip;
    GuiCursor cursor = GuiCursor::Arrow;
    ImU32 normal = 0;  // the style's text colours
    ImU32 weak = 0;
};

// Holds what one hover_and_click call reads and writes. The two actions are not emptied by run, so
// a test takes or checks them afterwards, and a new Hover per case keeps commands and cleared
// selections from leaking into the next.
struct Hover {
    gui::HeadlessGui gui{*gui::debian_test_fonts(), "proportional", 14.0F};
    document::Document doc = hover_document();
    settings::AppSettings settings;
    shell::ButtonInput<shell::MouseButton> buttons;
    utils::Action<ui::RevealAnnotation> reveal;
    utils::Action<FitLinkTarget> fit;

    // This window position is the same for all cases; the point under test reaches hover_and_click
    // as the argument `w`, so it is `w` that chooses the link or annotation.
    Hover() { gui.move_pointer(100.0F, 100.0F); }

    // Two frames over `w` (the first lets the atlas grow); the second ends with a left release
    // when `click`.
    Outcome run(Vec2 w, bool click, bool left_dragged = false, bool right_dragged = false,
                OpenExternalLink open = record_link) {
        Outcome out;
        for (int frame = 0; frame < 2; ++frame) {
            buttons.clear();
            // The press and release come in the second frame alone, so one click gives one
            // command. A click in both frames would hand an external link over twice and break the
            // count of one checked below.
            if (click && frame == 1) {
                buttons.press(shell::MouseButton::left());
                buttons.release(shell::MouseButton::left());
            }
            const ImDrawData& data = gui.frame([&] {
                // Colours are read inside the frame, where the ImGui context and its style are
                // current, so that they can be compared with the colours of the glyphs drawn in
                // that same frame.
                out.normal = ImGui::GetColorU32(ImGuiCol_Text);
                out.weak = ImGui::GetColorU32(ImGuiCol_TextDisabled);
                hover_and_click(gui.context(), doc, settings, {w, left_dragged, right_dragged, &buttons},
                                {reveal, fit, open});
            });
            // ImGui's draw data is valid only until the next frame begins, so the tooltip is
            // extracted here and not after the loop.
            out.tooltip = drawn_tooltip(data);
            out.cursor = gui.context().cursor();
        }
        return out;
    }
};

TEST(PageHover, PopupsClicksAndLinkSwitchesDecideTooltipCursorAndCommands) {
    // The rows use designated initializers, which must follow the order of declaration, so a new
    // field has to be placed with that in mind. The defaults describe a hover that sends nothing
    // and clears nothing.
    struct Row {
        const char* name;
        bool no_popups = false, no_clicks = false, no_external = false, no_internal = false;
        Vec2 w;
        bool click;
        std::optional<std::string> tooltip = {};  // shown text
        bool weak_italic = false;
        GuiCursor cursor = GuiCursor::Arrow;
        std::optional<std::uint64_t> revealed = {};  // annotation index
        std::optional<std::uint64_t> fitted = {};    // page
        std::optional<std::string> opened = {};
        bool selection_kept = true;
        bool selected_annotation_kept = true;
    };
    // Three kinds of click differ in what they clear: on a note the text selection goes but the
    // selected annotation stays, on a link both stay, on empty space both go. With popups or
    // clicks still enabled a note hides the link below it; with both off the link shows through.
    // With both link kinds off, ON_LINKS counts as empty space. Page labels are one-based while
    // targets are zero-based, so target 3 shows "Page 4" and fits page 3.
    const Row rows[] = {
        {.name = "hover note", .w = ON_NOTE, .click = false, .tooltip = "Remember the milk", .cursor = GuiCursor::Hand},
        {.name = "click note", .w = ON_NOTE, .click = true, .tooltip = "Remember the milk", .cursor = GuiCursor::Hand,
         .revealed = 0, .selection_kept = false},
        {.name = "popups only", .no_clicks = true, .w = ON_NOTE, .click = true, .tooltip = "Remember the milk",
         .cursor = GuiCursor::Help},
        {.name = "clicks only", .no_popups = true, .w = ON_NOTE, .click = true, .cursor = GuiCursor::Hand, .revealed = 0,
         .selection_kept = false},
        {.name = "both off", .no_popups = true, .no_clicks = true, .w = ON_NOTE, .click = true, .tooltip = "Page 1",
         .cursor = GuiCursor::Hand, .fitted = 0},
        {.name = "link", .w = ON_LINK, .click = true, .tooltip = "Page 1", .cursor = GuiCursor::Hand, .fitted = 0},
        {.name = "empty note", .w = ON_EMPTY_NOTE, .click = false, .tooltip = "No Content", .weak_italic = true,
         .cursor = GuiCursor::Hand},
        {.name = "external", .w = ON_LINKS, .click = true, .tooltip = EXTERNAL, .cursor = GuiCursor::Hand,
         .opened = EXTERNAL},
        {.name = "external off", .no_external = true, .w = ON_LINKS, .click = true, .tooltip = "Page 4",
         .cursor = GuiCursor::Hand, .fitted = 3},
        {.name = "links off", .no_external = true, .no_internal = true, .w = ON_LINKS, .click = true,
         .cursor = GuiCursor::Arrow, .selection_kept = false, .selected_annotation_kept = false},
        {.name = "empty space", .w = NOWHERE, .click = true, .cursor = GuiCursor::Arrow, .selection_kept = false,
         .selected_annotation_kept = false},
        {.name = "empty space, no click", .w = NOWHERE, .click = false, .cursor = GuiCursor::Arrow},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Hover h;
        h.settings.annotations_disable_popups = row.no_popups;
        h.settings.annotations_disable_clicks = row.no_clicks;
        h.settings.disable_external_links = row.no_external;
        h.settings.disable_internal_links = row.no_internal;
        handed_links().clear();
        const Outcome out = h.run(row.w, row.click);
        // Asserted, not expected, because the tooltip is dereferenced next. A failure here ends
        // the whole test, so the later rows do not run.
        ASSERT_EQ(out.tooltip.has_value(), row.tooltip.has_value());
        if (row.tooltip) {
            EXPECT_EQ(out.tooltip->text, without_spaces(*row.tooltip));
            for (const ImU32 color : out.tooltip->colors) EXPECT_EQ(color, row.weak_italic ? out.weak : out.normal);
            // Slant is judged by the shear of the drawn glyphs: upright text has exactly 0, and
            // the "No Content" placeholder must lean by more than 1.
            for (const float shear : out.tooltip->shears) {
                if (row.weak_italic) {
                    EXPECT_GT(shear, 1.0F);
                } else {
                    EXPECT_EQ(shear, 0.0F);
                }
            }
        }
        EXPECT_EQ(out.cursor, row.cursor);
        const auto revealed = h.reveal.take();
        EXPECT_EQ(revealed.has_value(), row.revealed.has_value());
        // Both sides are tested because the check above is an EXPECT and lets the row go on after
        // a mismatch. For `fitted` below an ASSERT has already made the two agree, so one test is
        // enough.
        if (revealed && row.revealed) {
            EXPECT_EQ(revealed->page, 0U);
            EXPECT_EQ(revealed->index, *row.revealed);
        }
        const auto fitted = h.fit.take();
        ASSERT_EQ(fitted.has_value(), row.fitted.has_value());
        if (fitted) {
            EXPECT_EQ(fitted->page, *row.fitted);
            EXPECT_EQ(fitted->destination.page, *row.fitted) << "the destination as the link holds it";
        }
        // The size is checked before the first entry is read, and also proves that rows without an
        // opened link hand over nothing.
        ASSERT_EQ(handed_links().size(), row.opened ? 1U : 0U);
        if (row.opened) {
            // The second value is the `disabled` argument. It is false here because a switched-off
            // external link is passed over before the opener is reached, as the "external off" row
            // shows with its empty list.
            EXPECT_EQ(handed_links()[0], (std::pair{*row.opened, false}));
        }
        EXPECT_EQ(h.doc.highlights.selection.has_value(), row.selection_kept);
        EXPECT_EQ(h.doc.selected_annotation.has_value(), row.selected_annotation_kept);
    }
}

TEST(PageHover, NothingWhileThePageLoadsOrADragEnds) {
    struct Case {
        const char* name;
        bool loading;
        bool no_progress;
        bool left_dragged;
        bool right_dragged;
        Vec2 w;
    };
    // Each point would have an effect on a click without the loading or drag state: ON_LINK would
    // fit page 0, ON_NOTE would reveal annotation 0, and NOWHERE would clear both selections. That
    // is why the run below always clicks.
    const Case cases[] = {
        {"loading, link", true, false, false, false, ON_LINK},
        {"loading, empty space", true, false, false, false, NOWHERE},
        {"no progress", false, true, false, false, ON_NOTE},
        {"left drag ended", false, false, true, false, ON_LINK},
        {"right drag ended", false, false, false, true, NOWHERE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hover h;
        if (c.loading) h.doc.page_progress = capture::make_page_progress(4);  // nothing finished
        // Missing progress is a different state from progress with nothing finished, and it must
        // block the pass just the same.
        if (c.no_progress) h.doc.page_progress.reset();
        const Outcome out = h.run(c.w, true, c.left_dragged, c.right_dragged);
        EXPECT_FALSE(out.tooltip.has_value());
        EXPECT_EQ(out.cursor, GuiCursor::Arrow);
        EXPECT_FALSE(h.reveal.is_pending());
        EXPECT_FALSE(h.fit.is_pending());
        EXPECT_TRUE(h.doc.highlights.selection.has_value()) << "the selection is kept";
        EXPECT_TRUE(h.doc.selected_annotation.has_value());
    }
}

TEST(PageHover, AnnotationKindNamesFollowTheLibrarysConstants) {
    // The list includes values just outside the known range, -1 and one past PDF_ANNOT_PROJECTION,
    // which must fall back to "No Content" like a plain text note.
    const std::pair<std::int32_t, const char*> kinds[] = {
        {-1, "No Content"},           {PDF_ANNOT_TEXT, "No Content"},      {PDF_ANNOT_LINK, "Link"},
        {PDF_ANNOT_SQUARE, "Rectangle"}, {PDF_ANNOT_STRIKE_OUT, "Strikethrough"}, {PDF_ANNOT_RICH_MEDIA, "Rich Media"},
        {PDF_ANNOT_WIDGET, "Widget"}, {PDF_ANNOT_TRAP_NET, "Trap Network"}, {PDF_ANNOT_3D, "3D Model"},
        {PDF_ANNOT_PROJECTION, "Projection"}, {PDF_ANNOT_PROJECTION + 1, "No Content"},
    };
    for (const auto& [kind, name] : kinds) {
        SCOPED_TRACE(name);
        Hover h;
        // Record 1 is the annotation without contents, so its tooltip falls back to the name of
        // its kind; record 0 would show its own text whatever its kind.
        h.doc.page_annotations[0]->records[1].kind = kind;
        const Outcome out = h.run(ON_EMPTY_NOTE, false);
        ASSERT_TRUE(out.tooltip.has_value());
        EXPECT_EQ(out.tooltip->text, without_spaces(name));
    }
}

TEST(PageHover, TheCopyMenuCarriesTheSelectionAndTheLinkUnderThePointer) {
    struct Case {
        const char* name;
        Vec2 w;
        bool no_external, no_internal, with_selection;
        std::optional<std::string> link;
    };
    const Case cases[] = {
        {"external", ON_LINKS, false, false, true, EXTERNAL},
        {"external off", ON_LINKS, true, false, true, "Page 4"},
        {"both off", ON_LINKS, true, true, true, std::nullopt},
        {"annotations are not looked at", ON_NOTE, false, false, true, "Page 1"},
        {"nothing at all", NOWHERE, false, false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        document::Document doc = hover_document();
        if (!c.with_selection) doc.highlights.selection.reset();
        doc.page_progress = capture::make_page_progress(4);  // the loading state is not looked at
        utils::Action<ui::ShowCopyContextMenu> menu;
        // Called directly, without a GUI or a frame: the request depends on the document, the two
        // link switches and the point. On ON_NOTE it reports "Page 1", the link under the note.
        request_copy_menu(menu, doc, c.no_external, c.no_internal, c.w);
        const auto sent = menu.take();
        ASSERT_TRUE(sent.has_value()) << "sent even when both parts are none";
        EXPECT_EQ(sent->selection, c.with_selection ? std::optional<std::string>("selected") : std::nullopt);
        EXPECT_EQ(sent->link, c.link);
    }
}

TEST(PageHover, ExternalLinksReachXdgOpenOnlyThroughTheSafeOpener) {
    struct Case {
        std::string uri;
        bool no_external;
        std::string runs;
        std::string warning;
    };
    const Case cases[] = {
        {EXTERNAL, false, std::string("1 ") + EXTERNAL + "\n", ""},
        {EXTERNAL, true, "", ""},  // switched off: the internal link below is followed instead
        {"file:///etc/passwd", false, "", "only http, https and mailto links are opened"},
        {"javascript:alert(1)", false, "", "only http, https and mailto links are opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        // A new fake and a new log capture for each case, so that the exact comparisons below see
        // the output of this case alone.
        testing::FakeXdgOpen fake;
        testing::LogCapture log({app::UTILS_TARGET});
        Hover h;
        h.doc = hover_document(c.uri);
        h.settings.disable_external_links = c.no_external;
        h.run(ON_LINKS, true, false, false, app::open_external_link);
        // xdg-open runs detached: a followed link's run is recorded soon after.
        for (int i = 0; !c.runs.empty() && i < 3000 && !fake.runs().ends_with('\n'); ++i) {
            // Polls every 10 ms, up to 3000 times, so a run that never arrives fails after about
            // 30 seconds instead of hanging. Cases that expect no run skip the wait.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(fake.runs(), c.runs);
        EXPECT_EQ(h.fit.is_pending(), c.no_external);
        const auto lines = log.lines();
        if (c.warning.empty()) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(lines.size(), 1U);
            // Searched as a substring, so the captured line may carry other text around the
            // message.
            EXPECT_NE(lines[0].find("Not following external link \"" + c.uri + "\": " + c.warning), std::string::npos)
                << lines[0];
        }
    }
}

}  // namespace
}  // namespace qx::core::input
