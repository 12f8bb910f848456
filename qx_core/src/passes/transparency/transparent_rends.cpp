/*
 * Turns the main world's transparent draw list into command lists the render stage can replay.
 * Extraction copies the list when its change tick moves, replacing typed handles with ids.
 * Preparation then rebuilds the commands of the views affected, resolving element pipelines, group
 * nesting and backdrops. It ends by fitting the shared side buffers to the largest view and the
 * deepest nesting. Elements whose material is not prepared yet are dropped and cause a retry on
 * the next run.
 */
#include "passes/transparency/transparent_rends.hpp"

#include "gpu_assets/material_plugin.hpp"
#include "log/log_facility.hpp"
#include "passes/render_node.hpp"
#include "passes/transparency/pipelines.hpp"
#include "passes/transparency/side_buffers.hpp"
#include "qx_base/panic.hpp"
#include "qx_render/render_resources.hpp"

#include <algorithm>
#include <cmath>

namespace qx::core::passes::transparency {

// Packs a group's values into one word, which the stage passes as an instance index. Alpha is
// scaled by 2^23, so 1.0 sets bit 23 alone and the blend mode can start at bit 24. The mode must
// stay below 16, or it would run into the parent-knockout bit 28; isolated is bit 29. For example,
// alpha 0.5, mode 3, isolated, no knockout parent gives 0x23400000.
std::uint32_t group_state_word(float alpha, std::uint8_t blend_mode, bool isolated, bool parent_knockout) {
    // NaN is handled first because std::clamp would pass it through, and converting NaN to an
    // integer is undefined.
    const float clamped = std::isnan(alpha) ? 0.0f : std::clamp(alpha, 0.0f, 1.0f);
    const auto bits = std::uint32_t(clamped * 8388608.0f);
    return bits | ((std::uint32_t(blend_mode) << 24) + (std::uint32_t(isolated) << 29) + (std::uint32_t(parent_knockout) << 28));
}

BuiltCommands build_transparent_commands(const std::vector<RenderTransparentRend>& rends, const ElementPipeline& pipeline) {
    BuiltCommands out;
    std::vector<GroupValues> open;
    // Pops before reading, so the EndGroup carries the values of the group that becomes current
    // again, or default values at the outermost level.
    const auto close = [&] {
        open.pop_back();
        out.commands.push_back(command::EndGroup{open.empty() ? GroupValues{} : open.back()});
    };
    for (const auto& rend : rends) {
        if (const auto* element = std::get_if<render_rend::Element>(&rend)) {
            const auto id = pipeline(*element);
            if (!id) {
                // The element is left out but the list stays usable; the flag makes preparation
                // build it again on the next run.
                out.skipped = true;
                continue;
            }
            out.commands.push_back(command::Draw{element->mesh, element->material, *id, element->range_start, element->range_end});
        } else if (const auto* begin = std::get_if<render_rend::BeginGroup>(&rend)) {
            const std::int64_t depth = std::int64_t(open.size());
            const GroupValues* parent = open.empty() ? nullptr : &open.back();
            // An isolated group starts from nothing (-1). Otherwise the backdrop is the parent's
            // level, which equals the number of groups already open: 0 for an outermost group, 1
            // for one nested in it. Inside a knockout parent, content must not see its earlier
            // siblings, so the group takes over the parent's own initial backdrop, which may
            // itself be -1.
            GroupValues g{.initial_backdrop = begin->isolated              ? -1
                                              : parent == nullptr || !parent->knockout ? depth
                                                                                       : parent->initial_backdrop,
                          .group_state = group_state_word(begin->alpha, begin->blend_mode, begin->isolated,
                                                          parent != nullptr && parent->knockout),
                          .alpha = begin->alpha,
                          .blend_mode = begin->blend_mode,
                          .isolated = begin->isolated,
                          .knockout = begin->knockout};
            open.push_back(g);
            // Measured after the push, so a single group counts as 1. The caller adds one for
            // level 0.
            out.deepest = std::max(out.deepest, open.size());
            out.commands.push_back(command::BeginGroup{g});
        } else {
            QX_ASSERT(!open.empty(), "Encountered an `EndGroup` transparent rend without a matching `BeginGroup` rend");
            close();
        }
    }
    // Counted before the loop closes the remaining groups. Closing them keeps each BeginGroup
    // paired, so the stage's walk ends at depth 0.
    out.unclosed = open.size();
    while (!open.empty()) close();
    return out;
}

void extract_vitrel_transparent_rends(engine::World& w) {
    const engine::World& main = *w.resource<render::MainWorld>().world;
    const auto ticks = main.resource_ticks<gpu_assets::TransparentRends>();
    // Stops when the main world has no list or it has not changed since the last copy. Leaving the
    // render-world resource untouched matters, as preparation rebuilds the views when its change
    // tick moves.
    if (!ticks || ticks->changed == w.resource<RenderTransparentRends>().source_changed) return;
    const auto& source = main.resource<gpu_assets::TransparentRends>();
    const auto& types = w.resource<DrawAssetTypes>();
    RenderTransparentRends copy{.rends = {}, .ranges = source.ranges, .source_changed = ticks->changed};
    copy.rends.reserve(source.rends.size());
    for (const auto& rend : source.rends) {
        if (const auto* element = std::get_if<gpu_assets::transparent_rend::Element>(&rend)) {
            copy.rends.emplace_back(render_rend::Element{types.id_of(element->mesh), types.id_of(element->material),
                                                         element->range_start, element->range_end});
        } else if (const auto* begin = std::get_if<gpu_assets::transparent_rend::BeginGroup>(&rend)) {
            copy.rends.emplace_back(*begin);
        } else {
            copy.rends.emplace_back(render_rend::EndGroup{});
        }
    }
    w.resource_mut<RenderTransparentRends>() = std::move(copy);
}

namespace {

// Picks the element's pipeline from its mesh and material types, the prepared material's topology
// and polygon mode, and the view's sample count. The id may name a pipeline that is still
// compiling; the stage checks for that when it draws.
gpu::CachedRenderPipelineId element_pipeline_id(engine::World& w, const render_rend::Element& element,
                                                const gpu_assets::PreparedVitrelMaterial& material, std::uint32_t samples) {
    const auto& pipelines = w.resource<VitrelTransparentPipelines>().pipelines;
    const auto it = pipelines.find({element.mesh.type, element.material.type});
    QX_ASSERT(it != pipelines.end(), "Transparent pipeline should exist before preparation of rends");
    const VitrelTransparentPipelineKey key{element.mesh.type, element.material.type, material.topology,
                                           material.polygon_mode, samples};
    auto& cache = *w.resource<render::RenderPipelineCache>().cache;
    return w.resource_mut<TransparentPipelineCache>().specialize(
        key, [&](const VitrelTransparentPipelineKey& k) { return cache.queue_render_pipeline(it->second.specialize(k)); });
}

}  // namespace

void prepare_vitrel_transparent_rends(engine::World& w) {
    auto& state = w.resource_mut<TransparentRendsPrepareState>();
    const auto rends_tick = w.resource_ticks<RenderTransparentRends>()->changed;
    const auto materials_tick = w.resource_ticks<gpu_assets::RenderVitrelMaterials>()->changed;
    // Any of these makes all views rebuild: elements dropped last time, a new draw list, or
    // changed materials. Otherwise only new views and those with another sample count do.
    const bool forced = state.retry || rends_tick != state.rends_seen || materials_tick != state.materials_seen;
    state.retry = false;
    state.rends_seen = rends_tick;
    state.materials_seen = materials_tick;
    // The second value of an entry marks a view as seen in this run. Entries not marked again by
    // the query are erased after it, so a view that comes back later counts as new.
    for (auto& [view, entry] : state.views) entry.second = false;
    std::uint32_t width = 0, height = 0, samples = 1;
    std::vector<std::pair<engine::Entity, std::uint32_t>> to_build;
    const auto graph = render::render_label<VitrelRenderGraph>();
    for (auto [entity, camera] : engine::Query<engine::Entity, const render::ExtractedCamera&>(w)) {
        if (!(camera.render_graph == graph) || !camera.physical_target_size) continue;
        // Width and height are maximised separately, since one set of buffers serves all views:
        // 1920x1080 and 800x1200 together need 1920x1200.
        width = std::max(width, (*camera.physical_target_size)[0]);
        height = std::max(height, (*camera.physical_target_size)[1]);
        samples = std::max(samples, camera.sample_count);
        auto [it, added] = state.views.try_emplace(render::entity_bits(entity), camera.sample_count, true);
        // Compared before the entry is overwritten. A changed sample count forces a rebuild
        // because it is part of the element pipeline key.
        const bool same = !added && it->second.first == camera.sample_count;
        it->second = {camera.sample_count, true};
        if (!same || forced) to_build.emplace_back(entity, camera.sample_count);
    }
    std::erase_if(state.views, [](const auto& entry) { return !entry.second.second; });

    bool retry = false, unclosed = false;
    // Starts from the earlier count because views that are not rebuilt still hold commands using
    // those levels. The count can grow here but does not shrink.
    std::size_t levels = state.side_buffer_count;
    for (const auto& [entity, view_samples] : to_build) {
        const auto& source = w.resource<RenderTransparentRends>();
        const auto& materials = w.resource<gpu_assets::RenderVitrelMaterials>();
        auto built = build_transparent_commands(source.rends, [&](const render_rend::Element& element)
                                                    -> std::optional<gpu::CachedRenderPipelineId> {
            const auto* material = materials.get_untyped(element.material);
            if (material == nullptr) return std::nullopt;
            return element_pipeline_id(w, element, *material, view_samples);
        });
        // Level 0 is needed besides one level per nested group, so two nested groups take three.
        // An empty list asks for none.
        if (!built.commands.empty()) levels = std::max(levels, built.deepest + 1);
        retry |= built.skipped;
        unclosed |= built.unclosed > 0;
        w.insert(entity, PreparedTransparentRends{std::move(built.commands), source.ranges});
    }
    auto& after = w.resource_mut<TransparentRendsPrepareState>();
    after.retry = retry;
    after.side_buffer_count = levels;
    // The exchange runs only when a group was left open, so the warning is logged once and not on
    // each rebuild.
    if (unclosed && !std::exchange(after.warned_unclosed, true)) {
        log::logger(TRANSPARENCY_LOG_TARGET)->warn("A transparency group left open at the end of the draw list is closed there");
    }
    // Two or more levels mean that some list has opened a group; with one level, only level 0 is
    // in use.
    if (levels > 0) w.insert_resource(fullscreen_pipeline_ids(w, samples, levels >= 2));
    const auto& device = w.resource<render::RenderDevice>().device;
    const auto limit = side_buffer_limit(w, device);
    const auto layout = w.resource<VitrelTransparentSideBufferLayout>().layout;
    // Called on each run, even when no commands were rebuilt, since the target size, sample count
    // or limit can change on their own. With no views left the size is 0 by 0, which releases the
    // buffers.
    maintain_side_buffers(w.resource_mut<VitrelTransparentSideBuffers>(), device, layout, width, height, samples, levels,
                          limit);
}

}  // namespace qx::core::passes::transparency
