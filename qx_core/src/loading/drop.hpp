#pragma once
// Releasing large values off the calling thread.

#include "qx_engine/task_pool.hpp"

#include <cstdint>
#include <utility>

namespace qx::core::loading {

// Background drops run after interactive work and before the load job.
inline constexpr std::int64_t BACKGROUND_DROP_PRIORITY = -128;

// Gives `value` up to a detached task of the async compute pool, whose only step is to release
// it. The caller neither waits for nor can cancel the release. The value must be safe to release
// on another thread. Panics when the async compute pool is not set up.
template <class T>
void drop_in_background(T value) {
    engine::AsyncComputeTaskPool::get()
        .spawn_with_priority(BACKGROUND_DROP_PRIORITY, [owned = std::move(value)]() mutable {
            [[maybe_unused]] T released = std::move(owned);
        })
        .detach();
}

}  // namespace qx::core::loading
