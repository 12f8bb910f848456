/*
 * Builds a Document and the app around it so that tests can drive the page upkeep by hand. The
 * free helpers make page parts whose meshes and textures hold zeroed arrays, which is enough for
 * tests that look at counts, ranges and addresses. PostUpdateApp sets up the stores first, then
 * the plugin, then fills the Document with handles from those stores and inserts it. A test
 * changes the Document through doc(), calls frame() and reads the result from the stores and draw
 * lists; pairs_of turns a list entry into its index ranges.
 */
#pragma once
// A Document with hand-made page art in an App without window or GPU: the asset stores, the draw
// lists and DocumentPlugin, one orthographic camera and a primary window record. frame() runs the
// PostUpdate schedule (the post-update, then the stores' upkeep).

#include "document/document.hpp"
#include "document/document_plugin.hpp"
#include "document/post_update.hpp"
#include "page_assets/draw_items.hpp"
#include "qx_engine/app.hpp"
#include "qx_engine/assets.hpp"
#include "qx_engine/core_plugins.hpp"
#include "qx_engine/main_schedule.hpp"
#include "qx_engine/schedule.hpp"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace qx::core::document::testing {

using gpu_assets::Highlight;
using gpu_assets::IndexRange;
using gpu_assets::Opaque;

// The asset starts out held by its owner, not in a store; a frame moves it there once its page is
// current.
inline page_assets::StoredAsset<ColorMesh> color_mesh(std::uint32_t indices) {
    return page_assets::StoredAsset<ColorMesh>(
        ColorMesh{utils::SharedArray<gpu_assets::ColorVertex>::zeroed(4), utils::SharedArray<std::uint32_t>::zeroed(indices)});
}
inline page_assets::StoredAsset<ImageMesh> image_mesh(std::uint32_t indices) {
    return page_assets::StoredAsset<ImageMesh>(ImageMesh{utils::SharedArray<gpu_assets::ImageVertex>::zeroed(4),
                                                         utils::SharedArray<std::uint32_t>::zeroed(indices)});
}
inline std::uint32_t index_total(const std::vector<DrawRange>& ranges) {
    std::uint32_t n = 0;
    for (const auto& r : ranges) n += r.index_count;
    return n;
}
inline ColorMeshPart color_part(std::vector<DrawRange> ranges) {
    // Counted before the move: the braces below are evaluated left to right, so ranges may already
    // be empty when the mesh is sized.
    const std::uint32_t n = index_total(ranges);
    return {std::move(ranges), color_mesh(n)};
}
inline TextureSlot slot(bool with_mask, std::uint32_t first_range, std::uint32_t end_range,
                        std::uint32_t first_index) {
    TextureSlot s;
    if (with_mask) s.mask.emplace(gpu_assets::VitrelStorageBuffer{utils::SharedArray<std::uint32_t>::zeroed(4)});
    s.texture = page_assets::StoredAsset<gpu_assets::VitrelImage>(
        gpu_assets::VitrelImage{utils::SharedArray<std::uint8_t>::zeroed(16), {}, {}});
    s.first_range = first_range;
    s.end_range = end_range;
    s.first_index = first_index;
    return s;
}
// A textured part whose ranges are split between `slots` consecutive slots (one range each).
inline TexturedMeshPart textured_part(std::vector<DrawRange> ranges, bool with_mask) {
    // With ranges of 6 and 3 indices, slot 0 covers range 0 from index 0 and slot 1 covers range 1
    // from index 6; the mesh gets 9 indices.
    TexturedMeshPart part;
    std::uint32_t index = 0;
    for (std::uint32_t r = 0; r < ranges.size(); ++r) {
        part.textures.push_back(slot(with_mask, r, r + 1, index));
        index += ranges[r].index_count;
    }
    part.mesh = image_mesh(index);
    // Moved last, because the loop above still reads the ranges.
    part.draw_ranges = std::move(ranges);
    return part;
}

struct PostUpdateApp {
    engine::App app;
    engine::Entity camera;
    engine::Entity window;

