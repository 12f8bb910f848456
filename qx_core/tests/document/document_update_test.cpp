// Scripted loader message streams through document_update, in an App without window or GPU.

#include "app/window_resources.hpp"
#include "app_support.hpp"
#include "panic_capture.hpp"
#include "document/document.hpp"
#include "document/document_plugin.hpp"
#include "document/document_update.hpp"
#include "document/loader_messages.hpp"
#include "qx_engine/core_plugins.hpp"
#include "qx_engine/main_schedule.hpp"
#include "qx_engine/schedule.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace qx::core::document {
namespace {

using State = InitialFit::State;

// A Document loading from a channel this script sends into, with the resources document_update uses.
struct LoadScript {
    // Each LoadScript has its own App, so table tests build one for every row and no state carries
    // over.
    engine::App app;
    // Optional so that a script can destroy it: dropping the sender closes the channel, which is
    // how document_update learns that the load has ended.
    std::optional<LoaderSender> sender;
    // Shared with the Document, so a test can request an abort from outside.
    std::shared_ptr<loading::AbortCookie> cookie = loading::AbortCookie::create().value();
    // The same shared counters that DocumentInfo carries, so changes made here after a frame are
    // seen by the Document.
    capture::PageProgressArray progress;

    LoadScript() {
        app.add_plugins(engine::TaskPoolPlugin{});
        auto [tx, rx] = engine::make_channel<LoaderMessage>();
        sender.emplace(std::move(tx));
        settings::AppSettings settings;
        // Reappears as the margin of the FitRect expected in InitialFitsInOneFrameOrTwo.
        settings.fit_margin = 0.25F;
        // Reads the settings before they are moved into the App a few lines below; the order
        // matters.
        app.insert_resource(Document(std::move(rx), cookie, settings));
        app.insert_resource(utils::Action<input::FitRect>{});
        app.insert_resource(app::UpdateModeManager{});
        app.insert_resource(std::move(settings));
        app.insert_resource(app::PrimaryWindowReady{});
    }

