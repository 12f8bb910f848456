// `nimbrel tiger.pdf` in its window under Xvfb: once the page is drawn, the X screen inside the
// camera's viewport shows what the page renderer draws offscreen for the same camera and size.

#include "app/build_app.hpp"
#include "app/window_resources.hpp"
#include "document/document.hpp"
#include "page_render.hpp"
#include "qx_render/camera.hpp"
#include "shell_support.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace qx::core::passes::page_render {
namespace {

using engine::testing::Script;

// The RGB pixels of a rectangle of the X screen (read through xwd), as an RGBA image.
PageImage screen_region(int x0, int y0, std::uint32_t width, std::uint32_t height) {
    const std::string dump = engine::testing::run_command("xwd -root -silent");
    // Header words are read with the most significant byte first, whatever order the pixels use.
    auto u32 = [&](std::size_t at) {
        return (std::uint32_t(std::uint8_t(dump[at])) << 24) | (std::uint32_t(std::uint8_t(dump[at + 1])) << 16) |
               (std::uint32_t(std::uint8_t(dump[at + 2])) << 8) | std::uint32_t(std::uint8_t(dump[at + 3]));
    };
    // An image with its size but no pixels stands for a failed read; the caller tells it by the
    // length of rgba.
    PageImage image{width, height, {}};
    // The fixed part of an xwd header is 100 bytes, so the words read below lie inside the dump
    // once this has passed.
    if (dump.size() < 100) return image;
    const std::uint32_t header_size = u32(0), byte_order = u32(28), bits_per_pixel = u32(44), bytes_per_line = u32(48),
                        red_mask = u32(56), ncolors = u32(76);
    const std::uint32_t bytes = bits_per_pixel / 8;
    const bool rgb = red_mask == 0xff0000;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // Pixels follow the header and a colour table of 12 bytes an entry. Rows are
            // bytes_per_line apart, which may be more than the visible width needs.
            const std::size_t at = header_size + ncolors * 12 + std::size_t(y0 + int(y)) * bytes_per_line +
                                   std::size_t(x0 + int(x)) * bytes;
            // A region that reaches past the dump gives the empty image instead of a partly filled
            // one.
            if (at + bytes > dump.size()) return {width, height, {}};
            std::uint32_t pixel = 0;
            for (std::uint32_t i = 0; i < bytes; ++i) {
                const auto b = std::uint32_t(std::uint8_t(dump[at + i]));
                // Order 0 means the least significant byte comes first: bytes 11 22 33 00 (hex)
                // become 0x00332211, and in the other order 0x11223300.
                pixel |= byte_order == 0 ? b << (8 * i) : b << (8 * (bytes - 1 - i));
            }
            // Red sits in bits 16 to 23 when the mask says so, otherwise in the lowest byte; green
            // is in the middle either way.
            image.rgba.push_back(std::uint8_t(pixel >> (rgb ? 16 : 0)));
            image.rgba.push_back(std::uint8_t(pixel >> 8));
            image.rgba.push_back(std::uint8_t(pixel >> (rgb ? 0 : 16)));
            image.rgba.push_back(255);
        }
    }
    return image;
}

TEST(PageOnScreen, TheWindowShowsWhatTheSameCameraDrawsOffscreen) {
    core::testing::TempDir home;
    ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    const std::string tiger = std::string(QX_SHARED_DIR) + "/corpus/tiger.pdf";
    const std::array<const char*, 2> argv{"nimbrel", tiger.c_str()};
    engine::App app = app::build_app(argv);

    // The script's last step fills these by reference while the app runs, and the comparison after
    // app.run() reads them, so they are declared outside the steps.
    capture::Box view{};
    render::Viewport viewport{};
    PageImage screen;
    int frames = 0;
    Script script;
    script.timeout = std::chrono::seconds(120);
    script
        .then("the page is drawn",
              [&](engine::World& w) {
                  w.resource_mut<app::UpdateModeManager>().continuous = true;  // frames keep coming
                  const auto* doc = w.get_resource<document::Document>();
                  // Loaded alone is not enough: page 0's stages must be complete, the assets must
                  // be those of page 0, and the draw lists must have been rebuilt from them.
                  return doc && doc->load_status == document::LoadStatus::Loaded && doc->page_complete(0) &&
                         doc->assets_page == 0 && !doc->draw_lists_dirty;
              })
        .then("the screen shows the page and holds still",
              [&](engine::World& w) {
                  auto [camera, transform, projection] =
                      *engine::Query<const render::Camera&, const render::Transform&, const render::OrthographicProjection&>(w)
                           .single();
                  const auto& window = w.get<shell::Window>(engine::testing::primary_window(w))->resolution;
                  // A camera without a viewport draws over the whole window.
                  viewport = camera.viewport.value_or(render::Viewport{0, 0, window.physical_width, window.physical_height, 0, 1});
                  // The box computed next is axis-aligned, so it describes the camera's view just
                  // when there is no rotation.
                  EXPECT_EQ(transform.rotation, 0.0F);
                  // Physical pixels over the scale factor are logical pixels, and projection.scale
                  // is world units for one of those. 800 pixels at factor 2 and scale 0.5 span 200
                  // units, so the half is 100.
                  const float half_w = float(viewport.width) / window.scale_factor * projection.scale / 2;
                  const float half_h = float(viewport.height) / window.scale_factor * projection.scale / 2;
                  view = {transform.x - half_w, transform.y - half_h, transform.x + half_w, transform.y + half_h};
                  // The viewport is relative to the window and the dump covers the whole screen,
                  // so the window's position is added.
                  const auto at = engine::testing::x_geometry(engine::testing::x_window_id(w));
                  w.resource_mut<app::UpdateModeManager>().continuous = true;
                  PageImage read = screen_region(at.x + int(viewport.x), at.y + int(viewport.y), viewport.width, viewport.height);
                  // The page is fitted into the viewport: its centre is on the page, a corner beside it.
                  const std::size_t centre = (std::size_t(viewport.height / 2) * viewport.width + viewport.width / 2) * 4;
                  // The size test comes first: it catches a failed read and keeps the centre index
                  // inside the data.
                  const bool blank = read.rgba.size() <= centre ||
                                     std::equal(read.rgba.begin(), read.rgba.begin() + 3, read.rgba.begin() + std::ptrdiff_t(centre));
                  // The counter rises when a non-blank read equals the one before it; the third
                  // such match ends the step.
                  const bool still = !blank && read.rgba == screen.rgba && ++frames >= 3;
                  screen = std::move(read);
                  // This ends app.run() below, after which the last read is compared.
                  if (still) w.resource_mut<engine::Events<engine::AppExit>>().send(engine::AppExit::success());
                  return still;
              });
    app.insert_main_thread_resource(std::move(script));
    app.add_systems(engine::Update{}, engine::testing::run_script);
    app.run();
    ASSERT_EQ(screen.rgba.size(), std::size_t(viewport.width) * viewport.height * 4) << "the screen was not read";

    PageRenderer renderer;
    ASSERT_TRUE(renderer.load(tiger));
    // draw_view draws a single frame without waiting for assets, so the page is first brought in
    // by a full render; its small size does not matter.
    ASSERT_TRUE(renderer.render(0, 64));
    const PageImage offscreen = renderer.draw_view(view, viewport.width, viewport.height);
    const double db = psnr(screen, offscreen);
    std::printf("X screen against the offscreen render: %.2f dB\n", db);
    // 40 dB is a mean squared error of 65025 / 10000 = 6.5, or about 2.5 levels a channel.
    EXPECT_GE(db, 40.0);
}

}  // namespace
}  // namespace qx::core::passes::page_render
