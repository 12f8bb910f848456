/*
 * Camera maths and the per-frame copying of cameras into the render world. Matrices are flat
 * arrays of 16 floats stored column by column, with the translation in elements 12 to 14. For each
 * active camera with a usable target, extraction resolves the target and its pixel size, then
 * builds a projection and a transform matrix and puts both on the camera's render entity. It reads
 * the main world through `MainWorld`, so it has to run during extraction.
 */
#include "qx_render/camera.hpp"

#include "qx_engine/query.hpp"
#include "qx_render/extract.hpp"
#include "qx_shell/window/window.hpp"

#include <cmath>

namespace qx::render {

Mat4 mat4_identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// Computes a * b with column vectors, so b acts on a point first and a second.
Mat4 mat4_mul(const Mat4& a, const Mat4& b) {
    Mat4 out{};
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = sum;
        }
    }
    return out;
}

// Expects a bottom row of 0, 0, 0, 1, so a perspective matrix does not qualify.
Mat4 mat4_inverse_affine(const Mat4& m) {
    // Inverse of the upper 3x3 by cofactors, then the translation.
    const float a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], i = m[10];
    const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const float det = a * A + b * B + c * C;
    // A singular matrix, such as one with a zero scale, gives a zero 3x3 part instead of
    // infinities.
    const float inv = det != 0 ? 1.0f / det : 0.0f;
    Mat4 out = mat4_identity();
    out[0] = A * inv;
    out[1] = B * inv;
    out[2] = C * inv;
    out[4] = -(b * i - c * h) * inv;
    out[5] = (a * i - c * g) * inv;
    out[6] = -(a * h - b * g) * inv;
    out[8] = (b * f - c * e) * inv;
    out[9] = -(a * f - c * d) * inv;
    out[10] = (a * e - b * d) * inv;
    const float tx = m[12], ty = m[13], tz = m[14];
    // The inverse translation is the original one negated and passed through the inverted 3x3, so
    // that part must be filled in first.
    for (int r = 0; r < 3; ++r) out[12 + r] = -(out[r] * tx + out[4 + r] * ty + out[8 + r] * tz);
    return out;
}

// A window packs its generation above its index, as `entity_bits` does: generation 2, index 5
// gives 0x200000005. Textures set the top bit to stay apart from window keys.
std::uint64_t RenderTarget::key() const {
    switch (kind) {
        case Kind::PrimaryWindow: return 0;
        case Kind::Window: return (std::uint64_t{window.generation} << 32) | window.index;
        case Kind::Texture: return texture.texture.id() | (std::uint64_t{1} << 63);
    }
    return 0;
}

// Scales first, then rotates about z by radians, then translates.
Mat4 Transform::compute_matrix() const {
    const float c = std::cos(rotation), s = std::sin(rotation);
    return {c * scale_x, s * scale_x, 0, 0, -s * scale_y, c * scale_y, 0, 0, 0, 0, scale_z, 0, x, y, z, 1};
}

// The view is centred on the origin. With width 800 and scale 1, x = 400 maps to 400 * 2 / 800 =
// 1; scale 2 shows twice the width. The extents must be non-zero and `far` must differ from
// `near`.
Mat4 OrthographicProjection::matrix(float width, float height) const {
    const float half_w = width * scale * 0.5f, half_h = height * scale * 0.5f;
    const float left = -half_w, right = half_w, bottom = -half_h, top = half_h;
    const float rw = 1.0f / (right - left), rh = 1.0f / (top - bottom), rd = 1.0f / (far - near);
    // Reversed depth: depth = (z_view + far) / (far - near), so near -> 1 and far -> 0.
    return {2 * rw, 0, 0, 0, 0, 2 * rh, 0, 0, 0, 0, rd, 0, -(left + right) * rw, -(top + bottom) * rh, far * rd, 1};
}

void extract_cameras(engine::World& render_world) {
    engine::World& main = *render_world.resource<MainWorld>().world;
    auto& links = render_world.init_resource<RenderEntities>();
    std::optional<engine::Entity> primary;
    for (auto [entity] : engine::Query<engine::Entity, engine::With<shell::PrimaryWindow>, engine::With<shell::Window>>(main)) primary = entity;
    // Views of the previous frame go; cameras extracted now get fresh ones.
    std::vector<engine::Entity> old;
    // Entities are gathered first so that no component is removed while the query is still
    // iterating.
    for (auto [entity] : engine::Query<engine::Entity, engine::With<ExtractedCamera>>(render_world)) old.push_back(entity);
    for (engine::Entity e : old) {
        render_world.remove<ExtractedCamera>(e);
        render_world.remove<ExtractedView>(e);
    }
    for (auto [entity, camera, graph] : engine::Query<engine::Entity, const Camera&, const CameraRenderGraph&>(main)) {
        if (!camera.is_active) continue;
        std::optional<std::array<std::uint32_t, 2>> size;
        RenderTarget target = camera.target;
        if (target.kind == RenderTarget::Kind::PrimaryWindow) {
            if (!primary) continue;
            // From here on a primary-window target is an ordinary window target, so the extracted
            // camera names the actual window entity.
            target = {RenderTarget::Kind::Window, *primary, {}};
        }
        float scale_factor = 1;  // physical pixels per logical pixel; a texture has one per pixel
        if (target.kind == RenderTarget::Kind::Window) {
            // The target window may have been despawned since the camera was set up; the camera is
            // then skipped for this frame.
            const shell::Window* window = main.is_alive(target.window) ? main.get<shell::Window>(target.window) : nullptr;
            if (!window) continue;
            size = std::array{window->physical_width(), window->physical_height()};
            if (window->scale_factor() > 0) scale_factor = window->scale_factor();
        } else if (target.texture.texture) {
            const auto extent = target.texture.texture.size();
            size = std::array{extent.width, extent.height};
        }
        // Skips an empty texture target or a zero-sized one, before any render entity is spawned
        // for the camera.
        if (!size || (*size)[0] == 0 || (*size)[1] == 0) continue;
        const Msaa* msaa = main.get<Msaa>(entity);
        const std::uint32_t samples = msaa ? msaa->samples : 1;
        const Viewport viewport = camera.viewport.value_or(Viewport{0, 0, (*size)[0], (*size)[1], 0, 1});
        const auto* projection = main.get<OrthographicProjection>(entity);
        const auto* transform = main.get<Transform>(entity);
        const engine::Entity render_entity = links.get_or_spawn(render_world, entity);
        render_world.insert(render_entity, ExtractedCamera{target, size, camera.viewport, graph.label, camera.order,
                                                           camera.clear_color, samples});
        // The projection works in logical pixels while the viewport stays physical: 1600 pixels at
        // scale factor 2 give a projection 800 units wide.
        render_world.insert(render_entity,
                            ExtractedView{(projection ? *projection : OrthographicProjection{})
                                              .matrix(static_cast<float>(viewport.width) / scale_factor,
                                                      static_cast<float>(viewport.height) / scale_factor),
                                          (transform ? *transform : Transform{}).compute_matrix(), viewport, samples});
    }
}

}  // namespace qx::render
