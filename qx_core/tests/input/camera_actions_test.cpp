// The camera actions handler: one run per table row over a document of 600 × 800 pages seen
// through an 800 × 600 viewport, and properties over random states and hostile commands.

#include "app/vitrel_app_plugin.hpp"
#include "input/camera_actions.hpp"
#include "input/camera_plugin.hpp"
#include "qx_shell/window/window.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace qx::core::input {
namespace {

using settings::CenteringMode;
using Fit = document::DestinationFit;

constexpr float PI = std::numbers::pi_v<float>;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float DEG = PI / 180.0F;
// The order is min x, min y, max x, max y. World y grows upwards, so a page's top edge lies at 0
// and its bottom at -800.
constexpr capture::Box PAGE{0.0F, -800.0F, 600.0F, 0.0F};
const LogicalViewport VIEW{.width = 800.0F, .height = 600.0F};

// By default the view is centred on the first of five equal pages, unturned, at one world unit per
// logical pixel. A row names just the fields in which it differs.
struct Start {
    float x = 300.0F, y = -400.0F, rotation = 0.0F, scale = 1.0F;
    std::uint64_t pages = 5;
    std::uint64_t current = 0;
    std::optional<std::uint64_t> requested{};
    std::optional<capture::Box> page1{};  // page 1's rectangle when it differs from the others
};

// The camera after the run, the page request left in the document, and whether the run asked for
// the page location to be saved.
struct Expect {
    float x, y, rotation, scale;
    std::optional<std::uint64_t> requested{};
    bool save = false;
};

// Owns all the state that a command run reads and changes, so each test can build a fresh camera
// without an app, a window or a schedule.
struct Camera {
    document::Document document;
    settings::AppSettings settings;
    render::OrthographicProjection projection;
    render::Transform transform;
    bool dark_mode = false;

