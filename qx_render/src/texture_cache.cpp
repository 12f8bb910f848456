/*
 * Reuses GPU textures across frames: get hands out a free entry with an equal descriptor or
 * creates one, and update, called once per frame, frees the entries and drops unused ones.
 */
#include "qx_render/texture_cache.hpp"

#include <algorithm>

namespace qx::render {
namespace {

bool same(const gpu::TextureDescriptor& a, const gpu::TextureDescriptor& b) {
    return a.label == b.label && a.size == b.size && a.mip_level_count == b.mip_level_count &&
           a.sample_count == b.sample_count && a.dimension == b.dimension && a.format == b.format &&
           a.usage == b.usage;
}

}  // namespace

CachedTexture TextureCache::get(const gpu::Device& device, const gpu::TextureDescriptor& descriptor) {
    for (auto& entry : entries_) {
        // A taken entry is passed over, so two requests with the same descriptor in one frame get
        // different textures.
        if (!entry.taken && same(entry.descriptor, descriptor)) {
            entry.taken = true;
            entry.frames_unused = 0;
            return entry.texture;
        }
    }
    gpu::Texture texture = device.create_texture(descriptor);
    CachedTexture cached{texture, texture.create_view()};
    entries_.push_back({descriptor, cached, true, 0});
    return cached;
}

void TextureCache::update() {
    constexpr std::uint32_t KEEP_FRAMES = 3;
    for (auto& entry : entries_) {
        // An entry last used in frame 1 counts 0, then 1, 2 and 3 in frames 2 to 4, and is dropped
        // in frame 4.
        entry.frames_unused = entry.taken ? 0 : entry.frames_unused + 1;
        entry.taken = false;
    }
    std::erase_if(entries_, [](const Entry& e) { return e.frames_unused >= KEEP_FRAMES; });
}

}  // namespace qx::render
