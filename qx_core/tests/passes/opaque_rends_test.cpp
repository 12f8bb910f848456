// Opaque and highlight rends: draw order and depth, index ranges, readiness, pipeline keys.

#include "frame_app.hpp"
#include "passes/pipelines_ahead.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace qx::core::passes {
namespace {

using testing::FrameApp;
using testing::Pixel;
using testing::rgba;

constexpr std::uint32_t RED = rgba(255, 0, 0), GREEN = rgba(0, 255, 0), BLUE = rgba(0, 0, 255),
                        YELLOW = rgba(255, 255, 0);

template <class K>
std::size_t prepared_count(FrameApp& f) {
    const auto prepared = f.render_component<PreparedOpaqueRends<K>>();
    return prepared ? prepared->rends.size() : 0;
}

TEST(OpaqueRends, LaterRendWinsATieAndTheGreaterOrderCoversTheLesser) {
    FrameApp f;
    auto material = f.vertex_color_material();
    f.rends<Opaque>() = {{{f.color_mesh({{{0, 0, 40, 40}, {5, RED}}}), material, 0, 1},
                          {f.color_mesh({{{20, 20, 60, 40}, {5, GREEN}}}), material, 1, 2},
                          {f.color_mesh({{{0, 44, 40, 64}, {0xFFFFFF, BLUE}}}), material, 2, 3},
                          {f.color_mesh({{{20, 44, 60, 64}, {1, YELLOW}}}), material, 3, 4}},
                         {{0, 6}, {0, 6}, {0, 6}, {0, 6}}};
    f.settle();
    EXPECT_EQ(f.at(10, 10), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(f.at(30, 30), (Pixel{0, 255, 0, 255}));    // same order: the later rend
    EXPECT_EQ(f.at(30, 54), (Pixel{0, 0, 255, 255}));    // order 0xFFFFFF over order 1, drawn first
    EXPECT_EQ(f.at(10, 54), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(f.at(55, 54), (Pixel{255, 255, 0, 255}));  // order 1 visible where uncovered
    f.validation.check();
}

TEST(OpaqueRends, EachSelectedRangeIsOneIndexedDraw) {
    FrameApp f;
    const auto mesh = f.color_mesh({{{0, 0, 20, 20}, {1, RED}}, {{22, 0, 42, 20}, {1, RED}}, {{44, 0, 64, 20}, {1, RED}}});
    // Rend 0 takes ranges 0 and 1 (first and third rectangle); rend 1 selects none.
    f.rends<Opaque>() = {{{mesh, f.vertex_color_material(), 0, 2}, {mesh, f.vertex_color_material(), 2, 2}},
                         {{0, 6}, {12, 18}}};
    f.settle();
    EXPECT_EQ(f.at(10, 10), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(f.at(30, 10), (Pixel{25, 25, 25, 255}));
    EXPECT_EQ(f.at(54, 10), (Pixel{255, 0, 0, 255}));
    f.validation.check();
}

TEST(OpaqueRends, HighlightBehindThePageIsDrawnOverItWithoutDepth) {
    FrameApp f;
    f.solid_page({0, 0, 64, 64}, rgba(255, 255, 255));
    f.highlight({0, 0, 32, 64}, {0, 0, 255, 255});  // highlight vertices lie at z = 0, behind every order
    f.settle();
    EXPECT_EQ(f.at(10, 10), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(f.at(50, 10), (Pixel{255, 255, 255, 255}));
    // Highlights neither test nor write depth; page content writes it, compared greater-or-equal.
    const VitrelOpaquePipeline pipeline{};
    for (const bool write : {true, false}) {
        VitrelOpaquePipelineKey key;
        key.depth_write = write;
        const auto d = pipeline.specialize(key).depth_stencil;
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(d->depth_write_enabled, write);
        EXPECT_EQ(d->depth_compare, write ? gpu::CompareFunction::GreaterEqual : gpu::CompareFunction::Always);
    }
    f.validation.check();
}

TEST(OpaqueRends, RendJoinsInTheFirstFrameItsMaterialIsPrepared) {
    FrameApp f;
    using namespace gpu_assets;
    auto image = f.assets<VitrelImage>().add(render_testing::counting_image(4, 4, 1, 0));
    auto mask = f.assets<VitrelStorageBuffer>().add(render_testing::counting_words(64, 0));
    auto material = engine::UntypedHandle(f.assets<VitrelImageMaterial>().add({image, mask}));
    const std::vector<ImageVertex> vertices{{0, 0, 1, 0xFFFFFFFF, 0, 0, NO_MASK_INDEX},
                                            {64, 0, 1, 0xFFFFFFFF, 1, 0, NO_MASK_INDEX},
                                            {64, -64, 1, 0xFFFFFFFF, 1, 1, NO_MASK_INDEX}};
    const std::vector<std::uint32_t> indices{0, 1, 2};
    auto mesh = engine::UntypedHandle(f.assets<VitrelMesh<ImageVertex>>().add(
        {utils::SharedArray<ImageVertex>::copy_of(vertices), utils::SharedArray<std::uint32_t>::copy_of(indices)}));
    f.rends<Opaque>() = {{{mesh, material, 0, 1}}, {{0, 3}}};
    f.frame();
    f.frame();
    EXPECT_EQ(prepared_count<Opaque>(f), 0u);  // the image is not on the GPU: left out, retried
    f.settle();
    EXPECT_EQ(prepared_count<Opaque>(f), 1u);
    EXPECT_EQ(f.labelled_frame().front(), "VitrelOpaquePass");
    f.validation.check();
}

TEST(OpaqueRends, SampleCountPicksTheKeysAndCamerasShareThem) {
    FrameApp f;
    compile_pipelines_ahead(f.app);
    f.solid_page({0, 0, 64, 64}, rgba(255, 255, 255));
    f.highlight({0, 0, 8, 8}, {0, 0, 255, 128});
    const auto second_target = f.make_target(64, 64);
    auto b = input::camera_bundle({});
    b.camera.target = {render::RenderTarget::Kind::Texture, {}, {second_target, second_target.create_view()}};
    const auto second = f.app.world().spawn(std::move(b.camera), std::move(b.graph), b.projection, b.transform, b.msaa);
    f.settle();
    const auto keys = [&] {
        std::size_t n = 0;
        f.in_render_world([&](engine::World& w) { n = w.resource<OpaquePipelineCache>().size(); });
        return n;
    };
    const auto ids = [&](engine::Entity camera) {
        std::vector<std::uint32_t> out;
        f.in_render_world([&](engine::World& w) {
            for (auto [e, main, list] : engine::Query<engine::Entity, const render::MainEntity&, const PreparedOpaqueRends<Opaque>&>(w)) {
                if (main.entity == camera) out.push_back(list.rends.at(0).pipeline.value);
            }
        });
        return out;
    };
    // Every opaque key a page can need is specialised ahead of need once per sample count: the page
    // and the highlight found theirs among them, for both cameras at 4 samples.
    std::size_t ahead = 0;
    f.in_render_world([&](engine::World& w) { ahead = w.resource<PipelinesAhead>().opaque.size(); });
    ASSERT_GE(ahead, 2u);
    EXPECT_EQ(keys(), ahead);
    EXPECT_EQ(ids(f.camera), ids(second));
    EXPECT_EQ(f.labelled_frame().size(), 2 * 3u);  // opaque, highlight, output per view
    // One sample: new keys for that camera; its view is not drawn, with one warning.
    const core::testing::LogCapture log({VIEW_LOG_TARGET});
    f.app.world().get<render::Msaa>(f.camera)->samples = 1;
    f.settle();
    EXPECT_EQ(keys(), 2 * ahead);
    EXPECT_NE(ids(f.camera), ids(second));
    EXPECT_EQ(f.labelled_frame().size(), 3u);
    EXPECT_EQ(log.lines().size(), 1u);
    f.validation.check();
}

}  // namespace
}  // namespace qx::core::passes