    explicit Camera(const Start& start) {
        document.page_progress = capture::make_page_progress(start.pages);
        document.page_count_value = start.pages;
        document.page_bounds.assign(start.pages, PAGE);
        // The page count is checked first because page 1 has no entry to replace in a document of
        // one page or none.
        if (start.page1 && start.pages > 1) document.page_bounds[1] = start.page1;
        document.current_page = start.current;
        document.requested_page = start.requested;
        transform = {.x = start.x, .y = start.y, .z = 1.0F, .rotation = start.rotation};
        projection.scale = start.scale;
    }
    bool run(const CameraCommands& commands) {
        return run_camera_commands(commands, document, settings, {projection, transform, dark_mode}, VIEW);
    }
};

// The tolerance is relative above 1 and an absolute 1e-3 below it: an expected 10000 may be off by
// 10, an expected 0.5 by 0.001.
void expect_near(float actual, float expected, const char* what) {
    EXPECT_NEAR(actual, expected, 1e-3F * std::max(1.0F, std::abs(expected))) << what;
}

// Values left out are zero, not NaN: {100, -100, NaN} passes 0 as its fourth value. The page
// number goes into both the target and its destination.
FitLinkTarget link(std::uint64_t page, Fit fit, std::array<float, 4> values = {}) {
    FitLinkTarget target{.page = page, .destination = {.page = page, .fit = fit, .values = {}}};
    std::copy(values.begin(), values.end(), target.destination.values);
    return target;
}

struct Row {
    const char* name;
    Start start;
    CameraCommands commands;
    Expect expect;
};

// Scale is world units per logical pixel, so zooming in by 2 halves it, and it is held between
// 1e-5 and 10000. Turning by an amount wraps the result into one full turn, -50° + 30° giving
// 340°, while setting a rotation stores the value with its sign. Commands with unusable numbers
// leave the camera, the page request and the save flag as they were.
TEST(CameraActionsTest, OneRunPerCase) {
    // Fitting takes the larger of the two ratios: an unturned page gives max(600/800, 800/600) =
    // 4/3, and on its side max(800/800, 600/600) = 1. Filling takes 600/800 = 0.75; the view is
    // then 450 high, so its centre stops 225 below the page's top. At scale 0.5 the view is 400 ×
    // 300, so an XYZ corner at (100, -100) puts the centre at (300, -250). The final clamp keeps
    // 1% of the view's height on the page: -800 - 300 + 6 = -1094.
    const std::vector<Row> rows = {
        {"zoom by 2 at the viewport centre", {}, {.screen_zoom = ScreenZoomCamera{{400, 300}, 2}}, {300, -400, 0, 0.5F}},
        {"zoom level 0 stops at the largest scale", {}, {.set_zoom = SetCameraZoom{0}}, {300, -400, 0, 10000}},
        {"a huge zoom factor stops at the smallest scale", {}, {.zoom = ZoomCamera{1e30F}}, {300, -400, 0, 1e-5F}},
        {"a stepped turn back from 0", {}, {.rotate = RotateCamera{PI / 6, -PI / 6}}, {300, -400, 11 * PI / 6, 1}},
        {"350° plus 20°", {.rotation = 350 * DEG}, {.rotate = RotateCamera{{}, 20 * DEG}}, {300, -400, 10 * DEG, 1}},
        {"a set rotation is stored as given", {}, {.set_rotation = SetCameraRotation{3 * PI / 2}},
         {300, -400, 3 * PI / 2, 1}},
        {"a set negative rotation is stored as given", {}, {.set_rotation = SetCameraRotation{-PI / 2}},
         {300, -400, -PI / 2, 1}},
        {"a clockwise rotation keeps its sign when turned further", {.rotation = -50 * DEG},
         {.rotate = RotateCamera{{}, 30 * DEG}}, {300, -400, 340 * DEG, 1}},
        {"a quarter step from a clockwise quarter turn", {.rotation = -PI / 2},
         {.rotate = RotateCamera{PI / 2, PI / 2}}, {300, -400, 0, 1}},
        {"a fit after a clockwise quarter turn sees the page on its side", {.x = 0, .y = 0, .rotation = -PI / 2},
         {.fit_page = FitPage{}}, {300, -400, -PI / 2, 1}},
        {"a fit without rotation", {.x = 0, .y = 0}, {.fit_page = FitPage{}}, {300, -400, 0, 800.0F / 600}},
        {"a fill along the page's height", {.x = 100, .y = -10}, {.fill_page = FillPage{}}, {300, -225, 0, 0.75F}},
        {"a rectangle inside the view is not moved when hidden-only", {},
         {.fit_rect = FitRect{{200, -500, 400, -300}, 0, true, false, CenteringMode::WhenHidden,
                              CenteringMode::WhenHidden}},
         {300, -400, 0, 1.0F / 3}},
        {"a rectangle 30 past the right edge moves the view 30", {},
         {.fit_rect = FitRect{{600, -450, 730, -350}, 0, true, true, CenteringMode::Never, CenteringMode::Never}},
         {330, -400, 0, 1}},
        {"50 below page 3 goes 50 below page 4's top", {.x = 300, .y = -850, .current = 3}, {}, {300, -50, 0, 1, 4}},
        {"far below the last page the final clamp holds the view", {.x = 300, .y = -2000, .current = 4}, {},
         {300, -800 - 294, 0, 1}},
        {"a requested page keeps the relative place", {.x = 150, .y = -400, .requested = 1,
                                                       .page1 = capture::Box{0, -400, 1000, 0}},
         {}, {250, -200, 0, 1, 1}},
        {"XYZ puts the top-left corner at the point", {.scale = 0.5F},
         {.fit_link_target = link(0, Fit::XYZ, {100, -100, NaN})}, {300, -250, 0, 0.5F, 0, true}},
        {"XYZ stops at the page's right edge", {.scale = 0.5F},
         {.fit_link_target = link(0, Fit::XYZ, {400, -100, NaN})}, {400, -250, 0, 0.5F, 0, true}},
        {"XYZ moves a wide view no further than centred", {.scale = 2},
         {.fit_link_target = link(0, Fit::XYZ, {100, -100, NaN})}, {300, -400, 0, 2, 0, true}},
        {"FitV fits the height with the left edge at the point", {.page1 = capture::Box{0, -800, 2000, 0}},
         {.fit_link_target = link(1, Fit::FitV, {100})}, {100 + 1600.0F / 3, -400, 0, 4.0F / 3, 1, true}},
        {"a link past the last page goes to the last page", {},
         {.fit_link_target = link(9, Fit::Fit)}, {300, -400, 0, 1, 4, true}},
        {"a point at the viewport centre does not rotate", {},
         {.screen_rotate = ScreenRotateCamera{{400, 300}, {500, 300}}}, {300, -400, 0, 1}},
        {"the content turns with the pointer: a quarter turn up turns the view back", {},
         {.screen_rotate = ScreenRotateCamera{{500, 300}, {400, 200}}}, {300, -400, -PI / 2, 1}},
        {"a drag moves the content with the pointer", {},
         {.screen_move = ScreenMoveCamera{{10, 20}}}, {290, -380, 0, 1}},
        {"a FitR rectangle whose width overflows is dropped", {},
         {.fit_link_target = link(2, Fit::FitR, {-3e38F, -3e38F, 3e38F, 3e38F})}, {300, -400, 0, 1}},
        {"a margin of 1 is dropped", {}, {.fit_rect = FitRect{PAGE, 1.0F}}, {300, -400, 0, 1}},
        {"a NaN zoom factor is dropped", {}, {.zoom = ZoomCamera{NaN}}, {300, -400, 0, 1}},
        {"an infinite rotation is dropped", {}, {.set_rotation = SetCameraRotation{INF}}, {300, -400, 0, 1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row starts from its own camera and document, so the rows do not depend on their
        // order.
        Camera camera(row.start);
        const bool save = camera.run(row.commands);
        expect_near(camera.transform.x, row.expect.x, "x");
        expect_near(camera.transform.y, row.expect.y, "y");
        expect_near(camera.transform.rotation, row.expect.rotation, "rotation");
        expect_near(camera.projection.scale, row.expect.scale, "scale");
        // The run leaves a page change as a request in the document. It is compared exactly, so a
        // row that expects none also proves that no page was asked for.
        EXPECT_EQ(camera.document.requested_page, row.expect.requested);
        EXPECT_EQ(save, row.expect.save);
    }
}

TEST(CameraActionsTest, ViewRotationIsTheSignedAngleNormalised) {
    // The stored angle may be negative or exceed a turn, while the angle used for geometry lies in
    // one turn from 0: 5π becomes π. NaN gives 0, so the sines and cosines built on it stay
    // finite.
    const std::vector<std::pair<float, float>> cases = {
        {0, 0}, {-PI / 2, 3 * PI / 2}, {-50 * DEG, 310 * DEG}, {5 * PI, PI}, {NaN, 0}};
    for (const auto& [angle, theta] : cases) {
        expect_near(view_rotation(render::Transform{.rotation = angle}), theta, "theta");
    }
}

// Zooming about the pointer has to move the camera as well as change the scale. The test maps the
// pointer to the world before and after and expects the same point.
TEST(CameraActionsTest, ScreenZoomKeepsTheWorldPointUnderThePointer) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0F, 1.0F);
    for (int i = 0; i < 5000; ++i) {
        // With no pages there is no page rectangle to hold the view to; such a clamp would move
        // the camera and spoil the comparison. The starting scale lies between e^-4 and e^4 and
        // the factor between 1/e and e, so the scale limits are not reached either.
        Camera camera({.x = (unit(random) - 0.5F) * 2000, .y = (unit(random) - 0.5F) * 2000,
                       .rotation = unit(random) * 4 * PI - 2 * PI, .scale = std::exp((unit(random) - 0.5F) * 8),
                       .pages = 0});
        const Vec2 p{unit(random) * VIEW.width, unit(random) * VIEW.height};
        const float factor = std::exp((unit(random) - 0.5F) * 2);
        // The screen to world mapping, written out independently of the handler: take the offset
        // from the viewport centre, flip y because screen y grows downwards, multiply by the
        // scale, turn by the camera's rotation and add its position. It captures by reference, so
        // the second call sees the moved camera.
        auto world_at = [&] {
            const float s = camera.projection.scale, a = camera.transform.rotation;
            const float vx = (p.x - VIEW.width / 2) * s, vy = (VIEW.height / 2 - p.y) * s;
            return std::array{camera.transform.x + std::cos(a) * vx - std::sin(a) * vy,
                              camera.transform.y + std::sin(a) * vx + std::cos(a) * vy};
        };
        const auto before = world_at();
        // Rounding errors grow with the size of the coordinates, so the allowed error follows the
        // camera's distance from the origin plus the width of the view.
        const float extent = std::hypot(camera.transform.x, camera.transform.y) + camera.projection.scale * VIEW.width;
        camera.run({.screen_zoom = ScreenZoomCamera{p, factor}});
        const auto after = world_at();
        ASSERT_NEAR(after[0], before[0], 1e-4F * extent) << i;
        ASSERT_NEAR(after[1], before[1], 1e-4F * extent) << i;
    }
}

TEST(CameraActionsTest, FitGivesTheRectangleTheViewLessTheMarginCentred) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0.0F, 1.0F);
    for (int i = 0; i < 5000; ++i) {
        render::OrthographicProjection projection{.scale = std::exp((unit(random) - 0.5F) * 6)};
        // Rotations run up to 7, a little past a full turn of about 6.28, so angles that need
        // wrapping are covered too.
        render::Transform transform{.x = unit(random) * 1000, .y = -unit(random) * 1000, .rotation = unit(random) * 7};
        const float x = (unit(random) - 0.5F) * 5000, y = (unit(random) - 0.5F) * 5000;
        // Adding 1 keeps both sides at least 1 long, so the rectangle is never empty.
        const capture::Box rect{x, y, x + 1 + unit(random) * 3000, y + 1 + unit(random) * 3000};
        const float margin = unit(random) * 0.5F;
        const bool keep = unit(random) < 0.5F;
        fit_rect_in_view(rect, CenteringMode::Always, CenteringMode::Always, keep, false, margin, projection, transform,
                         VIEW);
        // Read after the fit, because a fit that does not keep the rotation resets it, and the
        // extents below have to match the final angle.
        const float a = view_rotation(transform);
        const float w = rect.max_x - rect.min_x, h = rect.max_y - rect.min_y;
        // Width and height of the upright box around the rectangle as seen in the turned view. At
        // a quarter turn the two sides swap.
        const float sx = w * std::abs(std::cos(a)) + h * std::abs(std::sin(a));
        const float sy = w * std::abs(std::sin(a)) + h * std::abs(std::cos(a));
        // The tighter direction decides the scale. For a 600 × 800 rectangle with margin 0.5 the
        // scale is 8/3: the height uses 800/1600 = 0.5 of the view and the width less.
        const float used = std::max(sx / (projection.scale * VIEW.width), sy / (projection.scale * VIEW.height));
        ASSERT_NEAR(used, 1.0F - margin, 1e-4F) << i;
        const float tolerance = 1e-4F * (std::abs(x) + 3000);
        ASSERT_NEAR(transform.x, (rect.min_x + rect.max_x) / 2, tolerance) << i;
        ASSERT_NEAR(transform.y, (rect.min_y + rect.max_y) / 2, tolerance) << i;
        if (!keep) {
            // Exact equality holds because the rotation is set to zero, not reached by arithmetic.
            ASSERT_EQ(transform.rotation, 0.0F);
        }
    }
}

