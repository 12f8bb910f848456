#pragma once
// Materials on the render side: one generic plugin per material kind.
//
//   VitrelMaterialPlugin<M>::build    the kind's two shaders into VitrelShaders under its handles
//                                     (kinds that share a vertex file each store their own
//                                     source), the material store of M, and in the render world
//                                     ChangedVitrelMaterials<M>, the shared RenderVitrelMaterials,
//                                     the pending map, extraction and preparation (in
//                                     PrepareMaterials, after PrepareImages)
//   VitrelMaterialPlugin<M>::finish   VitrelMaterialLayout<M> in both worlds, one layout object
//                                     (empty for the vertex-colour kinds)
//
// Extraction follows the asset-event pattern of meshes and images (asset_uploads.hpp) and copies
// whole materials; a copy holds strong handles to its image and mask buffer. Preparation, every
// frame: removals first (record and waiting copy), then the waiting copies, then the newly
// extracted ones. A copy whose inputs are resident becomes the record of (kind, id) and drops any
// waiting copy of that id, so an older version never replaces a newer one later; one whose inputs
// are missing waits (one copy per id, the newest), retried every frame, nothing logged; the
// record of an earlier version serves meanwhile. Materials are never uploaded: bind groups (and a
// highlight's 16-byte uniform, made with its contents) are created on the render thread.
//
// RenderVitrelMaterials is flagged changed exactly in the frames in which a record is added,
// replaced or removed; the draw lists are rebuilt from it then.

#include "gpu_assets/asset_uploads.hpp"
#include "gpu_assets/image_plugin.hpp"
#include "gpu_assets/material_shaders.hpp"
#include "gpu_assets/materials.hpp"
#include "gpu_assets/render_sets.hpp"
#include "gpu_assets/storage_buffer_plugin.hpp"
#include "gpu_assets/vertex.hpp"
#include "qx_engine/app.hpp"
#include "qx_engine/plugin.hpp"
#include "qx_engine/system_param.hpp"
#include "qx_gpu/device.hpp"
#include "qx_render/render_app.hpp"
#include "qx_render/render_resources.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qx::core::gpu_assets {

// ---- records -----------------------------------------------------------------------------------

struct PreparedVitrelMaterial {
    std::optional<gpu::BindGroup> bind_group;  // absent for the vertex-colour kinds
    std::optional<gpu::BlendState> blend_state;
    gpu::PrimitiveTopology topology = gpu::PrimitiveTopology::TriangleList;
    gpu::PolygonMode polygon_mode = gpu::PolygonMode::Fill;
};

// One map for all kinds, keyed by (kind, asset id).
struct RenderVitrelMaterials : RenderAssetMap<PreparedVitrelMaterial> {};

template <class M>
using ChangedVitrelMaterials = ChangedAssets<M>;

// Copies waiting for their image or mask buffer, at most one per id.
template <class M>
struct PrepareNextFrameVitrelMaterials {
    std::unordered_map<std::uint64_t, std::pair<engine::AssetId<M>, M>> waiting;
    [[nodiscard]] bool contains(engine::AssetId<M> id) const { return waiting.contains(key(id)); }
    static std::uint64_t key(engine::AssetId<M> id) { return (std::uint64_t{id.generation} << 32) | id.index; }
};

// Both worlds: the kind's bind-group layout, one object shared by the two resources.
template <class M>
struct VitrelMaterialLayout {
    std::optional<gpu::BindGroupLayout> layout;
};

// ---- kinds -------------------------------------------------------------------------------------

struct MaterialShaderFile {
    std::string_view file_name;
    ShaderHandle handle;
};

// What the bind-group step answers: nothing while an input is missing.
struct MaterialBindGroup {
    std::optional<gpu::BindGroup> bind_group;
};
using MaterialBindGroupStep = std::optional<MaterialBindGroup>;

// The inputs a bind-group step reads.
struct MaterialBindGroupInputs {
    const gpu::Device& device;
    const std::optional<gpu::BindGroupLayout>& layout;
    const RenderVitrelImages& images;
    const RenderVitrelStorageBuffers& buffers;
};

