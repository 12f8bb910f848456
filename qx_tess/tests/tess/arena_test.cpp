/*
 * Checks how an arena hands out memory from chunks, how a pool recycles arenas and how lists grow
 * inside them. Requests are served from the newest chunk; one that does not fit adds a larger
 * chunk, and the older ones stay until a reset. A returned arena comes back from the pool reset,
 * with its newest chunk kept. A list can extend its storage in place only while nothing was
 * allocated after it, so the order of allocations matters in these tests.
 */
#include "qx_tess/arena.hpp"
#include "qx_tess/arena_list.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace qx::tess {
namespace {

TEST(Arena, FirstTakeFromAnEmptyPoolHasRoomFor4072Bytes) {
    ArenaPool pool;
    Arena arena = take_pooled_arena(pool);
    EXPECT_EQ(arena.chunk_size(), 4096u);
    EXPECT_EQ(arena.limit() - arena.end(), 4072);
    // Asking for 7 bytes less than the room leaves space for rounding up to a multiple of 8, so no
    // second chunk may appear.
    arena.alloc(4072 - 7);
    EXPECT_EQ(arena.chunk_count(), 1u);
}

TEST(Arena, LargeRequestGetsADoubledChunkAndResetKeepsOnlyTheNewest) {
    ArenaPool pool;
    Arena arena = take_pooled_arena(pool);
    std::byte* p = arena.alloc(5000);
    EXPECT_EQ(arena.chunk_size(), 8192u);  // max(2 * 4096, 5000 + 31)
    EXPECT_EQ(p, arena.begin() + ARENA_CHUNK_HEADER);
    EXPECT_EQ(arena.chunk_count(), 2u);
    arena.alloc(20000);
    EXPECT_EQ(arena.chunk_size(), 20031u);  // max(2 * 8192, 20000 + 31)
    EXPECT_EQ(arena.chunk_count(), 3u);
    // Reset frees every older chunk (a leak here shows in the sanitizer build) and empties the
    // newest one.
    arena.reset();
    EXPECT_EQ(arena.chunk_count(), 1u);
    EXPECT_EQ(arena.end(), arena.begin() + ARENA_CHUNK_HEADER);
    EXPECT_EQ(arena.chunk_size(), 20031u);
}

TEST(Arena, PoolHandsBackTheLastReturnedArenaReset) {
    ArenaPool pool;
    Arena first = take_pooled_arena(pool);
    first.alloc(10000);
    // Noted before the move, since first must not be relied on afterwards. The 10000 bytes forced
    // a second chunk, and that is the one expected back.
    std::byte* newest = first.begin();
    return_arenas(pool, std::move(first));
    EXPECT_EQ(pool.idle_count(), 1u);
    Arena again = take_pooled_arena(pool);
    EXPECT_EQ(again.begin(), newest);
    EXPECT_EQ(again.chunk_count(), 1u);
    EXPECT_EQ(pool.idle_count(), 0u);
}

TEST(Arena, PoolIsSharedBetweenThreads) {
    ArenaPool pool;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&pool] {
            for (int i = 0; i < 200; ++i) {
                Arena arena = take_pooled_arena(pool);
                arena.alloc(64 + i * 8);
                return_arenas(pool, std::move(arena));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_GE(pool.idle_count(), 1u);
    // Each thread holds at most one arena at a time, so four threads never need more than four.
    EXPECT_LE(pool.idle_count(), 4u);
}

TEST(ArenaList, GrowthGivesAtLeastWhatWasAsked) {
    struct Case {
        std::size_t start_capacity;
        std::size_t wanted;
        std::size_t capacity;
    };
    // The expected capacity is the largest of 4, twice the old capacity and the wanted count: 3 to
    // 4 gives 6, and 4 to 100 gives 100.
    const Case cases[] = {
        {0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {4, 5, 8}, {3, 4, 6},
        {4, 100, 100},  // a reserve beyond twice the old capacity
        {8, 9, 16},
    };
    for (const Case& c : cases) {
        Arena arena = Arena::with_chunk(4096);
        ArenaList<std::uint64_t> list(arena);
        if (c.start_capacity > 0) {
            list.reserve(c.start_capacity);
            ASSERT_EQ(list.capacity, std::max<std::size_t>(c.start_capacity, 4));
            // Reserve does not produce capacities below 4, so small ones are set by hand; the
            // value stays within the storage already held.
            list.capacity = c.start_capacity;  // as a list of that capacity would stand
        }
        list.reserve(c.wanted);
        EXPECT_EQ(list.capacity, c.capacity) << c.start_capacity << " -> " << c.wanted;
        for (std::size_t i = 0; i < c.wanted; ++i) list.push(i);  // writes within the storage
        EXPECT_EQ(list[c.wanted - 1], c.wanted - 1);
    }
}

TEST(ArenaList, MostRecentListGrowsInPlaceWhileItsChunkHasRoom) {
    Arena arena = Arena::with_chunk(4096);
    ArenaList<std::uint64_t> list(arena);
    for (std::uint64_t i = 0; i < 4; ++i) list.push(i);
    std::uint64_t* before = list.data;
    for (std::uint64_t i = 4; i < 64; ++i) list.push(i);
    EXPECT_EQ(list.data, before);
    // A later allocation moves the next growth elsewhere, keeping the contents.
    ArenaList<std::uint64_t> other(arena);
    other.push(7);
    // The list is full at 64 entries, so this first push must grow it, and the other list's
    // storage now lies behind it.
    for (std::uint64_t i = 64; i < 200; ++i) list.push(i);
    EXPECT_NE(list.data, before);
    for (std::uint64_t i = 0; i < 200; ++i) ASSERT_EQ(list[i], i);
    EXPECT_EQ(other[0], 7u);
}

}  // namespace
}  // namespace qx::tess
