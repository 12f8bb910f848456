/*
 * Renders lists of vertex batches with a material's own shaders and blend state, so that their
 * pixels can be compared or their GPU time measured. A MaterialDraw is made for one target size
 * and holds the view matrix as bind group 0. Its pipeline method builds the pipeline of a material
 * kind for a given sample count, and run draws a list of batches in order into fresh textures. The
 * sample count given to pipeline must equal that of the target passed to run. The rectangle helper
 * makes vertex bytes for such a batch.
 */
#pragma once
// Draws the material shaders offscreen: one rgba8unorm target (64 × 64 unless given; the width a
// multiple of 64) with a depth32float buffer compared greater-equal and written, 1 or 4 samples
// (resolved), the view matrix mapping pixel coordinates (y down) to clip space with z unchanged,
// and the kind's layout at group 1. Pixels come back as RGBA bytes. Shared by the materials tests
// and benchmark; a shader or pipeline that cannot be made panics.

#include "gpu_assets/material_plugin.hpp"
#include "qx_gpu/command_encoder.hpp"
#include "qx_gpu/pipeline_cache.hpp"
#include "qx_base/panic.hpp"
#include "qx_render/render_plugin.hpp"
#include "render_support.hpp"

#include <array>
#include <cstring>
#include <span>
#include <vector>

