// The output and dark-mode pipelines on per-sample colours: a helper pipeline writes white into
// chosen samples of a 4-sample texture (the rest stay transparent black), then the real final
// pipeline resolves it into a one-sample target.

#include "frame_app.hpp"
#include "passes/final_passes.hpp"

#include <gtest/gtest.h>

namespace qx::core::passes {
namespace {

constexpr std::uint32_t SIDE = 64;

std::shared_ptr<const gpu::ShaderSource> source(std::string name, std::string text) {
    return std::make_shared<const gpu::ShaderSource>(gpu::ShaderSource{std::move(name), std::move(text)});
}

struct Resolve {
    bool dark;
    gpu::TextureFormat target;
    // Without the target's own sRGB encoding on write, the linear value the shader puts out can be
    // read directly: 0.2140 × 255 is about 55.
    bool decode_into_unorm;  // the sRGB variant written into a UNORM target: its raw output
    std::array<std::uint8_t, 3> background;
    std::uint32_t white_samples;  // sample mask of the helper draw
    int expected;                 // every colour channel of every pixel
};

// The last case fixes the order of work. Inverting each drawn sample first gives two black and two
// white ones, so 128; averaging first would see plain white everywhere and could not give a half
// tone.
TEST(FinalResolve, SamplesCountByCoverageAndDarkModeInvertsOnlyDrawnOnes) {
    const Resolve cases[] = {
        {false, gpu::TextureFormat::Rgba8Unorm, false, {0, 0, 0}, 0b0011, 128},       // 0.5
        {false, gpu::TextureFormat::Rgba8UnormSrgb, false, {0, 0, 0}, 0b0011, 128},   // stored encoded, about 0.5
        {false, gpu::TextureFormat::Rgba8UnormSrgb, true, {0, 0, 0}, 0b0011, 55},     // to_linear(0.5) = 0.2140
        {false, gpu::TextureFormat::Rgba8Unorm, false, {25, 25, 25}, 0b0000, 25},     // alpha 0: background
        {true, gpu::TextureFormat::Rgba8Unorm, false, {25, 25, 25}, 0b1111, 0},       // covered white: black
        {true, gpu::TextureFormat::Rgba8Unorm, false, {25, 25, 25}, 0b0000, 25},      // background unchanged
        {true, gpu::TextureFormat::Rgba8Unorm, false, {255, 255, 255}, 0b0011, 128},  // (0 + 0 + 1 + 1) / 4
    };
    gpu_assets::render_testing::RenderWorldApp r{testing::add_frame_plugins};
    const auto& device = r.device;
    auto& cache = *r.app.world().resource<render::RenderPipelineCache>().cache;
    VitrelOutputTexturePipeline output;
    VitrelDarkModePipeline dark;
    // Copies both pipeline resources out of the render world, since they are specialized later,
    // outside this callback.
    r.in_render_world([&](engine::World& w) {
        output = w.resource<VitrelOutputTexturePipeline>();
        dark = w.resource<VitrelDarkModePipeline>();
    });
    // Indices 0, 1 and 2 give (-1, -1), (-1, 3) and (3, -1), one triangle that covers the whole
    // target without vertex buffers.
    const auto helper_vertex = source("helper_vertex", R"(#version 450
void vert_main() {
    uint c = uint(gl_VertexIndex);
    gl_Position = vec4(float(c >> 1) * 4.0 - 1.0, float(c & 1u) * 4.0 - 1.0, 0.0, 1.0);
})");
    // MASK is not declared in the source; the pipeline descriptor supplies it for each case.
    // Samples whose bit is 0 keep the clear value, so mask 0 leaves the texture fully transparent.
    const auto helper_fragment = source("helper_fragment", R"(#version 450
layout(location = 0) out vec4 color;
void frag_main() {
    color = vec4(1.0);
    gl_SampleMask[0] = int(MASK);
})");
    const gpu::Extent3d size{SIDE, SIDE, 1};
    for (const auto& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.dark << " " << int(k.target) << " " << k.white_samples);
        // No format is named here or in the helper's ColorTargetState, so the two defaults must
        // agree. The sample count of 4 must likewise match the helper's multisample state.
        const auto samples = device.create_texture({.label = "samples", .size = size, .sample_count = 4,
                                                    .usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::TextureBinding});
        const auto target_format = k.decode_into_unorm ? gpu::TextureFormat::Rgba8Unorm : k.target;
        const auto out = device.create_texture({.label = "out", .size = size, .format = target_format,
                                                .usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc});
        auto helper = cache.block_on_render_pipeline(cache.queue_render_pipeline(
            {.label = "helper",
             .layout = {},
             .vertex = {.stage = {helper_vertex, "vert_main"}, .buffers = {}},
             .multisample = {.count = 4},
             .fragment = gpu::CachedFragmentState{{helper_fragment, "frag_main", {{"MASK", k.white_samples}}},
                                                  {gpu::ColorTargetState{}}}}));
        // Specializing by k.target picks the shader variant; the next line then replaces just the
        // attachment format, which has to equal that of the out texture for the pass to be valid.
        auto descriptor = k.dark ? dark.specialize({k.target, 1}) : output.specialize(k.target);
        descriptor.fragment->targets[0]->format = target_format;
        auto final = cache.block_on_render_pipeline(cache.queue_render_pipeline(descriptor));
        ASSERT_TRUE(helper.has_value() && final.has_value());
        // The output pipeline's layout serves the dark pipeline as well, so the two must stay
        // compatible.
        const auto group = device.create_bind_group(
            {.label = "view target", .layout = output.layout, .entries = {{0, samples.create_view()}}});
        // The background colour travels in the vertex index: blue in bits 24 to 31, green in 16 to
        // 23, red in 8 to 15. The low byte stays free for the vertex number, so {25, 25, 25}
        // starts at 0x19191900.
        const std::uint32_t first = std::uint32_t(k.background[2]) << 24 | std::uint32_t(k.background[1]) << 16 |
                                    std::uint32_t(k.background[0]) << 8;
        auto encoder = device.create_command_encoder("resolve");
        {
            auto pass = encoder.begin_render_pass({.label = "helper",
                                                   .color_attachments = {{.view = samples.create_view(),
                                                                          .load = gpu::LoadOp::Clear,
                                                                          .clear_value = {0, 0, 0, 0}}}});
            pass.set_pipeline(*helper);
            pass.draw({0, 3}, {0, 1});
            pass.end();
        }
        {
            auto pass = encoder.begin_render_pass(
                {.label = "final", .color_attachments = {{.view = out.create_view(), .load = gpu::LoadOp::Load}}});
            pass.set_pipeline(*final);
            pass.set_bind_group(0, group);
            // Three vertices from first onwards differ only in the low byte, 0 to 2, so all of
            // them carry the same background. Even white ends at 0xFFFFFF03 and doesn't overflow.
            pass.draw({first, first + 3}, {0, 1});
            pass.end();
        }
        device.queue().submit({encoder.finish()});
        const auto pixels = engine::testing::read_texture(device, out);
        // Guards the loop below, which would pass without checking anything if no pixels came
        // back.
        ASSERT_EQ(pixels.size(), std::size_t(SIDE) * SIDE);
        for (const auto& p : pixels) {
            // A tolerance of 1 is needed because 0.5 × 255 = 127.5 may be stored as 127 or 128.
            for (int c = 0; c < 3; ++c) ASSERT_NEAR(p[c], k.expected, 1) << c;
            ASSERT_EQ(p[3], 255);
        }
    }
    r.validation.check();
}

}  // namespace
}  // namespace qx::core::passes
