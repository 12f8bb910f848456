// The annotations panel: kind names, the count line, stepping with wrap-around, selection and its
// camera fit, Show All / Hide All, and the panel's loading states.

#include "ui/annotations_panel.hpp"

#include "panel_input.hpp"

#include <gtest/gtest.h>

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <vector>

namespace qx::core::ui {
namespace {

using document::AnnotationAddress;
using document::Document;

// A document of `counts.size()` pages with counts[p] annotations on page p, all in; annotation k
// (in load order) has a visibility slot k and bounds only when k is even.
void fill(Document& doc, const std::vector<std::uint64_t>& counts) {
    // Expects a document without visibility slots: the pages are replaced, but the slots are
    // appended, and ids counted from 0 match them only when the list starts out empty.
    const std::size_t pages = counts.size();
    doc.page_progress = capture::make_page_progress(pages);
    doc.page_count_value = pages;
    doc.annotation_counts = utils::SegmentsTree(pages);
    doc.annotation_row_counts = utils::SegmentsTree(pages);
    doc.page_annotations.clear();
    doc.page_annotations.resize(pages);
    std::uint64_t slot = 0;
    for (std::size_t p = 0; p < pages; ++p) {
        // Each page gets a value even when its count is 0, which makes it a page that has arrived
        // without annotations and not one still awaited.
        auto& page = doc.page_annotations[p].emplace();
        // The slot runs on across pages while i restarts. With counts {2, 0, 3}, the first record
        // of page 2 has slot 2 and therefore bounds, and its second has slot 3 and none.
        for (std::uint64_t i = 0; i < counts[p]; ++i, ++slot) {
            auto& record = page.records.emplace_back();
            record.id = document::annotation_ref(slot);
            record.has_bounds = slot % 2 == 0 ? 1 : 0;
            // The left edge equals the slot number, so a test can tell from a requested fit which
            // annotation it came from.
            record.rect = {static_cast<float>(slot), 0, static_cast<float>(slot) + 1, 1};
            doc.annotation_visibility.push_back(true);
        }
        doc.annotation_counts.set(p, counts[p]);
        // A page without annotations takes no rows, not even a heading; one with 3 takes 4.
        doc.annotation_row_counts.set(p, counts[p] == 0 ? 0 : counts[p] + 1);
    }
    doc.annotated_pages = pages;
}

TEST(AnnotationKinds, NamesFollowTheLibrarysConstants) {
    struct Case {
        std::int32_t kind;
        const char* name;
    };
    // Here the function is asked directly, so the names keep the spaces that text read back from
    // the screen lacks. The values -2 and 99 check both sides outside the library's constants.
    const Case cases[] = {
        {-1, "No Content"},          {PDF_ANNOT_TEXT, "No Content"},      {PDF_ANNOT_LINK, "Link"},
        {PDF_ANNOT_FREE_TEXT, "Text Box"}, {PDF_ANNOT_SQUARE, "Rectangle"}, {PDF_ANNOT_STRIKE_OUT, "Strikethrough"},
        {PDF_ANNOT_MOVIE, "Movie"},  {PDF_ANNOT_RICH_MEDIA, "Rich Media"}, {PDF_ANNOT_WIDGET, "Widget"},
        {PDF_ANNOT_TRAP_NET, "Trap Network"}, {PDF_ANNOT_3D, "3D Model"}, {PDF_ANNOT_PROJECTION, "Projection"},
        {99, "No Content"},          {-2, "No Content"},
    };
    for (const Case& c : cases) EXPECT_EQ(annotation_kind_name(c.kind), c.name) << c.kind;
}

TEST(AnnotationSteps, WrapOverThePagesWithAnnotations) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> counts;
        AnnotationAddress from;
        bool forward;
        AnnotationAddress to;
    };
    // With {2, 0, 0, 1}, forward from (0, 1) passes the two empty pages to (3, 0). With {2, 0, 4,
    // 0}, backward from (0, 0) wraps past the empty last page to (2, 3).
    const Case cases[] = {
        {"forward within a page", {0, 3, 0}, {1, 0}, true, {1, 1}},
        {"forward off the only page wraps to its first", {0, 3, 0}, {1, 2}, true, {1, 0}},
        {"forward skips empty pages", {2, 0, 0, 1}, {0, 1}, true, {3, 0}},
        {"backward from the very first to the last", {2, 0, 4, 0}, {0, 0}, false, {2, 3}},
        {"backward over empty pages", {2, 0, 4}, {2, 0}, false, {0, 1}},
    };
    for (const Case& c : cases) {
        Document doc;
        fill(doc, c.counts);
        // The step starts from the document's selection and hands back the target address, which
        // is compared here without being applied.
        doc.selected_annotation = c.from;
        EXPECT_EQ(step_annotation(doc, c.forward), c.to) << c.name;
    }
    Document doc;
    fill(doc, {2});
    EXPECT_EQ(step_annotation(doc, true), std::nullopt);  // nothing selected
}

