/*
 * Turns one frame of ImGui draw data into a single render pass over a target texture.
 * GuiRenderer::create builds what depends on the device and the target format; render then
 * refreshes the atlas if needed, merges the geometry of the command lists into one vertex and one
 * index buffer, and records a draw per visible command. The bind group first comes into being in
 * upload_atlas, so the upload has to precede the pass. Data goes through the device's queue, while
 * the draws are recorded into the caller's encoder, which is not submitted here.
 */
#include "gui_renderer.hpp"

#include <shader_compiler.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace qx::engine::gui {
namespace {

// Positions in the GUI's units become clip space (y up) through a scale and an offset.
constexpr const char* VERTEX_SHADER = R"(#version 450
layout(set = 0, binding = 0) uniform Frame { vec2 scale; vec2 offset; } frame;
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 color;
layout(location = 0) out vec2 out_uv;
layout(location = 1) out vec4 out_color;
void main() {
    out_uv = uv;
    out_color = color;
    gl_Position = vec4(position * frame.scale + frame.offset, 0.0, 1.0);
}
)";

// The output is premultiplied by alpha; the pipeline blends One, OneMinusSrcAlpha. The GUI's
// colours are sRGB values: on an sRGB target, which encodes what it stores, they are decoded
// first so that they arrive unchanged.
constexpr const char* FRAGMENT_SHADER = R"(
layout(set = 0, binding = 1) uniform texture2D atlas;
layout(set = 0, binding = 2) uniform sampler atlas_sampler;
layout(location = 0) in vec2 uv;
layout(location = 1) in vec4 color;
layout(location = 0) out vec4 out_color;
vec3 srgb_to_linear(vec3 c) {
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), greaterThan(c, vec3(0.04045)));
}
void main() {
    vec4 c = color * texture(sampler2D(atlas, atlas_sampler), uv);
#ifdef SRGB_TARGET
    c.rgb = srgb_to_linear(c.rgb);
#endif
    out_color = vec4(c.rgb * c.a, c.a);
}
)";

// Lower bound for both geometry buffers, so that a small GUI does not go through a series of tiny
// reallocations as it grows.
constexpr std::uint64_t MIN_BUFFER_BYTES = 64 * 1024;

std::expected<gpu::ShaderModule, gpu::GpuError> shader(const gpu::Device& device, const char* source,
                                                        gpu::ShaderStage stage, const char* name) {
    auto spirv = gpu::compile_glsl(source, stage, name);
    if (!spirv) {
        return std::unexpected(spirv.error());
    }
    return device.create_shader_module(name, *spirv);
}

// A buffer at least `needed` bytes (and a power of two), the old one when it is large enough.
gpu::Buffer grown(const gpu::Device& device, gpu::Buffer buffer, std::uint64_t needed,
                  gpu::BufferUsage usage, const char* label) {
    // An empty handle counts as too small, so the first frame allocates.
    if (buffer && buffer.size() >= needed) {
        return buffer;
    }
    // Rounding up leaves room for the GUI to grow a little without a new buffer each time: 70000
    // bytes give 131072, and 100 bytes give the minimum of 65536. The old contents are not copied,
    // which is fine because write_geometry rewrites the whole frame.
    const std::uint64_t size = std::bit_ceil(std::max(needed, MIN_BUFFER_BYTES));
    return device.create_buffer({label, size, usage | gpu::BufferUsage::CopyDst});
}

}  // namespace

