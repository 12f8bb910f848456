// Screenshots on llvmpipe with validation: requests reach the render world for one frame, a tiled
// screenshot equals byte for byte a direct render of its matrix, the window's frame is untouched,
// and requests beyond the limits or with a failed pipeline are refused without a tile.

#include "passes/final_passes.hpp"
#include "screenshot_app.hpp"
#include "../../support/test_support.hpp"

#include <gtest/gtest.h>

namespace qx::core::passes {
namespace {

using testing::rgba;
using testing::ScreenshotApp;
using testing::screenshot_request;

// Page content whose edges run through pixel centres (half-covered pixels at 4 samples).
void half_pixel_scene(ScreenshotApp& f, float width, float height) {
    const float w = width, h = height;
    // The second rectangle runs 5 units past the given height, so the scene also has content cut
    // off by the target's border.
    f.rends<gpu_assets::Opaque>() = {
        {{f.color_mesh({{{0.5F, 0.5F, w * 0.6F + 0.5F, h * 0.7F + 0.5F}, {1, rgba(250, 240, 230)}},
                        {{w * 0.3F + 0.5F, h * 0.2F + 0.5F, w - 2.5F, h + 5}, {2, rgba(200, 30, 60)}},
                        {{w * 0.1F + 0.5F, h * 0.5F - 0.5F, w * 0.45F + 0.5F, h * 0.5F + 0.5F}, {3, rgba(10, 90, 200)}}}),
          f.vertex_color_material(), 0, 1}},
        {{0, 18}}};
}

// Marks an entity without a camera, to see what becomes of a request placed on it.
struct NotACamera {};

// Column-major, like the other matrices here. Multiplied from the left it scales clip x and y
// after the view-projection has been applied.
render::Mat4 scale_xy(float kx, float ky) { return {kx, 0, 0, 0, 0, ky, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// For each size a second camera first draws the expected picture directly, at full size and with a
// forced matrix. Then the window's camera takes the screenshot in tiles, and the two must agree in
// every byte.
TEST(ScreenshotRender, TiledEqualsDirectOnBothPathsWithAndWithoutDarkMode) {
    struct Target {
        std::uint32_t tw, th;
    };
    // Tiles have the size of the camera's target, so the second target gives tiles that are a
    // single row high.
    for (const Target t : {Target{64, 48}, Target{64, 1}}) {
        ScreenshotApp f(t.tw, t.th);
        half_pixel_scene(f, float(t.tw), float(t.th));
        f.settle();
        // Kept until the end of the loops, to show that no screenshot left a lasting change in the
        // window's picture.
        const auto window_before = f.pixels();
        const render::Mat4 own = f.view_proj();
        // A capture area of 40 × 30 world units at the top left, as the page path asks.
        const ScreenshotProjection page{render::mat4_mul(scale_xy(2.0F / 40, 2.0F / 30),
                                                         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -20, 15, 0, 1}),
                                        40.0F / 30};
        // For the 64 × 48 target these are one exact tile, two exact tiles, 65 × 49 with one pixel
        // left over on each axis, 40 × 24 which is smaller than a tile, and 197 × 96 whose last
        // column is 5 pixels wide. Rounding (th + 1) / 2 up keeps the height at 1 for the one-row
        // target.
        const std::pair<std::uint32_t, std::uint32_t> sizes[] = {
            {t.tw, t.th}, {2 * t.tw, t.th}, {t.tw + 1, t.th + 1}, {t.tw - 24, (t.th + 1) / 2}, {t.tw * 3 + 5, t.th * 2}};
        for (const bool dark : {false, true}) {
            for (const bool with_page : {false, true}) {
                for (const auto& [W, H] : sizes) {
                    SCOPED_TRACE(::testing::Message() << t.tw << "x" << t.th << " -> " << W << "x" << H << " dark "
                                                      << dark << " page " << with_page);
                    f.effects().dark_mode = dark;
                    // Without a projection in the request the screenshot shows the view's own
                    // matrix at the target's aspect ratio, so the direct render has to start from
                    // the same pair.
                    const auto base = with_page ? page.view_proj : own;
                    const float aspect = with_page ? page.aspect_ratio : float(t.tw) / float(t.th);
                    // W : H often differs from the captured aspect ratio. The direct camera needs
                    // the same correction factors as the screenshot, or the two pictures would be
                    // scaled differently.
                    const auto [kx, ky] = screenshot_aspect_factors(aspect, float(W) / float(H));
                    auto [direct, texture] = f.spawn_texture_camera(W, H, dark);
                    // Has to be inserted before settling: the forced matrix reaches the render
                    // view through extraction, in the frames that draw the texture.
                    f.app.world().insert(direct, testing::ForcedViewProj{render::mat4_mul(scale_xy(kx, ky), base)});
                    f.settle();
                    const auto expected = testing::texture_rgb(f.device, texture);
                    // The direct camera goes away before the request, so the frame that takes the
                    // screenshot draws the window's camera without it. The window is read again
                    // afterwards because dark mode may have changed it.
                    f.app.world().despawn(direct);
                    f.settle();
                    const auto window = f.pixels();

                    auto received = std::make_shared<testing::Received>();
                    f.request(f.camera, screenshot_request(W, H, received, with_page ? std::optional(page) : std::nullopt));
                    f.frame();
                    const auto image = received->wait_for(1);
                    EXPECT_EQ(image.width, W);
                    EXPECT_EQ(image.height, H);
                    // Comparing inside EXPECT_TRUE keeps a failure from printing both images byte
                    // by byte.
                    EXPECT_TRUE(testing::image_bytes(image) == expected);
                    // The window's frame of the same run shows the view as prepared.
                    EXPECT_TRUE(f.pixels() == window);
                    EXPECT_FALSE(f.render_component<ScreenshotResources>().has_value());
                    // One more frame would expose a request that was not used up: the callback
                    // must not have run a second time.
                    f.frame();
                    EXPECT_EQ(received->count(), 1u);
                }
            }
        }
        // The last round leaves dark mode on, so it must be off again before comparing with the
        // first picture.
        f.effects().dark_mode = false;
        f.settle();
        EXPECT_TRUE(f.pixels() == window_before);
        f.validation.check();
    }
}

// Two cameras are asked in the same frame and share one receiver, so both the separation of views
// and the zero-width case show in a single run.
TEST(ScreenshotRender, ZeroWidthGivesAZeroedImageAndTwoViewsOneCallbackEach) {
    ScreenshotApp f;
    half_pixel_scene(f, 64, 48);
    // The screenshot of this camera has its target's exact size, so its own texture serves as the
    // expected image.
    auto [second, texture] = f.spawn_texture_camera(32, 32);
    f.settle();
    auto received = std::make_shared<testing::Received>();
    f.request(f.camera, screenshot_request(0, 7, received));
    f.request(second, screenshot_request(32, 32, received));
    f.frame();
    received->wait_for(2);
    // A further frame gives a repeated callback the chance to show up before the exact count is
    // checked.
    f.frame();
    ASSERT_EQ(received->count(), 2u);
    std::vector<ScreenshotImage> images = received->images;
    // The two callbacks may arrive in either order; sorting by width puts the zero-width image
    // first.
    std::sort(images.begin(), images.end(), [](auto& a, auto& b) { return a.width < b.width; });
    EXPECT_EQ(images[0].width, 0u);
    EXPECT_EQ(images[0].height, 7u);
    EXPECT_EQ(testing::image_bytes(images[0]), std::vector<std::uint8_t>(1 * 7 * 3, 0));  // max(W, 1) × H × 3
    EXPECT_EQ(testing::image_bytes(images[1]), testing::texture_rgb(f.device, texture));
    f.validation.check();
}

// Tracks requests by their callbacks: the token behind each weak pointer is owned by the callback
// alone, so an expired pointer means that the callback was destroyed.
TEST(ScreenshotRender, ExtractionKeepsTheLaterRequestForOneFrameAndDropsOthers) {
    ScreenshotApp f;
    f.settle();
    // Capturing starts after the app has settled, so the exact line counts below cover just the
    // requests.
    core::testing::LogCapture log({SCREENSHOT_LOG_TARGET});
    auto received = std::make_shared<testing::Received>();
    std::weak_ptr<int> first, stray;
    f.request(f.camera, screenshot_request(10, 10, received, std::nullopt, &first));
    // The replacement takes place at the request itself: the first callback is already gone before
    // any frame runs.
    f.request(f.camera, screenshot_request(20, 10, received));
    EXPECT_TRUE(first.expired());  // replaced: dropped uncalled, with a warning
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("replaced"), std::string::npos);
    // A request on an entity without a camera is lost in extraction; the final count of 1 shows
    // that its callback was dropped without being called.
    const auto not_a_camera = f.app.world().spawn(NotACamera{});
    f.request(not_a_camera, screenshot_request(5, 5, received, std::nullopt, &stray));
    f.frame();
    EXPECT_TRUE(stray.expired());
    EXPECT_EQ(received->wait_for(1).width, 20u);
    EXPECT_TRUE(f.render_component<ScreenshotRequest>().has_value());  // for the frame that extracted it
    f.frame();
    EXPECT_FALSE(f.render_component<ScreenshotRequest>().has_value());
    // Starts as true, so the check also fails if the lambda never runs.
    bool flagged = true;
    f.in_render_world([&](engine::World& w) { flagged = w.contains_resource<HasScreenshots>(); });
    EXPECT_FALSE(flagged);
    EXPECT_EQ(received->count(), 1u);
    f.validation.check();
}

TEST(ScreenshotRender, OversizeAndZeroSideAreRefusedWithoutATile) {
    struct Row {
        std::uint32_t tw, th, W, H;
        const char* logged;
    };
    // The first row needs about 67 million by 89 million tiles, a product far beyond 32 bits, so
    // the count must not wrap to a small number. The second needs 200 × 200 = 40000 tiles, which
    // is also over the limit of 1024.
    const Row rows[] = {{64, 48, 4'294'967'295u, 4'294'967'295u, "limit of 1024 tiles"},
                        {10, 10, 2000, 2000, "40000 tiles of 10 × 10 px"}};
    for (const auto& row : rows) {
        ScreenshotApp f(row.tw, row.th);
        f.settle();
        core::testing::LogCapture log({SCREENSHOT_LOG_TARGET});
        auto received = std::make_shared<testing::Received>();
        std::weak_ptr<int> alive;
        f.request(f.camera, screenshot_request(row.W, row.H, received, std::nullopt, &alive));
        // The labels list the passes recorded in this frame. Finding just the window's two shows
        // that the refusal came before any tile was drawn.
        const auto labels = f.labelled_frame();
        EXPECT_EQ(labels, (std::vector<std::string>{"VitrelClearPass", "VitrelOutputPass"}));  // the window only
        EXPECT_TRUE(alive.expired());
        EXPECT_EQ(received->count(), 0u);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find(row.logged), std::string::npos) << log.lines()[0];
        EXPECT_FALSE(f.render_component<ScreenshotResources>().has_value());
        f.validation.check();
    }
    // A camera whose target has a zero side is never extracted: its request is refused and logged.
    ScreenshotApp f;
    f.settle();
    core::testing::LogCapture log({SCREENSHOT_LOG_TARGET});
    auto [flat, texture] = f.spawn_texture_camera(16, 16);
    // Clearing the texture gives the camera a target without any area while the entity and its
    // camera stay in place.
    f.app.world().get<render::Camera>(flat)->target.texture = {};
    auto received = std::make_shared<testing::Received>();
    std::weak_ptr<int> alive;
    f.request(flat, screenshot_request(16, 16, received, std::nullopt, &alive));
    f.frame();
    EXPECT_TRUE(alive.expired());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("target of 0 × 0 px"), std::string::npos) << log.lines()[0];
    f.validation.check();
}

