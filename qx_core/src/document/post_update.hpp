#pragma once
// document_post_update (PostUpdate, while the Document exists, before AssetEvents): turns the
// Document's page data into assets and draw lists, in nine stages, each after the second run only
// when its dirty flag is raised:
//   1 highlight colours   2 requested page   3 selection   4 annotation outlines
//   5 current page's art into the asset stores (the previous page's back out)
//   6 selection and search highlight meshes   7 outline mesh   8 page draw lists   9 highlight list
// Only the current page's art is in the stores; the other pages keep theirs as held values. A store
// or draw list is written (and so counts as changed) only in a frame where a stage writes it.

#include "document/document.hpp"
#include "gpu_assets/image.hpp"
#include "gpu_assets/materials.hpp"
#include "gpu_assets/mesh.hpp"
#include "gpu_assets/rends.hpp"
#include "gpu_assets/storage_buffer.hpp"
#include "qx_engine/assets.hpp"
#include "qx_engine/query.hpp"
#include "qx_engine/system_param.hpp"
#include "qx_render/camera.hpp"
#include "qx_shell/window/window.hpp"
#include "settings/app_settings.hpp"

#include <array>
#include <cstdint>

namespace qx::core::document {

using HighlightMesh = gpu_assets::VitrelMesh<gpu_assets::HighlightVertex>;
using CameraQuery =
    engine::Query<const render::Camera&, const render::OrthographicProjection&, const render::Transform&>;
using WindowQuery = engine::Query<engine::Entity, const shell::Window&, engine::With<shell::PrimaryWindow>>;

void document_post_update(engine::ResMut<Document> document, engine::Res<settings::AppSettings> settings,
                          CameraQuery cameras, WindowQuery windows,
                          engine::ResMut<engine::Assets<ColorMesh>> color_meshes,
                          engine::ResMut<engine::Assets<ImageMesh>> image_meshes,
                          engine::ResMut<engine::Assets<HighlightMesh>> highlight_meshes,
                          engine::ResMut<engine::Assets<gpu_assets::VitrelImageMaterial>> image_materials,
                          engine::ResMut<engine::Assets<gpu_assets::VitrelMsdfMaterial>> msdf_materials,
                          engine::ResMut<engine::Assets<gpu_assets::VitrelBlendImageMaterial>> blend_image_materials,
                          engine::ResMut<engine::Assets<gpu_assets::VitrelBlendMsdfMaterial>> blend_msdf_materials,
                          engine::ResMut<engine::Assets<gpu_assets::VitrelHighlightMaterial>> highlight_materials,
                          engine::ResMut<engine::Assets<gpu_assets::VitrelImage>> images,
                          engine::ResMut<engine::Assets<gpu_assets::VitrelStorageBuffer>> storage_buffers,
                          engine::ResMut<gpu_assets::OpaqueRends<gpu_assets::Opaque>> opaque_rends,
                          engine::ResMut<gpu_assets::TransparentRends> transparent_rends,
                          engine::ResMut<gpu_assets::OpaqueRends<gpu_assets::Highlight>> highlight_rends);

// The mesh of an outline key (not NoOutline): one ring of 8 vertices and 24 indices per outline,
// the selected outline first; for the same annotation hovered and selected, the hovered ring lies
// around the selected one. Every vertex carries the word 4 and its outline's colour, alpha 255.
ColorMesh outline_mesh(const OutlineKey& key, const std::array<capture::Box, 2>& bounds);

// The world size of one logical pixel; none when the viewport has no positive width or the
// result is not finite.
std::optional<float> logical_pixel_size(const render::Camera& camera, const render::OrthographicProjection& projection,
                                        const render::Transform& transform, const shell::WindowResolution& target);

}  // namespace qx::core::document
