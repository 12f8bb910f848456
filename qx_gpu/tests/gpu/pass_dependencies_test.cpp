// Work that reads what an earlier pass wrote sees it, with no barrier written by the caller: a
// per-sample pass writes a storage buffer, a multisampled colour attachment and a multisampled
// depth attachment; the next pass reads all three (the attachments as textures).

#include "gpu_fixture.hpp"

namespace qx::gpu::testing {
namespace {

// Draws into multisampled colour and depth attachments while a fragment shader also fills a
// storage buffer per sample, then has a second pass in the same encoder read all three into one
// result buffer. Both passes use the same three-vertex triangle and the same uniform block,
// reached through a dynamic offset. The result is copied to a mappable buffer and compared on the
// CPU, word by word, with values recomputed from pixel and sample. The expected values are exact,
// so a read that comes too early shows up as a mismatch.
constexpr const char* FULL_SCREEN = R"(#version 450
void main() {
    vec2 corner = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.5, 1.0);
}
)";

// Reading gl_SampleID makes the shader run once per sample instead of once per pixel. Pixel (1,
// 2), sample 3 gets index (2 * 4 + 1) * 4 + 3 = 39 and the word 0x80010203. The top bit keeps the
// word of pixel (0, 0), sample 0 from being zero, so it differs from memory that was never
// written. Red is a whole number of 255ths, which an 8-bit unorm channel stores exactly.
constexpr const char* WRITE_SAMPLES = R"(#version 450
layout(set = 0, binding = 0) uniform Shape { uint width; uint height; uint samples; } shape;
layout(set = 0, binding = 1) buffer Samples { uint words[]; } samples;
layout(location = 0) out vec4 color;
void main() {
    uvec2 pixel = uvec2(gl_FragCoord.xy);
    uint index = (pixel.y * shape.width + pixel.x) * shape.samples + uint(gl_SampleID);
    samples.words[index] = (pixel.x << 16) | (pixel.y << 8) | uint(gl_SampleID) | 0x80000000u;
    color = vec4(float(gl_SampleID + 1) / 255.0, 0.0, 0.0, 1.0);
}
)";

// Runs once per pixel, because its target is single-sampled, and loops over the samples itself.
// Each sample takes three consecutive result words: the stored word, the red channel turned back
// into an integer, and the raw bits of the depth. Sample index 39 fills words 117 to 119. The
// extension is what lets texelFetch take a texture without a sampler.
constexpr const char* READ_SAMPLES = R"(#version 450
#extension GL_EXT_samplerless_texture_functions : require
layout(set = 0, binding = 0) uniform Shape { uint width; uint height; uint samples; } shape;
layout(set = 0, binding = 1) readonly buffer Samples { uint words[]; } samples;
layout(set = 0, binding = 2) buffer Result { uint words[]; } result;
layout(set = 0, binding = 3) uniform texture2DMS colors;
layout(set = 0, binding = 4) uniform texture2DMS depths;
layout(location = 0) out vec4 color;
void main() {
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    for (int i = 0; i < int(shape.samples); ++i) {
        uint index = (uint(pixel.y) * shape.width + uint(pixel.x)) * shape.samples + uint(i);
        result.words[index * 3 + 0] = samples.words[index];
        result.words[index * 3 + 1] = uint(round(texelFetch(colors, pixel, i).r * 255.0));
        result.words[index * 3 + 2] = floatBitsToUint(texelFetch(depths, pixel, i).r);
    }
    color = vec4(0.0);
}
)";

using PassDependencies = GpuTest;