    Document& document() { return app.world().resource_mut<Document>(); }
    app::UpdateModeManager& update_mode() { return app.world().resource_mut<app::UpdateModeManager>(); }
    std::optional<input::FitRect> take_fit() {
        // Taking empties the action, so a later call returns a value only if a new fit was sent in
        // between.
        return app.world().resource_mut<utils::Action<input::FitRect>>().take();
    }
    void send(LoaderMessage message) { ASSERT_TRUE(sender->send(std::move(message))); }
    void send_info(std::uint64_t pages) {
        // Replaces the array from any earlier call. Page numbers passed to complete() must be
        // below this count.
        progress = capture::make_page_progress(pages);
        send(loader::DocumentInfo{progress, pages});
    }
    void complete(std::uint64_t page) {
        // The counters stay at zero and therefore equal, so the two flags are enough to complete
        // the page. Needs send_info first, which creates the array.
        progress[page].set_capture_finished();
        progress[page].set_post_scheduled();
    }
    void end_senders() { sender.reset(); }
    // One frame; the update-mode requests start clear, as PostUpdate leaves them.
    void frame() {
        // Whatever a test reads after frame() was requested by that frame alone.
        update_mode() = {};
        // Runs the system directly, without the schedule or the condition under which the plugin
        // runs it.
        testing::run_systems(app, document_update);
    }
};

struct DocumentUpdateTest : ::testing::Test, LoadScript {};

std::unique_ptr<TextData> text_of(std::string text) {
    auto data = std::make_unique<TextData>();
    data->text = std::move(text);
    return data;
}

PageAnnotations annotations(std::size_t count) {
    // The records stay default-made, as the tests look at their number and not their content.
    PageAnnotations page;
    page.records.resize(count);
    return page;
}

TEST_F(DocumentUpdateTest, TheUpdateSystemRunsOnlyWhileADocumentExists) {
    // A second App built through DocumentPlugin, because frame() calls the system directly and
    // would not show its run condition.
    engine::App plugin_app;
    plugin_app.add_plugins(DocumentPlugin{});
    plugin_app.insert_resource(utils::Action<input::FitRect>{});
    plugin_app.insert_resource(app::UpdateModeManager{});
    plugin_app.insert_resource(settings::AppSettings{});
    plugin_app.insert_resource(app::PrimaryWindowReady{});
    engine::run_schedule<engine::Update>(plugin_app.world());
    // The system asks for continuous frames while a document has no progress yet, so a flag still
    // down shows that it did not run.
    EXPECT_FALSE(plugin_app.world().resource<app::UpdateModeManager>().continuous);

    // tx stays in scope to the end of the test; if it were dropped the channel would close and the
    // load would count as ended.
    auto [tx, rx] = engine::make_channel<LoaderMessage>();
    plugin_app.insert_resource(Document(std::move(rx), cookie, settings::AppSettings{}));
    engine::run_schedule<engine::Update>(plugin_app.world());
    EXPECT_TRUE(plugin_app.world().resource<app::UpdateModeManager>().continuous);
}

TEST_F(DocumentUpdateTest, PerPageListsAreEmptyBeforeDocumentInfoAndSizedByIt) {
    frame();
    Document& doc = document();
    // No message has been sent, so the page count is still unknown and reads as zero.
    EXPECT_EQ(doc.page_count(), 0U);
    EXPECT_TRUE(doc.page_bounds.empty() && doc.page_art.empty() && doc.page_annotations.empty() &&
                doc.page_links.empty() && doc.annotation_counts.len() == 0 && doc.annotation_row_counts.len() == 0);
    EXPECT_TRUE(std::get<PerPageText>(doc.highlights.text).pages.empty());
    EXPECT_TRUE(update_mode().continuous) << "without progress frames run continuously";
    EXPECT_EQ(doc.active_match_color, settings::AppSettings{}.find_highlight_active_color);

    send_info(3);
    frame();
    EXPECT_EQ(doc.page_count(), 3U);
    EXPECT_EQ(doc.page_bounds.size(), 3U);
    EXPECT_EQ(doc.page_art.size(), 3U);
    EXPECT_EQ(doc.page_annotations.size(), 3U);
    EXPECT_EQ(doc.page_links.size(), 3U);
    EXPECT_EQ(doc.annotation_counts.len(), 3U);
    EXPECT_EQ(doc.annotation_row_counts.len(), 3U);
    const auto& text = std::get<PerPageText>(doc.highlights.text);
    EXPECT_EQ(text.pages.size(), 3U);
    // Slots exist for all three pages, but no text has arrived to fill one.
    EXPECT_EQ(text.installed, 0U);
    ASSERT_EQ(doc.layers.size(), 1U) << "a document without layers has the root alone";
    EXPECT_EQ(doc.layers[0], LayerEntry::root());
    EXPECT_EQ(doc.initial_fit.state, State::WaitingForBounds);
    EXPECT_EQ(doc.load_status, LoadStatus::Loading);
}

TEST_F(DocumentUpdateTest, InitialFitsInOneFrameOrTwo) {
    const capture::Box first{1.0F, 2.0F, 3.0F, 4.0F};
    const input::FitRect expected{first, 0.25F, false, false, settings::CenteringMode::Always,
                                  settings::CenteringMode::Always};
    for (const bool ready_at_once : {true, false}) {
        SCOPED_TRACE(ready_at_once ? "window ready and page complete" : "window not ready");
        LoadScript run;
        run.send_info(2);
        // Page 1 arrives before page 0 on purpose: the fit must use the bounds that came first,
        // not those of the lowest page number.
        run.send(loader::PageBounds{first, 1});
        run.send(loader::PageBounds{{0.0F, 0.0F, 9.0F, 9.0F}, 0});
        // Page 0 is left incomplete, yet the fit still becomes final, so the page that counts is
        // the one whose bounds came first.
        run.complete(1);
        run.app.world().resource_mut<app::PrimaryWindowReady>().ready = ready_at_once;
        run.frame();
        // With everything ready both fits fall in one frame, but the action holds a single
        // request, so one take empties it.
        EXPECT_EQ(run.take_fit(), expected);
        if (ready_at_once) {
            EXPECT_EQ(run.document().initial_fit.state, State::Final) << "both fits in the same frame";
        } else {
            EXPECT_EQ(run.document().initial_fit.state, State::Fitted);
            // The page is already complete here, so the window is the one thing the second fit
            // still waits for.
            run.frame();
            EXPECT_FALSE(run.take_fit()) << "no second fit before the window is ready";
            run.app.world().resource_mut<app::PrimaryWindowReady>().ready = true;
            run.frame();
            EXPECT_EQ(run.take_fit(), expected);
            EXPECT_EQ(run.document().initial_fit.state, State::Final);
        }
        run.frame();
        EXPECT_FALSE(run.take_fit()) << "nothing more is fitted in this load";
        EXPECT_EQ(run.document().page_bounds[0], (capture::Box{0.0F, 0.0F, 9.0F, 9.0F}));
    }
}

TEST_F(DocumentUpdateTest, SecondFitWaitsForTheFirstPageToComplete) {
    send_info(1);
    send(loader::PageBounds{{0.0F, 0.0F, 1.0F, 1.0F}, 0});
    // The reverse of the previous test: the window is ready and the page's completion is held
    // back.
    app.world().resource_mut<app::PrimaryWindowReady>().ready = true;
    frame();
    EXPECT_TRUE(take_fit());
    EXPECT_EQ(document().initial_fit.state, State::Fitted);
    frame();
    EXPECT_FALSE(take_fit());
    // Changes the shared counters without sending a message; the next frame has to notice by
    // reading them.
    complete(0);
    frame();
    EXPECT_TRUE(take_fit());
    EXPECT_EQ(document().initial_fit.state, State::Final);
}

TEST_F(DocumentUpdateTest, AFitSentAfterTheLoadEndedAsksForTheFrameThatTakesIt) {
    send_info(1);
    send(loader::PageBounds{{0.0F, 0.0F, 1.0F, 1.0F}, 0});
    complete(0);
    // Messages already queued survive the closing, so this one frame takes in the bounds, sends
    // the first fit and finds the end of the load.
    end_senders();
    frame();
    EXPECT_EQ(document().load_status, LoadStatus::Loaded);
    EXPECT_TRUE(take_fit());
    frame();
    // After the load no frames are requested as a matter of course, which is why the second fit
    // below has to ask for one itself.
    EXPECT_FALSE(update_mode().continuous || update_mode().short_wait) << "idle while the window is not ready";
    app.world().resource_mut<app::PrimaryWindowReady>().ready = true;
    frame();
    EXPECT_TRUE(take_fit());
    EXPECT_TRUE(update_mode().short_wait) << "the fit is taken in a frame that must come without input";
}

TEST_F(DocumentUpdateTest, PageTextAndWholeText) {
    send_info(2);
    send(loader::PageText{text_of("first"), 0});
    send(loader::PageText{text_of("again"), 0});
    frame();
    Document& doc = document();
    {
        const auto& text = std::get<PerPageText>(doc.highlights.text);
        ASSERT_TRUE(text.pages[0]);
        EXPECT_EQ(text.pages[0]->text, "again") << "a repeated PageText replaces the first";
        EXPECT_FALSE(text.pages[1]);
        // installed goes up with each arrival, so it can exceed the number of filled pages: two
        // here with one page filled.
        EXPECT_EQ(text.installed, 2U) << "and still counts as an installation";
    }
    // Whole text replaces the per-page variant, so the reference taken in the block above must not
    // be used after this.
    send(loader::WholeText{text_of("whole")});
    frame();
    ASSERT_TRUE(std::holds_alternative<WholeDocumentText>(doc.highlights.text));
    // Lowered by hand so that the check below sees whether the late message raises it.
    doc.search_dirty = false;
    // Taken in directly: a frame's search upkeep lowers the flag again.
    apply_loader_message(doc, loader::PageText{text_of("late"), 1});
    EXPECT_EQ(std::get<WholeDocumentText>(doc.highlights.text).text->text, "whole") << "a late PageText is dropped";
    EXPECT_TRUE(doc.search_dirty) << "and still restarts the search";
}

// The count of one segment, from the tree's prefix sums.
std::uint64_t count_of(const utils::SegmentsTree& tree, std::size_t segment) {
    // prefix(n) sums the segments before n, and the last segment has no successor, so its end is
    // the total. With counts 1, 0, 2, 0 segment 2 gives prefix(3) - prefix(2) = 3 - 1 = 2.
    const std::uint64_t end = segment + 1 < tree.len() ? tree.prefix(segment + 1) : tree.total();
    return end - tree.prefix(segment);
}

TEST_F(DocumentUpdateTest, AnnotationRowsAndCountsPerPage) {
    send_info(4);
    send(loader::PageAnnotations{annotations(2), 2});
    frame();
    Document& doc = document();
    // A page with annotations takes one row for each plus a heading, so two annotations make three
    // rows.
    EXPECT_EQ(doc.annotation_row_counts.total(), 3U);
    // The panel has measured page 2's three rows, its heading (12 high) on top of the view.
    doc.annotation_rows.rows = {{12.0F, 0.0F}, {20.0F, 12.0F}, {20.0F, 32.0F}};
    // Marks rows 0 up to but not including 3 as measured. The second number of each row is the sum
    // of the heights above it: 0, 12, then 12 + 20 = 32.
    doc.annotation_rows.known_start = 0;
    doc.annotation_rows.known_end = 3;

    // Page 0 adds 1 + 1 rows, making 3 + 2 = 5 and pushing page 2's heading from index 0 to 2.
    // Page 1 adds none. Page 3 adds 3 + 1 rows for 9, but behind page 2, so the heading stays at
    // 2.
    const struct {
        std::uint64_t page;
        std::size_t annotations;
        std::uint64_t rows;           // rows of the panel after the message
        std::size_t measured_header;  // where page 2's measured heading stands
    } steps[] = {
        {0, 1, 5, 2},  // two rows before page 2's
        {1, 0, 5, 2},  // no annotations: no rows, the list untouched
        {3, 3, 9, 2},  // after page 2's rows
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.page);
        send(loader::PageAnnotations{annotations(step.annotations), step.page});
        frame();
        EXPECT_EQ(doc.annotation_row_counts.total(), step.rows);
        ASSERT_GT(doc.annotation_rows.rows.size(), step.measured_header);
        EXPECT_EQ(doc.annotation_rows.rows[step.measured_header].height, 12.0F);
        // The first visible row moves along with the heading, so rows inserted above do not shift
        // what the user is looking at.
        EXPECT_EQ(doc.annotation_rows.first_visible, step.measured_header);
        EXPECT_EQ(count_of(doc.annotation_counts, step.page), step.annotations);
        EXPECT_EQ(count_of(doc.annotation_row_counts, step.page), step.annotations > 0 ? step.annotations + 1 : 0);
        // A page without annotations still gets its entry, which tells an empty page from one that
        // has not reported yet.
        ASSERT_TRUE(doc.page_annotations[step.page]);
        EXPECT_EQ(doc.page_annotations[step.page]->records.size(), step.annotations);
    }
}

