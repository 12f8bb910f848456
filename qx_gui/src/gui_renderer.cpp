/*
 * Draws a frame snapshot over an existing image with two pipelines that differ only in their
 * fragment shader, one for straight and one for premultiplied vertex colours. create builds what
 * does not depend on a frame; render then uploads a new atlas, packs the lists into one vertex and
 * one index buffer, and issues a scissored draw for each visible command in order. Texture, bind
 * group and buffers last between frames and are replaced only when they no longer fit. The target
 * format is fixed in the pipelines, so one renderer serves one format.
 */
#include "gui_renderer.hpp"

#include "qx_gpu/shader_compiler.hpp"
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace qx::gui {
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
    vec4 t = texture(sampler2D(atlas, atlas_sampler), uv);
#ifdef PREMULTIPLIED_VERTEX
    // The colour is already premultiplied: its alpha only says how much of the target it hides.
    vec3 rgb = color.rgb * t.rgb;
#ifdef SRGB_TARGET
    rgb = srgb_to_linear(rgb);
#endif
    out_color = vec4(rgb * t.a, color.a * t.a);
#else
    vec4 c = color * t;
#ifdef SRGB_TARGET
    c.rgb = srgb_to_linear(c.rgb);
#endif
    out_color = vec4(c.rgb * c.a, c.a);
#endif
}
)";

// Smallest size for a new buffer, so that small frames fit without regrowing it.
constexpr std::uint64_t MIN_BUFFER_BYTES = 64 * 1024;

// Compiles GLSL to SPIR-V and wraps it in a module; a compile error is passed on unchanged, so
// callers check one result for both steps.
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
    if (buffer && buffer.size() >= needed) {
        return buffer;
    }
    // Powers of two keep slowly growing frames from reallocating each time: 70,000 bytes give a
    // buffer of 131,072, and 1,000 bytes give the 65,536 minimum. The old contents are not carried
    // over, which is fine because write_geometry refills both buffers from the start.
    const std::uint64_t size = std::bit_ceil(std::max(needed, MIN_BUFFER_BYTES));
    return device.create_buffer({label, size, usage | gpu::BufferUsage::CopyDst});
}

}  // namespace

std::expected<GuiRenderer, gpu::GpuError> GuiRenderer::create(const gpu::Device& device,
                                                              gpu::TextureFormat target_format) {
    GuiRenderer renderer;
    renderer.device_ = device;
    auto vertex = shader(device, VERTEX_SHADER, gpu::ShaderStage::Vertex, "gui_vertex.glsl");
    // GLSL wants the version line ahead of other code, so FRAGMENT_SHADER has none and the defines
    // are slipped in between.
    const std::string fragment_source =
        std::string("#version 450\n") + (gpu::is_srgb_format(target_format) ? "#define SRGB_TARGET\n" : "") +
        FRAGMENT_SHADER;
    auto fragment = shader(device, fragment_source.c_str(), gpu::ShaderStage::Fragment, "gui_fragment.glsl");
    // Swaps the version line for one followed by the extra define, so SRGB_TARGET, if present,
    // carries over to this variant.
    const std::string premultiplied_source = "#version 450\n#define PREMULTIPLIED_VERTEX\n" +
                                             fragment_source.substr(std::string("#version 450\n").size());
    auto premultiplied = shader(device, premultiplied_source.c_str(), gpu::ShaderStage::Fragment,
                                "gui_fragment_premultiplied.glsl");
    if (!vertex) {
        return std::unexpected(vertex.error());
    }
    if (!fragment) {
        return std::unexpected(fragment.error());
    }
    if (!premultiplied) {
        return std::unexpected(premultiplied.error());
    }
    using gpu::BindGroupLayoutEntry;
    renderer.layout_ = device.create_bind_group_layout(
        {"gui",
         {BindGroupLayoutEntry::uniform(0, gpu::ShaderStage::Vertex),
          BindGroupLayoutEntry::texture_2d(1, gpu::ShaderStage::Fragment, gpu::TextureSampleType::Float),
          BindGroupLayoutEntry::sampler_of(2, gpu::ShaderStage::Fragment,
                                           gpu::SamplerBindingType::Filtering)}});
    // Source plus target times one minus source alpha, for colour and alpha alike. White at alpha
    // 0.5 leaves the shader as 0.5, and over a target value of 0.2 it gives 0.5 + 0.2 * 0.5 = 0.6.
    const gpu::BlendComponent over{gpu::BlendFactor::One, gpu::BlendFactor::OneMinusSrcAlpha,
                                   gpu::BlendOperation::Add};
    // The vertex attributes below and the Uint16 index format in render rely on ImGui's default
    // layout; a build with 32-bit indices or a custom vertex type stops here.
    static_assert(sizeof(ImDrawVert) == 20 && sizeof(ImDrawIdx) == 2);
    const gpu::PipelineLayout pipeline_layout = device.create_pipeline_layout({"gui", {renderer.layout_}});
    // Both pipelines share layout and vertex format, so render can switch between them in mid-pass
    // and keep its bind group and buffers.
    auto make_pipeline = [&](const char* label, const gpu::ShaderModule& fragment_module) {
        return device.create_render_pipeline(
            {.label = label,
             .layout = pipeline_layout,
             .vertex = {*vertex,
                        {{.array_stride = sizeof(ImDrawVert),
                          .attributes = {{gpu::VertexFormat::Float32x2, offsetof(ImDrawVert, pos), 0},
                                         {gpu::VertexFormat::Float32x2, offsetof(ImDrawVert, uv), 1},
                                         {gpu::VertexFormat::Unorm8x4, offsetof(ImDrawVert, col), 2}}}}},
             .fragment = gpu::FragmentState{fragment_module,
                                            {gpu::ColorTargetState{.format = target_format,
                                                                   .blend = gpu::BlendState{over, over}}}}});
    };
    auto pipeline = make_pipeline("gui", *fragment);
    auto premultiplied_pipeline = make_pipeline("gui premultiplied", *premultiplied);
    if (!pipeline) {
        return std::unexpected(pipeline.error());
    }
    if (!premultiplied_pipeline) {
        return std::unexpected(premultiplied_pipeline.error());
    }
    renderer.premultiplied_pipeline_ = *premultiplied_pipeline;
    renderer.pipeline_ = *pipeline;
    renderer.sampler_ = device.create_sampler({.label = "gui atlas",
                                               .mag_filter = gpu::FilterMode::Linear,
                                               .min_filter = gpu::FilterMode::Linear});
    // Four floats: the scale and offset pairs of the vertex shader's Frame block, in the order of
    // projection in render.
    renderer.uniforms_ = device.create_buffer(
        {"gui frame", 16, gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst});
    return renderer;
}

