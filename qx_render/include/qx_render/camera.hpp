#pragma once
// Cameras and views. Main world: `Camera`, `CameraRenderGraph`, `OrthographicProjection`,
// `Transform`, `Msaa`, resource `ClearColor`. Render world (made by extraction each frame):
// `ExtractedCamera` and `ExtractedView` on the camera's render entity.
//
// Matrices are column-major 4x4 floats. The orthographic projection maps the visible area to clip
// space with y up and depth 0..1 (near plane at depth 1, reversed-z, far at 0).

#include "qx_engine/world.hpp"
#include "qx_gpu/device.hpp"
#include "qx_render/render_graph.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace qx::render {

using Mat4 = std::array<float, 16>;  // column-major
Mat4 mat4_identity();
Mat4 mat4_mul(const Mat4& a, const Mat4& b);
Mat4 mat4_inverse_affine(const Mat4& m);  // for rotation, scale and translation matrices

struct Transform {
    float x = 0, y = 0, z = 0;  // translation
    float rotation = 0;         // radians, counter-clockwise about z
    float scale_x = 1, scale_y = 1, scale_z = 1;
    [[nodiscard]] Mat4 compute_matrix() const;  // translation * rotation * scale
};

struct Viewport {  // physical pixels within the render target
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    float min_depth = 0, max_depth = 1;
    friend bool operator==(const Viewport&, const Viewport&) = default;
};

struct ClearColorConfig {
    enum class Kind : std::uint8_t { Default, Custom, None };
    Kind kind = Kind::Default;  // Default: the ClearColor resource
    gpu::Color color;
};

struct ClearColor {  // resource: the clear colour of cameras without one of their own
    gpu::Color color{0.1, 0.1, 0.1, 1.0};
};

// A texture a camera renders into instead of a window.
struct TextureTarget {
    gpu::Texture texture;  // 1 sample, RenderAttachment
    gpu::TextureView view;
};

struct RenderTarget {
    enum class Kind : std::uint8_t { PrimaryWindow, Window, Texture };
    Kind kind = Kind::PrimaryWindow;
    engine::Entity window;          // Kind::Window
    TextureTarget texture;  // Kind::Texture
    // Equal for two targets that draw into the same window or texture (after extraction, where
    // PrimaryWindow has become Window).
    [[nodiscard]] std::uint64_t key() const;
};

struct Camera {
    int order = 0;  // cameras render in increasing order
    bool is_active = true;
    std::optional<Viewport> viewport;
    ClearColorConfig clear_color;
    RenderTarget target;
};

struct CameraRenderGraph {
    RenderLabel label;
};

struct Msaa {  // on a camera: samples of its main textures (1, 2, 4 or 8)
    std::uint32_t samples = 4;
};

struct OrthographicProjection {
    float near = 0;
    float far = 1000;
    float scale = 1;  // world units per logical pixel (a window's physical pixels / its scale factor)
    // Centred on the camera; width and height in logical pixels.
    [[nodiscard]] Mat4 matrix(float width, float height) const;
};

// ---- render world -------------------------------------------------------------------------------

struct ExtractedCamera {
    RenderTarget target;
    std::optional<std::array<std::uint32_t, 2>> physical_target_size;  // empty: target unknown
    std::optional<Viewport> viewport;
    RenderLabel render_graph;
    int order = 0;
    ClearColorConfig clear_color;
    std::uint32_t sample_count = 1;
};

struct ExtractedView {
    Mat4 projection;
    Mat4 transform;  // world from view
    Viewport viewport;  // the camera's viewport, or the whole target
    std::uint32_t sample_count = 1;
    std::optional<Mat4> clip_from_world{};  // when set, used as the view-projection unchanged
    [[nodiscard]] Mat4 view_projection() const {
        return clip_from_world ? *clip_from_world : mat4_mul(projection, mat4_inverse_affine(transform));
    }
};

// Extract: cameras with a known target size get ExtractedCamera and ExtractedView.
void extract_cameras(engine::World& render_world);

}  // namespace qx::render
