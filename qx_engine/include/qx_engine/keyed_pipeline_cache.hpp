#pragma once
// SpecializedCache<Key, Id>: what a pipeline description made for each key became (the id the
// pipeline cache gave its queued pipeline). A key is specialised once, on its first request, and
// its id is kept for the life of the cache; nothing is evicted.
//
//   SpecializedCache<Format, CachedRenderPipelineId> cache;
//   const auto id = cache.specialize(format, [&](const Format& f) { return queue(describe(f)); });

#include <cstddef>
#include <functional>
#include <unordered_map>

namespace qx::engine {

template <class Key, class Id, class Hash = std::hash<Key>>
class SpecializedCache {
public:
    // The id of `key`; `make(key)` runs only when the key was never specialised before.
    template <class Make>
    Id specialize(const Key& key, Make&& make) {
        if (const auto it = ids_.find(key); it != ids_.end()) return it->second;
        const Id id = std::forward<Make>(make)(key);
        ids_.emplace(key, id);
        return id;
    }
    [[nodiscard]] bool contains(const Key& key) const { return ids_.contains(key); }
    [[nodiscard]] std::size_t size() const { return ids_.size(); }

private:
    std::unordered_map<Key, Id, Hash> ids_;
};

}  // namespace qx::engine
