#pragma once
// LoadContext: the state one load shares between its load job and the jobs it spawns, held by
// shared reference.

#include "capture/batch_pool.hpp"

namespace qx::core::capture {

struct LoadContext {
    BatchPool batch_pool;
};

}  // namespace qx::core::capture