TEST_F(PassDependencies, NextPassSeesStorageAndAttachmentsOfThePassBefore) {
    constexpr uint32_t SIZE = 4;
    constexpr uint32_t SAMPLES = 4;
    // 256 is also WebGPU's default alignment for dynamic uniform offsets, so a smaller value may
    // be rejected.
    constexpr uint32_t SHAPE_OFFSET = 256;  // exercises the dynamic offset
    // 4 * 4 pixels with 4 samples give 64 entries: 256 bytes of sample words and 768 bytes of
    // results at three words each.
    constexpr uint64_t WORDS = SIZE * SIZE * SAMPLES;

    const std::vector<uint32_t> shape_words{0, 0, 0, 0, SIZE, SIZE, SAMPLES, 0};
    // 68 words, with the shape in the last four and zeros before it. Were the offset ignored, the
    // shaders would read a width and sample count of 0, and the reader's loop would write nothing.
    std::vector<uint32_t> shape_bytes(SHAPE_OFFSET / 4 + 4, 0);
    std::copy(shape_words.begin() + 4, shape_words.end(), shape_bytes.begin() + SHAPE_OFFSET / 4);
    Buffer shape = device_.create_buffer_init({"shape", 0, BufferUsage::Uniform}, bytes_of(shape_bytes));
    Buffer samples = device_.create_buffer({"samples", WORDS * 4, BufferUsage::Storage});
    Buffer result = device_.create_buffer({"result", WORDS * 12, BufferUsage::Storage | BufferUsage::CopySrc});
    Buffer readback = device_.create_buffer({"readback", WORDS * 12, BufferUsage::MapRead | BufferUsage::CopyDst});
    auto target = [&](const char* label, TextureFormat format, uint32_t samples_per_pixel, bool sampled) {
        return device_.create_texture(
            {.label = label,
             .size = {SIZE, SIZE, 1},
             .sample_count = samples_per_pixel,
             .format = format,
             .usage = sampled ? TextureUsage::RenderAttachment | TextureUsage::TextureBinding
                              : TextureUsages(TextureUsage::RenderAttachment)});
    };
    Texture colors = target("colors", TextureFormat::Rgba8Unorm, SAMPLES, true);
    Texture depths = target("depths", TextureFormat::Depth32Float, SAMPLES, true);
    // The reading pass needs an attachment to rasterise into, but its contents are not checked.
    // One sample per pixel keeps the reader at one invocation per pixel.
    Texture plain = target("plain", TextureFormat::Rgba8Unorm, 1, false);

    const ShaderStages fragment = ShaderStage::Fragment;
    // Binding 0 is the one with a dynamic offset, so each set_bind_group call passes exactly one.
    // The 16 bytes cover the three uints of Shape, rounded up to a uniform block's 16-byte
    // alignment.
    BindGroupLayout write_layout = device_.create_bind_group_layout(
        {"write", {BindGroupLayoutEntry::uniform(0, fragment, true, 16), BindGroupLayoutEntry::storage(1, fragment, false)}});
    BindGroupLayout read_layout = device_.create_bind_group_layout(
        {"read",
         {BindGroupLayoutEntry::uniform(0, fragment, true, 16), BindGroupLayoutEntry::storage(1, fragment, true),
          BindGroupLayoutEntry::storage(2, fragment, false),
          BindGroupLayoutEntry::texture_2d(3, fragment, TextureSampleType::UnfilterableFloat, true),
          BindGroupLayoutEntry::texture_2d(4, fragment, TextureSampleType::UnfilterableFloat, true)}});
    // The window is bytes 0 to 16, and the dynamic offset moves it to 256 to 272, the end of the
    // buffer. A larger window would run past it.
    BindGroup write_group = device_.create_bind_group(
        {"write", write_layout, {{0, BufferBinding{shape, 0, 16}}, {1, BufferBinding{samples}}}});
    BindGroup read_group = device_.create_bind_group(
        {"read",
         read_layout,
         {{0, BufferBinding{shape, 0, 16}}, {1, BufferBinding{samples}}, {2, BufferBinding{result}},
          {3, colors.create_view()}, {4, depths.create_view()}}});

    ShaderModule vertex = module(FULL_SCREEN, ShaderStage::Vertex);
    // The sample count and depth format have to match the attachments of the write pass. With
    // CompareFunction::Always the triangle's depth of 0.5 replaces the cleared value whatever that
    // value is.
    auto writer = device_.create_render_pipeline(
        {.label = "write samples",
         .layout = device_.create_pipeline_layout({"write", {write_layout}}),
         .vertex = {vertex, {}},
         .depth_stencil = DepthStencilState{TextureFormat::Depth32Float, true, CompareFunction::Always},
         .multisample = {.count = SAMPLES},
         .fragment = FragmentState{module(WRITE_SAMPLES, ShaderStage::Fragment), {ColorTargetState{}}}});
    // No depth state and no multisampling, to match a pass that has only the plain target. The
    // write mask drops the shader's colour, so its visible effect is the storage buffer.
    auto reader = device_.create_render_pipeline(
        {.label = "read samples",
         .layout = device_.create_pipeline_layout({"read", {read_layout}}),
         .vertex = {vertex, {}},
         .fragment = FragmentState{module(READ_SAMPLES, ShaderStage::Fragment),
                                   {ColorTargetState{.write_mask = COLOR_WRITES_NONE}}}});
    // Both are dereferenced below, so the test has to stop here if either failed.
    ASSERT_TRUE(writer && reader);

    const uint32_t offsets[] = {SHAPE_OFFSET};
    CommandEncoder encoder = device_.create_command_encoder("dependent passes");
    {
        // The scope ends this pass before the next one begins on the same encoder.
        RenderPass pass = encoder.begin_render_pass(
            {.label = "write",
             .color_attachments = {{.view = colors.create_view(), .load = LoadOp::Clear}},
             .depth_stencil_attachment = RenderPassDepthAttachment{.view = depths.create_view(),
                                                                   .depth_load = LoadOp::Clear}});
        pass.set_pipeline(*writer);
        pass.set_bind_group(0, write_group, offsets);
        pass.draw({0, 3}, {0, 1});
    }
    {
        RenderPass pass = encoder.begin_render_pass(
            {.label = "read", .color_attachments = {{.view = plain.create_view(), .load = LoadOp::Clear}}});
        pass.set_bind_group(0, read_group, offsets);  // before the pipeline, as WebGPU allows
        pass.set_pipeline(*reader);
        pass.draw({0, 3}, {0, 1});
    }
    // The copy is one more dependency without a barrier: it reads what the second pass wrote from
    // its fragment shader.
    encoder.copy_buffer_to_buffer(result, 0, readback, 0, WORDS * 12);
    queue_.submit({encoder.finish()});
    const auto words = as<uint32_t>(read_buffer(readback));

    for (uint32_t y = 0; y < SIZE; ++y) {
        for (uint32_t x = 0; x < SIZE; ++x) {
            for (uint32_t sample = 0; sample < SAMPLES; ++sample) {
                // The same formula as in both shaders; a change to one has to be made in all three
                // places.
                const uint64_t index = (uint64_t{y} * SIZE + x) * SAMPLES + sample;
                EXPECT_EQ(words[index * 3], (x << 16) | (y << 8) | sample | 0x80000000u) << x << "," << y;
                EXPECT_EQ(words[index * 3 + 1], sample + 1) << x << "," << y;
                // 0x3F000000 is the bit pattern of 0.5f, the depth the vertex shader gives every
                // vertex, so it holds across the whole triangle.
                EXPECT_EQ(words[index * 3 + 2], 0x3F000000u) << "depth 0.5 at " << x << "," << y;
            }
        }
    }
}

}  // namespace
}  // namespace qx::gpu::testing
