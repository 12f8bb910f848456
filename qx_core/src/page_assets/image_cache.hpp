#pragma once
// The image cache of one load: every library image the load's tessellation jobs meet, turned once
// into tiles (TiledImage) and kept by its key until the load ends. Shared by reference between the
// load's jobs and its post-processing; entries are only ever added.
//
// Lookups hand back read guards that hold the key's shard read-locked: callers copy what they need
// and drop the guard at once, and never hold one while calling into the cache again.

#include "page_assets/image_tile.hpp"
#include "page_assets/sharded_map.hpp"
#include "qx_mupdf/owned.hpp"

#include <cstdint>
#include <optional>

namespace qx::core::page_assets {

// A converted image: the tiler's result. `transparency` NO_IMAGE marks an image whose conversion
// failed; it stays cached so that its warning is logged once per load, and nothing is drawn for it.
using CachedImage = TiledImage;
inline constexpr std::uint8_t NO_IMAGE = 2;

// The cache key of a library image: its address, which stays unique while the cache keeps a
// reference to the image.
std::uint64_t image_key(const fz_image* image);

struct ImageCacheEntry {
    mupdf::Owned<fz_image> image;
    CachedImage cached;
};

class ImageCache {
public:
    static constexpr std::uint64_t MIN_MASK_BYTE_LIMIT = 16ULL * 1024 * 1024;
    static constexpr std::uint64_t MAX_MASK_BYTE_LIMIT = 256ULL * 1024 * 1024;

    // Tile sides from the texture-size limit (non-zero); the mask byte limit is the storage-buffer
    // limit clamped to 16 MiB … 256 MiB.
    ImageCache(std::uint32_t max_tile_width, std::uint32_t max_tile_height, std::uint64_t max_storage_buffer_size);

    std::uint32_t max_tile_width() const { return max_tile_width_; }
    std::uint32_t max_tile_height() const { return max_tile_height_; }
    std::uint32_t mask_byte_limit() const { return mask_byte_limit_; }

    // Inserts `value` under the key of `image`, keeping a new reference to the image, unless
    // another job inserted the key first: then that entry stays, `value` is dropped and the result
    // is false.
    bool insert(fz_image* image, CachedImage value);

    ReadGuard<ImageCacheEntry> find(std::uint64_t key) const { return map_.find(key); }
    std::size_t size() const { return map_.size(); }

private:
    ShardedMap<std::uint64_t, ImageCacheEntry> map_;
    std::uint32_t max_tile_width_;
    std::uint32_t max_tile_height_;
    std::uint32_t mask_byte_limit_;
};

// The cached image of `key` under its shard's read lock, or none.
ReadGuard<CachedImage> find_cached_image(const ImageCache& cache, std::uint64_t key);

// Tile `tile_index` of the cached image of `key` under its shard's read lock, or none when the key
// is absent or its image has no tiles. An index beyond the image's tiles is a bounds stop.
ReadGuard<ImageTile> cached_image_tile(const ImageCache& cache, std::uint64_t key,
                                                      std::uint64_t tile_index);

}  // namespace qx::core::page_assets
