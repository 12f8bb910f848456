#pragma once
// ArenaList<T>: the growable list kept in arena storage (capacity, data, arena, length). Elements
// are trivially copyable and never freed one by one; storage is abandoned in the arena when the
// list moves, and released with the arena's next reset.

#include "qx_base/panic.hpp"
#include "qx_tess/arena.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>
#include <type_traits>

namespace qx::tess {

template <class T>
struct ArenaList {
    static_assert(std::is_trivially_copyable_v<T>);
    static_assert(alignof(T) <= 8);

    std::size_t capacity = 0;
    T* data = nullptr;
    Arena* arena = nullptr;
    std::size_t length = 0;

    ArenaList() = default;
    explicit ArenaList(Arena& storage) : arena(&storage) {}

    std::size_t size() const { return length; }
    bool empty() const { return length == 0; }
    T* begin() { return data; }
    T* end() { return data + length; }
    const T* begin() const { return data; }
    const T* end() const { return data + length; }
    std::span<T> span() { return {data, length}; }
    std::span<const T> span() const { return {data, length}; }

    T& operator[](std::size_t i) {
        QX_ASSERT(i < length, "index out of bounds: the len is {} but the index is {}", length, i);
        return data[i];
    }
    const T& operator[](std::size_t i) const {
        QX_ASSERT(i < length, "index out of bounds: the len is {} but the index is {}", length, i);
        return data[i];
    }
    T& back() { return (*this)[length - 1]; }

    void clear() { length = 0; }

    // Makes room for at least `wanted` elements in total.
    void reserve(std::size_t wanted) {
        if (wanted > capacity) grow(wanted);
    }

    void push(const T& value) {
        if (length == capacity) grow(length + 1);
        data[length++] = value;
    }

    void pop() {
        QX_ASSERT(length > 0, "pop from an empty list");
        --length;
    }

    // Keeps the first n elements.
    void truncate(std::size_t n) {
        if (n < length) length = n;
    }

private:
    // New capacity: the largest of the request, twice the old capacity and 4.
    void grow(std::size_t wanted) {
        QX_ASSERT(arena != nullptr, "list without an arena cannot grow");
        const std::size_t new_capacity = std::max({wanted, 2 * capacity, std::size_t{4}});
        QX_ASSERT(new_capacity <= SIZE_MAX / sizeof(T), "list capacity {} overflows", new_capacity);
        const std::size_t old_bytes = capacity * sizeof(T);
        const std::size_t new_bytes = new_capacity * sizeof(T);
        auto* old = reinterpret_cast<std::byte*>(data);
        if (!arena->try_extend(old, old_bytes, new_bytes)) {
            std::byte* fresh = arena->alloc(new_bytes, std::max<std::size_t>(alignof(T), 4));
            if (length > 0) std::memcpy(fresh, data, length * sizeof(T));
            data = reinterpret_cast<T*>(fresh);
        }
        capacity = new_capacity;
    }
};

// A copy of `source` in new storage from `arena`, exactly as long as the source.
template <class T>
ArenaList<T> copy_arena_list(const ArenaList<T>& source, Arena& arena) {
    ArenaList<T> copy(arena);
    if (source.length > 0) {
        copy.reserve(source.length);
        std::memcpy(copy.data, source.data, source.length * sizeof(T));
        copy.length = source.length;
    }
    return copy;
}

// A fixed-length view of the sweeps' per-edge arrays. Every index the sweeps use is an edge index
// below the edge count (list and ring links hold edge indices or NO_INDEX, tested before use), so
// an access checks its index in debug builds only; index() checks it in every build, for the
// entry points that take an index from outside.
template <class T>
struct Checked {
    T* data = nullptr;
    std::size_t length = 0;

    T& operator[](std::size_t i) const {
#ifndef NDEBUG
        index(i);
#endif
        return data[i];
    }

    void index(std::size_t i) const {
        QX_ASSERT(i < length, "index out of bounds: the len is {} but the index is {}", length, i);
    }
};

// `count` elements from the arena, left as the arena had them (for arrays the caller fills whole).
template <class T>
Checked<T> arena_array_unset(Arena& arena, std::size_t count) {
    QX_ASSERT(count <= SIZE_MAX / sizeof(T) / 2, "array of {} elements overflows", count);
    auto* bytes = arena.alloc(count * sizeof(T), std::max<std::size_t>(alignof(T), 1));
    return {reinterpret_cast<T*>(bytes), count};
}

// `count` zeroed elements from the arena.
template <class T>
Checked<T> arena_array(Arena& arena, std::size_t count) {
    Checked<T> array = arena_array_unset<T>(arena, count);
    std::memset(static_cast<void*>(array.data), 0, count * sizeof(T));
    return array;
}

}  // namespace qx::tess
