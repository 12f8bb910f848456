#pragma once
// The query scratch of a per-page R-tree, behind a lock: the point hit-tests of the view reuse it.
// Moving a record moves no scratch: a scratch is empty outside a query.

#include "capture/layered_rtree.hpp"

#include <mutex>

namespace qx::core::document {

struct LockedScratch {
    std::mutex mutex;
    capture::LayeredRTreeScratch scratch;  // guarded by mutex

    LockedScratch() = default;
    LockedScratch(LockedScratch&&) noexcept {}
    LockedScratch& operator=(LockedScratch&&) noexcept { return *this; }
};

}  // namespace qx::core::document
