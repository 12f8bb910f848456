#include "capture/batch_pool.hpp"

#include <utility>

namespace qx::core::capture {

std::optional<CaptureBatch> BatchPool::take() {
    const std::lock_guard lock(mutex_);
    if (batches_.empty()) return std::nullopt;
    std::optional<CaptureBatch> batch(std::move(batches_.back()));
    batches_.pop_back();
    return batch;
}

void BatchPool::give_back(CaptureBatch batch) {
    const std::lock_guard lock(mutex_);
    batches_.push_back(std::move(batch));
}

std::size_t BatchPool::size() const {
    const std::lock_guard lock(mutex_);
    return batches_.size();
}

CaptureBatch new_capture_batch(BatchPool& pool, BatchState state, std::uint64_t capacity) {
    std::optional<CaptureBatch> reused = pool.take();
    CaptureBatch batch;
    if (reused) {
        // The lists keep the memory they had; the requested capacity is not applied.
        batch = std::move(*reused);
        batch.clear();
    } else if (capacity > 0) {
        batch.commands.reserve(capacity);
    }
    batch.group_stack.assign(state.group_stack.begin(), state.group_stack.end());
    // The clip entries move with their references; the state's list is left empty.
    batch.initial_clips.insert(batch.initial_clips.end(), state.clip_stack.begin(), state.clip_stack.end());
    state.clip_stack.clear();
    copy_batch_position(state, batch);
    return batch;
}

}  // namespace qx::core::capture