    PostUpdateApp() {
        app.add_plugins(engine::TaskPoolPlugin{});
        app.add_plugins(engine::AssetPlugin{});
        // Each store has to exist before store<T>() below asks for it as a resource.
        app.init_asset<ColorMesh>();
        app.init_asset<ImageMesh>();
        app.init_asset<HighlightMesh>();
        app.init_asset<gpu_assets::VitrelImageMaterial>();
        app.init_asset<gpu_assets::VitrelMsdfMaterial>();
        app.init_asset<gpu_assets::VitrelBlendImageMaterial>();
        app.init_asset<gpu_assets::VitrelBlendMsdfMaterial>();
        app.init_asset<gpu_assets::VitrelHighlightMaterial>();
        app.init_asset<gpu_assets::VitrelImage>();
        app.init_asset<gpu_assets::VitrelStorageBuffer>();
        app.init_asset<gpu_assets::VitrelVertexColorMaterial>();
        app.init_asset<gpu_assets::VitrelBlendVertexColorMaterial>();
        app.add_plugins(DocumentPlugin{});
        settings::AppSettings settings;
        Document document;
        // Copies of the settings' colours, so that a frame sees no colour change until a test
        // edits the settings.
        document.selection_color = settings.text_selection_color;
        document.match_color = settings.find_highlight_normal_color;
        document.active_match_color = settings.find_highlight_active_color;
        std::array<engine::Handle<gpu_assets::VitrelHighlightMaterial>, 3> highlight{};
        page_assets::set_highlight_materials(highlight, {1, 2, 3}, store<gpu_assets::VitrelHighlightMaterial>());
        document.highlights.selection_material = highlight[0];
        document.highlights.match_material = highlight[1];
        document.highlights.active_match_material = highlight[2];
        auto& colors = store<gpu_assets::VitrelVertexColorMaterial>();
        document.solid_material = colors.add({});
        document.line_material = colors.add({});
        document.outline_material = colors.add({});
        auto& blends = store<gpu_assets::VitrelBlendVertexColorMaterial>();
        document.transparent_solid_material = blends.add({});
        document.transparent_line_material = blends.add({});
        app.insert_resource(std::move(settings));
        app.insert_resource(std::move(document));
        shell::Window record;
        // 1000 physical pixels at a factor of 2 give 500 logical ones, so a thickness of 2 logical
        // pixels becomes 2 world units at the projection scale below.
        record.resolution.physical_width = 1000;
        record.resolution.scale_factor = 2.0F;
        window = app.world().spawn(std::move(record), shell::PrimaryWindow{});
        render::OrthographicProjection projection;
        projection.scale = 1.0F;  // world units per logical pixel
        camera = app.world().spawn(render::Camera{}, render::Transform{}, projection);
    }

    Document& doc() { return app.world().resource_mut<Document>(); }
    settings::AppSettings& settings() { return app.world().resource_mut<settings::AppSettings>(); }
    template <class T>
    engine::Assets<T>& store() {
        return app.world().resource_mut<engine::Assets<T>>();
    }
    template <class T>
    const T& list() {
        return app.world().resource<T>();
    }
    const auto& opaque() { return list<gpu_assets::OpaqueRends<Opaque>>(); }
    const auto& transparent() { return list<gpu_assets::TransparentRends>(); }
    const auto& highlights() { return list<gpu_assets::OpaqueRends<Highlight>>(); }
    // The tick at which resource T last changed. Tests compare it before and after a frame: equal
    // ticks mean that the frame did not touch the resource.
    template <class T>
    engine::Tick changed_tick() {
        return app.world().resource_ticks<T>()->changed;
    }
    // This is not a whole app update: the flags that the UI would raise earlier in a frame have to
    // be raised by the test itself.
    void frame() { app.schedule(engine::label_of<engine::PostUpdate>()).run(app.world()); }
};

// The index pairs of rend `r` of a list.
template <class List, class Rend>
std::vector<IndexRange> pairs_of(const List& list, const Rend& rend) {
    const auto& ranges = [&]() -> const std::vector<IndexRange>& {
        // The opaque and highlight lists name their pairs index_ranges, the transparent one
        // ranges; if constexpr compiles only the branch that fits the list type.
        if constexpr (requires { list.index_ranges; }) {
            return list.index_ranges;
        } else {
            return list.ranges;
        }
    }();
    // range_end is one past the last pair, so a rend with equal bounds gives an empty vector.
    return {ranges.begin() + static_cast<std::ptrdiff_t>(rend.range_start),
            ranges.begin() + static_cast<std::ptrdiff_t>(rend.range_end)};
}

}  // namespace qx::core::document::testing
