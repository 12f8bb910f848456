#include "document/post_update.hpp"

#include "document/selection.hpp"
#include "page_assets/asset_storage.hpp"
#include "page_assets/draw_items.hpp"
#include "page_assets/draw_lists.hpp"
#include "qx_base/panic.hpp"
#include "qx_engine/task_pool.hpp"

#include <cmath>
#include <utility>

namespace qx::core::document {
namespace {

using gpu_assets::ColorVertex;
using page_assets::remove_stored_asset;
using page_assets::store_asset;
template <class T>
using StoreMut = engine::ResMut<engine::Assets<T>>;

// The asset stores of stage 5; each is dereferenced (marked changed) only when written.
struct PageStores {
    StoreMut<ColorMesh>& color_meshes;
    StoreMut<ImageMesh>& image_meshes;
    StoreMut<gpu_assets::VitrelImageMaterial>& image_materials;
    StoreMut<gpu_assets::VitrelMsdfMaterial>& msdf_materials;
    StoreMut<gpu_assets::VitrelBlendImageMaterial>& blend_image_materials;
    StoreMut<gpu_assets::VitrelBlendMsdfMaterial>& blend_msdf_materials;
    StoreMut<gpu_assets::VitrelImage>& images;
    StoreMut<gpu_assets::VitrelStorageBuffer>& storage_buffers;

