/*
 * Serves memory by bumping a pointer through malloc'd chunks and frees it chunk by chunk, never
 * block by block. Each chunk starts with a header holding the arena's three pointers as they were
 * before that chunk was opened, so the chunks form a chain from newest to oldest. Growing adds a
 * chunk and moves nothing, so earlier blocks keep their addresses. The pool keeps used arenas and
 * resets one only when it is taken again.
 */
#include "qx_tess/arena.hpp"

#include "qx_base/panic.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace qx::tess {
namespace {

struct ChunkHeader {
    std::byte* begin;
    std::byte* end;
    std::byte* limit;
};
static_assert(sizeof(ChunkHeader) == ARENA_CHUNK_HEADER);

std::byte* new_chunk(std::size_t size) {
    auto* chunk = static_cast<std::byte*>(std::malloc(size));
    if (chunk == nullptr) QX_PANIC("out of memory: arena chunk of {} bytes", size);
    return chunk;
}

// Copied with memcpy because a chunk is raw bytes in which no ChunkHeader object was ever created.
ChunkHeader read_header(const std::byte* chunk) {
    ChunkHeader header;
    std::memcpy(&header, chunk, sizeof header);
    return header;
}

void write_header(std::byte* chunk, const ChunkHeader& header) {
    std::memcpy(chunk, &header, sizeof header);
}

// Frees every chunk of the chain that starts at `link` (a header's saved state).
void free_chain(ChunkHeader link) {
    // A null begin marks the end of the chain. The older link must be read before the free, since
    // it lives inside the chunk being freed.
    while (link.begin != nullptr && link.begin != link.limit) {
        const ChunkHeader older = read_header(link.begin);
        std::free(link.begin);
        link = older;
    }
}

}  // namespace

Arena::~Arena() { free_all(); }

// Ownership moves with the pointers: the source is left null, so its destructor frees nothing.
Arena::Arena(Arena&& other) noexcept
    : begin_(std::exchange(other.begin_, nullptr)),
      end_(std::exchange(other.end_, nullptr)),
      limit_(std::exchange(other.limit_, nullptr)) {}

Arena& Arena::operator=(Arena&& other) noexcept {
    if (this != &other) {
        free_all();
        begin_ = std::exchange(other.begin_, nullptr);
        end_ = std::exchange(other.end_, nullptr);
        limit_ = std::exchange(other.limit_, nullptr);
    }
    return *this;
}

Arena Arena::with_chunk(std::size_t size) {
    QX_ASSERT(size > ARENA_CHUNK_HEADER, "arena chunk of {} bytes has no room", size);
    Arena arena;
    arena.begin_ = new_chunk(size);
    write_header(arena.begin_, ChunkHeader{nullptr, nullptr, nullptr});
    arena.end_ = arena.begin_ + ARENA_CHUNK_HEADER;
    arena.limit_ = arena.begin_ + size;
    return arena;
}

void Arena::free_all() {
    free_chain(ChunkHeader{begin_, end_, limit_});
    begin_ = end_ = limit_ = nullptr;
}

std::byte* Arena::alloc(std::size_t n, std::size_t alignment) {
    QX_ASSERT(alignment != 0 && (alignment & (alignment - 1)) == 0 && alignment <= 8,
              "arena alignment {} is not a power of two up to 8", alignment);
    // Keeps n + slack and n + 31 below from wrapping around.
    QX_ASSERT(n <= SIZE_MAX / 4, "arena request of {} bytes overflows", n);
    const std::size_t slack = alignment - 1;
    // Tests for the worst padding. With end_ at 0x1005 and alignment 8, slack is 7, the block
    // starts at 0x1008 and 3 bytes are skipped.
    if (static_cast<std::size_t>(limit_ - end_) >= n + slack) {
        auto address = reinterpret_cast<std::uintptr_t>(end_);
        auto aligned = (address + slack) & ~static_cast<std::uintptr_t>(slack);
        std::byte* p = end_ + (aligned - address);
        end_ = p + n;
        return p;
    }
    // At least doubles, so the newest chunk is the largest. After a 64-byte chunk, a request for
    // 100 gives max(128, 131) = 131 bytes.
    const std::size_t size = std::max(2 * static_cast<std::size_t>(limit_ - begin_), n + 31);
    std::byte* chunk = new_chunk(size);
    write_header(chunk, ChunkHeader{begin_, end_, limit_});
    begin_ = chunk;
    std::byte* p = chunk + ARENA_CHUNK_HEADER;  // malloc's alignment covers 8
    end_ = p + n;
    limit_ = chunk + size;
    return p;
}

// Keeps only the newest chunk; every block handed out before becomes invalid.
void Arena::reset() {
    if (begin_ == nullptr) return;
    // Read the link to the older chunks before clearing it, then free them.
    const ChunkHeader older = read_header(begin_);
    write_header(begin_, ChunkHeader{nullptr, nullptr, nullptr});
    end_ = begin_ + ARENA_CHUNK_HEADER;
    free_chain(older);
}

std::size_t Arena::chunk_count() const {
    std::size_t count = 0;
    ChunkHeader link{begin_, end_, limit_};
    while (link.begin != nullptr && link.begin != link.limit) {
        ++count;
        link = read_header(link.begin);
    }
    return count;
}

bool Arena::try_extend(std::byte* data, std::size_t old_bytes, std::size_t new_bytes) {
    // Only the block that ends at end_, the latest one, can change size in place.
    if (data == nullptr || data + old_bytes != end_) return false;
    if (new_bytes > static_cast<std::size_t>(limit_ - data)) return false;
    end_ = data + new_bytes;
    return true;
}

std::size_t ArenaPool::idle_count() const {
    std::lock_guard lock(mutex_);
    return idle_.size();
}

Arena take_pooled_arena(ArenaPool& pool) {
    Arena arena;
    bool popped = false;
    {
        std::lock_guard lock(pool.mutex_);
        if (!pool.idle_.empty()) {
            arena = std::move(pool.idle_.back());
            pool.idle_.pop_back();
            popped = true;
        }
    }
    if (!popped) return Arena::with_chunk(ARENA_FIRST_CHUNK);
    // Runs after the lock is released, so freeing old chunks does not hold up other threads.
    arena.reset();
    return arena;
}

void return_arenas(ArenaPool& pool, Arena arena) {
    std::lock_guard lock(pool.mutex_);
    pool.idle_.push_back(std::move(arena));
}

}  // namespace qx::tess