namespace qx::core::gpu_assets::render_testing {

// 64 pixels of 4 bytes make a 256-byte row, the row alignment that WebGPU requires when a texture
// is copied to a buffer; hence the rule that widths are multiples of 64.
inline constexpr std::uint32_t TARGET_SIDE = 64;

using Pixel = std::array<std::uint8_t, 4>;

struct DrawTarget {
    gpu::Color clear{0, 0, 0, 0};
    // With the greater-equal test, a cleared depth of 0 lets through every fragment from z = 0 up,
    // and larger z lies in front.
    float clear_depth = 0.0f;
    // Above 1, the draws go to a multisampled texture that is resolved into the one read back.
    std::uint32_t samples = 1;
};

class MaterialDraw {
public:
    MaterialDraw(const gpu::Device& device, const gpu::ShaderComposer& composer, const VitrelShaders& shaders,
                 std::uint32_t width = TARGET_SIDE, std::uint32_t height = TARGET_SIDE)
        : device_(device), composer_(composer), shaders_(shaders), width_(width), height_(height) {
        view_layout_ = device.create_bind_group_layout(
            {.label = "test view", .entries = {gpu::BindGroupLayoutEntry::uniform(0, gpu::ShaderStage::Vertex, false, 64)}});
        // Column-major: x' = 2x / width - 1, y' = 1 - 2y / height, z' = z.
        const float sx = 2.0f / float(width), sy = 2.0f / float(height);
        // For a width and height of 64, sx and sy are 0.03125, so pixel (16, 48) maps to (0.5 - 1,
        // 1 - 1.5) = (-0.5, -0.5). w stays 1, so a vertex's z is its depth as it stands.
        const std::array<float, 16> matrix{sx, 0, 0, 0, 0, -sy, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
        const auto buffer = device.create_buffer_init({.label = "test view_proj", .size = 64, .usage = gpu::BufferUsage::Uniform},
                                                      std::as_bytes(std::span(matrix)));
        view_group_ = device.create_bind_group(
            {.label = "test view", .layout = view_layout_, .entries = {{0, gpu::BufferBinding{buffer}}}});
    }

    // Builds the pipeline for material M from the shaders, vertex layout and blend state of its
    // kind. Pass no layout for a kind without a material group; its draws then leave the material
    // empty too.
    template <class M>
    gpu::RenderPipeline pipeline(const std::optional<gpu::BindGroupLayout>& material_layout, std::uint32_t samples) {
        using Kind = VitrelMaterialKind<M>;
        // The position in this list is the group number: view 0, material 1, the same numbers that
        // run binds.
        std::vector<gpu::BindGroupLayout> layouts{view_layout_};
        if (material_layout) layouts.push_back(*material_layout);
        const auto vertex = stage(Kind::VERTEX_SHADER->handle, "vert_main", gpu::ShaderStage::Vertex);
        const auto fragment = stage(Kind::FRAGMENT_SHADER->handle, "frag_main", gpu::ShaderStage::Fragment);
        auto made = device_.create_render_pipeline(
            {.label = std::string(Kind::NAME),
             .layout = device_.create_pipeline_layout({.label = "test", .bind_group_layouts = layouts}),
             .vertex = {vertex, {gpu_vertex_layout(vertex_layout<typename Kind::Vertex>)}},
             .primitive = {},
             .depth_stencil = gpu::DepthStencilState{.depth_write_enabled = true,
                                                     .depth_compare = gpu::CompareFunction::GreaterEqual},
             .multisample = {.count = samples},
             .fragment = gpu::FragmentState{fragment, {gpu::ColorTargetState{.blend = Kind::BLEND_STATE}}}});
        // The error is read just when there is one, since the message arguments may be evaluated
        // on success as well.
        QX_ASSERT(made.has_value(), "{}", made ? "" : made.error().message);
        return *made;
    }

    // One draw call per entry: (pipeline, material group or none, vertices as bytes, count).
    struct Draw {
        gpu::RenderPipeline pipeline;
        std::optional<gpu::BindGroup> material;
        std::vector<std::byte> vertices;
        // Counts vertices, not bytes: 6 for one rectangle.
        std::uint32_t count;
    };
    // Draws and reads the pixels back; without `read_back` it only waits for the GPU.
    std::vector<Pixel> run(const DrawTarget& target, const std::vector<Draw>& draws, bool read_back = true) {
        const gpu::Extent3d size{width_, height_, 1};
        // Single-sampled in both cases, as the draw target itself or as the resolve target, and
        // allowed as a copy source for reading back.
        const auto resolved = device_.create_texture(
            {.label = "test out", .size = size, .usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc});
        gpu::Texture multi;
        if (target.samples > 1) {
            multi = device_.create_texture({.label = "test samples", .size = size, .sample_count = target.samples,
                                            .usage = gpu::TextureUsage::RenderAttachment});
        }
        // All attachments of a pass need the same sample count, so the depth texture follows the
        // target's.
        const auto depth = device_.create_texture({.label = "test depth", .size = size, .sample_count = target.samples,
                                                   .format = gpu::TextureFormat::Depth32Float,
                                                   .usage = gpu::TextureUsage::RenderAttachment});
        // One buffer per draw under the same index, kept until the work has been submitted.
        std::vector<gpu::Buffer> buffers;
        for (const auto& draw : draws) {
            buffers.push_back(device_.create_buffer_init({.label = "test vertices", .size = draw.vertices.size(),
                                                          .usage = gpu::BufferUsage::Vertex},
                                                         draw.vertices));
        }
        auto encoder = device_.create_command_encoder("test draw");
        {
            auto pass = encoder.begin_render_pass(
                {.label = "test",
                 .color_attachments = {{.view = target.samples > 1 ? multi.create_view() : resolved.create_view(),
                                        .resolve_target = target.samples > 1 ? resolved.create_view() : gpu::TextureView{},
                                        .load = gpu::LoadOp::Clear,
                                        .clear_value = target.clear}},
                 .depth_stencil_attachment = gpu::RenderPassDepthAttachment{
                     .view = depth.create_view(), .depth_load = gpu::LoadOp::Clear, .depth_clear_value = target.clear_depth}});
            // The order matters: a later draw at equal depth passes the test and blends over the
            // earlier one.
            for (std::size_t i = 0; i < draws.size(); ++i) {
                pass.set_pipeline(draws[i].pipeline);
                pass.set_bind_group(0, view_group_);
                if (draws[i].material) pass.set_bind_group(1, *draws[i].material);
                pass.set_vertex_buffer(0, buffers[i]);
                pass.draw({0, draws[i].count}, {0, 1});
            }
            // The pass has to end before the encoder can be finished.
            pass.end();
        }
        device_.queue().submit({encoder.finish()});
        if (read_back) return engine::testing::read_texture(device_, resolved);
        // Blocks until the GPU is done, so a caller timing run includes the drawing; the returned
        // list is then empty.
        device_.poll(gpu::Device::PollMode::Wait);
        return {};
    }

private:
    // Looks up the shader by its handle and builds the module for one entry point; an unknown
    // handle or a failed build panics with the reason.
    gpu::ShaderModule stage(ShaderHandle handle, const char* entry, gpu::ShaderStage kind) {
        const auto source = shaders_.get(handle);
        QX_ASSERT(source != nullptr, "no shader under handle {}", handle.value);
        auto module = gpu::build_shader_module(device_, composer_, {.shader = source, .entry_point = entry}, kind);
        QX_ASSERT(module.has_value(), "{}", module ? "" : module.error().message);
        return *module;
    }

    gpu::Device device_;
    // The composer and the shaders are held by reference and must outlive this object.
    const gpu::ShaderComposer& composer_;
    const VitrelShaders& shaders_;
    std::uint32_t width_, height_;
    gpu::BindGroupLayout view_layout_;
    gpu::BindGroup view_group_;
};

// The vertices of an axis-aligned rectangle as two triangles.
template <class V, class Make>
std::vector<std::byte> rectangle(float x0, float y0, float x1, float y1, Make&& make) {
    // Two triangles sharing the diagonal from (x0, y0) to (x1, y1), both wound the same way.
    const std::array<std::array<float, 2>, 6> corners{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}}};
    std::vector<V> vertices;
    for (const auto& [x, y] : corners) vertices.push_back(make(x, y));
    const auto bytes = std::as_bytes(std::span(vertices));
    // Copies the bytes, since the span points into the local vector.
    return {bytes.begin(), bytes.end()};
}

}  // namespace qx::core::gpu_assets::render_testing
