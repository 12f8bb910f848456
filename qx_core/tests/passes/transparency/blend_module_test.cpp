// The blend module on the test GPU (validation on): a compute pass evaluates compute_blend,
// compute_knockout_blend and the alpha helpers over a grid of premultiplied colours and alphas
// for all sixteen modes and writes them to a buffer; each value matches the double-precision
// reference of ISO 32000-2 section 11.3 to 1e-5.

#include "../../gpu_assets/render_world_app.hpp"
#include "blend_reference.hpp"
#include "gpu_assets/material_shaders.hpp"
#include "gpu_readback.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <span>

namespace qx::core::passes {
namespace {

namespace ref = core::testing::blend_reference;

// std430: four scalars, then three vec4.
struct Case {
    std::uint32_t mode = 0;
    std::uint32_t form = 0;  // 0 ordinary, 1 knockout, 2 alpha helpers
    // Forms 1 and 2 read k and g; form 0 passes neither to the shader function.
    float k = 1, g = 0;
    // b and s are premultiplied and used by every form, though form 2 reads only their alphas. p
    // is read by form 1 alone.
    std::array<float, 4> b{}, s{}, p{};
};
// 16 bytes of scalars and three vec4 of 16 bytes make 64, which is also the std430 array stride of
// the shader's Case. A field added here has to be added to the struct in PROBE at the same offset,
// or the shader reads shifted values.
static_assert(sizeof(Case) == 64);

// The #import line is not GLSL; the shader composer resolves it, so the module has to be
// registered under that name first. The early return covers the invocations past the last case,
// because the dispatch is rounded up to whole groups of 64.
constexpr const char* PROBE = R"(#version 450
#import vitrel_render::blend
layout(local_size_x = 64) in;
struct Case {
    uint mode;
    uint form;
    float k;
    float g;
    vec4 b;
    vec4 s;
    vec4 p;
};
layout(set = 0, binding = 0) readonly buffer Cases { Case cases[]; };
layout(set = 0, binding = 1) buffer Results { vec4 results[]; };
void comp_main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= uint(cases.length())) {
        return;
    }
    Case c = cases[i];
    if (c.form == 0u) {
        results[i] = blend::compute_blend(c.mode, c.b, c.s);
    } else if (c.form == 1u) {
        results[i] = blend::compute_knockout_blend(c.mode, c.b, c.p, c.s, c.k, c.g);
    } else {
        results[i] = vec4(blend::compute_union(c.b.a, c.s.a), blend::compute_knockout_group_alpha(c.s.a, c.k, c.g), 0.0, 0.0);
    }
}
)";

std::array<float, 4> premultiplied(const std::array<float, 3>& c, float a) { return {c[0] * a, c[1] * a, c[2] * a, a}; }
// Widens the same floats the GPU receives, so rounding of the inputs, such as 0.2f, does not count
// as a difference from the reference.
ref::Rgba wide(const std::array<float, 4>& c) { return {c[0], c[1], c[2], c[3]}; }

std::vector<std::array<float, 4>> colour_grid() {
    // The set includes channels at exactly 0 and 1, where the dividing modes ColorDodge and
    // ColorBurn have their special cases, and greys, whose saturation is zero for the Hue,
    // Saturation, Color and Luminosity modes.
    constexpr std::array<std::array<float, 3>, 9> COLOURS{{{0, 0, 0},
                                                           {1, 1, 1},
                                                           {0.5f, 0.5f, 0.5f},
                                                           {1, 0, 0},
                                                           {0.2f, 0.8f, 0.5f},
                                                           {0.8f, 0.2f, 1},
                                                           {0, 0.5f, 1},
                                                           {0.25f, 0.75f, 0.25f},
                                                           {0.9f, 0.9f, 0.1f}}};
    // Alpha 0 turns every colour into the same transparent black, which tests that
    // un-premultiplying does not divide by zero. The grid has 9 × 5 = 45 entries, with the alpha
    // at index i % 5 and the colour at i / 5.
    constexpr std::array<float, 5> ALPHAS{0, 0.25f, 0.5f, 0.8f, 1};
    std::vector<std::array<float, 4>> out;
    for (const auto& c : COLOURS) {
        for (const float a : ALPHAS) out.push_back(premultiplied(c, a));
    }
    return out;
}

