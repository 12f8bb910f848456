// The view node's plan on llvmpipe: which passes a frame records and what reaches the target.

#include "frame_app.hpp"

#include <gtest/gtest.h>

namespace qx::core::passes {
namespace {

using testing::FrameApp;
using testing::Pixel;
using testing::rgba;
using Labels = std::vector<std::string>;

// This grey is what the frames show where no page lies. It differs from both a white page and its
// black inversion, so one pixel tells page from surroundings.
constexpr Pixel BACKGROUND{25, 25, 25, 255};
constexpr Pixel WHITE{255, 255, 255, 255};
constexpr Pixel BLACK{0, 0, 0, 255};

TEST(FramePasses, EmptyDocumentClearsAndShowsTheBackgroundEverywhere) {
    FrameApp f;
    EXPECT_EQ(f.settle(), (Labels{"VitrelClearPass", "VitrelOutputPass"}));
    for (const auto& p : f.pixels()) ASSERT_EQ(p, BACKGROUND);
    // A list with no rends counts as no content.
    f.rends<gpu_assets::Opaque>() = {};
    EXPECT_EQ(f.labelled_frame(), (Labels{"VitrelClearPass", "VitrelOutputPass"}));
    f.validation.check();
}

TEST(FramePasses, FinalStageFollowsEffectHighlightsAndDarkMode) {
    // One combination of switches with the ordered pass list it must give. The list is compared
    // whole, so an extra pass or a changed order fails as well.
    struct Row {
        bool effect, highlights, dark;
        Labels passes;
        Pixel page, marked, outside;  // a page pixel, a highlighted page pixel, a pixel off the page
    };
    // Alpha 128 of 255 is about 0.502: red stays 255, while green and blue keep 255 × 0.498 = 127.
    constexpr Pixel RED_OVER_WHITE{255, 127, 127, 255};  // half-transparent red highlight
    // Over an inverted page the same highlight leaves 255 × 0.502 = 128 of red, so the highlight
    // must be blended after the inversion and not be inverted with the page.
    constexpr Pixel RED_OVER_BLACK{128, 0, 0, 255};
    const Row rows[] = {
        {false, false, false, {"VitrelOpaquePass", "VitrelOutputPass"}, WHITE, WHITE, BACKGROUND},
        {false, true, false, {"VitrelOpaquePass", "VitrelHighlightPass", "VitrelOutputPass"}, WHITE, RED_OVER_WHITE,
         BACKGROUND},
        {false, false, true, {"VitrelOpaquePass", "VitrelDarkModePass"}, BLACK, BLACK, BACKGROUND},
        {false, true, true, {"VitrelOpaquePass", "VitrelDarkModePass", "VitrelHighlightPass", "VitrelOutputPass"},
         BLACK, RED_OVER_BLACK, BACKGROUND},
        // The effect replaces inversion and highlights.
        {true, true, true, {"VitrelOpaquePass", "VitrelDezariPass", "VitrelOutputPass"}, {}, {}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.effect << row.highlights << row.dark);
        // A new app per row keeps highlights and effect settings of one row out of the next.
        FrameApp f;
        // The page covers x from 0 to 32, so (20, 40) is plain page, (8, 8) lies under the
        // highlight and (50, 40) is beside the page.
        f.solid_page({0, 0, 32, 64}, rgba(255, 255, 255));
        if (row.highlights) f.highlight({0, 0, 16, 16}, {255, 0, 0, 128});
        f.effects().dark_mode = row.dark;
        if (row.effect) f.effects().dezari_start = std::chrono::steady_clock::now();
        EXPECT_EQ(f.settle(), row.passes);
        // The effect row carries empty pixels; it is judged by its pass list alone.
        if (!row.effect) {
            EXPECT_EQ(f.at(20, 40), row.page);
            const auto marked = f.at(8, 8);
            for (int c = 0; c < 4; ++c) EXPECT_NEAR(marked[c], row.marked[c], 1) << c;
            EXPECT_EQ(f.at(50, 40), row.outside);
        }
        f.validation.check();
    }
}

TEST(FramePasses, ViewportLimitsThePagePassesButNotTheOutput) {
    FrameApp f;
    f.camera_component().viewport = render::Viewport{.x = 32, .y = 0, .width = 32, .height = 64};
    f.solid_page({0, 0, 64, 64}, rgba(255, 255, 255));
    f.settle();
    // The projection keeps its size and is squeezed into the right half: the page fills that half.
    EXPECT_EQ(f.at(40, 10), WHITE);
    EXPECT_EQ(f.at(63, 63), WHITE);
    EXPECT_EQ(f.at(10, 10), BACKGROUND);
    f.validation.check();
}

TEST(FramePasses, BackgroundIsTheCameraClearColourElseTheGlobalOne) {
    FrameApp f;
    // Channels are clamped before they become bytes: 0.2 × 255 = 51, 1.5 gives 255 and -0.5 gives
    // 0.
    f.camera_component().clear_color = {render::ClearColorConfig::Kind::Custom, {0.2, 1.5, -0.5, 1}};
    f.settle();
    EXPECT_EQ(f.at(0, 0), (Pixel{51, 255, 0, 255}));
    // A default config takes the custom colour away again, so the resource inserted next decides.
    f.camera_component().clear_color = {};
    f.app.world().insert_resource(render::ClearColor{{0.0, 0.0, 1.0, 1.0}});
    f.labelled_frame();
    EXPECT_EQ(f.at(63, 63), (Pixel{0, 0, 255, 255}));
    f.validation.check();
}

TEST(FramePasses, BackgroundPackingAndEffectClock) {
    const double c = 25.0 / 255.0;
    EXPECT_EQ(packed_background({c, c, c, 1}), 25u * (1u << 24) + 25u * (1u << 16) + 25u * (1u << 8));
    // Unequal channels show the order that the grey above cannot: blue in the top byte, then
    // green, then red, with the low byte left 0. Here 0.5 × 255 = 127.5 rounds up to 128.
    EXPECT_EQ(packed_background({2.0, -1.0, 0.5, 0}), (128u << 24) | (0u << 16) | (255u << 8));
    using namespace std::chrono;
    // The longest elapsed time below, 2^32 ms, is about 1193 hours, so a clock at 2000 hours keeps
    // the start times positive.
    const steady_clock::time_point now{hours(2000)};
    // The clock counts whole milliseconds: 1999 µs gives 1, a start in the future gives 0, and
    // 2^32 ms starts again at 0.
    const struct {
        steady_clock::duration elapsed;
        std::uint32_t clock;
    } cases[] = {{hours(1), 3'600'000},
                 {-seconds(5), 0},
                 {milliseconds(4'294'967'295LL), 4'294'967'294u},
                 {milliseconds(4'294'967'296LL), 0},
                 {microseconds(1'999), 1}};
    for (const auto& k : cases) EXPECT_EQ(effect_clock(now - k.elapsed, now), k.clock);
}

TEST(FramePasses, StartInDarkModeDrawsTheFirstFrameThroughTheDarkPass) {
    settings::AppSettings settings;
    settings.start_in_dark_mode = true;
    FrameApp f(64, 64, settings);
    // Taken before settling, so the setting has to act on the very first frame, even with no page
    // to draw.
    EXPECT_EQ(f.labelled_frame(), (Labels{"VitrelClearPass", "VitrelDarkModePass"}));
    f.solid_page({0, 0, 64, 64}, rgba(255, 255, 255));
    f.settle();
    EXPECT_EQ(f.at(5, 5), BLACK);
    f.validation.check();
}

}  // namespace
}  // namespace qx::core::passes
