/*
 * Turns a page's opaque items into meshes: sort them, split those too large for one buffer, then
 * build and send run by run.
 */
#include "page_assets/color_meshes.hpp"

#include "page_assets/mesh_runs.hpp"

namespace qx::core::page_assets {

void finish_color_mesh(const PageJobContext& context, std::span<const tessellation::OpaqueGeometry> run,
                       std::uint64_t vertices, std::uint64_t indices, ColorMeshKind kind) {
    gpu_assets::VitrelMeshBuilder<gpu_assets::ColorVertex> builder(vertices, indices);
    document::ColorMeshPart part;
    // Fills the builder and the part's draw ranges together, so it must precede build(), which
    // consumes the builder.
    push_items_with_ranges(builder, run, part.draw_ranges);
    part.mesh = StoredAsset<document::ColorMesh>(std::move(builder).build());
    if (kind == ColorMeshKind::Solid) {
        context.send(document::loader::SolidMesh{std::move(part), context.page});
    } else {
        context.send(document::loader::LineMesh{std::move(part), context.page});
    }
}

void build_color_meshes(const PageJobContext& context, std::vector<tessellation::OpaqueGeometry> items,
                        ColorMeshKind kind) {
    if (context.aborted()) return;
    sort_by_layer_and_order(std::span(items), true);
    if (!context.aborted()) {
        const std::uint32_t limit = context.settings.max_mesh_buffer_size;
        // Must come before the runs are cut, since a run is a span of whole items and cannot
        // divide one. The span below is taken afresh because the split works on the vector itself.
        split_oversized_items(items, limit, kind == ColorMeshKind::Solid ? TRIANGLE_LIST : LINE_LIST);
        for_each_mesh_run(
            std::span(items), limit, [&] { return context.aborted(); },
            [&](std::span<tessellation::OpaqueGeometry> run, std::uint64_t v, std::uint64_t n) {
                finish_color_mesh(context, run, v, n, kind);
            });
    }
    context.count_done();
}

}  // namespace qx::core::page_assets