void GuiRenderer::upload_atlas(const GuiAtlasImage& image) {
    const gpu::Extent3d size{image.width, image.height, 1};
    // The bind group holds a view of the texture, so the two are made together. An image of the
    // same size overwrites the texels in place and keeps both.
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
    device_.queue().write_texture({atlas_texture_}, std::as_bytes(std::span(image.rgba)),
                                  {0, size.width * 4, std::nullopt}, size);
    uploaded_generation_ = image.generation;
}

// Joins the lists in order into two byte arrays. Indices stay relative to the vertices of their
// own list; render makes up for that with a base vertex for each draw, so both functions must walk
// the lists in the same order.
void GuiRenderer::write_geometry(const GuiFrameSnapshot& frame) {
    std::vector<std::byte> vertices;
    std::vector<std::byte> indices;
    for (const GuiDrawList& list : frame.lists) {
        const auto v = std::as_bytes(std::span(list.vertices));
        const auto i = std::as_bytes(std::span(list.indices));
        vertices.insert(vertices.end(), v.begin(), v.end());
        indices.insert(indices.end(), i.begin(), i.end());
    }
    // Nine 2-byte indices take 18 bytes and are padded to 20. The padding comes after the last
    // list, so it shifts no offsets and is not drawn. Vertices are 20 bytes each and need none.
    indices.resize((indices.size() + 3) / 4 * 4);  // buffer writes go in 4-byte steps
    vertex_buffer_ = grown(device_, vertex_buffer_, vertices.size(), gpu::BufferUsage::Vertex, "gui vertices");
    index_buffer_ = grown(device_, index_buffer_, indices.size(), gpu::BufferUsage::Index, "gui indices");
    device_.queue().write_buffer(vertex_buffer_, 0, vertices);
    device_.queue().write_buffer(index_buffer_, 0, indices);
}

