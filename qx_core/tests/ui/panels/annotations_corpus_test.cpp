// The annotations panel in the main window over annots.pdf and annotated_pdf.pdf as the real load
// job delivers them: the rows as pages arrive, the kind names, stepping, Space, Show All / Hide
// All, hover, reveal, a new load with the panel open, and the Document flags of each action.

#include "ui/annotations_panel.hpp"

#include "../../input/corpus_load.hpp"
#include "panel_input.hpp"
#include "loading/start_loading.hpp"

#include <gtest/gtest.h>

#include <mupdf/pdf.h>

#include <functional>
#include <string>
#include <vector>

namespace qx::core::ui {
namespace {

using document::AnnotationAddress;
using document::Document;

// The Document's change flags, as a value.
struct Flags {
    // Declared in the same order in which take_flags lists the Document's fields; that initialiser
    // is positional, so swapping two members here would silently report one flag under another's
    // name.
    bool selection = false, outline = false, outline_mesh = false, highlight_meshes = false, draw_lists = false,
         highlight_rends = false;
    // Compares all six members, so an expected value such as OPEN also fails when an action raises
    // one flag too many, not just when one is missing.
    bool operator==(const Flags&) const = default;
};

// GoogleTest finds this by argument lookup and prints the flags by name when a comparison fails,
// instead of dumping the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const Flags& f) {
    return out << "{selection " << f.selection << ", outline " << f.outline << ", outline_mesh " << f.outline_mesh
               << ", highlight_meshes " << f.highlight_meshes << ", draw_lists " << f.draw_lists
               << ", highlight_rends " << f.highlight_rends << "}";
}

// Raised in every frame while the panel is open: the outline is recomputed for the zoom.
constexpr Flags OPEN{.outline = true};
// The hovered or selected annotation, or the panel's open state, changed.
constexpr Flags HIGHLIGHT{.outline = true, .outline_mesh = true, .highlight_rends = true};
// A visibility switch: OPEN's flag with those that redraw the page's content.
constexpr Flags VISIBILITY{.selection = true, .outline = true, .highlight_meshes = true, .draw_lists = true,
                           .highlight_rends = true};

// Reads the flags and clears them in one go. The tests call it once before an action to drop what
// earlier frames raised, and again after it to see what that action alone raised.
Flags take_flags(Document& doc) {
    const Flags flags{doc.selection_dirty,        doc.outline_dirty,     doc.outline_mesh_dirty,
                      doc.highlight_meshes_dirty, doc.draw_lists_dirty, doc.highlight_rends_dirty};
    doc.selection_dirty = doc.outline_dirty = doc.outline_mesh_dirty = doc.highlight_meshes_dirty =
        doc.draw_lists_dirty = doc.highlight_rends_dirty = false;
    return flags;
}

// The lines each row of a corpus file draws, page by page: a heading, then per annotation its
// author (when it has one) and its contents or kind name; spaces left out as drawn.
using PageLines = std::vector<std::vector<std::string>>;

// Appends two lines per annotation when there is an author and one when it is empty: 9 rows with
// an author add 18 lines, while the 16 widgets without one add 16.
void add_rows(std::vector<std::string>& page, int count, const std::string& author, const std::string& text) {
    for (int i = 0; i < count; ++i) {
        if (!author.empty()) page.push_back(author);
        page.push_back(text);
    }
}

// The annotations per page are 1, 36 (four kinds of 9), 14, 11, 19 and 16, which add up to the 97
// the tests expect. Addresses used further down, such as (1, 20) or (5, 15), rest on these counts.
PageLines annots_lines() {
    PageLines pages(6);
    for (std::size_t p = 0; p < pages.size(); ++p) pages[p].push_back("Page" + std::to_string(p + 1));
    pages[0].push_back("AugustCoby");
    pages[0].push_back("IMPORTANTNOTEABOUTTHISPAGE:ThispagewascreatedforthetestingthedisplayoflinkannotationParameters.");
    for (const char* kind : {"Ellipse", "Line", "Rectangle", "Ink"}) add_rows(pages[1], 9, "AugustDCoby", kind);
    add_rows(pages[2], 14, "AugustDCoby", "Stamp");
    add_rows(pages[3], 11, "AugustDCoby", "Stamp");
    add_rows(pages[4], 19, "AugustDCoby", "Stamp");
    add_rows(pages[5], 16, "", "Widget");
    return pages;
}

// Four lines follow the heading for three annotations, because just one of them has an author line
// above its contents.
PageLines annotated_pdf_lines() {
    return {{"Page1", "Thisisatextannotation.", "Highlightcomment", "Lucas", "Helloworld!"}};
}

// A drawn line shows the expected one, or its start when the panel's edge cuts it.
bool shows(const std::string& drawn, const std::string& expected) {
    // The minimum of 16 characters keeps a short fragment from passing as a cut line:
    // "IMPORTANTNOTEABO" is accepted for the long note of the first page, but "Stam" is not
    // accepted for "Stamp".
    return drawn == expected || (drawn.size() >= 16 && expected.starts_with(drawn));
}

void expect_lines(const std::vector<std::string>& drawn, const std::vector<std::string>& expected, const std::string& what) {
    // The loop indexes both lists with the same i, so a difference in size has to stop here. The
    // assertion returns from this function alone; the calling test goes on.
    ASSERT_EQ(drawn.size(), expected.size()) << what;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_TRUE(shows(drawn[i], expected[i])) << what << ", line " << i << ": " << drawn[i] << " for " << expected[i];
    }
}

