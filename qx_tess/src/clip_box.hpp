#pragma once
// Cutting a batch to its clip box. Only the region inside every clip rule can be drawn, and that
// region lies inside the box where the clip rules' edge bounds meet. Edges reaching beyond that
// box (grown by a margin) are cut at it: parts above or below it are dropped, parts left or right
// of it become vertical edges on its side walls (merged per rule, so many far edges become a
// few), which keeps every rule's winding inside the box exact and leaves 0 outside it. Centre
// lines (no rule) keep only their part inside. Geometry far outside the page then costs the
// sweeps next to nothing, whatever its size.

#include "qx_tess/arena.hpp"
#include "qx_tess/clip_state.hpp"

namespace qx::tess {

// Cuts the batch's edges to its clip box; batches without a clip rule, or whose edges all lie
// inside the box, stay as they are. Edges with a non-finite coordinate are kept as they are.
void cut_to_clip_box(TessLists& batch, Arena& arena);

}  // namespace qx::tess
