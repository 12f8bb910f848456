/*
 * Takes changed image assets into the render world and turns them into GPU textures. Extraction
 * passes over images without data; preparation checks the rest and hands the good ones to an
 * ImageUpload, which owns all it needs and keeps its progress between runs. The check has to come
 * before the start, because the upload itself only asserts when the data ends too early.
 */
#include "gpu_assets/image_plugin.hpp"

#include "gpu_assets/buffer_utils.hpp"
#include "gpu_assets/render_sets.hpp"
#include "qx_engine/app.hpp"
#include "qx_render/render_resources.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>

namespace qx::core::gpu_assets {
namespace {

bool image_is_empty(const VitrelImage& image) { return image.data.empty(); }

// One image's upload as a resumable job. Image, device, queue and sampler cache are held as
// members, so a run on another worker needs no reference into the world.
struct ImageUpload {
    using Result = VitrelGpuImage;
    VitrelImage image;
    gpu::Device device;
    gpu::Queue queue;
    VitrelSamplersCache samplers;
    std::optional<gpu::Texture> texture{};  // made on the first run
    std::optional<VitrelGpuImage> made{};
    TextureWrite levels{};

    std::optional<Result> run(const VitrelGpuUploadRateLimiter& limiter, const std::weak_ptr<ResumableUpload>& self) {
        // A texture already present marks a resumed run: it must keep that texture and `levels`,
        // or the rows written so far would be lost.
        if (!texture) {
            const auto& descriptor = image.texture_descriptor;
            texture = device.create_texture(descriptor);
            made = VitrelGpuImage{texture->create_view(), samplers.get_or_create(device, image.sampler_descriptor),
                                  *texture};
            // This span views the texels that `image` holds, so `image` must stay in place for as
            // long as `levels` is used.
            levels = {.data = std::as_bytes(image.data.span()),
                      .width = descriptor.size.width,
                      .height = descriptor.size.height,
                      .levels = descriptor.mip_level_count};
        }
        // When parked, leave at once without reading or changing a member.
        if (!write_texture_rate_limited(levels, *texture, queue, limiter, self)) return std::nullopt;
        // The result is moved out, so the run that returns it must be the last one.
        return std::move(made);
    }
};

}  // namespace

// Sides halve per level and stop at 1: 4 x 2 with 3 levels gives 32 + 8 + 4 = 44 bytes.
std::uint64_t image_levels_bytes(std::uint32_t width, std::uint32_t height, std::uint32_t levels) {
    std::uint64_t total = 0;
    // The bound of 32 keeps the shifts defined, since a 32-bit value may be shifted by at most 31.
    for (std::uint32_t level = 0; level < levels && level < 32; ++level) {
        total += std::uint64_t{std::max(1u, width >> level)} * std::max(1u, height >> level) * 4;
    }
    return total;
}

std::expected<void, std::string> check_vitrel_image(const VitrelImage& image, std::uint32_t max_texture_side) {
    const auto& d = image.texture_descriptor;
    if (d.format != gpu::TextureFormat::Rgba8Unorm || d.sample_count != 1 || d.size.depth_or_array_layers != 1) {
        return std::unexpected(fmt::format("only one-layer, one-sample rgba8unorm images are uploaded (\"{}\")", d.label));
    }
    if (!d.usage.contains(gpu::TextureUsage::CopyDst)) {
        return std::unexpected(fmt::format("image \"{}\" cannot be written: its usage lacks COPY_DST", d.label));
    }
    const std::uint32_t w = d.size.width;
    const std::uint32_t h = d.size.height;
    // A zero side must be refused here: the level sums clamp each side to at least 1 and would
    // count it as a texel.
    if (w == 0 || h == 0 || w > max_texture_side || h > max_texture_side) {
        return std::unexpected(
            fmt::format("image \"{}\" of {} x {} texels is outside 1 .. {}", d.label, w, h, max_texture_side));
    }
    // For 300 x 200, bit_width(300) is 9, matching the widths 300, 150, 75, 37, 18, 9, 4, 2, 1.
    const std::uint32_t full_chain = std::bit_width(std::max(w, h));  // floor(log2) + 1
    if (d.mip_level_count == 0 || d.mip_level_count > full_chain) {
        return std::unexpected(fmt::format("image \"{}\" of {} x {} texels cannot have {} mip levels", d.label, w,
                                           h, d.mip_level_count));
    }
    const std::uint64_t needed = image_levels_bytes(w, h, d.mip_level_count);
    // Only too little data is an error; bytes after the last level are never read.
    if (image.data.size() < needed) {
        return std::unexpected(fmt::format("image \"{}\" has {} bytes of data; its levels need {}", d.label,
                                           image.data.size(), needed));
    }
    return {};
}

void extract_vitrel_images(engine::World& render_world) {
    extract_changed_assets<VitrelImage, image_is_empty>(render_world);
}

void prepare_vitrel_images(engine::World& world) {
    const gpu::Device& device = world.resource<render::RenderDevice>().device;
    const gpu::Queue& queue = world.resource<render::RenderQueue>().queue;
    const auto& limiter = world.resource<VitrelGpuUploadRateLimiter>();
    const auto& samplers = world.resource<VitrelSamplersCache>();
    auto& images = world.resource_mut<RenderVitrelImages>();
    prepare_changed_assets<VitrelImage>(world, images, "image",
                                        [&](engine::AssetId<VitrelImage> id, VitrelImage image, auto& pending) {
        if (auto checked = check_vitrel_image(image, device.limits().max_texture_dimension_2d); !checked) {
            log::logger(UPLOAD_LOG_TARGET)
                ->error("image asset {}v{} is not uploaded: {}", id.index, id.generation, checked.error());
            // Without this, an older version still uploading could be published after the newer
            // one was refused.
            pending.cancel(id);
            return;
        }
        pending.start(id, ImageUpload{std::move(image), device, queue, samplers}, limiter);
    });
}

void VitrelImagePlugin::build(engine::App& app) {
    app.init_asset<VitrelImage>();
    auto& render = render::render_app(app);
    render.with_world([](engine::World& w) { init_upload_resources<VitrelImage, RenderVitrelImages>(w); });
    render.add_systems(render::ExtractSchedule{}, extract_vitrel_images);
    // Material preparation is ordered after this set, so it looks images up once this system has
    // run.
    render.add_systems(render::RenderSet::PrepareAssets{},
                       engine::system(prepare_vitrel_images).in_set<VitrelRenderSet::PrepareImages>());
}

}  // namespace qx::core::gpu_assets
