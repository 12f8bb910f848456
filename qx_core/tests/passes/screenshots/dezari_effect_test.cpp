// The animated effect on llvmpipe: its pass in the frame plan, its pipeline ids and redraw
// requests, its picture against a CPU reference, its turning with the camera, and one instant per
// render frame for the window and a screenshot.

#include "dezari_reference.hpp"
#include "passes/dezari.hpp"
#include "qx_shell/window/window.hpp"
#include "screenshot_app.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace qx::core::passes {
namespace {

using namespace std::chrono;
using testing::rgba;
using testing::ScreenshotApp;
using Labels = std::vector<std::string>;
namespace dezari = testing::dezari;

const steady_clock::time_point START{hours(1000)};

// The render frame's instant, fixed by the test: START + tau.
struct FixedEffectTime {
    milliseconds tau{0};
};
void fix_effect_instant(engine::World& w) {
    if (const auto* fixed = w.get_resource<FixedEffectTime>()) w.insert_resource(EffectInstant{START + fixed->tau});
}

std::uint64_t redraws_sent(ScreenshotApp& f) {
    return f.app.world().resource<engine::Events<shell::RequestRedraw>>().next_id();
}

TEST(DezariEffect, PipelineIdsRedrawsAndThePassFollowTheRunningEffect) {
    ScreenshotApp f;
    auto [other, texture] = f.spawn_texture_camera(32, 32);
    f.solid_page({0, 0, 64, 48}, rgba(255, 255, 255));
    f.highlight({0, 0, 16, 16}, {255, 0, 0, 128});
    f.effects().dark_mode = true;
    f.settle();
    EXPECT_FALSE(f.render_component<VitrelDezariPipelineId>().has_value());
    auto before = redraws_sent(f);
    f.frame();
    EXPECT_EQ(redraws_sent(f), before);  // none while the effect is off

    f.effects().dezari_start = steady_clock::now();
    for (int i = 0; i < 3; ++i) {
        before = redraws_sent(f);
        // The other camera (no effect, no dark mode) draws after the first.
        EXPECT_EQ(f.labelled_frame(), (Labels{"VitrelOpaquePass", "VitrelDezariPass", "VitrelOutputPass",
                                              "VitrelOpaquePass", "VitrelHighlightPass", "VitrelOutputPass"}));
        EXPECT_EQ(redraws_sent(f), before + 1);  // exactly one per frame
    }
    EXPECT_TRUE(f.render_component<VitrelDezariPipelineId>().has_value());
    bool other_has_id = true;
    f.in_render_world([&](engine::World& w) {
        for (auto [entity, main] : engine::Query<engine::Entity, const render::MainEntity&>(w)) {
            if (main.entity == other) other_has_id = w.has<VitrelDezariPipelineId>(entity);
        }
    });
    EXPECT_FALSE(other_has_id);  // its effect does not run

    f.effects().dezari_start.reset();
    before = redraws_sent(f);
    EXPECT_EQ(f.labelled_frame(), (Labels{"VitrelOpaquePass", "VitrelDarkModePass", "VitrelHighlightPass", "VitrelOutputPass",
                                          "VitrelOpaquePass", "VitrelHighlightPass", "VitrelOutputPass"}));
    EXPECT_EQ(redraws_sent(f), before);
    f.validation.check();
}

TEST(DezariEffect, NoEffectPassWhileItsPipelineIsNotReady) {
    ScreenshotApp f;
    f.solid_page({0, 0, 64, 48}, rgba(255, 255, 255));
    f.in_render_world([](engine::World& w) {
        w.resource_mut<VitrelDezariPipeline>().shader =
            std::make_shared<gpu::ShaderSource>(gpu::ShaderSource{"broken.glsl", "#version 450\nnot glsl"});
    });
    f.effects().dezari_start = steady_clock::now();
    EXPECT_EQ(f.settle(), (Labels{"VitrelOpaquePass", "VitrelOutputPass"}));
    EXPECT_TRUE(f.render_component<VitrelDezariPipelineId>().has_value());
}

// A 128 × 128 view at `scale` world units per pixel centred on a point of the effect's page
// rectangle (page coordinates, v up).
struct EffectView {
    ScreenshotApp f{128, 128};
    float scale;
    dezari::V2 centre;

