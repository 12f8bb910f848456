/*
 * Keeps converted images under the address of their library image and gives out read guards onto
 * them. Each entry owns a reference to its library image, so the address cannot be reused for
 * another image while the key is in the map. The two lookups find the entry and then narrow its
 * guard to the part asked for.
 */
#include "page_assets/image_cache.hpp"

#include "qx_base/panic.hpp"

#include <algorithm>
#include <utility>

namespace qx::core::page_assets {

std::uint64_t image_key(const fz_image* image) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(image));
}

ImageCache::ImageCache(std::uint32_t max_tile_width, std::uint32_t max_tile_height,
                       std::uint64_t max_storage_buffer_size)
    : max_tile_width_(max_tile_width),
      max_tile_height_(max_tile_height),
      mask_byte_limit_(static_cast<std::uint32_t>(
          std::clamp(max_storage_buffer_size, MIN_MASK_BYTE_LIMIT, MAX_MASK_BYTE_LIMIT))) {
    QX_ASSERT(max_tile_width > 0 && max_tile_height > 0, "image tiles need a non-zero size limit");
}

bool ImageCache::insert(fz_image* image, CachedImage value) {
    QX_ASSERT(image != nullptr, "a kept image needs an image");
    // The entry is built inside the callback, so the new reference and the move of `value` happen
    // when the map calls it and not before.
    return map_.insert_if_absent(image_key(image), [&] {
        return ImageCacheEntry{mupdf::Owned<fz_image>(mupdf::keep(image)), std::move(value)};
    });
}

ReadGuard<CachedImage> find_cached_image(const ImageCache& cache, std::uint64_t key) {
    ReadGuard<ImageCacheEntry> entry = cache.find(key);
    if (!entry) {
        return {};
    }
    // The reference is taken before the guard is moved from, since `entry` must not be read
    // afterwards.
    const CachedImage& cached = entry->cached;
    return std::move(entry).project(cached);
}

ReadGuard<ImageTile> cached_image_tile(const ImageCache& cache, std::uint64_t key,
                                                      std::uint64_t tile_index) {
    ReadGuard<ImageCacheEntry> entry = cache.find(key);
    if (!entry || entry->cached.tiles.empty()) {
        return {};
    }
    QX_ASSERT(tile_index < entry->cached.tiles.size(), "tile {} of an image of {} tiles", tile_index,
              entry->cached.tiles.size());
    const ImageTile& tile = entry->cached.tiles[tile_index];
    return std::move(entry).project(tile);
}

}  // namespace qx::core::page_assets
