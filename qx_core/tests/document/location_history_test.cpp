// The location history: storing views, jumping back and forward, and moving the camera to a stored
// view.

#include "capture/page_progress.hpp"
#include "app/vitrel_app_plugin.hpp"
#include "document/location_history.hpp"
#include "document/location_history_plugin.hpp"
#include "qx_engine/main_schedule.hpp"
#include "utils/action.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace qx::core::document {
namespace {

// A view named by a small number: its page and its translation x.
struct Views {
    Document document;
    render::OrthographicProjection projection;
    render::Transform transform;

    Views() {
        document.page_progress = capture::make_page_progress(100);
        document.page_count_value = 100;
    }
    void show(int view) {
        transform.x = static_cast<float>(view);
        document.current_page = static_cast<std::uint64_t>(view);
    }
    [[nodiscard]] int shown() const { return static_cast<int>(transform.x); }
    void record() { document.location_history.current = location_of(projection, transform, document.current_page); }

    // One frame per step: "L<k>" follows a link to view k, "M<k>" pans to view k, "S" saves,
    // "B" and "F" jump, "X" sends both jumps.
    void run(const std::vector<std::string>& steps) {
        for (const auto& step : steps) {
            // Recorded first in each step, so that a link stores the view it leaves: "L1" from the
            // start view pushes view 0, not view 1.
            record();
            const char kind = step[0];
            if (kind == 'L' || kind == 'M') show(std::stoi(step.substr(1)));
            // The two flags are forward and back, in this order: 'B' gives false, true; 'F' gives
            // true, false; 'X' gives true for both.
            if (kind == 'B' || kind == 'F' || kind == 'X')
                jump_in_history(document, kind != 'B', kind != 'F', projection, transform);
            // A link and a save push the same way. For 'L' the pushed view is the one recorded
            // before show(); for 'S' nothing has moved, so it is the view on screen. 'M' pushes
            // nothing, so a pan leaves no entry.
            if (kind == 'L' || kind == 'S') push_location(document.location_history, document.location_history.current);
        }
    }
    [[nodiscard]] std::vector<int> stored() const {
        std::vector<int> views;
        const auto& entries = document.location_history.entries;
        for (std::size_t i = 0; i < entries.size(); ++i) views.push_back(static_cast<int>(entries[i].translation[0]));
        return views;
    }
};

struct HistoryCase {
    const char* name;
    std::vector<std::string> steps;
    std::vector<int> stored;
    // The entry a jump starts from. It equals the number of entries while the view on screen is a
    // fresh one that lies past the newest entry.
    std::uint64_t cursor;
    int shown;
};

// How the first row runs: L1 pushes view 0 (cursor 1); B finds the cursor past the newest entry,
// stores view 1 so that a forward jump can return to it, and goes to view 0 (cursor 0); F goes to
// view 1; B returns to view 0; the last B has nothing older and changes nothing.
TEST(LocationHistoryTest, StepsThroughStoredViews) {
    // In the last row F is sent from view 5 while the cursor is at entry 0, so entry 0 changes
    // from view 0 to view 5 before the jump; that is why the final B ends at 5.
    const std::vector<HistoryCase> cases = {
        {"link, back, forward, back, back at the oldest", {"L1", "B", "F", "B", "B"}, {0, 1}, 0, 0},
        {"saving twice without moving stores once", {"S", "S"}, {0}, 1, 0},
        {"saving inside the history drops the forward entries", {"L1", "L2", "B", "S"}, {0, 1}, 2, 1},
        {"saving at the oldest entry keeps only it", {"L1", "L2", "B", "B", "S"}, {0}, 1, 0},
        {"back from a fresh view equal to the newest entry", {"L1", "S", "B"}, {0, 1}, 0, 0},
        {"both jumps pending do nothing", {"L1", "X"}, {0}, 1, 1},
        {"forward at the newest entry is ignored", {"L1", "F"}, {0}, 1, 1},
        {"back with nothing stored is ignored", {"M3", "B"}, {}, 0, 3},
        {"the view left by a jump is what a later jump returns to", {"L1", "B", "M5", "F", "B"}, {5, 1}, 0, 5},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Views views;
        views.run(row.steps);
        EXPECT_EQ(views.stored(), row.stored);
        EXPECT_EQ(views.document.location_history.cursor, row.cursor);
        EXPECT_EQ(views.shown(), row.shown);
    }
}

// Pushes views 0 to 1024, one more than fit. The last push drops view 0, so entry 0 is view 1 and
// entry 1023 is view 1024; the cursor stays at 1024, just past the newest entry.
TEST(LocationHistoryTest, HoldsTheNewest1024ViewsWithoutGrowing) {
    Views views;
    const PageLocation* room = nullptr;
    for (int view = 0; view <= 1024; ++view) {
        views.show(view);
        views.record();
        push_location(views.document.location_history, views.document.location_history.current);
        if (view == 0) room = &views.document.location_history.entries[0];
    }
    const auto& history = views.document.location_history;
    EXPECT_EQ(history.entries.size(), 1024U);
    EXPECT_EQ(history.cursor, 1024U);
    EXPECT_EQ(history.entries[0].translation[0], 1.0F);
    EXPECT_EQ(history.entries[1023].translation[0], 1024.0F);
    EXPECT_EQ(&history.entries[1023], room) << "the newest view takes the oldest one's room";
}

struct ApplyCase {
    std::uint64_t stored_page;
    std::uint64_t page_count;  // 0: before DocumentInfo
    std::uint64_t requested;
};

TEST(LocationHistoryTest, ApplyingMovesTheCameraAndCapsThePage) {
    // Page 7 of 3 is limited to the last index, 2. With no page count known there is no last page,
    // and the request falls back to 0.
    const std::vector<ApplyCase> cases = {{1, 3, 1}, {7, 3, 2}, {7, 0, 0}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.stored_page);
        Document document;
        if (row.page_count > 0) {
            document.page_progress = capture::make_page_progress(row.page_count);
            document.page_count_value = row.page_count;
        }
        render::OrthographicProjection projection;
        render::Transform transform{.x = 0, .y = 0, .z = 1, .rotation = 0, .scale_x = 2, .scale_y = 3, .scale_z = 4};
        render::Transform stored{.x = -4, .y = 8.5F, .z = 1, .rotation = 1.5F * std::numbers::pi_v<float>};
        render::OrthographicProjection zoomed{.scale = 0.25F};
        const PageLocation location = location_of(zoomed, stored, row.stored_page);

        apply_location(location, document, projection, transform);
        EXPECT_EQ(document.requested_page, row.requested);
        EXPECT_EQ(document.location_history.current, location);
        EXPECT_EQ(projection.scale, 0.25F);
        EXPECT_EQ(transform.x, -4.0F);
        EXPECT_EQ(transform.y, 8.5F);
        // The angle may come back a whole turn away, such as -0.5 pi for 1.5 pi; remainder() takes
        // whole turns out of the difference.
        EXPECT_NEAR(std::remainder(transform.rotation - stored.rotation, 2 * std::numbers::pi_v<float>), 0.0F, 1e-6F);
        EXPECT_EQ(transform.scale_x, 2.0F);
        EXPECT_EQ(transform.scale_y, 3.0F);
        EXPECT_EQ(transform.scale_z, 4.0F);
    }
}

