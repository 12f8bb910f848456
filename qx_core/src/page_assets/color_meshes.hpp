#pragma once
// The two colour-mesh jobs of a page: its solid fills (loader message SolidMesh) and its stroke
// lines (LineMesh). Each sorts its items by (layer, order) descending, cuts them into mesh runs and
// sends every mesh with its draw ranges as soon as it is built.

#include "page_assets/page_job.hpp"
#include "tessellation/page_output.hpp"

#include <vector>

namespace qx::core::page_assets {

enum class ColorMeshKind : std::uint8_t { Solid, Line };

// The job body: nothing when the load is cancelled at the start; otherwise the meshes and one
// count in the page's post_done, also when cancelled between meshes.
void build_color_meshes(const PageJobContext& context, std::vector<tessellation::OpaqueGeometry> items,
                        ColorMeshKind kind);

// Builds and sends one mesh of `run`, whose totals are `vertices` and `indices`.
void finish_color_mesh(const PageJobContext& context, std::span<const tessellation::OpaqueGeometry> run,
                       std::uint64_t vertices, std::uint64_t indices, ColorMeshKind kind);

}  // namespace qx::core::page_assets