    engine::Assets<gpu_assets::VitrelImageMaterial>& store_of(const gpu_assets::VitrelImageMaterial*) const {
        return *image_materials;
    }
    engine::Assets<gpu_assets::VitrelMsdfMaterial>& store_of(const gpu_assets::VitrelMsdfMaterial*) const {
        return *msdf_materials;
    }
    engine::Assets<gpu_assets::VitrelBlendImageMaterial>& store_of(const gpu_assets::VitrelBlendImageMaterial*) const {
        return *blend_image_materials;
    }
    engine::Assets<gpu_assets::VitrelBlendMsdfMaterial>& store_of(const gpu_assets::VitrelBlendMsdfMaterial*) const {
        return *blend_msdf_materials;
    }
};

// The material kind of each list of texture slots.
enum class SlotKind { Image, Glyph, BlendImage, BlendGlyph };

// ---- stage 1 -----------------------------------------------------------------------------------

std::uint32_t packed(settings::Srgba c) {
    return std::uint32_t{c.red} | std::uint32_t{c.green} << 8 | std::uint32_t{c.blue} << 16 |
           std::uint32_t{c.alpha} << 24;
}

void update_highlight_colors(Document& doc, const settings::AppSettings& settings,
                             StoreMut<gpu_assets::VitrelHighlightMaterial>& materials) {
    bool changed = false;
    const auto follow = [&](settings::Srgba& held, settings::Srgba wanted) {
        if (held == wanted) return;
        held = wanted;
        changed = true;
    };
    follow(doc.selection_color, settings.text_selection_color);
    follow(doc.match_color, settings.find_highlight_normal_color);
    follow(doc.active_match_color, settings.find_highlight_active_color);
    if (!changed) return;
    auto& h = doc.highlights;
    std::array slots{std::move(h.selection_material), std::move(h.match_material), std::move(h.active_match_material)};
    page_assets::set_highlight_materials(
        slots, {packed(doc.selection_color), packed(doc.match_color), packed(doc.active_match_color)}, *materials);
    h.selection_material = std::move(slots[0]);
    h.match_material = std::move(slots[1]);
    h.active_match_material = std::move(slots[2]);
    doc.highlight_rends_dirty = true;
}

// ---- stage 2 -----------------------------------------------------------------------------------

void take_requested_page(Document& doc) {
    const auto requested = std::exchange(doc.requested_page, std::nullopt);
    if (!requested || *requested == doc.current_page) return;
    doc.current_page = *requested;
    engine::set_focus_page(*requested);
    doc.page_assets_dirty = true;
    doc.highlight_meshes_dirty = true;
    doc.outline_mesh_dirty = true;
    doc.draw_lists_dirty = true;
    doc.highlight_rends_dirty = true;
}

// ---- stage 3 -----------------------------------------------------------------------------------

// The selection's text and mesh again from its glyph range, under the current visibility.
void refresh_selection(Document& doc) {
    doc.selection_dirty = false;
    if (!doc.highlights.selection) return;
    const TextSelection& s = *doc.highlights.selection;
    selection_text(doc.highlights, s.page, s.first_glyph, s.end_glyph, layer_visibility(doc));
}

// ---- stage 4 -----------------------------------------------------------------------------------

const AnnotationRecord& annotation_record(const Document& doc, const AnnotationAddress& address) {
    QX_ASSERT(address.page < doc.page_annotations.size() && doc.page_annotations[address.page].has_value(),
              "annotation on page {} whose annotations are not loaded", address.page);
    const auto& records = doc.page_annotations[address.page]->records;
    QX_ASSERT(address.index < records.size(), "annotation {} beyond {} records of page {}", address.index,
              records.size(), address.page);
    return records[address.index];
}

struct Candidate {
    AnnotationOutline outline;
    capture::Box bounds;
};

std::optional<Candidate> candidate(const Document& doc, const std::optional<AnnotationAddress>& address,
                                   float thickness, settings::Srgb color, float pixel) {
    if (!address) return std::nullopt;
    const AnnotationRecord& record = annotation_record(doc, *address);
    if (record.has_bounds == 0) return std::nullopt;
    return Candidate{{address->page, address->index, thickness * pixel, {color.red, color.green, color.blue}},
                     record.rect};
}

// The camera's window resolution, none once the window has closed (frames during shutdown).
std::optional<shell::WindowResolution> target_of(const render::Camera& camera, const WindowQuery& windows) {
    using Kind = render::RenderTarget::Kind;
    QX_ASSERT(camera.target.kind != Kind::Texture, "the main camera has no window to read its size from");
    auto row = camera.target.kind == Kind::Window ? windows.get(camera.target.window) : windows.single();
    if (!row) return std::nullopt;
    return std::get<1>(*row).resolution;
}

void replace_outline(Document& doc, const OutlineKey& key, std::optional<ColorMesh> mesh) {
    doc.annotation_outline.key = key;
    doc.annotation_outline.mesh.reset();  // a stored one goes with its handle
    if (mesh) doc.annotation_outline.mesh.emplace(std::move(*mesh));
    doc.outline_mesh_dirty = true;
    doc.highlight_rends_dirty = true;
}

void update_outline(Document& doc, const settings::AppSettings& settings, const CameraQuery& cameras,
                    const WindowQuery& windows) {
    doc.outline_dirty = false;
    auto row = cameras.single();
    QX_ASSERT(row.has_value(), "the main camera must be exactly one camera");
    const auto& [camera, projection, transform] = *row;
    const auto window = target_of(camera, windows);
    if (!window) return;  // no window to measure: keep the outline built for the last one
    const auto pixel = logical_pixel_size(camera, projection, transform, *window);
    if (!pixel) return;  // no viewport to measure: keep the outline built for the last one
    const auto hovered = candidate(doc, doc.hovered_annotation, settings.annotations_highlight_hovered_thickness,
                                   settings.annotations_highlight_hovered_color, *pixel);
    auto selected = candidate(doc, doc.selected_annotation, settings.annotations_highlight_selected_thickness,
                              settings.annotations_highlight_selected_color, *pixel);
    using Kind = OutlineKey::Kind;
    OutlineKey key;
    std::array<capture::Box, 2> bounds{};
    if (hovered && selected) {
        key = {Kind::HoveredAndSelected, hovered->outline, selected->outline};
        bounds = {hovered->bounds, selected->bounds};
    } else if (hovered || selected) {
        const Candidate& one = hovered ? *hovered : *selected;
        key = {hovered ? Kind::HoveredOnly : Kind::SelectedOnly, one.outline, {}};
        bounds = {one.bounds, one.bounds};
    }
    if (key.kind == Kind::NoOutline) {
        if (doc.annotation_outline.key.kind != Kind::NoOutline) replace_outline(doc, key, std::nullopt);
        return;
    }
    if (key == doc.annotation_outline.key) return;
    replace_outline(doc, key, outline_mesh(key, bounds));
}

void append_ring(std::vector<ColorVertex>& vertices, std::vector<std::uint32_t>& indices, capture::Box r, float t,
                 std::array<std::uint8_t, 3> rgb) {
    const std::uint32_t color = gpu_assets::pack_color(rgb[0], rgb[1], rgb[2], 255);
    const auto base = static_cast<std::uint32_t>(vertices.size());
    const std::array<std::array<float, 2>, 8> corners{{{r.min_x - t, r.min_y - t},
                                                       {r.min_x, r.min_y},
                                                       {r.max_x + t, r.min_y - t},
                                                       {r.max_x, r.min_y},
                                                       {r.max_x + t, r.max_y + t},
                                                       {r.max_x, r.max_y},
                                                       {r.min_x - t, r.max_y + t},
                                                       {r.min_x, r.max_y}}};
    for (const auto& [x, y] : corners) vertices.push_back({x, y, 4, color});
    for (std::uint32_t i : {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5, 4, 5, 6, 6, 5, 7, 6, 7, 0, 0, 7, 1}) {
        indices.push_back(base + i);
    }
}

capture::Box grown(capture::Box r, float d) {
    return {std::min(r.min_x - d, r.max_x + d), std::min(r.min_y - d, r.max_y + d), std::max(r.max_x + d, r.min_x - d),
            std::max(r.max_y + d, r.min_y - d)};
}

// ---- stage 5 -----------------------------------------------------------------------------------

template <class Material>
void remove_material(std::optional<TextureMaterial>& material, const PageStores& stores) {
    if (!material) return;
    const auto& handle = std::get<engine::Handle<Material>>(*material);
    stores.store_of(static_cast<const Material*>(nullptr)).remove(handle.id());
    material.reset();
}

template <class Material>
void place_material(TextureSlot& slot, const PageStores& stores) {
    Material material;
    material.image = *slot.texture.handle();
    if constexpr (requires { material.mask; }) {
        if (slot.mask && slot.mask->handle()) material.mask = *slot.mask->handle();
    }
    slot.material = stores.store_of(static_cast<const Material*>(nullptr)).add(std::move(material));
}

template <class Material>
void move_slots(std::vector<TextureSlot>& slots, const PageStores& stores, bool in) {
    for (TextureSlot& slot : slots) {
        if (in) {
            store_asset(slot.texture, *stores.images);
            if (slot.mask) store_asset(*slot.mask, *stores.storage_buffers);
            place_material<Material>(slot, stores);
        } else {
            if (slot.texture.is_stored()) remove_stored_asset(slot.texture, *stores.images);
            if (slot.mask && slot.mask->is_stored()) remove_stored_asset(*slot.mask, *stores.storage_buffers);
            remove_material<Material>(slot.material, stores);
        }
    }
}

template <class T>
void move_mesh(page_assets::StoredAsset<T>& mesh, StoreMut<T>& store, bool in) {
    if (in) {
        store_asset(mesh, *store);
    } else if (mesh.is_stored()) {
        remove_stored_asset(mesh, *store);
    }
}

template <class Part, class T>
void move_meshes(std::vector<Part>& parts, StoreMut<T>& store, bool in) {
    for (Part& part : parts) move_mesh(part.mesh, store, in);
}

template <class Material>
void move_textured(std::vector<TexturedMeshPart>& parts, const PageStores& stores, bool in) {
    for (TexturedMeshPart& part : parts) {
        move_mesh(part.mesh, stores.image_meshes, in);
        move_slots<Material>(part.textures, stores, in);
    }
}

template <class T>
void move_each(std::vector<page_assets::StoredAsset<T>>& meshes, StoreMut<T>& store, bool in) {
    for (auto& mesh : meshes) move_mesh(mesh, store, in);
}

// Moves one page's art into the stores (with a new material per texture slot) or out of them, in
// the same order either way.
void move_page_art(PageArt& art, const PageStores& stores, bool in) {
    move_meshes(art.solids, stores.color_meshes, in);
    move_meshes(art.lines, stores.color_meshes, in);
    move_textured<gpu_assets::VitrelImageMaterial>(art.images, stores, in);
    move_textured<gpu_assets::VitrelMsdfMaterial>(art.glyphs, stores, in);
    TransparentArt& t = art.transparent;
    move_each(t.solid_meshes, stores.color_meshes, in);
    move_each(t.line_meshes, stores.color_meshes, in);
    move_each(t.image_meshes, stores.image_meshes, in);
    move_each(t.glyph_meshes, stores.image_meshes, in);
    move_slots<gpu_assets::VitrelBlendImageMaterial>(t.image_textures, stores, in);
    move_slots<gpu_assets::VitrelBlendMsdfMaterial>(t.glyph_textures, stores, in);
}

void store_page_assets(Document& doc, const PageStores& stores) {
    doc.page_assets_dirty = false;
    if (doc.assets_page != doc.current_page) {
        if (doc.assets_page && *doc.assets_page < doc.page_art.size()) {
            move_page_art(doc.page_art[*doc.assets_page], stores, false);
        }
        doc.assets_page = doc.current_page;
    }
    if (doc.current_page < doc.page_art.size()) move_page_art(doc.page_art[doc.current_page], stores, true);
}

// ---- stages 6 and 7 ----------------------------------------------------------------------------

template <class T>
void place(page_assets::StoredAsset<T>& asset, StoreMut<T>& store, bool shown) {
    if (shown) {
        store_asset(asset, *store);
    } else if (asset.is_stored()) {
        remove_stored_asset(asset, *store);
    }
}

void place_highlight_meshes(Document& doc, StoreMut<HighlightMesh>& meshes) {
    doc.highlight_meshes_dirty = false;
    auto& h = doc.highlights;
    if (h.selection) place(h.selection->highlight, meshes, h.selection->page == doc.current_page);
    auto& pages = h.search.highlights;
    if (h.highlight_page != doc.current_page) {
        if (h.highlight_page) {
            if (auto old = pages.find(*h.highlight_page); old != pages.end()) place(old->second.mesh, meshes, false);
        }
        h.highlight_page = doc.current_page;
    }
    if (auto now = pages.find(doc.current_page); now != pages.end()) {
        place(now->second.mesh, meshes, doc.search_highlights_shown);
    }
}

void place_outline_mesh(Document& doc, StoreMut<ColorMesh>& meshes) {
    doc.outline_mesh_dirty = false;
    auto& outline = doc.annotation_outline;
    if (outline.key.kind == OutlineKey::Kind::NoOutline || !outline.mesh) return;
    place(*outline.mesh, meshes, doc.annotation_highlights_shown);
}

bool any_flag(const Document& doc) {
    return doc.requested_page || doc.selection_dirty || doc.outline_dirty || doc.page_assets_dirty ||
           doc.highlight_meshes_dirty || doc.outline_mesh_dirty || doc.draw_lists_dirty || doc.highlight_rends_dirty;
}

}  // namespace

std::optional<float> logical_pixel_size(const render::Camera& camera, const render::OrthographicProjection& projection,
                                        const render::Transform& transform, const shell::WindowResolution& target) {
    const float x = camera.viewport ? static_cast<float>(camera.viewport->x) : 0.0F;
    const float w = static_cast<float>(camera.viewport ? camera.viewport->width : target.physical_width);
    const float s = target.scale_factor;
    const float logical_width = (x + w) / s - x / s;
    if (!(logical_width > 0.0F)) return std::nullopt;
    const float area_width = w / s * projection.scale;  // the projection is centred on the viewport
    const float pixel = area_width * transform.scale_x / logical_width;
    if (!std::isfinite(pixel)) return std::nullopt;
    return pixel;
}

ColorMesh outline_mesh(const OutlineKey& key, const std::array<capture::Box, 2>& bounds) {
    std::vector<gpu_assets::ColorVertex> vertices;
    std::vector<std::uint32_t> indices;
    if (key.kind == OutlineKey::Kind::HoveredAndSelected) {
        const AnnotationOutline& hovered = key.first;
        const AnnotationOutline& selected = key.second;
        append_ring(vertices, indices, bounds[1], selected.thickness, selected.color);
        const bool same = hovered.page == selected.page && hovered.annotation == selected.annotation;
        append_ring(vertices, indices, same ? grown(bounds[1], selected.thickness) : bounds[0], hovered.thickness,
                    hovered.color);
    } else {
        append_ring(vertices, indices, bounds[0], key.first.thickness, key.first.color);
    }
    return {utils::SharedArray<gpu_assets::ColorVertex>::copy_of(vertices), utils::SharedArray<std::uint32_t>::copy_of(indices),
            true};
}

void document_post_update(engine::ResMut<Document> document, engine::Res<settings::AppSettings> settings,
                          CameraQuery cameras, WindowQuery windows, StoreMut<ColorMesh> color_meshes,
                          StoreMut<ImageMesh> image_meshes, StoreMut<HighlightMesh> highlight_meshes,
                          StoreMut<gpu_assets::VitrelImageMaterial> image_materials,
                          StoreMut<gpu_assets::VitrelMsdfMaterial> msdf_materials,
                          StoreMut<gpu_assets::VitrelBlendImageMaterial> blend_image_materials,
                          StoreMut<gpu_assets::VitrelBlendMsdfMaterial> blend_msdf_materials,
                          StoreMut<gpu_assets::VitrelHighlightMaterial> highlight_materials,
                          StoreMut<gpu_assets::VitrelImage> images,
                          StoreMut<gpu_assets::VitrelStorageBuffer> storage_buffers,
                          engine::ResMut<gpu_assets::OpaqueRends<gpu_assets::Opaque>> opaque_rends,
                          engine::ResMut<gpu_assets::TransparentRends> transparent_rends,
                          engine::ResMut<gpu_assets::OpaqueRends<gpu_assets::Highlight>> highlight_rends) {
    Document& doc = document.bypass_change_detection();
    // Stage 1 compares colours every frame; the Document counts as changed only with work to do.
    update_highlight_colors(doc, *settings, highlight_materials);
    if (!any_flag(doc)) return;
    document.set_changed();
    take_requested_page(doc);
    if (doc.selection_dirty) refresh_selection(doc);
    if (doc.outline_dirty) update_outline(doc, *settings, cameras, windows);
    if (doc.page_assets_dirty) {
        store_page_assets(doc, {color_meshes, image_meshes, image_materials, msdf_materials, blend_image_materials,
                                blend_msdf_materials, images, storage_buffers});
    }
    if (doc.highlight_meshes_dirty) place_highlight_meshes(doc, highlight_meshes);
    if (doc.outline_mesh_dirty) place_outline_mesh(doc, color_meshes);
    if (doc.draw_lists_dirty) {
        doc.draw_lists_dirty = false;
        page_assets::fill_page_draw_lists(doc, *opaque_rends, *transparent_rends);
    }
    if (doc.highlight_rends_dirty) {
        doc.highlight_rends_dirty = false;
        page_assets::fill_highlight_draw_list(doc, *highlight_rends);
    }
}

}  // namespace qx::core::document
