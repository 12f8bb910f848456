// The render sub-world: its own thread, pipelined frames, extraction of the frame's main state,
// render assets, the render graph's order and sub-graphs, the texture cache, and an offscreen
// view drawn by a test node and read back.

#include "qx_engine/app.hpp"
#include "qx_engine/sub_app_hooks.hpp"
#include "qx_render/extract.hpp"
#include "qx_render/render_app.hpp"
#include "qx_render/render_plugin.hpp"
#include "qx_render/texture_cache.hpp"
#include "qx_shell/window/window.hpp"
#include "render_asset.hpp"
#include "render_support.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace qx::engine::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Counts main updates. Its type also serves below as a graph label that no sub-graph is registered
// under.
struct MainFrame {
    std::uint64_t number = 0;
};

// Builds an app with the validated render plugin and registers the clearing sub-graph in the
// render world, where cameras find it by the `ClearGraph` label.
App render_test_app(const ValidationMessages& validation) {
    App app;
    app.add_plugins(validated_render_plugin(validation));
    render::render_app(app).with_world([](World& w) {
        w.resource_mut<render::RenderGraph>().add_sub_graph(render::render_label<ClearGraph>(), clear_graph());
    });
    return app;
}

// Runs four frames against an offscreen texture and checks three things: which main frame each
// render saw, which thread it ran on, and that a slow render does not hold up the next main
// update. It then reads the pixels back.
TEST(RenderWorld, OffscreenViewIsDrawnOnTheRenderThreadFromTheFrameThatProducedIt) {
    struct Record {
        std::uint64_t extracted;
        std::thread::id thread;
        Clock::time_point start, end;
    };
    struct Log {
        // Guards both vectors: the main thread appends to `updates` while the render thread
        // appends to `renders`.
        std::mutex mutex;
        std::vector<Record> renders;
        std::vector<Clock::time_point> updates;  // start of main update n at index n - 1
    };
    // Shared because both system lambdas keep their own copy of the pointer, while the test body
    // reads the same log afterwards.
    auto log = std::make_shared<Log>();

    const ValidationMessages validation;
    App app = render_test_app(validation);
    const gpu::Device device = app.world().resource<render::RenderDevice>().device;
    // A width of 64 suits `read_texture`, which needs a multiple of 64, and CopySrc is what allows
    // the copy into its readback buffer.
    const gpu::Texture target = device.create_texture({.label = "offscreen target",
                                                       .size = {64, 16, 1},
                                                       .format = gpu::TextureFormat::Rgba8Unorm,
                                                       .usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc});
    render::Camera camera;
    camera.clear_color = {render::ClearColorConfig::Kind::Custom, {0.2, 0.4, 0.6, 1.0}};
    camera.target = {render::RenderTarget::Kind::Texture, {}, {target, target.create_view()}};
    app.world().spawn(camera, render::CameraRenderGraph{render::render_label<ClearGraph>()}, render::Msaa{4});
    app.init_resource<MainFrame>();
    // The number is raised before the time is logged, so update 1 lands at index 0, as the checks
    // below assume.
    app.add_systems(Update{}, [log](ResMut<MainFrame> frame) {
        ++frame->number;
        std::lock_guard lock(log->mutex);
        log->updates.push_back(Clock::now());
    });
    render::render_app(app)
        .add_systems(render::ExtractSchedule{}, render::extract_resource<MainFrame>)
        .add_systems(render::RenderSet::Render{}, system([log](Res<MainFrame> frame) {
                         // The start is taken before the sleep and the end after it, so the record
                         // of frame 2 spans at least 200 ms.
                         const auto start = Clock::now();
                         // Frame 2 renders slowly: the main world must go on meanwhile.
                         if (frame->number == 2) std::this_thread::sleep_for(std::chrono::milliseconds(200));
                         std::lock_guard lock(log->mutex);
                         log->renders.push_back({frame->number, std::this_thread::get_id(), start, Clock::now()});
                     }).after(render::render_system));

    // Each call runs one main update with its sub-apps. The wait afterwards lets the fourth render
    // finish, without which the log could hold three records and the texture could still be in
    // use.
    for (int i = 0; i < 4; ++i) update_with_sub_apps(app);
    render::render_app(app).wait_idle();

    std::lock_guard lock(log->mutex);
    ASSERT_EQ(log->renders.size(), 4u);
    for (std::size_t i = 0; i < log->renders.size(); ++i) {
        // Render i must have seen main frame i + 1, so a skipped, repeated or late extraction
        // shows up here as a wrong number.
        EXPECT_EQ(log->renders[i].extracted, i + 1) << "render frame " << i;
        EXPECT_NE(log->renders[i].thread, std::this_thread::get_id());
        EXPECT_EQ(log->renders[i].thread, render::render_app(app).thread_id());
    }
    // Index 2 is the start of update 3 and index 1 is the render of frame 2, the slow one. Were
    // the two worlds run in lockstep, update 3 could start only after that render's end.
    EXPECT_LT(log->updates[2], log->renders[1].end) << "update 3 waited for render 2";

    auto expect_colour = [&](std::array<int, 3> rgb) {
        const auto pixels = read_texture(device, target);
        ASSERT_EQ(pixels.size(), 64u * 16u);
        // Checks the first pixel, one in the middle (row 8, column 31, index 543) and the last, so
        // a clear that covers only part of the texture is noticed.
        for (const auto& p : {pixels.front(), pixels[64 * 8 + 31], pixels.back()}) {
            EXPECT_NEAR(p[0], rgb[0], 1);
            EXPECT_NEAR(p[1], rgb[1], 1);
            EXPECT_NEAR(p[2], rgb[2], 1);
            EXPECT_EQ(p[3], 255);
        }
    };
    // The clear colour in bytes: 0.2 * 255 = 51, 0.4 * 255 = 102 and 0.6 * 255 = 153.
    expect_colour({51, 102, 153});

    // The runner runs one sub-graph for one view on demand (as a tiled screenshot does).
    render::render_app(app).with_world([](World& w) {
        for (auto [view, camera, target] : Query<Entity, render::ExtractedCamera&, const render::ViewTarget&>(w)) {
            // Changes the render world's extracted copy only; the main world's camera keeps its
            // old colour.
            camera.clear_color.color = {0.0, 1.0, 0.0, 1.0};
            // The frame already drawn has used up the first-use flag. It is raised again because
            // `ClearViewNode` expects to take it exactly once per run.
            target.main_first_use->store(true);
            EXPECT_TRUE(render::RenderGraphRunner::run_sub_graph_for_view(w, render::render_label<ClearGraph>(), view).has_value());
        }
        // No sub-graph has the label `MainFrame`, so the runner must return an error.
        EXPECT_FALSE(render::RenderGraphRunner::run_sub_graph_for_view(w, render::render_label<MainFrame>(), Entity{}).has_value());
    });
    expect_colour({0, 255, 0});
    // The exit hooks run before the check, so validation messages raised while shutting down are
    // counted too.
    run_exit_hooks(app);
    validation.check();
}

