// Under a real X server: a key held down with xdotool past the server's auto-repeat delay comes
// back as press events in later frames, so Ctrl+ArrowRight pans at the press and again at its
// repeats, while its fresh press shows in one frame only.

#include "keybinding_commands.hpp"
#include "shell_support.hpp"

#include "app/vitrel_app_plugin.hpp"
#include "input/keybinding_matching.hpp"
#include "input/keybinding_plugin.hpp"
#include "settings/app_settings.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace qx::core::input {
namespace {

using engine::World;
using engine::testing::run_command;
using engine::testing::x_window_id;

struct Seen {
    int press_event_frames = 0;  // frames with ArrowRight in the press-event set
    int just_pressed_frames = 0;
    int pans = 0;  // ScreenMoveCamera sent by the global keybindings, each to the left by one step
};

void xdotool(const std::string& args) { run_command("xdotool " + args); }

TEST(KeyRepeatWindow, AHeldKeyRepeatsAsPressEventsWhileItsFreshPressFiresOnce) {
    auto seen = std::make_shared<Seen>();
    const settings::Keybinding arrow_right = settings::AppSettings{}.kb_pan_right_step;
    engine::testing::Script script;
    script
        .then("visible and focused",
              [](World& w) {
                  if (!engine::testing::x_geometry(x_window_id(w)).viewable) return false;
                  xdotool("windowactivate --sync " + x_window_id(w));
                  return w.get<shell::Window>(engine::testing::primary_window(w))->focused;
              })
        .then("Ctrl held",
              [](World& w) {
                  // A short delay and a fast rate, so the repeats come within the step's time-out.
                  run_command("xset r on; xset r rate 150 40");
                  xdotool("keydown Control_L");
                  return w.resource<shell::ButtonInput<shell::KeyCode>>().pressed(shell::KeyCode::ControlLeft);
              })
        .then("ArrowRight held past the repeat delay",
              [seen](World&) {
                  if (seen->press_event_frames == 0) xdotool("keydown Right");
                  return seen->press_event_frames >= 4;
              })
        .then("released",
              [](World& w) {
                  xdotool("keyup Right keyup Control_L");
                  return w.resource<shell::ButtonInput<shell::KeyCode>>().get_pressed().empty();
              })
        .then("done", [](World& w) {
            w.resource_mut<engine::Events<engine::AppExit>>().send(engine::AppExit::success());
            return true;
        });
    shell::Window window;
    window.resolution = {320, 240, 1.0F};
    engine::App app = engine::testing::make_window_app(window, std::move(script));
    app.insert_resource(app::vitrel_schedule_order());
    app.insert_resource(settings::AppSettings{});
    core::testing::add_keybinding_targets(app);
    app.add_plugins(KeybindingPlugin{});
    app.add_systems(engine::Update{}, [seen, arrow_right](engine::Res<shell::ButtonInput<shell::KeyCode>> keys,
                                                          engine::Res<shell::ButtonInput<shell::MouseButton>> mouse) {
        // A frame counts when Ctrl is held with its press event: a busy frame can take the last
        // repeat of ArrowRight together with the releases of both keys.
        const bool with_ctrl = keybinding_modifiers_match(arrow_right, *keys);
        seen->press_event_frames += with_ctrl && keybinding_press_event(arrow_right, *keys, *mouse) ? 1 : 0;
        seen->just_pressed_frames += keybinding_just_pressed(arrow_right, *keys, *mouse) ? 1 : 0;
    });
    app.add_systems(app::HandleActions{}, [seen](engine::ResMut<utils::Action<ScreenMoveCamera>> pan) {
        if (auto sent = pan->take()) {
            EXPECT_EQ(sent->delta, (Vec2{-300.0F, 0.0F}));
            ++seen->pans;
        }
    });
    EXPECT_EQ(app.run().code, 0);
    run_command("xset r rate");  // the server's defaults again, for the tests after this one
    EXPECT_EQ(app.world().resource<engine::testing::Script>().at, app.world().resource<engine::testing::Script>().steps.size());
    EXPECT_EQ(seen->just_pressed_frames, 1);
    EXPECT_GE(seen->press_event_frames, 4);
    EXPECT_EQ(seen->pans, seen->press_event_frames) << "one step pan per frame with a press event";
}

}  // namespace
}  // namespace qx::core::input
