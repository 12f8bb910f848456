#pragma once
// The line flush: everything the line tessellator gathered since its last flush (the centre lines
// of the strokes of one colour, layer and order, with the line part of the clip in force) becomes
// one line list: reset to the clip, sweep, join the sweep's chains into polylines, write their
// segments as index pairs.

#include "qx_tess/arena.hpp"
#include "qx_tess/clip_state.hpp"
#include "qx_tess/solid_flush.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qx::tess {

// Flushes the pending centre lines: the pending line lists become the batch and are replaced by a
// copy of the clip's line lists, and has_lines is cleared. Returns nothing when no centre line was
// added since the last flush, when every line is clipped away, or when the sweep failed an
// invariant (reported through the panic hook and contained here). The result's indices are a line
// list (two per segment).
std::optional<TessellatedGeometry> tessellate_line_batch(ClipState& pending, const ClipState& clip,
                                                         std::array<float, 4> color, std::uint64_t layer,
                                                         std::uint32_t depth_order, Arena& arena);

// The index pairs of the sweep's chains, the chains of one polyline written together: chains that
// meet end to end are joined (creation order decides), each chain's pairs in its own order.
std::vector<std::uint32_t> join_line_chains(std::span<const std::span<const std::uint64_t>> chains,
                                            std::size_t point_count);

}  // namespace qx::tess