// Follows two tagged entities through spawn, change, component removal and despawn, checking after
// each update that the render world's copies match.
TEST(RenderWorld, ComponentCopiesFollowTheirMainEntities) {
    struct Tag {
        int value = 0;
    };
    App app;
    render::add_render_app(app);
    // Chained so that a newly spawned main entity already has its render entity when the
    // extraction looks for somewhere to put the copy of `Tag`.
    render::render_app(app).add_systems(render::ExtractSchedule{}, chain(render::sync_render_entities, render::extract_component<Tag>));
    const Entity a = app.world().spawn(Tag{1});
    const Entity b = app.world().spawn(Tag{2});
    auto render_tags = [&] {
        // Keyed by tag value, so the entities must carry different values: two equal ones would
        // collapse into one entry.
        std::map<int, int> seen;  // tag value -> main entity index
        render::render_app(app).with_world([&](World& w) {
            for (auto [main, tag] : Query<const render::MainEntity&, const Tag&>(w)) seen[tag.value] = int(main.entity.index);
        });
        return seen;
    };
    update_with_sub_apps(app);
    EXPECT_EQ(render_tags(), (std::map<int, int>{{1, int(a.index)}, {2, int(b.index)}}));

    app.world().get<Tag>(a)->value = 10;
    // Only the component goes; b itself lives on. Its copy of `Tag` must vanish while its render
    // entity stays, which the entity count at the end relies on.
    app.world().remove<Tag>(b);
    update_with_sub_apps(app);
    EXPECT_EQ(render_tags(), (std::map<int, int>{{10, int(a.index)}}));

    app.world().despawn(a);
    update_with_sub_apps(app);
    std::size_t render_entities = 0;
    render::render_app(app).with_world([&](World& w) { render_entities = w.entity_count(); });
    EXPECT_EQ(render_entities, 1u) << "only b's render entity stays (it has no copy of Tag now)";
    run_exit_hooks(app);
}

struct Blob {
    int value = 0;
};

}  // namespace
}  // namespace qx::engine::testing

template <>
struct qx::render::RenderAssetTraits<qx::engine::testing::Blob> {
    using Prepared = int;
    // Multiplies by ten so that a prepared value cannot be mistaken for its source: 1 gives 10. A
    // negative value takes the error path, which the test uses for its failing asset.
    static std::expected<int, std::string> prepare(const qx::engine::testing::Blob& blob, qx::engine::World&) {
        if (blob.value < 0) return std::unexpected(std::string("negative blob"));
        return blob.value * 10;
    }
};

