/*
 * Checks how images are cached: a map that builds a value only for the first insertion of a key, a
 * cache that cuts a MuPDF image into tiles and lends them out under read guards, and the limits
 * that size masks. The cache takes one reference to an image when it is first added and gives it
 * back when destroyed, so the test compares the library's reference count before, during and after
 * the cache's life.
 */
#include "page_assets/cached_image_builder.hpp"
#include "page_assets/image_cache.hpp"
#include "page_assets/sharded_map.hpp"
#include "panic_capture.hpp"
#include "qx_mupdf/context.hpp"

#include <mupdf/fitz.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qx::core::page_assets {
namespace {

constexpr std::uint64_t CACHE_MIB = 1024 * 1024;

TEST(ShardedMap, FirstInsertionWinsAndLaterOnesNeverBuild) {
    ShardedMap<std::uint64_t, int, std::hash<std::uint64_t>, 4> map;
    EXPECT_TRUE(map.insert_if_absent(64, [] { return 1; }));
    bool built = false;
    EXPECT_FALSE(map.insert_if_absent(64, [&] {
        built = true;
        return 2;
    }));
    EXPECT_FALSE(built);
    ASSERT_TRUE(map.find(64));
    EXPECT_EQ(*map.find(64), 1);
    EXPECT_FALSE(map.find(128));

    // Many threads racing on the same keys leave one value per key.
    std::vector<std::jthread> threads;
    // The map is captured by reference and declared before the threads, so it outlives them. t is
    // captured by value because the loop changes it while threads run.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&map, t] {
            for (std::uint64_t key = 0; key < 256; ++key) {
                // Keys are multiples of 16, so their low four bits are zero; a shard picked by
                // those bits alone would take them all.
                map.insert_if_absent(key * 16, [t] { return t; });
                EXPECT_TRUE(map.find(key * 16));
            }
        });
    }
    // Destroying a jthread joins it, so the size is read after the last insertion.
    threads.clear();
    EXPECT_EQ(map.size(), 256u);
}

TEST(ImageCache, MaskByteLimitIsTheStorageLimitClamped) {
    struct Case {
        std::uint64_t storage, limit;
    };
    // The limit stays between 16 and 256 MiB: 0 is raised, 128 MiB is kept and 2^40 bytes are cut
    // down.
    for (const Case& c : {Case{0, 16 * CACHE_MIB}, Case{128 * CACHE_MIB, 128 * CACHE_MIB}, Case{std::uint64_t{1} << 40, 256 * CACHE_MIB}}) {
        EXPECT_EQ(ImageCache(1024, 1024, c.storage).mask_byte_limit(), c.limit) << c.storage;
    }
}

TEST(ImageCache, KeepsTheImageAndHandsOutGuardedTiles) {
    fz_context* ctx = mupdf::thread_context();
    fz_pixmap* pixmap = fz_new_pixmap(ctx, fz_device_rgb(ctx), 3, 2, nullptr, 0);
    fz_clear_pixmap_with_value(ctx, pixmap, 200);
    fz_image* image = fz_new_image_from_pixmap(ctx, pixmap, nullptr);
    // The image keeps its own reference to the pixmap, so this one can go.
    fz_drop_pixmap(ctx, pixmap);
    const int refs = image->key_storable.storable.refs;
    {
        ImageCache cache(2, 2, 0);
        const std::uint64_t key = cache_library_image(cache, image, false, 0);
        EXPECT_EQ(key, image_key(image));
        EXPECT_EQ(cache_library_image(cache, image, false, 0), key);
        EXPECT_EQ(cache.size(), 1u);
        // Two calls with the same image add one reference, not two.
        EXPECT_EQ(image->key_storable.storable.refs, refs + 1);
        {
            const ReadGuard<CachedImage> cached = find_cached_image(cache, key);
            ASSERT_TRUE(cached);
            EXPECT_EQ(cached->tiles.size(), 2u);  // 3 × 2 in tiles of at most 2 × 2: x = 0 and x = 2
            EXPECT_EQ(cached->transparency, 0);
        }
        const ReadGuard<ImageTile> tile = cached_image_tile(cache, key, 1);
        ASSERT_TRUE(tile);
        EXPECT_EQ(tile->x, 2u);
        EXPECT_EQ(tile->image.width, 1u);
        // Two tiles make 2 the first bad index. A bad index panics, while an unknown key gives an
        // empty guard.
        EXPECT_NE(testing::panic_message([&] { cached_image_tile(cache, key, 2); }).find("tile 2 of an image of 2 tiles"),
                  std::string::npos);
        EXPECT_FALSE(find_cached_image(cache, key + 1));
    }
    EXPECT_EQ(image->key_storable.storable.refs, refs);
    fz_drop_image(ctx, image);
}

TEST(ImageCache, StencilGrid) {
    struct Case {
        std::uint32_t width, height, bits;
        std::uint64_t limit;
        std::optional<StencilGrid> grid;
    };
    // At one bit per pixel, 20000 × 20000 needs 50,000,000 bytes, more than the 16,777,216
    // allowed, so its grid is smaller than the image. 1000 × 10 fits and keeps its size, and a
    // zero side gives no grid.
    const Case cases[] = {
        {1000, 10, 1, 16 * CACHE_MIB, StencilGrid{1000, 10, 1, 1}},
        {20000, 20000, 1, 16 * CACHE_MIB, StencilGrid{20000, 2466, 1, 9}},
        {1000, 10, 8, 16 * CACHE_MIB, StencilGrid{1000, 10, 1, 1}},
        {0, 10, 1, 16 * CACHE_MIB, std::nullopt},
        {10, 0, 8, 16 * CACHE_MIB, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stencil_grid(c.width, c.height, c.bits, c.limit), c.grid)
            << c.width << " x " << c.height << " at " << c.bits << " bits";
    }
}

}  // namespace
}  // namespace qx::core::page_assets