// The camera's x after a link moved it in this frame's UiSchedule.
struct LinkTarget {
    std::optional<float> x;
};

void follow_link(engine::ResMut<LinkTarget> link, engine::Query<render::Transform&> cameras) {
    if (!link->x) return;
    std::get<0>(*cameras.single()).x = *link->x;
    // Cleared after use, so that the link moves the camera in one frame only and does not undo the
    // jumps of later frames.
    link->x.reset();
}

TEST(LocationHistoryTest, FramesRecordSaveAndJumpOnlyWhileADocumentExists) {
    engine::App app;
    app.insert_resource(app::vitrel_schedule_order()).insert_resource(LinkTarget{});
    app.add_plugins(LocationHistoryPlugin{}).add_systems(app::UiSchedule{}, follow_link);
    const auto camera = app.world().spawn(render::Camera{}, render::Transform{}, render::OrthographicProjection{});
    auto& world = app.world();
    auto x = [&] { return world.get<render::Transform>(camera)->x; };
    auto history = [&]() -> LocationHistory& { return world.resource_mut<Document>().location_history; };

    world.resource_mut<utils::Action<JumpBackward>>().send({});
    app.update();
    EXPECT_TRUE(world.resource<utils::Action<JumpBackward>>().is_pending()) << "kept until a Document exists";
    // Drained here, so that the first frame with a Document carries out the save alone.
    world.resource_mut<utils::Action<JumpBackward>>().take();

    Document document;
    document.page_progress = capture::make_page_progress(4);
    document.page_count_value = 4;
    app.insert_resource(std::move(document));
    // Link and save fall in the same frame: the save must store x = 0, the view recorded before
    // follow_link set x to 1.
    world.resource_mut<LinkTarget>().x = 1.0F;
    world.resource_mut<utils::Action<SavePageLocationInHistory>>().send({});
    app.update();
    EXPECT_EQ(history().entries.size(), 1U);
    EXPECT_EQ(history().entries[0].translation[0], 0.0F) << "the view before the link moved the camera";
    EXPECT_EQ(history().cursor, 1U);
    EXPECT_EQ(x(), 1.0F);

    // The view at x = 1 was never saved. The jump back stores it first, which is what the forward
    // jump at the end of the test relies on.
    world.resource_mut<utils::Action<JumpBackward>>().send({});
    app.update();
    EXPECT_EQ(x(), 0.0F);
    EXPECT_EQ(history().cursor, 0U);
    EXPECT_EQ(world.resource<Document>().requested_page, 0U);

    world.resource_mut<utils::Action<JumpForward>>().send({});
    world.resource_mut<utils::Action<JumpBackward>>().send({});
    app.update();
    EXPECT_EQ(x(), 0.0F) << "both jumps at once do nothing";
    // Requests that cancel each other are still consumed, otherwise they would jump in a later
    // frame.
    EXPECT_FALSE(world.resource<utils::Action<JumpForward>>().is_pending());

    world.resource_mut<utils::Action<JumpForward>>().send({});
    app.update();
    EXPECT_EQ(x(), 1.0F);
    EXPECT_EQ(history().cursor, 1U);
}

}  // namespace
}  // namespace qx::core::document