// The main window with the annotations panel open over a Document fed by the test.
struct CorpusPanel {
    // Declared before ui, so the pools are constructed first and destroyed last, after the harness
    // and its app are gone.
    engine::TaskPools pools{testing::async_workers(3)};
    testing::UiHarness ui;

    // The height is set before the first frame. The Document goes in after that frame and the
    // panel is opened before the second, so the constructor returns with one frame already run on
    // an empty document with the panel open.
    explicit CorpusPanel(float height = 600.0F) {
        ui.height = height;
        ui.app.insert_resource(app::UpdateModeManager{});
        ui.app.init_resource<utils::Action<input::FitRect>>();
        ui.frame();
        ui.app.world().insert_resource(Document{});
        ui.state().annotations_open = true;
        ui.frame();
    }

    Document& doc() { return ui.document(); }

    // Applies every message of a whole load of corpus file `name`, with two frames after each
    // page's annotations arrive and `page_in(page)` after them.
    void load(const std::string& name, const std::function<void(std::uint64_t)>& page_in = {}) {
        auto messages = testing::corpus_messages(name);
        // On failure this returns from load alone, leaving the document without its pages and
        // load_status unchanged.
        ASSERT_TRUE(messages.has_value()) << messages.error();
        for (document::LoaderMessage& message : *messages) {
            const auto* annotations = std::get_if<document::loader::PageAnnotations>(&message);
            // The page number is copied out before the message is moved from in the next
            // statement; the annotations pointer points into that message and must not be read
            // afterwards.
            const std::optional<std::uint64_t> page = annotations ? std::optional(annotations->page) : std::nullopt;
            document::apply_loader_message(doc(), std::move(message));
            // Other messages are applied without drawing a frame, so page_in runs once per page of
            // annotations and sees a list drawn with that page in it.
            if (!page) continue;
            ui.frame();
            ui.frame();
            if (page_in) page_in(*page);
        }
        // The messages are applied here by hand, so the end of the load has to be marked by hand
        // as well.
        doc().load_status = document::LoadStatus::Loaded;
        settle();
    }

    // Frames until the list has measured its rows and the view is steady.
    void settle() {
        for (int i = 0; i < 4; ++i) ui.frame();
    }

    ImGuiWindow* window(const char* part) {
        // drawn_window searches the windows of ImGui's current context, so the harness's own
        // context has to be made current first. The result is null when no window drawn last frame
        // has a name containing part.
        ui.context().make_current();
        return testing::drawn_window(part);
    }

