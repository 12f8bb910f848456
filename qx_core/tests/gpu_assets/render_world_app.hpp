#pragma once
// An application with the render plugin on the test GPU (validation on) and the program's render
// plugins that a test adds, driven frame by frame. Uploads run when the test says: the limiter's
// spawn function queues them, so that each state can be seen between frames.

#include "gpu_assets/image_plugin.hpp"
#include "gpu_assets/rate_limit.hpp"
#include "gpu_assets/render_plugins.hpp"
#include "gpu_assets/storage_buffer_plugin.hpp"
#include "qx_engine/assets.hpp"
#include "qx_engine/core_plugins.hpp"
#include "qx_engine/sub_app_hooks.hpp"
#include "qx_render/render_app.hpp"
#include "qx_render/render_resources.hpp"
#include "qx_shell/window/event_loop.hpp"
#include "render_support.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <vector>

namespace qx::core::gpu_assets::render_testing {

class RenderWorldApp {
public:
    using Queued = std::vector<std::weak_ptr<ResumableUpload>>;

    engine::testing::ValidationMessages validation;
    std::shared_ptr<Queued> queued = std::make_shared<Queued>();
    engine::App app;
    gpu::Device device;

    // `add_plugins` adds the plugins under test after the render plugin; then the app finishes.
    explicit RenderWorldApp(const std::function<void(engine::App&)>& add_plugins) {
        app.add_plugins(engine::AssetPlugin{});
        app.insert_resource(shell::EventLoopProxy{});
        app.add_plugins(engine::testing::validated_render_plugin(validation));
        app.add_plugins(VitrelRenderPlugin{});
        add_plugins(app);
        app.finish();
        render::render_app(app).with_world([q = queued](engine::World& w) {
            w.insert_resource(VitrelGpuUploadRateLimiter([] {}, [q](std::weak_ptr<ResumableUpload> upload) {
                q->push_back(std::move(upload));
                return engine::Task<void>();
            }));
            w.insert_resource(ExtraUploadBufferUsages{gpu::BufferUsage::CopySrc});
            w.insert_resource(StorageBufferAlignment{256});
        });
        device = app.world().resource<render::RenderDevice>().device;
    }

    void frame() {
        engine::update_with_sub_apps(app);
        render::render_app(app).wait_idle();
    }
    void run_uploads() {  // every queued upload, on this thread, while the render world is idle
        for (auto& upload : std::exchange(*queued, {})) {
            if (auto alive = upload.lock()) alive->resume();
        }
    }
    template <class F>
    void in_render_world(F&& f) {
        render::render_app(app).with_world([&](engine::World& w) { f(w); });
    }
    template <class A>
    engine::Assets<A>& assets() {
        return app.world().resource_mut<engine::Assets<A>>();
    }
    template <class Map, class A>
    std::optional<typename Map::Value> entry(engine::AssetId<A> id) {
        std::optional<typename Map::Value> out;
        in_render_world([&](engine::World& w) {
            if (const auto* value = w.resource<Map>().get(id)) out = *value;
        });
        return out;
    }
};

// A rgba8 image of `levels` levels whose bytes count up from `seed`.
inline VitrelImage counting_image(std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint8_t seed,
                                  std::string sampler_label = "VitrelImageSampler") {
    const auto size = image_levels_bytes(width, height, levels);
    auto data = utils::SharedArray<std::uint8_t>::zeroed(size);
    for (std::size_t i = 0; i < size; ++i) data.writable()[i] = std::uint8_t(i * 13 + seed);
    return {std::move(data),
            {.label = "VitrelImageTexture",
             .size = {width, height, 1},
             .mip_level_count = levels,
             .usage = gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopyDst | gpu::TextureUsage::CopySrc},
            {.label = std::move(sampler_label),
             .mag_filter = gpu::FilterMode::Nearest,
             .min_filter = gpu::FilterMode::Linear,
             .mipmap_filter = gpu::FilterMode::Linear}};
}

// `count` words counting up from `seed`.
inline VitrelStorageBuffer counting_words(std::uint32_t count, std::uint32_t seed) {
    std::vector<std::uint32_t> words(count);
    std::iota(words.begin(), words.end(), seed);
    return {utils::SharedArray<std::uint32_t>::copy_of(words)};
}

}  // namespace qx::core::gpu_assets::render_testing