std::expected<GuiRenderer, gpu::GpuError> GuiRenderer::create(const gpu::Device& device,
                                                              gpu::TextureFormat target_format) {
    GuiRenderer renderer;
    renderer.device_ = device;
    auto vertex = shader(device, VERTEX_SHADER, gpu::ShaderStage::Vertex, "gui_vertex.glsl");
    // GLSL wants the version directive before anything else, so the define goes between it and the
    // shader body. That is why FRAGMENT_SHADER has no version line of its own.
    const std::string fragment_source =
        std::string("#version 450\n") + (gpu::is_srgb_format(target_format) ? "#define SRGB_TARGET\n" : "") +
        FRAGMENT_SHADER;
    auto fragment = shader(device, fragment_source.c_str(), gpu::ShaderStage::Fragment, "gui_fragment.glsl");
    if (!vertex) {
        return std::unexpected(vertex.error());
    }
    if (!fragment) {
        return std::unexpected(fragment.error());
    }
    using gpu::BindGroupLayoutEntry;
    // The binding numbers and stages here must match the shaders' declarations and the entries of
    // the bind group made in upload_atlas.
    renderer.layout_ = device.create_bind_group_layout(
        {"gui",
         {BindGroupLayoutEntry::uniform(0, gpu::ShaderStage::Vertex),
          BindGroupLayoutEntry::texture_2d(1, gpu::ShaderStage::Fragment, gpu::TextureSampleType::Float),
          BindGroupLayoutEntry::sampler_of(2, gpu::ShaderStage::Fragment,
                                           gpu::SamplerBindingType::Filtering)}});
    // The shader has already multiplied colour by alpha, so the source factor is One. White at
    // alpha 0.25 arrives as 0.25 and is added to 0.75 of what the target holds.
    const gpu::BlendComponent over{gpu::BlendFactor::One, gpu::BlendFactor::OneMinusSrcAlpha,
                                   gpu::BlendOperation::Add};
    // The vertex attributes and the 16-bit index format used in render depend on these sizes:
    // position 8, uv 8 and colour 4 bytes make 20. An ImGui configured with 32-bit indices stops
    // the build here instead of drawing garbage.
    static_assert(sizeof(ImDrawVert) == 20 && sizeof(ImDrawIdx) == 2);
    auto pipeline = device.create_render_pipeline(
        {.label = "gui",
         .layout = device.create_pipeline_layout({"gui", {renderer.layout_}}),
         .vertex = {*vertex,
                    {{.array_stride = sizeof(ImDrawVert),
                      .attributes = {{gpu::VertexFormat::Float32x2, offsetof(ImDrawVert, pos), 0},
                                     {gpu::VertexFormat::Float32x2, offsetof(ImDrawVert, uv), 1},
                                     {gpu::VertexFormat::Unorm8x4, offsetof(ImDrawVert, col), 2}}}}},
         .fragment = gpu::FragmentState{*fragment,
                                        {gpu::ColorTargetState{.format = target_format,
                                                               .blend = gpu::BlendState{over, over}}}}});
    if (!pipeline) {
        return std::unexpected(pipeline.error());
    }
    renderer.pipeline_ = *pipeline;
    renderer.sampler_ = device.create_sampler({.label = "gui atlas",
                                               .mag_filter = gpu::FilterMode::Linear,
                                               .min_filter = gpu::FilterMode::Linear});
    // Sixteen bytes are the two vec2 of the shader's Frame block, written as four floats in
    // render.
    renderer.uniforms_ = device.create_buffer(
        {"gui frame", 16, gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst});
    return renderer;
}

void GuiRenderer::upload_atlas(ImFontAtlas& atlas) {
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    // ImGui builds the atlas at this call if that has not happened yet. The pixels remain the
    // atlas's property and are not freed here.
    atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    QX_ASSERT(pixels != nullptr && width > 0 && height > 0, "the font atlas has no pixels");
    const gpu::Extent3d size{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 1};
    // A rebuilt atlas of the same size reuses the texture. When the size changes, the bind group
    // has to be made again too, since it refers to a view of the old texture.
    if (!atlas_texture_ || !(atlas_texture_.size() == size)) {
        atlas_texture_ = device_.create_texture(
            {.label = "gui atlas",
             .size = size,
             .format = gpu::TextureFormat::Rgba8Unorm,
             .usage = gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopyDst});
        bind_group_ = device_.create_bind_group({"gui",
                                                 layout_,
                                                 {{0, gpu::BufferBinding{uniforms_}},
                                                  {1, atlas_texture_.create_view()},
                                                  {2, sampler_}}});
    }
    const auto bytes = std::as_bytes(
        std::span(pixels, static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4));
    device_.queue().write_texture({atlas_texture_}, bytes, {0, size.width * 4, std::nullopt}, size);
}

// Joins the lists in CmdLists order. The loop in render advances its offsets in that same order,
// so a change to one loop must be made in the other.
void GuiRenderer::write_geometry(const ImDrawData& draw_data) {
    const auto vertex_bytes = static_cast<std::uint64_t>(draw_data.TotalVtxCount) * sizeof(ImDrawVert);
    // Index data is padded to the 4-byte granularity of buffer writes.
    const auto index_bytes = (static_cast<std::uint64_t>(draw_data.TotalIdxCount) * sizeof(ImDrawIdx) + 3) / 4 * 4;
    vertex_buffer_ = grown(device_, vertex_buffer_, vertex_bytes, gpu::BufferUsage::Vertex, "gui vertices");
    index_buffer_ = grown(device_, index_buffer_, index_bytes, gpu::BufferUsage::Index, "gui indices");

    std::vector<std::byte> vertices;
    std::vector<std::byte> indices;
    vertices.reserve(vertex_bytes);
    indices.reserve(index_bytes);
    for (const ImDrawList* list : std::span(draw_data.CmdLists.Data, static_cast<std::size_t>(draw_data.CmdLists.Size))) {
        const auto v = std::as_bytes(std::span(list->VtxBuffer.Data, static_cast<std::size_t>(list->VtxBuffer.Size)));
        const auto i = std::as_bytes(std::span(list->IdxBuffer.Data, static_cast<std::size_t>(list->IdxBuffer.Size)));
        vertices.insert(vertices.end(), v.begin(), v.end());
        indices.insert(indices.end(), i.begin(), i.end());
    }
    // Adds zero bytes up to the padded size: three indices take 6 bytes, index_bytes is 8, and two
    // are appended. The draws do not read them, as their ranges come from the commands' element
    // counts.
    indices.resize(index_bytes);
    if (!vertices.empty()) {
        device_.queue().write_buffer(vertex_buffer_, 0, vertices);
        device_.queue().write_buffer(index_buffer_, 0, indices);
    }
}

