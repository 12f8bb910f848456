// Blend states (Max included), colour write masks, depth tests, and sampling mip levels through
// views and samplers: what the pipelines of the renderer set, checked on single pixels.

#include "gpu_fixture.hpp"

#include <cmath>

namespace qx::gpu::testing {
namespace {

// Draws one triangle over the whole target without a vertex buffer. Indices 0, 1 and 2 give
// corners (0,0), (2,0) and (0,2), which become (-1,-1), (3,-1) and (-1,3) in clip space, so the
// square from -1 to 1 lies inside. With w at 1, the division leaves draw.depth unchanged as the
// depth.
constexpr const char* FULL_SCREEN_AT_DEPTH = R"(#version 450
layout(set = 0, binding = 0) uniform Draw { vec4 color; float depth; } draw;
void main() {
    vec2 corner = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2));
    gl_Position = vec4(corner * 2.0 - 1.0, draw.depth, 1.0);
}
)";

// Declares the same block as the vertex shader because both stages read one buffer at set 0,
// binding 0; a change to the members must be made in both shaders and in draw_group.
constexpr const char* UNIFORM_COLOR = R"(#version 450
layout(set = 0, binding = 0) uniform Draw { vec4 color; float depth; } draw;
layout(location = 0) out vec4 color;
void main() { color = draw.color; }
)";

// Fixture that draws full-screen triangles onto a single pixel. A test builds pipelines with
// pipeline(), passes them with colours and depths to render(), and compares the floats it gets
// back. SetUp makes the shaders, layout and targets that these helpers share, so the base SetUp,
// and then this one, must have run first.
class FixedFunction : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        layout_ = device_.create_bind_group_layout(
            {"draw", {BindGroupLayoutEntry::uniform(0, ShaderStage::Vertex | ShaderStage::Fragment)}});
        vertex_ = module(FULL_SCREEN_AT_DEPTH, ShaderStage::Vertex);
        fragment_ = module(UNIFORM_COLOR, ShaderStage::Fragment);
        // One pixel is enough since each draw covers the whole target. CopySrc is set here and not
        // on the depth texture because only the colour is read back.
        target_ = device_.create_texture({.label = "target",
                                          .size = {1, 1, 1},
                                          .format = TextureFormat::Rgba8Unorm,
                                          .usage = TextureUsage::RenderAttachment | TextureUsage::CopySrc});
        depth_ = device_.create_texture({.label = "depth",
                                         .size = {1, 1, 1},
                                         .format = TextureFormat::Depth32Float,
                                         .usage = TextureUsage::RenderAttachment});
    }

    // Without a depth argument the pipeline has no depth state, which suits passes begun without a
    // depth attachment.
    RenderPipeline pipeline(ColorTargetState target, std::optional<DepthStencilState> depth = std::nullopt) {
        auto created = device_.create_render_pipeline(
            {.label = "fixed function",
             .layout = device_.create_pipeline_layout({"draw", {layout_}}),
             .vertex = {vertex_, {}},
             .depth_stencil = depth,
             .fragment = FragmentState{fragment_, {target}}});
        // An ASSERT cannot be used in a function that returns a value, so a failure is recorded
        // here and an empty pipeline is returned.
        EXPECT_TRUE(created.has_value());
        return created.value_or(RenderPipeline{});
    }

    BindGroup draw_group(const std::array<float, 4>& color, float depth) {
        // Follows the std140 layout of the Draw block: the colour fills bytes 0 to 15 and depth
        // sits at byte 16. The block's size rounds up to 32 bytes, hence the three zeros that pad
        // the list to eight floats.
        const std::vector<float> values{color[0], color[1], color[2], color[3], depth, 0, 0, 0};
        Buffer buffer = device_.create_buffer_init({"draw", 0, BufferUsage::Uniform}, bytes_of(values));
        return device_.create_bind_group({"draw", layout_, {{0, BufferBinding{buffer}}}});
    }

    struct Draw {
        RenderPipeline pipeline;
        std::array<float, 4> color;
        // Draws that run without a depth test leave this out; 0.5 lies inside the 0 to 1 clip
        // range, so the triangle is not clipped away.
        float depth = 0.5f;
    };

    // Clears the pixel to `clear` (and depth to 0), draws, returns the pixel as floats.
    std::array<float, 4> render(Color clear, const std::vector<Draw>& draws, bool with_depth) {
        CommandEncoder encoder = device_.create_command_encoder();
        {
            RenderPassDescriptor descriptor{.label = "draws",
                                            .color_attachments = {{.view = target_.create_view(),
                                                                   .load = LoadOp::Clear,
                                                                   .clear_value = clear}}};
            // The attachment must agree with the pipelines in `draws`: pass true when they were
            // built with a Depth32Float state, false when they have none.
            if (with_depth) {
                descriptor.depth_stencil_attachment = RenderPassDepthAttachment{.view = depth_.create_view(),
                                                                                .depth_load = LoadOp::Clear};
            }
            // The pass is local to this block, so it is destroyed before encoder.finish() is
            // called below.
            RenderPass pass = encoder.begin_render_pass(descriptor);
            for (const Draw& draw : draws) {
                pass.set_pipeline(draw.pipeline);
                // Each draw gets a buffer and bind group of its own. The draws run only after
                // submit, so one shared buffer rewritten in this loop would not keep a separate
                // colour and depth for each.
                pass.set_bind_group(0, draw_group(draw.color, draw.depth));
                pass.draw({0, 3}, {0, 1});
            }
        }
        queue_.submit({encoder.finish()});
        const auto bytes = read_texture(target_);
        // Rgba8Unorm stores red first, and byte 255 stands for 1.0, so 0 and 1 come back exactly
        // while 0.5 comes back as 127 or 128 over 255.
        return {static_cast<float>(bytes[0]) / 255.0f, static_cast<float>(bytes[1]) / 255.0f,
                static_cast<float>(bytes[2]) / 255.0f, static_cast<float>(bytes[3]) / 255.0f};
    }

    BindGroupLayout layout_;
    ShaderModule vertex_;
    ShaderModule fragment_;
    Texture target_;
    Texture depth_;
};

