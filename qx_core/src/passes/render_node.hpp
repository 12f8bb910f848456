#pragma once
// The view node of the program's render sub-graph VitrelRenderGraph: every pass of one view in a
// fixed plan.
//   base:   "VitrelOpaquePass" (page rends, main texture and depth cleared) or "VitrelClearPass"
//   final:  by (effect K, highlights H, dark mode D):
//             K          output from the other main texture (the effect pass needs its pipeline
//                        id; without one the output pass alone runs)
//             H, D       dark mode main -> other, highlights into other, output from other
//             H          highlights into main, output from main
//             D          dark mode main -> output
//             none       output from main
// Passes with a camera viewport: opaque, clear, highlight. A pass or rend whose pipeline is not
// ready, or whose mesh or material is not on the GPU, is left out silently. The background (the
// camera's clear colour, else the global one, sRGB bytes) rides in the first vertex index of the
// final passes: blue << 24 | green << 16 | red << 8.
//
// VitrelPassLabels (render world, optional): when present, the node appends every pass it records.

#include "passes/opaque_rends.hpp"
#include "passes/view.hpp"
#include "qx_gpu/command_encoder.hpp"
#include "qx_render/camera.hpp"
#include "qx_render/render_graph.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace qx::core::passes {

struct VitrelRenderGraph {};
struct VitrelRenderNode {};

struct VitrelPassLabels {
    std::vector<std::string> labels;
};

// The packed first vertex index of the final passes for sRGB colour channels (clamped, rounded).
std::uint32_t packed_background(const gpu::Color& color);

// The effect clock: whole milliseconds since `start`, 0 for a start in the future, wrapping modulo
// 2^32 and capped at 2^32 - 2.
std::uint32_t effect_clock(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point now);

// What a pass holds already, so that setting it again is skipped.
struct PassBindings {
    std::uint64_t pipeline = 0, vertex_buffer = 0, index_buffer = 0;
};

// Draws one prepared rend (bind group 0 set by the caller); skips it when not ready.
void draw_opaque_rend(gpu::RenderPass& pass, const PreparedOpaqueRend& rend, const std::vector<IndexRange>& ranges,
                      const engine::World& render_world, PassBindings& held);

class VitrelRenderPass final : public render::ViewNode {
public:
    std::expected<void, render::NodeRunError> run(render::RenderGraphContext& graph, render::RenderContext& context,
                                                  engine::Entity view, engine::World& world) override;
};

// Render world: the sub-graph with its one node.
render::RenderGraph vitrel_render_graph();

}  // namespace qx::core::passes