    // The lines of text the list drew last frame (inside its view), top to bottom.
    std::vector<testing::DrawnLine> list_lines() { return testing::window_lines(ui, "##annotation_rows"); }
    std::vector<std::string> list_texts() {
        std::vector<std::string> texts;
        for (const auto& line : list_lines()) texts.push_back(line.text);
        return texts;
    }
    // The panel's own lines above the list (heading, buttons, count line).
    std::vector<testing::DrawnLine> panel_lines() { return testing::window_lines(ui, "##annotations_panel"); }

    // The selected row's fill: its top and bottom, none when not drawn.
    std::optional<std::pair<float, float>> selected_fill() {
        // Finds the fill by its colour and not by a widget id: the span is the lowest and highest
        // y of the list's vertices in the header colour. Vertices are read before the clip
        // rectangle cuts them, so a row half outside the view still reports its full extent, which
        // the in-view checks rely on.
        ImGuiWindow* list = window("##annotation_rows");
        if (list == nullptr) return std::nullopt;
        const ImU32 fill = ImGui::GetColorU32(ImGuiCol_Header);
        std::optional<std::pair<float, float>> span;
        for (const ImDrawVert& v : list->DrawList->VtxBuffer) {
            if (v.col != fill) continue;
            // The first matching vertex sets both ends; starting from 0 instead would stretch the
            // span up to the top of the screen.
            if (!span) span = std::pair(v.pos.y, v.pos.y);
            span->first = std::min(span->first, v.pos.y);
            span->second = std::max(span->second, v.pos.y);
        }
        return span;
    }
    // Dereferences the window directly, so the list must have been drawn in the last frame.
    // Callers use it while the panel is open and its rows are in.
    ImRect list_view() { return window("##annotation_rows")->InnerClipRect; }

    void click_at(ImVec2 at) { testing::click_at(ui, at); }
    // A click on the first line of the list (or of the panel above it) that reads `text`.
    void click_line(const std::string& text, bool in_list = true) {
        // The text is matched as drawn lines hold it, without spaces, so the button above the list
        // is asked for as "HideAll".
        testing::click_line(ui, in_list ? "##annotation_rows" : "##annotations_panel", text);
    }
    void pointer_away() { testing::pointer_away(ui); }
    void key(ImGuiKey key, ImGuiKey modifier = ImGuiKey_None) { testing::press_key(ui, key, modifier); }
};

// One page whose annotations are in, none yet; records are added with `add_record`.
document::PageAnnotations& one_page(CorpusPanel& panel) {
    // Builds by hand the state of a finished load of one page: the counts, the per-page trees and
    // annotated_pages all have to agree on that page. The reference returned points into
    // page_annotations and holds as long as no further page is added there.
    Document& doc = panel.doc();
    doc.page_progress = capture::make_page_progress(1);
    doc.page_count_value = 1;
    doc.annotation_counts = utils::SegmentsTree(1);
    doc.annotation_row_counts = utils::SegmentsTree(1);
    doc.page_annotations.clear();
    doc.annotated_pages = 1;
    return doc.page_annotations.emplace_back().emplace();
}

void add_record(Document& doc, document::PageAnnotations& page, std::string author, std::string contents,
                std::int32_t kind) {
    auto& record = page.records.emplace_back();
    // The id is taken from the size of the visibility list before the new slot is pushed, so
    // record k refers to slot k. Pushing first would make each record point one slot too far.
    record.id = document::annotation_ref(doc.annotation_visibility.size());
    record.author.text = std::move(author);
    record.contents.text = std::move(contents);
    record.kind = kind;
    doc.annotation_visibility.push_back(true);
    doc.annotation_counts.set(0, page.records.size());
    // The row count is one more than the number of records because the page's heading is a row
    // too: 3 records make 4 rows. An author line belongs to its annotation's row and is not
    // counted.
    doc.annotation_row_counts.set(0, page.records.size() + 1);
}

