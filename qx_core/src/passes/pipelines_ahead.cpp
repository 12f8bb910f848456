/*
 * Walks the extracted cameras each frame and, for each sample count not met before, queues the
 * listed opaque and transparent keys and the full-screen transparency pipelines at the AheadOfNeed
 * urgency. PipelinesAhead holds the state that lasts between frames: the switch, the key lists,
 * the counts already served and the ids queued. Ids go through the same specialisation caches that
 * later requests use, so a key is not compiled twice.
 */
#include "passes/pipelines_ahead.hpp"

#include "qx_engine/query.hpp"
#include "qx_render/camera.hpp"
#include "qx_render/render_app.hpp"
#include "qx_render/render_plugin.hpp"

#include <algorithm>

namespace qx::core::passes {

void queue_pipelines_ahead(engine::World& w) {
    std::vector<std::uint32_t> samples;
    for (auto [camera] : engine::Query<const render::ExtractedCamera&>(w)) {
        // Keeps distinct counts in order of first sight: cameras with 4, 4 and 1 samples give 4,
        // 1.
        if (std::ranges::find(samples, camera.sample_count) == samples.end()) samples.push_back(camera.sample_count);
    }
    auto& ahead = w.resource_mut<PipelinesAhead>();
    if (!ahead.enabled) return;
    auto& cache = *w.resource<render::RenderPipelineCache>().cache;
    constexpr auto AHEAD = gpu::CompileUrgency::AheadOfNeed;
    for (const std::uint32_t count : samples) {
        if (std::ranges::find(ahead.samples_served, count) != ahead.samples_served.end()) continue;
        // Each count is handled once, so the key lists must be filled before its first camera
        // appears; keys added later are not queued for it.
        ahead.samples_served.push_back(count);
        if (const auto* opaque = w.get_resource<VitrelOpaquePipelines>()) {
            auto& ids = w.resource_mut<OpaquePipelineCache>();
            // The key is taken by value, so setting its sample count leaves the stored list
            // unchanged for the next count.
            for (VitrelOpaquePipelineKey key : ahead.opaque) {
                key.samples = count;
                const auto& pipeline = opaque->pipelines.at({key.mesh, key.material});
                ahead.queued.push_back(ids.specialize(key, [&](const VitrelOpaquePipelineKey& k) {
                    return cache.queue_render_pipeline(pipeline.specialize(k), AHEAD);
                }));
            }
        }
        if (const auto* transparent = w.get_resource<transparency::VitrelTransparentPipelines>()) {
            auto& ids = w.resource_mut<transparency::TransparentPipelineCache>();
            for (transparency::VitrelTransparentPipelineKey key : ahead.transparent) {
                key.samples = count;
                // Each listed key needs an entry in pipelines for its mesh and material pair.
                const auto& pipeline = transparent->pipelines.at({key.mesh, key.material});
                ahead.queued.push_back(ids.specialize(key, [&](const transparency::VitrelTransparentPipelineKey& k) {
                    return cache.queue_render_pipeline(pipeline.specialize(k), AHEAD);
                }));
            }
        }
        if (w.get_resource<transparency::VitrelTransparencyFullscreenPipelines>() != nullptr) {
            const auto ids = transparency::fullscreen_pipeline_ids(w, count, true, AHEAD);
            for (const auto& id : {ids.texture_to_buffer, ids.buffer_to_texture, ids.group_init, ids.group_blendback}) {
                // An id may be absent, and only those present are recorded.
                if (id) ahead.queued.push_back(*id);
            }
        }
    }
}

// Sets the flag and queues nothing itself; the work starts when queue_pipelines_ahead next runs
// and finds a camera.
void compile_pipelines_ahead(engine::App& app) {
    render::render_app(app).with_world([](engine::World& w) { w.init_resource<PipelinesAhead>().enabled = true; });
}

}  // namespace qx::core::passes
