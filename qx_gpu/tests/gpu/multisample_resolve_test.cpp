// A 4x multisampled triangle resolved into a single-sample texture: inner pixels full, pixels the
// edge halves get two of four samples, outer pixels nothing; clip space has y up.

#include "gpu_fixture.hpp"

namespace qx::gpu::testing {
namespace {

constexpr const char* VERTEX = R"(#version 450
layout(location = 0) in vec2 position;
void main() { gl_Position = vec4(position, 0.0, 1.0); }
)";

constexpr const char* FRAGMENT = R"(#version 450
layout(location = 0) out vec4 color;
void main() { color = vec4(1.0); }
)";

using MultisampleResolve = GpuTest;

// Draws a white triangle whose long edge runs through the diagonal pixels, resolves it, and checks
// each pixel by which side of the diagonal it is on.
TEST_F(MultisampleResolve, EdgePixelsAverageTheirCoveredSamples) {
    constexpr uint32_t SIZE = 8;
    // Only `resolved` is read back, so it alone has CopySrc. Its size and format match this
    // texture, as a resolve requires.
    Texture msaa = device_.create_texture({.label = "msaa",
                                           .size = {SIZE, SIZE, 1},
                                           .sample_count = 4,
                                           .format = TextureFormat::Rgba8Unorm,
                                           .usage = TextureUsage::RenderAttachment});
    Texture resolved = device_.create_texture({.label = "resolved",
                                               .size = {SIZE, SIZE, 1},
                                               .format = TextureFormat::Rgba8Unorm,
                                               .usage = TextureUsage::RenderAttachment | TextureUsage::CopySrc});
    // Bottom-left half of the target: in pixels, below the diagonal from (0, 0) to (8, 8).
    const std::vector<float> corners{-1, -1, 1, -1, -1, 1};
    Buffer vertices = device_.create_buffer_init({"triangle", 0, BufferUsage::Vertex}, bytes_of(corners));

    // The stride of 8 bytes is two floats, one corner. The sample count must equal that of the
    // msaa attachment.
    auto pipeline = device_.create_render_pipeline(
        {.label = "solid",
         .layout = device_.create_pipeline_layout({}),
         .vertex = {module(VERTEX, ShaderStage::Vertex), {{8, VertexStepMode::Vertex, {{VertexFormat::Float32x2, 0, 0}}}}},
         .multisample = {.count = 4},
         .fragment = FragmentState{module(FRAGMENT, ShaderStage::Fragment), {ColorTargetState{}}}});
    ASSERT_TRUE(pipeline.has_value()) << pipeline.error().message;

    CommandEncoder encoder = device_.create_command_encoder();
    {
        // The resolve belongs to the pass itself, so no separate copy is recorded.
        RenderPass pass = encoder.begin_render_pass(
            {.label = "triangle",
             .color_attachments = {{.view = msaa.create_view(), .resolve_target = resolved.create_view(),
                                    .load = LoadOp::Clear, .store = StoreOp::Store}}});
        pass.set_pipeline(*pipeline);
        pass.set_vertex_buffer(0, vertices);
        pass.draw({0, 3}, {0, 1});
    }
    queue_.submit({encoder.finish()});
    const auto texels = read_texture(resolved);

    for (uint32_t y = 0; y < SIZE; ++y) {
        for (uint32_t x = 0; x < SIZE; ++x) {
            // Rows are tightly packed with 4 bytes a texel: x = 3, y = 5 starts at (5 * 8 + 3) * 4
            // = 172, with alpha at 175.
            const auto red = static_cast<int>(texels[(y * SIZE + x) * 4]);
            const auto alpha = static_cast<int>(texels[(y * SIZE + x) * 4 + 3]);
            // The triangle is white with alpha 1 over a clear of zeros, so averaging scales both
            // channels alike.
            EXPECT_EQ(red, alpha) << x << "," << y;
            // Texel rows count downwards while clip space has y up, so the bottom-left half is
            // where y exceeds x. If y were flipped, pixel (0, 0) would be fully covered instead of
            // halved.
            if (y > x) {
                EXPECT_EQ(red, 255) << "inside at " << x << "," << y;
            } else if (y < x) {
                EXPECT_EQ(red, 0) << "outside at " << x << "," << y;
            } else {
                // Two covered samples of four give 255 * 2 / 4 = 127.5, which may be stored as 127
                // or 128.
                EXPECT_NEAR(red, 128, 1) << "edge at " << x << "," << y;
            }
        }
    }
}

}  // namespace
}  // namespace qx::gpu::testing