TEST(AnnotationsCorpus, RowsArrivePageByPageInPageOrder) {
    struct Case {
        const char* file;
        PageLines pages;
        std::uint64_t total;
    };
    const Case cases[] = {{"annots.pdf", annots_lines(), 97}, {"annotated_pdf.pdf", annotated_pdf_lines(), 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CorpusPanel panel(4000.0F);  // every row in view
        std::vector<bool> arrived(c.pages.size());
        panel.load(c.file, [&](std::uint64_t page) {
            // Guards the index into arrived. It returns from the callback alone, so the rest of
            // the load still runs.
            ASSERT_LT(page, arrived.size());
            arrived[page] = true;
            std::vector<std::string> expected;
            // The expected list is rebuilt in page order whatever the order of arrival: with pages
            // 0 and 2 in, it holds the lines of Page1 and then of Page3, and Page2 has to slot in
            // between once it arrives.
            for (std::size_t p = 0; p < c.pages.size(); ++p) {
                if (arrived[p]) expected.insert(expected.end(), c.pages[p].begin(), c.pages[p].end());
            }
            expect_lines(panel.list_texts(), expected, "after page " + std::to_string(page));
        });
        // The row checks run inside the callback, so a load that brought no annotations would skip
        // them all; this makes sure that each page really came through.
        EXPECT_EQ(std::ranges::count(arrived, true), static_cast<long>(c.pages.size()));
        EXPECT_EQ(annotation_count_text(panel.doc()), "Annotations: " + std::to_string(c.total));
        // Cleared so that continuous tells what this one frame asks for, not what the frames
        // during the load left behind.
        panel.ui.app.world().resource_mut<app::UpdateModeManager>() = {};
        panel.ui.frame();
        EXPECT_FALSE(panel.ui.app.world().resource<app::UpdateModeManager>().continuous) << "every row measured";
        // Headings in their grey, kind names in the weak colour, authors and contents in the text
        // colour (the author above a kind name is left to the row's look).
        const std::vector<std::string> kinds{"Ellipse", "Line", "Rectangle", "Ink", "Stamp", "Widget"};
        for (const auto& line : panel.list_lines()) {
            // Skips the author above the kind names, spelled with a D. The "AugustCoby" of the
            // first page stands above real contents and is still checked for the text colour.
            if (line.text == "AugustDCoby") continue;
            // The length limit separates headings, "Page1" to "Page6", from any longer text that
            // happens to begin with "Page".
            const ImU32 color = line.text.starts_with("Page") && line.text.size() <= 5 ? IM_COL32(220, 220, 220, 255)
                                : std::ranges::count(kinds, line.text) != 0 ? ImGui::GetColorU32(ImGuiCol_TextDisabled)
                                                                            : ImGui::GetColorU32(ImGuiCol_Text);
            EXPECT_EQ(line.color, color) << line.text;
        }
    }
}

TEST(AnnotationsCorpus, EveryKindOfTheLibraryDrawsItsName) {
    struct Case {
        std::int32_t kind;
        const char* name;
    };
    // The expected names are written without spaces, as drawn_lines returns them. A text
    // annotation reads "NoContent" just as the values -1 and 99 do, and 99 matches no constant of
    // the library.
    const Case cases[] = {
        {-1, "NoContent"},
        {PDF_ANNOT_TEXT, "NoContent"},
        {PDF_ANNOT_LINK, "Link"},
        {PDF_ANNOT_FREE_TEXT, "TextBox"},
        {PDF_ANNOT_LINE, "Line"},
        {PDF_ANNOT_SQUARE, "Rectangle"},
        {PDF_ANNOT_CIRCLE, "Ellipse"},
        {PDF_ANNOT_POLYGON, "Polygon"},
        {PDF_ANNOT_POLY_LINE, "Polyline"},
        {PDF_ANNOT_HIGHLIGHT, "Highlight"},
        {PDF_ANNOT_UNDERLINE, "Underline"},
        {PDF_ANNOT_SQUIGGLY, "Squiggly"},
        {PDF_ANNOT_STRIKE_OUT, "Strikethrough"},
        {PDF_ANNOT_REDACT, "Redaction"},
        {PDF_ANNOT_STAMP, "Stamp"},
        {PDF_ANNOT_CARET, "Caret"},
        {PDF_ANNOT_INK, "Ink"},
        {PDF_ANNOT_POPUP, "Popup"},
        {PDF_ANNOT_FILE_ATTACHMENT, "FileAttachment"},
        {PDF_ANNOT_SOUND, "Sound"},
        {PDF_ANNOT_MOVIE, "Movie"},
        {PDF_ANNOT_RICH_MEDIA, "RichMedia"},
        {PDF_ANNOT_WIDGET, "Widget"},
        {PDF_ANNOT_SCREEN, "Screen"},
        {PDF_ANNOT_PRINTER_MARK, "PrinterMark"},
        {PDF_ANNOT_TRAP_NET, "TrapNetwork"},
        {PDF_ANNOT_WATERMARK, "Watermark"},
        {PDF_ANNOT_3D, "3DModel"},
        {PDF_ANNOT_PROJECTION, "Projection"},
        {99, "NoContent"},
    };
    // Tall enough for all 31 rows, the heading and 30 kinds: text outside the view is not read
    // back, and expect_lines requires equal sizes.
    CorpusPanel panel(2000.0F);
    auto& page = one_page(panel);
    // With author and contents both empty, a row falls back to the name of its kind, giving
    // exactly one line per record.
    for (const Case& c : cases) add_record(panel.doc(), page, "", "", c.kind);
    panel.settle();
    std::vector<std::string> expected{"Page1"};
    for (const Case& c : cases) expected.push_back(c.name);
    expect_lines(panel.list_texts(), expected, "kinds");
}

// Authors and contents that look like formats or ids are drawn as they are; of two equal rows a
// click selects its own.
TEST(AnnotationsPanel, TextsAreDrawnVerbatimAndEqualRowsSelectApart) {
    CorpusPanel panel;
    auto& page = one_page(panel);
    // Both texts would change if they went through ImGui's usual paths: a format string would
    // interpret "%s%n", and a widget label would hide everything from "##" on.
    add_record(panel.doc(), page, "%s%n", "a##b", PDF_ANNOT_TEXT);
    add_record(panel.doc(), page, "", "same", PDF_ANNOT_TEXT);
    add_record(panel.doc(), page, "", "same", PDF_ANNOT_TEXT);
    panel.settle();
    expect_lines(panel.list_texts(), {"Page1", "%s%n", "a##b", "same", "same"}, "texts");
    // Record 0 is the "a##b" one, so the nth "same" line belongs to annotation 1 + nth. Clicking
    // nth 1 has to select index 2, and then nth 0 index 1; rows sharing one id could not tell the
    // two clicks apart.
    for (const std::size_t nth : {1, 0}) {
        testing::click_line(panel.ui, "##annotation_rows", "same", nth);
        EXPECT_EQ(panel.doc().selected_annotation, (AnnotationAddress{0, 1 + nth}));
    }
}

// Loaded annots.pdf with its first annotation clicked, so the list has the keyboard.
struct Stepping : CorpusPanel {
    float first_line_top = 0.0F;  // of the list's first line, scrolled to the top

    Stepping() {
        // The order matters: the top of the first line is measured before the click, as a
        // selection may scroll the list, and the pointer leaves last so that no row is hovered
        // when a test starts.
        load("annots.pdf");
        first_line_top = list_lines().at(0).top;
        click_line("AugustCoby");
        pointer_away();
    }
};

TEST(AnnotationsCorpus, KeysStepWrapKeepTheSelectedRowInViewAndEscapeCloses) {
    Stepping panel;
    ASSERT_EQ(panel.doc().selected_annotation, (AnnotationAddress{0, 0}));
    struct Case {
        const char* name;
        ImGuiKey key, modifier;
        AnnotationAddress to;
        bool moves;
    };
    // The cases form one chain, each starting from the selection the previous one left. The first
    // page holds a single annotation, so Down goes from (0, 0) straight to (1, 0), and Up from (0,
    // 0) wraps to (5, 15), the last of the 16 widgets.
    const Case cases[] = {
        {"down to the next page's first", ImGuiKey_DownArrow, ImGuiKey_None, {1, 0}, true},
        {"right steps on", ImGuiKey_RightArrow, ImGuiKey_None, {1, 1}, true},
        {"left steps back", ImGuiKey_LeftArrow, ImGuiKey_None, {1, 0}, true},
        {"up to the previous page's last", ImGuiKey_UpArrow, ImGuiKey_None, {0, 0}, true},
        {"up from the very first wraps to the last", ImGuiKey_UpArrow, ImGuiKey_None, {5, 15}, true},
        {"down from the last wraps to the first", ImGuiKey_DownArrow, ImGuiKey_None, {0, 0}, true},
        {"shift held: no step", ImGuiKey_DownArrow, ImGuiMod_Shift, {0, 0}, false},
        {"control held: no step", ImGuiKey_DownArrow, ImGuiMod_Ctrl, {0, 0}, false},
        {"alt held: no step", ImGuiKey_UpArrow, ImGuiMod_Alt, {0, 0}, false},
        {"super held: no step", ImGuiKey_UpArrow, ImGuiMod_Super, {0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& fit = panel.ui.action<input::FitRect>();
        // The fit and the requested page are cleared before each key, so a case that should not
        // step cannot pass or fail on what the step before it left.
        fit.value.reset();
        panel.doc().requested_page.reset();
        take_flags(panel.doc());
        panel.key(c.key, c.modifier);
        EXPECT_EQ(panel.doc().selected_annotation, c.to);
        // Taken before settle, whose further frames would raise the outline flag again and mix
        // with what the key press raised.
        EXPECT_EQ(take_flags(panel.doc()), c.moves ? HIGHLIGHT : OPEN);
        EXPECT_EQ(panel.doc().requested_page, c.moves ? std::optional(c.to.page) : std::nullopt);
        EXPECT_EQ(fit.value.has_value(), c.moves);  // every annotation of the file has bounds
        panel.settle();
        const auto fill = panel.selected_fill();
        ASSERT_TRUE(fill.has_value()) << "the selected row is drawn";
        const ImRect view = panel.list_view();
        // The whole fill has to lie inside the list's view, with half a pixel allowed for
        // rounding; it is measured after settle so that the scroll has come to rest.
        EXPECT_GE(fill->first, view.Min.y - 0.5F);
        EXPECT_LE(fill->second, view.Max.y + 0.5F);
    }
    // Escape on the list closes the panel, only without a modifier.
    panel.key(ImGuiKey_Escape, ImGuiMod_Shift);
    EXPECT_TRUE(panel.ui.state().annotations_open);
    panel.key(ImGuiKey_Escape);
    EXPECT_FALSE(panel.ui.state().annotations_open);
    // Draws one frame with the panel closed, so that the focus flag below is read after a frame
    // without the list.
    panel.ui.frame();
    EXPECT_FALSE(panel.ui.state().keyboard_focus_seen) << "the closed list holds no keyboard";
}

TEST(AnnotationsCorpus, SpaceTheCheckboxesAndTheButtonsSwitchVisibility) {
    Stepping panel;
    Document& doc = panel.doc();
    // The checkbox of annotation (1, 0), at the start of its row.
    const auto checkbox = [&] {
        const auto lines = panel.list_lines();
        panel.click_at(ImVec2(panel.list_view().Min.x + 12.0F, lines.at(4).top + 6.0F));
    };
    struct Case {
        const char* name;
        std::function<void()> act;
        std::vector<bool> first_three;  // of annotation_visibility
        // Expected annotations_visible. Hiding a single row leaves it true, even with 96 of 97
        // shown; of these cases, just Hide All and Show All change it.
        bool all_flag;
        long visible;
        Flags flags;
    };
    // Each case builds on the visibility left by the one before: space hides and restores slot 0
    // before the checkbox hides slot 1, and Show All brings that one back too.
    const Case cases[] = {
        {"space hides the selected", [&] { panel.key(ImGuiKey_Space); }, {false, true, true}, true, 96, VISIBILITY},
        {"space again shows it", [&] { panel.key(ImGuiKey_Space); }, {true, true, true}, true, 97, VISIBILITY},
        {"shift+space does nothing", [&] { panel.key(ImGuiKey_Space, ImGuiMod_Shift); }, {true, true, true}, true, 97, OPEN},
        {"a row's checkbox", checkbox, {true, false, true}, true, 96, VISIBILITY},
        {"hide all", [&] { panel.click_line("HideAll", false); }, {false, false, false}, false, 0, VISIBILITY},
        {"show all", [&] { panel.click_line("ShowAll", false); }, {true, true, true}, true, 97, VISIBILITY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        take_flags(doc);
        c.act();
        EXPECT_EQ(std::vector<bool>(doc.annotation_visibility.begin(), doc.annotation_visibility.begin() + 3), c.first_three);
        EXPECT_EQ(doc.annotations_visible, c.all_flag);
        EXPECT_EQ(std::ranges::count(doc.annotation_visibility, true), c.visible);
        EXPECT_EQ(take_flags(doc), c.flags);
        // The selection stays put throughout; in particular, a click on the checkbox of another
        // row must not select that row.
        EXPECT_EQ(doc.selected_annotation, (AnnotationAddress{0, 0}));
    }
}

TEST(AnnotationsCorpus, HoverOpenCloseAndRevealRaiseTheHighlightFlags) {
    Stepping panel;
    Document& doc = panel.doc();
    // Looks the line up anew on each call, as rows may have moved. The dx lets two cases point at
    // different places of the same row: going from 2 to 30 moves the pointer but not the hovered
    // annotation, so no highlight flag is due.
    const auto hover_line = [&](std::size_t line, float dx) {
        const auto lines = panel.list_lines();
        panel.ui.gui_input(gui::PointerMoved{lines.at(line).left + dx, lines.at(line).top + 4.0F});
        panel.ui.frame();
    };
    const auto toggle = [&] {
        panel.ui.action<ToggleAnnotations>().send({});
        panel.ui.frame();
    };
    const auto reveal = [&](AnnotationAddress at) {
        panel.ui.action<RevealAnnotation>().send({at.page, at.index});
        panel.ui.frame();
    };
    struct Case {
        const char* name;
        std::function<void()> act;
        std::optional<AnnotationAddress> hovered, selected;
        bool open;
        Flags flags;
    };
    // The cases run in sequence on one panel. A frame while closed raises nothing at all, and
    // revealing (4, 3) a second time raises no more than an idle open frame, because neither the
    // selection nor the open state changes.
    const Case cases[] = {
        {"over a row", [&] { hover_line(4, 2.0F); }, AnnotationAddress{1, 0}, AnnotationAddress{0, 0}, true, HIGHLIGHT},
        {"along the same row", [&] { hover_line(4, 30.0F); }, AnnotationAddress{1, 0}, AnnotationAddress{0, 0}, true, OPEN},
        {"off the rows", [&] { panel.pointer_away(); }, std::nullopt, AnnotationAddress{0, 0}, true, HIGHLIGHT},
        {"closing", toggle, std::nullopt, AnnotationAddress{0, 0}, false, HIGHLIGHT},
        {"a frame while closed", [&] { panel.ui.frame(); }, std::nullopt, AnnotationAddress{0, 0}, false, Flags{}},
        {"reveal opens and selects", [&] { reveal({4, 3}); }, std::nullopt, AnnotationAddress{4, 3}, true, HIGHLIGHT},
        {"reveal of the selected one", [&] { reveal({4, 3}); }, std::nullopt, AnnotationAddress{4, 3}, true, OPEN},
        {"closing again", toggle, std::nullopt, AnnotationAddress{4, 3}, false, HIGHLIGHT},
        {"opening", toggle, std::nullopt, AnnotationAddress{4, 3}, true, HIGHLIGHT},
        {"a frame while open", [&] { panel.ui.frame(); }, std::nullopt, AnnotationAddress{4, 3}, true, OPEN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        take_flags(doc);
        c.act();
        EXPECT_EQ(doc.hovered_annotation, c.hovered);
        EXPECT_EQ(doc.selected_annotation, c.selected);
        EXPECT_EQ(panel.ui.state().annotations_open, c.open);
        // The highlights on the page follow the panel's open state, while the selection itself
        // survives closing and reopening.
        EXPECT_EQ(doc.annotation_highlights_shown, c.open);
        EXPECT_EQ(take_flags(doc), c.flags);
    }
}

TEST(AnnotationsCorpus, ARevealedRowIsScrolledToTheTop) {
    Stepping panel;
    // The addresses make the list jump both down and up. Each has enough rows after it to fill the
    // view, without which it could not reach the top: even the furthest, (4, 3), is followed by 15
    // on its page and 16 on the next.
    for (const AnnotationAddress at : {AnnotationAddress{4, 3}, AnnotationAddress{1, 20}, AnnotationAddress{0, 0},
                                       AnnotationAddress{2, 0}, AnnotationAddress{3, 10}}) {
        SCOPED_TRACE(std::to_string(at.page) + ", " + std::to_string(at.index));
        panel.ui.action<RevealAnnotation>().send({at.page, at.index});
        panel.settle();
        EXPECT_EQ(panel.doc().selected_annotation, at);
        const auto fill = panel.selected_fill();
        ASSERT_TRUE(fill.has_value());
        // It is the selected row itself that meets the top edge, so for the first annotation of a
        // page the heading above it is scrolled out of view.
        EXPECT_NEAR(fill->first, panel.list_view().Min.y, 1.0F);
    }
}

TEST(AnnotationsCorpus, ANewLoadWithThePanelOpenStartsItsListAfresh) {
    Stepping panel;
    // Up from (0, 0) wraps round to (5, 15).
    panel.key(ImGuiKey_UpArrow);  // the last annotation: the list scrolled to its end
    panel.settle();
    panel.click_line("HideAll", false);
    ASSERT_EQ(panel.doc().selected_annotation, (AnnotationAddress{5, 15}));
    ASSERT_FALSE(panel.doc().annotations_visible);
    // Confirms that the list really left its top; otherwise the later check that the new list
    // starts there would prove nothing.
    ASSERT_NE(panel.list_texts().front(), "Page1");

    // The test sends nothing on this channel. The new file's messages are applied directly by load
    // further down, which leaves room to look at the panel between the reset and the first page.
    auto [sender, receiver] = engine::make_channel<document::LoaderMessage>();
    loading::reset_document(panel.doc(), QX_SHARED_DIR "/corpus/annotated_pdf.pdf", std::move(receiver),
                            loading::AbortCookie::create().value());
    // Cleared after the reset, so the continuous mode checked below was requested by the two
    // frames that follow.
    panel.ui.app.world().resource_mut<app::UpdateModeManager>() = {};
    panel.ui.frame();
    panel.ui.frame();
    EXPECT_TRUE(panel.ui.state().annotations_open);
    EXPECT_TRUE(panel.ui.app.world().resource<app::UpdateModeManager>().continuous) << "a spinner until the pages are in";
    EXPECT_TRUE(panel.list_texts().empty());
    EXPECT_EQ(panel.doc().selected_annotation, std::nullopt);

    panel.load("annotated_pdf.pdf");
    expect_lines(panel.list_texts(), annotated_pdf_lines()[0], "the new document's rows");
    // Compared with the position measured in the first document before any scrolling, so a scroll
    // offset carried over from the old list would show up here.
    EXPECT_EQ(panel.list_lines().front().top, panel.first_line_top) << "from the list's top";
    // Three fresh slots, all visible, although the 97 of the previous document had just been
    // hidden.
    EXPECT_EQ(panel.doc().annotation_visibility, std::vector<bool>(3, true));
    EXPECT_TRUE(panel.doc().annotations_visible);
    EXPECT_EQ(panel.doc().selected_annotation, std::nullopt);
    const auto lines = panel.panel_lines();
    EXPECT_NE(std::ranges::find(lines, "Annotations:3", &testing::DrawnLine::text), lines.end());
}

}  // namespace
}  // namespace qx::core::ui
