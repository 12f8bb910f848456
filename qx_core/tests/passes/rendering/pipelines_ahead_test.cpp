// Start-up compiles what a page draws with before any document asks: with no document, the
// pipelines queued ahead of need become ready in frames that draw nothing, and pages of every
// material kind (solid fills and lines, images, glyphs, transparent elements and groups) then find
// each pipeline they draw with already specialised.

#include "../page_render.hpp"
#include "passes/opaque_rends.hpp"
#include "passes/pipelines_ahead.hpp"
#include "passes/transparency/pipelines.hpp"
#include "qx_render/render_app.hpp"
#include "qx_render/render_plugin.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace qx::core::passes::page_render {
namespace {

struct Specialised {
    std::size_t opaque = 0, transparent = 0;
    bool operator==(const Specialised&) const = default;
};

Specialised specialised(PageRenderer& renderer) {
    Specialised counts;
    render::render_app(renderer.app()).with_world([&](engine::World& w) {
        counts = {w.resource<OpaquePipelineCache>().size(), w.resource<transparency::TransparentPipelineCache>().size()};
    });
    return counts;
}

TEST(PipelinesAhead, StartUpCompilesWhatPagesDrawWithBeforeAnyDocument) {
    PageRenderer renderer(Options{.validation = true, .synchronous_pipelines = false, .pipelines_ahead = true});
    std::size_t queued = 0;
    bool ready = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (!ready && std::chrono::steady_clock::now() < end) {
        (void)renderer.draw_view({0, -100, 100, 0}, 64, 64);
        render::render_app(renderer.app()).with_world([&](engine::World& w) {
            const auto& ids = w.resource<PipelinesAhead>().queued;
            const auto& cache = *w.resource<render::RenderPipelineCache>().cache;
            queued = ids.size();
            // Reading the status asks for nothing.
            ready = !ids.empty() && std::ranges::all_of(ids, [&](auto id) {
                return cache.status(id) == gpu::PipelineStatus::Ready;
            });
        });
    }
    ASSERT_TRUE(ready) << queued << " pipelines queued ahead of need did not become ready";
    // Opaque: solid fills and lines, images, glyphs, highlights; transparent: solid fills and
    // lines, images, glyphs; and the four full-screen transparency passes.
    EXPECT_EQ(queued, 13u);
    const Specialised before = specialised(renderer);

    struct Page {
        const char* file;
        std::uint64_t page;
    };
    for (const Page page : {Page{"tiger.pdf", 0}, Page{"text_graphic_image.pdf", 0}, Page{"transparency_groups.pdf", 0},
                            Page{"GeoTopo-komprimiert.pdf", 1}}) {
        ASSERT_TRUE(renderer.load(std::filesystem::path(QX_SHARED_DIR) / "corpus" / page.file, {}, page.page).has_value());
        ASSERT_TRUE(renderer.render(page.page, 200).has_value()) << page.file;
        EXPECT_EQ(specialised(renderer), before) << page.file << " drew with a pipeline start-up did not queue";
    }
    EXPECT_TRUE(renderer.validation_messages().empty());
}

}  // namespace
}  // namespace qx::core::passes::page_render