// Each case draws `src` once over a pixel cleared to `dst` and compares the result with values
// worked out by hand from the blend equation.
TEST_F(FixedFunction, BlendStatesAndWriteMasksCombineSourceAndTarget) {
    const Color dst{0.2, 0.4, 0.6, 0.8};
    const std::array<float, 4> src{0.5f, 0.25f, 1.0f, 0.5f};
    const BlendComponent over{BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendOperation::Add};
    // Max and Min ignore the blend factors in Vulkan, so the One values here have no effect on the
    // result.
    const BlendComponent max{BlendFactor::One, BlendFactor::One, BlendOperation::Max};
    const BlendComponent alpha_over{BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha, BlendOperation::Add};
    const BlendComponent min{BlendFactor::One, BlendFactor::One, BlendOperation::Min};
    struct Case {
        const char* name;
        ColorTargetState target;
        std::array<float, 4> expected;
    };
    // Premultiplied over gives red 0.5 + 0.2 * (1 - 0.5) = 0.6, and blue 1.0 + 0.6 * 0.5 = 1.3
    // before clamping. Alpha over also scales the source by its alpha: red 0.5 * 0.5 + 0.2 * 0.5 =
    // 0.35. The alpha of both is max(0.5, 0.8) = 0.8. Masked channels keep the value of `dst`.
    const Case cases[] = {
        {"replace", {}, src},
        {"premultiplied over, alpha max", {.blend = BlendState{over, max}}, {0.6f, 0.45f, 1.3f, 0.8f}},
        {"alpha over, alpha max", {.blend = BlendState{alpha_over, max}}, {0.35f, 0.325f, 0.8f, 0.8f}},
        {"min", {.blend = BlendState{min, min}}, {0.2f, 0.25f, 0.6f, 0.5f}},
        {"red and alpha only", {.write_mask = ColorWrite::Red | ColorWrite::Alpha}, {0.5f, 0.4f, 0.6f, 0.5f}},
        {"no writes", {.write_mask = COLOR_WRITES_NONE}, {0.2f, 0.4f, 0.6f, 0.8f}},
    };
    for (const Case& c : cases) {
        const auto pixel = render(dst, {{pipeline(c.target), src}}, false);
        for (int i = 0; i < 4; ++i) {
            // The target cannot hold more than 1, so an expected 1.3 is compared as 1.0. The
            // tolerance is one and a half 8-bit steps, which leaves room for rounding.
            EXPECT_NEAR(pixel[i], std::min(c.expected[i], 1.0f), 1.5 / 255) << c.name << " channel " << i;
        }
    }
}

// Depth is cleared to 0, so with GreaterEqual the first draw passes at any depth in range. Colours
// use only 0 and 1, which survive 8-bit storage, so the pixels can be compared exactly.
TEST_F(FixedFunction, DepthTestsKeepTheGreaterDepthOrDrawOverEverything) {
    const std::array<float, 4> red{1, 0, 0, 1};
    const std::array<float, 4> green{0, 1, 0, 1};
    RenderPipeline greater_equal = pipeline({}, DepthStencilState{TextureFormat::Depth32Float, true,
                                                                  CompareFunction::GreaterEqual});
    RenderPipeline always = pipeline({}, DepthStencilState{TextureFormat::Depth32Float, false, CompareFunction::Always});
    // Red passes against 0 and stores 0.7; green then fails because 0.3 is less than 0.7.
    EXPECT_EQ(render({}, {{greater_equal, red, 0.7f}, {greater_equal, green, 0.3f}}, true), red);
    EXPECT_EQ(render({}, {{greater_equal, red, 0.3f}, {greater_equal, green, 0.3f}}, true), green) << "a tie: later wins";
    // Green is behind red's 0.7 and would fail GreaterEqual, yet Always lets it through.
    EXPECT_EQ(render({}, {{greater_equal, red, 0.7f}, {always, green, 0.1f}}, true), green);
}

