#pragma once
// The frame-pass test application with screenshot helpers: requests whose callbacks hand the image
// back, more texture-target cameras, and a forced view-projection for a camera (so that a direct
// render can be drawn with the matrix a tiled screenshot is made of).

#include "../frame_app.hpp"
#include "passes/screenshot/screenshot.hpp"
#include "qx_render/extract.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qx::core::passes::testing {

// Main-world component of a test camera: its view-projection, set on the render view each frame.
struct ForcedViewProj {
    render::Mat4 matrix;
};

inline void force_view_proj(engine::World& w) {
    std::vector<std::pair<engine::Entity, render::Mat4>> forced;
    for (auto [entity, f] : engine::Query<engine::Entity, const ForcedViewProj&>(w)) forced.emplace_back(entity, f.matrix);
    for (auto& [entity, m] : forced) {
        if (auto* view = w.get<render::ExtractedView>(entity)) view->clip_from_world = m;
    }
}

// What the callbacks of a test's requests received, in arrival order (any thread).
struct Received {
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<ScreenshotImage> images;

    // The count-th image; an empty one (no bytes) when it never comes.
    ScreenshotImage wait_for(std::size_t count) {
        std::unique_lock guard(lock);
        const bool came = arrived.wait_for(guard, std::chrono::seconds(120), [&] { return images.size() >= count; });
        return came ? images[count - 1] : ScreenshotImage{};
    }
    std::size_t count() {
        std::scoped_lock guard(lock);
        return images.size();
    }
};

// A request whose callback appends to `received`; `alive` expires when the callback is dropped.
inline ScreenshotRequest screenshot_request(std::uint32_t width, std::uint32_t height,
                                            const std::shared_ptr<Received>& received,
                                            std::optional<ScreenshotProjection> projection = std::nullopt,
                                            std::weak_ptr<int>* alive = nullptr) {
    auto token = std::make_shared<int>(0);
    if (alive) *alive = token;
    return {projection,
            std::make_shared<ScreenshotCallbackSlot>([received, token](ScreenshotImage image) {
                std::scoped_lock guard(received->lock);
                received->images.push_back(std::move(image));
                received->arrived.notify_all();
            }),
            width, height};
}

// RGB8 rows of a texture, read through the screenshot's own row pitch and stitching (empty when
// the read fails).
inline std::vector<std::uint8_t> texture_rgb(const gpu::Device& device, const gpu::Texture& texture) {
    const auto size = texture.size();
    const auto pitch = row_pitch(size.width);
    const auto buffer = device.create_buffer({.label = "readback", .size = pitch * size.height,
                                              .usage = gpu::BufferUsage::CopyDst | gpu::BufferUsage::MapRead});
    auto encoder = device.create_command_encoder("readback");
    encoder.copy_texture_to_buffer(
        {.texture = texture},
        {.buffer = buffer, .layout = {.bytes_per_row = size.height == 1 ? std::nullopt : std::optional(std::uint32_t(pitch))}},
        {size.width, size.height, 1});
    device.queue().submit({encoder.finish()});
    bool mapped = false;
    buffer.map_async(0, buffer.size(), [&](auto result) { mapped = result.has_value(); });
    device.poll(gpu::Device::PollMode::Wait);
    if (!mapped) return {};
    const auto range = buffer.mapped_range(0, buffer.size());
    ScreenshotTile tile{{range.begin(), range.end()}, 0, 0, size.width, size.height};
    buffer.unmap();
    const auto image = assemble_screenshot_image({tile}, size.width, size.height, size.width);
    return {image.bytes.data(), image.bytes.data() + image.bytes.size()};
}

inline std::vector<std::uint8_t> image_bytes(const ScreenshotImage& image) {
    return {image.bytes.data(), image.bytes.data() + image.bytes.size()};
}

class ScreenshotApp : public FrameApp {
public:
    explicit ScreenshotApp(std::uint32_t width = 64, std::uint32_t height = 48) : FrameApp(width, height) {
        render::render_app(app).add_systems(render::ExtractSchedule{}, render::extract_component<ForcedViewProj>);
        render::render_app(app).add_systems(render::RenderSet::ManageViews{}, force_view_proj);
    }

    // Another camera of the program's kind drawing into its own texture.
    std::pair<engine::Entity, gpu::Texture> spawn_texture_camera(std::uint32_t width, std::uint32_t height,
                                                                 bool dark = false) {
        auto texture = make_target(width, height);
        auto b = input::camera_bundle({});
        b.camera.target = {render::RenderTarget::Kind::Texture, {}, {texture, texture.create_view()}};
        b.transform.x = float(width) / 2;
        b.transform.y = -float(height) / 2;
        b.effects.dark_mode = dark;
        const auto entity =
            app.world().spawn(std::move(b.camera), std::move(b.graph), b.projection, b.transform, b.msaa, b.effects);
        return {entity, texture};
    }

    // The camera's view-projection as the render world has it.
    render::Mat4 view_proj() { return render_component<render::ExtractedView>()->view_projection(); }

    void request(engine::Entity camera, ScreenshotRequest r) { request_screenshot(app.world(), camera, std::move(r)); }
};

}  // namespace qx::core::passes::testing
