#pragma once
// Images on the GPU: VitrelImagePlugin registers the VitrelImage store, extracts changed images
// every frame and uploads each on a task: texture, default view, the shared sampler, then every
// mip level in blocks of whole rows under the upload budget. The result, a VitrelGpuImage, is kept
// in RenderVitrelImages until the image becomes unused; a changed image keeps its previous
// texture until the new one is collected.
//
// An image is checked before anything is made (check_vitrel_image): a broken description is
// logged at error level and publishes nothing, and an older pending upload of it is dropped.

#include "gpu_assets/asset_uploads.hpp"
#include "gpu_assets/image.hpp"
#include "gpu_assets/sampler_cache.hpp"
#include "qx_engine/plugin.hpp"
#include "qx_gpu/device.hpp"

#include <cstdint>
#include <expected>
#include <string>

namespace qx::core::gpu_assets {

struct VitrelGpuImage {
    gpu::TextureView texture_view;
    gpu::Sampler sampler;  // shared through VitrelSamplersCache
    gpu::Texture texture;  // the view's texture, for copies out of it (readback)
};

struct RenderVitrelImages : RenderAssetMap<VitrelGpuImage> {};

using ChangedVitrelImages = ChangedAssets<VitrelImage>;
using PrepareVitrelImageTasks = PendingUploads<VitrelImage, VitrelGpuImage>;

// Whether `image` can be uploaded as it is on a device whose largest 2-D texture side is
// `max_texture_side`: one-layer, one-sample rgba8unorm 2-D with a COPY_DST usage, sides from 1 to
// the largest side, 1 to floor(log2(max(width, height))) + 1 levels, and data holding every level.
std::expected<void, std::string> check_vitrel_image(const VitrelImage& image, std::uint32_t max_texture_side);

// Bytes of `levels` rgba8 levels of a width × height texture (64-bit sums).
std::uint64_t image_levels_bytes(std::uint32_t width, std::uint32_t height, std::uint32_t levels);

void extract_vitrel_images(engine::World& render_world);
void prepare_vitrel_images(engine::World& world);

struct VitrelImagePlugin final : engine::Plugin {
    void build(engine::App& app) override;
};

}  // namespace qx::core::gpu_assets
