#pragma once
// Textures reused from frame to frame, keyed by their descriptor (render world resource).
// `get` hands out a texture of an identical descriptor that nobody took this frame, or makes one;
// `update` (RenderSet::Cleanup) frees the textures that went unused for three frames.

#include "qx_gpu/device.hpp"

#include <vector>

namespace qx::render {

struct CachedTexture {
    gpu::Texture texture;
    gpu::TextureView default_view;
};

class TextureCache {
public:
    CachedTexture get(const gpu::Device& device, const gpu::TextureDescriptor& descriptor);
    void update();
    [[nodiscard]] std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        gpu::TextureDescriptor descriptor;
        CachedTexture texture;
        bool taken = false;
        std::uint32_t frames_unused = 0;
    };
    std::vector<Entry> entries_;
};

}  // namespace qx::render