namespace qx::engine::testing {
namespace {

// Adds, changes and removes assets in the main world and checks after one update each time that
// the prepared values have followed.
TEST(RenderWorld, RenderAssetsFollowAddedChangedAndRemovedAssets) {
    App app;
    render::add_render_app(app);
    app.add_plugins(render::RenderAssetPlugin<Blob>{});
    // Copies the prepared value out while inside `with_world`, so no pointer into the render world
    // is kept; nullopt means there is no prepared asset for that id.
    auto prepared = [&](AssetId<Blob> id) {
        std::optional<int> out;
        render::render_app(app).with_world([&](World& w) {
            if (const int* v = w.resource<render::RenderAssets<Blob>>().get(id)) out = *v;
        });
        return out;
    };
    auto& assets = app.world().resource_mut<Assets<Blob>>();
    const Handle<Blob> a = assets.add(Blob{1});
    const Handle<Blob> bad = assets.add(Blob{-1});
    update_with_sub_apps(app);
    EXPECT_EQ(prepared(a.id()), 10);
    EXPECT_EQ(prepared(bad.id()), std::nullopt) << "a failed preparation is left out";

    // Writing through `get_mut` must be enough to have the asset prepared again, turning 10 into
    // 20 under the same id.
    app.world().resource_mut<Assets<Blob>>().get_mut(a)->value = 2;
    update_with_sub_apps(app);
    EXPECT_EQ(prepared(a.id()), 20);

    app.world().resource_mut<Assets<Blob>>().remove(a.id());
    update_with_sub_apps(app);
    EXPECT_EQ(prepared(a.id()), std::nullopt);
    run_exit_hooks(app);
}

// Logs its name when run, then runs `sub_graph` once per entry of `views`, in order. `sub_graph`
// must be set whenever `views` is not empty, since it is dereferenced unchecked, and the log must
// outlive the node.
struct LogNode final : render::Node {
    std::string name;
    std::vector<std::string>* log;
    std::optional<render::RenderLabel> sub_graph;
    std::vector<Entity> views;
    LogNode(std::string n, std::vector<std::string>* l) : name(std::move(n)), log(l) {}
    std::expected<void, render::NodeRunError> run(render::RenderGraphContext& graph, render::RenderContext&, World&) override {
        log->push_back(name);
        for (Entity view : views) {
            // The first failing view ends the run and its error is passed up, which is how the
            // missing sub-graph below reaches `run_graph`'s result.
            if (auto ran = graph.run_sub_graph(*sub_graph, view); !ran) return ran;
        }
        return {};
    }
};

// Logs the index of the view it is run for, so the log shows both that the sub-graph ran and for
// which view.
struct LogViewNode final : render::ViewNode {
    std::vector<std::string>* log;
    explicit LogViewNode(std::vector<std::string>* l) : log(l) {}
    std::expected<void, render::NodeRunError> run(render::RenderGraphContext&, render::RenderContext&, Entity view, World&) override {
        log->push_back("view " + std::to_string(view.index));
        return {};
    }
};

// Empty types used only as arguments of `render_label`, so that each gives a distinct label.
struct A {};
struct B {};
struct C {};
struct Sub {};
struct Missing {};

TEST(RenderGraphs, EdgesOrderNodesAndSubGraphsRunPerViewAfterTheirNode) {
    std::vector<std::string> log;
    World world;
    render::RenderGraph sub;
    sub.add_view_node(render::render_label<A>(), LogViewNode{&log});
    render::RenderGraph graph;
    graph.add_node(render::render_label<A>(), std::make_unique<LogNode>("a", &log));
    auto b = std::make_unique<LogNode>("b", &log);
    b->sub_graph = render::render_label<Sub>();
    // These entities are never spawned. That is enough here, as the nodes only pass them on and
    // log their index.
    b->views = {Entity{7, 0}, Entity{9, 0}};
    graph.add_node(render::render_label<B>(), std::move(b));
    graph.add_node(render::render_label<C>(), std::make_unique<LogNode>("c", &log));
    graph.add_node_edge(render::render_label<C>(), render::render_label<A>());  // c before a; b keeps its place
    graph.add_sub_graph(render::render_label<Sub>(), std::move(sub));

    // A default-constructed device is enough because the logging nodes ignore the render context.
    render::RenderContext context{gpu::Device{}};
    ASSERT_TRUE(render::RenderGraphRunner::run_graph(graph, std::nullopt, context, world).has_value());
    // The edge holds a back until c has run, and b has no edges, so b comes first. Its two views
    // are logged right after it, before c, because sub-graphs run inside the node's own `run`.
    EXPECT_EQ(log, (std::vector<std::string>{"b", "view 7", "view 9", "c", "a"}));

    // Errors: an unknown sub-graph, and a view node run without a view.
    auto bad = std::make_unique<LogNode>("bad", &log);
    bad->sub_graph = render::render_label<Missing>();
    // One view is needed for the error to occur: with none, the node would never try to run the
    // missing sub-graph.
    bad->views = {Entity{1, 0}};
    render::RenderGraph failing;
    failing.add_node(render::render_label<A>(), std::move(bad));
    EXPECT_FALSE(render::RenderGraphRunner::run_graph(failing, std::nullopt, context, world).has_value());
    const render::RenderGraph* view_graph = graph.sub_graph(render::render_label<Sub>());
    ASSERT_NE(view_graph, nullptr);
    // The sub-graph holds a view node, and nullopt gives it no view to run for.
    EXPECT_FALSE(render::RenderGraphRunner::run_graph(*view_graph, std::nullopt, context, world).has_value());
}

// Takes textures from the cache within a frame and across frames, then checks that idle ones are
// dropped and that a depth texture is cleared only on first use.
TEST(RenderWorld, TextureCacheReusesFreeTexturesOfTheSameDescriptor) {
    const ValidationMessages validation;
    App app = render_test_app(validation);
    const gpu::Device device = app.world().resource<render::RenderDevice>().device;
    const gpu::TextureDescriptor small{.label = "t", .size = {8, 8, 1}, .usage = gpu::TextureUsage::RenderAttachment};
    gpu::TextureDescriptor large = small;
    large.size = {16, 8, 1};
    render::TextureCache cache;
    const auto first = cache.get(device, small);
    const auto second = cache.get(device, small);
    EXPECT_NE(first.texture.id(), second.texture.id()) << "a taken texture is not handed out twice in a frame";
    cache.update();
    // `update` ends the frame and frees both small textures, so the same descriptor gets the first
    // one back.
    EXPECT_EQ(cache.get(device, small).texture.id(), first.texture.id());
    EXPECT_NE(cache.get(device, large).texture.id(), first.texture.id());
    // Two small textures from the first frame plus the large one, which could not reuse a texture
    // of another size.
    EXPECT_EQ(cache.size(), 3u);
    for (int i = 0; i < 4; ++i) cache.update();
    EXPECT_EQ(cache.size(), 0u) << "unused textures go after three frames";

    // `first` keeps its own texture and view handles, so it can still be used after the cache has
    // let go of its entry.
    const render::ViewDepthTexture depth{first.texture, first.default_view, 0.0f};
    const render::ViewDepthTexture same_frame = depth;  // copies share the first-use flag
    // The order of these two checks matters: the first call takes the shared flag and gets Clear,
    // so the copy must then get Load and keep what was drawn.
    EXPECT_EQ(depth.get_attachment().depth_load, gpu::LoadOp::Clear);
    EXPECT_EQ(same_frame.get_attachment().depth_load, gpu::LoadOp::Load);
    run_exit_hooks(app);
    validation.check();
}

}  // namespace
}  // namespace qx::engine::testing

