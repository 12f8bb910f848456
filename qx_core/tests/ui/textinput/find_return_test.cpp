// Return in the find field right after typing: pressed while the search for the query still runs,
// it acts on that search's result when it arrives.

#include "../../document/text_fixture.hpp"
#include "../panels/panel_input.hpp"
#include "document/text_search.hpp"
#include "task_pool_options.hpp"
#include "worker_gate.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace qx::core::ui {
namespace {

using document::Document;

// The main window over a one-page document whose text holds the query twice; the Document's
// search upkeep runs before every frame, as it does in the frame's Update.
struct FindReturn : ::testing::Test {
    engine::TaskPools pools{core::testing::one_async_worker()};
    engine::test_support::WorkerGate gate;
    testing::UiHarness ui;

    FindReturn() {
        Document& doc = ui.open_document(1);
        doc.page_progress = capture::make_page_progress(1);
        doc.page_count_value = 1;
        doc.load_status = document::LoadStatus::Loaded;
        document::testing::HandText text;
        text.glyph("a", {{0, 0}}, false).text_only(" gefburn b gefburn");
        document::testing::install_per_page(doc, {document::SharedTextData(text.page(0))});
        frame();
        ui.action<ShowFind>().send({});
        frame();
        frame();
    }
    void frame() {
        document::search_upkeep(ui.document());
        ui.frame();
    }
};

TEST_F(FindReturn, AReturnQueuedDuringTheSearchSelectsItsFirstMatch) {
    // The only worker is busy: the search for the typed query waits behind it.
    gate.occupy(engine::AsyncComputeTaskPool::get());
    ui.gui_input(gui::TextTyped{"gefburn"});
    frame();
    frame();
    ASSERT_EQ(ui.document().search_query, "gefburn");
    ASSERT_TRUE(ui.document().search_job.running.has_value());
    testing::press_key(ui, ImGuiKey_Enter);
    EXPECT_FALSE(ui.document().current_match.has_value());

    gate.open();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ui.document().current_match && std::chrono::steady_clock::now() < deadline) frame();
    ASSERT_EQ(ui.document().highlights.search.matches.size(), 2U);
    EXPECT_EQ(ui.document().current_match, 0U);
    EXPECT_EQ(ui.document().requested_page, 0U);
    // The step was taken once: the next frames leave the first match current.
    frame();
    frame();
    EXPECT_EQ(ui.document().current_match, 0U);
    // Over a result that is in, Return steps at once.
    testing::press_key(ui, ImGuiKey_Enter);
    EXPECT_EQ(ui.document().current_match, 1U);
}

}  // namespace
}  // namespace qx::core::ui
