#pragma once
// Opaque rends: the main world's draw lists OpaqueRends<K> (K = Opaque page content, Highlight
// highlights) copied to the render world when they change, then prepared per camera into rends
// that carry a specialised pipeline id.
//
//   extract_opaque_rends<K>        copies the list when the main world changed it; handles become
//                                  asset identities (type and id), holding nothing alive
//   prepare_vitrel_opaque_rends<K> (Enqueue) rebuilds a camera's PreparedOpaqueRends<K> when the
//                                  list or the prepared materials changed, a retry is pending, the
//                                  camera is new or its sample count changed; a rend whose
//                                  material is not prepared is left out and retried next frame
//
// One VitrelOpaquePipeline per (mesh type, material type), registered by
// VitrelOpaquePipelinePlugin<V, M>; specialised by VitrelOpaquePipelineKey (blend, samples,
// topology, polygon mode, depth write) once per key. Opaque writes depth with greater-equal (ties
// go to the later draw); Highlight neither writes nor tests depth.

#include "gpu_assets/asset_uploads.hpp"
#include "gpu_assets/material_plugin.hpp"
#include "gpu_assets/mesh.hpp"
#include "gpu_assets/rends.hpp"
#include "passes/view.hpp"
#include "qx_base/panic.hpp"
#include "qx_engine/app.hpp"
#include "qx_engine/query.hpp"
#include "qx_engine/keyed_pipeline_cache.hpp"
#include "qx_engine/untyped_handle.hpp"
#include "qx_gpu/pipeline_cache.hpp"
#include "qx_render/camera.hpp"
#include "qx_render/extract.hpp"
#include "qx_render/render_app.hpp"
#include "qx_render/render_plugin.hpp"

#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qx::core::passes {

using gpu_assets::Highlight;
using gpu_assets::IndexRange;
using gpu_assets::Opaque;
using gpu_assets::UntypedAssetId;

template <class K>
inline constexpr bool DEPTH_WRITE = std::is_same_v<K, Opaque>;

struct RenderOpaqueRend {
    UntypedAssetId mesh;
    UntypedAssetId material;
    std::uint64_t range_start = 0, range_end = 0;
};
template <class K>
struct RenderOpaqueRends {
    std::vector<RenderOpaqueRend> rends;
    std::vector<IndexRange> index_ranges;
    engine::Tick source_changed = 0;  // the main-world change tick of the list copied last
};

struct PreparedOpaqueRend {
    UntypedAssetId mesh;
    UntypedAssetId material;
    gpu::CachedRenderPipelineId pipeline;
    std::uint64_t range_start = 0, range_end = 0;
};
template <class K>
struct PreparedOpaqueRends {
    std::vector<PreparedOpaqueRend> rends;
    std::vector<IndexRange> index_ranges;
};

struct VitrelOpaquePipelineKey {
    engine::TypeKey mesh = nullptr;
    engine::TypeKey material = nullptr;
    std::optional<gpu::BlendState> blend;
    std::uint32_t samples = 1;
    gpu::PrimitiveTopology topology = gpu::PrimitiveTopology::TriangleList;
    gpu::PolygonMode polygon_mode = gpu::PolygonMode::Fill;
    bool depth_write = true;
    friend bool operator==(const VitrelOpaquePipelineKey&, const VitrelOpaquePipelineKey&) = default;
};
struct VitrelOpaquePipelineKeyHash {
    std::size_t operator()(const VitrelOpaquePipelineKey& k) const;
};

struct VitrelOpaquePipeline {
    gpu::VertexBufferLayout vertex_layout;
    std::shared_ptr<const gpu::ShaderSource> vertex_shader;
    std::shared_ptr<const gpu::ShaderSource> fragment_shader;
    gpu::BindGroupLayout view_layout;
    std::optional<gpu::BindGroupLayout> material_layout;
    [[nodiscard]] gpu::CachedRenderPipelineDescriptor specialize(const VitrelOpaquePipelineKey& key) const;
};

struct TypePairHash {
    std::size_t operator()(const std::pair<engine::TypeKey, engine::TypeKey>& p) const {
        return std::hash<const void*>{}(p.first) * 31 ^ std::hash<const void*>{}(p.second);
    }
};
struct VitrelOpaquePipelines {
    std::unordered_map<std::pair<engine::TypeKey, engine::TypeKey>, VitrelOpaquePipeline, TypePairHash> pipelines;
};
struct OpaquePipelineCache
    : engine::SpecializedCache<VitrelOpaquePipelineKey, gpu::CachedRenderPipelineId, VitrelOpaquePipelineKeyHash> {};

// Render world: how a handle of a registered mesh or material type becomes its asset identity.
struct DrawAssetTypes {
    using ToId = UntypedAssetId (*)(const engine::UntypedHandle&);
    std::unordered_map<engine::TypeKey, ToId> to_id;
    template <class A>
    void add() {
        to_id.emplace(engine::type_key<A>(), [](const engine::UntypedHandle& h) {
            const auto id = h.id<A>();
            return id ? gpu_assets::untyped_id(*id) : UntypedAssetId{};
        });
    }
    [[nodiscard]] UntypedAssetId id_of(const engine::UntypedHandle& h) const {
        const auto it = to_id.find(h.type());
        return it == to_id.end() ? UntypedAssetId{} : it->second(h);
    }
};

// Per list kind, the preparation's memory between frames.
template <class K>
struct OpaqueRendsPrepareState {
    bool retry = false;
    engine::Tick rends_seen = 0, materials_seen = 0;
    std::unordered_map<std::uint64_t, std::pair<std::uint32_t, bool>> cameras;  // samples, seen
};