void GuiRenderer::render(gpu::CommandEncoder& encoder, const gpu::Texture& target,
                         const ImDrawData& draw_data, ImFontAtlas& atlas,
                         std::uint64_t atlas_generation) {
    // The separate flag is needed because uploaded_generation_ starts at 0, which could also be
    // the generation of the first atlas.
    if (!uploaded_ || atlas_generation != uploaded_generation_) {
        upload_atlas(atlas);
        uploaded_generation_ = atlas_generation;
        uploaded_ = true;
    }
    const gpu::Extent3d size = target.size();
    const ImVec2 origin = draw_data.DisplayPos;
    const ImVec2 extent = draw_data.DisplaySize;
    const ImVec2 clip_scale = draw_data.FramebufferScale;
    // Comes after the atlas upload, so even an empty frame delivers a new atlas. The extent check
    // also protects the divisions below from zero.
    if (draw_data.TotalVtxCount == 0 || extent.x <= 0 || extent.y <= 0) {
        return;
    }
    write_geometry(draw_data);
    // Maps DisplayPos to the clip-space corner (-1, 1) and the opposite corner to (1, -1); y is
    // negated because the GUI's y points down. With origin.x 100 and extent.x 800, the scale is
    // 0.0025 and the offset -1.25, so x 100 becomes -1 and x 900 becomes 1.
    const std::array<float, 4> frame{2.0F / extent.x, -2.0F / extent.y,
                                     -1.0F - origin.x * 2.0F / extent.x,
                                     1.0F + origin.y * 2.0F / extent.y};
    device_.queue().write_buffer(uniforms_, 0, std::as_bytes(std::span(frame)));

    gpu::RenderPass pass = encoder.begin_render_pass(
        {.label = "gui", .color_attachments = {{.view = target.create_view(), .load = gpu::LoadOp::Load}}});
    pass.set_pipeline(pipeline_);
    pass.set_bind_group(0, bind_group_);
    pass.set_vertex_buffer(0, vertex_buffer_);
    pass.set_index_buffer(index_buffer_, gpu::IndexFormat::Uint16);
    pass.set_viewport(0, 0, static_cast<float>(size.width), static_cast<float>(size.height), 0, 1);

    std::uint32_t list_vertex_offset = 0;
    std::uint32_t list_index_offset = 0;
    for (const ImDrawList* list : std::span(draw_data.CmdLists.Data, static_cast<std::size_t>(draw_data.CmdLists.Size))) {
        for (const ImDrawCmd& command : list->CmdBuffer) {
            if (command.UserCallback != nullptr) {
                // ImDrawCallback_ResetRenderState is a marker value and not a real function, so
                // calling it would crash.
                if (command.UserCallback != ImDrawCallback_ResetRenderState) {
                    command.UserCallback(list, &command);
                }
                continue;
            }
            // The one bind group set for the pass holds the atlas, so a command with another
            // texture would be drawn with the wrong image.
            if (command.TextureId != atlas.TexID) {
                spdlog::warn("GUI draw command with an unknown texture skipped");
                continue;
            }
            // The clip rectangle in target pixels, clamped to the target.
            const float x0 = std::clamp((command.ClipRect.x - origin.x) * clip_scale.x, 0.0F, float(size.width));
            const float y0 = std::clamp((command.ClipRect.y - origin.y) * clip_scale.y, 0.0F, float(size.height));
            const float x1 = std::clamp((command.ClipRect.z - origin.x) * clip_scale.x, 0.0F, float(size.width));
            const float y1 = std::clamp((command.ClipRect.w - origin.y) * clip_scale.y, 0.0F, float(size.height));
            // A rectangle wholly outside the target collapses to zero width or height through the
            // clamping and ends here.
            if (x1 <= x0 || y1 <= y0 || command.ElemCount == 0) {
                continue;
            }
            // The clamping makes these conversions to unsigned valid and keeps the scissor inside
            // the target. At scale 2 and origin 0 on a 500 by 500 target, the clip (-10, 20, 300,
            // 200) becomes x 0, y 40, width 500, height 360.
            pass.set_scissor_rect(static_cast<std::uint32_t>(x0), static_cast<std::uint32_t>(y0),
                                  static_cast<std::uint32_t>(x1 - x0), static_cast<std::uint32_t>(y1 - y0));
            // A list's indices count from its own first vertex, so its place in the shared buffer
            // is added as the base vertex. After a first list of 100 vertices and 150 indices, a
            // command with IdxOffset 30, VtxOffset 0 and 6 elements draws indices 180 to 185 with
            // base 100.
            const std::uint32_t first = list_index_offset + command.IdxOffset;
            pass.draw_indexed({first, first + command.ElemCount},
                              static_cast<std::int32_t>(list_vertex_offset + command.VtxOffset), {0, 1});
        }
        // Advances by the whole list, whether or not its commands were drawn, because
        // write_geometry copied all of it.
        list_vertex_offset += static_cast<std::uint32_t>(list->VtxBuffer.Size);
        list_index_offset += static_cast<std::uint32_t>(list->IdxBuffer.Size);
    }
    pass.end();
}

}  // namespace qx::engine::gui
