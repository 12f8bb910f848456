// Meshes, images and storage buffers through a real render world on the test GPU with validation:
// every state of an asset on the render side, the bytes that reach the GPU, the shared samplers,
// and the release of every GPU copy when its asset becomes unused. Uploads run when the test says
// (the limiter's spawn function queues them), so that each state can be seen between frames.

#include "gpu_assets/image_plugin.hpp"
#include "gpu_assets/render_plugins.hpp"
#include "gpu_assets/sampler_cache.hpp"
#include "gpu_assets/storage_buffer_plugin.hpp"
#include "qx_engine/assets.hpp"
#include "qx_engine/core_plugins.hpp"
#include "qx_engine/sub_app_hooks.hpp"
#include "qx_render/render_app.hpp"
#include "qx_render/render_resources.hpp"
#include "qx_shell/window/event_loop.hpp"
#include "render_support.hpp"
#include "render_world_app.hpp"
#include "test_support.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

namespace qx::core::gpu_assets {
namespace {

using Bytes = std::vector<std::uint8_t>;
using engine::AssetId;
using engine::Handle;
using render_testing::counting_image;
using render_testing::counting_words;

template <class Range>
Bytes bytes_of(const Range& values) {
    const auto bytes = std::as_bytes(std::span(values));
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    return Bytes(p, p + bytes.size());
}

std::vector<ColorVertex> color_vertices(std::uint32_t count, std::uint32_t seed) {
    std::vector<ColorVertex> vertices;
    for (std::uint32_t i = 0; i < count; ++i) {
        vertices.push_back({float(i + seed), -float(i), pack_blend_mode_z(i + seed), pack_color(1, 2, std::uint8_t(seed), 4)});
    }
    return vertices;
}

template <class V>
VitrelMesh<V> mesh_of(const std::vector<V>& vertices, const std::vector<std::uint32_t>& indices, bool immediate = false) {
    return {utils::SharedArray<V>::copy_of(vertices), utils::SharedArray<std::uint32_t>::copy_of(indices), immediate};
}

void add_mesh_plugins(engine::App& app) {
    app.add_plugins(VitrelMeshPlugin<ColorVertex>{})
        .add_plugins(VitrelMeshPlugin<ImageVertex>{})
        .add_plugins(VitrelMeshPlugin<HighlightVertex>{});
}

class RenderUploads : public ::testing::Test, public render_testing::RenderWorldApp {
protected:
    RenderUploads() : RenderWorldApp(add_mesh_plugins) {}
    void TearDown() override { validation.check(); }

    template <class A, class Map>
    std::size_t pending() {
        std::size_t n = 0;
        in_render_world([&](engine::World& w) { n = w.resource<PendingUploads<A, typename Map::Value>>().size(); });
        return n;
    }
    void spend_budget(std::uint64_t left = 0) {  // all of this frame's budget but `left` bytes
        in_render_world([&](engine::World& w) {
            const auto& limiter = w.resource<VitrelGpuUploadRateLimiter>();
            const std::uint64_t spent = UPLOAD_FRAME_BUDGET - left;
            ASSERT_EQ(limiter.acquire(spent, spent, {}), spent);
        });
    }
    // Runs the queued uploads with `left` bytes of budget: they write that much and park; the next
    // frame's reset queues them again.
    void run_uploads_across_a_reset(std::uint64_t left) {
        spend_budget(left);
        run_uploads();
        EXPECT_TRUE(queued->empty());
        frame();
        EXPECT_FALSE(queued->empty());
        run_uploads();
        frame();
    }

