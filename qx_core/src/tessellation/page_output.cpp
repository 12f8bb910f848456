/*
 * Counts waiting pages one shard at a time, so running jobs can change the total meanwhile.
 */
#include "tessellation/page_output.hpp"

namespace qx::core::tessellation {

std::size_t PageOutputMap::size() const {
    std::size_t total = 0;
    for (const Shard& shard : shards_) {
        std::lock_guard lock(shard.mutex);
        total += shard.pages.size();
    }
    return total;
}

}  // namespace qx::core::tessellation
