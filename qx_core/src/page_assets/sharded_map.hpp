#pragma once
// ShardedMap: a concurrent hash map made of a fixed number of shards, each a reader-writer lock
// over its own table. A key's hash picks its shard, so readers and writers of different shards
// never meet. Entries are only added (or all removed by `clear`); the glyph and image caches
// keep their entries in one.
//
//   if (auto found = map.find(key)) { copy what is needed from *found; }  // shard read-locked
//   map.insert_if_absent(key, [&] { return make_value(); });            // first insertion wins
//   auto slot = map.lookup(key);   // shard write-locked until `slot` goes
//   const Value& stored = slot.insert(std::move(value));  // keeps an existing value

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <utility>

namespace qx::core::page_assets {

// A value read under its shard's shared lock, released when the guard goes; empty (and holding no
// lock) when the key was absent.
template <class T>
class ReadGuard {
public:
    ReadGuard() = default;
    ReadGuard(std::shared_lock<std::shared_mutex> lock, const T& value) : lock_(std::move(lock)), value_(&value) {}

    explicit operator bool() const { return value_ != nullptr; }
    const T& operator*() const { return *value_; }
    const T* operator->() const { return value_; }

    // A part of the guarded value, read under the same lock.
    template <class U>
    ReadGuard<U> project(const U& part) && {
        return ReadGuard<U>(std::move(lock_), part);
    }

private:
    std::shared_lock<std::shared_mutex> lock_;
    const T* value_ = nullptr;
};

template <class Key, class Value, class Hash = std::hash<Key>, std::size_t SHARD_COUNT = 16>
class ShardedMap {
    static_assert(SHARD_COUNT > 0);

    struct Shard {
        mutable std::shared_mutex lock;
        std::unordered_map<Key, Value, Hash> table;
    };

public:
    // The key's place in its write-locked shard: occupied (a stored value) or vacant.
    class Slot {
    public:
        bool occupied() const { return stored_ != nullptr; }
        const Value* stored() const { return stored_; }
        // Stores `value` in a vacant slot; an occupied slot keeps its value and `value` is
        // destroyed here. The shard stays locked as long as the slot lives.
        const Value& insert(Value value) {
            if (stored_ == nullptr) {
                stored_ = &shard_->table.emplace(std::move(key_), std::move(value)).first->second;
            }
            return *stored_;
        }

    private:
        friend class ShardedMap;
        Slot(Shard& shard, Key key) : lock_(shard.lock), shard_(&shard), key_(std::move(key)) {
            auto found = shard.table.find(key_);
            stored_ = found == shard.table.end() ? nullptr : &found->second;
        }
        std::unique_lock<std::shared_mutex> lock_;
        Shard* shard_;
        Key key_;
        Value* stored_;
    };

    ShardedMap() = default;
    ShardedMap(const ShardedMap&) = delete;
    ShardedMap& operator=(const ShardedMap&) = delete;

    ReadGuard<Value> find(const Key& key) const {
        const Shard& shard = shard_of(key);
        std::shared_lock lock(shard.lock);
        const auto found = shard.table.find(key);
        if (found == shard.table.end()) {
            return {};
        }
        return ReadGuard<Value>(std::move(lock), found->second);
    }

    // Under the shard's write lock: when the key is absent, inserts make() and returns true; when
    // another thread inserted it first, keeps that value, never calls make and returns false.
    template <class Make>
    bool insert_if_absent(const Key& key, Make&& make) {
        Shard& shard = shard_of(key);
        std::unique_lock lock(shard.lock);
        if (shard.table.contains(key)) {
            return false;
        }
        shard.table.emplace(key, std::forward<Make>(make)());
        return true;
    }

    Slot lookup(Key key) { return Slot(shard_of(key), std::move(key)); }

    // Entries of all shards; each shard is read-locked in turn.
    std::size_t size() const {
        std::size_t total = 0;
        for (const Shard& shard : shards_) {
            std::shared_lock lock(shard.lock);
            total += shard.table.size();
        }
        return total;
    }

    // Removes every entry, shard by shard, destroying the values outside the shard's lock.
    void clear() {
        for (Shard& shard : shards_) {
            std::unordered_map<Key, Value, Hash> taken;
            {
                std::unique_lock lock(shard.lock);
                taken.swap(shard.table);
            }
        }
    }

private:
    // The hash's high bits after a multiplicative mix, so keys that differ only in their low bits
    // (aligned addresses) still spread over the shards.
    static std::size_t shard_index(const Key& key) {
        const std::uint64_t mixed = static_cast<std::uint64_t>(Hash{}(key)) * 0x9E3779B97F4A7C15ULL;
        return static_cast<std::size_t>((mixed >> 32) % SHARD_COUNT);
    }
    Shard& shard_of(const Key& key) { return shards_[shard_index(key)]; }
    const Shard& shard_of(const Key& key) const { return shards_[shard_index(key)]; }

    std::array<Shard, SHARD_COUNT> shards_;
};

}  // namespace qx::core::page_assets
