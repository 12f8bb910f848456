// start_loading: the first load queues a new Document, later loads reset it in place; the old load
// is cancelled and its receiver, with what is still queued in it, released on a pool worker.
#include "loading/start_loading.hpp"

#include "written_documents.hpp"

#include "qx_engine/task_pool.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace qx::core::loading {
namespace {

engine::TaskPoolOptions async_workers(std::size_t count) {
    engine::TaskPoolOptions options;
    options.io = {0, 0, 0.0f};
    options.async_compute = {count, count, 1.0f};
    options.compute = {0, 0, 0.0f};
    return options;
}

mupdf::DocumentHandle pages(std::size_t count) {
    return testing::open_pdf(testing::pdf_of_objects(testing::pages_objects(count, "", {}, {})));
}

// Waits until the Document's current load has ended and returns its messages.
std::vector<document::LoaderMessage> drain(document::Document& document) {
    std::vector<document::LoaderMessage> messages;
    while (auto message = document.loader->receiver.recv()) messages.push_back(std::move(*message));
    return messages;
}

TEST(StartLoading, FirstLoadInsertsLaterLoadsReset) {
    engine::TaskPools pools(async_workers(2));
    engine::World world;
    engine::CommandQueue queue;
    engine::Commands commands(world, queue);
    const settings::AppSettings settings;
    std::string title = "App";

    engine::Assets<gpu_assets::VitrelVertexColorMaterial> color;
    engine::Assets<gpu_assets::VitrelBlendVertexColorMaterial> blend;
    engine::Assets<gpu_assets::VitrelHighlightMaterial> highlight;
    engine::set_focus_page(7);
    start_loading(pages(3), "/first.pdf", "first.pdf (/first.pdf) - Nimbrel", &title, nullptr, settings, {}, commands,
                  {&color, &blend, &highlight});
    EXPECT_EQ(title, "first.pdf (/first.pdf) - Nimbrel");
    EXPECT_EQ(engine::focus_page(), 0U);
    EXPECT_FALSE(world.contains_resource<document::Document>());  // until the commands apply
    queue.apply(world);
    auto& document = world.resource_mut<document::Document>();
    EXPECT_EQ(document.document_path, "/first.pdf");
    EXPECT_EQ(highlight.len(), 3U);
    EXPECT_EQ(color.len(), 2U);
    EXPECT_EQ(blend.len(), 2U);
    EXPECT_EQ(document.outline_material, document.solid_material);
    const auto* line = color.get(document.line_material);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->topology, gpu::PrimitiveTopology::LineList);
    const auto* selection = highlight.get(document.highlights.selection_material);
    ASSERT_NE(selection, nullptr);
    const settings::Srgba& c = settings.text_selection_color;
    EXPECT_EQ(selection->color, (std::array<std::uint8_t, 4>{c.red, c.green, c.blue, c.alpha}));
    const auto first = drain(document);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(std::get<document::loader::DocumentInfo>(first[0]).page_count, 3U);

    // A second load while messages of the first wait in its channel: one of them records the
    // thread that releases it.
    const std::shared_ptr<AbortCookie> old_cookie = document.abort_cookie;
    std::promise<std::thread::id> released;
    {
        auto [sender, receiver] = engine::make_channel<document::LoaderMessage>();
        document.loader = std::make_unique<document::LockedLoader>(std::move(receiver));
        sender.send(document::LoaderMessage(document::loader::DocumentInfo{
            capture::PageProgressArray(new capture::PageProgress[1],
                                       [&released](capture::PageProgress* p) {
                                           released.set_value(std::this_thread::get_id());
                                           delete[] p;
                                       }),
            1}));
    }
    document.page_links.resize(5);
    document.layers.resize(65);
    document.search_query = "kept";
    document.current_page = 2;
    engine::set_focus_page(2);
    start_loading(pages(5), "/second.pdf", "second", nullptr, &document, settings, {}, commands,
                  {&color, &blend, &highlight});
    EXPECT_TRUE(queue.empty());
    EXPECT_TRUE(old_cookie->is_aborted());
    EXPECT_NE(document.abort_cookie, old_cookie);
    EXPECT_NE(released.get_future().get(), std::this_thread::get_id());
    EXPECT_EQ(document.document_path, "/second.pdf");
    EXPECT_TRUE(document.page_links.empty());
    EXPECT_EQ(document.layers.size(), 1U);
    EXPECT_EQ(document.search_query, "kept");
    EXPECT_EQ(document.current_page, 0U);
    EXPECT_EQ(engine::focus_page(), 0U);
    EXPECT_EQ(document.load_status, document::LoadStatus::Loading);
    EXPECT_EQ(highlight.len() + color.len() + blend.len(), 7U);  // made at the first load only
    const auto second = drain(document);
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(std::get<document::loader::DocumentInfo>(second[0]).page_count, 5U);
}

}  // namespace
}  // namespace qx::core::loading