TEST_F(DocumentUpdateTest, AnnotationAfterHidingStartsHidden) {
    send_info(1);
    send(loader::Annotation{annotation_ref(0)});
    frame();
    document().annotations_visible = false;
    send(loader::Annotation{annotation_ref(1)});
    frame();
    // The switch is read when an annotation arrives; the one that came earlier keeps its own
    // entry.
    EXPECT_EQ(document().annotation_visibility, (std::vector<bool>{true, false}));
}

TEST_F(DocumentUpdateTest, LayersFormATreeWithTheirDefaultVisibility) {
    send_info(1);
    // Numbering starts at 1 because entry 0 is the root, and a parent has to arrive before its
    // children.
    send(loader::Layer{{0, "A"}, 1, 0, true});
    send(loader::Layer{{1, "B"}, 2, 0, false});
    send(loader::Layer{{0, "A.1"}, 3, 1, true});
    frame();
    const auto& layers = document().layers;
    ASSERT_EQ(layers.size(), 4U);
    // Children are linked backwards: the root points to its last child, 2, which points to its
    // previous sibling, 1, where the chain ends with NO_LAYER.
    EXPECT_EQ(layers[0].last_child, 2U);
    EXPECT_EQ(layers[2].previous_sibling, 1U);
    EXPECT_EQ(layers[1].previous_sibling, NO_LAYER);
    EXPECT_EQ(layers[1].last_child, 3U);
    EXPECT_EQ(layers[3].parent, 1U);
    EXPECT_TRUE(layers[1].visible);
    EXPECT_FALSE(layers[2].visible) << "a layer off by default starts hidden";
    EXPECT_EQ(layers[2].name, (DisplayText{1, "B"}));
    EXPECT_FALSE(layers[3].expanded);
}