// Takes the same branches on form as the shader does, so a new form has to be added in both
// places. The two zeros of form 2 match the constants the shader writes.
std::array<double, 4> expected(const Case& c) {
    switch (c.form) {
    case 0: return ref::composite(int(c.mode), wide(c.b), wide(c.s));
    case 1: return ref::knockout_composite(int(c.mode), wide(c.b), wide(c.p), wide(c.s), c.k, c.g);
    default: return {ref::unite(c.b[3], c.s[3]), ref::knockout_group_alpha(c.s[3], c.k, c.g), 0, 0};
    }
}

class BlendModule : public ::testing::Test {
protected:
    gpu_assets::render_testing::RenderWorldApp world{[](engine::App&) {}};

    // Runs the probe once over the cases and returns one vec4 per case, in the same order. If the
    // pipeline fails to build, it records a failure and returns an empty vector, so callers check
    // the size before they index.
    std::vector<std::array<float, 4>> run(const std::vector<Case>& cases) {
        const auto& device = world.device;
        auto& cache = *world.app.world().resource<render::RenderPipelineCache>().cache;
        // Has to come before the pipeline is queued, because PROBE imports this module by name.
        gpu_assets::add_embedded_shader_module(cache.composer(), "vitrel_render::blend", "blend.glsl");
        const auto layout = device.create_bind_group_layout(
            {.label = "blend probe",
             .entries = {gpu::BindGroupLayoutEntry::storage(0, gpu::ShaderStage::Compute, true),
                         gpu::BindGroupLayoutEntry::storage(1, gpu::ShaderStage::Compute, false)}});
        const auto id = cache.queue_compute_pipeline(
            {.label = "blend probe",
             .layout = {layout},
             .stage = {std::make_shared<const gpu::ShaderSource>(gpu::ShaderSource{"blend_probe.glsl", PROBE}),
                       "comp_main"}});
        auto pipeline = cache.block_on_compute_pipeline(id);
        // EXPECT and an explicit return stand in for ASSERT, which googletest allows only in
        // functions returning void.
        EXPECT_TRUE(pipeline.has_value()) << (pipeline ? "" : pipeline.error().message);
        if (!pipeline) return {};
        const auto input = device.create_buffer_init(
            {.label = "blend cases", .size = cases.size() * sizeof(Case), .usage = gpu::BufferUsage::Storage},
            std::as_bytes(std::span(cases)));
        // 16 bytes is one vec4 per case. CopySrc is needed because read_buffer copies the results
        // into a mappable buffer.
        const auto output = device.create_buffer({.label = "blend results",
                                                  .size = cases.size() * 16,
                                                  .usage = gpu::BufferUsage::Storage | gpu::BufferUsage::CopySrc});
        const auto group = device.create_bind_group(
            {.label = "blend probe", .layout = layout, .entries = {{0, gpu::BufferBinding{input}}, {1, gpu::BufferBinding{output}}}});
        auto encoder = device.create_command_encoder("blend probe");
        {
            auto pass = encoder.begin_compute_pass("blend probe");
            pass.set_pipeline(*pipeline);
            pass.set_bind_group(0, group);
            // Rounds up to whole workgroups: 32,400 cases give 507 groups, or 32,448 invocations,
            // and the last 48 return early. Four cases still give one group.
            pass.dispatch_workgroups(std::uint32_t((cases.size() + 63) / 64));
            pass.end();
        }
        device.queue().submit({encoder.finish()});
        return testing::read_buffer<std::array<float, 4>>(device, output);
    }

    // Compares every channel with the reference but reports only the first wrong channel of a
    // case, and stops after ten wrong cases so that a broken mode does not flood the log.
    void expect_matches(const std::vector<Case>& cases) {
        const auto results = run(cases);
        // Also stops the test when run returned nothing, before results is indexed.
        ASSERT_EQ(results.size(), cases.size());
        int failures = 0;
        for (std::size_t i = 0; i < cases.size() && failures < 10; ++i) {
            const auto want = expected(cases[i]);
            for (int c = 0; c < 4; ++c) {
                if (std::abs(double(results[i][c]) - want[c]) > 1e-5) {
                    ++failures;
                    const auto& k = cases[i];
                    ADD_FAILURE() << "mode " << k.mode << " form " << k.form << " channel " << c << ": GPU "
                                  << results[i][c] << ", reference " << want[c] << "; b (" << k.b[0] << ", " << k.b[1]
                                  << ", " << k.b[2] << ", " << k.b[3] << ") s (" << k.s[0] << ", " << k.s[1] << ", "
                                  << k.s[2] << ", " << k.s[3] << ") p (" << k.p[0] << ", " << k.p[1] << ", " << k.p[2]
                                  << ", " << k.p[3] << ") k " << k.k << " g " << k.g;
                    break;
                }
            }
        }
    }

