#pragma once
// Pipelines compiled ahead of need: from the first frame on, every pipeline a page can draw with
// at a view's sample count is queued with the pipeline cache as work for idle workers, before any
// document asks for it, so that a page's first frame finds them compiled.
//
//   queue_pipelines_ahead (render world, queue step, every frame): for each sample count of an
//   extracted camera not served yet, specialises the opaque pipelines (each material kind with
//   its blend state and the topologies a Document's materials use; depth written except for the
//   highlight kind), the transparent element pipelines and the four full-screen transparency
//   pipelines. The output and dark-mode pipelines are specialised per view by their own prepare
//   systems (the dark-mode ones ahead of need too).
//
// The viewer turns it on (compile_pipelines_ahead); elsewhere (the page-render program, tests that
// draw a few frames) it is off, as the compilations would only compete with the frames drawn.
//
// A later request for the same key (a page's rends) finds the id in its specialisation cache; the
// first look-up of a pipeline not started yet asks for it as needed (gpu::PipelineCache).

#include "passes/opaque_rends.hpp"
#include "passes/transparency/pipelines.hpp"
#include "qx_engine/app.hpp"
#include "qx_engine/world.hpp"

#include <cstdint>
#include <vector>

namespace qx::core::passes {

// Render world: the keys to queue ahead (their sample count is the view's) and what was queued.
struct PipelinesAhead {
    bool enabled = false;
    std::vector<VitrelOpaquePipelineKey> opaque;
    std::vector<transparency::VitrelTransparentPipelineKey> transparent;
    std::vector<std::uint32_t> samples_served;
    std::vector<gpu::CachedRenderPipelineId> queued;  // every id specialised here, in order
};

void queue_pipelines_ahead(engine::World& render_world);

// Turns the compilations ahead of need on for an app with the render plugins.
void compile_pipelines_ahead(engine::App& app);

}  // namespace qx::core::passes