TEST_F(DocumentUpdateTest, MeshesOfTheCurrentPageAskForARebuild) {
    send_info(2);
    frame();
    Document& doc = document();
    doc.current_page = 1;
    // Lowered by hand, so that a flag found raised later comes from the mesh just sent.
    doc.page_assets_dirty = doc.draw_lists_dirty = false;
    send(loader::SolidMesh{{}, 0});
    frame();
    // Art for a page that is not shown is stored without asking for a rebuild.
    EXPECT_FALSE(doc.page_assets_dirty || doc.draw_lists_dirty);
    EXPECT_EQ(doc.page_art[0].solids.size(), 1U);

    page_assets::AtlasImage atlas;
    atlas.mask_words = utils::SharedArray<std::uint32_t>::zeroed(4);
    atlas.range_end = 1;
    send(loader::ImageMesh{{atlas}, {{0, 6}}, {}, 1});
    frame();
    EXPECT_TRUE(doc.page_assets_dirty && doc.draw_lists_dirty);
    ASSERT_EQ(doc.page_art[1].images.size(), 1U);
    const TextureSlot& slot = doc.page_art[1].images[0].textures.at(0);
    // Taking the message in stores the mask words but creates neither material nor texture, which
    // fits an App without a GPU.
    EXPECT_FALSE(slot.material);
    ASSERT_TRUE(slot.mask && slot.mask->data());
    EXPECT_EQ(slot.mask->data()->words.size(), 4U);
    EXPECT_FALSE(slot.texture.is_stored());
    EXPECT_EQ(slot.end_range, 1U);
}