// Runs random mixes of commands with extreme numbers and checks after each run that the camera is
// finite, its scale positive and some of the page still in view.
TEST(CameraActionsTest, HostileCommandsNeverLeaveAnUnsoundCameraAndPagesStayInView) {
    // 3e38 is finite, but doubling it overflows; 1e-45 is so small that dividing 1 by it
    // overflows. Checking the inputs alone for infinity would miss both, so results have to be
    // checked too.
    const std::array<float, 12> pool = {NaN, INF, -INF, 3e38F, -3e38F, 1e-45F, 0.0F, -1.0F, 1.0F, 2.0F, 250.0F, -0.7F};
    std::mt19937 random(3);
    auto pick = [&] { return pool[random() % pool.size()]; };
    // Each command is present one time in four, so runs range from no command to many at once.
    auto chance = [&] { return random() % 4 == 0; };
    for (int sequence = 0; sequence < 200; ++sequence) {
        // One camera lives through 30 steps, so each run starts from whatever state the earlier
        // ones left, not from a tidy default.
        Camera camera({});
        for (int step = 0; step < 30; ++step) {
            CameraCommands c;
            if (chance()) c.screen_move = ScreenMoveCamera{{pick(), pick()}};
            if (chance()) c.screen_rotate = ScreenRotateCamera{{pick(), pick()}, {pick(), pick()}};
            if (chance()) c.screen_zoom = ScreenZoomCamera{{pick(), pick()}, pick()};
            if (chance()) c.move = MoveCamera{{pick(), pick()}};
            // The step is optional, so both free and stepped turns occur, the latter with steps of
            // zero, NaN or infinity.
            if (chance()) c.rotate = RotateCamera{chance() ? std::optional(pick()) : std::nullopt, pick()};
            if (chance()) c.zoom = ZoomCamera{pick()};
            if (chance()) c.set_rotation = SetCameraRotation{pick()};
            if (chance()) c.set_zoom = SetCameraZoom{pick()};
            if (chance()) c.center_horizontally = CenterHorizontally{};
            if (chance()) c.center_vertically = CenterVertically{};
            // Pages 0 to 6 are drawn for a document of five, so links past the last page occur as
            // well.
            if (chance())
                c.fit_link_target = link(random() % 7, static_cast<Fit>(random() % 5), {pick(), pick(), pick(), pick()});
            if (chance()) c.fit_page = FitPage{};
            if (chance()) c.fill_page = FillPage{};
            if (chance()) {
                c.fit_rect = FitRect{{pick(), pick(), pick(), pick()}, pick(), chance(), chance(),
                                     static_cast<CenteringMode>(random() % 3), static_cast<CenteringMode>(random() % 3)};
            }
            camera.run(c);
            const auto& t = camera.transform;
            const float s = camera.projection.scale;
            ASSERT_TRUE(std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.rotation) && std::isfinite(s))
                << sequence << " " << step;
            ASSERT_GT(s, 0.0F) << sequence << " " << step;
            // The page in view, all pages sharing one rectangle: the view's bounding box overlaps it.
            const float a = view_rotation(t);
            // The turned view's upright bounding box. At scale 1 it is 800 × 600 unturned and 600
            // × 800 after a quarter turn.
            const float bw = s * (VIEW.width * std::abs(std::cos(a)) + VIEW.height * std::abs(std::sin(a)));
            const float bh = s * (VIEW.width * std::abs(std::sin(a)) + VIEW.height * std::abs(std::cos(a)));
            // Less what the page's coordinates can resolve at the smallest scale.
            const float k = 0.01F * std::min(bw, bh) * 0.99F - 2e-4F;
            // The overlap is the nearer right edge less the nearer left edge, negative when view
            // and page are apart. At scale 1, unturned, at least 0.01 × 600 × 0.99, about 5.94,
            // must remain. The cap of 600 matters far out: at scale 10000, 1% of the view is wider
            // than the page, so the whole page must be visible.
            ASSERT_GE(std::min(t.x + bw / 2, PAGE.max_x) - std::max(t.x - bw / 2, PAGE.min_x), std::min(k, 600.0F))
                << sequence << " " << step;
            ASSERT_GE(std::min(t.y + bh / 2, PAGE.max_y) - std::max(t.y - bh / 2, PAGE.min_y), std::min(k, 800.0F))
                << sequence << " " << step;
            // Carries out the page request as a page change would, then clears it, so the next
            // step starts on the new page with no request left over.
            camera.document.current_page = camera.document.requested_page.value_or(camera.document.current_page);
            camera.document.requested_page.reset();
        }
    }
}

