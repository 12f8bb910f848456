#pragma once
// Where replayed geometry goes: items stay pending while opaque ungrouped geometry of one colour
// may be merged, and every flush sweeps the pending lists with the clip they carry and stores the
// results as opaque geometry or as transparent items in order-key order.

#include "capture/capture_batch.hpp"
#include "qx_tess/solid_flush.hpp"
#include "tessellation/tessellation_context.hpp"

#include <cstdint>
#include <optional>

namespace qx::core::tessellation {

// The command index and the running sub-index of the items a command emits; each store takes
// (command << 32) | ++sub.
struct KeyPair {
    std::uint32_t command = 0;
    std::uint32_t sub = 0;

    std::uint64_t next() { return std::uint64_t{command} << 32 | ++sub; }
};

// After a path or stroke: flushes each tessellator unless its geometry may stay pending.
void finish_item(TessellationContext& context, KeyPair& keys, const capture::DrawState& state, tess::Arena& scratch);

// Flushes both tessellators (solid first); the sub-index advances by two whatever they yield.
void flush_pending_geometry(TessellationContext& context, KeyPair& keys, const capture::DrawState& state,
                            tess::Arena& scratch);

// Stores a flush result: opaque and ungrouped as opaque geometry, otherwise as a transparent item.
void push_solid_geometry(TessellationContext& context, std::optional<tess::TessellatedGeometry> result,
                         std::uint64_t key, std::uint64_t group_depth);
void push_line_geometry(TessellationContext& context, std::optional<tess::TessellatedGeometry> result,
                        std::uint64_t key, std::uint64_t group_depth);

}  // namespace qx::core::tessellation