TEST(AnnotationSelection, SelectsScrollsRequestsThePageAndFitsOnlyWithBounds) {
    Document doc;
    fill(doc, {0, 1, 6});
    settings::AppSettings settings;
    settings.annotations_selection_margin = 0.25F;
    utils::Action<input::FitRect> fit;

    EXPECT_EQ(annotation_count_text(doc), "Annotations: 7");
    // Cleared first, so that the flags checked below come from the selection and not from the
    // setup.
    doc.outline_mesh_dirty = doc.highlight_rends_dirty = false;
    select_annotation(doc, {1, 0}, settings, &fit);  // slot 0: bounds
    // The position is counted from 1 over the whole document: no annotation precedes (1, 0), so it
    // is 1 of 7, and (2, 0) is 2 of 7.
    EXPECT_EQ(annotation_count_text(doc), "Annotation: 1 / 7");
    EXPECT_EQ(doc.requested_page, 1U);
    EXPECT_TRUE(doc.outline_mesh_dirty && doc.highlight_rends_dirty);
    ASSERT_TRUE(fit.value.has_value());
    EXPECT_EQ(fit.value->rect.min_x, 0.0F);
    EXPECT_EQ(fit.value->margin, 0.25F);
    // Page 0 is empty and has no rows, so page 1's heading is row 0 and its annotation row 1.
    EXPECT_EQ(doc.annotation_rows.scroll_row, 1U);

    fit.value.reset();
    select_annotation(doc, {2, 0}, settings, &fit);  // slot 1: no bounds
    // The earlier request was reset above, so an empty value shows that this selection asked for
    // no fit; the selection, the count and the scroll row change all the same.
    EXPECT_FALSE(fit.value.has_value());
    EXPECT_EQ(doc.selected_annotation, (AnnotationAddress{2, 0}));
    EXPECT_EQ(annotation_count_text(doc), "Annotation: 2 / 7");
    EXPECT_EQ(doc.annotation_rows.scroll_row, 3U);  // page 1's heading and row, page 2's heading

    doc.outline_mesh_dirty = false;
    select_annotation(doc, {2, 0}, settings, &fit);  // the same again: no change flagged
    EXPECT_FALSE(doc.outline_mesh_dirty);

    set_all_annotations_visible(doc, false);
    EXPECT_FALSE(doc.annotations_visible);
    EXPECT_EQ(doc.annotation_visibility, std::vector<bool>(7, false));
    EXPECT_TRUE(doc.draw_lists_dirty);
}

TEST(AnnotationsPanel, SpinsUntilEveryPageIsInAndDrawsTheList) {
    testing::UiHarness ui;
    ui.app.insert_resource(app::UpdateModeManager{});
    ui.frame();
    ui.open_document(0);
    ui.state().annotations_open = true;
    ui.frame();  // before DocumentInfo: both counts are 0, a spinner
    EXPECT_TRUE(ui.app.world().resource<app::UpdateModeManager>().continuous);

    // Two pages, both in and both empty: the panel has nothing left to wait for and shows its "no
    // annotations" line in place of a list.
    fill(ui.document(), {0, 0});
    // Drops the continuous mode requested while the spinner was shown, so that the check below
    // reflects the two frames after the pages came in.
    ui.app.world().resource_mut<app::UpdateModeManager>() = {};
    ui.frame();
    ui.frame();
    EXPECT_FALSE(ui.app.world().resource<app::UpdateModeManager>().continuous);
    std::vector<std::string> texts;
    for (const auto& line : testing::window_lines(ui, "##annotations_panel")) texts.push_back(line.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Annotations", "ShowAll", "HideAll", "NoAnnotations"}));

    ui.close_document();
    // A newly opened document, since fill appends its visibility slots and relies on starting from
    // none.
    Document& full = ui.open_document(0);
    fill(full, {2, 0, 3});
    full.page_annotations[2]->records[0].author.text = "%s%n";
    full.page_annotations[2]->records[1].contents.text = "a##b";
    // Goes through the action instead of setting the selection directly, so the panel has to pick
    // the request up in its next frame. The texts set above have the list draw "%s%n" and "a##b"
    // on the same page.
    ui.action<RevealAnnotation>().send(RevealAnnotation{2, 1});
    ui.frame();
    ui.frame();
    EXPECT_GT(ui.panel_width("##annotations_panel"), 0.0F);
    EXPECT_EQ(ui.document().selected_annotation, (AnnotationAddress{2, 1}));
    // Two annotations on page 0 and three on page 2 give five slots; revealing one leaves them all
    // visible.
    EXPECT_EQ(ui.document().annotation_visibility, std::vector<bool>(5, true));
}

}  // namespace
}  // namespace qx::core::ui