    explicit EffectView(float world_per_pixel, dezari::V2 page_point = {0.5F, 0.5F})
        : scale(world_per_pixel), centre{page_point.x * 2505.75F, (page_point.y - 1) * 3543.75F} {
        f.app.world().get<render::OrthographicProjection>(f.camera)->scale = scale;
        auto* t = f.app.world().get<render::Transform>(f.camera);
        t->x = centre.x;
        t->y = centre.y;
        render::render_app(f.app).add_systems(render::RenderSet::ManageViews{}, fix_effect_instant);
        f.in_render_world([](engine::World& w) { w.insert_resource(FixedEffectTime{}); });
        f.effects().dezari_start = START;
    }
    // Rectangles given in view pixels (y down) as page content.
    void content(const std::vector<std::pair<testing::PixelRect, std::uint32_t>>& rects) {
        std::vector<std::pair<testing::PixelRect, std::pair<std::uint32_t, std::uint32_t>>> world;
        std::uint32_t order = 1;
        for (const auto& [r, color] : rects) {
            const auto wx = [&](float px) { return centre.x + (px - 64) * scale; };
            const auto wy = [&](float py) { return -(centre.y - (py - 64) * scale); };  // color_mesh negates y
            world.push_back({{wx(r.x0), wy(r.y0), wx(r.x1), wy(r.y1)}, {order++, color}});
        }
        f.rends<gpu_assets::Opaque>() = {{{f.color_mesh(world), f.vertex_color_material(), 0, 1}},
                                         {{0, std::uint32_t(6 * rects.size())}}};
    }
    std::vector<testing::Pixel> at(milliseconds tau) {
        f.in_render_world([&](engine::World& w) { w.resource_mut<FixedEffectTime>().tau = tau; });
        f.settle();
        return f.pixels();
    }
};

// Content with half-covered pixels seen through the effect, against the CPU reference: mean
// error at most 2/255, 99 % of the channels within 8/255.
void expect_reference_picture(float world_per_pixel, dezari::V2 point) {
    SCOPED_TRACE(world_per_pixel);
    EffectView v(world_per_pixel, point);
    using R = std::pair<testing::PixelRect, std::uint32_t>;
    const std::vector<R> rects{{{10.5F, 8.5F, 118.5F, 120.5F}, rgba(240, 235, 220)},
                               {{30.5F, 40.5F, 90.5F, 70.5F}, rgba(40, 60, 160)},
                               {{60.5F, 90.5F, 61.5F, 100.5F}, rgba(200, 20, 20)}};
    v.content(rects);
    constexpr std::array<dezari::V2, 4> SAMPLES{{{0.375F, 0.125F}, {0.875F, 0.375F}, {0.125F, 0.625F}, {0.625F, 0.875F}}};
    const dezari::SampleFn page = [&](int x, int y, int i) {
        const float px = float(x) + SAMPLES[i].x, py = float(y) + SAMPLES[i].y;
        dezari::V4 out;
        for (const auto& [r, c] : rects) {
            if (px >= r.x0 && px < r.x1 && py >= r.y0 && py < r.y1) {
                out = {float(c & 0xFF) / 255, float(c >> 8 & 0xFF) / 255, float(c >> 16 & 0xFF) / 255, 1};
            }
        }
        return out;
    };
    const dezari::V3 bg{25.0F / 255, 25.0F / 255, 25.0F / 255};
    for (const auto tau : {milliseconds(0), milliseconds(400), milliseconds(1500), milliseconds(4360)}) {
        SCOPED_TRACE(tau.count());
        const auto gpu = v.at(tau);
        const auto uv = dezari::uv_map(v.f.view_proj());
        const float t = float(tau.count()) / 1000.0F;
        double error = 0;
        std::size_t far = 0, channels = 0;
        for (int y = 0; y < 128; ++y) {
            for (int x = 0; x < 128; ++x) {
                const dezari::V2 pos{float(x) + 0.5F, float(y) + 0.5F};
                const auto c = dezari::the_heart(uv({pos.x / 64 - 1, 1 - pos.y / 64}), t, bg, pos, 128, 128, 4, page);
                const auto byte = [](float f) { return int(std::lround(std::clamp(f, 0.0F, 1.0F) * 255)); };
                const std::array<int, 3> want = byte(c.w) > 0 ? std::array{byte(c.x), byte(c.y), byte(c.z)}
                                                              : std::array{25, 25, 25};
                for (int k = 0; k < 3; ++k) {
                    const int diff = std::abs(int(gpu[y * 128 + x][k]) - want[k]);
                    error += diff;
                    far += diff > 8;
                    ++channels;
                }
            }
        }
        EXPECT_LE(error / double(channels), 2.0);
        EXPECT_LE(double(far), 0.01 * double(channels));
    }
    v.f.validation.check();
}

TEST(DezariEffect, GpuPictureMatchesTheCpuReference) {
    expect_reference_picture(20.0F, {0.5F, 0.5F});    // the whole page: heat and rings
    expect_reference_picture(2.0F, {0.25F, 0.72F});  // close to the first spark area
}

// Over uniform dark content (with none, the output pass shows the background alone; over light
// content the beat saturates every pixel alike): a square view centred on the effect's page
// rectangle, and one close to the first spark area.
TEST(DezariEffect, TurningTheCameraTurnsThePicture) {
    struct Case {
        float world_per_pixel;
        dezari::V2 point;
    };
    for (const Case c : {Case{20.0F, {0.5F, 0.5F}}, Case{2.0F, {0.25F, 0.72F}}}) {
        SCOPED_TRACE(c.world_per_pixel);
        EffectView v(c.world_per_pixel, c.point);
        v.content({{{-10, -10, 140, 140}, rgba(40, 40, 60)}});
        const auto straight = v.at(milliseconds(400));
        v.f.app.world().get<render::Transform>(v.f.camera)->rotation = std::numbers::pi_v<float> / 2;
        const auto turned = v.at(milliseconds(400));
        std::size_t far = 0, channels = 0;
        for (int y = 0; y < 128; ++y) {
            for (int x = 0; x < 128; ++x) {
                const auto& a = straight[y * 128 + x];
                const auto& b = turned[x * 128 + (127 - y)];  // the picture turned a quarter clockwise
                for (int k = 0; k < 3; ++k) {
                    far += std::abs(int(a[k]) - int(b[k])) > 2;
                    ++channels;
                }
            }
        }
        EXPECT_LE(double(far), 0.01 * double(channels));
        // Sparks glow over the dark content, and the picture is not alike under a quarter turn
        // of itself, so the comparison sees the effect and the turn.
        std::size_t sparks = 0, moved = 0;
        for (std::size_t i = 0; i < straight.size(); ++i) {
            sparks += straight[i][1] > 128;
            const auto apart = [&](int k) { return std::abs(int(straight[i][k]) - int(turned[i][k])) > 8; };
            moved += apart(0) || apart(1);
        }
        EXPECT_GT(sparks, 16U);
        EXPECT_GT(moved, straight.size() / 50);
        v.f.validation.check();
    }
}

TEST(DezariEffect, WindowAndScreenshotShowOneMoment) {
    ScreenshotApp f;
    f.solid_page({0.5F, 0.5F, 50.5F, 40.5F}, rgba(200, 180, 150));
    f.effects().dezari_start = steady_clock::now() - milliseconds(1500);
    f.settle();
    auto received = std::make_shared<testing::Received>();
    f.request(f.camera, testing::screenshot_request(64, 48, received));
    f.frame();
    const auto image = testing::image_bytes(received->wait_for(1));
    std::vector<std::uint8_t> window;
    for (const auto& p : f.pixels()) window.insert(window.end(), p.begin(), p.begin() + 3);
    EXPECT_TRUE(image == window);
    f.validation.check();
}

}  // namespace
}  // namespace qx::core::passes