// Covers the handler inside a running app: commands wait in their slots while the document, the
// viewport or the window is lacking, and are applied once all are there.
TEST(CameraActionsTest, TheHandlerRunsWithADocumentAndAViewportOfAPixel) {
    engine::App app;
    settings::AppSettings settings;
    settings.background_color = {10, 20, 30};
    app.insert_resource(app::vitrel_schedule_order()).insert_resource(std::move(settings));
    app.add_plugins(CameraPlugin{});
    shell::Window window;
    // 1600 × 1200 physical pixels at a scale factor of 2 are 800 × 600 logical ones, the same view
    // as in the tests above.
    window.resolution = {.physical_width = 1600, .physical_height = 1200, .scale_factor = 2.0F};
    app.world().spawn(std::move(window), shell::PrimaryWindow{});
    app.update();  // spawns the camera
    engine::Query<engine::Entity, const render::Camera&> cameras(app.world());
    const engine::Entity camera = std::get<0>(*cameras.single());
    auto& world = app.world();
    auto send_drag = [&] { world.resource_mut<utils::Action<ScreenMoveCamera>>().send({{10, 20}}); };
    // Returns a copy looked up afresh, so each call shows the state after the latest update.
    auto transform = [&] { return *world.get<render::Transform>(camera); };

    send_drag();
    app.update();
    EXPECT_TRUE(world.resource<utils::Action<ScreenMoveCamera>>().is_pending()) << "no Document: kept";

    // A viewport with no width has nothing to show, and dividing by it would fail, so the command
    // has to wait.
    world.get<render::Camera>(camera)->viewport = render::Viewport{.width = 0, .height = 600};
    // Used just for its document of five pages; the app's camera keeps the transform it was
    // spawned with.
    Camera start({.x = 0, .y = 0});
    app.insert_resource(std::move(start.document));
    app.update();
    EXPECT_TRUE(world.resource<utils::Action<ScreenMoveCamera>>().is_pending()) << "no viewport: kept";

    // Without a viewport of its own the camera goes by the window's size. The drag sent before the
    // document existed is still waiting and is applied in the next update.
    world.get<render::Camera>(camera)->viewport.reset();
    world.resource_mut<utils::Action<ToggleDarkMode>>().send({});
    // The NaN coordinates leave the position alone, so the values checked below come from the
    // drag, while the link brings about the save request.
    world.resource_mut<utils::Action<FitLinkTarget>>().send(link(0, Fit::XYZ, {NaN, NaN, NaN}));
    app.update();
    EXPECT_FALSE(world.resource<utils::Action<ScreenMoveCamera>>().is_pending());
    // The drag by itself would end at (-10, 20), outside the page. The result lies a thousandth of
    // the page's size inside its left and top edges: 600/1000 and 800/1000.
    EXPECT_EQ(transform().x, 0.6F) << "clamped into the page after the drag of 10 logical pixels left";
    EXPECT_EQ(transform().y, -0.8F);
    EXPECT_TRUE(world.get<ui::VitrelCameraEffects>(camera)->dark_mode);
    EXPECT_TRUE(world.resource<utils::Action<document::SavePageLocationInHistory>>().is_pending());
    const auto colour = world.get<render::Camera>(camera)->clear_color.color;
    EXPECT_EQ((std::array{colour.r, colour.g, colour.b}), (std::array{10 / 255.0, 20 / 255.0, 30 / 255.0}));

    engine::Query<engine::Entity, const shell::Window&> windows(world);
    world.despawn(std::get<0>(*windows.single()));
    // The earlier drag has been taken, so a new one is needed to see that it stays pending without
    // a window.
    send_drag();
    app.update();
    EXPECT_TRUE(world.resource<utils::Action<ScreenMoveCamera>>().is_pending()) << "window closed: kept, no panic";
}

}  // namespace
}  // namespace qx::core::input
