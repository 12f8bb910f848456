#pragma once
// ShardedMap: a concurrent hash map made of a fixed number of shards, each a reader-writer lock
// over its own table. A key's hash picks its shard, so readers and writers of different shards
// never meet. Entries are only ever added; the map is emptied when it is destroyed.
//
//   if (auto found = map.find(key)) { copy what is needed from *found; }  // shard read-locked
//   auto slot = map.lookup(key);   // shard write-locked until `slot` goes
//   const Value& stored = slot.insert(std::move(value));  // keeps an existing value

#include <array>
#include <cstddef>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <utility>

namespace qx::core::page_assets {

template <class Key, class Value, class Hash, std::size_t SHARD_COUNT = 16>
class ShardedMap {
    struct Shard {
        mutable std::shared_mutex lock;
        std::unordered_map<Key, Value, Hash> table;
    };

public:
    static_assert(SHARD_COUNT > 0 && (SHARD_COUNT & (SHARD_COUNT - 1)) == 0, "a power of two");

    // A value held under its shard's read lock; empty when the key is absent (then no lock is held).
    class ReadGuard {
    public:
        explicit operator bool() const { return value_ != nullptr; }
        const Value& operator*() const { return *value_; }
        const Value* operator->() const { return value_; }

    private:
        friend class ShardedMap;
        ReadGuard() = default;
        ReadGuard(std::shared_lock<std::shared_mutex> lock, const Value* value)
            : lock_(std::move(lock)), value_(value) {}
        std::shared_lock<std::shared_mutex> lock_;
        const Value* value_ = nullptr;
    };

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
        Slot(Shard& shard, Key key)
            : lock_(shard.lock), shard_(&shard), key_(std::move(key)) {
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

    ReadGuard find(const Key& key) const {
        const Shard& shard = shard_of(key);
        std::shared_lock lock(shard.lock);
        auto found = shard.table.find(key);
        if (found == shard.table.end()) {
            return ReadGuard();
        }
        return ReadGuard(std::move(lock), &found->second);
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
    // The shard takes the hash's high bits; the table's buckets use the low ones.
    static std::size_t shard_index(const Key& key) {
        return (Hash{}(key) >> 32) & (SHARD_COUNT - 1);
    }
    Shard& shard_of(const Key& key) { return shards_[shard_index(key)]; }
    const Shard& shard_of(const Key& key) const { return shards_[shard_index(key)]; }

    std::array<Shard, SHARD_COUNT> shards_;
};

}  // namespace qx::core::page_assets