template <class K>
void extract_opaque_rends(engine::World& w) {
    const engine::World& main = *w.resource<render::MainWorld>().world;
    const auto ticks = main.resource_ticks<gpu_assets::OpaqueRends<K>>();
    if (!ticks || ticks->changed == w.resource<RenderOpaqueRends<K>>().source_changed) return;
    const auto& source = main.resource<gpu_assets::OpaqueRends<K>>();
    const auto& types = w.resource<DrawAssetTypes>();
    RenderOpaqueRends<K> copy{.rends = {}, .index_ranges = source.index_ranges, .source_changed = ticks->changed};
    copy.rends.reserve(source.rends.size());
    for (const auto& rend : source.rends) {
        copy.rends.push_back({types.id_of(rend.mesh), types.id_of(rend.material), rend.range_start, rend.range_end});
    }
    w.resource_mut<RenderOpaqueRends<K>>() = std::move(copy);
}

// Specialises (on a miss) and returns the pipeline of one rend for a camera of `samples`.
gpu::CachedRenderPipelineId opaque_pipeline_id(engine::World& w, const RenderOpaqueRend& rend,
                                               const gpu_assets::PreparedVitrelMaterial& material,
                                               std::uint32_t samples, bool depth_write);

template <class K>
void prepare_vitrel_opaque_rends(engine::World& w) {
    auto& state = w.resource_mut<OpaqueRendsPrepareState<K>>();
    const auto rends_tick = w.resource_ticks<RenderOpaqueRends<K>>()->changed;
    const auto materials_tick = w.resource_ticks<gpu_assets::RenderVitrelMaterials>()->changed;
    const bool forced = state.retry || rends_tick != state.rends_seen || materials_tick != state.materials_seen;
    state.retry = false;
    state.rends_seen = rends_tick;
    state.materials_seen = materials_tick;
    for (auto& [camera, entry] : state.cameras) entry.second = false;
    std::vector<std::pair<engine::Entity, std::uint32_t>> to_build;
    for (auto [entity, camera] : engine::Query<engine::Entity, const render::ExtractedCamera&>(w)) {
        auto [it, added] = state.cameras.try_emplace(render::entity_bits(entity), camera.sample_count, true);
        const bool same = !added && it->second.first == camera.sample_count;
        it->second = {camera.sample_count, true};
        if (!same || forced) to_build.emplace_back(entity, camera.sample_count);
    }
    std::erase_if(state.cameras, [](const auto& entry) { return !entry.second.second; });
    if (to_build.empty()) return;
    const auto& source = w.resource<RenderOpaqueRends<K>>();
    const auto& materials = w.resource<gpu_assets::RenderVitrelMaterials>();
    bool retry = false;
    for (const auto& [entity, samples] : to_build) {
        PreparedOpaqueRends<K> prepared{.rends = {}, .index_ranges = source.index_ranges};
        for (const auto& rend : source.rends) {
            const auto* material = materials.get_untyped(rend.material);
            if (material == nullptr) {
                retry = true;
                continue;
            }
            prepared.rends.push_back({rend.mesh, rend.material, opaque_pipeline_id(w, rend, *material, samples, DEPTH_WRITE<K>),
                                      rend.range_start, rend.range_end});
        }
        w.insert(entity, std::move(prepared));
    }
    w.resource_mut<OpaqueRendsPrepareState<K>>().retry = retry;
}

// Both list kinds' resources and systems (VitrelOpaqueRendPlugin).
void add_opaque_rends(engine::App& app);

// One (vertex format, material kind) pair's pipeline description, stored in the render world.
void add_opaque_pipeline(engine::App& app, engine::TypeKey mesh, engine::TypeKey material,
                         const gpu_assets::VertexBufferLayout& layout, gpu_assets::ShaderHandle vertex,
                         gpu_assets::ShaderHandle fragment, const std::optional<gpu::BindGroupLayout>& material_layout,
                         void (*register_types)(DrawAssetTypes&));

// Keys of the pipelines a page can draw with, compiled ahead of need (their sample count is set
// per view).
void add_opaque_keys_ahead(engine::App& app, const std::vector<VitrelOpaquePipelineKey>& keys);

template <class V, class M>
void add_opaque_pipeline(engine::App& app) {
    using Kind = gpu_assets::VitrelMaterialKind<M>;
    const auto* layout = app.world().get_resource<gpu_assets::VitrelMaterialLayout<M>>();
    QX_ASSERT(layout != nullptr, "the opaque pipeline of {} needs its material layout", Kind::NAME);
    add_opaque_pipeline(app, engine::type_key<gpu_assets::VitrelMesh<V>>(), engine::type_key<M>(),
                        gpu_assets::vertex_layout<V>, Kind::VERTEX_SHADER->handle, Kind::FRAGMENT_SHADER->handle,
                        layout->layout, [](DrawAssetTypes& types) {
                            types.add<gpu_assets::VitrelMesh<V>>();
                            types.add<M>();
                        });
    // Highlights go to the list that writes no depth; everything else to the page's list.
    std::vector<VitrelOpaquePipelineKey> keys;
    for (const gpu::PrimitiveTopology topology : Kind::PAGE_TOPOLOGIES) {
        keys.push_back({engine::type_key<gpu_assets::VitrelMesh<V>>(), engine::type_key<M>(), Kind::BLEND_STATE, 1,
                        topology, gpu::PolygonMode::Fill, !std::is_same_v<M, gpu_assets::VitrelHighlightMaterial>});
    }
    add_opaque_keys_ahead(app, keys);
}

}  // namespace qx::core::passes