inline constexpr gpu::BlendState PREMULTIPLIED_OVER_MAX_ALPHA{
    .color = {gpu::BlendFactor::One, gpu::BlendFactor::OneMinusSrcAlpha, gpu::BlendOperation::Add},
    .alpha = {gpu::BlendFactor::One, gpu::BlendFactor::One, gpu::BlendOperation::Max}};
inline constexpr gpu::BlendState ALPHA_OVER_MAX_ALPHA{
    .color = {gpu::BlendFactor::SrcAlpha, gpu::BlendFactor::OneMinusSrcAlpha, gpu::BlendOperation::Add},
    .alpha = {gpu::BlendFactor::One, gpu::BlendFactor::One, gpu::BlendOperation::Max}};

// Layout entries, all visible to the fragment stage.
std::vector<gpu::BindGroupLayoutEntry> image_mask_layout_entries();  // texture, sampler, mask buffer
std::vector<gpu::BindGroupLayoutEntry> msdf_layout_entries();        // texture, sampler
std::vector<gpu::BindGroupLayoutEntry> highlight_layout_entries();   // 16-byte uniform

// The bind-group steps shared by kinds: image and mask buffer (waits for the image, then the
// mask), image alone, and the highlight colour (always ready, a new uniform buffer each time).
MaterialBindGroupStep image_mask_bind_group(std::string_view label, const engine::Handle<VitrelImage>& image,
                                            const engine::Handle<VitrelStorageBuffer>& mask,
                                            const MaterialBindGroupInputs& in);
MaterialBindGroupStep image_bind_group(std::string_view label, const engine::Handle<VitrelImage>& image,
                                       const MaterialBindGroupInputs& in);
MaterialBindGroupStep highlight_bind_group(std::string_view label, std::array<std::uint8_t, 4> color,
                                           const MaterialBindGroupInputs& in);

// The highlight uniform: each colour byte / 255, in the order r, g, b, a.
std::array<float, 4> highlight_uniform(std::array<std::uint8_t, 4> color);

// The GPU layer's description of a vertex format's buffer layout.
gpu::VertexBufferLayout gpu_vertex_layout(const VertexBufferLayout& layout);

// What kinds have in common by their inputs: vertex type, layout entries and bind-group step
// (`name` is the kind's name; the bind group is labelled with it and "BindGroup"). By default a
// kind has no shaders here (the transparency passes bring the blend kinds' own) and no blending.
// PAGE_TOPOLOGIES: the topologies of the materials of this kind that a Document makes.
struct MaterialKindDefaults {
    static constexpr std::optional<MaterialShaderFile> VERTEX_SHADER{};
    static constexpr std::optional<MaterialShaderFile> FRAGMENT_SHADER{};
    static constexpr std::optional<gpu::BlendState> BLEND_STATE{};
    static constexpr std::array PAGE_TOPOLOGIES{gpu::PrimitiveTopology::TriangleList};
};
struct VertexColorInputs : MaterialKindDefaults {
    using Vertex = ColorVertex;
    // Fills and, for the centre lines of strokes, lines.
    static constexpr std::array PAGE_TOPOLOGIES{gpu::PrimitiveTopology::TriangleList, gpu::PrimitiveTopology::LineList};
    static std::vector<gpu::BindGroupLayoutEntry> layout_entries() { return {}; }
    template <class M>
    static MaterialBindGroupStep bind_group(std::string_view, const M&, const MaterialBindGroupInputs&) {
        return MaterialBindGroup{};
    }
};
struct ImageMaskInputs : MaterialKindDefaults {
    using Vertex = ImageVertex;
    static std::vector<gpu::BindGroupLayoutEntry> layout_entries() { return image_mask_layout_entries(); }
    template <class M>
    static MaterialBindGroupStep bind_group(std::string_view name, const M& m, const MaterialBindGroupInputs& in) {
        return image_mask_bind_group(std::string(name) + "BindGroup", m.image, m.mask, in);
    }
};
struct ImageInputs : MaterialKindDefaults {
    using Vertex = ImageVertex;
    static std::vector<gpu::BindGroupLayoutEntry> layout_entries() { return msdf_layout_entries(); }
    template <class M>
    static MaterialBindGroupStep bind_group(std::string_view name, const M& m, const MaterialBindGroupInputs& in) {
        return image_bind_group(std::string(name) + "BindGroup", m.image, in);
    }
};
struct HighlightInputs : MaterialKindDefaults {
    using Vertex = HighlightVertex;
    static std::vector<gpu::BindGroupLayoutEntry> layout_entries() { return highlight_layout_entries(); }
    template <class M>
    static MaterialBindGroupStep bind_group(std::string_view name, const M& m, const MaterialBindGroupInputs& in) {
        return highlight_bind_group(std::string(name) + "BindGroup", m.color, in);
    }
};

