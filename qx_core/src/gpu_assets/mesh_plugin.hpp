#pragma once
// Meshes on the GPU: VitrelMeshPlugin<V> registers the store of VitrelMesh<V>, extracts changed
// meshes every frame and uploads each into a vertex and an index buffer, kept in
// RenderVitrelMeshes (one map for all three vertex formats, keyed by mesh type and id).
//
// Two paths: an immediate mesh (highlights) gets its buffers, filled at creation, inside the
// preparation of the frame that extracted it, outside the upload budget; every other mesh is
// written by an upload task under the budget, and a changed mesh keeps drawing with its previous
// buffers until the new ones are collected. Meshes without vertices or without indices are never
// extracted.

#include "gpu_assets/asset_uploads.hpp"
#include "gpu_assets/buffer_utils.hpp"
#include "gpu_assets/mesh.hpp"
#include "gpu_assets/render_sets.hpp"
#include "qx_engine/app.hpp"
#include "qx_engine/plugin.hpp"
#include "qx_gpu/device.hpp"
#include "qx_render/render_resources.hpp"

#include <optional>
#include <span>

namespace qx::core::gpu_assets {

struct PreparedVitrelMesh {
    gpu::Buffer vertex_buffer;  // the vertices byte for byte
    gpu::Buffer index_buffer;   // u32 indices
};

struct RenderVitrelMeshes : RenderAssetMap<PreparedVitrelMesh> {};

template <class V>
using ChangedVitrelMeshes = ChangedAssets<VitrelMesh<V>>;
template <class V>
using PrepareVitrelMeshTasks = PendingUploads<VitrelMesh<V>, PreparedVitrelMesh>;

inline constexpr const char* MESH_VERTEX_BUFFER_LABEL = "VitrelMeshVertexBuffer";
inline constexpr const char* MESH_INDEX_BUFFER_LABEL = "VitrelMeshIndexBuffer";

template <class V>
bool mesh_is_empty(const VitrelMesh<V>& mesh) {
    return mesh.vertices.empty() || mesh.indices.empty();
}

template <class V>
struct MeshUpload {
    using Result = PreparedVitrelMesh;
    VitrelMesh<V> mesh;
    gpu::Device device;
    gpu::Queue queue;
    gpu::BufferUsages extra_usages;
    std::optional<PreparedVitrelMesh> buffers{};  // made on the first run
    BufferWrite vertices{};
    BufferWrite indices{};

    std::optional<Result> run(const VitrelGpuUploadRateLimiter& limiter, const std::weak_ptr<ResumableUpload>& self) {
        if (!buffers) {
            vertices.data = std::as_bytes(mesh.vertices.span());
            indices.data = std::as_bytes(mesh.indices.span());
            buffers = PreparedVitrelMesh{
                device.create_buffer({MESH_VERTEX_BUFFER_LABEL, vertices.data.size(),
                                      gpu::BufferUsage::Vertex | gpu::BufferUsage::CopyDst | extra_usages}),
                device.create_buffer({MESH_INDEX_BUFFER_LABEL, indices.data.size(),
                                      gpu::BufferUsage::Index | gpu::BufferUsage::CopyDst | extra_usages})};
        }
        if (!write_buffer_rate_limited(vertices, buffers->vertex_buffer, queue, limiter, self)) return std::nullopt;
        if (!write_buffer_rate_limited(indices, buffers->index_buffer, queue, limiter, self)) return std::nullopt;
        return std::move(buffers);
    }
};

template <class V>
PreparedVitrelMesh create_immediate_mesh(const gpu::Device& device, const VitrelMesh<V>& mesh,
                                         gpu::BufferUsages extra_usages) {
    const auto vertices = std::as_bytes(mesh.vertices.span());
    const auto indices = std::as_bytes(mesh.indices.span());
    return {device.create_buffer_init(
                {MESH_VERTEX_BUFFER_LABEL, vertices.size(), gpu::BufferUsages(gpu::BufferUsage::Vertex) | extra_usages},
                vertices),
            device.create_buffer_init(
                {MESH_INDEX_BUFFER_LABEL, indices.size(), gpu::BufferUsages(gpu::BufferUsage::Index) | extra_usages},
                indices)};
}

template <class V>
void extract_vitrel_meshes(engine::World& render_world) {
    extract_changed_assets<VitrelMesh<V>, mesh_is_empty<V>>(render_world);
}

template <class V>
void prepare_vitrel_meshes(engine::World& world) {
    const gpu::Device& device = world.resource<render::RenderDevice>().device;
    const gpu::Queue& queue = world.resource<render::RenderQueue>().queue;
    const auto& limiter = world.resource<VitrelGpuUploadRateLimiter>();
    const gpu::BufferUsages extra = extra_upload_usages(world);
    auto& meshes = world.resource_mut<RenderVitrelMeshes>();
    prepare_changed_assets<VitrelMesh<V>>(
        world, meshes, "mesh", [&](engine::AssetId<VitrelMesh<V>> id, VitrelMesh<V> mesh, auto& pending) {
            if (mesh.immediate) {
                pending.cancel(id);  // an older upload must not replace these buffers later
                meshes.insert(id, create_immediate_mesh(device, mesh, extra));
            } else {
                pending.start(id, MeshUpload<V>{std::move(mesh), device, queue, extra}, limiter);
            }
        });
}

template <class V>
struct VitrelMeshPlugin final : engine::Plugin {
    void build(engine::App& app) override {
        app.init_asset<VitrelMesh<V>>();
        auto& render = render::render_app(app);
        render.with_world([](engine::World& w) { init_upload_resources<VitrelMesh<V>, RenderVitrelMeshes>(w); });
        render.add_systems(render::ExtractSchedule{}, extract_vitrel_meshes<V>);
        render.add_systems(render::RenderSet::PrepareAssets{},
                           engine::system(prepare_vitrel_meshes<V>).template in_set<VitrelRenderSet::PrepareMeshes>());
    }
};

}  // namespace qx::core::gpu_assets