    Bytes read_buffer(const gpu::Buffer& source, std::uint64_t size) {
        const auto target = device.create_buffer({"readback", size, gpu::BufferUsage::CopyDst | gpu::BufferUsage::MapRead});
        auto encoder = device.create_command_encoder("readback");
        encoder.copy_buffer_to_buffer(source, 0, target, 0, size);
        return map_back(encoder, target, size);
    }
    Bytes read_level(const gpu::Texture& texture, std::uint32_t level) {  // rows packed tightly
        const std::uint32_t w = std::max(1u, texture.size().width >> level);
        const std::uint32_t h = std::max(1u, texture.size().height >> level);
        const std::uint32_t padded = (w * 4 + 255) / 256 * 256;
        const auto target = device.create_buffer({"readback", std::uint64_t{padded} * h,
                                                  gpu::BufferUsage::CopyDst | gpu::BufferUsage::MapRead});
        auto encoder = device.create_command_encoder("readback");
        encoder.copy_texture_to_buffer({.texture = texture, .mip_level = level},
                                       {.buffer = target, .layout = {.bytes_per_row = padded}}, {w, h, 1});
        const Bytes rows = map_back(encoder, target, std::uint64_t{padded} * h);
        Bytes out;
        for (std::uint32_t y = 0; y < h && !rows.empty(); ++y) {
            out.insert(out.end(), rows.begin() + y * padded, rows.begin() + y * padded + w * 4);
        }
        return out;
    }
    Bytes map_back(gpu::CommandEncoder& encoder, const gpu::Buffer& target, std::uint64_t size) {
        device.queue().submit({encoder.finish()});
        bool mapped = false;
        target.map_async(0, size, [&](auto result) { mapped = result.has_value(); });
        device.poll(gpu::Device::PollMode::Wait);
        EXPECT_TRUE(mapped);
        if (!mapped) return {};
        const auto range = target.mapped_range(0, size);
        Bytes out(size);
        std::memcpy(out.data(), range.data(), size);
        target.unmap();
        return out;
    }
};

template <class Handle>
auto weak_of(const Handle& handle) {
    return std::weak_ptr(handle.object());
}

TEST_F(RenderUploads, SizeLimitsComeFromTheDeviceAndResourcesStandInTheirSets) {
    EXPECT_EQ(app.world().resource<MaxTextureSize>().value, 16384u);
    EXPECT_EQ(app.world().resource<MaxMeshBufferSize>().value, 1024u * 1024 * 1024);
    EXPECT_EQ(app.world().resource<MaxStorageBufferSize>().value, 128u * 1024 * 1024);
    in_render_world([](engine::World& w) {
        EXPECT_NE(w.get_resource<shell::EventLoopProxy>(), nullptr);
        EXPECT_NE(w.get_resource<VitrelSamplersCache>(), nullptr);
        EXPECT_NE(w.get_resource<RenderVitrelImages>(), nullptr);
        EXPECT_NE(w.get_resource<RenderVitrelStorageBuffers>(), nullptr);
        EXPECT_NE(w.get_resource<RenderVitrelMeshes>(), nullptr);
    });
    // A resource may lower the limits, never raise them.
    engine::App capped_app;
    capped_app.insert_resource(shell::EventLoopProxy{});
    capped_app.insert_resource(SizeLimitCaps{256, 4096, std::uint32_t{1} << 31});
    engine::testing::ValidationMessages quiet;
    capped_app.add_plugins(engine::testing::validated_render_plugin(quiet)).add_plugins(VitrelRenderPlugin{});
    capped_app.finish();
    EXPECT_EQ(capped_app.world().resource<MaxTextureSize>().value, 256u);
    EXPECT_EQ(capped_app.world().resource<MaxMeshBufferSize>().value, 4096u);
    EXPECT_EQ(capped_app.world().resource<MaxStorageBufferSize>().value, 128u * 1024 * 1024);
}

TEST_F(RenderUploads, AMeshGoesThroughEveryStateWithItsBytesOnTheGpu) {
    using Mesh = VitrelMesh<ColorVertex>;
    const auto v1 = color_vertices(4, 1), v2 = color_vertices(5, 2), v3 = color_vertices(3, 3);
    const std::vector<std::uint32_t> i1{0, 1, 2, 0, 2, 3}, i2{4, 3, 2}, i3{2, 1, 0};
    const auto resident = [&](AssetId<Mesh> id, const auto& v, const auto& i) {
        const auto mesh = entry<RenderVitrelMeshes>(id);
        ASSERT_TRUE(mesh);
        EXPECT_EQ(read_buffer(mesh->vertex_buffer, v.size() * 16), bytes_of(v));
        EXPECT_EQ(read_buffer(mesh->index_buffer, i.size() * 4), bytes_of(i));
    };

    // absent -> pending -> resident
    Handle<Mesh> handle = assets<Mesh>().add(mesh_of(v1, i1));
    const auto id = handle.id();
    frame();
    EXPECT_EQ((pending<Mesh, RenderVitrelMeshes>()), 1u);
    EXPECT_FALSE(entry<RenderVitrelMeshes>(id));
    run_uploads();
    frame();  // a frame without events collects
    EXPECT_EQ((pending<Mesh, RenderVitrelMeshes>()), 0u);
    resident(id, v1, i1);
    const auto first = weak_of(entry<RenderVitrelMeshes>(id)->vertex_buffer);

    // resident -> pending over resident -> a newer version cancels the pending one
    *assets<Mesh>().get_mut(id) = mesh_of(v2, i2);
    frame();
    ASSERT_EQ(queued->size(), 1u);
    const std::weak_ptr<ResumableUpload> older = queued->front();
    *assets<Mesh>().get_mut(id) = mesh_of(v3, i3);
    frame();
    EXPECT_TRUE(older.expired());
    EXPECT_EQ((pending<Mesh, RenderVitrelMeshes>()), 1u);
    resident(id, v1, i1);  // the old buffers still serve

    // pending over resident -> resident with the new buffers; the old ones are released
    run_uploads();
    frame();
    resident(id, v3, i3);
    EXPECT_TRUE(first.expired());

    // resident -> an immediate version: new buffers in the same frame, no task
    *assets<Mesh>().get_mut(id) = mesh_of(v2, i2, true);
    frame();
    EXPECT_TRUE(queued->empty());
    resident(id, v2, i2);

    // any -> unused: task cancelled, buffers released
    *assets<Mesh>().get_mut(id) = mesh_of(v1, i1);
    frame();
    const auto buffers = weak_of(entry<RenderVitrelMeshes>(id)->index_buffer);
    handle = {};
    frame();
    EXPECT_FALSE(entry<RenderVitrelMeshes>(id));
    EXPECT_EQ((pending<Mesh, RenderVitrelMeshes>()), 0u);
    EXPECT_TRUE(buffers.expired());
    EXPECT_TRUE(queued->front().expired());
}

TEST_F(RenderUploads, MeshEdgeCases) {
    using Color = VitrelMesh<ColorVertex>;
    using Image = VitrelMesh<ImageVertex>;
    using Highlight = VitrelMesh<HighlightVertex>;
    const auto v = color_vertices(4, 9);
    const std::vector<std::uint32_t> i{0, 1, 2};

    // A colour mesh and an image mesh with the same index: two entries.
    const auto color = assets<Color>().add(mesh_of(v, i));
    const std::vector<ImageVertex> iv{{1, 2, 3, 4, 0.5f, 0.25f, NO_MASK_INDEX}, {5, 6, 7, 8, 1, 1, 0}, {9, 9, 9, 9, 0, 0, 8}};
    const auto image = assets<Image>().add(mesh_of(iv, i));
    ASSERT_EQ(color.id().index, image.id().index);
    // No indices, or no vertices: never extracted.
    const auto no_indices = assets<Color>().add(mesh_of(v, {}));
    const auto no_vertices = assets<Color>().add(mesh_of(std::vector<ColorVertex>{}, i));
    // Added and made unused within one frame: only removed.
    const auto gone = assets<Color>().add(mesh_of(v, i)).id();
    frame();
    EXPECT_EQ((pending<Color, RenderVitrelMeshes>()), 1u);
    run_uploads();
    frame();
    EXPECT_FALSE(entry<RenderVitrelMeshes>(no_indices.id()));
    EXPECT_FALSE(entry<RenderVitrelMeshes>(no_vertices.id()));
    EXPECT_FALSE(entry<RenderVitrelMeshes>(gone));
    ASSERT_TRUE(entry<RenderVitrelMeshes>(color.id()));
    const auto image_mesh = entry<RenderVitrelMeshes>(image.id());
    ASSERT_TRUE(image_mesh);
    EXPECT_EQ(read_buffer(image_mesh->vertex_buffer, 3 * 28), bytes_of(iv));

    // Unused in the frame its upload finishes: the value is dropped with the entry.
    auto late = assets<Color>().add(mesh_of(v, i));
    const auto late_id = late.id();
    frame();
    run_uploads();
    late = {};
    frame();
    EXPECT_FALSE(entry<RenderVitrelMeshes>(late_id));
    EXPECT_EQ((pending<Color, RenderVitrelMeshes>()), 0u);

    // An immediate highlight changed in every frame: fresh buffers each frame, the old released.
    const std::vector<HighlightVertex> h1{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const std::vector<std::uint32_t> quad{0, 1, 2, 0, 2, 3};
    const auto highlight = assets<Highlight>().add(Highlight::new_immediate(h1, quad));
    std::weak_ptr<gpu::detail::BufferObject> previous;
    for (int f = 0; f < 3; ++f) {
        std::vector<HighlightVertex> moved = h1;
        for (auto& p : moved) p.x += float(f);
        *assets<Highlight>().get_mut(highlight.id()) = Highlight::new_immediate(moved, quad);
        frame();
        EXPECT_TRUE(queued->empty());
        const auto now = entry<RenderVitrelMeshes>(highlight.id());
        ASSERT_TRUE(now);
        EXPECT_EQ(read_buffer(now->vertex_buffer, 32), bytes_of(moved));
        EXPECT_EQ(read_buffer(now->index_buffer, 24), bytes_of(quad));
        EXPECT_TRUE(previous.expired());
        previous = weak_of(now->vertex_buffer);
    }
}

TEST_F(RenderUploads, ImagesGoThroughTheirStatesWithEveryLevelOnTheGpu) {
    const auto levels_equal = [&](AssetId<VitrelImage> id, const VitrelImage& image) {
        const auto gpu_image = entry<RenderVitrelImages>(id);
        ASSERT_TRUE(gpu_image);
        const auto& d = image.texture_descriptor;
        std::uint64_t offset = 0;
        for (std::uint32_t level = 0; level < d.mip_level_count; ++level) {
            const auto size = image_levels_bytes(std::max(1u, d.size.width >> level), std::max(1u, d.size.height >> level), 1);
            const Bytes expected(image.data.data() + offset, image.data.data() + offset + size);
            EXPECT_EQ(read_level(gpu_image->texture, level), expected) << "level " << level;
            offset += size;
        }
    };
    const VitrelImage odd = counting_image(37, 5, 6, 1);  // odd sides down to 1 × 1
    const VitrelImage one = counting_image(1, 1, 1, 2);
    const VitrelImage wide = counting_image(300, 20, 9, 3);
    Handle<VitrelImage> odd_handle = assets<VitrelImage>().add(odd);
    const auto one_handle = assets<VitrelImage>().add(one);
    const auto empty = assets<VitrelImage>().add(VitrelImage{{}, one.texture_descriptor, one.sampler_descriptor});
    frame();
    EXPECT_EQ((pending<VitrelImage, RenderVitrelImages>()), 2u);
    run_uploads();
    frame();
    levels_equal(odd_handle.id(), odd);
    levels_equal(one_handle.id(), one);
    EXPECT_FALSE(entry<RenderVitrelImages>(empty.id()));

    // Modified while its upload waits for budget: that upload is cancelled, the old texture stays
    // until the new one is collected.
    const auto old_texture = weak_of(entry<RenderVitrelImages>(odd_handle.id())->texture);
    *assets<VitrelImage>().get_mut(odd_handle.id()) = wide;
    frame();
    ASSERT_EQ(queued->size(), 1u);
    const std::weak_ptr<ResumableUpload> parked = queued->front();
    spend_budget();
    run_uploads();  // parks at once: nothing was written
    in_render_world([](engine::World& w) { EXPECT_EQ(w.resource<VitrelGpuUploadRateLimiter>().parked_count(), 1u); });
    EXPECT_FALSE(parked.expired());
    *assets<VitrelImage>().get_mut(odd_handle.id()) = counting_image(300, 20, 9, 4);
    const VitrelImage newest = *assets<VitrelImage>().get(odd_handle.id());
    frame();
    levels_equal(odd_handle.id(), odd);
    run_uploads();
    frame();
    levels_equal(odd_handle.id(), newest);
    EXPECT_TRUE(old_texture.expired());
    EXPECT_TRUE(parked.expired());

    // A level of several blocks, parked between two of them.
    const VitrelImage tall = counting_image(1024, 300, 2, 5);
    const auto tall_handle = assets<VitrelImage>().add(tall);
    frame();
    run_uploads_across_a_reset(512 * 1024);
    levels_equal(tall_handle.id(), tall);

    // Modified to empty data: the resident texture stays.
    *assets<VitrelImage>().get_mut(one_handle.id()) = VitrelImage{{}, one.texture_descriptor, one.sampler_descriptor};
    frame();
    levels_equal(one_handle.id(), one);

    // Unused while pending: the upload goes and so does the older texture.
    const auto texture = weak_of(entry<RenderVitrelImages>(odd_handle.id())->texture);
    *assets<VitrelImage>().get_mut(odd_handle.id()) = odd;
    frame();
    odd_handle = {};
    frame();
    EXPECT_FALSE(entry<RenderVitrelImages>(AssetId<VitrelImage>{0, 0}));
    EXPECT_EQ((pending<VitrelImage, RenderVitrelImages>()), 0u);
    EXPECT_TRUE(texture.expired());
}

TEST_F(RenderUploads, ABrokenImageIsLoggedAndMakesNothing) {
    const testing::LogCapture log({UPLOAD_LOG_TARGET});
    VitrelImage short_data = counting_image(8, 8, 4, 1);
    short_data.data = utils::SharedArray<std::uint8_t>::copy_of(std::span(short_data.data.data(), 8 * 8 * 4));
    const auto too_big = assets<VitrelImage>().add(counting_image(16385, 1, 1, 1));
    const auto truncated = assets<VitrelImage>().add(short_data);
    frame();
    EXPECT_TRUE(queued->empty());
    EXPECT_EQ((pending<VitrelImage, RenderVitrelImages>()), 0u);
    EXPECT_FALSE(entry<RenderVitrelImages>(too_big.id()));
    EXPECT_FALSE(entry<RenderVitrelImages>(truncated.id()));
    EXPECT_EQ(log.lines().size(), 2u);
    for (const auto& line : log.lines()) EXPECT_TRUE(line.starts_with("ERROR image asset ")) << line;
}

TEST_F(RenderUploads, ManyImagesShareTwoSamplers) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<VitrelImage> images;
    for (int i = 0; i < 4; ++i) images.push_back(counting_image(4, 4, 1, std::uint8_t(i), "label " + std::to_string(i)));
    images[1].sampler_descriptor.lod_min_clamp = -0.0f;
    for (int i = 4; i < 8; ++i) {
        auto msdf = counting_image(4, 4, 1, std::uint8_t(i), "VitrelMsdfSampler");
        msdf.sampler_descriptor.mag_filter = gpu::FilterMode::Linear;
        msdf.sampler_descriptor.mipmap_filter = gpu::FilterMode::Nearest;
        msdf.sampler_descriptor.lod_max_clamp = i % 2 ? nan : -std::nanf("1");
        images.push_back(msdf);
    }
    std::vector<Handle<VitrelImage>> handles;
    for (const auto& image : images) handles.push_back(assets<VitrelImage>().add(image));
    frame();
    run_uploads();
    frame();
    std::vector<std::uint64_t> samplers;
    for (const auto& handle : handles) samplers.push_back(entry<RenderVitrelImages>(handle.id())->sampler.id());
    EXPECT_EQ(std::vector(samplers.begin(), samplers.begin() + 4), std::vector<std::uint64_t>(4, samplers[0]));
    EXPECT_EQ(std::vector(samplers.begin() + 4, samplers.end()), std::vector<std::uint64_t>(4, samplers[4]));
    EXPECT_NE(samplers[0], samplers[4]);
    in_render_world([](engine::World& w) { EXPECT_EQ(w.resource<VitrelSamplersCache>().size(), 2u); });
}

TEST_F(RenderUploads, StorageBuffersAreAlignedAndHoldTheirWords) {
    struct Case {
        std::uint32_t words;
        std::uint64_t size;
    };
    const Case cases[] = {{3, 256}, {64, 256}, {65, 512}};
    std::vector<Handle<VitrelStorageBuffer>> handles;
    for (const auto& c : cases) handles.push_back(assets<VitrelStorageBuffer>().add(counting_words(c.words, c.words * 100)));
    const auto empty = assets<VitrelStorageBuffer>().add(counting_words(0, 0));
    frame();
    EXPECT_EQ((pending<VitrelStorageBuffer, RenderVitrelStorageBuffers>()), 3u);
    run_uploads();
    frame();
    for (std::size_t i = 0; i < handles.size(); ++i) {
        const auto buffer = entry<RenderVitrelStorageBuffers>(handles[i].id());
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->size(), cases[i].size);
        const auto words = assets<VitrelStorageBuffer>().get(handles[i].id())->words;
        EXPECT_EQ(read_buffer(*buffer, words.size() * 4), bytes_of(words.span()));
    }
    EXPECT_FALSE(entry<RenderVitrelStorageBuffers>(empty.id()));