// VitrelMaterialKind<M>: NAME, Vertex, VERTEX_SHADER and FRAGMENT_SHADER (file and fixed handle),
// layout_entries(), BLEND_STATE and bind_group(NAME, material, inputs).
template <class M>
struct VitrelMaterialKind;

template <>
struct VitrelMaterialKind<VitrelVertexColorMaterial> : VertexColorInputs {
    static constexpr std::string_view NAME = "VitrelVertexColorMaterial";
    static constexpr std::optional<MaterialShaderFile> VERTEX_SHADER{{"vertex_color_vertex.glsl", {0x7e1b'0001}}};
    static constexpr std::optional<MaterialShaderFile> FRAGMENT_SHADER{{"vertex_color_fragment.glsl", {0x7e1b'0002}}};
};
template <>
struct VitrelMaterialKind<VitrelImageMaterial> : ImageMaskInputs {
    static constexpr std::string_view NAME = "VitrelImageMaterial";
    static constexpr std::optional<MaterialShaderFile> VERTEX_SHADER{{"image_vertex.glsl", {0x7e1b'0003}}};
    static constexpr std::optional<MaterialShaderFile> FRAGMENT_SHADER{{"image_fragment.glsl", {0x7e1b'0004}}};
};
template <>
struct VitrelMaterialKind<VitrelMsdfMaterial> : ImageInputs {
    static constexpr std::string_view NAME = "VitrelMsdfMaterial";
    static constexpr std::optional<MaterialShaderFile> VERTEX_SHADER{{"image_vertex.glsl", {0x7e1b'0005}}};
    static constexpr std::optional<MaterialShaderFile> FRAGMENT_SHADER{{"msdf_fragment.glsl", {0x7e1b'0006}}};
    static constexpr std::optional<gpu::BlendState> BLEND_STATE{PREMULTIPLIED_OVER_MAX_ALPHA};
};
template <>
struct VitrelMaterialKind<VitrelHighlightMaterial> : HighlightInputs {
    static constexpr std::string_view NAME = "VitrelHighlightMaterial";
    static constexpr std::optional<MaterialShaderFile> VERTEX_SHADER{{"highlight_vertex.glsl", {0x7e1b'0007}}};
    static constexpr std::optional<MaterialShaderFile> FRAGMENT_SHADER{{"highlight_fragment.glsl", {0x7e1b'0008}}};
    static constexpr std::optional<gpu::BlendState> BLEND_STATE{ALPHA_OVER_MAX_ALPHA};
};
template <>
struct VitrelMaterialKind<VitrelBlendVertexColorMaterial> : VertexColorInputs {
    static constexpr std::string_view NAME = "VitrelBlendVertexColorMaterial";
};
template <>
struct VitrelMaterialKind<VitrelBlendImageMaterial> : ImageMaskInputs {
    static constexpr std::string_view NAME = "VitrelBlendImageMaterial";
};
template <>
struct VitrelMaterialKind<VitrelBlendMsdfMaterial> : ImageInputs {
    static constexpr std::string_view NAME = "VitrelBlendMsdfMaterial";
};

// ---- systems -----------------------------------------------------------------------------------

template <class M>
bool never_skip_material(const M&) {
    return false;
}

template <class M>
void extract_vitrel_materials(engine::World& render_world) {
    extract_changed_assets<M, never_skip_material<M>>(render_world);
}

template <class M>
void prepare_vitrel_materials(engine::ResMut<ChangedVitrelMaterials<M>> changed,
                              engine::ResMut<PrepareNextFrameVitrelMaterials<M>> pending,
                              engine::ResMut<RenderVitrelMaterials> materials,
                              engine::Res<VitrelMaterialLayout<M>> layout, engine::Res<render::RenderDevice> device,
                              engine::Res<RenderVitrelImages> images,
                              engine::Res<RenderVitrelStorageBuffers> buffers) {
    using Kind = VitrelMaterialKind<M>;
    auto& records = materials.bypass_change_detection();
    auto& waiting = pending.bypass_change_detection().waiting;
    auto& lists = changed.bypass_change_detection();
    bool touched = false;
    for (const auto id : std::exchange(lists.removed, {})) {
        touched |= records.remove(id);
        waiting.erase(PrepareNextFrameVitrelMaterials<M>::key(id));
    }
    const MaterialBindGroupInputs inputs{device->device, layout->layout, *images, *buffers};
    const auto try_prepare = [&](engine::AssetId<M> id, M material) {
        const auto key = PrepareNextFrameVitrelMaterials<M>::key(id);
        auto step = Kind::bind_group(Kind::NAME, material, inputs);
        if (!step) {
            waiting.insert_or_assign(key, std::pair{id, std::move(material)});
            return;
        }
        records.insert(id, PreparedVitrelMaterial{std::move(step->bind_group), Kind::BLEND_STATE, material.topology,
                                                  material.polygon_mode});
        waiting.erase(key);  // an older waiting copy must never replace this record later
        touched = true;
    };
    for (auto& [key, entry] : std::exchange(waiting, {})) try_prepare(entry.first, std::move(entry.second));
    for (auto& [id, material] : std::exchange(lists.extracted, {})) try_prepare(id, std::move(material));
    if (touched) materials.set_changed();
}

// ---- plugin ------------------------------------------------------------------------------------

// Stores the kind's shader files under their handles in the application's VitrelShaders.
void register_material_shaders(engine::App& app, std::optional<MaterialShaderFile> vertex,
                               std::optional<MaterialShaderFile> fragment);

// The kind's layout (none without entries), created with the main world's GPU device; panics when
// the device or the render world is missing.
std::optional<gpu::BindGroupLayout> create_material_layout(engine::App& app, std::string_view kind_name,
                                                           std::vector<gpu::BindGroupLayoutEntry> entries);

template <class M>
struct VitrelMaterialPlugin final : engine::Plugin {
    void build(engine::App& app) override {
        using Kind = VitrelMaterialKind<M>;
        register_material_shaders(app, Kind::VERTEX_SHADER, Kind::FRAGMENT_SHADER);
        app.init_asset<M>();
        auto& render = render::render_app(app);
        render.with_world([](engine::World& w) {
            w.init_resource<ChangedVitrelMaterials<M>>();
            w.init_resource<RenderVitrelMaterials>();
            w.init_resource<PrepareNextFrameVitrelMaterials<M>>();
        });
        render.add_systems(render::ExtractSchedule{}, extract_vitrel_materials<M>);
        render.add_systems(render::RenderSet::PrepareAssets{},
                           engine::system(prepare_vitrel_materials<M>)
                               .template in_set<VitrelRenderSet::PrepareMaterials>()
                               .template after_set<VitrelRenderSet::PrepareImages>());
    }
    void finish(engine::App& app) override {
        const VitrelMaterialLayout<M> layout{create_material_layout(app, VitrelMaterialKind<M>::NAME,
                                                                    VitrelMaterialKind<M>::layout_entries())};
        app.insert_resource(layout);
        render::render_app(app).with_world([&](engine::World& w) { w.insert_resource(layout); });
    }
};

}  // namespace qx::core::gpu_assets
