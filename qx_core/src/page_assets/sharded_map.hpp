#pragma once
// A hash map split into shards, each behind its own reader-writer lock, for maps that many threads
// read at once and that only ever grow. Lookups hand back a read guard: the shard stays
// read-locked until the guard is dropped, so callers copy what they need and drop it at once.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <utility>

namespace qx::core::page_assets {

// A value read under its shard's shared lock; the lock is released when the guard is destroyed.
template <class T>
class ReadGuard {
public:
    ReadGuard(std::shared_lock<std::shared_mutex> lock, const T& value) : lock_(std::move(lock)), value_(&value) {}

    const T& operator*() const { return *value_; }
    const T* operator->() const { return value_; }

    // A part of the guarded value, read under the same lock.
    template <class U>
    ReadGuard<U> project(const U& part) && {
        return ReadGuard<U>(std::move(lock_), part);
    }

private:
    std::shared_lock<std::shared_mutex> lock_;
    const T* value_;
};

template <class Key, class Value, std::size_t ShardCount = 16, class Hash = std::hash<Key>>
class ShardedMap {
    static_assert(ShardCount > 0);

public:
    std::optional<ReadGuard<Value>> find(const Key& key) const {
        const Shard& shard = shard_for(key);
        std::shared_lock lock(shard.mutex);
        const auto it = shard.map.find(key);
        if (it == shard.map.end()) {
            return std::nullopt;
        }
        return ReadGuard<Value>(std::move(lock), it->second);
    }

    // Under the shard's write lock: when the key is absent, inserts make() and returns true; when
    // another thread inserted it first, keeps that value, never calls make and returns false.
    template <class Make>
    bool insert_if_absent(const Key& key, Make&& make) {
        Shard& shard = shard_for(key);
        std::unique_lock lock(shard.mutex);
        if (shard.map.contains(key)) {
            return false;
        }
        shard.map.emplace(key, std::forward<Make>(make)());
        return true;
    }

    std::size_t size() const {
        std::size_t total = 0;
        for (const Shard& shard : shards_) {
            std::shared_lock lock(shard.mutex);
            total += shard.map.size();
        }
        return total;
    }

private:
    struct Shard {
        mutable std::shared_mutex mutex;
        std::unordered_map<Key, Value, Hash> map;
    };

    // The hash's high bits after a multiplicative mix, so keys that differ only in their low bits
    // (aligned addresses) still spread over the shards.
    std::size_t shard_index(const Key& key) const {
        const std::uint64_t mixed = static_cast<std::uint64_t>(Hash{}(key)) * 0x9E3779B97F4A7C15ULL;
        return static_cast<std::size_t>((mixed >> 32) % ShardCount);
    }
    const Shard& shard_for(const Key& key) const { return shards_[shard_index(key)]; }
    Shard& shard_for(const Key& key) { return shards_[shard_index(key)]; }

    std::array<Shard, ShardCount> shards_;
};

}  // namespace qx::core::page_assets
