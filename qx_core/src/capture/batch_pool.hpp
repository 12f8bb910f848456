#pragma once
// The load's pool of reusable CaptureBatches: a last-in, first-out stack under a mutex held only
// for one push or pop. Tessellation jobs give their batch back after its replay; the capture
// device takes one for every new batch, so recording allocates almost nothing in the steady state.

#include "capture/capture_batch.hpp"

#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

namespace qx::core::capture {

class BatchPool {
public:
    // The last batch given back, if any. It still holds its old commands and initial clips.
    std::optional<CaptureBatch> take();
    void give_back(CaptureBatch batch);
    [[nodiscard]] std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::vector<CaptureBatch> batches_;
};

// Takes the pool's last batch (dropping its old state and commands, keeping its list memory) or
// makes a new one with room for `capacity` commands, and installs `state` as its initial state
// (the state's clip stack becomes the batch's initial clips).
CaptureBatch new_capture_batch(BatchPool& pool, BatchState state, std::uint64_t capacity);

}  // namespace qx::core::capture
