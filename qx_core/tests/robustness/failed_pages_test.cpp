// Failures shown as failures: pages that fail to load reach the Document as failed pages, and a
// loaded document with such pages gets the "Error" window: the open error's wording when no page
// loaded, the failed pages named otherwise.
#include "document/loader_messages.hpp"
#include "document/page_failures.hpp"
#include "loading/load_job.hpp"
#include "ui/overlays/page_failures_window.hpp"

#include "../loading/written_documents.hpp"
#include "../support/test_support.hpp"

#include "qx_engine/task_pool.hpp"
#include "qx_gui/headless_gui.hpp"

#include <gtest/gtest.h>

namespace qx::core::document {
namespace {

// `document` after a whole load of `pdf` by the load job (its capture records nothing).
void load(Document& document, const std::string& pdf) {
    engine::TaskPoolOptions options;
    options.io = {0, 0, 0.0F};
    options.async_compute = {2, 2, 1.0F};
    options.compute = {0, 0, 0.0F};
    engine::TaskPools pools(options);
    auto [sender, receiver] = engine::make_channel<LoaderMessage>();
    auto cookie = loading::AbortCookie::create().value();
    capture::JobSettings job;
    job.max_texture_width = job.max_texture_height = 4096;
    loading::run_load_job({std::move(sender), loading::testing::open_pdf(pdf), job, cookie, loading::make_null_capture});
    while (auto message = receiver.recv()) apply_loader_message(document, std::move(*message));
    document.load_status = LoadStatus::Loaded;
}

// `pages` pages, those listed failing to load: their page-tree entry is a node holding itself.
std::string pdf_failing(std::size_t pages, std::initializer_list<std::size_t> failing) {
    std::vector<std::string> objects = loading::testing::pages_objects(pages, "", {}, {});
    for (const std::size_t page : failing) {
        objects[page + 2] = "<</Type/Pages/Count 1/Kids[" + std::to_string(page + 3) + " 0 R]>>";
    }
    return loading::testing::pdf_of_objects(objects);
}

TEST(FailedPages, ALoadTellsWhichPagesFailedAndWhy) {
    const struct {
        std::string name;
        std::string pdf;
        std::string message;  // none: no notice
    } cases[] = {
        {"every page fine", pdf_failing(3, {}), ""},
        {"two of five failed", pdf_failing(5, {1, 2}), "Pages 2-3 could not be shown"},
        {"one of five failed", pdf_failing(5, {4}), "Page 5 could not be shown"},
        {"none loaded", pdf_failing(1, {0}), "An error occured while trying to open the document"},
    };
    for (const auto& c : cases) {
        Document document;
        load(document, c.pdf);
        const auto notice = page_failure_notice(document);
        if (c.message.empty()) {
            EXPECT_FALSE(notice.has_value()) << c.name;
            continue;
        }
        ASSERT_TRUE(notice.has_value()) << c.name;
        EXPECT_EQ(notice->message, c.message) << c.name;
        EXPECT_TRUE(notice->reason.starts_with("Error ")) << c.name << ": " << notice->reason;

        // The window shows the notice until its Close is clicked.
        gui::HeadlessGui gui;
        std::optional<ImRect> close;
        gui.frame([&] { close = ui::page_failures_window(document); });
        ASSERT_TRUE(close.has_value()) << c.name;
        gui.frame([&] { close = ui::page_failures_window(document); });
        gui.move_pointer(close->GetCenter().x, close->GetCenter().y);
        gui.frame([&] { close = ui::page_failures_window(document); });
        gui.press();
        gui.frame([&] { close = ui::page_failures_window(document); });
        gui.release();
        gui.frame([&] { close = ui::page_failures_window(document); });
        gui.frame([&] { close = ui::page_failures_window(document); });
        EXPECT_FALSE(close.has_value()) << c.name << ": closed";
    }
}

TEST(FailedPages, PageRangesJoinRunsCountedFromOne) {
    const auto ranges = [](std::initializer_list<std::uint64_t> pages) {
        std::map<std::uint64_t, std::string> failed;
        for (const std::uint64_t page : pages) failed.emplace(page, "x");
        return page_ranges_text(failed);
    };
    EXPECT_EQ(ranges({0}), "1");
    EXPECT_EQ(ranges({36, 37, 38, 116}), "37-39, 117");
    EXPECT_EQ(ranges({1, 4, 5}), "2, 5-6");
}

}  // namespace
}  // namespace qx::core::document
