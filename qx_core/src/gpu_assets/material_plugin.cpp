/*
 * Builds what the material kinds share on the GPU side: bind-group layouts, bind groups, vertex
 * layouts and shader registration. The plugin template registers shaders in build and creates the
 * layout in finish; preparation then calls the bind-group steps with that layout. A step that
 * returns nullopt makes its material wait for a later frame, while a MaterialBindGroup, even one
 * with no group inside, counts as ready. Binding numbers in the layout entries and in the steps
 * must stay in agreement.
 */
#include "gpu_assets/material_plugin.hpp"

#include "qx_base/panic.hpp"
#include "qx_render/render_plugin.hpp"

#include <cstring>
#include <string>

namespace qx::core::gpu_assets {
namespace {

constexpr gpu::ShaderStages FRAGMENT = gpu::ShaderStage::Fragment;
// Size of the four floats from highlight_uniform (4 x 4 bytes); the layout entry and the buffer
// both use it, so they change together.
constexpr std::uint64_t HIGHLIGHT_UNIFORM_BYTES = 16;

}  // namespace

// Also the layout of every kind built on ImageInputs, and the base of the image-and-mask layout.
std::vector<gpu::BindGroupLayoutEntry> msdf_layout_entries() {
    return {gpu::BindGroupLayoutEntry::texture_2d(0, FRAGMENT, gpu::TextureSampleType::Float),
            gpu::BindGroupLayoutEntry::sampler_of(1, FRAGMENT, gpu::SamplerBindingType::Filtering)};
}

std::vector<gpu::BindGroupLayoutEntry> image_mask_layout_entries() {
    // Starting from the shared entries keeps texture and sampler at bindings 0 and 1 in both
    // layouts; the mask follows at 2.
    auto entries = msdf_layout_entries();
    entries.push_back(gpu::BindGroupLayoutEntry::storage(2, FRAGMENT, true, 4));
    return entries;
}

std::vector<gpu::BindGroupLayoutEntry> highlight_layout_entries() {
    return {gpu::BindGroupLayoutEntry::uniform(0, FRAGMENT, false, HIGHLIGHT_UNIFORM_BYTES)};
}

namespace {

// An invalid handle gives the same null as an image that is not resident, so a material holding
// one waits until it is replaced or removed.
const VitrelGpuImage* resident_image(const engine::Handle<VitrelImage>& image, const RenderVitrelImages& images) {
    return image.valid() ? images.get(image.id()) : nullptr;
}

// The layout is empty only for kinds without entries, and their step never comes here; for the
// others finish must have run first.
const gpu::BindGroupLayout& layout_of(std::string_view label, const MaterialBindGroupInputs& in) {
    QX_ASSERT(in.layout.has_value(), "{} is built without its bind-group layout", label);
    return *in.layout;
}

}  // namespace

// Both inputs are looked up before anything is created, so a material that is retried every frame
// costs only lookups while it waits.
MaterialBindGroupStep image_mask_bind_group(std::string_view label, const engine::Handle<VitrelImage>& image,
                                            const engine::Handle<VitrelStorageBuffer>& mask,
                                            const MaterialBindGroupInputs& in) {
    const auto* gpu_image = resident_image(image, in.images);
    if (gpu_image == nullptr) return std::nullopt;
    const auto* buffer = mask.valid() ? in.buffers.get(mask.id()) : nullptr;
    if (buffer == nullptr) return std::nullopt;
    return MaterialBindGroup{in.device.create_bind_group({.label = std::string(label),
                                                          .layout = layout_of(label, in),
                                                          .entries = {{0, gpu_image->texture_view},
                                                                      {1, gpu_image->sampler},
                                                                      {2, gpu::BufferBinding{*buffer}}}})};
}

MaterialBindGroupStep image_bind_group(std::string_view label, const engine::Handle<VitrelImage>& image,
                                       const MaterialBindGroupInputs& in) {
    // The image record supplies both view and sampler, so this one lookup decides whether the step
    // is ready.
    const auto* gpu_image = resident_image(image, in.images);
    if (gpu_image == nullptr) return std::nullopt;
    return MaterialBindGroup{in.device.create_bind_group({.label = std::string(label),
                                                          .layout = layout_of(label, in),
                                                          .entries = {{0, gpu_image->texture_view},
                                                                      {1, gpu_image->sampler}}})};
}

// For example {255, 128, 0, 255} becomes about {1, 0.502, 0, 1}. Alpha is not multiplied into the
// colour here; the highlight kind's blend state does that through its SrcAlpha factor.
std::array<float, 4> highlight_uniform(std::array<std::uint8_t, 4> color) {
    std::array<float, 4> out{};
    for (std::size_t i = 0; i < 4; ++i) out[i] = float(color[i]) / 255.0f;
    return out;
}

MaterialBindGroupStep highlight_bind_group(std::string_view label, std::array<std::uint8_t, 4> color,
                                           const MaterialBindGroupInputs& in) {
    // A named local, because the byte span passed to create_buffer_init views this array.
    const auto uniform = highlight_uniform(color);
    // The contents go in at creation and the usage is Uniform alone, so the buffer is not
    // rewritten: a changed colour gets a new buffer and bind group.
    const gpu::Buffer buffer = in.device.create_buffer_init(
        {.label = "VitrelHighlightMaterialUniformBuffer", .size = HIGHLIGHT_UNIFORM_BYTES, .usage = gpu::BufferUsage::Uniform},
        std::as_bytes(std::span(uniform)));
    return MaterialBindGroup{in.device.create_bind_group(
        {.label = std::string(label), .layout = layout_of(label, in), .entries = {{0, gpu::BufferBinding{buffer}}}})};
}

gpu::VertexBufferLayout gpu_vertex_layout(const VertexBufferLayout& layout) {
    gpu::VertexBufferLayout out{.array_stride = layout.array_stride, .attributes = {}};
    for (const auto& attribute : layout.attributes) {
        // Only a starting value, replaced by each case below. A new VertexFormat needs its own
        // case, or it would pass through as Float32x2.
        gpu::VertexFormat format = gpu::VertexFormat::Float32x2;
        switch (attribute.format) {
            case VertexFormat::Float32x2: format = gpu::VertexFormat::Float32x2; break;
            case VertexFormat::Float32x3: format = gpu::VertexFormat::Float32x3; break;
            case VertexFormat::Float32x4: format = gpu::VertexFormat::Float32x4; break;
            case VertexFormat::Uint32x3: format = gpu::VertexFormat::Uint32x3; break;
            case VertexFormat::Uint32x4: format = gpu::VertexFormat::Uint32x4; break;
        }
        out.attributes.push_back({format, attribute.offset, attribute.shader_location});
    }
    return out;
}

void register_material_shaders(engine::App& app, std::optional<MaterialShaderFile> vertex,
                               std::optional<MaterialShaderFile> fragment) {
    const auto* cache = app.world().get_resource<render::RenderPipelineCache>();
    // The pipeline cache has to be in the main world before a material plugin is built.
    QX_ASSERT(cache != nullptr && cache->cache != nullptr, "the material plugins need the pipeline cache");
    // The three modules are added on each call, so also for the blend kinds, which pass no shader
    // files of their own.
    add_embedded_shader_module(cache->cache->composer(), "vitrel_render::mask_buffer_format",
                               "mask_buffer_format.glsl");
    add_embedded_shader_module(cache->cache->composer(), "vitrel_render::mask_sampling", "mask_sampling.glsl");
    add_embedded_shader_module(cache->cache->composer(), "vitrel_render::msdf_coverage", "msdf_coverage.glsl");
    const VitrelShaders& shaders = vitrel_shaders(app);
    for (const auto& file : {vertex, fragment}) {
        // The source is stored under the kind's fixed handle, so two kinds sharing a file, such as
        // image_vertex.glsl, have separate entries.
        if (file) shaders.insert(file->handle, embedded_shader_source(file->file_name));
    }
}

std::optional<gpu::BindGroupLayout> create_material_layout(engine::App& app, std::string_view kind_name,
                                                           std::vector<gpu::BindGroupLayoutEntry> entries) {
    (void)render::render_app(app);  // panics without a render world
    const auto* device = app.world().get_resource<render::RenderDevice>();
    // Checked before the empty-entries return, so kinds without a layout need the device as well.
    QX_ASSERT(device != nullptr, "the material plugin of {} finishes without a GPU device", kind_name);
    // No entries means no layout object, and the kind's records then carry no bind group.
    if (entries.empty()) return std::nullopt;
    return device->device.create_bind_group_layout(
        {.label = std::string(kind_name) + "BindGroupLayout", .entries = std::move(entries)});
}

}  // namespace qx::core::gpu_assets
