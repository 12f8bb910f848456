// start_loading: the first load queues a new Document, later loads reset it in place; the old load
// is cancelled and its receiver, with what is still queued in it, released on a pool worker.
#include "task_pool_options.hpp"
#include "loading/start_loading.hpp"

#include "written_documents.hpp"

#include "qx_engine/task_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <future>
#include <new>
#include <thread>

// The thread that frees one watched block: the test binary's global allocation functions (the
// C allocator, as the library's defaults) note who frees `watched_block`. The compiler pairs the
// inlined malloc of operator new with the free of operator delete and warns of a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<const void*> watched_block{nullptr};
std::atomic<std::thread::id> block_releaser{};
std::atomic<bool> block_released{false};

// Only the first release counts: the address may be handed out and freed again afterwards.
void note_release(void* block) {
    const void* expected = block;
    if (block != nullptr && watched_block.compare_exchange_strong(expected, nullptr)) {
        block_releaser.store(std::this_thread::get_id());
        block_released.store(true);
    }
}
}  // namespace

void* operator new(std::size_t size) {
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
    note_release(block);
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    note_release(block);
    std::free(block);
}

namespace qx::core::loading {
namespace {

using core::testing::async_workers;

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

// Which parts of the old Document the reset frees on a pool worker and which at once.
TEST(StartLoading, ResetDropsLargePartsInTheBackground) {
    engine::TaskPools pools(async_workers(1));
    const settings::AppSettings settings;
    using Watch = std::function<const void*(document::Document&)>;
    const struct {
        const char* part;
        Watch fill;
        bool background;
    } cases[] = {
        {"64 layers", [](document::Document& d) { d.layers.resize(64); return static_cast<const void*>(d.layers.data()); }, false},
        {"65 layers", [](document::Document& d) { d.layers.resize(65); return static_cast<const void*>(d.layers.data()); }, true},
        {"64 outline entries",
         [](document::Document& d) { d.outline.emplace(64); return static_cast<const void*>(d.outline->data()); }, false},
        {"65 outline entries",
         [](document::Document& d) { d.outline.emplace(65); return static_cast<const void*>(d.outline->data()); }, true},
        {"1024 annotation slots",
         [](document::Document& d) { d.page_annotations.resize(1024); return static_cast<const void*>(d.page_annotations.data()); },
         false},
        {"1025 annotation slots",
         [](document::Document& d) { d.page_annotations.resize(1025); return static_cast<const void*>(d.page_annotations.data()); },
         true},
        {"annotated pages",
         [](document::Document& d) {
             d.page_annotations.resize(2);
             d.annotated_pages = 1;
             return static_cast<const void*>(d.page_annotations.data());
         },
         true},
        {"page art", [](document::Document& d) { d.page_art.resize(1); return static_cast<const void*>(d.page_art.data()); }, true},
        {"page links", [](document::Document& d) { d.page_links.resize(1); return static_cast<const void*>(d.page_links.data()); }, true},
    };
    for (const auto& c : cases) {
        auto [old_sender, old_receiver] = engine::make_channel<document::LoaderMessage>();
        document::Document document(std::move(old_receiver), AbortCookie::create().value(), settings);
        block_released.store(false);
        watched_block.store(c.fill(document));
        auto [sender, receiver] = engine::make_channel<document::LoaderMessage>();
        reset_document(document, "/next.pdf", std::move(receiver), AbortCookie::create().value());
        while (c.background && !block_released.load()) std::this_thread::yield();
        ASSERT_TRUE(block_released.load()) << c.part;
        EXPECT_EQ(block_releaser.load() != std::this_thread::get_id(), c.background) << c.part;
        watched_block.store(nullptr);
    }
}

}  // namespace
}  // namespace qx::core::loading