// A screenshot whose final pipeline cannot be built must release its callback uncalled and leave
// no resources on the camera.
TEST(ScreenshotRender, FailedFinalPipelineDropsTheCallbackAndRendersNothing) {
    ScreenshotApp f;
    f.settle();
    // The output pipelines are made anew from a shader that does not compile.
    f.in_render_world([](engine::World& w) {
        auto& pipeline = w.resource_mut<VitrelOutputTexturePipeline>();
        pipeline.shaders.fragment = std::make_shared<gpu::ShaderSource>(gpu::ShaderSource{"broken.glsl", "#version 450\nnot glsl"});
        // Settling has already built output pipelines from the working shader. Without this reset
        // they would still be there and the broken source would not be compiled.
        w.insert_resource(OutputTexturePipelines{});
    });
    core::testing::LogCapture log({SCREENSHOT_LOG_TARGET});
    auto received = std::make_shared<testing::Received>();
    std::weak_ptr<int> alive;
    f.request(f.camera, screenshot_request(64, 48, received, std::nullopt, &alive));
    f.frame();
    EXPECT_TRUE(alive.expired());
    EXPECT_EQ(received->count(), 0u);
    ASSERT_FALSE(log.lines().empty());
    EXPECT_NE(log.lines()[0].find("pipeline failed"), std::string::npos) << log.lines()[0];
    EXPECT_FALSE(f.render_component<ScreenshotResources>().has_value());
}

// Calls render_screenshot directly on a bare world, with no app or device, so the early exit is
// tested by itself.
TEST(ScreenshotRender, WithoutAViewsBufferTheRunEndsBeforeTouchingAView) {
    engine::World w;
    w.insert_resource(HasScreenshots{});
    w.insert_resource(VitrelViewsGpuBuffer{});
    // The id 7 is an arbitrary marker: finding it unchanged, with the resources still attached,
    // shows that the view was left alone.
    const auto view = w.spawn(ScreenshotResources{}, VitrelOutputTexturePipelineId{{7}});
    core::testing::LogCapture log({SCREENSHOT_LOG_TARGET});
    render_screenshot(w);
    // The flag is used up even though the run ended early, so the same message is not logged again
    // in later frames.
    EXPECT_FALSE(w.contains_resource<HasScreenshots>());
    EXPECT_TRUE(w.has<ScreenshotResources>(view));
    EXPECT_EQ(w.get<VitrelOutputTexturePipelineId>(view)->id.value, 7u);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("Could not take a screenshot because there is no GPU view buffer"), std::string::npos);
    render_screenshot(w);  // no flag: nothing at all
    EXPECT_EQ(log.lines().size(), 1u);
}

}  // namespace
}  // namespace qx::core::passes
