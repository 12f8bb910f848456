// The pointer over corpus documents loaded by the real load job (capture device, tessellation and
// page post-processing, links job): the link under the pointer, found through the camera, shows
// its URI and a click opens it through the fake xdg-open; a click on an internal link moves the
// view to its target page through the camera handler.

#include "corpus_load.hpp"
#include "fake_xdg_open.hpp"
#include "input/camera_handler.hpp"
#include "input/camera_plugin.hpp"
#include "mouse_harness.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace qx::core::input {
namespace {

using shell::MouseButton;

// The pixel that shows world point `w` through the harness camera (no rotation).
Vec2 pixel_of(testing::MouseHarness& h, Vec2 w) {
    const render::Transform& t = h.transform();
    const float scale = std::get<0>(*engine::Query<const render::OrthographicProjection&>(h.app.world()).single()).scale;
    return {400.0F + (w.x - t.x) / scale, 300.0F - (w.y - t.y) / scale};
}

Vec2 centre_of_first_link(document::Document& doc, std::uint64_t page) {
    const auto& leaves = doc.page_links[page]->tree.leaves();
    EXPECT_FALSE(leaves.empty());
    const capture::Box b = leaves.front().box;
    return {(b.min_x + b.max_x) / 2.0F, (b.min_y + b.max_y) / 2.0F};
}

void click(testing::MouseHarness& h) {
    h.button(MouseButton::left(), true);
    h.frame();
    h.button(MouseButton::left(), false);
    h.frame();
}

TEST(PageHoverCorpus, AnExternalLinkShowsItsUriAndAClickOpensIt) {
    engine::TaskPools pools(testing::async_workers(3));
    testing::FakeXdgOpen fake;
    testing::MouseHarness h;
    auto doc = testing::load_corpus_page("libre-office-link.pdf", 0);
    ASSERT_TRUE(doc.has_value()) << doc.error();
    h.app.world().insert_resource(std::move(*doc));
    h.transform().x = 200.0F;
    h.transform().y = -100.0F;
    std::get<0>(*engine::Query<render::OrthographicProjection&>(h.app.world()).single()).scale = 0.5F;
    const Vec2 link = centre_of_first_link(h.document(), 0);
    const Vec2 p = pixel_of(h, link);
    h.move(p.x, p.y);
    h.frame();
    h.frame();
    EXPECT_EQ(h.cursor(), gui::GuiCursor::Hand);
    h.gui().make_current();
    const auto tooltip = testing::drawn_tooltip(*h.last_draw);
    ASSERT_TRUE(tooltip.has_value());
    EXPECT_EQ(tooltip->text, "https://martin-thoma.com/");
    click(h);
    // The opener runs on a pool worker; wait for its one complete line.
    for (int i = 0; i < 3000 && !fake.runs().ends_with('\n'); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(fake.runs(), "1 https://martin-thoma.com/\n");
}

TEST(PageHoverCorpus, AClickOnAnInternalLinkMovesTheViewToItsTargetPage) {
    engine::TaskPools pools(testing::async_workers(3));
    testing::MouseHarness h;
    init_actions<ToggleDarkMode, MoveCamera, ScreenMoveCamera, RotateCamera, ScreenRotateCamera, SetCameraRotation,
                 ZoomCamera, ScreenZoomCamera, SetCameraZoom, CenterHorizontally, CenterVertically, FitLinkTarget, FitPage,
                 FillPage, FitRect, document::SavePageLocationInHistory>(h.app);
    h.app.add_systems(app::HandleActions{}, actions_handler);
    auto doc = testing::load_corpus_page("GeoTopo-komprimiert.pdf", 3);
    ASSERT_TRUE(doc.has_value()) << doc.error();
    h.app.world().insert_resource(std::move(*doc));
    const Vec2 link = centre_of_first_link(h.document(), 3);
    h.transform().x = link.x;
    h.transform().y = link.y;
    h.move(400.0F, 300.0F);
    h.frame();
    EXPECT_EQ(h.cursor(), gui::GuiCursor::Hand);
    click(h);
    EXPECT_EQ(h.document().requested_page, 5U);
    const capture::Box page = *h.document().page_bounds[5];
    const render::Transform& t = h.transform();
    EXPECT_TRUE(page.min_x <= t.x && t.x <= page.max_x && page.min_y <= t.y && t.y <= page.max_y)
        << t.x << ", " << t.y;
    EXPECT_TRUE(h.app.world().resource<utils::Action<document::SavePageLocationInHistory>>().is_pending())
        << "the view before the jump is to be remembered";
}

}  // namespace
}  // namespace qx::core::input