// Compiled with "#version 450" and a LOD define in front.
constexpr const char* SAMPLE_LEVEL = R"(
layout(set = 1, binding = 0) uniform texture2D image;
layout(set = 1, binding = 1) uniform sampler image_sampler;
layout(location = 0) out vec4 color;
void main() {
    vec2 uv = gl_FragCoord.xy / 2.0;
    color = textureLod(sampler2D(image, image_sampler), uv, LOD);
}
)";

TEST_F(FixedFunction, MipLevelsAreSampledThroughViewsAndSamplers) {
    // Level 0 is 4x4 of one colour; level 1 is 2x2 of four others.
    Texture image = device_.create_texture({.label = "image",
                                            .size = {4, 4, 1},
                                            .mip_level_count = 2,
                                            .format = TextureFormat::Rgba8Unorm,
                                            .usage = TextureUsage::TextureBinding | TextureUsage::CopyDst});
    // On a little-endian host the lowest byte is red, so level 0 is opaque grey and level 1 is
    // red, green, blue and white. Grey is not among the level 1 colours, so reading the wrong
    // level cannot pass.
    const std::vector<uint32_t> level0(16, 0xFF808080u);
    const std::vector<uint32_t> level1{0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
    // The 16 and the 8 are bytes per row: four texels of 4 bytes in level 0, two in level 1.
    queue_.write_texture({image, 0}, bytes_of(level0), {0, 16, std::nullopt}, {4, 4, 1});
    queue_.write_texture({image, 1}, bytes_of(level1), {0, 8, std::nullopt}, {2, 2, 1});
    Sampler nearest = device_.create_sampler({.label = "nearest"});
    BindGroupLayout layout = device_.create_bind_group_layout(
        {"image",
         {BindGroupLayoutEntry::texture_2d(0, ShaderStage::Fragment, TextureSampleType::Float),
          BindGroupLayoutEntry::sampler_of(1, ShaderStage::Fragment, SamplerBindingType::Filtering)}});
    Texture target = device_.create_texture({.label = "target",
                                             .size = {2, 2, 1},
                                             .format = TextureFormat::Rgba8Unorm,
                                             .usage = TextureUsage::RenderAttachment | TextureUsage::CopySrc});
    struct Case {
        const char* name;
        TextureViewDescriptor view;
        const char* lod;
    };
    // Two routes to the same texels: the full view with lod 1, and a view that starts at level 1,
    // where lod 0 already means the image's level 1.
    const Case cases[] = {{"level 1 by lod", {}, "1.0"}, {"level 1 by view", {.base_mip_level = 1}, "0.0"}};
    for (const Case& c : cases) {
        // #version has to come before everything but blanks and comments, so the define follows
        // it. SAMPLE_LEVEL begins with a newline, which ends the define line; without it the first
        // layout declaration would become part of LOD.
        const std::string source = std::string("#version 450\n#define LOD ") + c.lod + SAMPLE_LEVEL;
        auto spirv = compile_glsl(source, ShaderStage::Fragment, "sample_level.glsl");
        ASSERT_TRUE(spirv.has_value()) << spirv.error().message;
        // Set 0 is the fixture's layout, needed by the shared vertex shader, and set 1 holds the
        // image and sampler. The order in the pipeline layout must match the set numbers in the
        // shaders.
        auto pipeline = device_.create_render_pipeline(
            {.label = "sample",
             .layout = device_.create_pipeline_layout({"image", {layout_, layout}}),
             .vertex = {vertex_, {}},
             .fragment = FragmentState{*device_.create_shader_module("sample", *spirv), {ColorTargetState{}}}});
        ASSERT_TRUE(pipeline.has_value());
        CommandEncoder encoder = device_.create_command_encoder();
        {
            RenderPass pass = encoder.begin_render_pass(
                {.label = "sample", .color_attachments = {{.view = target.create_view(), .load = LoadOp::Clear}}});
            pass.set_pipeline(*pipeline);
            // The fragment shader here ignores the colour, but the vertex shader still reads the
            // depth from this group.
            pass.set_bind_group(0, draw_group({0, 0, 0, 0}, 0.0f));
            pass.set_bind_group(1, device_.create_bind_group(
                                       {"image", layout, {{0, image.create_view(c.view)}, {1, nearest}}}));
            pass.draw({0, 3}, {0, 1});
        }
        queue_.submit({encoder.finish()});
        // Pixel centres 0.5 and 1.5 divided by 2 give uv 0.25 and 0.75, the centres of a 2x2
        // level's texels. Each target pixel therefore equals one texel, and the rows come back in
        // the order of level1.
        EXPECT_EQ(as<uint32_t>(read_texture(target)), level1) << c.name;
    }
}

}  // namespace
}  // namespace qx::gpu::testing
