#pragma once
// Screenshots rendered by the GPU, tile by tile, through the camera's own render sub-graph.
//
// A request travels: ScreenshotRequests (main world, keyed by camera) -> extraction moves it onto
// the camera's render entity for one frame -> prepare_screenshot_buffers checks it against the
// admission limits and makes ScreenshotResources (an rgba8unorm texture of the camera's target
// size, a read-back buffer of row_pitch × th bytes, the output and dark-mode pipelines for that
// texture) and the flag HasScreenshots -> render_screenshot (render phase, before the frame's own
// graph run) renders every tile, reads each back and hands the tiles to an assembly job on the
// async-compute pool (priority -1), which calls the request's callback with the RGB8 image.
//
// Admission (check_screenshot_size, the same answer for the renderer and the screenshot window):
// a target with a zero side, more than SCREENSHOT_TILE_LIMIT tiles, or image bytes plus the kept
// tile bytes above SCREENSHOT_BYTE_BUDGET are refused before anything is made; the refusal is
// logged with the size and the limit and the callback is dropped uncalled.

#include "qx_engine/world.hpp"
#include "qx_gpu/pipeline_cache.hpp"
#include "qx_render/camera.hpp"
#include "utils/shared_array.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace qx::core::passes {

inline constexpr const char* SCREENSHOT_LOG_TARGET = "qx_core::passes::screenshot";
inline constexpr std::uint64_t SCREENSHOT_BYTE_BUDGET = std::uint64_t{1} << 30;  // 1 GiB
inline constexpr std::uint64_t SCREENSHOT_TILE_LIMIT = 1024;
inline constexpr std::uint32_t SCREENSHOT_TEXEL_BYTES = 4;  // rgba8unorm

// The finished image: RGB8 rows from the top, width × 3 bytes each without gaps; its length is
// max(width, 1) × max(height, 1) × 3.
struct ScreenshotImage {
    utils::SharedArray<std::uint8_t> bytes;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

using ScreenshotCallback = std::move_only_function<void(ScreenshotImage)>;

// The one-shot callback behind its own lock, so that a shared request gives it up exactly once.
class ScreenshotCallbackSlot {
public:
    explicit ScreenshotCallbackSlot(ScreenshotCallback callback) : callback_(std::move(callback)) {}
    std::optional<ScreenshotCallback> take();

private:
    std::mutex lock_;
    std::optional<ScreenshotCallback> callback_;
};

struct ScreenshotProjection {
    render::Mat4 view_proj;  // scene to clip space for the capture area, column-major
    float aspect_ratio = 1;  // the capture area's width over its height
};

struct ScreenshotRequest {
    std::optional<ScreenshotProjection> projection;  // absent: the view's own matrix and aspect
    std::shared_ptr<ScreenshotCallbackSlot> callback;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Main world: at most one pending request per camera.
struct ScreenshotRequests {
    mutable std::mutex lock;
    mutable std::unordered_map<std::uint64_t, std::pair<engine::Entity, ScreenshotRequest>> pending;  // by entity bits
    ScreenshotRequests() = default;
    ScreenshotRequests(ScreenshotRequests&& other) noexcept : pending(std::move(other.pending)) {}
};

// Puts a request for `camera`; a pending one is replaced (its callback dropped uncalled, a
// warning logged).
void request_screenshot(engine::World& main_world, engine::Entity camera, ScreenshotRequest request);

// Bytes of one read-back row for a tile `tile_width` texels wide: the width rounded down to a
// multiple of 64, times 4, plus 256 (always 4 to 256 bytes beyond the texels, a multiple of 256).
constexpr std::uint64_t row_pitch(std::uint32_t tile_width) {
    return std::uint64_t(tile_width / 64) * 64 * SCREENSHOT_TEXEL_BYTES + 256;
}

struct ScreenshotAdmission {
    std::uint64_t tiles = 0;       // ceil(W / tw) × ceil(H / th)
    std::uint64_t peak_bytes = 0;  // the image plus every kept tile
};
// The size check of a W × H screenshot drawn in tw × th tiles, computed without overflow; the
// error is the message the renderer logs and the screenshot window shows.
std::expected<ScreenshotAdmission, std::string> check_screenshot_size(std::uint32_t width, std::uint32_t height,
                                                                      std::uint32_t tile_width,
                                                                      std::uint32_t tile_height);

// Render world, on the camera's render entity.
struct ScreenshotResources {
    gpu::Texture output_texture;  // "VitrelScreenshotOutputTexture", tw × th, rgba8unorm
    gpu::TextureView output_view;
    gpu::Buffer transfer_buffer;  // "VitrelScreenshotTransferBuffer", row_pitch(tw) × th bytes
    gpu::CachedRenderPipelineId output_pipeline;
    gpu::CachedRenderPipelineId dark_mode_pipeline;
};
struct HasScreenshots {};

// One read-back tile: th rows of row_pitch(tw) bytes; x, y, width, height place its part of the
// image.
struct ScreenshotTile {
    std::vector<std::byte> bytes;
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
};

// The tile matrix T of the pixel window [x, x + tw) × [y, y + th) (y from the top) of a W × H
// image with aspect factors (kx, ky); the tile's view_proj is T · M.
render::Mat4 screenshot_tile_matrix(std::uint32_t x, std::uint32_t y, std::uint32_t tile_width,
                                    std::uint32_t tile_height, std::uint32_t width, std::uint32_t height, float kx,
                                    float ky);
// The aspect factors (kx, ky) that keep a view of aspect `base` whole in an image of aspect `image`.
std::pair<float, float> screenshot_aspect_factors(float base, float image);

// Stitches the tiles (in rendering order) into the W × H image.
ScreenshotImage assemble_screenshot_image(const std::vector<ScreenshotTile>& tiles, std::uint32_t width,
                                          std::uint32_t height, std::uint32_t tile_width);

// Render world systems.
void extract_screenshot_requests(engine::World& render_world);  // ExtractSchedule
void prepare_screenshot_buffers(engine::World& render_world);   // RenderSet::PrepareResources
void render_screenshot(engine::World& render_world);            // RenderSet::Render, before render_system

}  // namespace qx::core::passes