    // More than one chunk, parked between two of them.
    const auto large = assets<VitrelStorageBuffer>().add(counting_words(300'000, 7));
    frame();
    run_uploads_across_a_reset(512 * 1024 + 12);
    const auto large_buffer = entry<RenderVitrelStorageBuffers>(large.id());
    ASSERT_TRUE(large_buffer);
    EXPECT_EQ(read_buffer(*large_buffer, 1'200'000), bytes_of(assets<VitrelStorageBuffer>().get(large.id())->words.span()));

    // Modified to no words: the resident buffer stays. Modified twice before the upload: only the
    // second is stored.
    const auto kept = *entry<RenderVitrelStorageBuffers>(handles[0].id());
    *assets<VitrelStorageBuffer>().get_mut(handles[0].id()) = counting_words(0, 0);
    *assets<VitrelStorageBuffer>().get_mut(handles[1].id()) = counting_words(10, 1);
    frame();
    *assets<VitrelStorageBuffer>().get_mut(handles[1].id()) = counting_words(11, 2);
    frame();
    run_uploads();
    frame();
    EXPECT_EQ(entry<RenderVitrelStorageBuffers>(handles[0].id())->id(), kept.id());
    const auto second = entry<RenderVitrelStorageBuffers>(handles[1].id());
    const auto expected = counting_words(11, 2);
    EXPECT_EQ(read_buffer(*second, 44), bytes_of(expected.words.span()));

    // Unused while a newer version is pending: the upload goes and so does the resident buffer.
    const auto resident = weak_of(*entry<RenderVitrelStorageBuffers>(handles[2].id()));
    const auto third = handles[2].id();
    *assets<VitrelStorageBuffer>().get_mut(third) = counting_words(5, 5);
    frame();
    const std::weak_ptr<ResumableUpload> upload = queued->front();
    handles[2] = {};
    frame();
    EXPECT_FALSE(entry<RenderVitrelStorageBuffers>(third));
    EXPECT_EQ((pending<VitrelStorageBuffer, RenderVitrelStorageBuffers>()), 0u);
    EXPECT_TRUE(resident.expired());
    EXPECT_TRUE(upload.expired());
}

// Page assets leave their stores through `remove` while draw items still hold handles; the GPU
// copies go when the last handle does, in every render map.
TEST_F(RenderUploads, RemovedAssetsReleaseTheirGpuCopiesWhenTheLastHandleGoes) {
    auto mesh = assets<VitrelMesh<ColorVertex>>().add(mesh_of(color_vertices(3, 1), {0, 1, 2}));
    auto image = assets<VitrelImage>().add(counting_image(2, 2, 2, 1));
    auto words = assets<VitrelStorageBuffer>().add(counting_words(4, 1));
    frame();
    run_uploads();
    frame();
    const auto mesh_buffer = weak_of(entry<RenderVitrelMeshes>(mesh.id())->vertex_buffer);
    const auto texture = weak_of(entry<RenderVitrelImages>(image.id())->texture);
    const auto buffer = weak_of(*entry<RenderVitrelStorageBuffers>(words.id()));

    ASSERT_TRUE(assets<VitrelMesh<ColorVertex>>().remove(mesh.id()));
    ASSERT_TRUE(assets<VitrelImage>().remove(image.id()));
    ASSERT_TRUE(assets<VitrelStorageBuffer>().remove(words.id()));
    frame();
    EXPECT_TRUE(entry<RenderVitrelMeshes>(mesh.id()));  // still drawn while handles remain
    EXPECT_TRUE(entry<RenderVitrelImages>(image.id()));
    EXPECT_TRUE(entry<RenderVitrelStorageBuffers>(words.id()));

    const auto mesh_id = mesh.id();
    const auto image_id = image.id();
    const auto words_id = words.id();
    mesh = {};
    image = {};
    words = {};
    frame();
    EXPECT_FALSE(entry<RenderVitrelMeshes>(mesh_id));
    EXPECT_FALSE(entry<RenderVitrelImages>(image_id));
    EXPECT_FALSE(entry<RenderVitrelStorageBuffers>(words_id));
    EXPECT_TRUE(mesh_buffer.expired());
    EXPECT_TRUE(texture.expired());
    EXPECT_TRUE(buffer.expired());
    in_render_world([](engine::World& w) {
        EXPECT_EQ(w.resource<RenderVitrelMeshes>().size(), 0u);
        EXPECT_EQ(w.resource<RenderVitrelImages>().size(), 0u);
        EXPECT_EQ(w.resource<RenderVitrelStorageBuffers>().size(), 0u);
    });
}

// The program's own wiring: uploads on the async-compute pool, each waking the event loop through
// the main world's proxy when it ends, and a parked upload asking for a frame.
TEST(RenderUploadsOnThePool, UploadsWakeTheEventLoopThroughItsProxy) {
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    auto channel = std::make_shared<shell::EventLoopProxy::Channel>();
    channel->open = true;
    channel->event_type = SDL_RegisterEvents(1);
    engine::testing::ValidationMessages validation;
    {
        engine::App app;
        app.add_plugins(engine::TaskPoolPlugin{}).add_plugins(engine::AssetPlugin{});
        app.insert_resource(shell::EventLoopProxy(channel));
        app.add_plugins(engine::testing::validated_render_plugin(validation)).add_plugins(VitrelRenderPlugin{});
        app.finish();
        const auto frame = [&] {
            engine::update_with_sub_apps(app);
            render::render_app(app).wait_idle();
        };
        const auto resident = [&] {
            std::size_t n = 0;
            render::render_app(app).with_world(
                [&](engine::World& w) { n = w.resource<RenderVitrelStorageBuffers>().size(); });
            return n;
        };
        // Two frames' worth: the first upload fills a frame, the second parks until the next reset.
        const auto big = counting_words(64 * 1024 * 1024, 1);  // 256 MiB
        auto& store = app.world().resource_mut<engine::Assets<VitrelStorageBuffer>>();
        const std::vector<Handle<VitrelStorageBuffer>> handles{store.add(big), store.add(counting_words(3, 1))};
        int frames = 0;
        for (; resident() < 2 && frames < 100'000; ++frames) frame();
        EXPECT_EQ(resident(), 2u);
        EXPECT_GE(frames, 2);
        // Each upload's end wakes the loop; the small one also asked for a frame at least once if it
        // had to wait, so the count is at least two.
        EXPECT_GE(channel->sent.load(), 2u);
    }
    validation.check();
    SDL_Quit();
}

}  // namespace
}  // namespace qx::core::gpu_assets
