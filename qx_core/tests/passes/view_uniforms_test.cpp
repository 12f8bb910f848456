// View uniforms and bind groups: slots, growth, the bind-group cache, and the matrices.

#include "frame_app.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace qx::core::passes {
namespace {

using testing::FrameApp;

// The stride is the 64-byte slot rounded up to a multiple of the alignment: 16 and 64 both divide
// 64, so it stays 64, while 256 lifts it to 256.
TEST(ViewUniforms, StrideIsSixtyFourRoundedUpToTheAlignment) {
    const struct {
        std::uint32_t alignment, stride;
    } cases[] = {{16, 64}, {64, 64}, {256, 256}};
    for (const auto& k : cases) EXPECT_EQ(view_uniform_stride(k.alignment), k.stride) << k.alignment;
    // Two views on a 256-byte device: slots at 0 and 256 of a 512-byte buffer.
    const auto s = view_uniform_stride(256);
    EXPECT_EQ(std::pair(0 * s, 2 * s), std::pair(0u, 512u));
}

// Plain values copied out of the render world, so that states from different frames can be
// compared after the closure that read them has returned.
struct Snapshot {
    std::vector<std::uint32_t> offsets;  // by camera, in spawn order
    std::vector<std::uint64_t> view_groups;
    std::uint64_t buffer_size = 0;
    std::size_t cache_entries = 0;
    bool has_buffer = false;
};

// The outer loop runs over the given cameras, so results follow the caller's order and not the
// query's. Both vectors are filled in the same step, so one index means the same view in each; a
// camera without a matching view adds nothing, which leaves them shorter than `cameras`.
Snapshot snapshot(FrameApp& f, const std::vector<engine::Entity>& cameras) {
    Snapshot s;
    f.in_render_world([&](engine::World& w) {
        const auto& buffer = w.resource<VitrelViewsGpuBuffer>();
        s.has_buffer = buffer.buffer.has_value();
        s.buffer_size = buffer.size;
        s.cache_entries = w.resource<VitrelViewBindGroupsCache>().entries.size();
        for (const auto camera : cameras) {
            for (auto [e, main, offset, groups] : engine::Query<engine::Entity, const render::MainEntity&,
                                                                const VitrelViewGpuBufferOffset&, const VitrelViewBindGroups&>(w)) {
                // The render world has its own entities; a view is tied to its camera only through
                // the main-world entity it carries.
                if (main.entity != camera) continue;
                s.offsets.push_back(offset.offset);
                // The id stands for the bind group: an equal id in a later frame means the group
                // was kept, a different one that it was made anew.
                s.view_groups.push_back(groups.view_target.id());
            }
        }
    });
    return s;
}

// Each call makes a target of its own, so cameras spawned here never share one with each other.
engine::Entity spawn_camera(FrameApp& f) {
    const auto target = f.make_target(64, 64);
    auto b = input::camera_bundle({});
    b.camera.target = {render::RenderTarget::Kind::Texture, {}, {target, target.create_view()}};
    return f.app.world().spawn(std::move(b.camera), std::move(b.graph), b.projection, b.transform, b.msaa);
}

TEST(ViewUniforms, SlotsGrowNeverShrinkAndBindGroupsFollowTheirTextures) {
    FrameApp f;
    const auto stride = view_uniform_stride(f.device.limits().min_uniform_buffer_offset_alignment);
    const auto b = spawn_camera(f), c = spawn_camera(f);
    f.settle();
    auto three = snapshot(f, {f.camera, b, c});
    auto sorted = three.offsets;
    // Which camera gets which slot is left open. Sorting checks only that the three slots are
    // distinct and packed from 0: with a stride of 256 they are 0, 256 and 512 in a buffer of 768
    // bytes.
    std::ranges::sort(sorted);
    EXPECT_EQ(sorted, (std::vector<std::uint32_t>{0, stride, 2 * stride}));
    EXPECT_EQ(three.buffer_size, 3u * stride);
    EXPECT_EQ(three.cache_entries, 3u);

    f.app.world().despawn(b);
    f.app.world().despawn(c);
    // A single frame must be enough for the remaining camera to hold slot 0 and for the two other
    // cache entries to go.
    f.frame();
    const auto one = snapshot(f, {f.camera});
    EXPECT_EQ(one.offsets, (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(one.buffer_size, 3u * stride);  // no shrinking
    EXPECT_EQ(one.cache_entries, 1u);
    f.frame();
    EXPECT_EQ(snapshot(f, {f.camera}).view_groups, one.view_groups);  // still: a cache hit

    const auto bigger = f.make_target(128, 64);
    // A new target means new textures, so a bind group kept from the old ones would be stale; the
    // id has to change.
    f.camera_component().target = {render::RenderTarget::Kind::Texture, {}, {bigger, bigger.create_view()}};
    f.frame();
    const auto resized = snapshot(f, {f.camera});
    EXPECT_NE(resized.view_groups, one.view_groups);
    EXPECT_EQ(resized.cache_entries, 1u);  // the old entry went in the same frame
    f.validation.check();
}

TEST(ViewUniforms, ViewsOfOneTargetShareOneDepthTexture) {
    FrameApp f;
    auto b = input::camera_bundle({});
    // The same target gives the same key, so this view and the first camera's fall under one entry
    // of the map below.
    b.camera.target = f.camera_component().target;
    b.camera.order = 1;
    b.camera.clear_color.kind = render::ClearColorConfig::Kind::None;
    f.app.world().spawn(std::move(b.camera), std::move(b.graph), b.projection, b.transform, b.msaa);
    spawn_camera(f);  // a second target
    f.settle();
    // Depth texture ids gathered per target. A set keeps equal ids once, so a size of 1 means that
    // all views of that target use one texture.
    std::map<std::uint64_t, std::set<std::uint64_t>> textures_by_target;
    f.in_render_world([&](engine::World& w) {
        for (auto [e, camera, depth] : engine::Query<engine::Entity, const render::ExtractedCamera&, const render::ViewDepthTexture&>(w)) {
            textures_by_target[camera.target.key()].insert(depth.texture.id());
        }
    });
    // Has to stop the test on failure: with exactly two entries, `begin` and `rbegin` below are
    // the two different targets.
    ASSERT_EQ(textures_by_target.size(), 2u);
    for (const auto& [target, textures] : textures_by_target) EXPECT_EQ(textures.size(), 1u);
    EXPECT_NE(textures_by_target.begin()->second, textures_by_target.rbegin()->second);
    f.validation.check();
}

TEST(ViewUniforms, NoViewsNoBuffer) {
    // No camera is spawned in this test, so the frames run without a view to fill a slot for.
    gpu_assets::render_testing::RenderWorldApp r{testing::add_frame_plugins};
    r.frame();
    r.frame();
    r.in_render_world([](engine::World& w) {
        EXPECT_FALSE(w.resource<VitrelViewsGpuBuffer>().buffer.has_value());
        EXPECT_TRUE(w.resource<VitrelViewBindGroupsCache>().entries.empty());
    });
}

TEST(ViewUniforms, ViewProjectionInvertsTheCameraAndMapsDepthToWorldZ) {
    auto b = input::camera_bundle({});
    b.transform = {.x = 30, .y = -40, .z = 1, .rotation = 0.7F, .scale_x = 2.5F, .scale_y = 2.5F};
    render::ExtractedView view;
    view.projection = b.projection.matrix(200, 100);
    view.transform = b.transform.compute_matrix();
    const auto vp = view.view_projection();
    // Multiplies by the matrix stored column by column: `vp[4 + r]` is row r of the second column,
    // and the last column is the translation. The result is not divided by its fourth component.
    const auto clip = [&](float x, float y, float z) {
        std::array<float, 4> out{};
        for (int r = 0; r < 4; ++r) out[r] = vp[r] * x + vp[4 + r] * y + vp[8 + r] * z + vp[12 + r];
        return out;
    };
    // The camera's position lands at the centre; a point 100 × 2.5 world units along the camera's
    // rotated x axis lands on the right edge.
    const auto centre = clip(30, -40, 0.5F);
    EXPECT_NEAR(centre[0], 0, 1e-5);
    EXPECT_NEAR(centre[1], 0, 1e-5);
    // A projection 200 wide reaches 100 to each side, and the scale of 2.5 makes that 250 world
    // units. Turned by 0.7 radians the offset is about (191.2, 161.1), which must come back as x =
    // 1 with y still 0.
    const auto edge = clip(30 + 250 * std::cos(0.7F), -40 + 250 * std::sin(0.7F), 0);
    EXPECT_NEAR(edge[0], 1, 1e-5);
    EXPECT_NEAR(edge[1], 0, 1e-5);
    // The camera itself sits at z = 1, yet depth has to equal the world z, not the distance from
    // the camera.
    for (const float z : {0.0F, 5.9604645e-8F, 0.5F, 1.0F}) EXPECT_NEAR(clip(0, 0, z)[2], z, 1e-7) << z;
    // An explicit matrix is used unchanged.
    render::ExtractedView given;
    // Projection and transform stay at their defaults, as the given matrix alone decides the
    // result.
    given.clip_from_world = render::mat4_identity();
    EXPECT_EQ(given.view_projection(), render::mat4_identity());
}

}  // namespace
}  // namespace qx::core::passes