TEST_F(DocumentUpdateTest, FrameRequestsFollowTheCurrentPage) {
    const struct {
        std::uint64_t current_page;
        bool complete;
        bool short_wait;
    } cases[] = {
        {0, true, true},
        {0, false, false},
        {5, true, false},  // outside the pages: not complete
    };
    for (const auto& c : cases) {
        LoadScript run;
        run.send_info(1);
        if (c.complete) run.complete(0);
        // Set before DocumentInfo is read. Page 5 of a one-page document must count as incomplete
        // and not be looked up in the progress array.
        run.document().current_page = c.current_page;
        run.frame();
        EXPECT_EQ(run.update_mode().short_wait, c.short_wait) << c.current_page;
        // Exactly one of the two requests is made while loading: a short wait once the current
        // page is complete, continuous frames until then.
        EXPECT_EQ(run.update_mode().continuous, !c.short_wait) << c.current_page;
    }
}

TEST_F(DocumentUpdateTest, EndOfLoad) {
    const struct {
        bool info;
        bool abort;
        LoadStatus status;
        const char* line;
    } cases[] = {
        {true, false, LoadStatus::Loaded, " INFO Document loaded in "},
        {true, true, LoadStatus::Canceled, " INFO Document loading canceled in "},
        {false, false, LoadStatus::Canceled, " WARN Document loading failed in "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Created before the script runs so that it catches the line logged in the frame that ends
        // the load.
        testing::LogCapture log({DOCUMENT_TARGET});
        LoadScript run;
        if (c.info) run.send_info(1);
        // The abort alone does not end the load; the status is settled once the channel closes,
        // and the cookie then decides between loaded and canceled.
        if (c.abort) run.cookie->request_abort();
        run.end_senders();
        run.frame();
        // A load that ends without DocumentInfo also gets the status Canceled; the log line is
        // what tells a failure from a cancellation.
        EXPECT_EQ(run.document().load_status, c.status);
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1U);
        EXPECT_TRUE(lines[0].starts_with(c.line)) << lines[0];
        // No bounds ever arrived, so ending the load must not move the fit forward.
        EXPECT_EQ(run.document().initial_fit.state, State::WaitingForBounds);
        run.frame();
        EXPECT_FALSE(run.update_mode().continuous || run.update_mode().short_wait) << "no requests after the end";
        // The end is reported once, although the second frame still finds the channel closed.
        EXPECT_EQ(log.lines().size(), 1U);
    }
}

TEST_F(DocumentUpdateTest, NothingIsReadOnceTheLoadHasEnded) {
    send_info(1);
    frame();
    // Set by hand with the sender still open, so the status is the one thing that can keep the
    // next message from being read.
    document().load_status = LoadStatus::Loaded;
    send(loader::PageBounds{{0.0F, 0.0F, 1.0F, 1.0F}, 0});
    frame();
    EXPECT_FALSE(document().page_bounds[0]);
    EXPECT_FALSE(update_mode().continuous || update_mode().short_wait);
}

TEST_F(DocumentUpdateTest, MessagesThatBreakTheInvariantsStopTheProgram) {
    const struct {
        // A function instead of a stored message, so each row builds its own when it is sent.
        LoaderMessage (*message)();
        const char* panic;
    } cases[] = {
        {[] { return LoaderMessage{loader::PageBounds{{}, 2}}; }, "PageBounds for page 2 of a document with 2 pages"},
        {[] { return LoaderMessage{loader::PageLinks{{}, 7}}; }, "PageLinks for page 7 of a document with 2 pages"},
        {[] { return LoaderMessage{loader::Layer{{}, 1, 4, true}}; }, "layer 1 has parent 4 outside the 1 layers"},
        {[] { return LoaderMessage{loader::Layer{{}, 3, 0, true}}; }, "layer 3 arrived as entry 1"},
    };
    for (const auto& c : cases) {
        LoadScript run;
        // Two pages make 0 and 1 valid, so page 2 is the first one outside. The layer list holds
        // the root alone: parent 4 does not exist, and the next layer must be number 1, not 3.
        run.send_info(2);
        run.send(c.message());
        // The message is checked when the frame takes it in, not when it is sent, so the panic is
        // expected from frame().
        EXPECT_EQ(testing::panic_message([&] { run.frame(); }), c.panic);
    }
}

}  // namespace
}  // namespace qx::core::document
