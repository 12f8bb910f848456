#pragma once
// The replay of one batch: every command in order, with the DrawState advanced in place, the clip
// stack kept, and every change of colour, layer, group or clip flushing the pending geometry first
// (clips after the change), so that pending geometry always shares one state. Stops before the
// next command once the load is cancelled, without the last flush.

#include "tessellation/replay_context.hpp"

namespace qx::core::tessellation {

void replay_commands(ReplayContext& replay);

}  // namespace qx::core::tessellation
