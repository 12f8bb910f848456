// Zoom and pan cost one frame: over a whole corpus document loaded by the real load job, two
// hundred scripted frames of pans, zooms to both scale limits, rotations, fits and page switches,
// through the mouse controller and the camera handler, start no capture or tessellation work.

#include "corpus_load.hpp"
#include "input/camera_handler.hpp"
#include "input/camera_plugin.hpp"
#include "mouse_harness.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace qx::core::input {
namespace {

using shell::KeyCode;
using shell::MouseButton;

// What the load's jobs have counted so far, over every page.
struct JobCounts {
    std::uint64_t tessellation_started = 0;
    std::uint64_t tessellation_done = 0;
    std::uint64_t post_expected = 0;
    std::uint64_t post_done = 0;
    std::uint64_t captures_finished = 0;
    bool operator==(const JobCounts&) const = default;
};

JobCounts job_counts(const document::Document& doc) {
    JobCounts c;
    for (std::uint64_t p = 0; p < doc.page_count(); ++p) {
        const capture::PageProgress& progress = doc.page_progress[p];
        c.tessellation_started += progress.tessellation_started.load();
        c.tessellation_done += progress.tessellation_done.load();
        c.post_expected += progress.post_expected.load();
        c.post_done += progress.post_done.load();
        c.captures_finished += progress.capture_finished.load();
    }
    return c;
}

// The Document's own page switch (its post-update): the requested page becomes current.
void take_requested_page(engine::ResMut<document::Document> doc) {
    if (!doc->requested_page) return;
    doc->current_page = std::min(*doc->requested_page, doc->page_count() - 1);
    doc->requested_page.reset();
}

TEST(MouseControllerCorpus, TwoHundredViewChangingFramesStartNoCaptureOrTessellation) {
    engine::TaskPools pools(testing::async_workers(3));
    testing::MouseHarness h;
    init_actions<ToggleDarkMode, MoveCamera, ScreenMoveCamera, RotateCamera, ScreenRotateCamera, SetCameraRotation,
                 ZoomCamera, ScreenZoomCamera, SetCameraZoom, CenterHorizontally, CenterVertically, FitLinkTarget, FitPage,
                 FillPage, FitRect, document::SavePageLocationInHistory>(h.app);
    h.app.add_systems(app::HandleActions{}, actions_handler);
    h.app.add_systems(engine::PostUpdate{}, take_requested_page);
    auto loaded = testing::load_corpus_page("GeoTopo-komprimiert.pdf", 0, true);
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    h.app.world().insert_resource(std::move(*loaded));
    h.app.world().resource_mut<utils::Action<FitPage>>().send({});
    h.move(400.0F, 300.0F);
    h.frame();
    const JobCounts before = job_counts(h.document());
    ASSERT_GT(before.tessellation_started, 0U);

    const auto scale = [&] {
        return std::get<0>(*engine::Query<const render::OrthographicProjection&>(h.app.world()).single()).scale;
    };
    // The script: each step is one frame's input.
    std::vector<std::function<void(int)>> steps;
    const auto repeat = [&](int n, std::function<void(int)> step) {
        for (int i = 0; i < n; ++i) steps.push_back(step);
    };
    steps.push_back([&](int) { h.button(MouseButton::right(), true); });
    repeat(24, [&](int i) { h.move(400.0F + 12.0F * static_cast<float>(i % 12), 300.0F - 7.0F * static_cast<float>(i % 5)); });
    steps.push_back([&](int) { h.key(KeyCode::ControlLeft, true); });
    repeat(24, [&](int i) {  // rotate: the pointer circles the view centre
        const float a = 0.4F * static_cast<float>(i);
        h.move(400.0F + 150.0F * std::cos(a), 300.0F + 150.0F * std::sin(a));
    });
    steps.push_back([&](int) { h.button(MouseButton::right(), false); });
    repeat(6, [&](int) { h.wheel(0.0F, 30.0F); });   // Ctrl + wheel: zoom in to the limit
    repeat(9, [&](int) { h.wheel(0.0F, -30.0F); });   // and out to the other
    steps.push_back([&](int) {
        h.key(KeyCode::ControlLeft, false);
        h.app.world().resource_mut<utils::Action<FitPage>>().send({});
    });
    steps.push_back([&](int) { h.key(KeyCode::AltLeft, true); });
    repeat(40, [&](int i) { h.wheel(0.0F, i % 10 < 5 ? -1.0F : 2.0F); });  // page switches
    steps.push_back([&](int) {
        h.key(KeyCode::AltLeft, false);
        h.app.world().resource_mut<utils::Action<FillPage>>().send({});
    });
    repeat(200 - static_cast<int>(steps.size()), [&](int i) { h.wheel(i % 2 == 0 ? 1.0F : 0.0F, -1.0F); });  // scrolls
    ASSERT_EQ(steps.size(), 200U);

    float smallest = scale();
    float largest = scale();
    std::uint64_t page_changes = 0;
    std::uint64_t view_changes = 0;  // frames that moved the view or switched the page
    for (int i = 0; i < 200; ++i) {
        const render::Transform t = h.transform();
        const float s = scale();
        const std::uint64_t page = h.document().current_page;
        steps[static_cast<std::size_t>(i)](i);
        h.frame();
        const render::Transform& u = h.transform();
        ASSERT_TRUE(std::isfinite(u.x) && std::isfinite(u.y) && std::isfinite(u.rotation) && std::isfinite(scale()));
        const bool page_changed = h.document().current_page != page;
        page_changes += page_changed ? 1 : 0;
        view_changes += (page_changed || u.x != t.x || u.y != t.y || u.rotation != t.rotation || scale() != s) ? 1 : 0;
        smallest = std::min(smallest, scale());
        largest = std::max(largest, scale());
    }
    EXPECT_EQ(job_counts(h.document()), before) << "no capture or tessellation job started";
    EXPECT_FLOAT_EQ(smallest, 1e-5F);
    EXPECT_FLOAT_EQ(largest, 10000.0F);
    EXPECT_GE(page_changes, 20U);
    EXPECT_GE(view_changes, 180U);
}

}  // namespace
}  // namespace qx::core::input