    void TearDown() override { world.validation.check(); }
};

TEST_F(BlendModule, EveryModeMatchesTheReferenceOverAGridOfColoursAndAlphas) {
    const auto grid = colour_grid();
    std::vector<Case> cases;
    // 16 modes × 45 backdrops × 45 sources make 32,400 cases.
    for (std::uint32_t mode = 0; mode < 16; ++mode) {
        for (const auto& b : grid) {
            for (const auto& s : grid) cases.push_back({.mode = mode, .form = 0, .b = b, .s = s});
        }
    }
    expect_matches(cases);
}

TEST_F(BlendModule, EveryKnockoutModeMatchesTheReferenceForShapesZeroHalfAndOne) {
    const auto grid = colour_grid();
    std::vector<Case> cases;
    for (std::uint32_t mode = 0; mode < 16; ++mode) {
        // Even indices for b and odd ones for s thin the grid to 23 × 22 pairs, which gives 24,288
        // cases over three shapes and 16 modes. Since there are five alphas, an odd number, both
        // halves still contain all of them.
        for (std::size_t i = 0; i < grid.size(); i += 2) {
            for (std::size_t j = 1; j < grid.size(); j += 2) {
                for (const float k : {0.0f, 0.5f, 1.0f}) {
                    // Picks p from the grid by a fixed mix of i and j, so it varies without
                    // another loop: i = 2, j = 3 gives index 17, red at alpha 0.5.
                    const auto& p = grid[(i * 7 + j) % grid.size()];
                    // g is derived from the alphas of s and p and from k, not chosen freely, so
                    // the inputs agree with each other. It is rounded to float once, and both
                    // sides use that value.
                    const float g = float(ref::knockout_group_alpha(grid[j][3], k, p[3]));
                    cases.push_back({.mode = mode, .form = 1, .k = k, .g = g, .b = grid[i], .s = grid[j], .p = p});
                }
            }
        }
    }
    expect_matches(cases);
}

TEST_F(BlendModule, ModesAboveFifteenGiveTransparentBlackAndTheAlphaHelpersFollowTheirFormulas) {
    const std::array<float, 4> white{1, 1, 1, 1}, half_red{0.5f, 0, 0, 0.5f};
    std::vector<Case> cases{{.mode = 16, .form = 0, .b = white, .s = half_red},
                            {.mode = 255, .form = 1, .k = 1, .g = 1, .b = white, .s = half_red, .p = white},
                            // union(0, a) = a, union(1, a) = 1; knockout group alpha (0.4, 1, 0.9) = 0.4
                            {.mode = 0, .form = 2, .k = 1, .g = 0.9f, .b = {0, 0, 0, 0}, .s = {0, 0, 0, 0.4f}},
                            {.mode = 0, .form = 2, .k = 0.25f, .g = 0.9f, .b = white, .s = {0, 0, 0, 0.4f}}};
    // Calls run directly, because the expected values here are written out by hand and do not
    // depend on the reference.
    const auto results = run(cases);
    ASSERT_EQ(results.size(), cases.size());
    // Compared exactly, since the result for an unknown mode is a constant zero and involves no
    // rounding.
    EXPECT_EQ(results[0], (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_EQ(results[1], (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_NEAR(results[2][0], 0.4f, 1e-7);
    EXPECT_NEAR(results[2][1], 0.4f, 1e-7);
    EXPECT_NEAR(results[3][0], 1.0f, 1e-7);
    // (1 - 0.25) × 0.9 + 0.4 = 1.075, so the helper is expected not to clamp its result to 1.
    EXPECT_NEAR(results[3][1], 0.75f * 0.9f + 0.4f, 1e-6);
    // Normal, half-transparent red over opaque white: (1, 0.5, 0.5, 1).
    const auto normal = run({{.mode = 0, .form = 0, .b = white, .s = half_red}});
    ASSERT_EQ(normal.size(), 1u);
    // Red is 0.5 from the source plus 1 × (1 - 0.5) from the backdrop, which is 1; green has only
    // the backdrop's 0.5.
    EXPECT_NEAR(normal[0][0], 1.0f, 1e-7);
    EXPECT_NEAR(normal[0][1], 0.5f, 1e-7);
    EXPECT_NEAR(normal[0][3], 1.0f, 1e-7);
}

}  // namespace
}  // namespace qx::core::passes
