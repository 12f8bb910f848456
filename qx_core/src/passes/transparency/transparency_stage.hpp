#pragma once
// The transparency stage of the view node: composites the view's transparent commands per
// sample in the side buffers. Per band of rows (side_buffers.hpp; one band for most views),
// every pass scissored to the band:
//   "VitrelTransparentClearPass"             only when no base pass ran: main texture cleared
//   "VitrelTransparentTextureToBufferPass"   main texture -> level 0 (depth attachment only,
//                                            cleared on its first use in the frame); when its
//                                            pipeline is not ready the stage ends here
//   per BeginGroup "VitrelGroupInitPass"     level depth from its initial backdrop (or the zero
//                                            placeholder), instance = the group state word
//   per Draw "VitrelTransparentGeometryPass" the element into level depth; group 2 the current
//                                            initial backdrop; instance 1 inside a knockout group
//   per EndGroup "VitrelGroupBlendbackPass"  level depth into depth - 1; group 2 the backdrop
//                                            the EndGroup names; instance = the closing state
//   "VitrelTransparentBufferToTexturePass"   level 0 -> every sample of the main texture
// The group, geometry and blend-back passes take the camera's viewport. A group pass whose
// pipeline is not ready is left out, and the walk state moves all the same; an element whose
// mesh, material or pipeline is not ready is left out.
//
// VitrelTransparencyTrace (render world, optional): when present, every pass recorded is
// appended with the levels it binds.

#include "passes/transparency/transparent_rends.hpp"
#include "passes/view.hpp"
#include "qx_render/camera.hpp"
#include "qx_render/render_graph.hpp"
#include "qx_render/view_target.hpp"

#include <string>
#include <vector>

namespace qx::core::passes::transparency {

struct TransparencyPassRecord {
    std::string label;
    std::uint32_t band = 0;
    std::vector<std::int64_t> levels;  // the side-buffer bind groups by group slot; -1 the placeholder
    std::uint32_t first_instance = 0;
    std::size_t draws = 0;
    bool clears_depth = false;
    friend bool operator==(const TransparencyPassRecord&, const TransparencyPassRecord&) = default;
};
struct VitrelTransparencyTrace {
    std::vector<TransparencyPassRecord> passes;
};

struct TransparencyStageView {
    const render::ExtractedCamera& camera;
    const render::ViewTarget& target;
    const render::ViewDepthTexture& depth;
    const VitrelViewBindGroups& groups;
    std::uint32_t view_offset = 0;
};

// Records the stage for one view; `base_pass_ran` says whether the main texture was cleared and
// drawn by a base pass this frame.
void run_transparency_stage(render::RenderContext& context, engine::World& render_world,
                            const PreparedTransparentRends& rends, const TransparencyStageView& view, bool base_pass_ran);

}  // namespace qx::core::passes::transparency
