// The render statistics: the figures' texts and colours, the totals over the asset stores, the
// frame-rate average, and no walk of the stores while the bar is hidden.

#include "ui/overlays/render_stats.hpp"

#include "../ui_harness.hpp"
#include "page_assets/atlas_image.hpp"

#include <gtest/gtest.h>

namespace qx::core::ui {
namespace {

using namespace std::chrono_literals;

TEST(RenderStats, FpsTextAndColour) {
    struct Case {
        float fps;
        const char* text;
        ImU32 color;
    };
    // Decimals shrink as the value grows: two below 10, one below 100, then none, with a trailing
    // space below 1000. Format and colour go by the unrounded value, so 9.996 prints as "10.00"
    // with two decimals, and 29.99 reads "30.0" yet is still red.
    const Case cases[] = {
        {0.0F, "0.00", STATS_RED},     {9.996F, "10.00", STATS_RED},   {10.0F, "10.0", STATS_RED},
        {29.99F, "30.0", STATS_RED},   {30.0F, "30.0", STATS_YELLOW},  {54.9F, "54.9", STATS_YELLOW},
        {55.0F, "55.0", STATS_GREEN},  {99.97F, "100.0", STATS_GREEN}, {100.0F, "100 ", STATS_GREEN},
        {999.6F, "1000 ", STATS_GREEN}, {1000.0F, "1000", STATS_GREEN}, {12345.4F, "12345", STATS_GREEN},
        {-5.0F, "-5.00", STATS_RED},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fps_text(c.fps), c.text) << c.fps;
        EXPECT_EQ(fps_color(c.fps), c.color) << c.fps;
    }
    // NaN compares false with every threshold, so it ends in the same colour as the highest rates.
    EXPECT_EQ(fps_color(std::nanf("")), STATS_GREEN);
}

TEST(RenderStats, SizeTextAndColours) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
        ImU32 color;
    };
    // Units are powers of 1000 and the figure is cut, not rounded: 999'999 bytes are "999 KB".
    // Gigabytes get one decimal, also cut, which is dropped when zero, so 1'099'999'999 reads "1
    // GB". The colours change exactly at 250 MB, 500 MB and 1 GB.
    const Case cases[] = {
        {0, "0 B", STATS_GREEN},
        {999, "999 B", STATS_GREEN},
        {1'000, "1 KB", STATS_GREEN},
        {999'999, "999 KB", STATS_GREEN},
        {1'000'000, "1 MB", STATS_GREEN},
        {249'999'999, "249 MB", STATS_GREEN},
        {250'000'000, "250 MB", STATS_YELLOW},
        {500'000'000, "500 MB", STATS_ORANGE},
        {1'000'000'000, "1 GB", STATS_RED},
        {1'099'999'999, "1 GB", STATS_RED},
        {1'500'000'000, "1.5 GB", STATS_RED},
        {12'345'678'901, "12.3 GB", STATS_RED},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(size_text(c.bytes), c.text) << c.bytes;
        EXPECT_EQ(size_color(c.bytes), c.color) << c.bytes;
    }
    // Each limit, 32, 64 and 128, already belongs to the next colour, so the rows pair it with the
    // last count before it.
    const std::pair<std::uint64_t, ImU32> transparent[] = {{0, STATS_GREEN}, {31, STATS_GREEN}, {32, STATS_YELLOW},
                                                           {63, STATS_YELLOW}, {64, STATS_ORANGE}, {127, STATS_ORANGE},
                                                           {128, STATS_RED}};
    for (auto [count, color] : transparent) EXPECT_EQ(transparent_color(count), color) << count;
}

TEST(RenderStats, FpsAverageOverInjectedFrameTimes) {
    const Instant t0{};
    float fps = 0.0F;
    fps = update_fps(fps, t0, t0 + 10s);  // a long pause: the first sample is low
    // A sample weighs 0.2 and the old average 0.8. Ten seconds are 0.1 frames per second, so
    // starting from zero gives 0.02.
    EXPECT_FLOAT_EQ(fps, 0.2F * 0.1F);
    float expected = fps;
    Instant last = t0 + 10s;
    for (int i = 0; i < 3; ++i) {
        const Instant now = last + 20ms;
        fps = update_fps(fps, last, now);
        // 20 ms are 50 frames per second, so each step adds 10 to 0.8 of the old value: 0.02
        // becomes 10.016, then 18.0128, then about 24.41, closing in on 50.
        expected = 0.2F * (1.0F / 0.02F) + 0.8F * expected;
        EXPECT_FLOAT_EQ(fps, expected) << i;
        last = now;
    }
}

using ColorMesh = gpu_assets::VitrelMesh<gpu_assets::ColorVertex>;

// The totals depend on array lengths alone, so zeroed contents are enough.
ColorMesh mesh(std::size_t vertices, std::size_t indices) {
    return {utils::SharedArray<gpu_assets::ColorVertex>::zeroed(vertices), utils::SharedArray<std::uint32_t>::zeroed(indices)};
}

// The sampler matters here: it is what tells a glyph atlas from a page image in the totals.
gpu_assets::VitrelImage image(std::size_t bytes, gpu::SamplerDescriptor sampler) {
    return {utils::SharedArray<std::uint8_t>::zeroed(bytes), {}, std::move(sampler)};
}

// The size is in 32-bit words, so a buffer counts four bytes for each.
gpu_assets::VitrelStorageBuffer buffer(std::size_t words) { return {utils::SharedArray<std::uint32_t>::zeroed(words)}; }

TEST(RenderStats, TotalsOverHandMadeStores) {
    engine::Assets<ColorMesh> meshes;
    engine::Assets<gpu_assets::VitrelImage> images;
    engine::Assets<gpu_assets::VitrelStorageBuffer> buffers;
    EXPECT_EQ(render_totals(&meshes, &images, &buffers).geometry, 0U);

    (void)meshes.add(mesh(3, 6));
    (void)meshes.add(mesh(10, 0));
    // Glyph atlases, opaque and transparent pages alike, are text; page images are images.
    (void)images.add(image(4096, page_assets::glyph_atlas_sampler()));
    (void)images.add(image(1024, page_assets::glyph_atlas_sampler()));
    (void)images.add(image(5460, page_assets::image_atlas_sampler()));
    (void)buffers.add(buffer(3));
    (void)buffers.add(buffer(65));
    const RenderTotals totals = render_totals(&meshes, &images, &buffers);
    // A vertex takes 16 bytes and an index 4: 48 + 24 + 160 = 232. A mesh without indices still
    // counts its vertices.
    EXPECT_EQ(totals.geometry, 3U * 16 + 6U * 4 + 10U * 16);
    EXPECT_EQ(totals.text, 4096U + 1024U);
    // Storage buffers are added to the images: 68 words are 272 bytes, so the sum is 5732.
    EXPECT_EQ(totals.images, 5460U + 4U * (3 + 65));

    // A null store adds nothing, so the totals can be asked for before a store exists.
    const RenderTotals none = render_totals(nullptr, nullptr, nullptr);
    EXPECT_EQ(none.geometry + none.images + none.text, 0U);
}

TEST(RenderStats, TheFrameWalksTheStoresOnlyWhileTheBarIsShown) {
    testing::UiHarness ui;
    ui.app.insert_resource(engine::Assets<ColorMesh>{});
    (void)ui.app.world().resource_mut<engine::Assets<ColorMesh>>().add(mesh(1, 3));
    // The counter takes no app or store as argument and other calls raise it too, so the test
    // compares differences and not absolute values.
    const std::uint64_t before = render_totals_walks();
    ui.frame();
    ui.frame();
    EXPECT_EQ(render_totals_walks(), before);
    EXPECT_EQ(ui.panel_width("##render_stats_panel"), 0.0F);

    ui.action<ToggleRenderStats>().send({});
    ui.frame();
    ui.frame();
    // One walk for each frame with the bar shown; the frame that handles the toggle already
    // counts.
    EXPECT_EQ(render_totals_walks(), before + 2);
    EXPECT_GT(ui.panel_width("##render_stats_panel"), 0.0F);
    EXPECT_GT(ui.state().fps, 0.0F);

    ui.action<ToggleRenderStats>().send({});
    // Read after the toggle is sent but before a frame handles it. The next frame hides the bar
    // first, so it neither walks the stores nor touches the average.
    const float fps = ui.state().fps;
    ui.frame();
    EXPECT_EQ(render_totals_walks(), before + 2);
    EXPECT_EQ(ui.state().fps, fps) << "the average moves only while shown";
}

}  // namespace
}  // namespace qx::core::ui