void GuiRenderer::render(gpu::CommandEncoder& encoder, const gpu::TextureView& target,
                         const GuiFrameSnapshot& frame) {
    // Done before the early returns, so an image that comes with an empty frame is still stored
    // for later ones.
    if (frame.atlas && frame.atlas->generation != uploaded_generation_) {
        upload_atlas(*frame.atlas);
    }
    const gpu::Extent3d size = target.size();
    const ImVec2 origin = frame.display_pos;
    const ImVec2 extent = frame.display_size;
    const ImVec2 clip_scale = frame.framebuffer_scale;
    const bool has_geometry = std::any_of(frame.lists.begin(), frame.lists.end(),
                                          [](const GuiDrawList& list) { return !list.indices.empty(); });
    // A zero extent would divide by zero in the projection, and without indices there is nothing
    // to draw.
    if (!has_geometry || extent.x <= 0 || extent.y <= 0) {
        return;
    }
    // Texture coordinates hold only for the atlas generation they were made with; with another,
    // glyphs would sample the wrong texels. Passing this check also means upload_atlas has run, so
    // the bind group exists.
    if (uploaded_generation_ != frame.atlas_generation) {
        spdlog::warn("GUI frame skipped: its font atlas was never uploaded");
        return;
    }
    write_geometry(frame);
    // Maps the display area to clip space and flips y. With origin 0 and extent 800 by 600, scale
    // is (0.0025, -0.0033) and offset (-1, 1), so (0, 0) lands at (-1, 1), the top left, and (800,
    // 600) at (1, -1).
    const std::array<float, 4> projection{2.0F / extent.x, -2.0F / extent.y,
                                          -1.0F - origin.x * 2.0F / extent.x,
                                          1.0F + origin.y * 2.0F / extent.y};
    device_.queue().write_buffer(uniforms_, 0, std::as_bytes(std::span(projection)));

    // Load keeps what earlier passes drew; a clear would wipe the scene under the GUI.
    gpu::RenderPass pass = encoder.begin_render_pass(
        {.label = "gui", .color_attachments = {{.view = target, .load = gpu::LoadOp::Load}}});
    // Tracks which pipeline is bound, so it must start in step with the set_pipeline call below.
    bool premultiplied = false;
    pass.set_pipeline(pipeline_);
    pass.set_bind_group(0, bind_group_);
    pass.set_vertex_buffer(0, vertex_buffer_);
    pass.set_index_buffer(index_buffer_, gpu::IndexFormat::Uint16);
    // The viewport stretches the display area over the whole target, while clip rectangles are
    // scaled by framebuffer_scale. They line up when display size times scale equals the target
    // size, as with 800 by 600 at scale 2 on 1600 by 1200.
    pass.set_viewport(0, 0, static_cast<float>(size.width), static_cast<float>(size.height), 0, 1);

    const auto width = static_cast<float>(size.width);
    const auto height = static_cast<float>(size.height);
    std::uint32_t list_vertex_offset = 0;
    std::uint32_t list_index_offset = 0;
    for (const GuiDrawList& list : frame.lists) {
        for (const GuiDrawCommand& command : list.commands) {
            // Only the atlas is bound, so a command that names another texture cannot be drawn
            // here. The rest of its list still is.
            if (command.texture != frame.atlas_texture) {
                spdlog::warn("GUI draw command with an unknown texture skipped");
                continue;
            }
            // The clip rectangle in target pixels, clamped to the target.
            const float x0 = std::clamp((command.clip_rect.x - origin.x) * clip_scale.x, 0.0F, width);
            const float y0 = std::clamp((command.clip_rect.y - origin.y) * clip_scale.y, 0.0F, height);
            const float x1 = std::clamp((command.clip_rect.z - origin.x) * clip_scale.x, 0.0F, width);
            const float y1 = std::clamp((command.clip_rect.w - origin.y) * clip_scale.y, 0.0F, height);
            // Clamping collapses a rectangle that lies wholly outside the target: one off the left
            // edge ends with x0 and x1 both 0.
            if (x1 <= x0 || y1 <= y0) {
                continue;
            }
            if (command.premultiplied != premultiplied) {
                premultiplied = command.premultiplied;
                pass.set_pipeline(premultiplied ? premultiplied_pipeline_ : pipeline_);
            }
            // The casts round down, so edges at 10.5 and 20.5 become 10 pixels from column 10.
            // Start plus size never passes the clamped far edge, which keeps the scissor inside
            // the target.
            pass.set_scissor_rect(static_cast<std::uint32_t>(x0), static_cast<std::uint32_t>(y0),
                                  static_cast<std::uint32_t>(x1 - x0), static_cast<std::uint32_t>(y1 - y0));
            // Offsets in a command count from its own list. If the list before it had 100 vertices
            // and 150 indices, a command with index offset 30, count 6 and vertex offset 0 draws
            // indices 180 up to 186 with base vertex 100. The base vertex also lets 16-bit indices
            // reach beyond 65,536 vertices in the shared buffer.
            const std::uint32_t first = list_index_offset + command.index_offset;
            pass.draw_indexed({first, first + command.index_count},
                              static_cast<std::int32_t>(list_vertex_offset + command.vertex_offset), {0, 1});
        }
        // Counted in elements, not bytes, and advanced even when all commands of a list were
        // skipped, because write_geometry packed its data anyway.
        list_vertex_offset += static_cast<std::uint32_t>(list.vertices.size());
        list_index_offset += static_cast<std::uint32_t>(list.indices.size());
    }
    pass.end();
}

}  // namespace qx::gui
