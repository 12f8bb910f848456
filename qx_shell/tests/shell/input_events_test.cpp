// Keys, mouse buttons, the cursor, the wheel and text typed with xdotool (XTEST) reach the input
// sets and events with the framework's names and edges.

#include "shell_support.hpp"

#include <map>
#include <set>

namespace qx::engine::testing {
namespace {

// Filled by the Update system below and read by the script's steps. Apart from cursor it only
// grows, so a step can find an edge that passed in an earlier frame.
struct Log {
    std::multiset<std::string> just_pressed;  // one entry per frame in which the edge showed
    std::multiset<std::string> just_released;
    std::set<std::string> held_together;      // keys held in the same frame as ShiftLeft
    std::vector<shell::MouseWheel> wheels;
    std::string text;
    std::optional<shell::CursorPosition> cursor;
};

// Other carries its number, so two extra buttons stay distinct in the log.
std::string name_of(const shell::MouseButton& b) {
    switch (b.kind) {
        case shell::MouseButton::Kind::Left: return "Left";
        case shell::MouseButton::Kind::Right: return "Right";
        case shell::MouseButton::Kind::Middle: return "Middle";
        case shell::MouseButton::Kind::Back: return "Back";
        case shell::MouseButton::Kind::Forward: return "Forward";
        case shell::MouseButton::Kind::Other: return "Other" + std::to_string(b.number);
    }
    return "?";
}

void xdotool(const std::string& args) { run_command("xdotool " + args); }

bool record_focused(World& w) { return w.get<shell::Window>(primary_window(w))->focused; }

// The steps inject input through the X server, and they return false while the log doesn't show
// the result yet. The final comparison of at with the number of steps tells a finished script from
// an app that merely exited with 0.
TEST(InputEvents, InjectedKeysAndMouseReachTheSetsWithTheirNames) {
    auto log = std::make_shared<Log>();
    auto seen = [log](const std::string& name) { return log->just_pressed.count(name) > 0 && log->just_released.count(name) > 0; };
    Script script;
    script
        .then("visible and focused", [](World& w) {
            // Focus and pointer commands wait until the X server shows the window as viewable.
            if (!x_geometry(x_window_id(w)).viewable) return false;
            xdotool("windowactivate --sync " + x_window_id(w));
            // The point is relative to the window; the next step waits for exactly these numbers
            // in the log.
            xdotool("mousemove --window " + x_window_id(w) + " 30 40");
            return record_focused(w);
        })
        .then("cursor inside", [log](World&) { return log->cursor && log->cursor->x == 30 && log->cursor->y == 40; })
        .then("left and right shift held apart", [log](World&) {
            xdotool("keydown Shift_L");
            // held_together never loses a key, so the absence of ShiftRight has to be checked
            // before the next step presses it.
            return log->held_together.contains("ShiftLeft") && !log->held_together.contains("ShiftRight");
        })
        .then("both shifts", [log](World&) {
            xdotool("keydown Shift_R");
            // ShiftRight gets into held_together only in a frame that also has ShiftLeft held, so
            // this proves both were down together.
            return log->held_together.contains("ShiftRight");
        })
        .then("shifts released", [log](World&) {
            xdotool("keyup Shift_L Shift_R");
            return log->just_released.contains("ShiftLeft") && log->just_released.contains("ShiftRight");
        })
        .then("named keys", [seen](World&) {
            // These are X keysym names; the list below has the matching key names in the same
            // order, such as Enter for Return and NumpadAdd for KP_Add.
            xdotool("key a F11 Escape Return Left KP_Add grave Control_R Super_L");
            for (const char* name : {"KeyA", "F11", "Escape", "Enter", "ArrowLeft", "NumpadAdd", "Backquote",
                                     "ControlRight", "SuperLeft"}) {
                if (!seen(name)) return false;
            }
            return true;
        })
        .then("text typed", [log](World&) { return contains(log->text, "a"); })
        .then("held key repeats once", [log](World&) {
            xdotool("keydown b");
            // The multiset holds one entry per frame with the edge, so a count of 2 would mean
            // that a repeat passed as a new press.
            return log->just_pressed.count("KeyB") == 1;
        })
        .then("held a while", [log](World&) {
            // The hold can give auto-repeat time to start, and the count of 1 then demands a
            // single release edge.
            xdotool("sleep 0.7 keyup b");
            return log->just_released.count("KeyB") == 1;
        })
        .then("buttons", [seen](World& w) {
            // X numbers the buttons 1 left, 2 middle, 3 right, 8 back and 9 forward, so the clicks
            // follow the order of the names below.
            xdotool("mousemove --window " + x_window_id(w) + " 60 50 click 1 click 3 click 2 click 8 click 9");
            for (const char* name : {"Left", "Right", "Middle", "Back", "Forward"}) {
                if (!seen(name)) return false;
            }
            return true;
        })
        .then("wheel", [log](World&) {
            // X reports the wheel as buttons 4, up, and 5, down; the log must show a positive and
            // a negative y.
            xdotool("click 4 click 5");
            bool up = false, down = false;
            for (const auto& wheel : log->wheels) {
                EXPECT_EQ(wheel.unit, shell::MouseScrollUnit::Line);
                up = up || wheel.y > 0;
                down = down || wheel.y < 0;
            }
            return up && down;
        })
        .then("done", [](World& w) {
            w.resource_mut<Events<AppExit>>().send(AppExit::success());
            return true;
        });
    shell::Window window;
    window.resolution = {320, 240, 1.0f};
    App app = make_window_app(window, std::move(script));
    app.add_systems(Update{}, [log](Res<shell::ButtonInput<shell::KeyCode>> keys, Res<shell::ButtonInput<shell::MouseButton>> buttons,
                                    Res<shell::CursorPosition> cursor, EventReader<shell::MouseWheel> wheels, EventReader<shell::TextInput> text) {
        for (shell::KeyCode k : keys->get_just_pressed()) log->just_pressed.insert(std::string(shell::key_code_name(k)));
        for (shell::KeyCode k : keys->get_just_released()) log->just_released.insert(std::string(shell::key_code_name(k)));
        if (keys->pressed(shell::KeyCode::ShiftLeft)) {
            for (shell::KeyCode k : keys->get_pressed()) log->held_together.insert(std::string(shell::key_code_name(k)));
        }
        for (const shell::MouseButton& b : buttons->get_just_pressed()) log->just_pressed.insert(name_of(b));
        for (const shell::MouseButton& b : buttons->get_just_released()) log->just_released.insert(name_of(b));
        // While no window has the cursor, the last logged point stays.
        if (cursor->window) log->cursor = *cursor;
        for (const shell::MouseWheel& wheel : wheels.read()) log->wheels.push_back(wheel);
        for (const shell::TextInput& t : text.read()) log->text += t.text;
    });
    EXPECT_EQ(app.run().code, 0);
    EXPECT_EQ(app.world().resource<Script>().at, app.world().resource<Script>().steps.size());
    // A key without a mapping would have logged this name.
    EXPECT_FALSE(log->just_pressed.contains("Unidentified"));
}

}  // namespace
}  // namespace qx::engine::testing
