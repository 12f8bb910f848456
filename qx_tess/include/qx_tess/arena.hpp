#pragma once
// Arena: a chunked bump allocator whose memory is released all at once, and the pool that hands
// arenas from one tessellation job to the next.
//
// A chunk starts with a 24-byte header holding the arena's previous (begin, end, limit), so the
// chunks form a chain from the newest back to the oldest. An arena is used by one thread at a time.

#include <cstddef>
#include <mutex>
#include <vector>

namespace qx::tess {

inline constexpr std::size_t ARENA_CHUNK_HEADER = 24;
inline constexpr std::size_t ARENA_FIRST_CHUNK = 4096;

class Arena {
public:
    Arena() = default;  // no chunk yet; the first allocation makes one
    ~Arena();
    Arena(Arena&& other) noexcept;
    Arena& operator=(Arena&& other) noexcept;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // An arena with one fresh chunk of `size` bytes (header included).
    static Arena with_chunk(std::size_t size);

    // Bump allocation of n bytes at `alignment` (a power of two, at most 8). Never fails: a heap
    // failure stops the program.
    std::byte* alloc(std::size_t n, std::size_t alignment = 8);

    // Releases every chunk but the newest; the newest is empty afterwards.
    void reset();

    std::byte* begin() const { return begin_; }
    std::byte* end() const { return end_; }
    std::byte* limit() const { return limit_; }
    // Bytes of the current chunk (header included).
    std::size_t chunk_size() const { return static_cast<std::size_t>(limit_ - begin_); }
    // Number of chunks in the chain.
    std::size_t chunk_count() const;

    // Moves `end` forward when [data, data + new_bytes) can end in the current chunk and data is
    // the last allocation; used by lists that grow in place.
    bool try_extend(std::byte* data, std::size_t old_bytes, std::size_t new_bytes);

private:
    void free_all();

    std::byte* begin_ = nullptr;
    std::byte* end_ = nullptr;
    std::byte* limit_ = nullptr;
};

// A mutex-guarded stack of idle arenas, shared by the jobs of one load.
class ArenaPool {
public:
    std::size_t idle_count() const;

private:
    friend Arena take_pooled_arena(ArenaPool& pool);
    friend void return_arenas(ArenaPool& pool, Arena arena);
    mutable std::mutex mutex_;
    std::vector<Arena> idle_;  // guarded by mutex_
};

// Pops the last idle arena and resets it, or makes a new one with a 4096-byte chunk.
Arena take_pooled_arena(ArenaPool& pool);
// Pushes an arena back without resetting it (the next take resets it on the taking thread).
void return_arenas(ArenaPool& pool, Arena arena);

}  // namespace qx::tess