namespace qx::engine::testing {
namespace {

// The projection's scale is per logical pixel: a window camera's view spans its physical size
// divided by the window's scale factor, a texture camera's its size in texels.
TEST(RenderWorld, WindowCameraProjectionSpansTheLogicalSize) {
    App app;
    render::add_render_app(app);
    // Camera extraction is the only system added, and no graph is registered under `ClearGraph`:
    // the test looks at the extracted matrix, not at drawing.
    render::render_app(app).add_systems(render::ExtractSchedule{}, render::extract_cameras);
    shell::Window window;
    // 800 x 400 physical pixels at a factor of 2 make 400 x 200 logical ones, the size expected in
    // the matrix below.
    window.resolution = {.physical_width = 800, .physical_height = 400, .scale_factor = 2.0F};
    const Entity primary = app.world().spawn(std::move(window), shell::PrimaryWindow{});
    const render::OrthographicProjection projection{.near = 0, .far = 1, .scale = 0.5F};
    render::Camera camera;
    camera.target = {render::RenderTarget::Kind::Window, primary, {}};
    app.world().spawn(camera, render::CameraRenderGraph{render::render_label<ClearGraph>()}, projection);
    update_with_sub_apps(app);
    std::vector<render::Mat4> views;
    render::render_app(app).with_world([&](World& w) {
        for (auto [view] : Query<const render::ExtractedView&>(w)) views.push_back(view.projection);
    });
    ASSERT_EQ(views.size(), 1U);
    EXPECT_EQ(views[0], projection.matrix(400, 200));
    // Clip space is 2 units wide, so the x scale is 2 / (400 * 0.5) = 0.01. Using the physical
    // width would give 0.005.
    EXPECT_FLOAT_EQ(views[0][0], 2.0F / (400 * 0.5F));  // 200 world units across
}

}  // namespace
}  // namespace qx::engine::testing
