#pragma once
// The transparency plugins' bodies: VitrelTransparencyPlugin (blend and side-buffer shader
// modules, the side buffers and their layouts, the four full-screen pipelines, the transparent
// rends and their systems) and, per (vertex format, blend material kind) pair, the element
// pipeline's description (VitrelTransparentPipelinePlugin<V, M>, after the blend material
// plugins).

#include "gpu_assets/material_plugin.hpp"
#include "gpu_assets/mesh.hpp"
#include "passes/transparency/pipelines.hpp"
#include "qx_base/panic.hpp"
#include "qx_engine/app.hpp"

namespace qx::core::passes::transparency {

void build_transparency(engine::App& app);
void finish_transparency(engine::App& app);

// The element shaders of a blend kind: vertex file, fragment file and the fragment's define for
// the textured kinds (which also get BLEND_TEXTURED; every kind gets BLEND_ELEMENT).
struct BlendShaders {
    const char* vertex;
    const char* fragment;
    const char* define;  // null for none
};
template <class M>
BlendShaders blend_shaders();
template <>
inline BlendShaders blend_shaders<gpu_assets::VitrelBlendVertexColorMaterial>() {
    return {"blend_vertex_color_vertex.glsl", "blend_element_fragment.glsl", nullptr};
}
template <>
inline BlendShaders blend_shaders<gpu_assets::VitrelBlendImageMaterial>() {
    return {"blend_image_vertex.glsl", "blend_element_fragment.glsl", "BLEND_IMAGE"};
}
template <>
inline BlendShaders blend_shaders<gpu_assets::VitrelBlendMsdfMaterial>() {
    return {"blend_image_vertex.glsl", "blend_element_fragment.glsl", "BLEND_MSDF"};
}

void add_transparent_pipeline(engine::App& app, engine::TypeKey mesh, engine::TypeKey material,
                              const gpu_assets::VertexBufferLayout& layout, BlendShaders shaders,
                              const std::optional<gpu::BindGroupLayout>& material_layout,
                              void (*register_types)(DrawAssetTypes&));

// Keys of the element pipelines a page can draw with, compiled ahead of need (their sample count
// is set per view).
void add_transparent_keys_ahead(engine::App& app, const std::vector<VitrelTransparentPipelineKey>& keys);

template <class V, class M>
void add_transparent_pipeline(engine::App& app) {
    const auto* layout = app.world().get_resource<gpu_assets::VitrelMaterialLayout<M>>();
    QX_ASSERT(layout != nullptr, "the transparent pipeline of {} needs its material layout",
              gpu_assets::VitrelMaterialKind<M>::NAME);
    add_transparent_pipeline(app, engine::type_key<gpu_assets::VitrelMesh<V>>(), engine::type_key<M>(),
                             gpu_assets::vertex_layout<V>, blend_shaders<M>(), layout->layout, [](DrawAssetTypes& types) {
                                 types.add<gpu_assets::VitrelMesh<V>>();
                                 types.add<M>();
                             });
    std::vector<VitrelTransparentPipelineKey> keys;
    for (const gpu::PrimitiveTopology topology : gpu_assets::VitrelMaterialKind<M>::PAGE_TOPOLOGIES) {
        keys.push_back({engine::type_key<gpu_assets::VitrelMesh<V>>(), engine::type_key<M>(), topology,
                        gpu::PolygonMode::Fill, 1});
    }
    add_transparent_keys_ahead(app, keys);
}

}  // namespace qx::core::passes::transparency
